"""Checks the contour engine's lines against GDAL on the same grids. Argument: a JSON file the test wrote with
the grid spacing and side, and its polylines per surface and level ({"spacing": s, "side": n, "minor": i,
"start": z0, "water_level": w, "surfaces": {"cone": {"5.5": [[[x, y], ...], ...]}, ...}, "water": {"area": a,
"islands": k}}). Each surface is written with numpy as an ESRI ASCII grid (cell centres on the nodes), cut with
`gdal_contour -a ELEV -i <minor> -off <start>` and, for the basin, `gdal_contour -p -fl <level>`; shapely gives
per level the Hausdorff distance between the two line sets, and the area and the interior rings of the polygons
below the water level. Prints {"cone": worst distance, "plane": ..., "levels": {...}, "water": [area, islands]}."""
import json
import os
import subprocess
import sys
import tempfile

import numpy as np
from shapely.geometry import MultiLineString, shape
from shapely.ops import unary_union

ours = json.load(open(sys.argv[1]))
s, n = ours["spacing"], ours["side"]
folder = tempfile.mkdtemp()
xs = np.arange(n) * s
x, y = np.meshgrid(xs, xs[::-1])  # the first row is the northern one


def surface(name):
    if name == "cone":
        return 50.0 - 0.4 * np.hypot(x - 50.0, y - 50.0)
    if name == "plane":
        return 10.0 + 0.03 * x + 0.02 * y
    r = np.hypot(x - 50.0, y - 50.0)
    return 0.2 * r + np.maximum(0.0, 10.0 - 2.0 * np.hypot(x - 40.0, y - 50.0))


def write_grid(name):
    path = os.path.join(folder, name + ".asc")
    with open(path, "w") as f:
        f.write(f"ncols {n}\nnrows {n}\nxllcenter 0\nyllcenter 0\ncellsize {s}\n")
        np.savetxt(f, surface(name), fmt="%.9f")
    return path


report = {"levels": {}}
for name in ("cone", "plane"):
    grid = write_grid(name)
    out = os.path.join(folder, name + ".geojson")
    subprocess.run(["gdal_contour", "-q", "-a", "ELEV", "-i", str(ours["minor"]), "-off", str(ours["start"]),
                    "-f", "GeoJSON", grid, out], check=True)
    theirs = {}
    for feature in json.load(open(out))["features"]:
        key = "%.3f" % feature["properties"]["ELEV"]
        theirs.setdefault(key, []).append(shape(feature["geometry"]))
    worst = 0.0
    mine = {("%.3f" % float(k)): v for k, v in ours["surfaces"][name].items()}
    for key in sorted(set(theirs) | set(mine)):
        if key not in theirs or key not in mine:
            report["levels"][name + " " + key] = "only in " + ("ours" if key in mine else "gdal")
            worst = max(worst, 1e9)
            continue
        a = unary_union(theirs[key])
        b = MultiLineString([line for line in mine[key] if len(line) >= 2])
        worst = max(worst, a.hausdorff_distance(b))
    report[name] = worst
    os.remove(out)

grid = write_grid("basin")
out = os.path.join(folder, "basin.geojson")
subprocess.run(["gdal_contour", "-q", "-p", "-amin", "AMIN", "-amax", "AMAX", "-fl", str(ours["water_level"]),
                "-f", "GeoJSON", grid, out], check=True)
area, islands = 0.0, 0
for feature in json.load(open(out))["features"]:
    if feature["properties"]["AMAX"] > ours["water_level"] + 1e-9:
        continue
    geometry = shape(feature["geometry"])
    for polygon in getattr(geometry, "geoms", [geometry]):
        area += polygon.area
        islands += len(polygon.interiors)
report["water"] = [area, islands]
for f in os.listdir(folder):
    os.remove(os.path.join(folder, f))
os.rmdir(folder)
print(json.dumps(report))
