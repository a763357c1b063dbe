"""Writes the hill z = 10 - ((x - 10)^2 + (y - 10)^2) / 10 sampled every 0.25 m over 0..20 m as an ESRI ASCII
grid with numpy, contours it with `gdal_contour -a elev -i 1` into GeoJSON, and prints per level the number of
closed rings and their total length as JSON ({"5": [rings, length], ...})."""
import json
import math
import os
import subprocess
import sys
import tempfile

import numpy as np

step, side = 0.25, 81
folder = tempfile.mkdtemp()
grid = os.path.join(folder, "hill.asc")
xs = np.arange(side) * step
x, y = np.meshgrid(xs, xs[::-1])  # the first row is the northern one
z = 10.0 - ((x - 10.0) ** 2 + (y - 10.0) ** 2) / 10.0
with open(grid, "w") as f:
    f.write(f"ncols {side}\nnrows {side}\nxllcenter 0\nyllcenter 0\ncellsize {step}\n")
    np.savetxt(f, z, fmt="%.9f")
out = os.path.join(folder, "contours.geojson")
subprocess.run([sys.argv[1] if len(sys.argv) > 1 else "gdal_contour", "-q", "-a", "elev", "-i", "1", "-f", "GeoJSON", grid, out], check=True)
levels = {}
for feature in json.load(open(out))["features"]:
    coords = feature["geometry"]["coordinates"]
    if coords[0] != coords[-1]:
        continue
    length = sum(math.dist(coords[k - 1], coords[k]) for k in range(1, len(coords)))
    key = str(int(round(feature["properties"]["elev"])))
    rings, total = levels.get(key, [0, 0.0])
    levels[key] = [rings + 1, total + length]
print(json.dumps(levels))
