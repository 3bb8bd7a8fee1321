# A spider: a hairy dark body on eight jointed legs, with a "Walk" cycle (node animation of the
# hips and knees, 0.8 s, looping). giant_spider.py builds the same at three times the size.
import math, os, sys
sys.path.insert(0, os.path.dirname(__file__))
import lib


def build(size=1.0):
    lib.reset()
    chitin = lib.material("chitin", (0.02, 0.015, 0.012), roughness=0.35)
    belly = lib.material("belly", (0.09, 0.03, 0.02), roughness=0.6)
    eye = lib.material("eye", (0.3, 0.0, 0.0), roughness=0.1, emission=(0.25, 0.0, 0.0))
    s = size
    root = lib.empty("Spider")
    body = lib.empty("Body", (0, 0, 0.16 * s), root)
    lib.sphere("Abdomen", 0.13 * s, (0, 0.17 * s, 0.04 * s), chitin, body, scale=(0.85, 1.15, 0.8))
    lib.sphere("Mark", 0.05 * s, (0, 0.2 * s, 0.135 * s), belly, body, scale=(0.8, 1.4, 0.3))
    lib.sphere("Head", 0.08 * s, (0, -0.06 * s, 0), chitin, body, scale=(0.9, 1.1, 0.7))
    for x in (-0.025, 0.025):
        lib.sphere("Eye", 0.014 * s, (x * s, -0.14 * s, 0.025 * s), eye, body, segments=10)
    for x in (-0.02, 0.02):
        lib.cylinder("Fang", 0.008 * s, 0.05 * s, (x * s, -0.145 * s, -0.03 * s), chitin, body, verts=6, radius2=0.001)
    hips = []
    for i in range(8):
        side = 1 if i < 4 else -1
        k = i % 4
        y = (-0.07 + 0.05 * k) * s
        yaw = side * (-55 + 30 * k)  # legs fan from forward to back
        hip = lib.empty("Hip%d" % i, (side * 0.06 * s, y, 0), body)
        hip.rotation_euler = (0, 0, math.radians(yaw))
        # Thigh goes up and out, shin comes down to the floor.
        thigh = lib.cylinder("Thigh%d" % i, 0.014 * s, 0.2 * s, (side * 0.09 * s, 0, 0.05 * s), chitin, hip,
                             verts=8, rot=(0, side * 62, 0))
        knee = lib.empty("Knee%d" % i, (side * 0.18 * s, 0, 0.1 * s), hip)
        lib.cylinder("Shin%d" % i, 0.011 * s, 0.3 * s, (side * 0.06 * s, 0, -0.13 * s), chitin, knee,
                     verts=8, rot=(0, -side * 25, 0), radius2=0.004 * s)
        hips.append((hip, knee, side, yaw, i))
    # Walk: alternating tetrapod gait; each hip swings and lifts, the body bobs.
    frames = 24
    for hip, knee, side, yaw, i in hips:
        phase = 0 if (i % 2 == 0) != (i >= 4) else math.pi
        for f in range(0, frames + 1, 3):
            t = 2 * math.pi * f / frames + phase
            lib.key_pose(hip, f + 1, rot=(0, -side * 12 * max(0.0, math.sin(t)), yaw + 14 * math.cos(t)))
            lib.key_pose(knee, f + 1, rot=(0, side * 10 * max(0.0, math.sin(t)), 0))
    for f in range(0, frames + 1, 3):
        lib.key_pose(body, f + 1, loc=(0, 0, (0.16 + 0.01 * math.sin(4 * math.pi * f / frames)) * s))
    lib.gather_animation("Walk", [h for h, _, _, _, _ in hips] + [k for _, k, _, _, _ in hips] + [body], 1, frames + 1)
    lib.collider("body", (0.5 * s, 0.5 * s, 0.25 * s), (0, 0, 0.14 * s), root)
    lib.export()


if __name__ == "__main__":
    build(1.0)
