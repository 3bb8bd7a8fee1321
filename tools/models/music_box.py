# A music box: a lacquered wooden box with a gold trim, its lid open, a small dancer on top of the
# drum and the winding key at the side.
import os, sys
sys.path.insert(0, os.path.dirname(__file__))
import lib

lib.reset()
wood = lib.material("lacquer", (0.25, 0.04, 0.05), roughness=0.3)
gold = lib.material("gold", (0.8, 0.55, 0.15), roughness=0.25, metallic=1.0)
velvet = lib.material("velvet", (0.4, 0.02, 0.06), roughness=1.0)
porcelain = lib.material("porcelain", (0.85, 0.82, 0.8), roughness=0.3)
root = lib.empty("MusicBox")
lib.box("Box", (0.2, 0.14, 0.09), (0, 0, 0.045), wood, root, bevel=0.006)
lib.box("Trim", (0.205, 0.145, 0.012), (0, 0, 0.085), gold, root)
lib.box("Velvet", (0.18, 0.12, 0.005), (0, 0, 0.09), velvet, root)
lid = lib.empty("Lid", (0, 0.07, 0.091), root)
lib.box("LidBoard", (0.2, 0.14, 0.02), (0, 0.0, 0.07), wood, lid, rot=(-80, 0, 0), bevel=0.005)
lib.box("Mirror", (0.17, 0.005, 0.11), (0, -0.012, 0.07), lib.material("mirror", (0.6, 0.62, 0.65), 0.05, 1.0), lid)
lib.cylinder("Drum", 0.03, 0.012, (0, -0.01, 0.1), gold, root, verts=20)
dancer = lib.empty("Dancer", (0, -0.01, 0.106), root)
lib.cylinder("Skirt", 0.022, 0.03, (0, 0, 0.02), porcelain, dancer, verts=16, radius2=0.004)
lib.cylinder("Torso", 0.006, 0.03, (0, 0, 0.045), porcelain, dancer, verts=8)
lib.sphere("Head", 0.008, (0, 0, 0.066), porcelain, dancer, segments=10)
lib.cylinder("Arms", 0.003, 0.05, (0, 0, 0.055), porcelain, dancer, rot=(0, 90, 0), verts=6)
lib.cylinder("KeyStem", 0.003, 0.03, (0.115, 0, 0.045), gold, root, rot=(0, 90, 0), verts=8)
lib.box("KeyWing", (0.004, 0.035, 0.02), (0.13, 0, 0.045), gold, root)
frames = 60
for f in (0, 30, 60):
    lib.key_pose(dancer, f + 1, rot=(0, 0, f * 6))
lib.gather_animation("Play", [dancer], 1, frames + 1)
lib.collider("box", (0.2, 0.14, 0.1), (0, 0, 0.05), root)
lib.export()
