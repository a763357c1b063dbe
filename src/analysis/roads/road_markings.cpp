#include "analysis/roads/road_markings.h"
#include "analysis/roads/edge_smoothing.h"
#include "analysis/roads/upper_median.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace zelt::roads {

namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
// How far beyond the change of surface a painted line may reach (its width smeared by the footprint), and how far
// beyond that the verge's own intensity is read.
constexpr double kLineReach = 0.75, kVergeReach = 1.0;
// A bright band beside the road: at least this wide (a painted line alone is narrower); no more of it than this is
// taken as the shoulder, the ground beyond is left to each station's own look.
constexpr double kShoulderLeast = 1.0, kShoulderMost = 2.0;
// Values a median along the chain needs before it tells anything, and the cells read per station and sample.
constexpr std::size_t kLeastValues = 12;
constexpr int kAlong = 4;

// The intensity of the lowest point in the cell under (x, y), markings included; NaN in an empty cell.
double lowestIntensityAt(const HeightGrid& grid, double x, double y)
{
    const std::int32_t cx = grid.cellX(x), cy = grid.cellY(y);
    const HeightTile* t = heightTileAt(grid, floorDiv(cx, kTile), floorDiv(cy, kTile));
    return t ? double(t->lowestIntensity[std::size_t(indexInTile(cx, cy))]) : kNaN;
}

// Where a painted edge line ends at sample k and a shoulder follows it: ground lighter than the road's surface by at
// least half the contrast, though not enough to tell by itself (gravel or grass whose sparse, mixed points and the
// crowns over them dim it towards the asphalt), for at least least samples, from k or from k + 1 (the line is painted
// a little inside the asphalt's side). The sample after the shoulder's first most samples, or -1 when none follows.
template <class MedianAt>
int shoulderAfterLine(const MedianAt& medianAt, double surface, int k, double contrast, int least, int most)
{
    for (const int from : {k, k + 1}) {
        int run = 0;
        while (run < most && medianAt(from + run) - surface >= 0.5 * contrast) ++run;
        if (run >= least) return from + run;
    }
    return -1;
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
    for (std::size_t i = 0; i < n; ++i) {
        const Station& s = stations[i];
        for (int k = startSample[i]; k < N; ++k) {
            const double d = (k + 0.5) * cs;
            const double a = grid.sample(s.x - d * sign * s.dy, s.y + d * sign * s.dx).intensity;
            if (std::abs(a - surface[i]) > p.intensityContrast) {
                out[i].first = k;
                break;
            }
        }
    }
    // Per station and sample, the cells' own intensities: kAlong cells spread over the station's stretch of road,
    // since most cells of an airborne survey hold no point. Read when first asked for (kUnread till then): only a
    // few samples beyond the surface's change ever are.
    constexpr double kUnread = -1;
    std::vector<std::vector<double>> cells(n, std::vector<double>(std::size_t(N) * kAlong, kUnread));
    auto cellAt = [&](std::size_t i, int k, int m) {
        double& a = cells[i][std::size_t(k) * kAlong + std::size_t(m)];
        if (a == kUnread) {
            const Station& s = stations[i];
            const double d = (k + 0.5) * cs, t = ((m + 0.5) / kAlong - 0.5) * double(p.stationStep);
            a = lowestIntensityAt(grid, s.x - d * sign * s.dy + t * s.dx, s.y + d * sign * s.dx + t * s.dy);
        }
        return a;
    };
    // Along the chain, over the window the road's surface is read over: one station's cells are too few and too
    // noisy to tell a painted line from the verge. The surface's change (where each station's own look meets it)
    // wanders by a sample or two from station to station, so the strip is looked for beyond its median.
    const long b = smoothingHalfWindow(p);
    std::vector<double> v;
    std::vector<double> profile(static_cast<std::size_t>(line));
    auto gather = [&](std::size_t from, std::size_t to, int k0, int k1) {
        v.clear();
        for (std::size_t i = from; i <= to; ++i)
            for (int k = std::max(k0, 0); k < std::min(k1, N); ++k)
                for (int m = 0; m < kAlong; ++m)
                    if (const double a = cellAt(i, k, m); !std::isnan(a)) v.push_back(a);
        return v.size() >= kLeastValues;
    };
    // A gravel shoulder along a kerbless road is often about as wide as the opening that takes painted lines out
    // of the intensity layer, and a verge's sparse, mixed intensities open to their darkest: the layer then reads
    // the shoulder as dark as the asphalt and the road seems to run on. Along the chain the cells' own intensities
    // still show it: from the first sample that is no longer the road's surface, a band brighter than the road for
    // at least kShoulderLeast, or a painted edge line and a shoulder only somewhat lighter than the road after it.
    // Stations whose own look saw the surface change only beyond it take the band's start, and the band is not road.
    const int least = std::max(2, int(std::lround(kShoulderLeast / cs)));
    const int most = std::max(least, int(std::lround(kShoulderMost / cs)));
    std::vector<int> ownFirst(n);
    for (std::size_t i = 0; i < n; ++i) ownFirst[i] = out[i].first;
    for (std::size_t i = 0; i < n; ++i) {
        if (std::isnan(surface[i])) continue;
        const std::size_t from = std::size_t(std::max(0L, long(i) - b)), to = std::min(n - 1, i + std::size_t(b));
        auto medianAt = [&](int k) { return gather(from, to, k, k + 1) ? upperMedian(v) : kNaN; };
        int start = -1, end = -1;
        for (int k = startSample[i]; k < N && end < 0; ++k) {
            const double a = medianAt(k);
            if (std::isnan(a)) break;
            if (a - surface[i] > p.intensityContrast) {
                if (start < 0) start = k;
                if (k + 1 - start >= most) end = k + 1;  // a wide verge: its first metres are enough
            } else if (start >= 0 && k - start >= least) {
                end = k;
            } else if (std::abs(a - surface[i]) > p.intensityContrast) {
                break;  // darker ground: the surface ends there, not at a bright band
            } else if (start >= 0 && k - start <= line) {
                // A narrow bright strip: an edge line when a lighter shoulder follows it, else a painted line on the
                // road (a lane line) with road beyond it, and the look goes on.
                end = shoulderAfterLine(medianAt, surface[i], k, p.intensityContrast, least, most);
                if (end < 0) start = -1;
            } else {
                start = -1;  // a narrow bright strip (a painted line) with road beyond it: look on
            }
        }
        if (end < 0) continue;
        // A station that sees the surface change within the band needs no help from the cells.
        if (end - start < least || out[i].first < end) continue;
        out[i].first = out[i].shoulderStart = start;
        out[i].shoulderEnd = end;
    }
    for (std::size_t i = 0; i < n; ++i) {
        if (out[i].first >= N || std::isnan(surface[i])) continue;
        const std::size_t from = std::size_t(std::max(0L, long(i) - b)), to = std::min(n - 1, i + std::size_t(b));
        v.clear();
        for (std::size_t k = from; k <= to; ++k)
            if (out[k].first < N) v.push_back(out[k].first);
        const int change = int(upperMedian(v));
        // The strip is looked for from a sample inward of that median too: against a verge as bright as a line,
        // the surface's change is read on the line's outer half as often as on its inner one.
        const int lineFrom = std::max(startSample[i], change - 1);
        if (lineFrom >= change + line) continue;
        profile.assign(std::size_t(change + line - lineFrom), 0.0);
        bool told = true;
        for (int j = 0; j < int(profile.size()) && told; ++j)
            if ((told = gather(from, to, lineFrom + j, lineFrom + j + 1))) profile[std::size_t(j)] = upperMedian(v);
        if (!told || !gather(from, to, change + line, change + reach)) continue;
        const double verge = upperMedian(v);
        const double peak = *std::max_element(profile.begin(), profile.end());
        // A line is brighter than the road and than the verge after it; a verge that only brightens outward (a
        // shoulder, grass) has no such strip, and the surface's change stays the road's edge.
        const double margin = std::max(0.25 * (verge - surface[i]), 0.25 * p.intensityContrast);
        if (!(peak - surface[i] > p.intensityContrast) || !(peak - verge > margin)) continue;
        // The strip reaches its last sample brighter than halfway from the verge to the line, and ends within a
        // line's reach: a brighter band that goes on (a shoulder before darker ground) is no line. A station whose
        // own change lies well inside the strip's start met something else there, not the line.
        int lineEnd = lineFrom;
        for (int j = 0; j < int(profile.size()); ++j)
            if (profile[std::size_t(j)] > 0.5 * (peak + verge)) lineEnd = lineFrom + j + 1;
        if (lineEnd == change + line) continue;
        // A station whose own change lies just inward of the line, where the cells along the chain still read the
        // road's surface, saw the line spread a cell inward by the opened layer: the line is where the cells show it.
        int lineStart = lineFrom;
        while (!(profile[std::size_t(lineStart - lineFrom)] > 0.5 * (peak + verge))) ++lineStart;
        if (out[i].first == lineStart - 1 && out[i].first < change - 1 && gather(from, to, lineStart - 1, lineStart) &&
            std::abs(upperMedian(v) - surface[i]) <= p.intensityContrast)
            out[i].first = lineStart;
        if (out[i].first >= change - 1) out[i].lineWidth = std::max(0, lineEnd - out[i].first);
        // An edge line is painted a little inside the carriageway's edge: the sample just past it straddles the
        // asphalt's side, and the shoulder is taken to begin after it.
        if (out[i].shoulderEnd > 0 && out[i].lineWidth > 0)
            out[i].shoulderStart = std::min(out[i].shoulderEnd, out[i].first + out[i].lineWidth + 1);
    }
    // Without a painted line in front of it the band may as well be the carriageway's own lighter side (a
    // patch, a worn strip): such a station keeps what its own look saw.
    for (std::size_t i = 0; i < n; ++i)
        if (out[i].shoulderEnd > 0 && out[i].lineWidth == 0) out[i].first = ownFirst[i], out[i].shoulderStart = out[i].shoulderEnd = 0;
    return out;
}

}  // namespace zelt::roads
