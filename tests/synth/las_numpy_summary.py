#!/usr/bin/env python3
"""Reads a LAS 1.2 point-format-2 file with numpy alone and prints one line of facts about it:
count, the header's bounds and offsets, the sums of the scaled coordinates, of intensity and colour, and the
class histogram. Refuses (exit 1) a file whose header and size disagree."""
import sys
import numpy as np

path = sys.argv[1]
data = open(path, "rb").read()
if data[:4] != b"LASF":
    sys.exit("bad signature")
hdr = np.frombuffer(data[:227], dtype=np.uint8)
header_size = int(np.frombuffer(data[94:96], "<u2")[0])
offset_to_points = int(np.frombuffer(data[96:100], "<u4")[0])
fmt = data[104]
rec_len = int(np.frombuffer(data[105:107], "<u2")[0])
count = int(np.frombuffer(data[107:111], "<u4")[0])
scale = np.frombuffer(data[131:155], "<f8")
offset = np.frombuffer(data[155:179], "<f8")
b = np.frombuffer(data[179:227], "<f8")
if header_size != 227 or offset_to_points != 227 or fmt != 2 or rec_len != 26:
    sys.exit("unexpected layout")
if len(data) != 227 + 26 * count:
    sys.exit("size %d does not match %d records" % (len(data), count))
rec = np.dtype([("x", "<i4"), ("y", "<i4"), ("z", "<i4"), ("i", "<u2"), ("ret", "u1"), ("cls", "u1"),
                ("ang", "i1"), ("ud", "u1"), ("src", "<u2"), ("r", "<u2"), ("g", "<u2"), ("b", "<u2")])
pts = np.frombuffer(data, dtype=rec, count=count, offset=227)
xyz = [pts[k].astype(np.float64) * scale[a] + offset[a] for a, k in enumerate("xyz")]
hist = np.bincount(pts["cls"], minlength=256)
fields = [count] + [b[1], b[0], b[3], b[2], b[5], b[4]] + list(offset) + [float(np.sum(v)) for v in xyz]
fields += [int(np.sum(pts[k].astype(np.int64))) for k in ("i", "r", "g", "b")]
fields += [int(np.all(pts["ret"] == 9))]
print(" ".join(repr(float(v)) if isinstance(v, (float, np.floating)) else str(int(v)) for v in fields),
      ",".join("%d:%d" % (c, n) for c, n in enumerate(hist) if n))
