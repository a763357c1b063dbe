"""Estimates the normals of a point cloud by Open3D's estimate_normals with a radius search, and prints how long
the estimate (the KD-tree build and the searches) took, as JSON.

Usage: open3d_normals_radius.py POINTS.bin RADIUS -> {"seconds": s, "points": n}
POINTS.bin holds x, y, z as little-endian 32-bit floats.
"""
import json
import sys
import time

import numpy as np
import open3d as o3d

points = np.fromfile(sys.argv[1], dtype="<f4").reshape(-1, 3).astype(np.float64)
radius = float(sys.argv[2])
cloud = o3d.geometry.PointCloud()
cloud.points = o3d.utility.Vector3dVector(points)
start = time.perf_counter()
cloud.estimate_normals(search_param=o3d.geometry.KDTreeSearchParamRadius(radius))
seconds = time.perf_counter() - start
print(json.dumps({"seconds": seconds, "points": len(cloud.normals)}))
