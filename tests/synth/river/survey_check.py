#!/usr/bin/env python3
"""Checks one river survey from outside: the LAS 1.2 point-format-3 file read with numpy alone against its own
header and the truth JSON, the truth DXF audited by ezdxf, the CSVs' line ends and headers.
Usage: survey_check.py <las> <classMode>. Prints "ok <points>" or the first problem (exit 1)."""
import json
import sys

import numpy as np

las_path, class_mode = sys.argv[1], int(sys.argv[2])
base = las_path[:-4]


def fail(text):
    print(text)
    sys.exit(1)


data = open(las_path, "rb").read()
if data[:4] != b"LASF" or data[24] != 1 or data[25] != 2:
    fail("not LAS 1.2")
if np.frombuffer(data[94:96], "<u2")[0] != 227 or np.frombuffer(data[96:100], "<u4")[0] != 227:
    fail("header size")
if data[104] != 3 or np.frombuffer(data[105:107], "<u2")[0] != 34:
    fail("point format")
count = int(np.frombuffer(data[107:111], "<u4")[0])
by_return = np.frombuffer(data[111:131], "<u4")
scale = np.frombuffer(data[131:155], "<f8")
offset = np.frombuffer(data[155:179], "<f8")
bounds = np.frombuffer(data[179:227], "<f8")  # max x, min x, max y, min y, max z, min z
if len(data) != 227 + 34 * count:
    fail("size %d is not 227 + 34 x %d" % (len(data), count))
rec = np.dtype([("x", "<i4"), ("y", "<i4"), ("z", "<i4"), ("i", "<u2"), ("ret", "u1"), ("cls", "u1"),
                ("ang", "i1"), ("ud", "u1"), ("src", "<u2"), ("t", "<f8"), ("r", "<u2"), ("g", "<u2"),
                ("b", "<u2")])
pts = np.frombuffer(data, dtype=rec, count=count, offset=227)
for a, k in enumerate("xyz"):
    v = pts[k].astype(np.float64) * scale[a] + offset[a]
    if abs(v.max() - bounds[2 * a]) > 0.0011 or abs(v.min() - bounds[2 * a + 1]) > 0.0011:
        fail("bounds of %s: %f..%f against the header's %f..%f" % (k, v.min(), v.max(), bounds[2 * a + 1],
                                                                     bounds[2 * a]))
number = pts["ret"] & 7
returns = (pts["ret"] >> 3) & 7
if (number < 1).any() or (number > returns).any() or (returns > 3).any():
    fail("return numbers")
if list(np.bincount(number, minlength=6)[1:6]) != list(by_return):
    fail("returns by number %s against the header's %s" % (np.bincount(number, minlength=6)[1:6], by_return))
ud = pts["ud"].astype(np.int64)
if class_mode == 0:
    expected = ud
elif class_mode == 1:
    expected = np.where(np.isin(ud, [2, 9, 11]), 2, np.where(np.isin(ud, [3, 4, 5]), 5, np.where(ud == 6, 6, 1)))
else:
    expected = np.zeros_like(ud)
if (pts["cls"] != expected).any():
    fail("classification is not the class mode's function of the user data")
if (pts["t"] < 219600).any() or (np.abs(pts["ang"]) > 90).any():
    fail("GPS time or scan angle")

truth = json.load(open(base + "_truth.json"))
if truth["points"] != count or truth["pointsByReturn"] != [int(v) for v in by_return[:3]]:
    fail("JSON point counts")
hist = np.bincount(ud, minlength=32)
if {str(c): int(n) for c, n in enumerate(hist) if n} != truth["pointsByTrueClass"]:
    fail("user data histogram %s against the JSON's %s" % (hist, truth["pointsByTrueClass"]))

for name, header in (("_trajectory.csv", "gps_time,x,y,z,roll_deg,pitch_deg,heading_deg,strip,mission"),
                     ("_trees.csv", "x,y,ground_z,height,crown_radius,species,class")):
    text = open(base + name, "rb").read()
    if not text.startswith(header.encode() + b"\r\n") or text.count(b"\n") != text.count(b"\r\n"):
        fail(name + " header or line ends")
rows = open(base + "_trajectory.csv").read().splitlines()[1:]
heading = np.array([float(r.split(",")[6]) for r in rows])
if (heading <= -90).any() or (heading > 270).any():
    fail("heading outside (-90, 270]")

import ezdxf
from ezdxf import recover

doc, auditor = recover.readfile(base + "_truth.dxf")
if auditor.has_errors:
    fail("the DXF audit found errors")
allowed = ("WATER_TRUTH", "WATER_TRUTH_M2", "WATER_TRUTH_M3", "FLIGHT_LINES", "FLIGHT_LINES_M2", "FLIGHT_LINES_M3")
for e in doc.modelspace():
    if e.dxftype() != "POLYLINE" or e.dxf.layer not in allowed:
        fail("unexpected entity %s on %s" % (e.dxftype(), e.dxf.layer))
    if e.dxf.layer.startswith("FLIGHT_LINES") and len(list(e.vertices)) != 21:
        fail("a flight line of %d vertices" % len(list(e.vertices)))
print("ok %d" % count)
