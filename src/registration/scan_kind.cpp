/*
 * Sorts a cloud's points into compass sectors around the scanner, one set for steep upward
 * directions and one for those near level, and judges each sector by its lower-quartile distance.
 * Only the share of near ceiling sectors decides the kind; the wall share and far range are
 * reported beside it.
 */
#include "registration/scan_kind.h"

#include <algorithm>
#include <cmath>

namespace zelt {

namespace {

constexpr double kNear = 15.0;

// The value at `position` in ascending order (partial selection).
float selectAt(std::vector<float>& values, std::size_t position)
{
    // Reorders the vector in place, and position must be below its size.
    std::nth_element(values.begin(), values.begin() + position, values.end());
    return values[position];
}

}  // namespace

ScanKindResult classifyIndoorOutdoor(const std::vector<float>& xyz, const std::array<double, 3>& scanner)
{
    ScanKindResult result;
    const std::size_t n = xyz.size() / 3;
    if (n < 1000 || std::isnan(scanner[0]) || std::isnan(scanner[1]) || std::isnan(scanner[2])) return result;
    // Integer division, so 1,000,000 points give a step of 2 and 500,000 points read.
    const std::size_t step = std::max<std::size_t>(1, n / 400000);
    std::vector<float> distances;
    std::vector<std::vector<float>> ceiling(36), horizon(72);
    for (std::size_t i = 0; i < n; i += step) {
        const double dx = xyz[3 * i] - scanner[0], dy = xyz[3 * i + 1] - scanner[1], dz = xyz[3 * i + 2] - scanner[2];
        if (std::isnan(dx) || std::isnan(dy) || std::isnan(dz)) continue;
        const double h = std::sqrt(dx * dx + dy * dy), r = std::sqrt(h * h + dz * dz);
        if (r < 0.5) continue;
        distances.push_back(float(h));
        const double elevation = std::atan2(dz, h) * 180 / M_PI;
        const double f = (std::atan2(dy, dx) * 180 / M_PI + 180) / 360;
        // atan2 can return exactly 180 degrees, making f = 1 and the index 36, which the clamp
        // folds into the last sector.
        if (elevation >= 35 && elevation <= 85)
            ceiling[std::min(35, std::max(0, int(f * 36)))].push_back(float(r));
        else if (elevation >= -5 && elevation <= 20)
            horizon[std::min(71, std::max(0, int(f * 72)))].push_back(float(h));
    }
    if (distances.size() < 100) return result;
    std::vector<float> quartiles;
    for (auto& sector : ceiling) {
        if (sector.size() < 20) continue;
        // With 20 points this takes the sixth smallest, so up to five stray near returns cannot
        // make a sector near.
        const float q = selectAt(sector, sector.size() / 4);
        if (q <= kNear) quartiles.push_back(q);
    }
    int walls = 0;
    for (auto& sector : horizon)
        if (sector.size() >= 20 && selectAt(sector, sector.size() / 4) <= kNear) ++walls;
    result.ceilingRange = quartiles.empty() ? 1e9 : selectAt(quartiles, quartiles.size() / 2);
    result.farRange = selectAt(distances, distances.size() * 98 / 100);
    result.ceilingShare = double(quartiles.size()) / 36;
    result.wallShare = double(walls) / 72;
    result.score = result.ceilingShare - 0.5;
    // Exactly half is not enough: 18 of 36 sectors score 0 and mean outdoor, 19 mean indoor.
    result.kind = result.score > 0 ? kScanIndoor : kScanOutdoor;
    return result;
}

const char* scanKindName(std::int32_t kind)
{
    switch (kind) {
    case kScanIndoor: return "indoor";
    case kScanOutdoor: return "outdoor";
    default: return "unknown";
    }
}

}  // namespace zelt
