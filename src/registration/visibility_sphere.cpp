#include "registration/visibility_sphere.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace zelt {

namespace {

constexpr float kUnseen = 1e30f;

}  // namespace

void VisibilitySphere::build(const float* first, std::size_t count, std::size_t strideBytes,
                             const std::array<double, 3>& at, double degrees, std::size_t cap)
{
    binDegrees = degrees >= 0.05 ? degrees : 0.05;
    origin = at;
    azimuthBins = std::max(16, int(std::lround(360.0 / binDegrees)));
    elevationBins = std::max(8, int(std::lround(180.0 / binDegrees)));
    ranges.assign(std::size_t(azimuthBins) * elevationBins, kUnseen);
    seenBins = 0;
    reliable = false;
    if (!first || strideBytes < 12 || std::isnan(at[0]) || std::isnan(at[1]) || std::isnan(at[2])) return;
    const std::size_t step = std::max<std::size_t>(1, count / std::max<std::size_t>(1, cap));
    const auto* bytes = reinterpret_cast<const unsigned char*>(first);
    for (std::size_t i = 0; i < count; i += step) {
        float p[3];
        std::memcpy(p, bytes + i * strideBytes, sizeof p);
        if (std::isnan(p[0])) continue;
        double range = 0;
        int a = 0, e = 0;
        if (!binOf(p[0] - at[0], p[1] - at[1], p[2] - at[2], range, a, e) || range < 0.3) continue;
        float& seen = ranges[std::size_t(a) * elevationBins + e];
        seen = std::min(seen, float(range));
    }
    seenBins = std::uint64_t(std::count_if(ranges.begin(), ranges.end(), [](float v) { return v < 1e29f; }));
    reliable = seenBins >= 2000;
}

void VisibilitySphere::buildFromXyz(const std::vector<float>& xyz, const std::array<double, 3>& at, double degrees,
                                    std::size_t cap)
{
    build(xyz.empty() ? nullptr : xyz.data(), xyz.size() / 3, 12, at, degrees, cap);
}

bool VisibilitySphere::binOf(double dx, double dy, double dz, double& range, int& azimuthBin, int& elevationBin) const
{
    range = std::sqrt(dx * dx + dy * dy + dz * dz);
    if (!(range >= 1e-6) || azimuthBins <= 0 || elevationBins <= 0) return false;
    double azimuth = std::atan2(dy, dx);
    if (azimuth < 0) azimuth += 2 * M_PI;
    const double elevation = std::asin(std::clamp(dz / range, -1.0, 1.0));
    azimuthBin = std::clamp(int(azimuthBins / (2 * M_PI) * azimuth), 0, azimuthBins - 1);
    elevationBin = std::clamp(int((elevation + M_PI / 2) * elevationBins / M_PI), 0, elevationBins - 1);
    return true;
}

template <typename Visit>
bool VisibilitySphere::forNeighbours(double dx, double dy, double dz, Visit&& visit) const
{
    double range = 0;
    int a = 0, e = 0;
    if (ranges.empty() || !binOf(dx, dy, dz, range, a, e)) return false;
    for (int da = -1; da <= 1; ++da) {
        const int column = (a + da + azimuthBins) % azimuthBins;
        for (int row = std::max(0, e - 1); row <= std::min(elevationBins - 1, e + 1); ++row)
            visit(ranges[std::size_t(column) * elevationBins + row]);
    }
    return true;
}

float VisibilitySphere::rangeAround(double dx, double dy, double dz) const
{
    float best = kUnseen;
    forNeighbours(dx, dy, dz, [&](float r) { best = std::min(best, r); });
    return best;
}

bool VisibilitySphere::probe(double dx, double dy, double dz, double range, double tolerance, float& nearest, bool& match,
                             int& seen) const
{
    nearest = kUnseen;
    match = false;
    seen = 0;
    forNeighbours(dx, dy, dz, [&](float r) {
        if (r > 1e29f) return;
        ++seen;
        nearest = std::min(nearest, r);
        if (std::fabs(double(r) - range) <= tolerance) match = true;
    });
    return seen > 0;
}

FreeSpaceResult freeSpaceViolation(const VisibilitySphere& sphere, const std::vector<float>& xyz,
                                   const std::array<double, 16>& pose, double margin, double relativeMargin,
                                   std::size_t cap)
{
    FreeSpaceResult result;
    const std::size_t n = xyz.size() / 3;
    if (!sphere.reliable || n == 0) return result;
    const std::size_t step = std::max<std::size_t>(1, n / std::max<std::size_t>(1, cap));
    for (std::size_t i = 0; i < n; i += step) {
        const double x = xyz[3 * i], y = xyz[3 * i + 1], z = xyz[3 * i + 2];
        if (std::isnan(x)) continue;
        double d[3];
        for (int k = 0; k < 3; ++k) d[k] = pose[k] * x + pose[4 + k] * y + pose[8 + k] * z + pose[12 + k] - sphere.origin[k];
        const double r = std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
        if (!(r >= 0.5)) continue;
        const double seen = sphere.rangeAround(d[0], d[1], d[2]);
        if (seen > 1e29) continue;
        ++result.tested;
        if (r < seen - (seen * relativeMargin + margin)) ++result.violations;
    }
    if (result.tested > 0) result.share = double(result.violations) / result.tested;
    return result;
}

}  // namespace zelt
