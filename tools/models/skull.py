# A human skull: a bone-white cranium with dark eye sockets, a nose hole, cheekbones and a jaw
# with teeth; lying on its base, facing +z in the game.
import os, sys
sys.path.insert(0, os.path.dirname(__file__))
import lib

lib.reset()
bone = lib.material("bone", (0.62, 0.56, 0.42), roughness=0.7)
hole = lib.material("socket", (0.01, 0.008, 0.006), roughness=1.0)
root = lib.empty("Skull")
lib.sphere("Cranium", 0.1, (0, 0.015, 0.12), bone, root, scale=(0.85, 1.05, 0.95), segments=24)
lib.sphere("Face", 0.07, (0, -0.05, 0.08), bone, root, scale=(0.95, 0.8, 0.95), segments=20)
for x in (-0.032, 0.032):
    lib.sphere("Socket", 0.024, (x, -0.1, 0.1), hole, root, scale=(1.0, 0.5, 0.9), segments=12)
    lib.sphere("Cheek", 0.02, (x * 1.5, -0.085, 0.07), bone, root, segments=10)
lib.sphere("Nose", 0.012, (0, -0.115, 0.068), hole, root, scale=(0.8, 0.5, 1.4), segments=10)
lib.box("Jaw", (0.08, 0.06, 0.03), (0, -0.075, 0.025), bone, root, bevel=0.01)
for i in range(6):
    lib.box("Tooth", (0.008, 0.006, 0.014), (-0.025 + i * 0.01, -0.104, 0.045), bone, root)
lib.box("TeethGap", (0.065, 0.004, 0.004), (0, -0.106, 0.052), hole, root)
lib.collider("skull", (0.17, 0.22, 0.21), (0, 0, 0.105), root)
lib.export()
