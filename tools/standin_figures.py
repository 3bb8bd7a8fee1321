#!/usr/bin/env python3
"""Writes the primitive stand-in figures of the enemies as mesh files under assets/meshes/:
a tall thin stalker (stalker_body and its pale faceless head stalker_head), a low many-legged
spider and a hunched walker. Each figure is built from boxes and beams with flat normals, feet
at y = 0 and facing +z, so a real model with the same pivot drops in by changing the mesh path.

    python3 tools/standin_figures.py            # from the source folder
"""
import json
import math
import os


def sub(a, b): return [a[i] - b[i] for i in range(3)]
def add(a, b): return [a[i] + b[i] for i in range(3)]
def mul(a, s): return [a[i] * s for i in range(3)]
def dot(a, b): return sum(a[i] * b[i] for i in range(3))
def cross(a, b): return [a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]]
def norm(a):
    l = math.sqrt(dot(a, a))
    return [x / l for x in a]


class Mesh:
    def __init__(self):
        self.vertices, self.normals, self.triangles = [], [], []

    def quad(self, corners, outward):
        """Four corners in ring order; the face shows on the `outward` side."""
        a, b, c, d = corners
        n = cross(sub(b, a), sub(d, a))  # the engine's front: the side of cross(b - a, c - a)
        if dot(n, outward) < 0:
            a, b, c, d = a, d, c, b
        base = len(self.vertices)
        for p in (a, b, c, d):
            self.vertices.append([round(x, 4) for x in p])
            self.normals.append([round(x, 4) for x in norm(outward)])
        self.triangles += [base, base + 1, base + 3, base + 3, base + 1, base + 2]

    def block(self, centre, axes, half):
        """An oriented box: unit axes (x, y, z) and half sizes along them."""
        for i in range(3):
            for sign in (1, -1):
                n = mul(axes[i], sign)
                u, v = axes[(i + 1) % 3], axes[(i + 2) % 3]
                hu, hv = half[(i + 1) % 3], half[(i + 2) % 3]
                c = add(centre, mul(n, half[i]))
                ring = [add(c, add(mul(u, su * hu), mul(v, sv * hv))) for su, sv in ((1, 1), (-1, 1), (-1, -1), (1, -1))]
                self.quad(ring, n)

    def box(self, centre, size):
        self.block(centre, [[1, 0, 0], [0, 1, 0], [0, 0, 1]], [s / 2 for s in size])

    def beam(self, p0, p1, width, depth=None):
        """A square-ish bar from p0 to p1."""
        depth = depth or width
        d = sub(p1, p0)
        length = math.sqrt(dot(d, d))
        d = norm(d)
        side = cross([0, 1, 0], d) if abs(d[1]) < 0.99 else [1, 0, 0]
        side = norm(side)
        top = cross(d, side)
        self.block(mul(add(p0, p1), 0.5), [side, top, d], [width / 2, depth / 2, length / 2])

    def write(self, path, name):
        with open(path, "w") as f:
            json.dump({"name": name, "vertices": self.vertices, "normals": self.normals, "triangles": self.triangles},
                      f, separators=(",", ":"))
            f.write("\n")


def stalker():
    """Tall (2.6), thin, long-armed; the body in a dark suit, the head a separate pale mesh."""
    body = Mesh()
    for x in (-0.11, 0.11):
        body.beam([x, -0.1, 0], [x * 0.9, 1.3, 0], 0.13, 0.15)       # legs
        body.box([x, -0.05, 0.06], [0.14, 0.1, 0.3])                   # shoes
    body.block([0, 1.75, 0], [[1, 0, 0], [0, 1, 0], [0, 0, 1]], [0.24, 0.47, 0.12])  # torso
    body.box([0, 2.24, 0], [0.5, 0.06, 0.22])                          # shoulders
    for s in (-1, 1):
        body.beam([s * 0.27, 2.22, 0], [s * 0.33, 1.55, 0.02], 0.09)   # upper arms, hanging long
        body.beam([s * 0.33, 1.55, 0.02], [s * 0.36, 0.8, 0.06], 0.08) # forearms to the knees
        body.beam([s * 0.36, 0.8, 0.06], [s * 0.37, 0.6, 0.08], 0.05)  # fingers
    body.beam([0, 2.24, 0], [0, 2.36, 0], 0.09)                        # neck
    head = Mesh()
    head.box([0, 2.52, 0.01], [0.24, 0.34, 0.27])                      # faceless head
    return body, head


def spider():
    """Low (0.45) and wide (1.6): a body, an abdomen and eight jointed legs."""
    m = Mesh()
    m.box([0, 0.3, 0.25], [0.42, 0.22, 0.45])                          # head and thorax
    m.block([0, 0.36, -0.35], [[1, 0, 0], norm([0, 1, 0.35]), norm([0, -0.35, 1])], [0.3, 0.2, 0.38])  # abdomen
    for s in (-1, 1):
        for i, z in enumerate((0.42, 0.28, 0.14, 0.0)):
            spread = (z - 0.2) * 1.6
            knee = [s * 0.55, 0.45, z + spread * 0.3]
            foot = [s * (0.8 - abs(i - 1.5) * 0.05), 0.0, z + spread]
            m.beam([s * 0.18, 0.3, z], knee, 0.05)
            m.beam(knee, foot, 0.04)
    for s in (-1, 1):
        m.beam([s * 0.08, 0.26, 0.46], [s * 0.1, 0.12, 0.6], 0.04)     # fangs
    return m


def walker():
    """A hunched walker (1.6 high at the back): bent legs, a torso leaning far forward, the head
    low in front and arms hanging to the ground."""
    m = Mesh()
    for x in (-0.16, 0.16):
        m.beam([x, 0.0, 0.05], [x, 0.5, 0.15], 0.15)                   # shins
        m.beam([x, 0.5, 0.15], [x * 0.8, 0.95, -0.05], 0.17)           # thighs
        m.box([x, 0.04, 0.12], [0.16, 0.08, 0.3])                      # feet
    m.beam([0, 0.95, -0.08], [0, 1.45, 0.35], 0.42, 0.3)               # torso, leaning forward
    m.box([0, 1.5, -0.02], [0.3, 0.16, 0.26])                          # hump
    m.beam([0, 1.45, 0.38], [0, 1.38, 0.55], 0.1)                      # neck
    m.box([0, 1.34, 0.66], [0.22, 0.24, 0.24])                         # head, hung low
    for s in (-1, 1):
        m.beam([s * 0.26, 1.42, 0.3], [s * 0.34, 0.85, 0.5], 0.1)      # upper arms
        m.beam([s * 0.34, 0.85, 0.5], [s * 0.32, 0.3, 0.55], 0.08)     # forearms, hanging low
    return m


def main():
    out = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "assets", "meshes")
    os.makedirs(out, exist_ok=True)
    body, head = stalker()
    body.write(os.path.join(out, "stalker_body.json"), "stalker_body")
    head.write(os.path.join(out, "stalker_head.json"), "stalker_head")
    spider().write(os.path.join(out, "spider.json"), "spider")
    walker().write(os.path.join(out, "walker.json"), "walker")


if __name__ == "__main__":
    main()
