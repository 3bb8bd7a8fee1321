# The stalker: a tall, thin, faceless figure in a dark suit, about 2.3 m, arms hanging long.
import os, sys
sys.path.insert(0, os.path.dirname(__file__))
import lib

lib.reset()
suit = lib.material("suit", (0.012, 0.012, 0.015), roughness=0.6)
skin = lib.material("skin", (0.82, 0.80, 0.78), roughness=0.45)
shirt = lib.material("shirt", (0.85, 0.85, 0.85), roughness=0.7)
tie = lib.material("tie", (0.25, 0.0, 0.0), roughness=0.5)
shoe = lib.material("shoe", (0.005, 0.005, 0.005), roughness=0.3)

root = lib.empty("Stalker")
# Legs: long and thin, trousers down to black shoes.
for side, x in (("L", 0.11), ("R", -0.11)):
    lib.cylinder("Leg" + side, 0.07, 1.12, (x, 0, 0.64), suit, root, verts=12)
    lib.box("Shoe" + side, (0.11, 0.26, 0.07), (x, -0.05, 0.035), shoe, root, bevel=0.02)
# Torso: a narrow jacket that widens to the shoulders.
lib.cylinder("Jacket", 0.17, 0.82, (0, 0, 1.6), suit, root, verts=16, radius2=0.22)
lib.box("Shoulders", (0.5, 0.2, 0.1), (0, 0, 1.98), suit, root, bevel=0.04)
lib.box("Shirt", (0.1, 0.02, 0.26), (0, -0.175, 1.86), shirt, root)
lib.box("Tie", (0.045, 0.025, 0.34), (0, -0.19, 1.8), tie, root)
# Arms hang to the knees, hands pale and long.
for side, x in (("L", 0.27), ("R", -0.27)):
    lib.cylinder("Arm" + side, 0.05, 1.0, (x, 0, 1.5), suit, root, verts=12, rot=(0, 3 if x > 0 else -3, 0))
    lib.sphere("Hand" + side, 0.06, (x * 1.05, 0, 0.93), skin, root, scale=(0.6, 0.8, 1.9), segments=10)
# Neck and a smooth, featureless head.
lib.cylinder("Neck", 0.05, 0.14, (0, 0, 2.08), skin, root, verts=12)
lib.sphere("Head", 0.13, (0, 0, 2.26), skin, root, scale=(0.9, 0.95, 1.3), segments=24)
lib.collider("body", (0.55, 0.35, 2.4), (0, 0, 1.2), root)
lib.export()
