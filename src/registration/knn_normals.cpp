/*
 * Estimates point normals by fitting a plane to each point's nearest neighbours. planeNormalNear
 * gathers the neighbours from the tree and takes the direction in which they spread least, with
 * arbitrary sign. estimateNormalsKnn runs it in parallel over the first points of a cloud and
 * settles the sign by the viewpoint. The tree must index the same points that are passed in,
 * because its results are used as indices into them.
 */
#include "registration/knn_normals.h"

#include <algorithm>
#include <cmath>

#include "cloud/features/kd_tree.h"
#include "registration/reg_threads.h"
#include "registration/rigid_pose.h"

namespace zelt {

bool planeNormalNear(const KdTree& tree, const std::vector<float>& xyz, const float* query, int k, double normal[3])
{
    // On the stack for the neighbour counts the registration asks for: this runs once a point.
    constexpr int kOnStack = 64;
    // A zero or negative k would leave no room for a neighbour.
    k = std::max(1, k);
    int indexBuffer[kOnStack];
    float distanceBuffer[kOnStack];
    std::vector<int> indexHeap;
    std::vector<float> distanceHeap;
    int* indices = indexBuffer;
    float* dist2 = distanceBuffer;
    if (k > kOnStack) {
        indexHeap.resize(std::size_t(k));
        distanceHeap.resize(std::size_t(k));
        indices = indexHeap.data();
        dist2 = distanceHeap.data();
    }
    KnnHeap heap{0, k, indices, dist2};
    tree.knn(0, query, k, heap);
    // Two points or fewer cannot fix a plane.
    if (heap.count <= 2) return false;
    double mean[3] = {0, 0, 0};
    for (int j = 0; j < heap.count; ++j)
        for (int a = 0; a < 3; ++a) mean[a] += xyz[3 * std::size_t(indices[j]) + a];
    for (double& m : mean) m /= heap.count;
    // Unnormalised covariance: dividing by the count would scale the eigenvalues but not change
    // their order or the vectors. Only the upper triangle is summed, then mirrored.
    double c[9] = {0, 0, 0, 0, 0, 0, 0, 0, 0};
    for (int j = 0; j < heap.count; ++j) {
        double d[3];
        for (int a = 0; a < 3; ++a) d[a] = xyz[3 * std::size_t(indices[j]) + a] - mean[a];
        for (int r = 0; r < 3; ++r)
            for (int s = r; s < 3; ++s) c[r * 3 + s] += d[r] * d[s];
    }
    c[3] = c[1], c[6] = c[2], c[7] = c[5];
    double vectors[9], values[3];
    jacobiEigenSym(c, vectors, values, 3);
    // The eigenvector with the smallest eigenvalue is the plane's normal; it sits in a column of
    // the row-major matrix.
    int smallest = values[1] < values[0] ? 1 : 0;
    if (values[2] < values[smallest]) smallest = 2;
    const double n[3] = {vectors[smallest], vectors[3 + smallest], vectors[6 + smallest]};
    const double length = std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
    if (length < 1e-12) return false;
    for (int a = 0; a < 3; ++a) normal[a] = n[a] / length;
    return true;
}

void estimateNormalsKnn(std::size_t count, const KnnNormalsJob& job)
{
    const std::vector<float>& xyz = *job.points;
    std::vector<float>& normals = *job.normals;
    // Sized before the loop starts, since growing the vector would invalidate the pointers used by
    // the chunks.
    if (normals.size() < count * 3) normals.resize(count * 3, 0.0f);
    regParallelFor(count, [&](std::size_t first, std::size_t end, unsigned) {
        for (std::size_t i = first; i < end; ++i) {
            float* normal = &normals[3 * i];
            double n[3];
            if (!planeNormalNear(*job.tree, xyz, &xyz[3 * i], job.k, n)) {
                normal[0] = normal[1] = 0;
                normal[2] = 1;
                continue;
            }
            // Positive when the normal points toward the viewpoint. For a viewpoint at the origin,
            // a point at (0, 0, -2) and a normal (0, 0, -1), facing is -2 and the normal flips to
            // (0, 0, 1).
            double facing = 0;
            for (int a = 0; a < 3; ++a) facing += (job.viewpoint[a] - xyz[3 * i + a]) * n[a];
            const double sign = facing < 0 ? -1.0 : 1.0;
            for (int a = 0; a < 3; ++a) normal[a] = float(sign * n[a]);
        }
    });
}

}  // namespace zelt
