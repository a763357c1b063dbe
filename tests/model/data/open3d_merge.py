"""Merges close vertices with Open3D and prints where each vertex went and how long the merge took, as JSON.

Usage: open3d_merge.py POINTS.bin DISTANCE -> {"seconds": s, "merged_to": [new index of vertex 0, 1, ...]}
POINTS.bin holds x, y, z as little-endian doubles. Each vertex carries a triangle of its own (all three corners
on it), so the merged mesh's triangles tell where every vertex went.
"""
import json
import sys
import time

import numpy as np
import open3d as o3d

points = np.fromfile(sys.argv[1], dtype="<f8").reshape(-1, 3)
mesh = o3d.geometry.TriangleMesh()
mesh.vertices = o3d.utility.Vector3dVector(points)
mesh.triangles = o3d.utility.Vector3iVector(np.repeat(np.arange(len(points), dtype=np.int32)[:, None], 3, axis=1))
start = time.perf_counter()
mesh.merge_close_vertices(float(sys.argv[2]))
seconds = time.perf_counter() - start
print(json.dumps({"seconds": seconds, "merged_to": np.asarray(mesh.triangles)[:, 0].tolist()}))
