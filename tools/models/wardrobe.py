# A tall dark wardrobe with two doors (each on its own hinge node), a cornice and brass handles.
import os, sys
sys.path.insert(0, os.path.dirname(__file__))
import lib

lib.reset()
wood = lib.material("wood", (0.07, 0.035, 0.018), roughness=0.6)
panel = lib.material("panel", (0.05, 0.025, 0.012), roughness=0.6)
brass = lib.material("brass", (0.55, 0.4, 0.12), roughness=0.3, metallic=1.0)
root = lib.empty("Wardrobe")
lib.box("Carcass", (1.1, 0.6, 1.9), (0, 0, 1.0), wood, root)
lib.box("Cornice", (1.2, 0.66, 0.1), (0, 0, 2.0), wood, root, bevel=0.02)
lib.box("Plinth", (1.14, 0.62, 0.08), (0, 0, 0.04), wood, root)
for side, x in (("L", -0.54), ("R", 0.54)):
    hinge = lib.empty("Door" + side, (x, -0.3, 0.1), root)
    d = 1 if side == "L" else -1
    lib.box("Leaf" + side, (0.53, 0.03, 1.76), (d * 0.27, -0.015, 0.9), wood, hinge)
    lib.box("Inset" + side, (0.4, 0.01, 1.4), (d * 0.27, -0.034, 0.95), panel, hinge, bevel=0.01)
    lib.cylinder("Handle" + side, 0.01, 0.14, (d * 0.5, -0.05, 0.95), brass, hinge, verts=8)
lib.collider("body", (1.1, 0.6, 2.05), (0, 0, 1.02), root)
lib.share_materials()
lib.export()
