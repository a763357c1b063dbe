# Reads "x y z" lines from standard input, prints Open3D's k-nearest-neighbour normals, one "nx ny nz" a line.
import sys

import numpy as np
import open3d as o3d

k = int(sys.argv[1])
points = np.loadtxt(sys.stdin).reshape(-1, 3)
cloud = o3d.geometry.PointCloud(o3d.utility.Vector3dVector(points))
cloud.estimate_normals(o3d.geometry.KDTreeSearchParamKNN(knn=k))
for n in np.asarray(cloud.normals):
    print("%.9g %.9g %.9g" % (n[0], n[1], n[2]))
