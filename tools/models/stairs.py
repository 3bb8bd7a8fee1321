# One stair segment: ten steps rising 2 m over 2.5 m with stringers and a railing on each side;
# segments stack end to end (the top lands at y 2, z 2.5 in the game).
import os, sys
sys.path.insert(0, os.path.dirname(__file__))
import lib

lib.reset()
wood = lib.material("tread", (0.14, 0.07, 0.035), roughness=0.75)
dark = lib.material("stringer", (0.06, 0.03, 0.015), roughness=0.8)
rail = lib.material("rail", (0.1, 0.05, 0.025), roughness=0.5)
root = lib.empty("Stairs")
steps, rise, run, width = 10, 0.2, 0.25, 1.2
for i in range(steps):
    lib.box("Step%d" % i, (width, run + 0.02, rise), (0, -(i + 0.5) * run, (i + 0.5) * rise), wood, root)
for x in (-width / 2 - 0.03, width / 2 + 0.03):
    lib.box("Stringer", (0.05, 2.75, 0.3), (x, -1.25, 1.0), dark, root, rot=(-38.66, 0, 0))
    for i in range(0, steps, 2):
        lib.box("Baluster", (0.03, 0.03, 0.9), (x, -(i + 0.5) * run, (i + 1) * rise + 0.45), rail, root)
    lib.box("Handrail", (0.06, 3.3, 0.05), (x, -1.25, 2.02), rail, root, rot=(-38.66, 0, 0))
lib.collider("ramp", (width, 3.2, 0.05), (0, -1.25, 1.0), root)
lib.export()
