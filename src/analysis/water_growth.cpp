// The growth of the water over the cell grid: coverage, the surround test, high land, the seeds and the flood,
// other scans' water, crossing low ground and passing under, the cells next to high land given back, the water
// under tree crowns, islands filled, specks dropped, the box trimmed and the levels filled in.
#include "analysis/water_detect.h"
#include "analysis/water_grid.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <deque>
#include <vector>

namespace zelt::water {

namespace {

// Holds the limits and the queue that the growth steps share. A cell is marked in w.water before
// it is queued, so a flood never queues it twice, and each flood leaves the queue empty, which the
// next step relies on. The steps change the layers of w in place and read what earlier ones left
// there, so they must run in the order growWater calls them.
struct Growth {
    WaterRun& w;
    const Params& p;
    double drift, lowestLevel, highLimit, clearance;
    int rings;
    std::deque<std::size_t> queue;

    explicit Growth(WaterRun& run) : w(run), p(run.p)
    {
        // The part of the gap between the carried level and a cell's own height that is taken up
        // per cell. It scales with the cell, so the level adapts about equally fast over a
        // distance on fine and coarse grids: 0.01 for a cell of 0.5, 0.02 for a cell of 1.
        drift = std::min(w.cell / 50, 1.0);
        // The floor for the whole run, however far the level has drifted down: with level0 10,
        // maxChange 0.5 and tol 0.1 it is 9.4. A negative maxChange counts as 0.
        lowestLevel = w.level0 - std::max<double>(p.maxChange, 0) - w.tol;
        // With level0 10, tol 0.1 and levelStep 0.3 this is 10.4, and 10.2 with levelStep 0. It
        // stays at least tol above level0 + levelStep, the highest start otherDaysWater accepts
        // for a patch.
        highLimit = w.level0 + w.tol + std::max(w.tol, std::max<double>(p.levelStep, 0));
        rings = w.rings();
        clearance = w.clearance();
    }

    // Whether the water at level x may enter the cell, and the level it carries in.
    bool canEnter(std::size_t i, double x, double* carried) const
    {
        // The border ring is outside too, so water never enters the outermost cells.
        if (w.outside[i]) return false;
        switch (w.kind[i]) {
        case 0:
            *carried = x;
            // An empty cell has no height to compare, so the cover and high layers alone decide,
            // and the level passes through unchanged.
            return w.cover[i] && !w.high[i];
        case 1: {
            const double b = w.colourLevel[i];
            // Written as a negation so that a NaN level is refused as well.
            if (!(b <= x + w.tol && b >= lowestLevel)) return false;
            *carried = x + drift * (b - x);
            // Here the level follows the cell both up and down: from 10.00 into a cell at 10.10,
            // with a cell size of 0.5, it becomes 10.001.
            return true;
        }
        default: {
            const double b = w.ground[i];
            if (!(b <= x + w.tol && b >= lowestLevel)) return false;
            // Ground that is neither the water's colour nor vegetation and stands above the water is dry (a sand
            // bar, a flat bank a few centimetres up): the tolerance above the level is for plants lying on the
            // water, and for every cell when the classes are not used.
            if (w.groundFromNonVeg[i] && b > x) return false;
            *carried = x + drift * std::min(b - x, 0.0);
            // Ground may only pull the level down. From 10.00, a cell at 9.90 gives 9.999, while
            // plants at 10.05 leave 10.00; otherwise the water would climb on what stands in it.
            return true;
        }
        }
    }

    void markOutside()
    {
        w.outside.assign(w.cells, 0);
        for (std::size_t i = 0; i < w.cells; ++i)
            w.outside[i] = w.borderRing(i) || w.outsideCell(w.col(i), w.row(i));
    }

    void coverage()
    {
        // Chamfer distances count 3 per cell, so the factor 1.5 makes r half the reach. With
        // emptyReach 10 and a cell of 0.5, r is 30, which is 10 cells or 5 units to each side of a
        // gap.
        const std::int32_t r = std::int32_t(std::lround(std::max<double>(p.emptyReach, 1) * 1.5 / w.cell));
        std::vector<std::uint8_t> has(w.cells);
        for (std::size_t i = 0; i < w.cells; ++i) has[i] = w.kind[i] != 0;
        // Widening the cells with points by r and then shrinking the result by r closes gaps up to
        // about emptyReach wide, while larger holes stay uncovered.
        const std::vector<std::int32_t> d1 = chamferToSet(has, w.columns, w.rows);
        std::vector<std::uint8_t> near(w.cells);
        // With a box, the cells outside it count as near, so that the shrinking does not eat
        // inwards from the edge of the box.
        for (std::size_t i = 0; i < w.cells; ++i) near[i] = d1[i] <= r || (p.hasBox && w.outside[i]);
        const std::vector<std::int32_t> d2 = chamferToUnset(near, w.columns, w.rows);
        w.cover.assign(w.cells, 0);
        // The grid's two-cell margin lies beyond the points' outer edge, yet the closing cannot tell: the grid
        // ends before its widening does. Left covered, it carries the water round the scan's edge.
        for (std::size_t i = 0; i < w.cells; ++i) w.cover[i] = has[i] || (d2[i] > r && (p.hasBox || !w.inMargin(i)));
    }

    // Covers empty cells in gaps too wide for the closing, when points lie within surroundReach in
    // at least six of the eight directions. Each direction is one sweep that passes step counts
    // from cell to cell, so the cost does not grow with the reach inside the grid. It only adds to
    // the cover, so coverage must have run first.
    void surround()
    {
        if (!(p.surroundReach > 0)) return;
        static constexpr int dirs[8][2] = {{1, 0}, {-1, 0}, {0, 1}, {0, -1}, {1, 1}, {-1, -1}, {1, -1}, {-1, 1}};
        std::vector<std::uint8_t> counted(w.cells, 0);
        std::vector<std::int32_t> dist(w.cells, kFar);
        for (const auto& d : dirs) {
            const int dx = d[0], dy = d[1];
            const bool diagonal = dx != 0 && dy != 0;
            const double step = w.cell * (diagonal ? 1.41421356 : 1.0);
            // The reach in steps, where a diagonal step is longer: for a reach of 25 and a cell of
            // 0.5, 50 straight steps but 36 diagonal ones.
            const std::int64_t limit = std::int64_t(std::ceil(p.surroundReach / step));
            const double len = diagonal ? 1.41421356 : 1.0;
            const double ux = dx / len, uy = dy / len;
            for (int rr = 0; rr < w.rows; ++rr) {
                // Rows and columns run along the direction, so the cell one step behind already
                // holds its distance for this sweep. The reverse order would read values left by
                // the previous direction.
                const int r = dy >= 0 ? rr : w.rows - 1 - rr;
                for (int cc = 0; cc < w.columns; ++cc) {
                    const int c = dx >= 0 ? cc : w.columns - 1 - cc;
                    const std::size_t i = w.index(c, r);
                    std::int32_t v;
                    if (w.outside[i]) {
                        v = kFar;
                        // Points beyond the searched area can still surround a gap at its edge.
                        // The ray is followed backwards from the outside cell in half cover cells,
                        // and the first covered spot becomes a step count that the cells further
                        // in continue: a hit at t = 3 with a step of 0.5 gives 6, and the next
                        // empty cell gets 7.
                        if (p.cover) {
                            const double half = p.cover->cellSize / 2;
                            const double x0 = (c + 0.5) * w.cell + w.originX, y0 = (r + 0.5) * w.cell + w.originY;
                            for (double t = 0; t <= p.surroundReach && half > 0; t += half)
                                if (p.cover->isCovered(x0 - ux * t, y0 - uy * t)) {
                                    v = std::int32_t(std::lround(t / step));
                                    break;
                                }
                        }
                    } else if (w.kind[i] != 0) {
                        dist[i] = 0;
                        continue;
                    } else {
                        const int bc = c - dx, br = r - dy;
                        // An unreached neighbour passes on kFar itself rather than kFar + 1, so
                        // the far value stays the same along the whole sweep.
                        if (!w.onGrid(bc, br) || dist[w.index(bc, br)] > kFar - 1)
                            v = kFar;
                        else
                            v = dist[w.index(bc, br)] + 1;
                    }
                    dist[i] = v;
                    if (v <= limit) ++counted[i];
                }
            }
        }
        // Six of eight lets a gap be open on two sides, but not along a straight outer edge, where
        // three directions or more find nothing.
        for (std::size_t i = 0; i < w.cells; ++i)
            if (w.kind[i] == 0 && counted[i] >= 6) w.cover[i] = 1;
    }

    // Marks the land that stands clearly above the water and widens it over the empty cells at its
    // foot, about one unit wide (two rings for a cell of 0.5). Water cannot flood through those
    // empty cells, which would otherwise lead it along walls and banks. giveBackFoot later returns
    // the ones that touch water.
    void highLand()
    {
        w.high.assign(w.cells, 0);
        for (std::size_t i = 0; i < w.cells; ++i)
            w.high[i] = w.kind[i] == 2 && w.ground[i] > highLimit && !w.vegStand[i];
        for (int k = 0; k < rings; ++k) {
            // Each pass reads the old layer and writes a copy, so it adds exactly one ring.
            // Updated in place, the mark would run on along the scan order within a single pass.
            std::vector<std::uint8_t> next = w.high;
            for (std::size_t i = 0; i < w.cells; ++i) {
                if (w.borderRing(i) || w.kind[i] != 0 || w.high[i]) continue;
                for (int n = 0; n < 8; ++n) {
                    std::size_t j;
                    int cost;
                    if (w.neighbour8(i, n, &j, &cost) && w.high[j]) {
                        next[i] = 1;
                        break;
                    }
                }
            }
            w.high.swap(next);
        }
    }

    // Starts the water at the sample's cells and at the given seeds, marking and queueing them
    // together. An empty queue afterwards therefore means that nothing was accepted.
    void seeds()
    {
        for (const OctPoint& s : w.sample) {
            int c, r;
            if (!w.cellOfPoint(s.x, s.y, &c, &r)) continue;
            const std::size_t i = w.index(c, r);
            if (w.outside[i] || w.water[i]) continue;
            // Cells of kind 1 may differ from level0 by three times the tolerance, those of kind 2
            // by one. An empty cell under a sample point is accepted without a height test, even
            // where it is not covered.
            if (w.kind[i] == 1 && !(std::fabs(w.colourLevel[i] - w.level0) <= 3 * w.tol)) continue;
            if (w.kind[i] == 2 && !(std::fabs(w.ground[i] - w.level0) <= w.tol)) continue;
            w.water[i] = 1;
            w.level[i] = float(w.level0);
            queue.push_back(i);
        }
        for (const Seed& s : p.seeds) {
            int c, r;
            if (!w.cellOfPoint(s.x, s.y, &c, &r)) continue;
            const std::size_t i = w.index(c, r);
            double carried;
            // A given seed brings its own level and must pass the same test as flooding water. The
            // cell keeps the seed's level; the carried value is not used.
            if (w.outside[i] || w.water[i] || !canEnter(i, s.level, &carried)) continue;
            w.water[i] = 1;
            w.level[i] = s.level;
            queue.push_back(i);
        }
    }

    // Breadth-first from the queue; mark is the water value given (1, or 2 for provisional water). Returns the
    // cells it took.
    std::vector<std::size_t> flood(std::uint8_t mark = 1)
    {
        std::vector<std::size_t> taken;
        while (!queue.empty()) {
            const std::size_t i = queue.front();
            queue.pop_front();
            for (int k = 0; k < 4; ++k) {
                std::size_t j;
                double carried;
                // Only the four side neighbours are tried, so water cannot slip diagonally between
                // two dry cells that touch at a corner.
                if (!w.neighbour4(i, k, &j) || w.water[j] || !canEnter(j, w.level[i], &carried)) continue;
                w.water[j] = mark;
                w.level[j] = float(carried);
                queue.push_back(j);
                taken.push_back(j);
            }
        }
        return taken;
    }

    // The height at which a cell could be water of another scan; NaN when it has none, which keeps
    // an empty cell from starting a patch.
    float candidateLevel(std::size_t i) const
    {
        if (w.kind[i] == 1) return w.colourLevel[i];
        if (w.kind[i] == 2) return w.hueLevel[i];
        return WaterRun::nan();
    }

    // Other scans' water seen a little higher: up to 50 iterations, each followed by a flood.
    void otherDaysWater()
    {
        // Up to tol the ordinary flood already bridges the difference, so a smaller step would
        // leave nothing to look for.
        if (!(p.levelStep > w.tol)) return;
        const std::size_t minCells = std::max<std::size_t>(std::size_t(p.minPatchArea / (w.cell * w.cell)), 20);
        std::vector<std::uint8_t> checked(w.cells);
        for (int iteration = 0; iteration < 50; ++iteration) {
            // Levels change between iterations, so a patch refused earlier may be tried again.
            // Within one iteration the marks keep a refused patch from being grown again from each
            // of its shore cells.
            std::fill(checked.begin(), checked.end(), 0);
            bool took = false;
            for (std::size_t c = 0; c < w.cells; ++c) {
                if (w.water[c] != 1 || std::isnan(w.level[c])) continue;
                const double L = w.level[c];
                for (int k = 0; k < 4; ++k) {
                    std::size_t n;
                    if (!w.neighbour4(c, k, &n) || w.water[n] || checked[n] || w.outside[n]) continue;
                    const double d = candidateLevel(n);
                    // With L 10.0, level0 10.0, tol 0.1 and levelStep 0.4, a cell at 10.25 starts
                    // a patch, while 10.05 is too close and 10.5 too high. The limit against
                    // level0 stops a chain of patches from climbing step by step.
                    if (std::isnan(d) || !(d - L > w.tol && d - L <= p.levelStep && d <= w.level0 + p.levelStep)) continue;
                    std::vector<std::size_t> patch{n};
                    checked[n] = 1;
                    std::size_t withPoints = 0;
                    double levelSum = 0;
                    for (std::size_t at = 0; at < patch.size(); ++at) {
                        const std::size_t q = patch[at];
                        if (w.kind[q] != 0) ++withPoints, levelSum += candidateLevel(q);
                        for (int m = 0; m < 4; ++m) {
                            std::size_t e;
                            if (!w.neighbour4(q, m, &e) || w.water[e] || checked[e] || w.outside[e]) continue;
                            bool joins;
                            if (w.kind[e] != 0) {
                                // Compared with the patch's first cell, not with the neighbour, so
                                // a gentle slope cannot creep into the patch.
                                const float ce = candidateLevel(e);
                                joins = !std::isnan(ce) && std::fabs(ce - d) <= w.tol;
                            } else {
                                joins = w.cover[e] != 0;
                            }
                            if (!joins) continue;
                            checked[e] = 1;
                            patch.push_back(e);
                        }
                    }
                    // At least a quarter of the minimum must be cells with points, so a patch
                    // cannot consist mainly of covered gaps. The first cell has a level, so
                    // withPoints is at least 1 and the mean is defined.
                    if (patch.size() >= minCells && 4 * withPoints >= minCells) {
                        const float mean = float(levelSum / double(withPoints));
                        for (std::size_t q : patch) {
                            w.water[q] = 1;
                            w.level[q] = mean;
                            queue.push_back(q);
                        }
                        ++w.r.otherDayPatches;
                        took = true;
                    }
                }
            }
            if (!took) break;
            flood();
        }
    }

    bool isObstacle(std::size_t i) const { return w.kind[i] == 2 || (w.kind[i] == 0 && w.high[i] && w.cover[i]); }

    // Carries the water across narrow obstacles to water-like cells beyond. A search by cost
    // leaves the present water through obstacle cells, the cells it reaches are flooded on trial,
    // and a second search from the accepted ones finds which obstacle cells lie on a crossing
    // short enough to become water. Accepted water can start further crossings in the next
    // iteration.
    void crossStrips()
    {
        if (!(p.bridge > 0) && !(p.under > 0)) return;
        const double M = std::max<double>(p.bridge, p.under);
        const int K = std::max(int(std::lround(M / w.cell)), 1);
        // One budget K serves both widths through the cost per cell. With a cell of 0.5, bridge 5
        // and under 20, K is 40, low ground costs 4 and the rest 1, so a crossing spans 10 low
        // cells or 40 others. A width of 0 costs K + 1, which no path can pay.
        const int lowCost = p.bridge > 0 ? std::max(int(std::lroundf(float(M / p.bridge))), 1) : K + 1;
        const int underCost = p.under > 0 ? std::max(int(std::lroundf(float(M / p.under))), 1) : K + 1;
        const std::size_t minBeyond = std::max<std::size_t>(std::size_t(20 / (w.cell * w.cell)), 50);
        auto crossingCost = [&](std::size_t i, double L) {
            return w.kind[i] == 2 && w.ground[i] <= L + clearance ? lowCost : underCost;
        };
        constexpr int kInf = INT_MAX;
        std::vector<int> cost(w.cells), second(w.cells);
        std::vector<float> carried(w.cells);
        // Kept over all iterations, so a place that was refused is not flooded again.
        std::vector<std::uint8_t> tried(w.cells, 0);
        std::vector<std::vector<std::size_t>> buckets(std::size_t(K) + 1);
        for (int iteration = 0; iteration < 12; ++iteration) {
            std::fill(cost.begin(), cost.end(), kInf);
            for (auto& b : buckets) b.clear();
            for (std::size_t i = 0; i < w.cells; ++i) {
                if (w.water[i] != 1) continue;
                for (int k = 0; k < 4; ++k) {
                    std::size_t n;
                    if (w.neighbour4(i, k, &n) && !w.water[n] && !w.outside[n] && isObstacle(n)) {
                        cost[i] = 0;
                        carried[i] = w.level[i];
                        buckets[0].push_back(i);
                        break;
                    }
                }
            }
            std::vector<std::size_t> candidates;
            for (int a = 0; a <= K; ++a)
                for (std::size_t at = 0; at < buckets[std::size_t(a)].size(); ++at) {
                    const std::size_t c = buckets[std::size_t(a)][at];
                    // A cell that was later reached more cheaply stays in its old bucket; this
                    // skips the outdated entry. Costs are at least 1, so the bucket being walked
                    // never grows.
                    if (cost[c] != a) continue;
                    for (int k = 0; k < 4; ++k) {
                        std::size_t n;
                        if (!w.neighbour4(c, k, &n) || w.water[n] || w.outside[n]) continue;
                        double lv;
                        // Only a cell reached from an obstacle (a above 0) is a far side; one that
                        // borders the starting water has not been crossed to.
                        if (a > 0 && !tried[n] && cost[n] == kInf && canEnter(n, carried[c], &lv)) {
                            tried[n] = 1;
                            w.level[n] = float(lv);
                            candidates.push_back(n);
                        } else if (isObstacle(n)) {
                            const int a2 = a + crossingCost(n, carried[c]);
                            if (a2 <= K && a2 < cost[n]) {
                                cost[n] = a2;
                                carried[n] = carried[c];
                                buckets[std::size_t(a2)].push_back(n);
                            }
                        }
                    }
                }
            if (candidates.empty()) break;
            std::vector<std::size_t> accepted;
            for (std::size_t cand : candidates) {
                if (w.water[cand]) continue;
                // The value 2 lasts for this iteration only: a region that is too small goes back
                // to 0 with its level cleared, an accepted one becomes 1 at the end.
                w.water[cand] = 2;
                queue.push_back(cand);
                std::vector<std::size_t> region = flood(2);
                region.push_back(cand);
                if (region.size() < minBeyond) {
                    for (std::size_t q : region) w.water[q] = 0, w.level[q] = WaterRun::nan(), tried[q] = 1;
                } else {
                    accepted.insert(accepted.end(), region.begin(), region.end());
                }
            }
            if (accepted.empty()) break;
            std::fill(second.begin(), second.end(), kInf);
            for (auto& b : buckets) b.clear();
            for (std::size_t q : accepted) second[q] = 0, buckets[0].push_back(q);
            for (int a = 0; a <= K; ++a)
                for (std::size_t at = 0; at < buckets[std::size_t(a)].size(); ++at) {
                    const std::size_t c = buckets[std::size_t(a)][at];
                    if (second[c] != a) continue;
                    for (int k = 0; k < 4; ++k) {
                        std::size_t n;
                        // The way back uses only obstacle cells the first search paid for, so both
                        // searches describe the same strip.
                        if (!w.neighbour4(c, k, &n) || w.water[n] || cost[n] == kInf || cost[n] == 0) continue;
                        const int a2 = a + crossingCost(n, carried[n]);
                        if (a2 <= K && a2 < second[n]) {
                            second[n] = a2;
                            buckets[std::size_t(a2)].push_back(n);
                        }
                    }
                }
            for (std::size_t e = 0; e < w.cells; ++e) {
                if (w.water[e] || cost[e] < 1 || cost[e] > kInf - 1 || second[e] == kInf) continue;
                // Both costs include the cell itself, so it is subtracted once. In a strip of
                // three low cells at cost 4, the middle one has 8 + 8 - 4 = 12, the cost of the
                // whole crossing. Side branches whose total exceeds K stay dry.
                if (cost[e] + second[e] - crossingCost(e, carried[e]) <= K) {
                    w.water[e] = 1;
                    w.level[e] = carried[e];
                }
            }
            for (std::size_t q : accepted) w.water[q] = 1;
        }
    }

    // Returns the withheld empty cells at the foot of high land where water now touches them. It
    // makes as many passes as highLand widened by.
    void giveBackFoot()
    {
        for (int k = 0; k < rings; ++k) {
            // Collected first and applied after the scan, so each pass moves the water by one cell
            // only.
            std::vector<std::pair<std::size_t, float>> taken;
            for (std::size_t i = 0; i < w.cells; ++i) {
                if (w.borderRing(i) || w.water[i] || w.outside[i] || w.kind[i] != 0 || !w.high[i] || !w.cover[i]) continue;
                for (int m = 0; m < 4; ++m) {
                    std::size_t n;
                    if (w.neighbour4(i, m, &n) && w.water[n] && !std::isnan(w.level[n])) {
                        taken.emplace_back(i, w.level[n]);
                        break;
                    }
                }
            }
            for (const auto& [i, lv] : taken) w.water[i] = 1, w.level[i] = lv;
        }
    }

    // Extends the water below cells that stand more than the clearance above it, up to p.trees
    // from the shore. Each such cell goes to the nearer side: two chamfer searches measure its
    // distance from the water and from low ground, and it becomes water only when the water is
    // closer.
    void underTrees()
    {
        if (!(p.trees > 0)) return;
        // In thirds of a cell: trees 6 with a cell of 0.5 gives 36, which is 12 cells.
        const int D = std::max(int(std::lround(p.trees * 3 / w.cell)), 3);
        constexpr int kInf = INT_MAX;
        auto isCanopy = [&](std::size_t i, double L) {
            return !w.water[i] && !w.outside[i] && w.kind[i] == 2 && w.ground[i] > L + clearance;
        };
        std::vector<int> fromWater(w.cells, kInf), fromGround(w.cells, kInf);
        std::vector<float> carried(w.cells, WaterRun::nan());
        std::vector<std::vector<std::size_t>> buckets(std::size_t(2 * D + 8));
        for (std::size_t i = 0; i < w.cells; ++i) {
            if (!w.water[i]) continue;
            const float L = std::isnan(w.level[i]) ? float(w.level0) : w.level[i];
            for (int k = 0; k < 8; ++k) {
                std::size_t n;
                int c;
                if (w.neighbour8(i, k, &n, &c) && isCanopy(n, L)) {
                    fromWater[i] = 0;
                    carried[i] = L;
                    buckets[0].push_back(i);
                    break;
                }
            }
        }
        std::vector<std::size_t> reached;
        for (int a = 0; a <= D; ++a)
            for (std::size_t at = 0; at < buckets[std::size_t(a)].size(); ++at) {
                const std::size_t c = buckets[std::size_t(a)][at];
                if (fromWater[c] != a) continue;
                for (int k = 0; k < 8; ++k) {
                    std::size_t n;
                    int step;
                    if (!w.neighbour8(c, k, &n, &step)) continue;
                    const int a2 = a + step;
                    if (a2 <= D && a2 < fromWater[n] && isCanopy(n, carried[c])) {
                        if (fromWater[n] == kInf) reached.push_back(n);
                        fromWater[n] = a2;
                        carried[n] = carried[c];
                        buckets[std::size_t(a2)].push_back(n);
                    }
                }
            }
        auto isReached = [&](std::size_t i) { return fromWater[i] != 0 && fromWater[i] != kInf; };
        for (auto& b : buckets) b.clear();
        for (std::size_t e : reached) {
            int best = kInf;
            for (int k = 0; k < 8; ++k) {
                std::size_t n;
                int step;
                if (!w.neighbour8(e, k, &n, &step)) continue;
                // Low ground next to the canopy is where the second search starts, measured
                // against the level carried to this canopy cell.
                if (w.water[n] || isReached(n) || w.kind[n] != 2 || w.outside[n] || !(w.ground[n] <= carried[e] + clearance))
                    continue;
                best = std::min(best, step);
            }
            if (best != kInf) fromGround[e] = best, buckets[std::size_t(best)].push_back(e);
        }
        for (int a = 0; a <= 2 * D + 7; ++a)
            for (std::size_t at = 0; at < buckets[std::size_t(a)].size(); ++at) {
                const std::size_t c = buckets[std::size_t(a)][at];
                if (fromGround[c] != a) continue;
                for (int k = 0; k < 8; ++k) {
                    std::size_t n;
                    int step;
                    if (!w.neighbour8(c, k, &n, &step) || !isReached(n)) continue;
                    const int a2 = a + step;
                    if (a2 < fromGround[n] && a2 < 2 * D + 8) {
                        fromGround[n] = a2;
                        buckets[std::size_t(a2)].push_back(n);
                    }
                }
            }
        // A tie stays dry. Where no low ground was found, fromGround is still kInf and every
        // reached cell becomes water.
        for (std::size_t e : reached)
            if (fromWater[e] < fromGround[e]) {
                w.water[e] = 1;
                w.level[e] = carried[e];
                w.underTrees[e] = 1;
                ++w.r.underTreesCells;
            }
    }

    // Turns enclosed dry areas into water when they hold no land cell, whatever their size, or are
    // smaller than the least island. The dry cells join over eight neighbours, so an island linked
    // only at corners is measured as one piece.
    void fillIslands()
    {
        std::vector<std::uint8_t> labelled(w.cells, 0);
        const double cellArea = w.cell * w.cell;
        // With a cell of 0.5 and minIsland 10 an island needs 40 cells; with minIsland 0 the floor
        // of six cells applies.
        const double smallest = std::max(6 * cellArea, double(p.minIsland));
        std::vector<std::size_t> component;
        for (std::size_t start = 0; start < w.cells; ++start) {
            if (w.water[start] || labelled[start]) continue;
            labelled[start] = 1;
            if (p.hasBox && w.outside[start]) continue;
            component.assign(1, start);
            std::size_t m = 0, k = 0;
            bool border = false, land = false;
            for (std::size_t at = 0; at < component.size(); ++at) {
                const std::size_t c = component[at];
                border |= w.borderRing(c);
                land |= w.kind[c] == 2;
                for (int q = 0; q < 4; ++q) {
                    std::size_t n;
                    if (!w.neighbour4(c, q, &n)) continue;
                    if (w.water[n]) ++m;
                    else if (p.hasBox && w.outside[n]) ++k;
                }
                for (int q = 0; q < 8; ++q) {
                    std::size_t n;
                    int step;
                    if (!w.neighbour8(c, q, &n, &step) || w.water[n] || labelled[n] || (p.hasBox && w.outside[n])) continue;
                    labelled[n] = 1;
                    component.push_back(n);
                }
            }
            // An area cut by the box may continue beyond it, so it is filled only when its sides
            // on water are at least twice its sides on the box: 30 against 12 passes, 20 against
            // 12 does not.
            const bool boxOk = !p.hasBox || k == 0 || m >= 2 * k;
            const bool small = !land || double(component.size()) * cellArea < smallest;
            // An area that touches the grid's border is open, not enclosed, and is left dry.
            if (boxOk && !border && small)
                for (std::size_t c : component) w.water[c] = 1;
        }
    }

    // Removes separate pieces of water under 10 square units or four cells, whichever is more: 40
    // cells at a cell of 0.5. It runs after fillIslands, so filled holes count towards a piece's
    // size.
    void dropSpecks()
    {
        const std::size_t least = std::max<std::size_t>(std::size_t(10 / (w.cell * w.cell)), 4);
        std::vector<std::uint8_t> seen(w.cells, 0);
        std::vector<std::size_t> component;
        for (std::size_t start = 0; start < w.cells; ++start) {
            if (!w.water[start] || seen[start]) continue;
            seen[start] = 1;
            component.assign(1, start);
            for (std::size_t at = 0; at < component.size(); ++at)
                for (int q = 0; q < 4; ++q) {
                    std::size_t n;
                    if (w.neighbour4(component[at], q, &n) && w.water[n] && !seen[n]) seen[n] = 1, component.push_back(n);
                }
            if (component.size() < least)
                for (std::size_t c : component) w.water[c] = 0;
        }
    }

    // Gives water cells without a level, such as those filled in as islands, the level of the
    // nearest levelled water cell counted in side steps. A piece with no level at all keeps NaN.
    void fillLevels()
    {
        for (std::size_t i = 0; i < w.cells; ++i)
            if (w.water[i] && !std::isnan(w.level[i])) queue.push_back(i);
        while (!queue.empty()) {
            const std::size_t i = queue.front();
            queue.pop_front();
            for (int k = 0; k < 4; ++k) {
                std::size_t n;
                if (w.neighbour4(i, k, &n) && w.water[n] && std::isnan(w.level[n])) {
                    w.level[n] = w.level[i];
                    queue.push_back(n);
                }
            }
        }
    }
};

}  // namespace

// Needs the grid, the kind, ground and level layers, the sample, level0 and tol to be set
// beforehand. It rebuilds the water, level and underTrees layers and also alters kind, so later
// stages see the changed kinds.
bool growWater(WaterRun& run, std::string* error)
{
    run.water.assign(run.cells, 0);
    run.level.assign(run.cells, WaterRun::nan());
    run.underTrees.assign(run.cells, 0);
    Growth g(run);
    g.markOutside();
    g.coverage();
    g.surround();
    g.highLand();
    g.seeds();
    if (g.queue.empty())
        return failWith(error, run.p.statsGiven ? "no water reaches in here"
                                                : "the selected points do not lie on water-like ground (their cells are land)");
    g.flood();
    g.otherDaysWater();
    g.crossStrips();
    // Run a second time because the water beyond the crossed strips may border further patches.
    g.otherDaysWater();
    // Kind 1 cells that stayed dry count as land from here on, for the canopy test and for
    // islands. This must follow the last otherDaysWater, which reads a different level layer for
    // each kind.
    for (std::size_t i = 0; i < run.cells; ++i)
        if (run.kind[i] == 1 && !run.water[i]) run.kind[i] = 2;
    g.giveBackFoot();
    g.underTrees();
    g.fillIslands();
    g.dropSpecks();
    if (run.p.hasBox)
        for (std::size_t i = 0; i < run.cells; ++i)
            if (run.outsideCell(run.col(i), run.row(i))) run.water[i] = 0;
    g.fillLevels();
    return true;
}

}  // namespace zelt::water
