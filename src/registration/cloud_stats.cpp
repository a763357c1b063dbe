/*
 * Measures and thins clouds held as flat x, y, z triples, from which other code can take scales
 * and a free-space model. Stray removal and centroids both group points by hashed cell key, one
 * counting per cell and the other averaging. The range sphere instead bins points by direction
 * from the origin, so its input must be in the scanner's own frame. No state is kept between
 * calls; results go to the return value or the caller's output.
 */
#include "registration/cloud_stats.h"

#include <algorithm>
#include <cmath>
#include <unordered_map>

#include "cloud/features/kd_tree.h"
#include "registration/voxel_hash.h"

namespace zelt {

namespace {

// Empty when the point has no valid cell, so callers test the result before using it.
std::optional<std::uint64_t> cellKey(const std::vector<float>& xyz, std::size_t i, double inverseCell)
{
    return voxelKey(xyz[3 * i], xyz[3 * i + 1], xyz[3 * i + 2], inverseCell);
}

}  // namespace

double robustExtent(const std::vector<float>& xyz)
{
    const std::size_t n = xyz.size() / 3;
    if (n < 32) return 1.0;
    // Strides only from 40000 points up: 50000 points give stride 2 and 25000 samples per axis,
    // while 39999 are all read.
    const std::size_t stride = n / 20000 >= 2 ? n / 20000 : 1;
    double sum = 0;
    std::vector<float> values;
    for (int axis = 0; axis < 3; ++axis) {
        values.clear();
        for (std::size_t i = 0; i < n; i += stride) values.push_back(xyz[3 * i + axis]);
        const std::size_t m = values.size();
        const auto lo = values.begin() + m * 3 / 100;
        std::nth_element(values.begin(), lo, values.end());
        // Copied now because the second nth_element reorders the whole vector and may move another
        // value to this position.
        const double low = *lo;
        const auto hi = values.begin() + std::min(m * 97 / 100, m - 1);
        std::nth_element(values.begin(), hi, values.end());
        const double extent = std::max(0.0, double(*hi) - low);
        sum += extent * extent;
    }
    return std::max(0.001, std::sqrt(sum));
}

std::int32_t removeStrayPoints(const std::vector<float>& xyz, double cell, std::int32_t minCount, std::vector<float>& out)
{
    // Cleared before xyz is read, so out must not be the same vector as xyz.
    out.clear();
    const std::size_t n = xyz.size() / 3;
    if (n == 0 || !(cell > 0) || minCount < 2) {
        out = xyz;
        return std::int32_t(n);
    }
    const double inverse = 1.0 / cell;
    std::unordered_map<std::uint64_t, std::int32_t> counts;
    counts.reserve(n / 8 + 64);
    for (std::size_t i = 0; i < n; ++i)
        if (const auto key = cellKey(xyz, i, inverse)) ++counts[*key];
    std::int32_t kept = 0;
    for (std::size_t i = 0; i < n; ++i) {
        const auto key = cellKey(xyz, i, inverse);
        // A first pass has already counted the whole cloud, so a cell's early points are judged by
        // its final count.
        if (!key || counts[*key] < minCount) continue;
        out.insert(out.end(), xyz.begin() + 3 * i, xyz.begin() + 3 * i + 3);
        ++kept;
    }
    return kept;
}

void voxelCentroids(const std::vector<float>& xyz, double voxel, std::vector<float>& out)
{
    out.clear();
    const std::size_t n = xyz.size() / 3;
    if (n == 0 || !(voxel > 0)) {
        out = xyz;
        return;
    }
    struct Sums {
        double x = 0, y = 0, z = 0;
        std::size_t count = 0;
    };
    std::unordered_map<std::uint64_t, std::size_t> slotOf;
    slotOf.reserve(n / 4 + 64);
    std::vector<Sums> sums;
    const double inverse = 1.0 / voxel;
    for (std::size_t i = 0; i < n; ++i) {
        const auto key = cellKey(xyz, i, inverse);
        if (!key) continue;
        // The map stores an index into sums rather than the sums themselves, which keeps the
        // output order independent of hash order.
        const auto [at, added] = slotOf.try_emplace(*key, sums.size());
        if (added) sums.emplace_back();
        Sums& s = sums[at->second];
        s.x += xyz[3 * i];
        s.y += xyz[3 * i + 1];
        s.z += xyz[3 * i + 2];
        ++s.count;
    }
    out.reserve(sums.size() * 3);
    for (const Sums& s : sums) {
        const double count = double(s.count);
        out.insert(out.end(), {float(s.x / count), float(s.y / count), float(s.z / count)});
    }
}

void buildRangeSphere(RangeSphere& sphere, const std::vector<float>& xyz, double binDegrees)
{
    // For 2 degrees this gives 180 by 90 bins; very coarse requests still get at least 16 by 8.
    const int a = std::max(16, int(360.0 / binDegrees));
    const int e = std::max(8, int(180.0 / binDegrees));
    sphere.azimuthBins = a;
    sphere.elevationBins = e;
    sphere.binDegrees = binDegrees;
    sphere.ranges.assign(std::size_t(a) * e, 1e30f);
    for (std::size_t i = 0; i < xyz.size() / 3; ++i) {
        const double x = xyz[3 * i], y = xyz[3 * i + 1], z = xyz[3 * i + 2];
        const double r = std::sqrt(x * x + y * y + z * z);
        // The negated test also skips NaN ranges; points nearer than 0.05 have no dependable
        // direction.
        if (!(r >= 0.05) || !std::isfinite(r)) continue;
        double azimuth = std::atan2(y, x);
        if (azimuth < 0) azimuth += 2 * M_PI;
        // A point straight up gives exactly e, one past the last bin, hence the clamp.
        const int elevation = std::clamp(int((std::asin(std::clamp(z / r, -1.0, 1.0)) + M_PI / 2) * e / M_PI), 0, e - 1);
        const int bin = std::min(a - 1, int(a / (2 * M_PI) * azimuth));
        float& seen = sphere.ranges[std::size_t(bin) * e + elevation];
        seen = std::min(seen, float(r));
    }
    const auto covered = std::count_if(sphere.ranges.begin(), sphere.ranges.end(), [](float v) { return v < 1e29f; });
    sphere.centred = double(covered) / double(sphere.ranges.size()) > 0.12;
}

}  // namespace zelt
