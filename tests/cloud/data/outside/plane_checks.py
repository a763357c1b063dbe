# Reference answers for the plane fit. Standard input: blocks, each a line "n nx ny nz" (the member count and the
# fitted normal) and n lines "x y z". Argument 1: the quad margin. For each block prints Open3D's RANSAC plane
# normal (3 numbers) and the corners (4 x 3 numbers) of shapely's minimum rotated rectangle of the members' dense
# projections, grown by the margin with mitred corners. The projection: the plane's in-plane axes from its
# normal, coordinates about the centroid rounded to 1 mm; dense: in a cell (the larger extent / 1024, at least
# 0.1) holding at least max(2, (median + 9) // 10) of them, the median over the cells that hold any.
import sys

try:
    import numpy as np
    import open3d as o3d
    from shapely.geometry import MultiPoint
except ImportError:
    sys.exit(77)

margin = float(sys.argv[1])
lines = sys.stdin.read().split("\n")
at = 0
while at < len(lines) and lines[at].strip():
    head = lines[at].split()
    n = int(head[0])
    normal = np.array([float(v) for v in head[1:4]])
    pts = np.array([[float(v) for v in l.split()] for l in lines[at + 1:at + 1 + n]])
    at += n + 1
    cloud = o3d.geometry.PointCloud(o3d.utility.Vector3dVector(pts))
    (a, b, c, d), _ = cloud.segment_plane(distance_threshold=0.006, ransac_n=3, num_iterations=3000)
    ransac = np.array([a, b, c]) / np.linalg.norm([a, b, c])
    centroid = pts.mean(axis=0)
    u = np.array([-normal[1], normal[0], 0.0]) if abs(normal[2]) < 0.9 else np.array([0.0, -normal[2], normal[1]])
    u /= np.linalg.norm(u)
    v = np.cross(normal, u)
    rel = pts - centroid
    s = np.round(rel @ u * 1000) / 1000
    t = np.round(rel @ v * 1000) / 1000
    cell = max(max(s.max() - s.min(), t.max() - t.min()) / 1024, 0.1)
    col = np.floor((s - s.min()) / cell).astype(int)
    row = np.floor((t - t.min()) / cell).astype(int)
    keys = row * (col.max() + 2) + col
    uniq, inverse, counts = np.unique(keys, return_inverse=True, return_counts=True)
    median = np.sort(counts)[len(counts) // 2]
    dense = counts[inverse] >= max(2, (median + 9) // 10)
    rect = MultiPoint(list(zip(s[dense], t[dense]))).minimum_rotated_rectangle.buffer(margin, join_style=2)
    corners = [centroid + cs * u + ct * v for cs, ct in list(rect.exterior.coords)[:4]]
    print(" ".join("%.9f" % x for x in list(ransac) + [x for c in corners for x in c]))
