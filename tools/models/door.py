# A door with its frame and handle. The leaf hangs on "Hinge" at its left edge (seen from the
# front), so a door behaviour can turn the hinge; the frame stays. 0.9 x 2.1 m opening.
import os, sys
sys.path.insert(0, os.path.dirname(__file__))
import lib

lib.reset()
wood = lib.material("wood", (0.16, 0.075, 0.035), roughness=0.7)
panel = lib.material("panel", (0.12, 0.055, 0.025), roughness=0.75)
frame_mat = lib.material("frame", (0.3, 0.27, 0.22), roughness=0.8)
brass = lib.material("brass", (0.55, 0.4, 0.12), roughness=0.3, metallic=1.0)
root = lib.empty("Door")
frame = lib.empty("Frame", (0, 0, 0), root)
lib.box("JambL", (0.1, 0.16, 2.2), (-0.5, 0, 1.1), frame_mat, frame)
lib.box("JambR", (0.1, 0.16, 2.2), (0.5, 0, 1.1), frame_mat, frame)
lib.box("Lintel", (1.1, 0.16, 0.12), (0, 0, 2.16), frame_mat, frame)
hinge = lib.empty("Hinge", (-0.44, 0, 0.01), root)
leaf = lib.box("Leaf", (0.88, 0.045, 2.08), (0.44, 0, 1.04), wood, hinge)
for z in (0.5, 1.5):
    for side in (-1, 1):
        lib.box("Panel", (0.3, 0.02, 0.7), (0.44 + side * 0.2, -0.028, z), panel, hinge, bevel=0.01)
lib.box("Plate", (0.06, 0.01, 0.2), (0.8, -0.03, 1.0), brass, hinge)
lib.sphere("Knob", 0.035, (0.8, -0.07, 1.02), brass, hinge, segments=12)
lib.cylinder("Spindle", 0.01, 0.05, (0.8, -0.045, 1.02), brass, hinge, rot=(90, 0, 0), verts=8)
lib.sphere("KnobBack", 0.035, (0.8, 0.07, 1.02), brass, hinge, segments=12)
lib.collider("leaf", (0.88, 0.05, 2.08), (0.44, 0, 1.04), hinge)
lib.export()
