#include "analysis/roads/road_markings.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace zelt::roads {

namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
// How far beyond the change of surface a painted line may reach (its width smeared by the footprint), and how far
// beyond that the verge's own intensity is read.
constexpr double kLineReach = 0.75, kVergeReach = 1.0;
// Values a median along the chain needs before it tells anything.
constexpr std::size_t kLeastValues = 6;

double upperMedian(std::vector<double>& v)
{
    std::nth_element(v.begin(), v.begin() + long(v.size() / 2), v.end());
    return v[v.size() / 2];
}

// The intensity of the lowest point in the cell under (x, y), markings included; NaN in an empty cell.
double lowestIntensityAt(const HeightGrid& grid, double x, double y)
{
    const std::int32_t cx = grid.cellX(x), cy = grid.cellY(y);
    const HeightTile* t = heightTileAt(grid, floorDiv(cx, kTile), floorDiv(cy, kTile));
    return t ? double(t->lowestIntensity[std::size_t(indexInTile(cx, cy))]) : kNaN;
}

}  // namespace

std::vector<SurfaceChange> surfaceChanges(const HeightGrid& grid, const Params& p, const std::vector<Station>& stations,
                                          const std::vector<double>& surface, const std::vector<int>& startSample,
                                          int N, int sign)
{
    const std::size_t n = stations.size();
    const double cs = p.cellSize;
    std::vector<SurfaceChange> out(n, SurfaceChange{N, 0});
    if (!grid.hasIntensity || !(p.intensityContrast > 0)) return out;
    const int line = std::max(1, int(std::lround(kLineReach / cs)));
    const int reach = line + std::max(2, int(std::lround(kVergeReach / cs)));
    // Per station, the cells' own intensities over the samples from the change outward (NaN past the samples).
    std::vector<std::vector<double>> beyond(n, std::vector<double>(std::size_t(reach), kNaN));
    for (std::size_t i = 0; i < n; ++i) {
        const Station& s = stations[i];
        const double nx = -s.dy * sign, ny = s.dx * sign;
        auto at = [&](int k) { return (k + 0.5) * cs; };
        for (int k = startSample[i]; k < N; ++k) {
            const double a = grid.sample(s.x + at(k) * nx, s.y + at(k) * ny).intensity;
            if (std::abs(a - surface[i]) > p.intensityContrast) {
                out[i].first = k;
                break;
            }
        }
        for (int j = 0; j < reach && out[i].first + j < N; ++j)
            beyond[i][std::size_t(j)] = lowestIntensityAt(grid, s.x + at(out[i].first + j) * nx, s.y + at(out[i].first + j) * ny);
    }
    // Along the chain, over twice the window the road's surface is read over: a few stations' cells are too few
    // and too noisy to tell a painted line from the verge (most cells of an airborne survey hold no point).
    const long b = std::max(1L, std::lround(double(p.medianWindow) / double(p.stationStep)));
    std::vector<double> v;
    std::vector<double> profile(static_cast<std::size_t>(line));
    for (std::size_t i = 0; i < n; ++i) {
        if (out[i].first >= N || std::isnan(surface[i])) continue;
        const std::size_t from = std::size_t(std::max(0L, long(i) - b)), to = std::min(n - 1, i + std::size_t(b));
        bool told = true;
        for (int j = 0; j < line && told; ++j) {
            v.clear();
            for (std::size_t k = from; k <= to; ++k)
                if (const double a = beyond[k][std::size_t(j)]; !std::isnan(a)) v.push_back(a);
            told = v.size() >= kLeastValues;
            if (told) profile[std::size_t(j)] = upperMedian(v);
        }
        v.clear();
        for (std::size_t k = from; k <= to; ++k)
            for (int j = line; j < reach; ++j)
                if (const double a = beyond[k][std::size_t(j)]; !std::isnan(a)) v.push_back(a);
        if (!told || v.size() < kLeastValues) continue;
        const double verge = upperMedian(v);
        const double peak = *std::max_element(profile.begin(), profile.end());
        // A line is brighter than the road and than the verge after it; a verge that only brightens outward (a
        // shoulder, grass) has no such strip, and the surface's change stays the road's edge.
        const double margin = std::max(0.25 * (verge - surface[i]), 0.25 * p.intensityContrast);
        if (!(peak - surface[i] > p.intensityContrast) || !(peak - verge > margin)) continue;
        // The strip reaches its last sample brighter than halfway from the verge to the line.
        for (int j = 0; j < line; ++j)
            if (profile[std::size_t(j)] > 0.5 * (peak + verge)) out[i].lineWidth = j + 1;
    }
    return out;
}

}  // namespace zelt::roads
