"""Prints the points of a LAS 1.2 or 1.4 file as "x y z r g b class" lines, read with numpy from the
published layout (public header, point data formats 0-3 and 6-8), independent of the program's reader."""
import struct
import sys

import numpy as np

data = open(sys.argv[1], "rb").read()
if data[:4] != b"LASF":
    sys.exit("not a LAS file")
major, minor = data[24], data[25]
offset_to_points = struct.unpack_from("<I", data, 96)[0]
fmt = data[104] & 0x3F
record_length = struct.unpack_from("<H", data, 105)[0]
count = struct.unpack_from("<I", data, 107)[0]
if major == 1 and minor >= 4 and count == 0:
    count = struct.unpack_from("<Q", data, 247)[0]
scale = struct.unpack_from("<3d", data, 131)
offset = struct.unpack_from("<3d", data, 155)

rgb_at = {2: 20, 3: 28, 7: 30, 8: 30}
fields = [("X", "<i4"), ("Y", "<i4"), ("Z", "<i4")]
dtype = np.dtype({"names": [f[0] for f in fields], "formats": [f[1] for f in fields], "offsets": [0, 4, 8],
                  "itemsize": record_length})
records = np.frombuffer(data, dtype=dtype, count=count, offset=offset_to_points)
raw = np.frombuffer(data, dtype=np.uint8, count=count * record_length, offset=offset_to_points).reshape(count, record_length)
xyz = np.stack([records["X"] * scale[0] + offset[0], records["Y"] * scale[1] + offset[1],
                records["Z"] * scale[2] + offset[2]], axis=1)
cls = raw[:, 15] & 0x1F if fmt < 6 else raw[:, 16]
if fmt in rgb_at:
    at = rgb_at[fmt]
    rgb = raw[:, at:at + 6].copy().view("<u2").reshape(count, 3)
else:
    rgb = np.zeros((count, 3), dtype=np.uint16)
for p, c, k in zip(xyz, rgb, cls):
    print("%.4f %.4f %.4f %d %d %d %d" % (p[0], p[1], p[2], c[0], c[1], c[2], k))
