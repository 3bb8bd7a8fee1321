# An old iron key, 14 cm long, lying flat: a ring bow, a round shaft and a bit with two teeth
# pointing sideways.
import os, sys
sys.path.insert(0, os.path.dirname(__file__))
import lib

lib.reset()
iron = lib.material("iron", (0.45, 0.36, 0.2), roughness=0.35, metallic=0.6)
root = lib.empty("Key")
lib.torus("Bow", 0.024, 0.007, (0, -0.045, 0.007), iron, root)
lib.cylinder("Shaft", 0.0065, 0.1, (0, 0.025, 0.0065), iron, root, rot=(90, 0, 0), verts=12)
lib.box("Collar", (0.018, 0.008, 0.018), (0, -0.018, 0.0065), iron, root)
lib.box("Bit", (0.028, 0.018, 0.006), (0.016, 0.06, 0.004), iron, root)
lib.box("Tooth", (0.01, 0.006, 0.006), (0.034, 0.054, 0.004), iron, root)
lib.collider("key", (0.06, 0.14, 0.02), (0.01, 0.005, 0.01), root)
lib.export()
