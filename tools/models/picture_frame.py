# A gilt picture frame on the wall holding a dim portrait: a pale face on a dark ground.
import os, sys
sys.path.insert(0, os.path.dirname(__file__))
import lib

lib.reset()
gilt = lib.material("gilt", (0.45, 0.3, 0.08), roughness=0.4, metallic=1.0)
canvas = lib.material("canvas", (0.03, 0.025, 0.02), roughness=0.9)
face = lib.material("face", (0.45, 0.38, 0.3), roughness=0.9)
cloth = lib.material("cloth", (0.02, 0.02, 0.025), roughness=0.9)
root = lib.empty("PictureFrame")
w, h = 0.6, 0.8
lib.box("Canvas", (w, 0.02, h), (0, 0, h / 2 + 0.05), canvas, root)
for x in (-w / 2, w / 2):
    lib.box("Side", (0.07, 0.05, h + 0.14), (x, -0.01, h / 2 + 0.05), gilt, root, bevel=0.01)
for z in (0.05 - 0.0, h + 0.05):
    lib.box("Rail", (w + 0.14, 0.05, 0.07), (0, -0.01, z), gilt, root, bevel=0.01)
lib.sphere("Face", 0.1, (0, -0.012, 0.58), face, root, scale=(0.8, 0.05, 1.1), segments=12)
lib.sphere("Shoulders", 0.2, (0, -0.012, 0.22), cloth, root, scale=(1.2, 0.05, 0.6), segments=12)
lib.share_materials()
lib.export()
