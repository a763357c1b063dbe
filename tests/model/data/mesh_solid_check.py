"""Reads triangle OBJ files with Open3D and prints whether each is a closed solid, as one JSON array.

Usage: mesh_solid_check.py MESH.obj... -> [{"triangles": T, "edge_manifold": b, "watertight": b, "volume": v}, ...]
(volume is null when Open3D cannot give one, that is when the mesh is not watertight)
"""
import json
import sys

import open3d as o3d

results = []
for path in sys.argv[1:]:
    mesh = o3d.io.read_triangle_mesh(path)
    watertight = bool(mesh.is_watertight())
    results.append({
        "triangles": len(mesh.triangles),
        "edge_manifold": bool(mesh.is_edge_manifold(allow_boundary_edges=False)),
        "watertight": watertight,
        "volume": mesh.get_volume() if watertight else None,
    })
print(json.dumps(results))
