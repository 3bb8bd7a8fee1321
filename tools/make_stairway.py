#!/usr/bin/env python3
"""Writes scenes/stairway.json: a hall with the stairs triggers at the top of the endless stairway.

The player, camera, HUD and sounds come from scenes/sandbox.json. Each stair segment turns back
on itself (one flight down along +z on the right, a landing, one flight down along -z on the
left), so stacked 3.7 units apart the segments join into one descent. The file is made only
here: change this tool and run it from the source folder, never the file by hand.
    python3 tools/make_stairway.py            # writes scenes/stairway.json
    python3 tools/make_stairway.py --check    # exits 1 when the file differs from what it writes
"""
import json
import math
import sys

SANDBOX = json.load(open("scenes/sandbox.json"))
BY_NAME = {o["name"]: o for o in SANDBOX["objects"]}

RISE = 3.7            # a segment's height
HALF = RISE / 2       # one flight
RUN = 6.0             # a flight's length along z
PITCH = math.degrees(math.atan(HALF / RUN))


def mat(kind, colour, texture=None, scale=(1, 1)):
    m = {"kind": kind, "colors": {"_Color": colour}}
    if texture:
        m["textures"] = {"_MainTex": {"texture": {"procedural": texture, "size": 128}, "scale": list(scale)}}
    return m


WOOD = mat("lit", [0.36, 0.25, 0.17, 1], "wood", (1, 1))
DARK_WOOD = mat("lit", [0.22, 0.15, 0.11, 1], "wood", (1, 1))
WALL = mat("lit", [0.42, 0.38, 0.3, 1], "wallpaper", (3, 2))
RED_WALL = mat("lit", [0.38, 0.12, 0.1, 1], "wallpaper", (3, 2))
PLASTER = mat("lit", [0.55, 0.53, 0.48, 1], "plaster", (4, 4))


def r(v):
    return [round(x, 4) for x in v]


def box(name, pos, size, material=None, rotation=None, collider=True):
    comps = []
    if material is not None:
        comps += [{"type": "MeshFilter", "mesh": "box"}, {"type": "MeshRenderer", "material": material}]
    if collider:
        comps.append({"type": "BoxCollider"})
    o = {"name": name, "position": r(pos), "scale": r(size), "components": comps}
    if rotation:
        o["rotation"] = r(rotation)
    return o


def ramp(name, x, y_top, descending_to_plus_z):
    """An invisible walking surface from (z=0 or RUN, y_top) down one flight."""
    t = 0.2
    theta = math.radians(PITCH)
    sign = 1 if descending_to_plus_z else -1
    centre = [x, y_top - HALF / 2 - t / 2 * math.cos(theta), RUN / 2 - sign * t / 2 * math.sin(theta)]
    length = math.hypot(RUN, HALF) + 0.1
    return box(name, centre, [1.9, t, length], None, [sign * PITCH, 0, 0])


def steps(prefix, x, y_top, descending_to_plus_z, material):
    out = []
    n = 10
    rise, depth = HALF / n, RUN / n
    for i in range(n):
        z = (i + 0.5) * depth if descending_to_plus_z else RUN - (i + 0.5) * depth
        y = y_top - (i + 1) * rise
        out.append(box(f"{prefix}{i}", [x, y - 0.5 * rise + rise / 2 - 0.5, z], [1.9, 1.0, depth], material, collider=False))
    return out


def segment(name, variant):
    wall = WALL if variant == 1 else RED_WALL
    tread = WOOD if variant == 1 else DARK_WOOD
    kids = [
        {"name": "refPosScare", "position": r([1.3, -HALF + 1.75, RUN + 0.9])},
        {"name": "refPosMiddle", "position": r([-1.3, -RISE + 1.75, -0.8])},
        box("TopLanding", [0, -0.1, -0.75], [4, 0.2, 1.5], tread),
        box("MidLanding", [0, -HALF - 0.1, RUN + 0.75], [4, 0.2, 1.5], tread),
        ramp("RampDown", 1.05, 0, True),
        ramp("RampBack", -1.05, -HALF, False),
        box("WallRight", [2.05, -RISE / 2 - 0.2 + 0.35, RUN / 2], [0.1, RISE, RUN + 3], wall),
        box("WallLeft", [-2.05, -RISE / 2 - 0.2 + 0.35, RUN / 2], [0.1, RISE, RUN + 3], wall),
        box("WallFar", [0, -RISE / 2 + 0.15, RUN + 1.55], [4.2, RISE, 0.1], wall),
        box("Divider", [0, -RISE / 2 + 0.15, RUN / 2], [0.2, RISE, RUN], wall),
        box("WallBack", [0, -RISE + 1.45, -1.55], [4.2, 3.0, 0.1], wall),
    ]
    kids += steps("StepDown", 1.05, 0, True, tread)
    kids += steps("StepBack", -1.05, -HALF, False, tread)
    if variant == 1:
        lamp = {"name": "Lamp", "position": r([0, -HALF + 2.4, RUN + 0.75]),
                "components": [{"type": "Light", "kind": "point", "intensity": 3.2, "range": 9,
                                "color": [1, 0.72, 0.42, 1]},
                               {"type": "flicker/Flashlight", "batteryPower": 0.9}]}
    else:
        # The second kind: a dying red bulb and a shut door on the landing.
        lamp = {"name": "Lamp", "position": r([0, -HALF + 2.4, RUN + 0.75]),
                "components": [{"type": "Light", "kind": "point", "intensity": 2.6, "range": 8,
                                "color": [0.9, 0.25, 0.2, 1]},
                               {"type": "flicker/Flashlight", "batteryPower": 0.6}]}
        kids.append(box("LandingDoor", [0, -HALF + 1.0, RUN + 1.48], [1.0, 2.0, 0.05], DARK_WOOD, collider=False))
    kids.append(lamp)
    return {"name": name, "active": False, "children": kids}


def volume(name, pos, size, behaviour, active=True, extra=()):
    o = {"name": name, "position": r(pos),
         "components": [{"type": "BoxCollider", "is_trigger": True, "size": list(size)}, behaviour, *extra]}
    if not active:
        o["active"] = False
    return o


def main():
    player = json.loads(json.dumps(BY_NAME["Player"]))
    player["position"] = [1.2, 0.05, -11]
    for c in player["components"]:
        if c["type"] == "CharacterMotor":
            c.update({"max_forward_speed": 2.5, "max_sideways_speed": 2, "max_backward_speed": 2})
    camera = json.loads(json.dumps(BY_NAME["MainCamera"]))
    camera["position"] = [1.2, 1.8, -11]
    for c in camera["components"]:
        if c["type"] == "Camera":
            c["background"] = [0.01, 0.008, 0.01, 1]
    overlays = {o["name"]: o for o in camera["children"]}
    # The game-over screen ends the game a minute after it shows.
    overlays["gameOver"]["children"] = [{"name": "Quit Timer", "components": [{"type": "acabar"}]}]
    # The pause prompt's title, over the pause menu's controls (Pause, below).
    pause_text = overlays["exitGame"]["components"][0]
    pause_text.update({"text": "Pausa · Paused", "size": 30})
    pause_text["offset"] = [0, -310]
    # A stronger, wider flashlight over a brighter ambient light, so the descent reads under the torch.
    overlays["playerAmbientLight"]["components"][0]["intensity"] = 1.5
    torch = overlays["null"]["children"][0]["components"][0]
    torch.update({"intensity": 6, "spot_angle": 60})
    camera["children"].append(
        {"name": "fader", "active": False, "position": [0, 0, 1], "scale": [4, 2.5, 1],
         "components": [{"type": "MeshFilter", "mesh": "quad"},
                        {"type": "MeshRenderer", "cast_shadows": False,
                         "material": {"kind": "transparent", "colors": {"_Color": [0, 0, 0, 0], "_TintColor": [1, 1, 1, 1]},
                                      "depth_test": False, "order": 250, "fog": False}}]})
    sounds = json.loads(json.dumps(BY_NAME["Sounds"]))
    sounds["children"].append({"name": "shock", "components": [
        {"type": "AudioSource", "clip": "assets/sounds/shock_hit.json", "volume": 1.0}]})
    for s in sounds["children"]:
        if s["name"] == "footsteps":
            for i, c in enumerate(s["components"]):
                c["clip"] = f"assets/sounds/footstep_wood_{i + 1}.json"

    hall = {"name": "Hall", "children": [
        box("Floor", [0, -0.1, -7.25], [4, 0.2, 11.5], WOOD),
        box("Ceiling", [0, 3.1, -7.25], [4, 0.2, 11.5], PLASTER),
        box("WallRight", [2.05, 1.5, -7.25], [0.1, 3, 11.5], WALL),
        box("WallLeft", [-2.05, 1.5, -7.25], [0.1, 3, 11.5], WALL),
        box("WallEnd", [0, 1.5, -13.05], [4.2, 3, 0.1], WALL),
        # Walls above the first flights, where no segment stands higher.
        box("StairWallRight", [2.05, 1.7, RUN / 2 - 0.75], [0.1, 2.8, RUN + 1.5], WALL),
        box("StairWallLeft", [-2.05, 1.7, RUN / 2 - 0.75], [0.1, 2.8, RUN + 1.5], WALL),
        box("StairWallFar", [0, 1.7, RUN + 1.55], [4.2, 2.8, 0.1], WALL),
        {"name": "HallLamp", "position": [0, 2.7, -8],
         "components": [{"type": "Light", "kind": "point", "intensity": 2.4, "range": 10, "color": [1, 0.8, 0.55, 1]},
                        {"type": "flicker/Flashlight", "batteryPower": 0.4}]},
        {"name": "TopSpot", "position": [1.2, 0.05, -1.2]},
    ]}

    # The stairs scare: the monster stands in a red light two units before the player.
    figure = {"name": "Figure", "active": False, "position": [1.0, 0, -3.2], "rotation": [0, 180, 0], "children": [
        {"name": "Model", "model": {"path": "models/monster.glb", "merge": True},
         "set": [{"object": "collider_body", "active": False}]}]}
    scare_light = {"name": "ScareLight", "active": False, "position": [1.0, 2.2, -4.4],
                   "components": [{"type": "Light", "kind": "point", "intensity": 2.5, "range": 6,
                                   "color": [1, 0.15, 0.1, 1]}]}
    stair_sounds = {"name": "StairSounds", "active": False, "position": [0, -2, 4], "children": [
        {"name": "whispers", "components": [
            {"type": "AudioSource", "clip": "assets/sounds/whispers.json", "volume": 0.5, "loop": True,
             "play_on_awake": True}]},
        {"name": "wind", "components": [
            {"type": "AudioSource", "clip": "assets/sounds/wind.json", "volume": 0.35, "loop": True,
             "play_on_awake": True}]}]}

    triggers = [
        volume("BreathIn", [1.2, 1, -10.5], [4, 2, 1], {"type": "enter_LF_Breather"}),
        volume("StairsStart", [0, 1, -8], [4, 2, 1],
               {"type": "Start_Stairs", "Sounds": "StairSounds", "Breather": None, "ScareJumpStairs": "StairsScare"}),
        volume("StairsScare", [0, 1, -6], [4, 2, 2],
               {"type": "ScareJump_Stairs", "shockaudio": "assets/sounds/stinger.json", "LightScareJump": "ScareLight",
                "ScareJump": "Figure", "FaderObject": "MainCamera/fader", "colourPicker": [0, 0, 0, 1],
                "Character": "Player", "X": "Hall/TopSpot"},
               active=False, extra=[{"type": "AudioSource", "volume": 1.0}]),
        volume("BreathOut", [0, 1, -3], [4, 2, 0.6], {"type": "exit_LF_Breather"}),
    ]

    stairway = {"name": "Stairway", "components": [{"type": "Level"}],
                "children": [segment("loopSegment_01", 1), segment("loopSegment_02", 2)]}

    env = {"name": "Environment", "components": [
        {"type": "Environment", "fog": True, "fog_mode": "exp2", "fog_density": 0.08,
         "fog_color": [0.015, 0.012, 0.015, 1], "ambient": [0.15, 0.13, 0.12, 1], "brightness": 1.5}]}

    objects = [BY_NAME["Main"], player, camera, sounds, BY_NAME["ShockEffects"], env, hall, stairway,
               figure, scare_light, stair_sounds] + triggers
    objects.append({"name": "Pause", "prefab": "prefabs/pause_menu.json"})
    return json.dumps({"objects": objects}, indent=1, ensure_ascii=False) + "\n"


if __name__ == "__main__":
    OUT = "scenes/stairway.json"
    text = main()
    if sys.argv[1:] == ["--check"]:
        with open(OUT, encoding="utf-8") as f:
            if f.read() != text:
                sys.exit(f"{OUT} differs from what tools/make_stairway.py writes: "
                         "change the tool, not the file, and run it again")
    elif sys.argv[1:]:
        sys.exit("usage: tools/make_stairway.py [--check]")
    else:
        with open(OUT, "w", encoding="utf-8") as f:
            f.write(text)
