/*
 * Estimates a normal for each finite point by fitting a plane to its nearest neighbours. The
 * finite points are indexed first, a k-d tree is built over that index, and parallel chunks then
 * only query the finished tree. Each chunk writes the output slots of its own points alone, so no
 * lock is needed. A point that yields no normal keeps the zero vector the output starts with.
 */
#include "cloud/cloud_normals.h"

#include <cmath>
#include <algorithm>
#include <cstdint>

#include <Eigen/Eigenvalues>
#include <nanoflann.hpp>

#include "core/parallel.h"

namespace zelt {

namespace {

// The finite points only, by their index in the caller's list.
struct FinitePoints {
    // Held by reference, so the list must outlive the tree. The tree numbers points by their place
    // in `index`; a result needs index[i] before it can address this list.
    const std::vector<PointXYZ>& all;
    std::vector<std::uint32_t> index;
    std::size_t kdtree_get_point_count() const { return index.size(); }
    float kdtree_get_pt(std::size_t i, std::size_t dim) const { return all[index[i]][dim]; }
    template <class Box>
    bool kdtree_get_bbox(Box&) const
    {
        // False makes nanoflann compute the bounding box itself from the points.
        return false;
    }
};

using Tree = nanoflann::KDTreeSingleIndexAdaptor<nanoflann::L2_Simple_Adaptor<float, FinitePoints>, FinitePoints, 3,
                                                 std::uint32_t>;

bool finite(const PointXYZ& p)
{
    return std::isfinite(p[0]) && std::isfinite(p[1]) && std::isfinite(p[2]);
}

}  // namespace

std::vector<PointXYZ> estimateNormals(const std::vector<PointXYZ>& points, int neighbours)
{
    std::vector<PointXYZ> normals(points.size(), PointXYZ{0, 0, 0});
    FinitePoints finitePoints{points, {}};
    for (std::size_t i = 0; i < points.size(); ++i)
        if (finite(points[i])) finitePoints.index.push_back(std::uint32_t(i));
    // At least 3 neighbours are asked for, but no more than there are finite points: a request of
    // 1 becomes 3, and 10 with 6 finite points becomes 6.
    const std::size_t k = std::min<std::size_t>(std::size_t(std::max(neighbours, 3)), finitePoints.index.size());
    if (k < 3) return normals;
    Tree tree(3, finitePoints, nanoflann::KDTreeSingleIndexAdaptorParams(16));
    tree.buildIndex();
    // A neighbourhood costs far more than a point copy, so chunks are smaller than for plain loops.
    const std::uint64_t count = finitePoints.index.size();
    // One thread per full 4096 points: 10000 points give 2 threads, and anything under 8192 stays
    // at 1.
    const std::uint64_t threads = std::max<std::uint64_t>(1, std::min<std::uint64_t>(hardwareThreads(), count / 4096));
    parallelFor(count, threads, [&](std::uint64_t, std::uint64_t begin, std::uint64_t end) {
        std::vector<std::uint32_t> found(k);
        std::vector<float> distances(k);
        for (std::uint64_t f = begin; f < end; ++f) {
            const PointXYZ& p = points[finitePoints.index[f]];
            const std::size_t n = tree.knnSearch(p.data(), k, found.data(), distances.data());
            if (n < 3) continue;
            // Centred on the point itself first so far-off coordinates keep their precision.
            Eigen::Vector3d mean = Eigen::Vector3d::Zero();
            for (std::size_t j = 0; j < n; ++j) {
                const PointXYZ& q = points[finitePoints.index[found[j]]];
                mean += Eigen::Vector3d(double(q[0]) - p[0], double(q[1]) - p[1], double(q[2]) - p[2]);
            }
            mean /= double(n);
            Eigen::Matrix3d covariance = Eigen::Matrix3d::Zero();
            for (std::size_t j = 0; j < n; ++j) {
                const PointXYZ& q = points[finitePoints.index[found[j]]];
                const Eigen::Vector3d d =
                    Eigen::Vector3d(double(q[0]) - p[0], double(q[1]) - p[1], double(q[2]) - p[2]) - mean;
                // The sum is not divided by n, because scaling a matrix leaves its eigenvectors
                // unchanged.
                covariance += d * d.transpose();
            }
            Eigen::SelfAdjointEigenSolver<Eigen::Matrix3d> solver(covariance);
            if (solver.info() != Eigen::Success) continue;
            // Eigen sorts the eigenvalues in increasing order, so column 0 is the direction of
            // least spread.
            const Eigen::Vector3d normal = solver.eigenvectors().col(0).normalized();
            if (!normal.allFinite()) continue;
            normals[finitePoints.index[f]] = {float(normal.x()), float(normal.y()), float(normal.z())};
        }
    });
    return normals;
}

}  // namespace zelt
