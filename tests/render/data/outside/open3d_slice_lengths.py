# Open3D's plane slicing of a triangle surface: reads "v x y z" and "f a b c" lines and a "levels" line from the
# file named by the first argument, slices the surface with the horizontal planes at those heights and prints
# {"level": total segment length} as JSON.
import json
import sys

import numpy as np
import open3d as o3d

vertices, triangles, levels = [], [], []
with open(sys.argv[1]) as f:
    for line in f:
        kind, *values = line.split()
        if kind == "v":
            vertices.append([float(v) for v in values])
        elif kind == "f":
            triangles.append([int(v) for v in values])
        elif kind == "levels":
            levels = [float(v) for v in values]

mesh = o3d.t.geometry.TriangleMesh()
mesh.vertex.positions = o3d.core.Tensor(np.array(vertices, dtype=np.float64))
mesh.triangle.indices = o3d.core.Tensor(np.array(triangles, dtype=np.int64))
lengths = {}
for level in levels:
    cut = mesh.slice_plane([0.0, 0.0, level], [0.0, 0.0, 1.0], [0.0])
    points = cut.point.positions.numpy()
    lines = cut.line.indices.numpy() if "indices" in cut.line else np.zeros((0, 2), dtype=np.int64)
    total = float(np.linalg.norm(points[lines[:, 1]] - points[lines[:, 0]], axis=1).sum()) if len(lines) else 0.0
    lengths[repr(level)] = total
print(json.dumps(lengths))
