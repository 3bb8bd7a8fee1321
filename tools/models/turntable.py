#!/usr/bin/env python3
"""Renders committed models on a turntable at night under a flashlight, for looking at them:
    tools/models/turntable.py [NAME ...] [--out DIR] [--angles 0,120,240] [--game build/dreadhouse]
Writes DIR/NAME_ANGLE.png (default DIR: /tmp/dh-turntable)."""
import argparse
import json
import os
import subprocess
import sys
import tempfile

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))


def scene(model, angle, distance, height):
    return {"objects": [
        {"name": "Floor", "position": [0, -0.05, 0], "scale": [12, 0.1, 12], "components": [
            {"type": "MeshFilter", "mesh": "box"},
            {"type": "MeshRenderer", "material": {"kind": "lit", "colors": {"_Color": [0.35, 0.3, 0.26, 1]}}}]},
        {"name": "Model", "model": "models/" + model + ".glb", "rotation": [0, angle, 0]},
        {"name": "MainCamera", "position": [0, height, -distance], "rotation": [12, 0, 0], "components": [
            {"type": "Camera", "fov": 55, "near": 0.05, "far": 60}],
         "children": [{"name": "flashlight", "position": [0.25, -0.2, 0], "components": [
             {"type": "Light", "kind": "spot", "intensity": 2.2, "range": 18, "spot_angle": 45, "shadows": True,
              "color": [1, 0.93, 0.8, 1]}]}]},
        {"name": "Environment", "components": [
            {"type": "Environment", "fog": True, "fog_mode": "exp2", "fog_density": 0.09,
             "fog_color": [0.02, 0.02, 0.03, 1], "ambient": [0.03, 0.03, 0.04, 1]}]}]}


# Camera distance and height per model size (metres).
FRAMING = {"stalker": (3.6, 1.9), "giant_spider": (4.5, 2.2), "monster": (3.2, 1.8), "door": (3.2, 1.6),
           "bed": (3.0, 1.6), "wardrobe": (3.2, 1.6), "stairs": (3.5, 2.0), "tree": (7.0, 3.0), "bush": (2.5, 1.2),
           "wall": (4.0, 1.6), "wall_door": (4.0, 1.6), "wall_window": (4.0, 1.6), "floor": (4.0, 2.0),
           "roof": (6.0, 3.0), "ceiling": (4.0, 2.0), "table": (2.6, 1.4), "crib": (2.4, 1.3), "shelves": (3.0, 1.5)}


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
        distance, height = FRAMING.get(name, (1.4, 0.8))
        for angle in [float(x) for x in a.angles.split(",")]:
            with tempfile.NamedTemporaryFile("w", suffix=".json", delete=False) as f:
                json.dump(scene(name, angle, distance, height), f)
            png = os.path.join(a.out, "%s_%d.png" % (name, angle))
            r = subprocess.run([a.game, "run", "--scene", f.name, "--frames", "3", "--render", "--size", "480x360",
                                "--screenshot", png, "--data", ROOT], env=env, capture_output=True, text=True)
            os.unlink(f.name)
            if r.returncode:
                sys.exit(name + ": " + r.stderr.strip())
            print(png)


if __name__ == "__main__":
    main()
