# A tall open bookcase with four shelves, some books and a jar.
import os, random, sys
sys.path.insert(0, os.path.dirname(__file__))
import lib

lib.reset()
random.seed(5)
wood = lib.material("wood", (0.1, 0.05, 0.025), roughness=0.7)
books = [lib.material("book%d" % i, c, roughness=0.8) for i, c in
         enumerate([(0.15, 0.02, 0.02), (0.02, 0.06, 0.03), (0.12, 0.1, 0.06), (0.03, 0.03, 0.08)])]
root = lib.empty("Shelves")
for x in (-0.48, 0.48):
    lib.box("Side", (0.03, 0.35, 1.8), (x, 0, 0.9), wood, root)
lib.box("Back", (0.96, 0.02, 1.8), (0, 0.17, 0.9), wood, root)
for i in range(5):
    z = 0.05 + i * 0.43
    lib.box("Shelf%d" % i, (0.96, 0.33, 0.025), (0, 0, z), wood, root)
    if i < 4:
        x = -0.44
        while x < 0.3 and random.random() < 0.93:
            t = random.uniform(0.03, 0.06)
            hgt = random.uniform(0.22, 0.32)
            lib.box("Book", (t, 0.22, hgt), (x + t / 2, 0.02, z + 0.012 + hgt / 2), random.choice(books), root)
            x += t + 0.005
lib.cylinder("Jar", 0.05, 0.15, (0.36, 0, 0.52 + 0.075), lib.material("glass", (0.2, 0.25, 0.2), 0.1), root, verts=12)
lib.collider("case", (0.99, 0.36, 1.82), (0, 0, 0.91), root)
lib.share_materials()
lib.export()
