# The hunched monster: a heavy grey-skinned body bent forward over short legs, long arms with
# claws near the ground, a small head low between the shoulders; "Walk" swings legs and arms.
import math, os, sys
sys.path.insert(0, os.path.dirname(__file__))
import lib

lib.reset()
skin = lib.material("skin", (0.16, 0.15, 0.13), roughness=0.9)
dark = lib.material("dark", (0.04, 0.035, 0.03), roughness=0.8)
rag = lib.material("rag", (0.07, 0.05, 0.035), roughness=1.0)
eye = lib.material("eye", (0.5, 0.45, 0.2), roughness=0.2, emission=(0.3, 0.25, 0.05))
root = lib.empty("Monster")
torso = lib.empty("Torso", (0, 0, 0.95), root)
torso.rotation_euler = (math.radians(-35), 0, 0)  # bent forward (front is -y)
lib.sphere("Chest", 0.36, (0, -0.05, 0.3), skin, torso, scale=(1.25, 0.9, 1.0), segments=12)
lib.sphere("Belly", 0.3, (0, 0, -0.05), skin, torso, scale=(1.1, 0.9, 1.0), segments=12)
lib.sphere("Hump", 0.28, (0, 0.15, 0.5), skin, torso, scale=(1.2, 0.9, 0.8), segments=12)
lib.cylinder("Loincloth", 0.32, 0.25, (0, 0, -0.28), rag, torso, verts=12, radius2=0.36)
head = lib.empty("HeadPivot", (0, -0.32, 0.5), torso)
lib.sphere("Head", 0.15, (0, -0.05, 0), skin, head, scale=(0.9, 1.1, 0.85), segments=12)
lib.box("Jaw", (0.2, 0.14, 0.06), (0, -0.14, -0.09), dark, head)
for x in (-0.06, 0.06):
    lib.sphere("Eye", 0.025, (x, -0.17, 0.03), eye, head, segments=10)
limbs = []
for side, x in (("L", 1), ("R", -1)):
    hip = lib.empty("Hip" + side, (x * 0.2, 0, 0.75), root)
    lib.cylinder("Thigh" + side, 0.1, 0.42, (0, 0, -0.2), skin, hip, verts=10)
    lib.cylinder("Shin" + side, 0.08, 0.42, (0, 0.04, -0.55), skin, hip, verts=10)
    lib.box("Foot" + side, (0.16, 0.28, 0.08), (0, -0.06, -0.72), dark, hip, bevel=0.03)
    shoulder = lib.empty("Shoulder" + side, (x * 0.4, -0.3, 1.3), root)
    lib.sphere("Deltoid" + side, 0.13, (0, 0, 0), skin, shoulder, segments=10)
    lib.cylinder("UpperArm" + side, 0.075, 0.55, (0, 0, -0.27), skin, shoulder, verts=10)
    lib.cylinder("Forearm" + side, 0.065, 0.55, (0, -0.08, -0.78), skin, shoulder, verts=10)
    lib.sphere("Hand" + side, 0.09, (0, -0.1, -1.08), skin, shoulder, scale=(0.9, 1.2, 0.8), segments=10)
    for c in (-0.04, 0, 0.04):
        lib.cylinder("Claw" + side, 0.012, 0.12, (c, -0.16, -1.16), dark, shoulder, verts=6, radius2=0.002,
                     rot=(-30, 0, 0))
    limbs.append((hip, shoulder, x))
frames = 30
for f in range(0, frames + 1, 3):
    t = 2 * math.pi * f / frames
    for hip, shoulder, x in limbs:
        lib.key_pose(hip, f + 1, rot=(25 * math.sin(t) * x, 0, 0))
        lib.key_pose(shoulder, f + 1, rot=(-20 * math.sin(t) * x, 0, 0))
    lib.key_pose(torso, f + 1, loc=(0, 0, 0.95 + 0.03 * abs(math.sin(t))), rot=(-35, 0, 4 * math.sin(t)))
lib.gather_animation("Walk", [o for l in limbs for o in l[:2]] + [torso], 1, frames + 1)
lib.collider("body", (0.9, 0.9, 1.7), (0, -0.1, 0.85), root)
lib.export()
