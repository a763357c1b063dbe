"""The exact volume between a TIN lying wholly above a datum and the datum: the sum over the triangles of plan
area times the mean height of the three corners above the datum.

Usage: prism_volume.py POINTS.csv TRIANGLES.csv DATUM (x,y,z rows; i,j,k rows) -> the volume
"""
import sys

import numpy as np

points = np.loadtxt(sys.argv[1], delimiter=",", ndmin=2)
triangles = np.loadtxt(sys.argv[2], delimiter=",", dtype=np.int64, ndmin=2)
datum = float(sys.argv[3])
a, b, c = points[triangles[:, 0]], points[triangles[:, 1]], points[triangles[:, 2]]
plan = 0.5 * np.abs((b[:, 0] - a[:, 0]) * (c[:, 1] - a[:, 1]) - (c[:, 0] - a[:, 0]) * (b[:, 1] - a[:, 1]))
height = (a[:, 2] + b[:, 2] + c[:, 2]) / 3.0 - datum
print(repr(float(np.sum(plan * height))))
