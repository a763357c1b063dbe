"""Reads an OBJ file with Open3D (read_triangle_mesh, in this process) or assimp ("assimp info", a child) and
prints the wall time, the faces read and the reader's resident peak beyond the process before it, as JSON.

Usage: obj_reader_peers.py open3d|assimp FILE.obj -> {"seconds": s, "faces": n, "peak_bytes": b}
"""
import json
import resource
import subprocess
import sys
import time

peer, path = sys.argv[1], sys.argv[2]
if peer == "open3d":
    import open3d as o3d

    before = resource.getrusage(resource.RUSAGE_SELF).ru_maxrss * 1024
    start = time.perf_counter()
    mesh = o3d.io.read_triangle_mesh(path)
    seconds = time.perf_counter() - start
    faces = len(mesh.triangles)
    peak = resource.getrusage(resource.RUSAGE_SELF).ru_maxrss * 1024 - before
else:
    start = time.perf_counter()
    out = subprocess.run(["assimp", "info", path], capture_output=True, text=True, check=True).stdout
    seconds = time.perf_counter() - start
    faces = next((int(line.split(":")[1]) for line in out.splitlines() if line.strip().startswith("Faces:")), 0)
    peak = resource.getrusage(resource.RUSAGE_CHILDREN).ru_maxrss * 1024
print(json.dumps({"seconds": seconds, "faces": faces, "peak_bytes": peak}))
