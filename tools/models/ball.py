# A child's ball with red and white bands, 22 cm across (bands as vertex colours).
import math, os, sys
sys.path.insert(0, os.path.dirname(__file__))
import lib

lib.reset()
rubber = lib.material("rubber", (1, 1, 1), roughness=0.4)
root = lib.empty("Ball")
ball = lib.sphere("Ball", 0.11, (0, 0, 0.11), rubber, root, segments=24)
lib.vertex_colors(ball, lambda p: (0.6, 0.02, 0.02) if int((math.atan2(p.y, p.x) + math.pi) / (math.pi / 3)) % 2 else (0.8, 0.78, 0.7))
lib.export()
