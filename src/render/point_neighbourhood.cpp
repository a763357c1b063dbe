/*
 * Gathers the points around a position and reduces point sets to a plane or to principal axes. The
 * search first discards nodes whose cube lies beyond the radius, then tests the remaining runs of
 * points, on several threads when there are enough of them, and joins the results in node order.
 * The position variant runs the same search and looks the indices up, which gives input in the
 * form the plane fit takes. The fit and the eigen solver keep no state between calls.
 */
#include "render/point_neighbourhood.h"

#include "cloud/loaded_octree.h"
#include "core/parallel.h"

#include <Eigen/Eigenvalues>

#include <algorithm>
#include <cmath>

namespace zelt {
namespace {

// A run of consecutive indices in the cloud's point array.
struct Range {
    std::uint32_t first, count;
};

// Squared distance from c to the nearest spot of the node's cube, 0 inside it. For a cube from 0
// to 1 and c = (2, 0.5, -1) the axes give 1, 0 and 1, so the result is 2.
float cubeDistanceSquared(const LoadedNode& n, const glm::vec3& c)
{
    float d = 0;
    for (int a = 0; a < 3; ++a) {
        const float lo = n.min[a], hi = n.min[a] + n.size;
        const float e = c[a] < lo ? lo - c[a] : (c[a] > hi ? c[a] - hi : 0.0f);
        d += e * e;
    }
    return d;
}

}  // namespace

void pointsWithinRadius(const LoadedOctree& cloud, const glm::vec3& centre, float radius, std::vector<std::uint32_t>& out,
                        std::size_t maxCount, bool resampled)
{
    out.clear();
    const std::uint64_t n = cloud.points.size();
    // Written as a negation so that a NaN radius is turned away as well.
    if (n == 0 || !(radius > 0) || maxCount == 0) return;
    const float r2 = radius * radius;
    std::vector<Range> ranges;
    std::uint64_t total = 0;
    if (cloud.loadedNodes.empty() || resampled) {
        ranges.push_back({0, std::uint32_t(n)});
        total = n;
    } else {
        for (const LoadedNode& node : cloud.loadedNodes) {
            // A cube exactly at the radius is kept, as the point test includes the bound too.
            // Dropping nodes that start past the array also keeps n - node.first below from
            // wrapping.
            if (node.count == 0 || node.first >= n || cubeDistanceSquared(node, centre) > r2) continue;
            const std::uint32_t count = std::uint32_t(std::min<std::uint64_t>(node.count, n - node.first));
            ranges.push_back({node.first, count});
            total += count;
        }
    }
    // The limit is looked at after a whole range, so a list can overshoot maxCount; the resize at
    // the end trims it.
    auto test = [&](const Range& range, std::vector<std::uint32_t>& into, std::size_t limit) {
        const OctPoint* p = cloud.points.data();
        for (std::uint64_t i = range.first; i < std::uint64_t(range.first) + range.count; ++i) {
            const float dx = p[i].x - centre.x, dy = p[i].y - centre.y, dz = p[i].z - centre.z;
            if (dx * dx + dy * dy + dz * dz <= r2) into.push_back(std::uint32_t(i));  // NaN compares false
        }
        return into.size() >= limit;
    };
    const std::uint64_t threads = parallelWorkerCount(total);
    if (threads <= 1) {
        for (const Range& range : ranges)
            if (test(range, out, maxCount)) break;
    } else {
        // Groups of whole ranges balanced by point count, each searched on a thread of its own.
        const std::uint64_t chunk = (total + threads - 1) / threads;
        std::vector<std::size_t> bounds{0};
        std::uint64_t running = 0;
        for (std::size_t i = 0; i < ranges.size(); ++i) {
            running += ranges[i].count;
            // Closes a group once the running count reaches its share. With 4 threads and ranges
            // of 30, 30 and 40 points, chunk is 25 and the bounds become 0, 1, 2, 3. A range is
            // never split, so a cloud searched as one run ends up in one group.
            if (running >= chunk * bounds.size() && bounds.size() < threads) bounds.push_back(i + 1);
        }
        if (bounds.back() != ranges.size()) bounds.push_back(ranges.size());
        const std::size_t groups = bounds.size() - 1;
        std::vector<std::vector<std::uint32_t>> found(groups);
        parallelFor(groups, groups, [&](std::uint64_t, std::uint64_t begin, std::uint64_t end) {
            // No group knows how many matches the groups before it will find, so none may stop
            // early.
            for (std::uint64_t g = begin; g < end; ++g)
                for (std::size_t i = bounds[g]; i < bounds[g + 1]; ++i) test(ranges[i], found[g], SIZE_MAX);
        });
        std::size_t sum = 0;
        for (const auto& f : found) sum += f.size();
        out.reserve(std::min(maxCount, sum));
        // Joining in group order makes the first maxCount matches the same as in the serial
        // search.
        for (const auto& f : found) {
            out.insert(out.end(), f.begin(), f.end());
            if (out.size() >= maxCount) break;
        }
    }
    if (out.size() > maxCount) out.resize(maxCount);
}

void pointPositionsWithinRadius(const LoadedOctree& cloud, const glm::vec3& centre, float radius,
                                std::vector<glm::vec3>& out, std::size_t maxCount, bool resampled)
{
    // Kept per thread so that repeated searches reuse its memory.
    thread_local std::vector<std::uint32_t> indices;
    pointsWithinRadius(cloud, centre, radius, indices, maxCount, resampled);
    out.clear();
    out.reserve(indices.size());
    for (const std::uint32_t i : indices) out.push_back({cloud.points[i].x, cloud.points[i].y, cloud.points[i].z});
}

bool fitPlane(std::span<const glm::vec3> points, glm::vec3& centroid, glm::vec3& normal)
{
    const std::size_t n = points.size();
    if (n < 8) return false;
    double c[3] = {0, 0, 0};
    for (const glm::vec3& p : points)
        for (int a = 0; a < 3; ++a) c[a] += p[a];
    for (double& v : c) v /= double(n);
    double xx = 0, xy = 0, xz = 0, yy = 0, yz = 0, zz = 0;
    for (const glm::vec3& p : points) {
        const double x = p.x - c[0], y = p.y - c[1], z = p.z - c[2];
        xx += x * x;
        xy += x * y;
        xz += x * z;
        yy += y * y;
        yz += y * z;
        zz += z * z;
    }
    for (double* v : {&xx, &xy, &xz, &yy, &yz, &zz}) *v /= double(n);
    // The candidates are the rows of the covariance's cofactor matrix. For points on a plane they
    // are all parallel to the normal, and the one with the largest determinant is the most
    // reliable. For points in z = 0 only detZ is nonzero, which gives (0, 0, 1).
    const double detX = yy * zz - yz * yz, detY = xx * zz - xz * xz, detZ = xx * yy - xy * xy;
    const double candidates[3][3] = {{detX, xz * yz - xy * zz, xy * yz - xz * yy},
                                     {xz * yz - xy * zz, detY, xy * xz - yz * xx},
                                     {xy * yz - xz * yy, xy * xz - yz * xx, detZ}};
    const double dets[3] = {detX, detY, detZ};
    double sum[3] = {0, 0, 0};
    for (int k = 0; k < 3; ++k) {
        double w = dets[k] * dets[k];
        // Parallel rows may point opposite ways; flipping the weight stops them cancelling out.
        // The squared determinant lets the strongest row dominate.
        if (sum[0] * candidates[k][0] + sum[1] * candidates[k][1] + sum[2] * candidates[k][2] < 0) w = -w;
        for (int a = 0; a < 3; ++a) sum[a] += candidates[k][a] * w;
    }
    const double length = std::sqrt(sum[0] * sum[0] + sum[1] * sum[1] + sum[2] * sum[2]);
    // Points on one line make all three determinants vanish. The negated test also catches NaN,
    // and the outputs are not written on failure.
    if (!(length >= 1e-30)) return false;
    centroid = glm::vec3(float(c[0]), float(c[1]), float(c[2]));
    normal = glm::vec3(float(sum[0] / length), float(sum[1] / length), float(sum[2] / length));
    return true;
}

SymmetricEigen symmetricEigen3(const std::array<double, 6>& m)
{
    Eigen::Matrix3d a;
    a << m[0], m[1], m[2], m[1], m[3], m[4], m[2], m[4], m[5];
    const Eigen::SelfAdjointEigenSolver<Eigen::Matrix3d> solver(a);
    SymmetricEigen out;
    for (int k = 0; k < 3; ++k) {  // the solver gives the values in ascending order
        out.values[std::size_t(k)] = solver.eigenvalues()[k];
        Eigen::Vector3d v = solver.eigenvectors().col(k);
        if (v.norm() > 1e-30) v.normalize();
        // Column k of the solver's matrix becomes vectors[k]. For a covariance matrix, vectors[0]
        // is thus the direction of least spread.
        for (int a2 = 0; a2 < 3; ++a2) out.vectors[std::size_t(k)][std::size_t(a2)] = v[a2];
    }
    return out;
}

}  // namespace zelt
