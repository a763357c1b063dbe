#!/usr/bin/env python3
"""Our union of rectangles against shapely's unary_union: the same area and number of rings, outer rings
counter-clockwise and holes clockwise, every ring of ours on shapely's boundary.
Usage: outline_check.py <file>; the file holds "R x0 y0 x1 y1" rows and "P x y x y ..." rows (one polygon each).
Prints "ok <rings>" or the problem (exit 1)."""
import sys

from shapely.geometry import LinearRing, Point, Polygon, box
from shapely.ops import unary_union

rects, rings = [], []
for row in open(sys.argv[1]):
    t = row.split()
    if not t:
        continue
    v = [float(a) for a in t[1:]]
    if t[0] == "R":
        rects.append(box(*v))
    else:
        rings.append(list(zip(v[0::2], v[1::2])))
union = unary_union(rects)
polys = list(union.geoms) if union.geom_type == "MultiPolygon" else [union]
theirs = sum(1 + len(p.interiors) for p in polys)
if theirs != len(rings):
    print("%d rings against shapely's %d" % (len(rings), theirs))
    sys.exit(1)
area = 0.0
for ring in rings:
    r = LinearRing(ring)
    signed = Polygon(ring).area * (1 if r.is_ccw else -1)
    area += signed
    if any(union.boundary.distance(Point(x, y)) > 1e-9 for x, y in ring):
        print("a corner off shapely's boundary")
        sys.exit(1)
if abs(area - union.area) > 1e-6:
    print("area %.6f (outer rings counter-clockwise, holes clockwise) against shapely's %.6f" % (area, union.area))
    sys.exit(1)
print("ok %d" % len(rings))
