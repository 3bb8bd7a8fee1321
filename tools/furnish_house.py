#!/usr/bin/env python3
"""Furnishes scenes/house.json with the models of assets/models: the rooms' furniture, pictures on
the walls, and the trees and bushes of the grounds. Each piece is merged into one mesh (a static
prop draws as one object), but for the wardrobe, whose right door opens (below). A piece of furniture keeps the box collider it had as a plain box, so
the bot's routes and the story's volumes meet the same walls as before; the model stands in that
box on the floor and its own collider box is switched off. A tree keeps its trunk's capsule.

Run from the source folder after tools/place_house_story.py: `python3 tools/furnish_house.py`.
It rewrites the file in place and can be run again (the table below is the source of each box).
"""

import json
import math
import os

from place_house_story import House, prop

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.join(HERE, "..")
HOUSE = os.path.join(ROOT, "scenes", "house.json")
TERRAIN = os.path.join(ROOT, "assets", "terrain", "house_grounds.json")

# path: (box centre, box size, [(model, its collider box, offset from the box's floor centre,
#        turn about y, scale in the model's own axes)]). A model faces +z; turned 90 it faces +x.
FURNITURE = {
    "House/Hall/Props/Table": ((-2.2, 0.5, 16.5), (0.8, 0.8, 1.6), [("table", "collider_top", (0, 0, 0), 90, (1.14, 1.03, 1.0))]),
    "House/ChainRoom/Props/Bed": ((9.5, 0.35, 16), (2.2, 0.5, 1.6), [("bed", "collider_bed", (0, 0, 0), 90, (1.4, 1.0, 1.1))]),
    "House/ChainRoom/Props/Wardrobe": ((11.3, 1.15, 11.5), (1.0, 2.1, 1.8),
                                       [("wardrobe", "collider_body", (0, 0, 0), -90, (1.5, 1.02, 1.45))]),
    "House/ChainRoom/Props/Desk": ((5, 0.5, 11), (1.6, 0.8, 0.8), [("table", "collider_top", (0, 0, 0), 0, (1.14, 1.03, 1.0))]),
    "House/MusicBoxRoomA/Props/Cradle": ((-5, 0.4, 24), (0.8, 0.6, 1.2), [("crib", "collider_crib", (0, 0, 0), 0, (1.1, 0.95, 0.92))]),
    "House/MusicBoxRoomB/Props/Shelf": ((-11.5, 1.0, 29.7), (0.5, 1.8, 2.0),
                                        [("shelves", "collider_case", (0, 0, -0.5), 90, (1.02, 1.0, 1.43)),
                                         ("shelves", "collider_case", (0, 0, 0.5), 90, (1.02, 1.0, 1.43))]),
    "House/MusicBoxRoomB/Props/Table": ((-6.5, 0.475, 30.5), (1.2, 0.75, 0.8), [("table", "collider_top", (0, 0, 0), 0, (0.86, 0.96, 1.0))]),
    "House/BabyRoom/Props/Crib": ((10, 0.55, 22.5), (1.4, 0.9, 0.8), [("crib", "collider_crib", (0, 0, 0), 90, (1.14, 1.0, 1.08))]),
    "House/KeyRoom/Props/Desk": ((10.5, 0.49, 29), (1.0, 0.78, 1.8), [("table", "collider_top", (0, 0, 0), 90, (1.29, 1.0, 1.25))]),
    "House/KeyRoom/Props/Chair": ((9.6, 0.325, 29), (0.5, 0.45, 0.5), [("chair", "collider_chair", (0, 0, 0), 90, (1, 1, 1))]),
}

# Props the furniture above replaces: the television's first stand-in (the story's tool places the set).
RETIRED = {"House/TvRoom/Props": ["Screen", "Stand"]}

# New pieces, with the model's own collider: chairs at the tables (off the bot's ways), pictures on
# the walls (no collider: they hang flat on the wall). (parent, name, model, floor position, turn)
ADDED = [
    ("House/Hall/Props", "Chair", "chair", (-1.5, 0.1, 16.1), -90),
    ("House/ChainRoom/Props", "Chair", "chair", (5.1, 0.1, 11.7), 180),
    ("House/MusicBoxRoomB/Props", "Chair", "chair", (-6.7, 0.1, 29.85), 10),
    ("House/Hall/Props", "Picture_0", "picture_frame", (-1.9, 1.2, 17.87), 180),
    ("House/Hall/Props", "Picture_1", "picture_frame", (1.9, 1.2, 17.87), 180),
    ("House/Hall/Props", "Picture_2", "picture_frame", (-2.87, 1.25, 16.5), 90),
    ("House/Hall/Props", "Picture_3", "picture_frame", (2.87, 1.2, 11.5), -90),
    ("House/Corridor/Props", "Picture_0", "picture_frame", (-1.07, 1.2, 23.0), 90),
    ("House/Corridor/Props", "Picture_1", "picture_frame", (1.07, 1.2, 26.6), -90),
    ("House/TvRoom/Props", "Picture_0", "picture_frame", (-7.9, 1.2, 22.87), 180),
]


# The wardrobe opens when the story says so: its right-hand door (the south one, seen from the
# room) is the story's leaf that activator_room swings, drawn as a copy of the model that shows
# only that door; the model itself stands unmerged with that door off, and a dark inside shows
# behind the open leaf. The leaf in the model's axes as the game reads them (x mirrored; see
# tools/models/wardrobe.py): its centre and size, and the nodes its copy of the model hides.
WARDROBE = "House/ChainRoom/Props/Wardrobe"
WARDROBE_LEAF = "House/ChainRoom/Events/activator_room/Door"
LEAF_CENTRE, LEAF_SIZE = (-0.27, 1.0, 0.315), (0.53, 1.76, 0.03)
CARCASS_FRONT = 0.3  # the model's z of the carcass's front face, behind the doors
LEAF_HIDES = ["Wardrobe/Carcass", "Wardrobe/Cornice", "Wardrobe/Plinth", "Wardrobe/DoorL", "Wardrobe/collider_body"]


def turn_y(v, deg):
    """v turned about y as the engine turns it (a turn of +90 takes +z to +x)."""
    a = math.radians(deg)
    c, s = math.cos(a), math.sin(a)
    return (v[0] * c + v[2] * s, v[1], -v[0] * s + v[2] * c)


def world_position(h, path):
    """The world position of an object whose parents neither turn nor scale."""
    parts = path.split("/")
    pos = [0.0, 0.0, 0.0]
    for i in range(1, len(parts) + 1):
        o = h.find("/".join(parts[:i]))
        assert "rotation" not in o and "scale" not in o, path
        pos = [a + b for a, b in zip(pos, o.get("position", [0, 0, 0]))]
    return pos


def wardrobe(h):
    centre, size, [(model, box, _, turn, scale)] = FURNITURE[WARDROBE]
    origin = (centre[0], centre[1] - size[1] / 2, centre[2])  # the model stands on the box's floor
    leaf = [o + d for o, d in zip(origin, turn_y([c * s for c, s in zip(LEAF_CENTRE, scale)], turn))]
    leaf_size = [abs(v) for v in turn_y([c * s for c, s in zip(LEAF_SIZE, scale)], turn)]
    shell = h.find(WARDROBE + "/Model")
    shell["model"] = "models/%s.glb" % model
    shell["set"] = [{"object": "Wardrobe/" + box, "active": False}, {"object": "Wardrobe/DoorR", "active": False}]
    # Just before the carcass's front, behind the leaf: the dark hollow the open door shows.
    front = [o + d for o, d in zip(origin, turn_y((0, 0, CARCASS_FRONT * scale[2] + 0.003), turn))]
    inside = (front[0], leaf[1], leaf[2])
    h.child(h.find(WARDROBE), {
        "name": "Inside", "position": [round(i - c, 4) for i, c in zip(inside, centre)],
        "scale": [0.004, round(leaf_size[1] - 0.06, 4), round(leaf_size[2] - 0.05, 4)],
        "components": [{"type": "MeshFilter", "mesh": "box"},
                       {"type": "MeshRenderer", "material": {"kind": "lit", "colors": {"_Color": [0.03, 0.02, 0.015, 1]}}}]})
    # The leaf: a box of the door's size that the story's Door swings about its south edge; the
    # model's copy inside it undoes its scale, axis by axis (the turn is a quarter, so no shear).
    parent = world_position(h, WARDROBE_LEAF.rsplit("/", 1)[0])
    door = h.find(WARDROBE_LEAF)
    door.clear()
    door.update({
        "name": "Door", "tag": "", "position": [round(l - p, 4) for l, p in zip(leaf, parent)],
        "scale": [round(v, 4) for v in leaf_size],
        "components": [{"type": "BoxCollider"}, {"type": "Door", "HingeSide": "Right", "EndAngle": 90}],
        "children": [{
            "name": "Model", "model": "models/%s.glb" % model,
            "position": [round((o - l) / s, 4) for o, l, s in zip(origin, leaf, leaf_size)],
            "rotation": [0, turn, 0],
            "scale": [round(m / s, 4) for m, s in zip(scale, [abs(v) for v in turn_y(leaf_size, -turn)])],
            "set": [{"object": n, "active": False} for n in LEAF_HIDES]}]})


class Terrain:
    """Heights of the grounds' height map, as the terrain draws them (its corner at (-40, -66))."""

    def __init__(self):
        with open(TERRAIN, encoding="utf-8") as f:
            t = json.load(f)
        self.cols = t["columns"]
        self.h = t["heights"]
        self.rows = len(self.h) // self.cols
        self.size = t["size"]

    def at(self, x, z):
        u = (x + 40) / self.size[0] * (self.cols - 1)
        v = (z + 66) / self.size[1] * (self.rows - 1)
        i, j = min(int(u), self.cols - 2), min(int(v), self.rows - 2)
        fu, fv = u - i, v - j
        g = lambda a, b: self.h[b * self.cols + a]
        return (g(i, j) * (1 - fu) + g(i + 1, j) * fu) * (1 - fv) + (g(i, j + 1) * (1 - fu) + g(i + 1, j + 1) * fu) * fv


def furnish(h):
    for path, (centre, size, pieces) in FURNITURE.items():
        o = h.find(path)
        o.pop("scale", None)
        o["position"] = list(centre)
        o["components"] = [{"type": "BoxCollider", "size": list(size)}]
        floor = -size[1] / 2
        o["children"] = [prop(m, (off[0], floor + off[1], off[2]), turn, scale, "Model" if i == 0 else "Model_%d" % i, box)
                         for i, (m, box, off, turn, scale) in enumerate(pieces)]
    for parent, names in RETIRED.items():
        p = h.find(parent)
        p["children"] = [c for c in p.get("children", []) if c["name"] not in names]
    corridor = h.find("House/Corridor")
    if not any(c["name"] == "Props" for c in corridor["children"]):  # the corridor had no furniture
        at = next(i for i, c in enumerate(corridor["children"]) if c["name"] == "Events")
        corridor["children"].insert(at, {"name": "Props", "children": []})
    for parent, name, m, pos, turn in ADDED:
        h.child(h.find(parent), prop(m, pos, turn, name=name))
    wardrobe(h)


def path_centre(path):
    """x of the middle of the forest path at z, from its strips of earth (each turned about y)."""
    points = []
    for e in path["children"]:
        if not e["name"].startswith("Earth_"):
            continue
        (x, _, z), a, half = e["position"], math.radians(e.get("rotation", [0, 0, 0])[1]), e["scale"][2] / 2
        points += [(z - math.cos(a) * half, x - math.sin(a) * half), (z + math.cos(a) * half, x + math.sin(a) * half)]
    points.sort()

    def at(z):
        for (z0, x0), (z1, x1) in zip(points, points[1:]):
            if z0 <= z <= z1:
                return x0 + (x1 - x0) * (z - z0) / (z1 - z0) if z1 > z0 else x0
        return points[0][1] if z < points[0][0] else points[-1][1]
    return at


def forest(h, terrain):
    """Each tree: the bare tree model at the height its stand-in reached, turned as it stood; the
    trunk keeps its capsule and loses its drawing; the crown goes. Bushes along the path, none on
    it (where the player sees them: each is a draw)."""
    trees = h.find("Grounds/Forest")
    trees["children"] = [c for c in trees.get("children", []) if c["name"] != "Bushes"]
    for t in trees["children"]:
        if not t["name"].startswith("Tree_"):
            continue
        kids = {c["name"]: c for c in t.get("children", [])}
        trunk = kids["trunk"]
        trunk["components"] = [c for c in trunk["components"] if c["type"] not in ("MeshFilter", "MeshRenderer")]
        s = max(1.3, 2 * trunk["scale"][1] / 4.96)
        # The stand-ins stood 0.1 into the ground; the roots rise 0.05 from there, still in it on a slope.
        t["children"] = [trunk, prop("tree", (0, 0.05, 0), 0, s)]
    bushes = {"name": "Bushes", "children": []}
    n = 0
    # Along the path, both sides, clear of its 2.2-wide earth.
    centre = path_centre(h.find("Grounds/Path"))
    for k, z in enumerate(range(-56, 4, 6)):
        for side in (-1, 1):
            if (k + (side > 0)) % 2:
                continue
            bz = z + 1.3 * side
            bx = centre(bz) + side * (2.8 + (k % 3) * 0.5)
            bushes["children"].append(prop("bush", (bx, terrain.at(bx, bz) - 0.05, bz), (k * 53 + 90 * side) % 360,
                                           1.0 + (k % 4) * 0.1, "Bush_%02d" % n))
            n += 1
    h.child(trees, bushes)


def main():
    with open(HOUSE, encoding="utf-8") as f:
        doc = json.load(f)
    h = House(doc)
    furnish(h)
    forest(h, Terrain())
    with open(HOUSE, "w", encoding="utf-8") as f:
        json.dump(doc, f, indent=1, ensure_ascii=False)
        f.write("\n")


if __name__ == "__main__":
    main()
