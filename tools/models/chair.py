# A wooden chair with a slatted back.
import os, sys
sys.path.insert(0, os.path.dirname(__file__))
import lib

lib.reset()
wood = lib.material("wood", (0.17, 0.085, 0.04), roughness=0.7)
root = lib.empty("Chair")
lib.box("Seat", (0.45, 0.42, 0.04), (0, 0, 0.46), wood, root, bevel=0.008)
for x in (-0.19, 0.19):
    for y in (-0.17, 0.17):
        lib.box("Leg", (0.04, 0.04, 0.45), (x, y, 0.225), wood, root)
    lib.box("BackPost", (0.04, 0.04, 0.5), (x, 0.17, 0.72), wood, root)
lib.box("BackRail", (0.42, 0.03, 0.08), (0, 0.17, 0.94), wood, root)
for x in (-0.1, 0, 0.1):
    lib.box("Slat", (0.04, 0.02, 0.38), (x, 0.17, 0.7), wood, root)
lib.collider("chair", (0.45, 0.42, 0.98), (0, 0, 0.49), root)
lib.export()
