# A dark, dense bush: clustered lumps of leaves around a low centre.
import os, random, sys
sys.path.insert(0, os.path.dirname(__file__))
import lib

lib.reset()
random.seed(3)
leaves = lib.material("leaves", (0.015, 0.04, 0.012), roughness=1.0)
leaves2 = lib.material("leaves2", (0.025, 0.05, 0.015), roughness=1.0)
root = lib.empty("Bush")
for i in range(14):
    x, y = random.uniform(-0.5, 0.5), random.uniform(-0.5, 0.5)
    r = random.uniform(0.25, 0.4)
    lib.sphere("Clump%d" % i, r, (x, y, r * 0.75 + (random.uniform(0, 0.3) if i else 0.0)), leaves if i % 2 else leaves2, root,
               scale=(1, 1, 0.8), segments=8)
lib.share_materials()
lib.export()
