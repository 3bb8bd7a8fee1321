# An old cathode-ray television on short legs: a wooden cabinet, a bulging grey screen with a
# faint glow, knobs and a rabbit-ears aerial.
import os, sys
sys.path.insert(0, os.path.dirname(__file__))
import lib

lib.reset()
wood = lib.material("cabinet", (0.12, 0.06, 0.03), roughness=0.6)
screen = lib.material("screen", (0.05, 0.06, 0.06), roughness=0.15, emission=(0.06, 0.08, 0.09))
bezel = lib.material("bezel", (0.03, 0.03, 0.03), roughness=0.5)
metal = lib.material("metal", (0.6, 0.6, 0.6), roughness=0.3, metallic=1.0)
root = lib.empty("Television")
for x in (-0.22, 0.22):
    for y in (-0.15, 0.15):
        lib.cylinder("Leg", 0.015, 0.2, (x, y, 0.1), metal, root, verts=8)
lib.box("Cabinet", (0.62, 0.45, 0.48), (0, 0, 0.44), wood, root, bevel=0.03)
lib.box("Bezel", (0.46, 0.02, 0.38), (-0.05, -0.226, 0.45), bezel, root, bevel=0.01)
lib.sphere("Screen", 0.2, (-0.05, -0.2, 0.45), screen, root, scale=(1.05, 0.2, 0.85), segments=24)
for z in (0.55, 0.42):
    lib.cylinder("Knob", 0.022, 0.03, (0.24, -0.235, z), bezel, root, rot=(90, 0, 0), verts=12)
lib.box("Grille", (0.08, 0.01, 0.1), (0.24, -0.228, 0.3), bezel, root)
for a in (-25, 25):
    lib.cylinder("Aerial", 0.004, 0.45, (0, 0, 0.68), metal, root, rot=(0, a, 0), verts=6)
lib.sphere("AerialBase", 0.04, (0, 0, 0.68), bezel, root, segments=10)
lib.collider("body", (0.62, 0.45, 0.68), (0, 0, 0.34), root)
lib.export()
