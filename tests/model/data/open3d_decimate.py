"""Decimates a triangle mesh by Open3D's vertex clustering to about a ratio of its vertices, and prints how long
the clustering took and how many vertices it kept, as JSON.

Usage: open3d_decimate.py VERTS.bin TRIS.bin RATIO -> {"seconds": s, "vertices": n}
VERTS.bin holds x, y, z as little-endian doubles, TRIS.bin three little-endian int32 corners per triangle. The
voxel size is found by bisection first (not timed), so the timed call keeps at most RATIO times the vertices.
"""
import json
import sys
import time

import numpy as np
import open3d as o3d

verts = np.fromfile(sys.argv[1], dtype="<f8").reshape(-1, 3)
tris = np.fromfile(sys.argv[2], dtype="<i4").reshape(-1, 3)
ratio = float(sys.argv[3])
mesh = o3d.geometry.TriangleMesh()
mesh.vertices = o3d.utility.Vector3dVector(verts)
mesh.triangles = o3d.utility.Vector3iVector(tris)
target = ratio * len(verts)
lo, hi = 1e-6, float(np.max(np.ptp(verts, axis=0))) + 1e-6
for _ in range(40):
    mid = 0.5 * (lo + hi)
    kept = len(mesh.simplify_vertex_clustering(mid).vertices)
    if kept > target:
        lo = mid
    else:
        hi = mid
start = time.perf_counter()
out = mesh.simplify_vertex_clustering(hi)
seconds = time.perf_counter() - start
print(json.dumps({"seconds": seconds, "vertices": len(out.vertices)}))
