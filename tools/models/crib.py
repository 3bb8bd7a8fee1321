# A baby's crib: white-painted wood, slatted sides, a small mattress and a blanket.
import os, sys
sys.path.insert(0, os.path.dirname(__file__))
import lib

lib.reset()
paint = lib.material("paint", (0.7, 0.68, 0.6), roughness=0.6)
pad = lib.material("pad", (0.5, 0.6, 0.7), roughness=1.0)
blanket = lib.material("blanket", (0.7, 0.45, 0.5), roughness=1.0)
root = lib.empty("Crib")
w, l, h = 0.65, 1.25, 0.95
for x in (-w / 2, w / 2):
    for y in (-l / 2, l / 2):
        lib.box("Post", (0.05, 0.05, h), (x, y, h / 2), paint, root)
for y in (-l / 2, l / 2):
    for z in (0.3, h - 0.03):
        lib.box("Rail", (w, 0.04, 0.04), (0, y, z), paint, root)
    for i in range(5):
        lib.box("Slat", (0.025, 0.025, h - 0.33), (-0.24 + i * 0.12, y, 0.3 + (h - 0.33) / 2), paint, root)
for x in (-w / 2, w / 2):
    for z in (0.3, h - 0.03):
        lib.box("SideRail", (0.04, l, 0.04), (x, 0, z), paint, root)
    for i in range(11):
        lib.cylinder("Bar", 0.012, h - 0.33, (x, -0.55 + i * 0.11, 0.3 + (h - 0.33) / 2), paint, root, verts=6)
lib.box("Base", (w, l, 0.04), (0, 0, 0.3), paint, root)
lib.box("Mattress", (w - 0.06, l - 0.06, 0.1), (0, 0, 0.37), pad, root, bevel=0.03)
lib.box("Blanket", (w - 0.1, 0.5, 0.04), (0, -0.2, 0.44), blanket, root, bevel=0.015)
lib.collider("crib", (w, l, h), (0, 0, h / 2), root)
lib.share_materials()
lib.export()
