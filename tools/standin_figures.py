#!/usr/bin/env python3
"""Writes the primitive stand-in figure of the stalker as mesh files under assets/meshes/: a tall
thin body (stalker_body) and its pale faceless head (stalker_head), built from boxes and beams with
flat normals, feet at y = 0 and facing +z, so a real model with the same pivot drops in by changing
the mesh path. (The house uses the models of assets/models/.)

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


def main():
    out = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "assets", "meshes")
    os.makedirs(out, exist_ok=True)
    body, head = stalker()
    body.write(os.path.join(out, "stalker_body.json"), "stalker_body")
    head.write(os.path.join(out, "stalker_head.json"), "stalker_head")


if __name__ == "__main__":
    main()
