# Reads the kept and the removed points of a subsample ("x y z" lines, files given as arguments 1 and 2) and
# prints, from Open3D's KD-tree, the least distance between two kept points and the greatest distance from a
# removed point to its nearest kept one.
import sys

try:
    import numpy as np
    import open3d as o3d
except ImportError:
    sys.exit(77)

kept = np.loadtxt(sys.argv[1]).reshape(-1, 3)
removed = np.loadtxt(sys.argv[2]).reshape(-1, 3)
tree = o3d.geometry.KDTreeFlann(o3d.geometry.PointCloud(o3d.utility.Vector3dVector(kept)))
closest = min(np.sqrt(tree.search_knn_vector_3d(p, 2)[2][1]) for p in kept)
farthest = max((np.sqrt(tree.search_knn_vector_3d(p, 1)[2][0]) for p in removed), default=0.0)
print("%.9g %.9g" % (closest, farthest))
