/*
 * Thins point clouds and derives normals and distances from them on top of VoxelHash. The sampling
 * functions all go through voxelSampleIndices, which picks points by index; the others copy
 * coordinates and tags for those indices. estimateNormals and nearestDistances take a finished
 * hash, which they only read, and split their points over engineParallelFor, so the workers share
 * the hash but write to separate output entries. The normals come out with an arbitrary sign, so
 * orientNormalsToward has to run after a cloud's normals are filled in.
 */
#include "registration/voxel_sampling.h"

#include <algorithm>
#include <cmath>
#include <unordered_set>

#include "registration/reg_threads.h"

namespace zelt {

// Keeps the first visited point whose voxel key is new, so the result depends on the order of the
// points but is the same on each run.
void voxelSampleIndices(const std::vector<float>& xyz, double voxel, std::size_t cap, std::vector<std::uint32_t>& out)
{
    out.clear();
    const std::size_t n = xyz.size() / 3;
    if (n == 0 || cap == 0) return;
    // Integer division makes the stride: 1,000,000 points with a cap of 10,000 give 1,000,000 /
    // 30,000 = 33, so 30,304 points are visited. Small clouds get stride 1 and are visited whole.
    const std::size_t stride = std::max<std::size_t>(1, n / std::max<std::size_t>(1, 3 * cap));
    // Written so that a NaN voxel also fails the comparison and falls back to 1e-4, as zero and
    // negative sizes do.
    const double inverse = 1.0 / (voxel >= 1e-4 ? voxel : 1e-4);
    std::unordered_set<std::uint64_t> seen;
    seen.reserve(std::min<std::size_t>(n / stride + 16, 4194304));
    for (std::size_t i = 0; i < n; i += stride) {
        if (std::isnan(xyz[3 * i])) continue;
        // The key is empty for a NaN y or z, an infinity or a cell beyond the key range, and such
        // points are dropped here.
        const auto key = voxelKey(xyz[3 * i], xyz[3 * i + 1], xyz[3 * i + 2], inverse);
        if (key && seen.insert(*key).second) out.push_back(std::uint32_t(i));
    }
    if (out.size() <= cap) return;
    std::vector<std::uint32_t> thinned;
    thinned.reserve(cap);
    // The step is above 1 here, so the truncated positions rise strictly and no index is taken
    // twice: 10 kept with a cap of 4 gives step 2.5 and positions 0, 2, 5 and 7.
    const double step = double(out.size()) / double(cap);
    for (double at = 0; thinned.size() < cap && std::size_t(at) < out.size(); at += step)
        thinned.push_back(out[std::size_t(at)]);
    out.swap(thinned);
}

void voxelSampleTagged(const std::vector<float>& xyz, double voxel, std::size_t cap, std::vector<float>& out,
                       const std::vector<std::uint8_t>& tagsIn, std::vector<std::uint8_t>& tagsOut)
{
    std::vector<std::uint32_t> kept;
    voxelSampleIndices(xyz, voxel, cap, kept);
    // The outputs are emptied before xyz and tagsIn are read again, so they must be different
    // vectors from the inputs.
    out.clear();
    tagsOut.clear();
    out.reserve(kept.size() * 3);
    tagsOut.reserve(kept.size());
    for (const std::uint32_t i : kept) {
        out.insert(out.end(), xyz.begin() + 3 * std::size_t(i), xyz.begin() + 3 * std::size_t(i) + 3);
        tagsOut.push_back(i < tagsIn.size() ? tagsIn[i] : 0);
    }
}

void voxelSample(const std::vector<float>& xyz, double voxel, std::size_t cap, std::vector<float>& out)
{
    std::vector<std::uint8_t> noTags;
    voxelSampleTagged(xyz, voxel, cap, out, {}, noTags);
}

namespace {

// Eigenvector of the smallest eigenvalue of the covariance c (xx, yy, zz, xy, xz, yz) by inverse iteration.
void smallestEigenvector(const double c[6], double v[3])
{
    // Multiplying by the inverse stretches each eigenvector's share by 1/eigenvalue, so the
    // smallest one takes over. With variances (4, 4, 1) on the axes, z gains a factor of 4 over x
    // and y in each pass.
    const double a = c[0], b = c[1], f = c[2], xy = c[3], xz = c[4], yz = c[5];
    // Adjugate of the symmetric matrix [[a, xy, xz], [xy, b, yz], [xz, yz, f]].
    const double m00 = b * f - yz * yz, m01 = xz * yz - xy * f, m02 = xy * yz - xz * b;
    const double m11 = a * f - xz * xz, m12 = xy * xz - a * yz, m22 = a * b - xy * xy;
    const double det = a * m00 + xy * m01 + xz * m02;
    // All three components are non-zero, so the start has a share along each axis and can converge
    // to the normal of an axis-aligned floor or wall.
    v[0] = 0.3;
    v[1] = 0.5;
    v[2] = 0.8;
    for (int iteration = 0; iteration < 12; ++iteration) {
        if (std::fabs(det) < 1e-30) return;
        const double w0 = (m00 * v[0] + m01 * v[1] + m02 * v[2]) / det;
        const double w1 = (m01 * v[0] + m11 * v[1] + m12 * v[2]) / det;
        const double w2 = (m02 * v[0] + m12 * v[1] + m22 * v[2]) / det;
        const double length = std::sqrt(w0 * w0 + w1 * w1 + w2 * w2);
        if (length < 1e-300) return;
        v[0] = w0 / length;
        v[1] = w1 / length;
        v[2] = w2 / length;
    }
}

}  // namespace

void estimateNormals(const std::vector<float>& xyz, const VoxelHash& index, double radius, std::vector<float>& normals)
{
    const std::size_t n = xyz.size() / 3;
    normals.assign(n * 3, 0.0f);
    // Points the index left out (NaN, out of its range) have no neighbours: (0, 0, 1) like too few.
    for (std::size_t i = 0; i < n; ++i) normals[3 * i + 2] = 1.0f;
    // The queries go in the index's own cell order and read the neighbours from its packed copy, so that
    // neighbouring queries share cells in the cache; each point's normal is what a query in file order gives.
    const bool packed = index.source == &xyz && index.pointIndex.size() <= n;
    const std::size_t queries = packed ? index.pointIndex.size() : n;
    const float* cells = index.pointXyz.data();
    engineParallelFor(queries, [&](std::size_t first, std::size_t end, unsigned) {
        std::vector<std::uint32_t> neighbours;
        for (std::size_t q = first; q < end; ++q) {
            // Workers write only the three floats of their own i, which needs no lock as long as
            // pointIndex names no source point twice.
            const std::size_t i = packed ? index.pointIndex[q] : q;
            const float* at = packed ? cells + 3 * q : &xyz[3 * i];
            neighbours.clear();
            if (packed) index.withinPositions(at[0], at[1], at[2], radius, neighbours);
            else index.within(at[0], at[1], at[2], radius, neighbours);
            // neighbours holds packed positions in one mode and source indices in the other, so
            // the coordinates must be read from the matching array.
            const float* from = packed ? cells : xyz.data();
            // A point that is in the index finds itself at distance 0 and counts as one of the
            // five.
            if (neighbours.size() < 5) continue;
            double mean[3] = {0, 0, 0};
            for (const std::uint32_t j : neighbours)
                for (int k = 0; k < 3; ++k) mean[k] += from[3 * std::size_t(j) + k];
            for (double& m : mean) m /= double(neighbours.size());
            // The 1e-9 on the diagonal keeps the determinant, in exact arithmetic, at 1e-27 or
            // more even for coplanar neighbours, above the 1e-30 at which smallestEigenvector
            // stops. The sums are not divided by the count, as scaling does not change the
            // eigenvectors.
            double c[6] = {1e-9, 1e-9, 1e-9, 0, 0, 0};
            for (const std::uint32_t j : neighbours) {
                const double dx = from[3 * std::size_t(j)] - mean[0], dy = from[3 * std::size_t(j) + 1] - mean[1],
                             dz = from[3 * std::size_t(j) + 2] - mean[2];
                c[0] += dx * dx;
                c[1] += dy * dy;
                c[2] += dz * dz;
                c[3] += dx * dy;
                c[4] += dx * dz;
                c[5] += dy * dz;
            }
            double v[3];
            smallestEigenvector(c, v);
            for (int k = 0; k < 3; ++k) normals[3 * i + k] = float(v[k]);
        }
    });
}

void nearestDistances(const std::vector<float>& xyz, const VoxelHash& other, double radius, std::vector<float>& out,
                      const std::atomic<std::uint8_t>* cancel)
{
    const std::size_t n = xyz.size() / 3;
    out.assign(n, -1.0f);
    engineParallelFor(n, [&](std::size_t first, std::size_t end, unsigned) {
        for (std::size_t i = first; i < end; ++i) {
            // Counting from the chunk's own start makes each chunk test the flag before its first
            // point. After a cancel, -1 can also mean "not reached", so a caller has to look at
            // the flag to tell the two apart.
            if ((i - first) % 4096 == 0 && cancel && cancel->load(std::memory_order_relaxed)) return;
            if (std::isnan(xyz[3 * i])) continue;
            float d2 = 0;
            // The returned index decides, not d2, because d2 holds radius^2 when nothing was
            // found.
            if (other.nearest(xyz[3 * i], xyz[3 * i + 1], xyz[3 * i + 2], radius, &d2) != kNoVoxelPoint)
                out[i] = std::sqrt(d2);
        }
    });
}

void orientNormalsToward(MwCloud& cloud, const std::array<double, 3>& viewpoint)
{
    if (std::isnan(viewpoint[0]) || std::isnan(viewpoint[1]) || std::isnan(viewpoint[2])) return;
    const std::size_t n = std::min(cloud.points.size(), cloud.normals.size()) / 3;
    for (std::size_t i = 0; i < n; ++i) {
        const float* p = &cloud.points[3 * i];
        float* normal = &cloud.normals[3 * i];
        double facing = 0;
        // The sign of the dot product with the direction to the viewpoint decides: viewpoint (0,
        // 0, 2), point (0, 0, 0) and normal (0, 0, -1) give -2, so the normal becomes (0, 0, 1). A
        // zero or NaN product leaves it as it is.
        for (int a = 0; a < 3; ++a) facing += (viewpoint[a] - double(p[a])) * double(normal[a]);
        if (facing < 0)
            for (int a = 0; a < 3; ++a) normal[a] = -normal[a];
    }
    cloud.normalsOriented = true;
}

}  // namespace zelt
