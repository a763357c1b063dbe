#!/usr/bin/env python3
"""The shore lines against GDAL: gdal_contour traces the 0 level of a water-depth grid (ESRI ASCII, node-centred),
and every vertex of our lines must lie within the given distance of GDAL's lines.
Usage: water_truth_check.py <depth.asc> <lines.txt> <tolerance>; lines.txt holds one line a row, "x y x y ...".
Prints "ok <lines> <worst>" or the problem (exit 1)."""
import json
import os
import subprocess
import sys
import tempfile

from shapely.geometry import LineString, MultiLineString, Point, shape
from shapely.ops import unary_union

asc, lines_path, tolerance = sys.argv[1], sys.argv[2], float(sys.argv[3])
out = os.path.join(tempfile.mkdtemp(), "contours.geojson")
subprocess.run(["gdal_contour", "-q", "-fl", "0", "-f", "GeoJSON", asc, out], check=True)
gdal = unary_union([shape(f["geometry"]) for f in json.load(open(out))["features"]])
ours = []
for row in open(lines_path):
    v = [float(t) for t in row.split()]
    if len(v) >= 4:
        ours.append(list(zip(v[0::2], v[1::2])))
if not ours:
    print("no lines of ours")
    sys.exit(1)
worst = 0.0
for line in ours:
    for x, y in line:
        worst = max(worst, gdal.distance(Point(x, y)))
os.remove(out)
if worst > tolerance:
    print("a shore vertex lies %.3f m from GDAL's contour (tolerance %.3f)" % (worst, tolerance))
    sys.exit(1)
print("ok %d %.4f" % (len(ours), worst))
