#!/usr/bin/env python3
"""Renders committed models on a turntable at night under a flashlight, for looking at them:
    tools/models/turntable.py [NAME ...] [--out DIR] [--angles 0,120,240] [--game build/dreadhouse]
Writes DIR/NAME_ANGLE.png (default DIR: /tmp/dh-turntable)."""
import argparse
import json
import math
import os
import subprocess
import sys
import tempfile

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))


def scene(model, angle, distance, height, target):
    pitch = math.degrees(math.atan2(height - target, distance))
    return {"objects": [
        {"name": "Floor", "position": [0, -0.05, 0], "scale": [12, 0.1, 12], "components": [
            {"type": "MeshFilter", "mesh": "box"},
            {"type": "MeshRenderer", "material": {"kind": "lit", "colors": {"_Color": [0.35, 0.3, 0.26, 1]}}}]},
        {"name": "Model", "model": "models/" + model + ".glb", "rotation": [0, angle, 0]},
        {"name": "MainCamera", "position": [0, height, -distance], "rotation": [pitch, 0, 0], "components": [
            {"type": "Camera", "fov": 55, "near": 0.05, "far": 60, "clear": "color", "background": [0.01, 0.012, 0.02, 1]}],
         "children": [{"name": "flashlight", "position": [0.25 * min(1, distance / 3), -0.2 * min(1, distance / 3), 0], "components": [
             {"type": "Light", "kind": "spot", "intensity": 2.2, "range": 18, "spot_angle": 45, "shadows": True,
              "color": [1, 0.93, 0.8, 1]}]}]},
        {"name": "Environment", "components": [
            {"type": "Environment", "fog": True, "fog_mode": "exp2", "fog_density": 0.09,
             "fog_color": [0.02, 0.02, 0.03, 1], "ambient": [0.03, 0.03, 0.04, 1]}]}]}


# Camera distance, camera height and the height looked at, per model (metres).
FRAMING = {"stalker": (3.6, 1.7, 1.2), "giant_spider": (3.5, 1.6, 0.4), "spider": (1.3, 0.7, 0.1),
           "monster": (3.4, 1.6, 0.9), "door": (3.4, 1.6, 1.1), "bed": (3.2, 1.7, 0.4), "wardrobe": (3.4, 1.6, 1.0),
           "stairs": (4.0, 2.2, 0.8), "tree": (8.0, 2.5, 2.5), "bush": (2.6, 1.2, 0.5), "wall": (5.0, 1.6, 1.4),
           "wall_door": (5.0, 1.6, 1.4), "wall_window": (5.0, 1.6, 1.4), "floor": (4.5, 2.5, 0.0),
           "ceiling": (4.5, 2.5, 0.0), "roof": (7.0, 3.5, 1.0), "table": (2.6, 1.5, 0.5), "chair": (2.0, 1.2, 0.5),
           "crib": (2.4, 1.3, 0.5), "shelves": (3.0, 1.4, 0.9), "television": (1.6, 0.9, 0.4),
           "key": (0.35, 0.22, 0.0), "music_box": (0.7, 0.4, 0.08), "skull": (0.6, 0.35, 0.1),
           "ball": (0.9, 0.5, 0.1), "picture_frame": (1.4, 0.9, 0.4)}


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("names", nargs="*")
    ap.add_argument("--out", default="/tmp/dh-turntable")
    ap.add_argument("--angles", default="200,320")
    ap.add_argument("--game", default=os.path.join(ROOT, "build-test", "dreadhouse"))
    a = ap.parse_args()
    names = a.names or sorted(f[:-4] for f in os.listdir(os.path.join(ROOT, "assets", "models")) if f.endswith(".glb"))
    os.makedirs(a.out, exist_ok=True)
    env = dict(os.environ, SDL_VIDEODRIVER="offscreen")
    for name in names:
        distance, height, target = FRAMING.get(name, (2.0, 1.2, 0.5))
        for angle in [float(x) for x in a.angles.split(",")]:
            with tempfile.NamedTemporaryFile("w", suffix=".json", delete=False) as f:
                json.dump(scene(name, angle, distance, height, target), f)
            png = os.path.join(a.out, "%s_%d.png" % (name, angle))
            r = subprocess.run([a.game, "run", "--scene", f.name, "--frames", "3", "--render", "--size", "480x360",
                                "--screenshot", png, "--data", ROOT], env=env, capture_output=True, text=True)
            os.unlink(f.name)
            if r.returncode:
                sys.exit(name + ": " + r.stderr.strip())
            print(png)


if __name__ == "__main__":
    main()
