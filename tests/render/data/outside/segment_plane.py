# Prints the unit normal Open3D's RANSAC plane fit finds for the points of an "x y z" text file.
import sys

try:
    import numpy as np
    import open3d as o3d
except ImportError:
    sys.exit(77)

points = np.loadtxt(sys.argv[1])
cloud = o3d.geometry.PointCloud(o3d.utility.Vector3dVector(points))
(a, b, c, d), _ = cloud.segment_plane(distance_threshold=0.01, ransac_n=3, num_iterations=2000)
n = np.array([a, b, c]) / np.linalg.norm([a, b, c])
print("%.9f %.9f %.9f" % tuple(n))
