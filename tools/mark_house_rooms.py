#!/usr/bin/env python3
"""Marks the house's rooms for the renderer's room-by-room visibility, under House/Visibility of
scenes/house.json: a VisibilityCell around each room's floor, walls and ceiling ("Cell_ROOM"),
and a VisibilityPortal in every opening of a room's walls ("Opening_N": doorways, to a neighbour
or out of the house), found as the gaps between the full-height wall pieces along its sides.
Run from the source folder after changing the geometry (after place_house_story.py and
furnish_house.py); it rewrites the file and can be run again."""
import json
import sys

SCENE = "scenes/house.json"
SIDE = 0.05        # a cell reaches this far past its floor's edge, inside the wall on it (walls are 0.2
                   # thick: an outer wall sticks out of every cell, so it is seen from outside)
TOP = 3.35         # within the renderer's edge margin (0.1) of the ceilings' tops (3.3): their
                   # edges over the outer walls count as seen from outside
BOTTOM = -0.2      # below the floors
DEPTHS = {"StairHall": -120.0}  # the descent stands in the stair hall's shaft
FULL_LOW, FULL_HIGH = 0.35, 2.9  # a wall piece spanning these heights blocks the view
MIN_GAP = 0.05
REACH = 0.1        # an opening reaches past both cells' edges, into what lies beyond


def world_boxes(obj, offset=(0.0, 0.0, 0.0)):
    """Yields (name, min, max) of every box-mesh object under obj (groups only translate)."""
    pos = obj.get("position", [0, 0, 0])
    here = tuple(offset[i] + pos[i] for i in range(3))
    comps = obj.get("components", [])
    if any(c.get("type") == "MeshFilter" and c.get("mesh") == "box" for c in comps) and not obj.get("rotation"):
        s = obj.get("scale", [1, 1, 1])
        yield obj["name"], [here[i] - s[i] / 2 for i in range(3)], [here[i] + s[i] / 2 for i in range(3)]
    for c in obj.get("children", []):
        if c.get("rotation") and c.get("children"):
            continue
        yield from world_boxes(c, here)


def find(objs, name):
    return next(o for o in objs if o.get("name") == name)


def gaps(lo, hi, covered):
    covered = sorted((max(a, lo), min(b, hi)) for a, b in covered if b > lo and a < hi)
    out, at = [], lo
    for a, b in covered:
        if a - at > MIN_GAP:
            out.append((at, a))
        at = max(at, b)
    if hi - at > MIN_GAP:
        out.append((at, hi))
    return out


def main():
    scene = json.load(open(SCENE))
    house = find(scene["objects"], "House")
    walls = [b for b in world_boxes(house) if b[2][1] - b[1][1] > 0.5]
    blockers = [(mn, mx) for _, mn, mx in walls if mn[1] <= FULL_LOW and mx[1] >= FULL_HIGH]
    cells, portals = {}, []
    for room in house["children"]:
        floors = [b for b in world_boxes(room) if b[0].startswith(("Floor", "StairwayCover"))]
        if not floors:
            continue
        x0 = min(b[1][0] for b in floors) - SIDE
        x1 = max(b[2][0] for b in floors) + SIDE
        z0 = min(b[1][2] for b in floors) - SIDE
        z1 = max(b[2][2] for b in floors) + SIDE
        cells[room["name"]] = [x0, DEPTHS.get(room["name"], BOTTOM), z0], [x1, TOP, z1]
    for name, (mn, mx) in cells.items():
        for axis, across in ((0, 2), (2, 0)):  # sides at fixed x (running along z), at fixed z
            for face in (mn[axis] + SIDE, mx[axis] - SIDE):
                band = (face - SIDE, face + SIDE)
                reach = (face - SIDE - REACH, face + SIDE + REACH)
                covered = [(b[0][across], b[1][across]) for b in blockers
                           if b[0][axis] < band[1] and b[1][axis] > band[0]]
                for a, b in gaps(mn[across] + SIDE, mx[across] - SIDE, covered):
                    lo, hi = [0.0] * 3, [0.0] * 3
                    lo[axis], hi[axis] = reach
                    lo[across], hi[across] = a, b
                    lo[1], hi[1] = 0.1, 2.9  # inside the cells' height: an opening leads out only sideways
                    box = (tuple(round(v, 2) for v in lo), tuple(round(v, 2) for v in hi))
                    if box not in portals:
                        portals.append(box)
    def marker(name, kind, lo, hi):
        return {"name": name, "components": [{"type": kind,
                                               "center": [round((lo[k] + hi[k]) / 2, 3) for k in range(3)],
                                               "size": [round(hi[k] - lo[k], 3) for k in range(3)]}]}

    house["children"] = [c for c in house["children"] if c["name"] != "Visibility"]
    house["children"].append({"name": "Visibility", "children":
        [marker(f"Cell_{name}", "VisibilityCell", mn, mx) for name, (mn, mx) in cells.items()] +
        [marker(f"Opening_{i}", "VisibilityPortal", lo, hi) for i, (lo, hi) in enumerate(portals)]})
    for name, (mn, mx) in cells.items():
        print(f"cell {name}: x {mn[0]:.2f}..{mx[0]:.2f} z {mn[2]:.2f}..{mx[2]:.2f}", file=sys.stderr)
    for lo, hi in portals:
        print(f"opening x {lo[0]}..{hi[0]} z {lo[2]}..{hi[2]}", file=sys.stderr)
    with open(SCENE, "w") as f:
        json.dump(scene, f, indent=1, ensure_ascii=False)
        f.write("\n")


if __name__ == "__main__":
    main()
