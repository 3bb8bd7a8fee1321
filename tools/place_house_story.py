#!/usr/bin/env python3
"""Puts the story's behaviours into scenes/house.json, on the objects named as the behaviours name
them: the trigger volumes, the enemies, the doors, the messages and what the triggers switch.

Run from the source folder after changing the house's geometry: `python3 tools/place_house_story.py`.
It rewrites the file in place and can be run again: every object it fills gets its components and
the children it owns anew, so a second run leaves the file as the first one wrote it.
"""

import json
import os

HERE = os.path.dirname(os.path.abspath(__file__))
HOUSE = os.path.join(HERE, "..", "scenes", "house.json")

TRIGGER_LAYER = "Ignore Raycast"  # the reach ray and the stalker's sight pass through story volumes

G = "Grounds"
HALL = "House/Hall/Events"
CORR = "House/Corridor/Events"
STAIRS = "House/StairHall/Events"
KEYR = "House/KeyRoom/Events"
BEYOND = "House/Beyond/Events"


def lit(color, emission=None, texture=None, scale=None):
    m = {"kind": "lit", "colors": {"_Color": color}}
    if emission:
        m["colors"]["_EmissionColor"] = emission
    if texture:
        m["textures"] = {"_MainTex": {"texture": {"procedural": texture, "size": 128}}}
        if scale:
            m["textures"]["_MainTex"]["scale"] = scale
    return m


def mesh(kind, material):
    return [{"type": "MeshFilter", "mesh": kind}, {"type": "MeshRenderer", "material": material}]


def source(clip=None, volume=1.0, loop=False, awake=False):
    s = {"type": "AudioSource", "volume": volume}
    if clip:
        s["clip"] = "assets/sounds/" + clip + ".json"
    if loop:
        s["loop"] = True
    if awake:
        s["play_on_awake"] = True
    return s


def clip(name):
    return "assets/sounds/" + name + ".json"


def point_light(color, intensity, rng):
    return {"type": "Light", "kind": "point", "intensity": intensity, "range": rng, "color": color}


def figure(model, root, scale=1.0, merge=True):
    """A figure from assets/models: merged into one mesh where it holds a pose, a node tree where
    it plays its clips (the instance's Animator). The model's own collider box is switched off:
    the owner keeps the collider the story was tuned with."""
    path = "models/" + model + ".glb"
    o = {"name": "Model", "model": {"path": path, "merge": True} if merge else path,
         "set": [{"object": "collider_body" if merge else root + "/collider_body", "active": False}]}
    if scale != 1.0:
        o["scale"] = [scale] * 3
    return o


def prop(model, pos=(0, 0, 0), rot=0, scale=1.0, name="Model", collider=None):
    """A static prop from assets/models, merged into one mesh; `collider` names the model's box to
    switch off where the prop keeps its own."""
    o = {"name": name, "position": [round(v, 4) for v in pos], "model": {"path": "models/" + model + ".glb", "merge": True}}
    if rot:
        o["rotation"] = [0, rot, 0]
    scale = [round(v, 4) for v in (scale if isinstance(scale, (list, tuple)) else [scale] * 3)]
    if scale != [1, 1, 1]:
        o["scale"] = scale
    if collider:
        o["set"] = [{"object": collider, "active": False}]
    return o


class House:
    def __init__(self, doc):
        self.doc = doc

    def find(self, path):
        parts = path.split("/")
        for root in self.doc["objects"]:
            if root["name"] != parts[0]:
                continue
            o = root
            for p in parts[1:]:
                o = next((c for c in o.get("children", []) if c["name"] == p), None)
                if o is None:
                    break
            if o is not None:
                return o
        raise KeyError(path)

    def child(self, parent, obj):
        """Adds obj under parent, replacing a child of the same name."""
        kids = parent.setdefault("children", [])
        for i, c in enumerate(kids):
            if c["name"] == obj["name"]:
                kids[i] = obj
                return obj
        kids.append(obj)
        return obj

    def drop(self, parent_path, name):
        p = self.find(parent_path)
        p["children"] = [c for c in p.get("children", []) if c["name"] != name]

    def trigger(self, path, *components, extra=()):
        """A marker becomes a trigger volume: its scale (the volume's size) moves to a box collider,
        so the children keep the unscaled offsets they were placed at."""
        o = self.find(path)
        old = next((c.get("size") for c in o.get("components", []) if c["type"] == "BoxCollider"), None)
        size = o.get("trigger_size") or o.get("scale") or old or [1, 1, 1]
        o.pop("scale", None)
        o["layer"] = TRIGGER_LAYER
        o["components"] = [{"type": "BoxCollider", "is_trigger": True, "size": size}] + list(extra) + list(components)
        return o

    def fill(self, path, components, **keys):
        o = self.find(path)
        o["components"] = components
        o.update(keys)
        return o


def door(name, pos, width, height, along_z=False, hinge="Left", end=90, depth=0.05, reach=False):
    """A door of the story. Only a door with `reach` carries the tag the reach ray opens doors by:
    the others open when the story says so, and E must not open the locked one early."""
    scale = [depth, height, width] if along_z else [width, height, depth]
    return {"name": name, "tag": "Door" if reach else "", "position": pos, "scale": scale,
            "components": [{"type": "DoorPiece"}, {"type": "Door", "HingeSide": hinge, "EndAngle": end}]}


def place(h):
    # --- The player, the camera, the sounds -----------------------------------------------
    h.child(h.find("Player"), {"name": "Trigger", "components": [
        {"type": "BoxCollider", "is_trigger": True, "size": [1, 2.2, 1], "center": [0, 0.9, 0]}]})
    cam = h.find("MainCamera")
    cam["components"] = [c for c in cam["components"] if c["type"] != "Detection"] + [{"type": "Detection"}]
    h.child(cam, {"name": "Static", "active": False, "components": [
        {"type": "MeshFilter"}, {"type": "MeshRenderer", "cast_shadows": False, "material": "materials/static_noise.json"},
        {"type": "static screen"}]})
    h.child(cam, {"name": "ReachCue", "components": [
        {"type": "Image", "texture": "textures/reach_dot.png", "size": [6, 6], "order": 50, "block_input": False},
        {"type": "ReachCue", "detection": "MainCamera", "dot": "."}]})
    overlay = {"kind": "transparent", "colors": {"_Color": [0, 0, 0, 0], "_TintColor": [1, 1, 1, 1]},
               "depth_test": False, "order": 250, "fog": False}
    h.child(cam, {"name": "fader", "active": False, "position": [0, 0, 1], "scale": [4, 2.5, 1],
                  "components": [{"type": "MeshFilter", "mesh": "quad"},
                                 {"type": "MeshRenderer", "cast_shadows": False, "material": overlay}]})
    red = dict(overlay, colors={"_Color": [0.25, 0, 0, 0], "_TintColor": [1, 1, 1, 1]})
    h.child(cam, {"name": "spiderFader", "active": False, "position": [0, 0, 1], "scale": [4, 2.5, 1],
                  "components": [{"type": "MeshFilter", "mesh": "quad"},
                                 {"type": "MeshRenderer", "cast_shadows": False, "material": red}]})
    sounds = h.find("Sounds")
    h.child(sounds, {"name": "shock", "components": [source("shock_hit")]})
    h.child(sounds, {"name": "wind", "components": [source("wind", 0.35, loop=True, awake=True)]})

    # --- The grounds: the stalker, the watcher, the forest's triggers ----------------------
    enemy = h.fill(G + "/Enemies/Enemy", [
        {"type": "RigidBody", "mass": 80, "freeze_rotation": True},
        {"type": "CapsuleCollider", "radius": 0.3, "height": 2.7, "center": [0, 1.25, 0]},
        {"type": "EnemyScript", "speed": 2.5, "followDistance": 3, "enemySightedSFX": clip("enemy_sighted")}],
        active=False)
    enemy["position"] = [-9, 0.1, -30]
    enemy["children"] = [figure("stalker", "Stalker", 1.1)]

    tele = h.find(G + "/Enemies/BasicSlenderTeleport")
    kids = {c["name"]: c for c in tele.get("children", [])}
    if "spawnOrgin" in kids:  # the corners of its box, as markers, become its two fields
        base = tele["position"]
        lo = [base[i] + kids["spawnOrgin"]["position"][i] for i in range(3)]
        hi = [base[i] + kids["maximum"]["position"][i] for i in range(3)]
        lo[1] = hi[1] = 0.1
    else:
        bt = next(c for c in tele["components"] if c["type"] == "BasicSlenderTeleport")
        lo, hi = bt["spawnOrgin"], bt["maximum"]
    tele["position"] = [tele["position"][0], 0.1, tele["position"][2]]
    tele["components"] = [source("teleporter_drone", 0.6, loop=True),
                          {"type": "BasicSlenderTeleport", "player": "Player", "spawnOrgin": lo, "maximum": hi,
                           "spawnRate": 6, "distanceToPlayer": 9}]
    h.drop(G + "/Enemies/BasicSlenderTeleport", "spawnOrgin")
    h.drop(G + "/Enemies/BasicSlenderTeleport", "maximum")
    h.child(tele, figure("stalker", "Stalker", 1.1))

    h.trigger(G + "/Events/slender_activer",
              {"type": "slender_activer", "slender": G + "/Enemies/Enemy", "static_screen": "MainCamera/Static"})
    h.trigger(G + "/Events/deactivte_slender",
              {"type": "deactivte_slender", "slender": G + "/Enemies/Enemy", "static_screen": "MainCamera/Static",
               "sound": clip("bell_toll"), "source": ".", "me": "."}, extra=[source(volume=0.8)])
    h.trigger(G + "/Events/Scare_littleforest",
                      {"type": "Scare_littleforest", "scare": "./scare", "audix": clip("scare_shriek"), "aud": ".",
                       "me": "."}, extra=[source()])
    s = h.find(G + "/Events/Scare_littleforest/scare")
    s["position"] = [5, -1.4, 6]
    s["rotation"] = [0, 200, 0]
    s["children"] = [figure("monster", "Monster"),
                     {"name": "glow", "position": [0, 1.6, -0.8], "components": [point_light([0.9, 0.85, 0.8, 1], 1.2, 4)]}]
    sky = h.find("Environment")["components"][0]
    h.trigger(G + "/Events/AtmoXfade",
              {"type": "AtmoXfade", "skyMat": sky["sky"], "skyBright": sky["sky"]["colors"]["_Tint"],
               "skyDark": [0, 0, 0, 1], "dirLight": G + "/Moon", "lightBright": [0.55, 0.62, 0.85, 1],
               "lightDark": [0.12, 0.1, 0.2, 1], "minLightIntensity": 0.05, "maxLightIntensity": 0.3,
               "fogBright": sky["fog_color"], "fogDark": [0.01, 0.01, 0.015, 1], "minFog": 0.05, "maxFog": 0.075,
               "fadeTime": 6})
    # The ghoul walks in the trees west of the path: its steps are heard there and fade out on the
    # porch, so they stay with the grounds and do not follow the player into the house.
    ghoul = dict(source(volume=1.0), spatial="positional", min_distance=8, max_distance=28, rolloff="linear")
    h.fill(G + "/Events/ghoul_sound", [ghoul, {"type": "ghoul_sound", "fuente": ".", "musica": [
        clip("ghoul_step_1"), clip("ghoul_step_2"), clip("ghoul_step_3")]}])

    # --- The porch and the hall -----------------------------------------------------------
    front = "House/Porch/Events/open_door/Door"
    d = h.find(front)
    d.update(door("Door", [0, 0.007, 0.6], 1.223, 2.214, hinge="Right", reach=True))
    h.trigger("House/Porch/Events/open_door", {"type": "open_door", "Door": front})
    h.drop(HALL + "/Door_close_one_controller", "Door")
    h.trigger(HALL + "/Door_close_one_controller", {"type": "Door_close_one_controller", "Door": front})
    h.trigger(HALL + "/close_sound", {"type": "close_sound", "source": ".", "clip": clip("door_slam")},
              extra=[source()])
    h.trigger(HALL + "/deactivate_terrain",
              {"type": "deactivate_terrain", "conections": G + "/Path", "intersections": G + "/Forest",
               "terrain": G + "/Terrain"})
    act = HALL + "/activate_activator"
    h.find(act + "/activator").update({"position": [-2.2, 1.0, 2.5], "components": [
        point_light([0.9, 0.2, 0.15, 1], 1.2, 4), source("whispers", 0.5, loop=True, awake=True)]})
    h.find(act + "/Door").update(door("Door", [0, -0.093, 4.3], 1.228, 2.214, end=-90))
    h.trigger(act, {"type": "activate_activator", "activator": "./activator", "Door": "./Door", "Source": ".",
                    "sound": clip("door_creak")}, extra=[source()])
    room = "House/ChainRoom/Events/activator_room"
    # A stand-in leaf: tools/furnish_house.py makes it the wardrobe's own door.
    h.find(room + "/Door").update(door("Door", [3.27, -0.15, -2.5], 1.7, 2.0, along_z=True, hinge="Right"))
    h.find(room + "/Door")["components"][0]["build_frame"] = False
    h.trigger(room, {"type": "activator_room", "Door": "./Door", "Source": ".", "sound": clip("door_creak"),
                     "me": "."}, extra=[source()])

    # --- The stairway section ---------------------------------------------------------------
    # The descent stands in the shaft: the cover keeps only the floor at the head of its first flight.
    h.find("House/StairHall/StairwayCover").update({"position": [-8.4, 0.0, 11.55], "scale": [2.8, 0.2, 1.3]})
    h.fill(STAIRS + "/Level", [{"type": "Level"}])
    stairs_sounds = {"name": "StairSounds", "active": False, "position": [-8.4, -2, 14], "children": [
        {"name": "whispers", "components": [source("whispers", 0.5, loop=True, awake=True)]},
        {"name": "wind", "components": [source("wind", 0.35, loop=True, awake=True)]}]}
    h.child(h.find(STAIRS), stairs_sounds)
    h.trigger(STAIRS + "/Start_Stairs", {"type": "Start_Stairs", "Sounds": STAIRS + "/StairSounds",
                                          "Breather": KEYR + "/breather", "ScareJumpStairs": STAIRS + "/ScareJump_Stairs"})
    jump = STAIRS + "/ScareJump_Stairs"
    h.drop(jump, "FaderObject")
    h.find(jump + "/LightScareJump").update({"active": False, "components": [point_light([1, 0.15, 0.1, 1], 2.5, 6)]})
    fig = h.find(jump + "/ScareJump")
    fig.update({"active": False, "position": [0, -1.1, 1.0], "rotation": [0, 180, 0], "children": [figure("monster", "Monster")]})
    jt = h.trigger(jump, {"type": "ScareJump_Stairs", "shockaudio": clip("stinger"), "LightScareJump": "./LightScareJump",
                          "ScareJump": "./ScareJump", "FaderObject": "MainCamera/fader", "colourPicker": [0, 0, 0, 1],
                          "Character": "Player", "X": "./X"}, extra=[source()])
    jt["active"] = False
    for name, extra in (("enter_LF_Breather", {}), ("exit_LF_Breather", {})):
        h.trigger(STAIRS + "/" + name, dict({"type": name}, **extra))
    common = {"stairs": "House/StairHall/Stairway", "him": jump + "/ScareJump", "sounds": STAIRS + "/StairSounds",
              "main": jump}
    h.trigger(STAIRS + "/eliminate_stairs_1", dict({"type": "eliminate_stairs_1", "me": ".", "sound": clip("door_slam"),
                                                    "source": "."}, **common), extra=[source()])
    h.trigger(STAIRS + "/eliminate_stairs_2", dict({"type": "eliminate_stairs_2", "me": "."}, **common))

    # --- The corridor's scares ------------------------------------------------------------------
    h.trigger(CORR + "/Trig", {"type": "Trig", "scare": "./scare", "scareSound": clip("scream")},
                     extra=[source()])
    # Trig switches the renderer of its scare itself: the figure is the merged model on the scare object.
    scare = h.find(CORR + "/Trig/scare")
    scare.pop("components", None)
    scare.update(figure("monster", "Monster"), name="scare", position=[0, -1.1, 6], rotation=[0, 180, 0])
    h.trigger(CORR + "/truesound", {"type": "truesound", "start_sound": clip("whispers"), "final_sound": clip("scream"),
                                    "source_one": {"path": ".", "index": 0}, "source_two": {"path": ".", "index": 1},
                                    "gameover": clip("bell_toll"), "gamesource": {"path": ".", "index": 2}, "me": "."},
              extra=[source(), source(), source()])
    bab = h.trigger(CORR + "/destroymebabyone", {"type": "destroymebabyone", "me": ".", "beat": "./beat",
                                                 "scarejumpsoundone": "./scarejumpsoundone",
                                                 "scarejumpsoundtwo": "./scarejumpsoundtwo"})
    h.child(bab, {"name": "beat", "active": False, "components": [source("heartbeat_fast", 0.6, loop=True, awake=True)]})
    h.child(bab, {"name": "scarejumpsoundone", "active": False, "position": [-1, 0, 2],
                  "components": [source("scare_growl", 0.9, awake=True)]})
    h.child(bab, {"name": "scarejumpsoundtwo", "active": False, "position": [1, 0, 3],
                  "components": [source("scare_shriek", 0.7, awake=True)]})
    wa = h.trigger(CORR + "/wall_activate", {"type": "wall_activate", "sound": "./whispers", "soundtodeactivate": "Sounds/wind"})
    h.child(wa, {"name": "whispers", "active": False, "position": [0, 0, 3],
                 "components": [source("whispers", 0.45, loop=True, awake=True)]})
    h.trigger(CORR + "/wall_deactivate", {"type": "wall_deactivate", "me": "."})
    h.fill(CORR + "/walls", mesh("box", lit([0.42, 0.38, 0.3, 1], texture="plaster", scale=[2, 2])) +
           [{"type": "BoxCollider"}])
    h.trigger(CORR + "/balls_activator", {"type": "balls_activator", "balls": "./balls"})
    balls = h.find(CORR + "/balls_activator/balls")
    balls["position"] = [0, -1.1, 3]
    balls["children"] = [prop("ball", p, r, name="ball_%d" % i)
                         for i, (p, r) in enumerate([([-0.7, 0, 0], 20), ([0.2, 0, 0.6], 75), ([0.8, 0, -0.3], 140),
                                                     ([-0.2, 0, 1.2], 250)])]
    h.trigger(CORR + "/skull_fall", {"type": "skull_fall", "Skull": "./Skull", "balls": CORR + "/balls_activator/balls"})
    skull = h.fill(CORR + "/skull_fall/Skull", [{"type": "RigidBody", "mass": 1.5},
                                                {"type": "BoxCollider", "size": [0.22, 0.26, 0.24]}],
                   position=[0.75, 1.6, 1.0], rotation=[0, 160, 0])
    skull.pop("scale", None)
    skull["children"] = [prop("skull", (0, -0.13, 0), scale=1.2, collider="collider_skull")]
    mon = CORR + "/monster_house1_initializer"
    h.trigger(mon, {"type": "monster_house1_initializer", "monster": "./monster"})
    h.fill(mon + "/monster", [{"type": "EnemyMove", "Player": "Player", "MoveSpeed": 2, "MinDist": 1, "MaxDist": 2,
                                "monsterinit": mon}], rotation=[0, 180, 0],
           children=[figure("monster", "Monster", merge=False)])
    fd = CORR + "/final_door"
    h.find(fd + "/Door").update(door("Door", [0, 0.007, 0.7], 1.223, 2.214))
    h.fill(fd + "/Message", [{"type": "TextElement",
                              "text": "La puerta está cerrada. Encuentra la llave.\nThe door is locked. Find the key.",
                              "size": 30, "anchor": "bottom", "offset": [0, -90], "align": "centre",
                              "color": [0.92, 0.88, 0.8, 1]}])
    h.trigger(fd, {"type": "final_door", "Door": "./Door", "Message": "./Message", "sound": clip("door_creak"),
                   "Source": ".", "room": "House/BabyRoom/Events/room", "Baby": "House/BabyRoom/Events/Baby",
                   "tvactivator": "House/TvRoom/Events/tvactivator", "walls": CORR + "/walls", "rej": KEYR + "/rej",
                   "key": KEYR + "/key", "mbsa": "House/MusicBoxRoomA/Events/mbsa",
                   "mbsb": "House/MusicBoxRoomB/Events/mbsb"}, extra=[source()])

    # --- The rooms --------------------------------------------------------------------------------
    tv = "House/TvRoom/Events/tvactivator"
    h.trigger(tv, {"type": "TvController", "stati": "./stati", "musicbox": "House/MusicBoxRoomB/Events/musicbox"})
    stati = h.find(tv + "/stati")
    # Over the television's screen: the set stands turned the other way round (its front is +z).
    stati.update({"position": [-6.2, -1.1, 0], "rotation": [0, -90, 0], "children": [
        {"name": "Picture", "position": [0.08, 0.72, -0.389], "scale": [0.62, 0.5, 1], "components": [
            {"type": "MeshFilter", "mesh": "quad"},
            {"type": "MeshRenderer", "cast_shadows": False, "material": {
                "kind": "unlit", "fog": False, "colors": {"_Color": [0.85, 0.9, 0.95, 1]},
                "textures": {"_MainTex": {"texture": {"procedural": "noise", "size": 128}, "scale": [2, 2]}}}}]},
        {"name": "Glow", "position": [0, 0.75, -0.9], "components": [point_light([0.7, 0.8, 1, 1], 1.4, 4),
                                                                     {"type": "flicker/Flashlight", "batteryPower": 0.5}]},
        {"name": "hiss", "components": [source("static", 0.4, loop=True, awake=True)]}]})
    props = h.find("House/TvRoom/Props")
    # The set stands on its legs facing the room; its collider is the model's own box.
    h.child(props, prop("television", (-10.2, 0.1, 20.5), 90, 1.6, name="Television"))
    # The music boxes stand on the dresser, the table and the shelves (tools/furnish_house.py), facing
    # the way the player comes in; each plays its model's clip (the lid, the dancer) while it is on.
    for path, pos, rot in (("House/MusicBoxRoomA/Events/mbsa", [-9, 1.0, 26.9], 180),
                           ("House/MusicBoxRoomB/Events/mbsb", [-6.5, 0.85, 30.5], 90),
                           ("House/MusicBoxRoomB/Events/musicbox", [-11.5, 1.9, 29.2], 90)):
        box = h.find(path)
        box.pop("components", None)
        box.update({"position": pos, "rotation": [0, rot, 0], "scale": [1.3, 1.3, 1.3],
                    "model": "models/music_box.glb", "set": [{"object": "MusicBox/collider_box", "active": False}]})
        h.fill(path + "/musicbox_start", [source(volume=0.8), {"type": "musicbox_start", "source": ".",
                                                               "sound": clip("musicbox")}])
        h.find(path + "/musicbox_start").pop("scale", None)
    h.trigger("House/MusicBoxRoomA/Events/stop_musicbox",
              {"type": "stop_musicbox", "musicbox": "House/MusicBoxRoomA/Events/mbsa"})
    h.fill("House/BabyRoom/Events/room", [point_light([0.8, 0.25, 0.2, 1], 1.0, 6)])
    # The crying comes from the crib (House/BabyRoom/Props/Crib).
    h.fill("House/BabyRoom/Events/Baby", [source("baby_crying", 0.8, loop=True, awake=True)], children=[])

    key = h.find(KEYR + "/key")
    key.pop("scale", None)
    key["components"] = [point_light([1, 0.85, 0.45, 1], 0.8, 3)]
    # On the key room's desk.
    h.child(key, prop("key", (0, -0.07, 0), 30, 1.5, name="shape", collider="collider_key"))
    h.find(KEYR + "/key/key_obtained")["trigger_size"] = [2, 1.6, 2]
    h.trigger(KEYR + "/key/key_obtained", {
        "type": "key_obtained", "message": KEYR + "/key/message", "me": KEYR + "/key", "heartbeath": KEYR + "/heartbeath",
        "child": ".", "hit": clip("key_pickup"), "hitsource": ".", "reverse": KEYR + "/reverse",
        "breather": KEYR + "/breather", "musicbox": "House/MusicBoxRoomB/Events/musicbox"}, extra=[source()])
    h.find(KEYR + "/key/key_obtained").pop("trigger_size", None)
    h.fill(KEYR + "/key/message", [{"type": "TextElement", "text": "Tienes la llave.\nYou have the key.", "size": 30,
                                    "anchor": "bottom", "offset": [0, -90], "align": "centre",
                                    "color": [0.92, 0.88, 0.8, 1]}])
    h.fill(KEYR + "/rej", mesh("box", lit([0.12, 0.12, 0.13, 1])) + [{"type": "BoxCollider"}])
    h.fill(KEYR + "/heartbeath", [source("heartbeat", 0.6, loop=True, awake=True)])
    h.fill(KEYR + "/reverse", [source("whispers", 0.6, loop=True, awake=True)])
    h.fill(KEYR + "/breather", [source("breath_3", 0.25, loop=True, awake=True)])

    # --- Beyond the final door ------------------------------------------------------------------
    closed = ["House/Hall", "House/ChainRoom", "House/StairHall", "House/TvRoom", "House/MusicBoxRoomA",
              "House/MusicBoxRoomB", "House/BabyRoom", "House/KeyRoom", G + "/Forest", G + "/Path", G + "/Enemies",
              "House/Corridor/Lamps", "Sounds/wind"]
    over = {"type": "thehouseisover", "Source": ".", "sound": clip("door_slam")}
    over.update({k: v for k, v in zip("abcdefghijklm", closed)})
    h.trigger(BEYOND + "/thehouseisover", over, extra=[source()])
    deepen(h)
    sp = BEYOND + "/activate_spiders"
    spiders = h.find(sp + "/spiders")
    spiders["active"] = False
    # The little ones lie still where the player coming in sees them: on the floor before the
    # altar, on the altar and beside it (merged: a walking spider is two dozen draws).
    spiders["position"] = [0, -1.1, 2]
    spiders["children"] = [prop("spider", p, r, 1.1, "spider_%d" % i, "collider_body")
                           for i, (p, r) in enumerate([([-1.0, 0, 0], 160), ([0.7, 0, -0.3], 200),
                                                        ([2.3, 0, 0.9], 215), ([-2.4, 0, 0.8], 150),
                                                        ([0.2, 0.9, 0.8], 185)])]
    # The giant ones come out of the dark at the room's end, in sight for most of their walk.
    for n, x in (("a", -3.2), ("b", 3.2)):
        g = h.find(sp + "/" + n)
        g["position"] = [x, -1.1, 9]
        g["rotation"] = [0, 180, 0]
        g["scale"] = [1.5, 1.5, 1.5]
        # The model's walk cycle, slow while it creeps up, at full pace once "Walk" is set on reaching
        # the player.
        walk = {"model": "models/giant_spider.glb", "animation": "Walk"}
        g["model"] = "models/giant_spider.glb"
        g["set"] = [{"object": "Spider/collider_body", "active": False},
                    {"object": ".", "component": "Animator", "fields": {"states": [
                        {"name": "Idle", "clip": walk, "speed": 0.5, "on": {"Walk": "Walk"}},
                        {"name": "Walk", "clip": walk, "speed": 1.4, "blend": 0.3}]}}]
        g["components"] = [
            {"type": "spider_move", "Player": "Player", "MoveSpeed": 1, "MinDist": 2, "MaxDist": 3,
             "FaderObject": "MainCamera/spiderFader", "anim": ".",
             "colourPicker": [0.25, 0, 0, 1]}]
        g["children"] = []
    h.trigger(sp, {"type": "activate_spiders", "a": "./a", "b": "./b", "spiders": ["./spiders"],
                   "sound": clip("spiders_scuttle"), "source": {"path": ".", "index": 0},
                   "soundambulance": clip("siren_distant"), "sourceambulance": {"path": ".", "index": 1}},
              extra=[source(), source()])


def deepen(h):
    """The far room runs on into the dark past its lamps, so what comes from its end is seen
    coming: the north wall stands back at z 48 and a row of floor, ceiling and side walls fills
    the gap."""
    beyond = "House/Beyond/"
    end, depth = 48, 6
    for i, x in enumerate((-3.333, 0.0, 3.333)):
        h.find(beyond + "Walls/WallNorth_%d" % i)["position"] = [x, 1.6, end]
        for part, y in (("Floor", 0.0), ("Ceiling", 3.2)):
            like = h.find(beyond + "%s/%s_0" % (part, part))
            h.child(h.find(beyond + part), {"name": "%s_%d" % (part, 9 + i), "position": [x, y, end - depth / 2],
                                            "scale": [3.333, 0.2, depth], "components": like["components"]})
    for side, x in (("West", -5), ("East", 5)):
        like = h.find(beyond + "Walls/Wall%s_0" % side)
        h.child(h.find(beyond + "Walls"), {"name": "Wall%s_3" % side, "position": [x, 1.6, end - depth / 2],
                                           "scale": [0.2, 3.0, depth], "components": like["components"]})


def main():
    with open(HOUSE, encoding="utf-8") as f:
        doc = json.load(f)
    place(House(doc))
    with open(HOUSE, "w", encoding="utf-8") as f:
        json.dump(doc, f, indent=1, ensure_ascii=False)
        f.write("\n")


if __name__ == "__main__":
    main()
