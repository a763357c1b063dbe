#!/usr/bin/env python3
"""The truth DXF against the points it describes, from outside: the LAS read with numpy, the lines with ezdxf,
the areas with shapely.
  class-6 points lie inside BUILDINGS_TRUTH grown by 0.5 m (the garden water tanks on stands, which no outline
    holds, are given in the stands file as "x y half_side angle" rows in written coordinates, and left out);
  class-11 points lie within width / 2 + 0.5 m of their road's ROADS_INPUT line, away from the road ends, which
    the junction flares widen;
  class-9 points of mission m lie inside that mission's shore lines (WATER_TRUTH, WATER_TRUTH_M2, ...), closed
    along the site's edge where a line leaves it;
  the DXF audits clean.
Usage: truth_points_check.py <las> <stands.txt>. Prints "ok <buildings> <roads> <water>" (the points checked) or
the problems (exit 1)."""
import json
import math
import sys

import ezdxf
import numpy as np
from ezdxf import recover
from shapely.geometry import LineString, Point, Polygon, box
from shapely.ops import polygonize, unary_union
from shapely.vectorized import contains as contains_xy

las_path, stands_path = sys.argv[1], sys.argv[2]
base = las_path[:-4]
problems = []

data = open(las_path, "rb").read()
count = int(np.frombuffer(data[107:111], "<u4")[0])
scale = np.frombuffer(data[131:155], "<f8")
offset = np.frombuffer(data[155:179], "<f8")
rec = np.dtype([("x", "<i4"), ("y", "<i4"), ("z", "<i4"), ("i", "<u2"), ("ret", "u1"), ("cls", "u1"),
                ("ang", "i1"), ("ud", "u1"), ("src", "<u2"), ("t", "<f8"), ("r", "<u2"), ("g", "<u2"),
                ("b", "<u2")])
pts = np.frombuffer(data, dtype=rec, count=count, offset=227)
px = pts["x"] * scale[0] + offset[0]
py = pts["y"] * scale[1] + offset[1]
true_class = pts["ud"]
truth = json.load(open(base + "_truth.json"))

doc, auditor = recover.readfile(base + "_truth.dxf")
if auditor.has_errors or auditor.has_fixes:
    problems.append("recovering the DXF: %d errors, %d fixes" % (len(auditor.errors), len(auditor.fixes)))
strict = ezdxf.readfile(base + "_truth.dxf").audit()
if strict.has_errors or strict.has_fixes:
    problems.append("the DXF audit: %d errors, %d fixes" % (len(strict.errors), len(strict.fixes)))

layers = {}
for e in doc.modelspace():
    if e.dxftype() == "POLYLINE":
        layers.setdefault(e.dxf.layer, []).append(([(v.dxf.location.x, v.dxf.location.y) for v in e.vertices],
                                                   e.is_closed))


def report(name, inside, x, y):
    outside = np.flatnonzero(~inside)
    if len(x) == 0:
        problems.append("no %s points" % name)
    elif len(outside):
        sample = ", ".join("(%.2f, %.2f)" % (x[k], y[k]) for k in outside[:5])
        problems.append("%d of %d %s points lie outside, e.g. %s" % (len(outside), len(x), name, sample))


# Buildings.
built = true_class == 6
bx, by = px[built], py[built]
roofs = unary_union([Polygon(r).buffer(0.5) for r, _ in layers.get("BUILDINGS_TRUTH", []) if len(r) >= 3])
stands = []
for row in open(stands_path):
    x, y, half, angle = (float(t) for t in row.split())
    u, v = (math.cos(angle), math.sin(angle)), (-math.sin(angle), math.cos(angle))
    stands.append(Polygon([(x + a * half * u[0] + b * half * v[0], y + a * half * u[1] + b * half * v[1])
                           for a, b in ((-1, -1), (1, -1), (1, 1), (-1, 1))]).buffer(0.5))
inside = contains_xy(roofs, bx, by)
if stands:
    inside |= contains_xy(unary_union(stands), bx, by)
report("class-6", inside, bx, by)

# Roads: the JSON's roads are the ROADS_INPUT lines in the same order, with their widths.
road_lines = layers.get("ROADS_INPUT", [])
if len(road_lines) != len(truth["roads"]):
    problems.append("%d ROADS_INPUT lines against %d roads" % (len(road_lines), len(truth["roads"])))
bands, ends = [], []
for (line, closed), road in zip(road_lines, truth["roads"]):
    half = road["width"] / 2
    geometry = LineString(line + [line[0]] if closed else line)
    bands.append(geometry.buffer(half + 0.5))
    if not closed:
        # A flare widens the last 9.2 m of a road by up to 2.5 m.
        ends += [Point(line[i]).buffer(math.hypot(9.2, half + 3.0)) for i in (0, -1)]
on_road = true_class == 11
rx, ry = px[on_road], py[on_road]
away = ~contains_xy(unary_union(ends), rx, ry) if ends else np.ones(len(rx), bool)
report("class-11", contains_xy(unary_union(bands), rx[away], ry[away]), rx[away], ry[away])

# Water, mission by mission: the point source id is the strip, and the strip names its mission.
site = truth["site"]
x0, y0 = truth["origin"][0], truth["origin"][1]
edge = box(x0, y0, x0 + site["length"], y0 + site["width"])
mission_of = {s["id"]: s["mission"] for s in truth["strips"]}
mission = np.array([mission_of.get(int(s), 0) for s in range(int(pts["src"].max()) + 1)])[pts["src"]]
water_checked = 0
for m in range(1, truth["params"]["missions"] + 1):
    shores = layers.get("WATER_TRUTH" if m == 1 else "WATER_TRUTH_M%d" % m, [])
    lines = [LineString(l + [l[0]] if closed else l) for l, closed in shores if len(l) >= 2]
    wet = (true_class == 9) & (mission == m)
    wx, wy = px[wet], py[wet]
    if not lines:
        problems.append("no shore lines for mission %d" % m)
        continue
    # The shore lines and the site's edge cut the site into faces; water and land alternate across a shore
    # line, and the land is the larger part of a valley.
    faces = list(polygonize(unary_union(lines + [edge.exterior])))
    colour = [None] * len(faces)
    colour[0] = 0
    queue = [0]
    while queue:
        a = queue.pop()
        for b in range(len(faces)):
            if colour[b] is None and faces[a].intersection(faces[b]).length > 0.01:
                colour[b] = 1 - colour[a]
                queue.append(b)
    if None in colour:
        problems.append("mission %d: a face of the shore lines meets no other" % m)
        continue
    area = [sum(f.area for f, c in zip(faces, colour) if c == k) for k in (0, 1)]
    water = unary_union([f for f, c in zip(faces, colour) if area[c] < area[1 - c]])
    report("mission %d class-9" % m, contains_xy(water.buffer(0.5), wx, wy), wx, wy)
    water_checked += len(wx)

if problems:
    print("\n".join(problems))
    sys.exit(1)
print("ok %d %d %d" % (len(bx), len(rx), water_checked))
