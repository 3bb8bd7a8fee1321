# The house's shell pieces, 4 m wide on a 4 m grid: each script names one piece and calls build().
# Walls are 2.8 m tall and 0.15 m thick with plaster inside (-y, the front) and skirting.
import os, sys
sys.path.insert(0, os.path.dirname(__file__))
import lib

W, H, T = 4.0, 2.8, 0.15


def mats():
    return {
        "plaster": lib.material("plaster", (0.32, 0.28, 0.22), roughness=0.95),
        "skirting": lib.material("skirting", (0.08, 0.04, 0.02), roughness=0.7),
        "boards": lib.material("boards", (0.12, 0.065, 0.03), roughness=0.8),
        "frame": lib.material("frame", (0.3, 0.27, 0.22), roughness=0.8),
        "glass": lib.material("glass", (0.02, 0.03, 0.04), roughness=0.05),
        "shingles": lib.material("shingles", (0.04, 0.04, 0.045), roughness=0.9),
    }


def wall(name, opening=None):
    """opening: None, ("door", width, height) or ("window", width, height, sill)."""
    lib.reset()
    m = mats()
    root = lib.empty(name)
    if opening is None:
        lib.box("Wall", (W, T, H), (0, 0, H / 2), m["plaster"], root)
        lib.collider("wall", (W, T, H), (0, 0, H / 2), root)
    else:
        kind, ow, oh = opening[:3]
        sill = opening[3] if kind == "window" else 0.0
        side = (W - ow) / 2
        for s, x in (("L", -(ow + side) / 2), ("R", (ow + side) / 2)):
            lib.box("Wall" + s, (side, T, H), (x, 0, H / 2), m["plaster"], root)
            lib.collider("wall" + s.lower(), (side, T, H), (x, 0, H / 2), root)
        top = H - sill - oh
        lib.box("Header", (ow, T, top), (0, 0, sill + oh + top / 2), m["plaster"], root)
        lib.collider("header", (ow, T, top), (0, 0, sill + oh + top / 2), root)
        if sill > 0:
            lib.box("Below", (ow, T, sill), (0, 0, sill / 2), m["plaster"], root)
            lib.collider("below", (ow, T, sill), (0, 0, sill / 2), root)
            lib.box("Sill", (ow + 0.1, T + 0.08, 0.04), (0, -0.02, sill), m["frame"], root)
            lib.box("Glass", (ow, 0.01, oh), (0, 0, sill + oh / 2), m["glass"], root)
            lib.box("Mullion", (0.04, 0.05, oh), (0, 0, sill + oh / 2), m["frame"], root)
            lib.box("Transom", (ow, 0.05, 0.04), (0, 0, sill + oh * 0.6), m["frame"], root)
        for x in (-ow / 2 - 0.04, ow / 2 + 0.04):
            lib.box("Casing", (0.08, T + 0.04, oh), (x, 0, sill + oh / 2), m["frame"], root)
        lib.box("CasingTop", (ow + 0.16, T + 0.04, 0.08), (0, 0, sill + oh + 0.04), m["frame"], root)
    for y in (-T / 2 - 0.01, T / 2 + 0.01):
        if opening is None or opening[0] == "window":
            lib.box("Skirting", (W, 0.02, 0.12), (0, y, 0.06), m["skirting"], root)
        else:
            side = (W - opening[1]) / 2
            for x in (-(opening[1] + side) / 2, (opening[1] + side) / 2):
                lib.box("Skirting", (side, 0.02, 0.12), (x, y, 0.06), m["skirting"], root)
    lib.export()


def floor(name, ceiling=False):
    lib.reset()
    m = mats()
    root = lib.empty(name)
    if ceiling:
        lib.box("Ceiling", (W, W, 0.1), (0, 0, 0.05), m["plaster"], root)
        lib.box("Beam", (W, 0.18, 0.16), (0, 0, -0.08), m["skirting"], root)
        lib.collider("ceiling", (W, W, 0.1), (0, 0, 0.05), root)
    else:
        for i in range(16):
            lib.box("Board%d" % i, (W, W / 16 - 0.006, 0.05), (0, -W / 2 + (i + 0.5) * W / 16, -0.025),
                    m["boards"], root)
        lib.collider("floor", (W, W, 0.05), (0, 0, -0.025), root)
    lib.export()


def roof(name):
    """Two slopes over a 4 x 4 m bay, ridge along y, 1.6 m high."""
    lib.reset()
    m = mats()
    root = lib.empty(name)
    for s, x, a in (("L", -1.0, -38.66), ("R", 1.0, 38.66)):
        lib.box("Slope" + s, (2.6, W + 0.3, 0.08), (x, 0, 0.8), m["shingles"], root, rot=(0, a, 0))
        lib.collider("slope" + s.lower(), (2.6, W + 0.3, 0.08), (x, 0, 0.8), root)
    lib.box("Ridge", (0.12, W + 0.3, 0.1), (0, 0, 1.62), m["skirting"], root)
    lib.export()
