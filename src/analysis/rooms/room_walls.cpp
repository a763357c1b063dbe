// The room's main wall direction from the shape of the wall cells near the origin, the walls that line up
// across each of the two perpendicular families, and their ends carried to the next crossing wall.
#include "analysis/rooms/room_state.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <numeric>

namespace zelt::roomplan {

namespace {

constexpr double kDeg = M_PI / 180.0;

struct Line {
    double x0, y0, dx, dy;
};

// Judges a fit against the family's direction: within about 2 degrees the fit's own direction, else d.
RoomWall judged(const RoomWall& fit, double c, double sn)
{
    RoomWall w = fit;
    // The cross product is the sine of the angle between the unit directions. A fit that agrees is
    // flipped if need be to point along the family, so that t grows the same way on all its walls.
    // Otherwise only the direction is replaced; the fitted base point stays.
    if (std::abs(fit.dy * c - sn * fit.dx) <= 0.035) {
        if (fit.dx * c + fit.dy * sn < 0) w.dx = -fit.dx, w.dy = -fit.dy;
    } else {
        w.dx = c, w.dy = sn;
    }
    return w;
}

std::vector<std::uint32_t> near(const std::vector<PlanPoint>& pts, const RoomWall& line, double within)
{
    std::vector<std::uint32_t> out;
    for (std::uint32_t i = 0; i < pts.size(); ++i)
        if (std::abs(line.distance(pts[i].x, pts[i].y)) <= within) out.push_back(i);
    return out;
}

// Finds the walls running at the given angle (degrees). Points are counted by their offset across
// that direction, so a straight wall shows as a peak; each peak is fitted twice, then cut along
// its length into runs. Accepted runs go to s.walls and are drawn into s.drawnWall.
void wallsOfFamily(RoomState& s, const std::vector<PlanPoint>& pts, int r, double angle)
{
    const RoomGrid& g = s.grid;
    const double cs = g.cellSize;
    const double c = std::cos(angle * kDeg), sn = std::sin(angle * kDeg);
    const double nx = -sn, ny = c;
    // One bin per cell of offset from -r to r, with spare bins at the edges so the sum of three
    // neighbours below stays in range.
    const int bins = 2 * r + 3;
    std::vector<std::uint32_t> hist(std::size_t(bins), 0), smooth(std::size_t(bins), 0);
    for (const PlanPoint& q : pts) {
        // With r 480 and 2.5 cm cells, an offset of 1.01 m falls in bin 40 + 481 = 521, and the
        // bin's centre turns back into 40.5 cells, 1.0125 m.
        const long k = long(std::floor((nx * q.x + ny * q.y) / cs)) + r + 1;
        if (k >= 0 && k < bins) ++hist[std::size_t(k)];
    }
    // A wall lying across a bin border splits its points, so each bin is judged with both
    // neighbours.
    for (int k = 1; k <= 2 * r + 1; ++k) smooth[std::size_t(k)] = hist[std::size_t(k - 1)] + hist[std::size_t(k)] + hist[std::size_t(k + 1)];
    std::vector<int> order(static_cast<std::size_t>(bins));
    std::iota(order.begin(), order.end(), 0);
    std::stable_sort(order.begin(), order.end(), [&](int a, int b) { return smooth[std::size_t(a)] > smooth[std::size_t(b)]; });
    std::vector<std::uint8_t> taken(std::size_t(bins), 0);
    for (int k : order) {
        // The order is by falling count, so no later bin can reach 24 either.
        if (smooth[std::size_t(k)] < 24) break;
        if (taken[std::size_t(k)]) continue;
        // Blocks two bins on each side, even if this peak fails below, so one wall's shoulders are
        // not tried as further walls.
        for (int j = std::max(0, k - 2); j <= std::min(bins - 1, k + 2); ++j) taken[std::size_t(j)] = 1;
        const double offset = (k - r - 1 + 0.5) * cs;
        RoomWall line;
        line.x0 = offset * nx, line.y0 = offset * ny, line.dx = c, line.dy = sn;
        std::vector<std::uint32_t> first = near(pts, line, 2 * cs);
        if (first.size() < 24) continue;
        line = judged(fitWallLine(pts, first), c, sn);
        // The first fit used the rough bin line and 2 cells either side; now that the line sits
        // better, 3 cells gather the wall's points for the final fit and for its runs.
        std::vector<std::uint32_t> second = near(pts, line, 3 * cs);
        if (second.size() < 24) continue;
        line = judged(fitWallLine(pts, second), c, sn);
        std::vector<double> t;
        t.reserve(second.size());
        for (std::uint32_t i : second) t.push_back(line.param(pts[i].x, pts[i].y));
        std::sort(t.begin(), t.end());
        // Runs where the wall really is: a wide gap ends one, and so does a door-wide one with no wall above.
        std::size_t a = 0;
        while (a < t.size()) {
            std::size_t b = a + 1;
            while (b < t.size()) {
                const double gap = t[b] - t[b - 1];
                // With the default 3 m limit, a gap of 1 m never ends a run, one of 2 m does
                // unless a lintel is found above it, and one of 3.5 m always does.
                if (gap > s.p.maxWallGap || (gap > 1.2 && !lintelAbove(g, s.underCeiling, line, t[b - 1], t[b]))) break;
                ++b;
            }
            // [a, b) is the run
            if (b - a > 24) {
                // Trims a small stray group from each end: if fewer than 12 points lie before the
                // first gap over 0.5 m, the run starts after it, and likewise at the far end. Only
                // the outermost such gap is looked at.
                std::size_t first0 = a, last = b - 1;
                for (std::size_t j = a + 1; j <= last; ++j)
                    if (t[j] - t[j - 1] > 0.5) {
                        if (j - a < 12) first0 = j;
                        break;
                    }
                for (std::size_t j = last; j > first0; --j)
                    if (t[j] - t[j - 1] > 0.5) {
                        if (last - j + 1 < 12) last = j - 1;
                        break;
                    }
                const double length = t[last] - t[first0];
                const std::size_t m = last - first0 + 1;
                // Length and point density are judged after the trimming: at 2.5 cm cells a 4 m
                // run needs 40 points.
                if (length >= s.p.minWallLength && double(m) >= length * 0.25 / cs) {
                    RoomWall w = line;
                    w.t0 = t[first0], w.t1 = t[last];
                    w.pointCount = std::int32_t(m);
                    w.aligned = true;
                    s.walls.push_back(w);
                    // The line is drawn across the gaps inside the run too, so findOpenFloor
                    // cannot flood out through a doorway there. settleWalls also uses it to tell
                    // which wall cells are explained.
                    drawCellLine(g, s.drawnWall, w.x0 + w.t0 * w.dx, w.y0 + w.t0 * w.dy, w.x0 + w.t1 * w.dx,
                                 w.y0 + w.t1 * w.dy);
                    ++s.r.histogramWalls;
                }
            }
            a = b;
        }
    }
}

// Carries each wall end on to the nearest crossing wall, so that corners hidden from the scanner
// are shut for the floor fill. Walls are changed in place, so later ones are tested against ends
// already moved.
void closeCorners(RoomState& s)
{
    std::vector<RoomWall>& walls = s.walls;
    for (std::size_t i = 0; i < walls.size(); ++i)
        for (int sign : {-1, 1}) {
            RoomWall& w = walls[i];
            const double t = sign < 0 ? w.t0 : w.t1;
            const double ex = w.x0 + t * w.dx, ey = w.y0 + t * w.dy;
            double best = 1e30;
            for (std::size_t j = 0; j < walls.size(); ++j) {
                if (j == i) continue;
                const RoomWall& o = walls[j];
                // Walls less than 30 degrees apart do not count as crossing.
                if (std::abs(w.dx * o.dy - w.dy * o.dx) < 0.5) continue;
                const auto p = w.intersect(o);
                if (!p) continue;
                // How far the crossing lies beyond this end, outward positive for both ends: with
                // t1 at 4 and a crossing at 4.6, e is 0.6 and t1 becomes 4.6. Up to 1.3 m is
                // bridged. A crossing up to 5 cm inside the end counts as reached, and the wall is
                // not shortened.
                const double e = ((p->first - ex) * w.dx + (p->second - ey) * w.dy) * sign;
                const double along = o.param(p->first, p->second);
                if (e >= -0.05 && e <= 1.3 && along >= o.t0 - 0.3 && along <= o.t1 + 0.3) best = std::min(best, e);
            }
            if (best < 1e29) {
                if (best > 0) {
                    drawCellLine(s.grid, s.drawnWall, ex, ey, ex + sign * best * w.dx, ey + sign * best * w.dy);
                    if (sign < 0) w.t0 -= best;
                    else w.t1 += best;
                }
                continue;
            }
            // No crossing: link to the nearest end of a parallel wall offset from this one (a jog).
            double nearest = 0.6, lx = 0, ly = 0;
            bool found = false;
            for (std::size_t j = 0; j < walls.size(); ++j) {
                if (j == i) continue;
                const RoomWall& o = walls[j];
                if (std::abs(w.dx * o.dy - w.dy * o.dx) > 0.05) continue;
                for (double ot : {o.t0, o.t1}) {
                    const double px = o.x0 + ot * o.dx, py = o.y0 + ot * o.dy;
                    const double dist = std::hypot(px - ex, py - ey);
                    if (dist > 0.03 && dist < nearest) nearest = dist, lx = px, ly = py, found = true;
                }
            }
            // Only cells are drawn for a jog; neither wall's t0 or t1 changes.
            if (found) drawCellLine(s.grid, s.drawnWall, ex, ey, lx, ly);
        }
}

}  // namespace

// Each small block of wall cells votes for a direction, the winner is refined, and walls are then
// sought along it and at right angles to it. drawnWall is sized first, as the later stages read it
// even when no direction is found.
void findAlignedWalls(RoomState& s)
{
    const RoomGrid& g = s.grid;
    const int h = s.half;
    s.drawnWall.assign(g.cells(), 0);
    // Clamped to the half size so that the loops over h - r to h + r stay inside the grid.
    const int r = int(std::min<long>(std::lround(s.p.wallPointRadius / g.cellSize), h));
    std::vector<PlanPoint> pts;
    for (int row = h - r; row <= h + r; ++row)
        for (int col = h - r; col <= h + r; ++col)
            if (s.wallCell[g.index(col, row)] && (col - h) * (col - h) + (row - h) * (row - h) <= r * r)
                pts.push_back({g.centreX(col), g.centreY(row)});

    std::array<double, 90> bins{};
    for (int row = h - r; row <= h + r; row += 2)
        for (int col = h - r; col <= h + r; col += 2) {
            if (!s.wallCell[g.index(col, row)]) continue;
            int n = 0;
            double sx = 0, sy = 0;
            std::array<std::pair<int, int>, 81> block;
            for (int dy = -4; dy <= 4; ++dy)
                for (int dx = -4; dx <= 4; ++dx)
                    if (g.contains(col + dx, row + dy) && s.wallCell[g.index(col + dx, row + dy)])
                        block[std::size_t(n++)] = {dx, dy}, sx += dx, sy += dy;
            if (n < 6) continue;
            const double mx = sx / n, my = sy / n;
            double sxx = 0, syy = 0, sxy = 0;
            for (int k = 0; k < n; ++k) {
                const double ax = block[std::size_t(k)].first - mx, ay = block[std::size_t(k)].second - my;
                sxx += ax * ax, syy += ay * ay, sxy += ax * ay;
            }
            // The hypot is the difference of the block's two principal spreads and sxx + syy their
            // sum, so a block votes only if one spread is at least three times the other. Corners
            // and blobs mostly fall out here.
            if (std::hypot(sxx - syy, 2 * sxy) < (sxx + syy) / 2) continue;
            // The long axis of the block, folded into 0 to 90 degrees so that both perpendicular
            // families vote in the same bin.
            const double a = std::fmod(std::atan2(2 * sxy, sxx - syy) / 2 / kDeg + 360.0, 90.0);
            bins[std::size_t(std::min(89, int(a)))] += 1;
        }
    int bestI = 0;
    double bestS = -1;
    for (int i = 0; i < 90; ++i) {
        const double sum = bins[std::size_t((i + 89) % 90)] + bins[std::size_t(i)] + bins[std::size_t((i + 1) % 90)];
        if (sum > bestS) bestS = sum, bestI = i;
    }
    // With too few votes s.walls stays empty and dominantDirection keeps its -1; settleWalls can
    // still find walls by sampling.
    if (bestS < 20) return;
    double weighted = 0, total = 0;
    for (int k = -3; k <= 3; ++k) {
        const double b = bins[std::size_t((bestI + k + 90) % 90)];
        weighted += k * b, total += b;
    }
    // Bin i covers i to i + 1 degrees, hence the 0.5. Votes of 10, 30 and 20 in bins 29 to 31 give
    // 30.5 + 10/60, about 30.67. The total cannot be 0, as the peak holds at least 20 votes.
    const double theta = bestI + 0.5 + weighted / total;
    s.r.dominantDirection = theta;
    wallsOfFamily(s, pts, r, theta);
    wallsOfFamily(s, pts, r, theta + 90);
    // The whole-degree bins of small blocks place the direction only to about half a degree; the walls just
    // fitted along it, each through its many points, place it better: their mean turn from it, by points.
    double turn = 0, weight = 0;
    for (const RoomWall& w : s.walls) {
        // The turn is folded into -45 to 45, so both families add up: with theta 30.5 a wall at
        // 121 degrees counts as +0.5.
        double d = std::fmod(std::atan2(w.dy, w.dx) / kDeg - theta + 720.0, 90.0);
        if (d > 45) d -= 90;
        turn += d * w.pointCount, weight += w.pointCount;
    }
    if (weight > 0) s.r.dominantDirection = theta + turn / weight;
    // Has to wait for both families, since a wall's crossings lie in the other one.
    closeCorners(s);
}

}  // namespace zelt::roomplan
