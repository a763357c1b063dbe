#include "analysis/roads/kerb_line.h"
#include "analysis/roads/edge_smoothing.h"

#include <algorithm>
#include <cmath>

namespace zelt::roads {

namespace {

// The kerb line's offsets are read to this step.
constexpr double kBin = 0.05;
// Inward of the line the cells lie at the road's level over this width; outward they stand a kerb's height over
// this one (a kerb's face is sharp: a bank reaches that height only further out).
constexpr double kInside = 0.75, kOutside = 0.5;
// Cells on either side that a line needs, and the shares of them that must agree.
constexpr int kLeastCells = 6;
constexpr double kInsideShare = 0.75, kOutsideShare = 0.6;
// How far before a kerb its step spreads into sparse cells.
constexpr double kSmear = 0.5;
// How near the kerb what hides the road reaches.
constexpr double kAgainstKerb = 1.0;
// How far apart the lines before and after a stretch without one may lie for the line to run on across it.
constexpr double kLineAgree = 0.2;

// The road's cross fall over its first 2 m beyond from, through the ground at the road's level only: the roof of a
// car parked there, or a crown's low leaves, would tilt it.
double roadCrossFall(const HeightGrid& grid, const Station& s, int sign, int samples, int from, double level, const Params& p)
{
    const double cs = p.cellSize, nx = -s.dy * sign, ny = s.dx * sign;
    std::vector<double> d, h;
    for (int k = from; k < samples && (k - from) * cs < 2; ++k) {
        const double dk = (k + 0.5) * cs;
        const double r = grid.sample(s.x + dk * nx, s.y + dk * ny).ground - level;
        if (r >= -p.maxDrop && r <= p.maxAbove) d.push_back(dk - from * cs), h.push_back(r);
    }
    double a = 0, b = 0;
    if (d.size() < 5 || !fitLine(d, h, 5, a, b)) return 0;
    return std::clamp(b, -0.1, 0.1);
}

}  // namespace

KerbProfile kerbProfile(const HeightGrid& grid, const Station& s, int sign, int samples, int from, double level,
                        double surface, const Params& p)
{
    KerbProfile out;
    const double crossFall = roadCrossFall(grid, s, sign, samples, from, level, p);
    out.hidden.assign(std::size_t(samples), 0);
    out.level.assign(std::size_t(samples), 0);
    const double cs = p.cellSize, d0 = from * cs;
    const double nx = -s.dy * sign, ny = s.dx * sign;
    const double coverHeight = std::max(p.maxAbove, p.objectHeight);
    std::int32_t lastX = 0, lastY = 0;
    bool any = false;
    for (int k = from; k < samples; ++k) {
        const double d = (k + 0.5) * cs;
        const double x = s.x + d * nx, y = s.y + d * ny;
        const std::int32_t cx = grid.cellX(x), cy = grid.cellY(y);
        const HeightTile* t = heightTileAt(grid, floorDiv(cx, kTile), floorDiv(cy, kTile));
        const double lowest = t ? double(t->lowest[std::size_t(indexInTile(cx, cy))]) : NAN;
        const double plane = level + crossFall * (d - d0);
        const double own = lowest - plane;
        if (!std::isnan(own) && (!any || cx != lastX || cy != lastY)) {
            const double ox = grid.originX + (cx + 0.5) * grid.cellSize - s.x, oy = grid.originY + (cy + 0.5) * grid.cellSize - s.y;
            out.offset.push_back(float(ox * nx + oy * ny));
            out.height.push_back(float(own));
            const float intensity = t->lowestIntensity[std::size_t(indexInTile(cx, cy))];
            out.roadSurface.push_back(std::abs(intensity - surface) > p.intensityContrast ? 0 : 1);
        }
        lastX = cx, lastY = cy, any = true;
        const HeightGrid::Sample smp = grid.sample(x, y);
        const double r = smp.ground - plane;
        // Whatever the surface of a crown or a car, it hides the road's.
        out.hidden[std::size_t(k)] = std::isnan(r) || r > p.maxAbove ||
                                     (p.objectHeight > 0 && smp.upper - smp.ground < p.objectHeight && r <= coverHeight);
        const bool atLevel = (own <= p.edgeRise && own >= -p.maxDrop) || (std::isnan(own) && r < 2 * p.edgeRise && r >= -p.maxDrop);
        out.level[std::size_t(k)] = atLevel && !(std::abs(smp.intensity - surface) > p.intensityContrast);
    }
    return out;
}

std::vector<double> carryKerbLine(const std::vector<double>& raw, const std::vector<int>& edge,
                                  const std::vector<std::vector<double>>& costs, const std::vector<KerbProfile>& profiles,
                                  const Params& p)
{
    const std::size_t n = raw.size();
    std::vector<double> out = raw;
    if (n == 0) return out;
    const int bins = int(std::ceil(p.maxHalfWidth / kBin)) + 1;
    const int inside = int(std::lround(kInside / kBin)), outside = int(std::lround(kOutside / kBin));
    const long half = smoothingHalfWindow(p);
    // Per bin of offset, the window's cells at the road's level and of its surface (a verge of another surface at
    // that level is neither road nor kerb), at a kerb's height, and those between.
    std::vector<int> level(static_cast<std::size_t>(bins)), kerb(static_cast<std::size_t>(bins)), other(static_cast<std::size_t>(bins));
    // And those standing up to twice maxAbove: a bank rises through them, a footway does not (a car or a crown on
    // it stands higher).
    std::vector<int> high(static_cast<std::size_t>(bins));
    auto count = [&](std::size_t i, int add) {
        const KerbProfile& pr = profiles[i];
        for (std::size_t c = 0; c < pr.offset.size(); ++c) {
            const int b = int(std::floor(pr.offset[c] / kBin));
            if (b < 0 || b >= bins) continue;
            const double h = pr.height[c];
            // Lowest points a little under the road's level (noise, a flight strip set low) are the road's too.
            if (h >= -p.maxDrop && h <= p.edgeRise) level[std::size_t(b)] += pr.roadSurface[c] ? add : 0;
            else if (h >= 2 * p.edgeRise && h <= p.maxAbove) kerb[std::size_t(b)] += add;
            else if (h > p.edgeRise && h < 2 * p.edgeRise) other[std::size_t(b)] += add;
            else if (h > p.maxAbove && h <= 2 * p.maxAbove) high[std::size_t(b)] += add;
        }
    };
    std::vector<int> sumL(std::size_t(bins) + 1), sumK(std::size_t(bins) + 1), sumO(std::size_t(bins) + 1), sumH(std::size_t(bins) + 1);
    const int samples = int(profiles[0].hidden.size());
    const int smear = std::max(1, int(std::lround(kSmear / double(p.cellSize))));
    const int reach = std::max(1, int(std::lround(kAgainstKerb / double(p.cellSize))));
    std::vector<int> line(n, -1);  // per station the kerb line's bin, -1 where none
    std::size_t from = 0, to = 0;  // the window's stations [from, to)
    for (std::size_t i = 0; i < n; ++i) {
        const std::size_t a = std::size_t(std::max(0L, long(i) - half)), b = std::min(n, i + std::size_t(half) + 1);
        for (; to < b; ++to) count(to, 1);
        for (; from < a; ++from) count(from, -1);
        for (int j = 0; j < bins; ++j) {
            sumL[std::size_t(j) + 1] = sumL[std::size_t(j)] + level[std::size_t(j)];
            sumK[std::size_t(j) + 1] = sumK[std::size_t(j)] + kerb[std::size_t(j)];
            sumO[std::size_t(j) + 1] = sumO[std::size_t(j)] + other[std::size_t(j)];
            sumH[std::size_t(j) + 1] = sumH[std::size_t(j)] + high[std::size_t(j)];
        }
        auto span = [](const std::vector<int>& sum, int lo, int hi) { return sum[std::size_t(hi)] - sum[std::size_t(lo)]; };
        // The innermost run of offsets where the cells step up so, and in it the offset that parts them best: a
        // wall or a bank further out is no kerb of this road.
        int best = -1, bestScore = 0;
        for (int j = std::max(inside, int(std::lround(1.0 / kBin))); j + 2 * outside <= bins; ++j) {
            const int lIn = span(sumL, j - inside, j), kIn = span(sumK, j - inside, j), oIn = span(sumO, j - inside, j);
            const int lOut = span(sumL, j, j + outside), kOut = span(sumK, j, j + outside),
                      oOut = span(sumO, j, j + outside) + span(sumH, j, j + outside);
            // Beyond the face the kerb's top or a footway runs on at its height.
            const int e = j + 2 * outside, kFar = span(sumK, j + outside, e);
            const int againstFar = span(sumL, j + outside, e) + span(sumO, j + outside, e) + span(sumH, j + outside, e);
            const bool step = lIn >= kLeastCells && kOut >= kLeastCells && lIn >= kInsideShare * (lIn + kIn + oIn) &&
                              kOut >= kOutsideShare * (lOut + kOut + oOut) && 2 * kFar >= kLeastCells &&
                              kFar >= kOutsideShare * (kFar + againstFar);
            if (!step) {
                if (best >= 0) break;
                continue;
            }
            const int score = lIn + kOut - kIn - oIn - lOut - oOut;
            if (best < 0 || score > bestScore) best = j, bestScore = score;
        }
        line[i] = best;
    }
    // A stretch where the crowns hide the kerb too: the line runs on between the lines before and after it where
    // they agree, over no more than the window.
    for (std::size_t i = 0; i < n;) {
        if (line[i] >= 0) {
            ++i;
            continue;
        }
        std::size_t j = i;
        while (j < n && line[j] < 0) ++j;
        if (i > 0 && j < n && long(j - i) <= 2 * half && std::abs(line[i - 1] - line[j]) * kBin <= kLineAgree)
            for (std::size_t k = i; k < j; ++k)
                line[k] = int(std::lround(line[i - 1] + double(line[j] - line[i - 1]) * double(k - i + 1) / double(j - i + 1)));
        i = j;
    }
    for (std::size_t i = 0; i < n; ++i) {
        if (line[i] < 0 || samples == 0) continue;
        const int best = line[i];
        // The last sample whose centre lies inward of the line.
        const int last = int(std::ceil(best * kBin / double(p.cellSize) - 0.5)) - 1;
        const double target = (last + 0.5) * double(p.cellSize);
        if (last >= samples || !(out[i] < target - 1e-9) || edge[i] >= last) continue;
        // What hides the road stands against the kerb, as a parked car or a crown over it does: an island or a
        // wall with a carriageway beyond it is the road's side.
        bool open = true;
        int lastHidden = edge[i];
        for (int k = std::max(0, edge[i] + 1); k <= last && open; ++k) {
            const std::size_t K = std::size_t(k);
            if (profiles[i].hidden[K]) lastHidden = k;
            open = costs[i][K] == 0 || profiles[i].hidden[K] || profiles[i].level[K];
        }
        open = open && last - lastHidden <= (lastHidden > edge[i] ? reach : smear);
        if (open) out[i] = target;
    }
    return out;
}

}  // namespace zelt::roads
