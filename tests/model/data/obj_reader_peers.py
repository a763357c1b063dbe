"""Reads an OBJ file with Open3D (read_triangle_mesh, in this process) or assimp ("assimp info", a child) and
prints the wall time, the faces read and the reader's resident peak beyond the process before it, as JSON.

Usage: obj_reader_peers.py open3d|assimp FILE.obj -> {"seconds": s, "faces": n, "peak_bytes": b}
"""
import json
import resource
import subprocess
import sys
import time


def status_bytes(field):
    """A size line of /proc/self/status (VmRSS, VmHWM) in bytes."""
    with open("/proc/self/status") as status:
        for line in status:
            if line.startswith(field + ":"):
                return int(line.split()[1]) * 1024
    return 0


peer, path = sys.argv[1], sys.argv[2]
if peer == "open3d":
    import open3d as o3d

    # Importing Open3D passes through a higher resident peak than its reader adds to the process afterwards: the
    # peak is set back to the resident size now (clear_refs 5), so that the reader's own peak is what is left.
    try:
        with open("/proc/self/clear_refs", "w") as refs:
            refs.write("5")
        before, peak_of = status_bytes("VmRSS"), lambda: status_bytes("VmHWM")
    except OSError:
        before, peak_of = resource.getrusage(resource.RUSAGE_SELF).ru_maxrss * 1024, lambda: resource.getrusage(resource.RUSAGE_SELF).ru_maxrss * 1024
    start = time.perf_counter()
    mesh = o3d.io.read_triangle_mesh(path)
    seconds = time.perf_counter() - start
    faces = len(mesh.triangles)
    peak = peak_of() - before
else:
    start = time.perf_counter()
    out = subprocess.run(["assimp", "info", path], capture_output=True, text=True, check=True).stdout
    seconds = time.perf_counter() - start
    faces = next((int(line.split(":")[1]) for line in out.splitlines() if line.strip().startswith("Faces:")), 0)
    peak = resource.getrusage(resource.RUSAGE_CHILDREN).ru_maxrss * 1024
print(json.dumps({"seconds": seconds, "faces": faces, "peak_bytes": peak}))
