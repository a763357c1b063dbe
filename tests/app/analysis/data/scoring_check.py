#!/usr/bin/env python3
"""The analysis tools' results on a generated river valley against the valley's truth, from outside: the LAS (its
true classes in the user-data byte) read with numpy, the truth DXF with ezdxf, the areas and lines with shapely.

  scoring_check.py samples <las> <n>
      prints n points "x y z" (written coordinates) on the river of mission 1, well inside its shore, spread
      along it: the samples Detect water starts from.
  scoring_check.py score <las> <lines.txt> <points.bin>
      lines.txt holds the program's lines, one a row: "<layer> <closed 0/1> x y x y ...";
      points.bin the program's points after the runs: x, y, z (float64) and the class (uint8) of each.
      Prints one "name value" row per measure:
        water_iou       Detect water's area against WATER_TRUTH (mission 1), inside the surveyed area
        water_river_iou the same against the river alone (the largest body of WATER_TRUTH)
        water_m1_iou    the same as water_iou inside the area mission 1 covered
        road_edges      share of the ROADS edge length within 0.3 m of ROADS_TRUTH
        road_precision  of the points now in class 11, the share truly road
        road_recall     of the true road points, the share now in class 11
        vegetation      of the true 3 / 4 / 5 points, the share now in their own class
        buildings_iou   the BUILDINGS footprints against BUILDINGS_TRUTH, inside the surveyed area
  scoring_check.py roads <las> <lines.txt> [road name ...]
      the ROADS edges road by road: each piece of edge goes to the true road whose centre line is nearest;
      per road "road <name> <share within 0.3 m> <edge length>", then for each named road, every 2 m along its
      centre line and on each side, where the true edge and the found edge cross the normal
      ("station <s> <side> <true offset> <found offset>", nan where none is met within 16 m).
"""
import json
import sys

import ezdxf
import numpy as np
from shapely.geometry import LineString, MultiPoint, Point, Polygon, box
from shapely.ops import polygonize, unary_union
from shapely.prepared import prep


def read_las(path):
    data = open(path, "rb").read()
    count = int(np.frombuffer(data[107:111], "<u4")[0])
    scale = np.frombuffer(data[131:155], "<f8")
    offset = np.frombuffer(data[155:179], "<f8")
    start = int(np.frombuffer(data[96:100], "<u4")[0])
    rec_len = int(np.frombuffer(data[105:107], "<u2")[0])
    rec = np.dtype([("x", "<i4"), ("y", "<i4"), ("z", "<i4"), ("i", "<u2"), ("ret", "u1"), ("cls", "u1"),
                    ("ang", "i1"), ("ud", "u1"), ("src", "<u2"), ("t", "<f8"), ("r", "<u2"), ("g", "<u2"),
                    ("b", "<u2")])
    if rec_len != rec.itemsize:
        sys.exit("unexpected point record length %d" % rec_len)
    return np.frombuffer(data, dtype=rec, count=count, offset=start), scale, offset


def dxf_layers(path):
    layers = {}
    for e in ezdxf.readfile(path).modelspace():
        if e.dxftype() == "POLYLINE":
            pts = [(v.dxf.location.x, v.dxf.location.y) for v in e.vertices]
            layers.setdefault(e.dxf.layer, []).append((pts, e.is_closed))
        elif e.dxftype() == "LWPOLYLINE":
            layers.setdefault(e.dxf.layer, []).append(([(p[0], p[1]) for p in e.get_points()], e.closed))
        elif e.dxftype() == "LINE":
            layers.setdefault(e.dxf.layer, []).append(([(e.dxf.start.x, e.dxf.start.y),
                                                        (e.dxf.end.x, e.dxf.end.y)], False))
    return layers


def as_line(pts, closed):
    return LineString(pts + [pts[0]] if closed and pts[0] != pts[-1] else pts)


def areas_between(lines, frame):
    """The faces the lines cut the frame into, coloured alternately across each line; the water is the smaller
    colour (the land is the larger part of a valley)."""
    faces = [f for f in polygonize(unary_union([l.intersection(frame) for l in lines] + [frame.exterior]))
             if f.representative_point().within(frame)]
    if not faces:
        return Polygon()
    colour = [None] * len(faces)
    for start in range(len(faces)):
        if colour[start] is not None:
            continue
        colour[start] = 0
        queue = [start]
        while queue:
            a = queue.pop()
            for b in range(len(faces)):
                if colour[b] is None and faces[a].intersection(faces[b]).length > 0.01:
                    colour[b] = 1 - colour[a]
                    queue.append(b)
    area = [sum(f.area for f, c in zip(faces, colour) if c == k) for k in (0, 1)]
    wet = 0 if area[0] < area[1] else 1
    return unary_union([f for f, c in zip(faces, colour) if c == wet])


def even_odd(rings):
    """The area inside an odd number of the closed rings: outlines with their courtyards cut out."""
    area = Polygon()
    for ring in rings:
        if len(ring) >= 3:
            area = area.symmetric_difference(Polygon(ring).buffer(0))
    return area


def mission_of_points(pts, truth):
    mission_of = {s["id"]: s["mission"] for s in truth["strips"]}
    table = np.array([mission_of.get(s, 0) for s in range(int(pts["src"].max()) + 1)])
    return table[pts["src"]]


def surveyed_area(px, py, site):
    """The site as far as the flight covered it: the points' hull (the water that gave no returns included)."""
    step = max(1, len(px) // 200000)
    return MultiPoint(np.column_stack([px[::step], py[::step]])).convex_hull.intersection(site)


def nested_area(lines):
    """The area the closed lines enclose, outlines with their islands cut out: the faces inside an even number
    of other faces."""
    faces = list(polygonize(unary_union(lines)))
    outers = [prep(Polygon(f.exterior)) for f in faces]
    return unary_union([f for i, f in enumerate(faces)
                        if sum(1 for j, o in enumerate(outers) if j != i and o.contains(f.representative_point())) % 2 == 0])


def samples(las, n):
    pts, scale, offset = read_las(las)
    base = las[:-4]
    truth = json.load(open(base + "_truth.json"))
    layers = dxf_layers(base + "_truth.dxf")
    x0, y0 = truth["origin"][0], truth["origin"][1]
    site = box(x0, y0, x0 + truth["site"]["length"], y0 + truth["site"]["width"])
    water = areas_between([as_line(l, c) for l, c in layers["WATER_TRUTH"] if len(l) >= 2], site)
    river = max(getattr(water, "geoms", [water]), key=lambda g: g.area).buffer(-8)
    wet = np.flatnonzero((pts["ud"] == 9) & (mission_of_points(pts, truth) == 1))
    px = pts["x"][wet] * scale[0] + offset[0]
    py = pts["y"][wet] * scale[1] + offset[1]
    from shapely.vectorized import contains
    inside = wet[contains(river, px, py)]
    if len(inside) < n:
        sys.exit("only %d water points of mission 1 well inside the river" % len(inside))
    # Spread along the river: the points in order of x, every len / n th.
    order = inside[np.argsort(pts["x"][inside], kind="stable")]
    for k in order[(np.arange(n) * len(order)) // n + len(order) // (2 * n)]:
        print("%.3f %.3f %.3f" % (pts["x"][k] * scale[0] + offset[0], pts["y"][k] * scale[1] + offset[1],
                                  pts["z"][k] * scale[2] + offset[2]))


def score(las, lines_path, points_path):
    from shapely.vectorized import contains
    pts, scale, offset = read_las(las)
    base = las[:-4]
    truth = json.load(open(base + "_truth.json"))
    layers = dxf_layers(base + "_truth.dxf")
    ours = {}
    for row in open(lines_path):
        f = row.split()
        xy = [float(v) for v in f[2:]]
        ours.setdefault(f[0], []).append((list(zip(xy[0::2], xy[1::2])), f[1] == "1"))

    px = pts["x"] * scale[0] + offset[0]
    py = pts["y"] * scale[1] + offset[1]
    x0, y0 = truth["origin"][0], truth["origin"][1]
    site = box(x0, y0, x0 + truth["site"]["length"], y0 + truth["site"]["width"])
    surveyed = surveyed_area(px, py, site)

    # Water of mission 1: both areas cut to the surveyed area.
    true_water = areas_between([as_line(l, c) for l, c in layers["WATER_TRUTH"] if len(l) >= 2],
                               site).intersection(surveyed)
    found = ours.get("WATER", [])
    if found:
        our_water = nested_area([as_line(l, c) for l, c in found]).intersection(surveyed)
        union = our_water.union(true_water).area
        print("water_iou %.4f" % (our_water.intersection(true_water).area / union if union > 0 else 0))
        print("water_area %.0f %.0f" % (our_water.area, true_water.area))
        # The river alone, the body the samples lie on: the oxbow, the tributary and the ponds are not joined
        # to it, and the tool follows one body of water from its samples.
        river = max(getattr(true_water, "geoms", [true_water]), key=lambda g: g.area)
        union = our_water.union(river).area
        print("water_river_iou %.4f" % (our_water.intersection(river).area / union if union > 0 else 0))
        # Inside the area the first flight covered, the day WATER_TRUTH holds for: east of it only the second
        # flight saw the river, on a day its water stood higher and wider.
        first = mission_of_points(pts, truth) == 1
        day = surveyed_area(px[first], py[first], site)
        ours_day, true_day = our_water.intersection(day), true_water.intersection(day)
        union = ours_day.union(true_day).area
        print("water_m1_iou %.4f" % (ours_day.intersection(true_day).area / union if union > 0 else 0))
    else:
        print("water_iou 0")
        print("water_river_iou 0")
        print("water_m1_iou 0")

    # Road edges against the true edges.
    true_edges = unary_union([as_line(l, c) for l, c in layers.get("ROADS_TRUTH", []) if len(l) >= 2])
    near = prep(true_edges.buffer(0.3))
    total = close = 0.0
    for l, c in ours.get("ROADS", []):
        if len(l) < 2:
            continue
        line = as_line(l, c)
        total += line.length
        close += line.length if near.contains(line) else line.intersection(true_edges.buffer(0.3)).length
    print("road_edges %.4f" % (close / total if total > 0 else 0))
    print("road_edge_length %.0f" % total)

    # The points: the program's records matched to the file's by their written coordinates (to the millimetre).
    raw = np.fromfile(points_path, dtype=np.dtype([("x", "<f8"), ("y", "<f8"), ("z", "<f8"), ("cls", "u1")]))
    def keys(ix, iy, iz):
        return (ix.astype(np.int64) << 42) + (iy.astype(np.int64) << 21) + iz.astype(np.int64)
    mins = [int(pts[k].min()) for k in "xyz"]
    file_keys = keys(*(pts[k].astype(np.int64) - m for k, m in zip("xyz", mins)))
    ours_keys = keys(*(np.rint((raw[k] - offset[a]) / scale[a]).astype(np.int64) - m
                       for a, (k, m) in enumerate(zip("xyz", mins))))
    order = np.argsort(file_keys, kind="stable")
    at = np.clip(np.searchsorted(file_keys[order], ours_keys), 0, len(order) - 1)
    matched = file_keys[order][at] == ours_keys
    print("points_matched %.4f" % (matched.mean() if len(matched) else 0))
    true_cls = pts["ud"][order][at][matched]
    now = raw["cls"][matched]
    road_now, road_true = now == 11, true_cls == 11
    both = np.sum(road_now & road_true)
    print("road_precision %.4f" % (both / max(1, road_now.sum())))
    print("road_recall %.4f" % (both / max(1, road_true.sum())))
    veg = (true_cls >= 3) & (true_cls <= 5)
    print("vegetation %.4f" % (np.sum(now[veg] == true_cls[veg]) / max(1, veg.sum())))
    for k in (3, 4, 5):
        print("vegetation_%d %.4f" % (k, np.sum(now[true_cls == k] == k) / max(1, np.sum(true_cls == k))))

    # Footprints.
    true_built = even_odd([l for l, c in layers.get("BUILDINGS_TRUTH", [])]).intersection(surveyed)
    our_built = even_odd([l for l, c in ours.get("BUILDINGS", []) if c]).intersection(surveyed)
    union = our_built.union(true_built).area
    print("buildings_iou %.4f" % (our_built.intersection(true_built).area / union if union > 0 else 0))
    print("buildings_area %.0f %.0f" % (our_built.area, true_built.area))


def roads(las, lines_path, names):
    base = las[:-4]
    truth = json.load(open(base + "_truth.json"))
    layers = dxf_layers(base + "_truth.dxf")
    true_edges = unary_union([as_line(l, c) for l, c in layers.get("ROADS_TRUTH", []) if len(l) >= 2])
    near = true_edges.buffer(0.3)
    ours = [as_line([(float(a), float(b)) for a, b in zip(f[2::2], f[3::2])], f[1] == "1")
            for f in (row.split() for row in open(lines_path)) if f[0] == "ROADS" and len(f) >= 6]
    centres = [(r["name"], LineString([(q[0], q[1]) for q in r["centre"]] +
                                      ([tuple(r["centre"][0][:2])] if r["closed"] else []))) for r in truth["roads"]]
    length, close = {}, {}
    for line in ours:
        steps = max(1, int(line.length / 0.5))
        for k in range(steps):
            piece = LineString([line.interpolate(k * line.length / steps), line.interpolate((k + 1) * line.length / steps)])
            mid = piece.interpolate(0.5, normalized=True)
            name = min(centres, key=lambda c: c[1].distance(mid))[0]
            length[name] = length.get(name, 0) + piece.length
            close[name] = close.get(name, 0) + piece.intersection(near).length
    for name, _ in centres:
        if name in length:
            print("road %s %.3f %.0f" % (name.replace(" ", "_"), close[name] / length[name], length[name]))
    found = unary_union(ours)
    for name, centre in centres:
        if name.replace(" ", "_") not in names:
            continue
        for s in np.arange(0, centre.length, 2.0):
            a, b = centre.interpolate(max(0, s - 1)), centre.interpolate(min(centre.length, s + 1))
            dx, dy = b.x - a.x, b.y - a.y
            n = np.hypot(dx, dy)
            if n == 0:
                continue
            c = centre.interpolate(s)
            for side, sign in (("L", 1), ("R", -1)):
                nx, ny = -dy / n * sign, dx / n * sign
                ray = LineString([(c.x, c.y), (c.x + 16 * nx, c.y + 16 * ny)])
                hits = []
                for geom in (true_edges, found):
                    cut = ray.intersection(geom)
                    pts = [g for g in getattr(cut, "geoms", [cut]) if not g.is_empty]
                    hits.append(min((Point(c.x, c.y).distance(g) for g in pts), default=float("nan")))
                print("station %s %.0f %s %.2f %.2f" % (name.replace(" ", "_"), s, side, hits[0], hits[1]))


if sys.argv[1] == "samples":
    samples(sys.argv[2], int(sys.argv[3]))
elif sys.argv[1] == "roads":
    roads(sys.argv[2], sys.argv[3], sys.argv[4:])
else:
    score(sys.argv[2], sys.argv[3], sys.argv[4])
