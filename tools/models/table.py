# A plain wooden kitchen table on four turned legs, 1.4 x 0.8 m.
import os, sys
sys.path.insert(0, os.path.dirname(__file__))
import lib

lib.reset()
wood = lib.material("wood", (0.2, 0.1, 0.045), roughness=0.7)
root = lib.empty("Table")
lib.box("Top", (1.4, 0.8, 0.05), (0, 0, 0.75), wood, root, bevel=0.01)
lib.box("Apron", (1.25, 0.65, 0.1), (0, 0, 0.67), wood, root)
for x in (-0.63, 0.63):
    for y in (-0.33, 0.33):
        lib.cylinder("Leg", 0.035, 0.72, (x, y, 0.36), wood, root, verts=10, radius2=0.025)
lib.collider("top", (1.4, 0.8, 0.1), (0, 0, 0.73), root)
lib.export()
