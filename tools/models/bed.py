# An old iron bed with a mattress, a stained sheet, a pillow and tall head and foot rails.
import os, sys
sys.path.insert(0, os.path.dirname(__file__))
import lib

lib.reset()
iron = lib.material("iron", (0.03, 0.03, 0.03), roughness=0.4, metallic=1.0)
sheet = lib.material("sheet", (0.55, 0.52, 0.45), roughness=0.9)
blanket = lib.material("blanket", (0.12, 0.14, 0.2), roughness=1.0)
root = lib.empty("Bed")
for x in (-0.48, 0.48):
    for y, h in ((0.98, 1.0), (-0.98, 0.7)):
        lib.cylinder("Post", 0.025, h, (x, y, h / 2), iron, root, verts=10)
for y, h in ((0.98, 1.0), (-0.98, 0.7)):
    lib.cylinder("Rail", 0.018, 0.96, (0, y, h - 0.05), iron, root, rot=(0, 90, 0), verts=8)
    for i in range(7):
        lib.cylinder("Bar", 0.01, h - 0.4, (-0.36 + i * 0.12, y, 0.35 + (h - 0.4) / 2), iron, root, verts=6)
lib.box("Frame", (0.98, 1.96, 0.08), (0, 0, 0.32), iron, root)
lib.box("Mattress", (0.92, 1.9, 0.18), (0, 0, 0.45), sheet, root, bevel=0.04)
lib.box("Blanket", (0.96, 1.2, 0.03), (0, -0.35, 0.55), blanket, root, bevel=0.01)
lib.sphere("Pillow", 0.18, (0, 0.72, 0.58), sheet, root, scale=(1.8, 1.0, 0.45))
lib.collider("bed", (1.0, 2.0, 0.6), (0, 0, 0.3), root)
lib.export()
