"""Writes one Open3D mesh in the formats ZELTA reads and prints its counts as JSON.

Usage: open3d_write.py OUT_FOLDER -> OUT_FOLDER/o3d.{obj,stl,glb,gltf}; {"vertices": V, "triangles": T}
"""
import json
import os
import sys

import open3d as o3d

out = sys.argv[1]
mesh = o3d.geometry.TriangleMesh.create_cylinder(radius=1.5, height=4.0, resolution=12, split=2)
mesh.translate((10.0, 20.0, 5.0))
mesh.compute_vertex_normals()
mesh.compute_triangle_normals()
for ext in ("obj", "stl", "glb", "gltf"):
    if not o3d.io.write_triangle_mesh(os.path.join(out, "o3d." + ext), mesh, write_ascii=False, print_progress=False):
        sys.exit("open3d could not write " + ext)
print(json.dumps({"vertices": len(mesh.vertices), "triangles": len(mesh.triangles)}))
