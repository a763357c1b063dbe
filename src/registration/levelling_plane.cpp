/*
 * Finds the dominant near-level plane low in a cloud and the rotation that makes it horizontal.
 * fitLevellingPlane first guesses a floor height, cuts a thin slab around it, and searches the
 * slab with RANSAC. A least-squares fit then refines the normal, a median sets the offset, and
 * support and extent decide whether the plane counts as found. levellingRotation uses only the
 * normal of the result, so callers should look at found before applying it.
 */
#include "registration/levelling_plane.h"

#include <algorithm>
#include <cmath>
#include <optional>
#include <random>

#include "cloud/features/kd_tree.h"
#include "registration/cloud_stats.h"
#include "registration/knn_normals.h"
#include "registration/rigid_pose.h"

namespace zelt {

namespace {

// Floor height from the height histogram of level voxel normals below the scanner, at 4, 8 or 16 m.
std::optional<double> floorBelowScanner(const std::vector<float>& xyz)
{
    const std::size_t n = xyz.size() / 3;
    // Tries the smallest disc first and widens it when there are too few points, voxels or level
    // normals, or no clear peak.
    for (const double radius : {4.0, 8.0, 16.0}) {
        std::vector<float> near;
        for (std::size_t i = 0; i < n; ++i) {
            const float x = xyz[3 * i], y = xyz[3 * i + 1], z = xyz[3 * i + 2];
            if (double(x) * x + double(y) * y <= radius * radius && z >= -8 && z <= 0.5f)
                near.insert(near.end(), {x, y, z});
        }
        if (near.size() / 3 < 4000) continue;
        std::vector<float> voxels;
        // One centroid per voxel evens out the density, so the histogram weighs covered area
        // rather than the many points close to the scanner.
        voxelCentroids(near, 0.1, voxels);
        const std::size_t m = voxels.size() / 3;
        if (m < 400) continue;
        KdTree tree;
        tree.build(voxels.data(), int(m));
        std::vector<float> normals(m * 3, 0.0f);
        estimateNormalsKnn(m, {16, &voxels, &tree, &normals, {0, 0, 0}});
        int bins[85] = {};
        int counted = 0;
        for (std::size_t i = 0; i < m; ++i) {
            const float z = voxels[3 * i + 2];
            if (std::fabs(normals[3 * i + 2]) < 0.95f || z > -0.15f) continue;
            // Bins of 0.1 starting at -8: a height of -1.73 gives 6.27 / 0.1, so bin 62.
            const int bin = int((z + 8.0f) / 0.1f);
            if (bin < 0 || bin > 84) continue;
            ++bins[bin];
            ++counted;
        }
        if (counted < 60) continue;
        // Sums three neighbouring bins, so a floor lying across a bin edge is not split. The
        // strict comparison keeps the lowest peak on a tie. The result is the centre of the middle
        // bin: 62 gives 62.5 * 0.1 - 8 = -1.75.
        int best = -1, bestSum = -1;
        for (int l = 1; l <= 83; ++l) {
            const int sum = bins[l - 1] + bins[l] + bins[l + 1];
            if (sum > bestSum) bestSum = sum, best = l;
        }
        if (bestSum >= 20) return (best + 0.5) * 0.1 - 8;
    }
    return std::nullopt;
}

struct Sample {
    double x, y, z;
};

double dot(const std::array<double, 3>& n, const Sample& p) { return n[0] * p.x + n[1] * p.y + n[2] * p.z; }

}  // namespace

LevellingPlane fitLevellingPlane(const std::vector<float>& xyz, double spacing)
{
    const std::size_t n = xyz.size() / 3;
    LevellingPlane plane;
    if (n < 500) return plane;
    float lo[3] = {1e30f, 1e30f, 1e30f}, hi[3] = {-1e30f, -1e30f, -1e30f};
    for (std::size_t i = 0; i < n; ++i)
        for (int a = 0; a < 3; ++a) lo[a] = std::min(lo[a], xyz[3 * i + a]), hi[a] = std::max(hi[a], xyz[3 * i + a]);
    // The origin is taken as the scanner's position only if the cloud reaches past it on both
    // sides in x and y and also lies below it.
    const bool centred = lo[0] < -0.5f && hi[0] > 0.5f && lo[1] < -0.5f && hi[1] > 0.5f && lo[2] < 0;

    std::optional<double> floor = centred ? floorBelowScanner(xyz) : std::nullopt;
    // Fallback from the second percentile of the heights, which ignores a few stray low points.
    // The 0.2 shifts the slab upward, so it runs from 0.15 below that height to 0.55 above it.
    if (!floor) {
        std::vector<float> z(n);
        for (std::size_t i = 0; i < n; ++i) z[i] = xyz[3 * i + 2];
        std::nth_element(z.begin(), z.begin() + n / 50, z.end());
        floor = double(z[n / 50]) + 0.2;
    }
    std::vector<std::size_t> slab;
    for (std::size_t i = 0; i < n; ++i) {
        const double x = xyz[3 * i], y = xyz[3 * i + 1], z = xyz[3 * i + 2];
        // In a centred cloud the slab also stays within 10 of the origin horizontally.
        if (z > *floor - 0.35 && z < *floor + 0.35 && (!centred || x * x + y * y <= 100)) slab.push_back(i);
    }
    if (slab.size() < 300) return plane;
    // Thins large slabs evenly. The integer division means 45000 points give a stride of 3 and
    // 15000 samples, while 29999 still give a stride of 1.
    const std::size_t stride = slab.size() <= 15000 ? 1 : slab.size() / 15000;
    std::vector<Sample> samples;
    for (std::size_t s = 0; s < slab.size(); s += stride)
        samples.push_back({xyz[3 * slab[s]], xyz[3 * slab[s] + 1], xyz[3 * slab[s] + 2]});
    if (samples.size() < 100) return plane;

    // The inlier distance follows the point spacing but never drops below 0.01.
    const double t = std::max(0.01, 3 * spacing);
    // The fixed seed makes the draws repeatable, so the same cloud gives the same plane with a
    // given standard library.
    std::mt19937 random(12345);
    std::uniform_int_distribution<std::size_t> pick(0, samples.size() - 1);
    std::array<double, 3> best{0, 0, 1};
    double bestD = 0;
    int bestCount = 0;
    for (int draw = 0; draw < 400; ++draw) {
        const Sample &p1 = samples[pick(random)], &p2 = samples[pick(random)], &p3 = samples[pick(random)];
        const double ux = p2.x - p1.x, uy = p2.y - p1.y, uz = p2.z - p1.z;
        const double vx = p3.x - p1.x, vy = p3.y - p1.y, vz = p3.z - p1.z;
        std::array<double, 3> normal{uy * vz - uz * vy, uz * vx - ux * vz, ux * vy - uy * vx};
        const double length = std::sqrt(normal[0] * normal[0] + normal[1] * normal[1] + normal[2] * normal[2]);
        // The same sample can be drawn twice, and three samples can lie on a line; both leave a
        // cross product near zero and no usable normal.
        if (length < 1e-9) continue;
        for (double& v : normal) v /= length;
        // Rejects planes tilted more than about 32 degrees from level.
        if (std::fabs(normal[2]) < 0.85) continue;
        const double d = -dot(normal, p1);
        int count = 0;
        for (const Sample& p : samples) count += std::fabs(dot(normal, p) + d) < t;
        if (count > bestCount) bestCount = count, best = normal, bestD = d;
    }
    if (bestCount < 80) return plane;

    std::vector<const Sample*> near;
    // Twice the inlier distance, so the refinement can use samples that the three-point plane
    // narrowly missed.
    for (const Sample& p : samples)
        if (std::fabs(dot(best, p) + bestD) < 2 * t) near.push_back(&p);
    // Least squares z = a x + b y + c over the samples near the RANSAC plane.
    double sxx = 0, sxy = 0, sx = 0, syy = 0, sy = 0, syz = 0, sxz = 0, sz = 0;
    for (const Sample* p : near) {
        sxx += p->x * p->x, sxy += p->x * p->y, sx += p->x, syy += p->y * p->y, sy += p->y;
        sxz += p->x * p->z, syz += p->y * p->z, sz += p->z;
    }
    const double count = double(near.size());
    // Determinant of the 3 x 3 normal equations, solved by Cramer's rule. It approaches zero when
    // the samples lie along a line in x and y; the RANSAC normal is then kept.
    const double det = sxx * (syy * count - sy * sy) - sxy * (sxy * count - sy * sx) + sx * (sxy * sy - syy * sx);
    std::array<double, 3> normal = best;
    if (near.size() > 50 && std::fabs(det) >= 1e-15) {
        const double a = (sxz * (syy * count - sy * sy) - sxy * (syz * count - sy * sz) + sx * (syz * sy - syy * sz)) / det;
        const double b = (sxx * (syz * count - sz * sy) - sxz * (sxy * count - sy * sx) + sx * (sxy * sz - syz * sx)) / det;
        normal = {-a, -b, 1};
    }
    const double length = std::sqrt(normal[0] * normal[0] + normal[1] * normal[1] + normal[2] * normal[2]);
    for (double& v : normal) v /= length;
    // Turned upward before the offsets are taken, so normal and offset agree in sign.
    if (normal[2] < 0)
        for (double& v : normal) v = -v;

    // The median offset along the refined normal resists the outliers that the wider band lets in.
    // The band is not empty here, because at least 80 samples lay within t of the RANSAC plane.
    std::vector<double> offsets;
    for (const Sample* p : near) offsets.push_back(dot(normal, *p));
    std::nth_element(offsets.begin(), offsets.begin() + offsets.size() / 2, offsets.end());
    const double offset = offsets[offsets.size() / 2];

    double x0 = 1e300, x1 = -1e300, y0 = 1e300, y1 = -1e300;
    int support = 0;
    // Support is recounted over all samples, since the refined plane may have moved away from the
    // RANSAC one.
    for (const Sample& p : samples) {
        if (std::fabs(dot(normal, p) - offset) > t) continue;
        ++support;
        x0 = std::min(x0, p.x), x1 = std::max(x1, p.x), y0 = std::min(y0, p.y), y1 = std::max(y1, p.y);
    }
    plane.normal = normal;
    plane.offset = offset;
    plane.support = support;
    // The shorter side of the bounding box, so a strip 10 long and 1 wide has a span of 1 and is
    // refused below.
    plane.span = support > 0 ? std::min(x1 - x0, y1 - y0) : 0;
    plane.inlierShare = double(support) / double(samples.size());
    plane.found = support >= 300 && plane.span >= 1.5 && normal[2] > 0.85;
    return plane;
}

std::array<double, 9> levellingRotation(const LevellingPlane& plane)
{
    const auto& n = plane.normal;
    const double s = std::sqrt(n[0] * n[0] + n[1] * n[1]);
    const double c = std::clamp(n[2], -1.0, 1.0);
    // With no horizontal part the axis is undefined and the division by s would fail. An upward
    // normal needs no turn; a downward one gets a half turn about x.
    if (s < 1e-9) {
        if (c >= 0) return {1, 0, 0, 0, 1, 0, 0, 0, 1};
        return {1, 0, 0, 0, -1, 0, 0, 0, -1};
    }
    const double angle = std::atan2(s, c);
    return rotationFromVector({n[1] / s * angle, -n[0] / s * angle, 0});
}

}  // namespace zelt
