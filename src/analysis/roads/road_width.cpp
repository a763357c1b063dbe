#include "analysis/roads/road_width.h"
#include "analysis/roads/edge_smoothing.h"
#include "analysis/roads/upper_median.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace zelt::roads {

namespace {

// A rise has to show at this share of a window's stations to be the road's side there: seen at one station in
// four along 31 m, it is a line, not a bump.
constexpr double kLineShare = 0.25;
constexpr int kLineLeast = 4;
// An even lane surface: its samples' tone keeps within this of the road's own (of the points' 0..255) ...
constexpr double kLaneSpread = 6;
// ... and the ground beside it is brighter by more than this for kLaneVerge metres on.
constexpr double kLaneContrast = 10;
constexpr double kLaneVerge = 1.0;

// The offsets (samples) at which the ground begins to rise as a road's side does, per station: a rise that stays
// low (within maxAbove over its first riseWindow) and not a car or a wall standing on the road.
std::vector<std::vector<int>> sideRises(const std::vector<std::vector<double>>& riseHeight, double maxAbove, int reach)
{
    std::vector<std::vector<int>> onsets(riseHeight.size());
    for (std::size_t i = 0; i < riseHeight.size(); ++i) {
        const std::vector<double>& h = riseHeight[i];
        for (std::size_t k = 0; k < h.size(); ++k) {
            if (std::isnan(h[k]) || (k > 0 && !std::isnan(h[k - 1]))) continue;
            bool low = true;
            const std::size_t end = std::min(h.size(), k + std::size_t(reach));
            for (std::size_t j = k; j < end && !std::isnan(h[j]); ++j) low = low && h[j] <= maxAbove;
            if (low) onsets[i].push_back(int(k));
        }
    }
    return onsets;
}

}  // namespace

void carryRoadWidth(std::vector<std::vector<double>>& costs, const std::vector<std::vector<double>>& riseHeight,
                    const std::vector<std::uint8_t>& atJunction, const Params& p)
{
    const std::size_t n = costs.size();
    if (n < 3 || costs[0].empty()) return;
    const int N = int(costs[0].size());
    const int cv = int(std::max(1L, std::lround(p.riseWindow / p.cellSize)));
    // A station with anything but seen road from this far inside the line out to a riseWindow past it found a side
    // of its own there (or could not see): its verdicts stand.
    const int own = std::max(2, cv / 2);
    const long b = smoothingHalfWindow(p);
    const std::vector<std::vector<int>> onsets = sideRises(riseHeight, p.maxAbove, cv);
    std::vector<int> support(static_cast<std::size_t>(N));
    std::vector<std::uint8_t> mark(static_cast<std::size_t>(N));
    std::vector<int> near, lines(n, -1);
    for (std::size_t i = 0; i < n; ++i) {
        const std::size_t from = std::size_t(std::max(0L, long(i) - b)), to = std::min(n - 1, i + std::size_t(b));
        // Stations of the window with a rise beginning at each offset, give or take a sample.
        std::fill(support.begin(), support.end(), 0);
        for (std::size_t j = from; j <= to; ++j) {
            std::fill(mark.begin(), mark.end(), 0);
            for (int k : onsets[j])
                for (int m = std::max(0, k - 1); m <= std::min(N - 1, k + 1); ++m) mark[std::size_t(m)] = 1;
            for (int k = 0; k < N; ++k) support[std::size_t(k)] += mark[std::size_t(k)];
        }
        const int need = std::max(kLineLeast, int(std::ceil(kLineShare * double(to - from + 1))));
        int line = -1;
        for (int k = 1; k < N && line < 0; ++k)
            if (support[std::size_t(k)] >= need) line = k;
        if (line < 0) continue;
        // The best supported offset just past the first one that is supported enough, then the middle of the
        // onsets round it.
        for (int k = line + 1; k <= std::min(N - 1, line + 2); ++k)
            if (support[std::size_t(k)] > support[std::size_t(line)]) line = k;
        near.clear();
        for (std::size_t j = from; j <= to; ++j)
            for (int k : onsets[j])
                if (std::abs(k - line) <= 1) near.push_back(k);
        lines[i] = upperMedian(near);
    }
    // Across a stretch where the side shows too seldom, or only far beyond the line round it (the far side of the
    // field beside a lane), the line runs on from the stretches before and after it when they agree, for up to two
    // windows' length: as one draws a road on across a yard or a field.
    for (std::size_t i = 1; i < n; ++i) {
        const int before = lines[i - 1];
        auto off = [&](std::size_t k) { return lines[k] < 0 || lines[k] > before + cv; };
        if (before < 0 || !off(i)) continue;
        std::size_t j = i;
        while (j < n && off(j)) ++j;
        if (j < n && j - i <= std::size_t(4 * b + 2) && std::abs(lines[j] - before) <= 2)
            for (std::size_t k = i; k < j; ++k)
                lines[k] = int(std::lround(before + double(lines[j] - before) * double(k - i + 1) / double(j - i + 1)));
        i = j;
    }
    for (std::size_t i = 0; i < n; ++i) {
        const int line = lines[i];
        // At a junction the flat ground beyond the side is the other road's.
        if (line < 0 || atJunction[i]) continue;
        bool flat = true;
        for (int k = std::max(0, line - own); k < std::min(N, line + cv) && flat; ++k)
            flat = costs[i][std::size_t(k)] == 0;
        if (!flat) continue;
        for (int k = line; k < std::min(N, line + cv); ++k) costs[i][std::size_t(k)] = 1;
    }
}

int laneSurfaceEnd(const std::vector<double>& intensity, double surface, const std::vector<double>& costs, int start,
                   const Params& p)
{
    const int n = int(intensity.size());
    auto tone = [&](int k) { return intensity[std::size_t(k)] - surface; };
    const int run = std::max(2, int(std::lround(kLaneVerge / double(p.cellSize))));
    for (int k = std::max(0, start); k + run < n; ++k) {
        // Only brighter ground: returns through leaves come back weaker, so a lane under trees reads darker.
        bool brighter = k > start;
        for (int j = k; j < k + run && brighter; ++j)
            // Where a rise, a kerb or something standing ends the road, the verdicts already place its side.
            brighter = costs[std::size_t(j)] == 0 && tone(j) > kLaneContrast;
        // Ground as bright as a painted line or a kerb within two metres is the ordinary change of surface that a
        // sealed road's verdicts already read, not a field's.
        for (int j = k; j < std::min(n, k + 2 * run) && brighter; ++j) brighter = !(tone(j) > p.intensityContrast);
        if (brighter) return k;
        // The lane must be seen, even, from its centre to its end: under a crown the few returns that reach the
        // ground tell no tone. (NaN fails too: an unknown tone is no even surface.)
        if (!(std::abs(tone(k)) <= kLaneSpread) || costs[std::size_t(k)] != 0) return -1;
    }
    return -1;
}

void endLanesAtTheirSurface(std::vector<std::vector<double>>& costs, std::vector<int>& laneEnd,
                            const std::vector<std::uint8_t>& painted, const Params& p)
{
    const std::size_t n = costs.size();
    const int cv = int(std::max(1L, std::lround(p.riseWindow / p.cellSize)));
    const long b = smoothingHalfWindow(p);
    // A sealed road's edge line shows along most of it; a line read at a station here and there is a bright strip.
    std::vector<int> paintedBefore(n + 1, 0);
    for (std::size_t i = 0; i < n; ++i) paintedBefore[i + 1] = paintedBefore[i] + painted[i];
    for (std::size_t i = 0; i < n; ++i) {
        const std::size_t from = std::size_t(std::max(0L, long(i) - b)), to = std::min(n - 1, i + std::size_t(b));
        const int lines = paintedBefore[to + 1] - paintedBefore[from];
        if (lines >= std::max(kLineLeast, int(std::ceil(kLineShare * double(to - from + 1))))) laneEnd[i] = -1;
    }
    for (std::size_t i = 0; i < n; ++i)
        for (int k = std::max(0, laneEnd[i]); laneEnd[i] >= 0 && k < std::min(int(costs[i].size()), laneEnd[i] + cv); ++k)
            costs[i][std::size_t(k)] = std::max(costs[i][std::size_t(k)], 1.0);
}

}  // namespace zelt::roads
