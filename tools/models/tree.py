# A bare dead tree for the grounds: a gnarled trunk splitting into crooked branches, 5 m tall.
import math, os, random, sys
sys.path.insert(0, os.path.dirname(__file__))
import lib

lib.reset()
random.seed(7)
bark = lib.material("bark", (0.05, 0.04, 0.03), roughness=1.0)
root = lib.empty("Tree")
lib.cylinder("Trunk", 0.22, 2.6, (0, 0, 1.3), bark, root, verts=10, radius2=0.13)
lib.cylinder("Roots", 0.4, 0.3, (0, 0, 0.15), bark, root, verts=10, radius2=0.2)


def branch(name, start, length, radius, yaw, pitch, depth):
    d = (math.sin(math.radians(pitch)) * math.cos(math.radians(yaw)),
         math.sin(math.radians(pitch)) * math.sin(math.radians(yaw)), math.cos(math.radians(pitch)))
    mid = tuple(start[i] + d[i] * length / 2 for i in range(3))
    obj = lib.cylinder(name, radius, length, mid, bark, root, verts=6, radius2=radius * 0.6)
    obj.rotation_euler = (0, math.radians(pitch), math.radians(yaw))
    end = tuple(start[i] + d[i] * length for i in range(3))
    if depth > 0:
        for k in range(2 + (depth > 1)):
            branch(name + str(k), end, length * 0.7, radius * 0.6, yaw + random.uniform(-70, 70) + k * 120,
                   min(80, pitch + random.uniform(5, 25)), depth - 1)


for k in range(4):
    branch("Branch%d" % k, (0, 0, 2.3 + 0.3 * k), 1.5, 0.1, k * 95 + 20, 30 + 10 * k, 2)
lib.collider("trunk", (0.45, 0.45, 2.6), (0, 0, 1.3), root)
lib.export()
