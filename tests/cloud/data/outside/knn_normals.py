# Reads "x y z" lines from standard input; prints Open3D's normals from the k nearest points (argument 1),
# turned towards the viewpoint given as arguments 2 to 4, one "nx ny nz" a line.
import sys

try:
    import numpy as np
    import open3d as o3d
except ImportError:
    sys.exit(77)

k = int(sys.argv[1])
view = np.array([float(a) for a in sys.argv[2:5]])
points = np.loadtxt(sys.stdin).reshape(-1, 3)
cloud = o3d.geometry.PointCloud(o3d.utility.Vector3dVector(points))
cloud.estimate_normals(o3d.geometry.KDTreeSearchParamKNN(knn=k))
cloud.orient_normals_towards_camera_location(view)
np.savetxt(sys.stdout, np.asarray(cloud.normals), fmt="%.9g")
