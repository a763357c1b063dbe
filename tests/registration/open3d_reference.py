#!/usr/bin/python3
"""Open3D's side of the pairwise registration comparisons. Point files are raw little-endian float32 x, y, z
triples; poses are 16 numbers of a row-major 4 x 4 matrix (moving -> reference). One command per call:

  pipeline REF MOV VOXEL SEEDS   FPFH (KNN 40), RANSAC on feature matching, then point-to-plane ICP at three
                                 voxels; prints one line per seed: seconds, then the 16 pose numbers
  evaluate REF MOV DISTANCE POSE evaluate_registration of the given pose: prints fitness and inlier RMSE
  fpfh POINTS NORMALS K OUT      compute_fpfh_feature with KNN K on the given points and normals; writes
                                 33 float32 a point to OUT
  icp REF MOV POSE               point-to-plane registration_icp from POSE at the levels (voxel, gate) (0.4, 2.0),
                                 (0.2, 1.0), (0.1, 0.5), (0.1, 0.15), 40 iterations each; prints seconds, then the
                                 16 pose numbers
  normals POINTS knn|radius N OUT estimate_normals with KNN N or within radius N; writes the normals as float32
                                 triples to OUT
  multiway OUT VOXEL GATE CLOUD... the multiway recipe on clouds already in one frame: normals within 2.5 x VOXEL,
                                 point-to-plane ICP of every pair from the identity within GATE, a pose graph
                                 (neighbouring indices as odometry, the other pairs as uncertain loop closures),
                                 global_optimization (Levenberg-Marquardt, reference node 0); prints seconds,
                                 writes each cloud's pose (16 float64, row-major) to OUT
"""
import sys
import time

import numpy as np
import open3d as o3d

reg = o3d.pipelines.registration


def cloud(path):
    pc = o3d.geometry.PointCloud()
    pc.points = o3d.utility.Vector3dVector(np.fromfile(path, dtype="<f4").reshape(-1, 3).astype(np.float64))
    return pc


def with_normals(pc, k):
    pc.estimate_normals(o3d.geometry.KDTreeSearchParamKNN(k))
    return pc


def pipeline(ref_path, mov_path, voxel, seeds):
    ref, mov = cloud(ref_path), cloud(mov_path)
    # What does not depend on the seed is made once; each seed's time is that preparation plus its own search.
    start = time.perf_counter()
    ref_k = with_normals(ref.voxel_down_sample(voxel), 24)
    mov_k = with_normals(mov.voxel_down_sample(voxel), 24)
    search = o3d.geometry.KDTreeSearchParamKNN(40)
    ref_f = reg.compute_fpfh_feature(ref_k, search)
    mov_f = reg.compute_fpfh_feature(mov_k, search)
    levels = []
    for level_voxel, gate in ((0.5 * voxel, 3.0), (0.2 * voxel, 2.0), (0.07 * voxel, 1.5)):
        levels.append((with_normals(ref.voxel_down_sample(level_voxel), 24), mov.voxel_down_sample(level_voxel),
                       gate * level_voxel))
    prepared = time.perf_counter() - start
    distance = 1.5 * voxel
    for seed in range(seeds):
        o3d.utility.random.seed(seed)
        start = time.perf_counter()
        coarse = reg.registration_ransac_based_on_feature_matching(
            mov_k, ref_k, mov_f, ref_f, True, distance, reg.TransformationEstimationPointToPoint(False), 3,
            [reg.CorrespondenceCheckerBasedOnEdgeLength(0.9), reg.CorrespondenceCheckerBasedOnDistance(distance)],
            reg.RANSACConvergenceCriteria(100000, 0.999))
        pose = coarse.transformation
        for ref_l, mov_l, gate in levels:
            pose = reg.registration_icp(mov_l, ref_l, gate, pose, reg.TransformationEstimationPointToPlane(),
                                        reg.ICPConvergenceCriteria(max_iteration=40)).transformation
        seconds = prepared + time.perf_counter() - start
        print(" ".join(["%.4f" % seconds] + ["%.9f" % v for v in np.asarray(pose).reshape(-1)]), flush=True)


def evaluate(ref_path, mov_path, distance, pose):
    result = reg.evaluate_registration(cloud(mov_path), cloud(ref_path), distance, np.array(pose).reshape(4, 4))
    print("%.6f %.9f" % (result.fitness, result.inlier_rmse))


def icp(ref_path, mov_path, pose):
    ref, mov = cloud(ref_path), cloud(mov_path)
    start = time.perf_counter()
    pose = np.array(pose).reshape(4, 4)
    for voxel, gate in ((0.4, 2.0), (0.2, 1.0), (0.1, 0.5), (0.1, 0.15)):
        ref_l = with_normals(ref.voxel_down_sample(voxel), 24)
        mov_l = mov.voxel_down_sample(voxel)
        pose = reg.registration_icp(mov_l, ref_l, gate, pose, reg.TransformationEstimationPointToPlane(),
                                    reg.ICPConvergenceCriteria(max_iteration=40)).transformation
    seconds = time.perf_counter() - start
    print(" ".join(["%.4f" % seconds] + ["%.9f" % v for v in np.asarray(pose).reshape(-1)]), flush=True)


def fpfh(points_path, normals_path, k, out_path):
    pc = cloud(points_path)
    pc.normals = o3d.utility.Vector3dVector(np.fromfile(normals_path, dtype="<f4").reshape(-1, 3).astype(np.float64))
    feature = reg.compute_fpfh_feature(pc, o3d.geometry.KDTreeSearchParamKNN(k))
    np.asarray(feature.data).T.astype("<f4").tofile(out_path)


def normals(points_path, kind, value, out_path):
    pc = cloud(points_path)
    if kind == "knn":
        pc.estimate_normals(o3d.geometry.KDTreeSearchParamKNN(int(value)))
    else:
        pc.estimate_normals(o3d.geometry.KDTreeSearchParamRadius(float(value)))
    np.asarray(pc.normals).astype("<f4").tofile(out_path)


def posegraph(in_path, out_path, rotation_scale):
    # Input float64: node count, edge count, fixed node, each node's start pose (16, row-major), then each edge's
    # from, to and relative pose (pose of `to` in the frame of `from`, 16 row-major). Output: the solved poses.
    data = np.fromfile(in_path, dtype="<f8")
    n, m, fixed = int(data[0]), int(data[1]), int(data[2])
    at = 3
    graph = o3d.pipelines.registration.PoseGraph()
    for _ in range(n):
        graph.nodes.append(o3d.pipelines.registration.PoseGraphNode(data[at:at + 16].reshape(4, 4)))
        at += 16
    info = np.diag([rotation_scale ** 2] * 3 + [1.0] * 3)
    for _ in range(m):
        a, b = int(data[at]), int(data[at + 1])
        rel = data[at + 2:at + 18].reshape(4, 4)
        at += 18
        # Open3D's edge maps its source node into its target's frame: source `to`, target `from`.
        graph.edges.append(o3d.pipelines.registration.PoseGraphEdge(b, a, rel, info, uncertain=False))
    option = o3d.pipelines.registration.GlobalOptimizationOption(
        max_correspondence_distance=1.0, edge_prune_threshold=1e9, preference_loop_closure=1.0, reference_node=fixed)
    criteria = o3d.pipelines.registration.GlobalOptimizationConvergenceCriteria()
    o3d.utility.set_verbosity_level(o3d.utility.VerbosityLevel.Error)
    start = time.time()
    o3d.pipelines.registration.global_optimization(
        graph, o3d.pipelines.registration.GlobalOptimizationLevenbergMarquardt(), criteria, option)
    print("seconds %.4f" % (time.time() - start))
    np.array([node.pose for node in graph.nodes]).astype("<f8").tofile(out_path)


def multiway(out_path, voxel, gate, paths):
    clouds = [cloud(p) for p in paths]
    start = time.time()
    for pc in clouds:
        pc.estimate_normals(o3d.geometry.KDTreeSearchParamRadius(2.5 * voxel))
    graph = reg.PoseGraph()
    odometry = np.identity(4)
    graph.nodes.append(reg.PoseGraphNode(odometry))
    n = len(clouds)
    for i in range(n):
        for j in range(i + 1, n):
            # Open3D's edge maps its source into its target's frame: source j, target i.
            result = reg.registration_icp(clouds[j], clouds[i], gate, np.identity(4),
                                          reg.TransformationEstimationPointToPlane(),
                                          reg.ICPConvergenceCriteria(max_iteration=60))
            if result.fitness == 0:
                continue
            info = reg.get_information_matrix_from_point_clouds(clouds[j], clouds[i], gate, result.transformation)
            if j == i + 1:
                odometry = np.dot(odometry, result.transformation)
                graph.nodes.append(reg.PoseGraphNode(odometry))
            graph.edges.append(reg.PoseGraphEdge(j, i, result.transformation, info, uncertain=(j != i + 1)))
    while len(graph.nodes) < n:
        graph.nodes.append(reg.PoseGraphNode(odometry))
    option = reg.GlobalOptimizationOption(max_correspondence_distance=gate, edge_prune_threshold=0.25,
                                          preference_loop_closure=1.0, reference_node=0)
    o3d.utility.set_verbosity_level(o3d.utility.VerbosityLevel.Error)
    reg.global_optimization(graph, reg.GlobalOptimizationLevenbergMarquardt(),
                            reg.GlobalOptimizationConvergenceCriteria(), option)
    print("seconds %.4f" % (time.time() - start))
    np.array([node.pose for node in graph.nodes]).astype("<f8").tofile(out_path)


if __name__ == "__main__":
    command, args = sys.argv[1], sys.argv[2:]
    if command == "pipeline":
        pipeline(args[0], args[1], float(args[2]), int(args[3]))
    elif command == "evaluate":
        evaluate(args[0], args[1], float(args[2]), [float(v) for v in args[3:19]])
    elif command == "icp":
        icp(args[0], args[1], [float(v) for v in args[2:18]])
    elif command == "fpfh":
        fpfh(args[0], args[1], int(args[2]), args[3])
    elif command == "normals":
        normals(args[0], args[1], args[2], args[3])
    elif command == "posegraph":
        posegraph(args[0], args[1], float(args[2]))
    elif command == "multiway":
        multiway(args[0], float(args[1]), float(args[2]), args[3:])
    else:
        sys.exit("unknown command " + command)
