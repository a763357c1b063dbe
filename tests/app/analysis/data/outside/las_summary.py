"""Reads a LAS 1.2 file with numpy alone (its public header, then the point records of formats 0 to 3) and prints
its point count, the count per class, the count per colour ("r,g,b" in 8 bits) and the bounds of x, y and z in
real coordinates as JSON."""
import json
import struct
import sys

import numpy as np

data = open(sys.argv[1], "rb").read()
assert data[:4] == b"LASF", "not a LAS file"
offset_to_points = struct.unpack_from("<I", data, 96)[0]
point_format = data[104] & 0x3F
record_length = struct.unpack_from("<H", data, 105)[0]
count = struct.unpack_from("<I", data, 107)[0]
scale = struct.unpack_from("<3d", data, 131)
origin = struct.unpack_from("<3d", data, 155)
fields = [("x", "<i4"), ("y", "<i4"), ("z", "<i4"), ("intensity", "<u2"), ("bits", "u1"), ("cls", "u1")]
dtype = {"names": [n for n, _ in fields], "formats": [f for _, f in fields],
         "offsets": [0, 4, 8, 12, 14, 15], "itemsize": record_length}
if point_format in (2, 3):
    at = 20 if point_format == 2 else 28
    dtype["names"] += ["red", "green", "blue"]
    dtype["formats"] += ["<u2", "<u2", "<u2"]
    dtype["offsets"] += [at, at + 2, at + 4]
points = np.frombuffer(data, dtype=np.dtype(dtype), count=count, offset=offset_to_points)
out = {"count": int(count), "format": int(point_format)}
classes, per_class = np.unique(points["cls"] & 0x1F, return_counts=True)
out["classes"] = {str(int(c)): int(n) for c, n in zip(classes, per_class)}
if "red" in dtype["names"]:
    rgb = np.stack([points["red"], points["green"], points["blue"]], axis=1).astype(np.uint32)
    if rgb.size and rgb.max() > 255:
        rgb >>= 8
    colours, per_colour = np.unique(rgb, axis=0, return_counts=True)
    out["colours"] = {",".join(str(int(v)) for v in c): int(n) for c, n in zip(colours, per_colour)}
for axis, name in enumerate("xyz"):
    values = points[name] * scale[axis] + origin[axis]
    out[name] = [float(values.min()), float(values.max())] if count else [0, 0]
print(json.dumps(out))
