// The room itself: the patch of open floor round the plane's origin (retried with smaller closings of the wall
// cells until it is large enough), then the walls that bound it: those found along the main directions, more
// found by random sampling in the wall cells no wall explains, duplicates merged, near-square ones squared.
#include "analysis/rooms/room_state.h"

#include <algorithm>
#include <cmath>
#include <deque>
#include <random>

namespace zelt::roomplan {

namespace {

constexpr double kDeg = M_PI / 180.0;

// One try at the floor with closing radius rho: it rebuilds s.barrier from nothing, finds a start
// cell near the origin and floods the open cells from there. False means no start was found, and
// fill is then untouched.
bool attemptFloor(RoomState& s, float rho, FloodFill& fill)
{
    const RoomGrid& g = s.grid;
    const std::size_t n = g.cells();
    s.barrier.assign(n, 0);
    for (std::size_t i = 0; i < n; ++i) s.barrier[i] = s.tallCell[i] || s.drawnWall[i];
    // A closing of the wall cells in two distance passes: first the cells farther than a from a
    // wall, then the cells farther than a from those. What the second pass marks are the walls and
    // the gaps too narrow for a disc of radius a. With 0.3 m and 2.5 cm cells a is 12, so gaps up
    // to roughly 0.6 m are shut.
    const long a = std::max(0L, std::lround(rho / g.cellSize));
    if (a >= 1) {
        // Distances are only compared with a, so any cap above a will do.
        const std::uint16_t cap = std::uint16_t(a + 2);
        const std::vector<std::uint16_t> d1 = chamferDistance(g, s.wallCell, cap);
        std::vector<std::uint8_t> far(n);
        for (std::size_t i = 0; i < n; ++i) far[i] = d1[i] > a;
        const std::vector<std::uint16_t> d2 = chamferDistance(g, far, cap);
        for (std::size_t i = 0; i < n; ++i)
            if (d2[i] > a) s.barrier[i] = 1;
    }
    std::vector<std::uint8_t> open(n);
    for (std::size_t i = 0; i < n; ++i) open[i] = s.covered[i] && !s.barrier[i];
    // Barrier cells count as usable here, so the seed may lie in a closed cell and the walk below
    // may cross one. Only tall or uncovered cells stop it.
    auto usable = [&](int c, int r) { return g.contains(c, r) && !s.tallCell[g.index(c, r)] && s.covered[g.index(c, r)]; };
    int sc = g.column(0), sr = g.row(0);
    if (!usable(sc, sr)) {
        // The origin's own cell may be hidden under furniture or unscanned, so the nearest usable
        // cell within a square of 0.5 m each way (20 cells at 2.5 cm) takes its place.
        const long q = std::lround(0.5 / g.cellSize);
        long best = -1;
        int bc = 0, br = 0;
        for (long dr = -q; dr <= q; ++dr)
            for (long dc = -q; dc <= q; ++dc) {
                if (!usable(int(sc + dc), int(sr + dr))) continue;
                const long d2 = dc * dc + dr * dr;
                if (best < 0 || d2 < best) best = d2, bc = int(sc + dc), br = int(sr + dr);
            }
        if (best < 0) return false;
        sc = bc, sr = br;
    }
    // The nearest open floor from the seed, walking over covered cells that are not tall.
    const long depthLimit = std::lround(3.0 / g.cellSize);
    std::vector<std::uint8_t> visited(n, 0);
    std::deque<std::pair<std::size_t, long>> queue{{g.index(sc, sr), 0}};
    visited[g.index(sc, sr)] = 1;
    std::size_t start = n;
    while (!queue.empty()) {
        const auto [c, depth] = queue.front();
        queue.pop_front();
        // The queue yields cells in order of step count, so the first open one met is the nearest
        // on foot. The walk gives up after 3 m, 120 steps at 2.5 cm.
        if (open[c]) {
            start = c;
            break;
        }
        if (depth >= depthLimit) continue;
        const int cc = int(c % std::size_t(g.columns)), cr = int(c / std::size_t(g.columns));
        const int steps[4][2] = {{1, 0}, {-1, 0}, {0, 1}, {0, -1}};
        for (const auto& st : steps) {
            const int x = cc + st[0], y = cr + st[1];
            if (!usable(x, y) || visited[g.index(x, y)]) continue;
            visited[g.index(x, y)] = 1;
            queue.push_back({g.index(x, y), depth + 1});
        }
    }
    if (start == n) return false;
    fill = floodFillRoom(g, open, int(start % std::size_t(g.columns)), int(start / std::size_t(g.columns)));
    return true;
}

}  // namespace

// Tries closing radii of 0.3, 0.15 and 0.075 m with the default parameters, as a wide closing can
// swallow the floor between furniture. It stops at the first fill of 1.5 m2, about 2400 cells of
// 2.5 cm; a try that finds no start leaves the earlier fill in place. The area is stored even when
// the stage fails.
bool findOpenFloor(RoomState& s, std::string& error)
{
    const double cell2 = double(s.grid.cellSize) * s.grid.cellSize;
    FloodFill fill;
    bool filled = false;
    for (int k = 0; k < 3; ++k) {
        FloodFill attempt;
        if (!attemptFloor(s, s.p.closingRadius * std::pow(0.5f, float(k)), attempt)) continue;
        fill = std::move(attempt);
        filled = true;
        if (double(fill.cells) * cell2 >= 1.5) break;
    }
    s.r.openFloorArea = filled ? double(fill.cells) * cell2 : 0;
    if (s.r.openFloorArea < 1.5) {
        error = "no open floor around the plane's origin -- move the plane to the middle of the room";
        return false;
    }
    s.r.reachedWindowEdge = fill.touchedBorder;
    s.roomMask = std::move(fill.mask);
    return true;
}

namespace {

// Packs the cell masks into one byte per cell for a square of up to 15 m each way round the
// origin, cut to the grid's half size: R is 600 at 2.5 cm, giving 1201 cells a side.
void fillRaster(RoomState& s)
{
    const RoomGrid& g = s.grid;
    Result& r = s.r;
    const int h = s.half;
    const int R = int(std::min<long>(std::lround(15 / g.cellSize), h));
    r.rasterWidth = r.rasterHeight = 2 * R + 1;
    r.rasterCell = g.cellSize;
    r.rasterOriginX = float((h - R) * double(g.cellSize) + g.originX);
    r.rasterOriginY = float((h - R) * double(g.cellSize) + g.originY);
    std::vector<std::uint8_t> residual(g.cells(), 0);
    for (std::size_t c : s.residualCells) residual[c] = 1;
    r.raster.assign(std::size_t(r.rasterWidth) * std::size_t(r.rasterHeight), 0);
    for (int j = 0; j < r.rasterHeight; ++j)
        for (int i = 0; i < r.rasterWidth; ++i) {
            const std::size_t c = g.index(h - R + i, h - R + j);
            r.raster[std::size_t(j) * std::size_t(r.rasterWidth) + std::size_t(i)] =
                std::uint8_t(s.covered[c] | s.tallCell[c] << 1 | s.wallCell[c] << 2 | s.roomMask[c] << 3 |
                             residual[c] << 4 | s.barrier[c] << 5 | s.drawnWall[c] << 6);
        }
}

double lengthOf(const RoomWall& w) { return w.t1 - w.t0; }

}  // namespace

// Turns the candidate walls into the final list in s.walls: keep those beside the room, add
// sampled ones, merge, then square. It needs the roomMask of findOpenFloor and the drawnWall of
// findAlignedWalls. Merging comes before squaring, because the merge treats aligned walls
// differently and squaring sets that flag on free walls too.
bool settleWalls(RoomState& s, std::string& error)
{
    const RoomGrid& g = s.grid;
    const double cs = g.cellSize;
    const std::vector<std::uint16_t> toRoom = stepDistance(g, s.roomMask, 24);
    const std::vector<std::uint16_t> toDrawn = stepDistance(g, s.drawnWall, 4);
    // At 2.5 cm cells these are 14 and 18 steps from the room's floor.
    const long nearRoom = std::max(1L, std::lround(0.35 / cs)), alongRoom = std::max(1L, std::lround(0.45 / cs));
    std::vector<PlanPoint> residual;
    for (std::size_t i = 0; i < g.cells(); ++i)
        if (s.wallCell[i] && toRoom[i] <= nearRoom && toDrawn[i] >= 3) {
            s.residualCells.push_back(i);
            residual.push_back({g.centreX(int(i % std::size_t(g.columns))), g.centreY(int(i / std::size_t(g.columns)))});
        }
    std::vector<RoomWall> walls;
    for (const RoomWall& w : s.walls) {
        if (w.t0 > w.t1) continue;
        int samples = 0;
        // Steps along the wall one cell at a time. Eight samples near the room, about 0.2 m in all
        // and not necessarily in a row, are enough to keep it, which drops walls of neighbouring
        // rooms.
        for (double t = w.t0; t <= w.t1; t += cs) {
            const int c = g.column(float(w.x0 + t * w.dx)), r = g.row(float(w.y0 + t * w.dy));
            if (g.contains(c, r) && toRoom[g.index(c, r)] <= alongRoom) ++samples;
        }
        if (samples >= 8) walls.push_back(w);
    }
    // Done before the checks that can fail, so a failed run still delivers its raster. It needs
    // residualCells complete.
    if (s.p.makeRaster) fillRaster(s);
    if (residual.size() < 40 && walls.size() < 3) {
        error = "too few wall points around the room (is the ceiling in the scan?)";
        return false;
    }

    // Free walls by random sampling, repeatable: the generator is seeded the same on every run.
    std::mt19937 rng(20260921u);
    // Half width of the inlier band: 0.035 m at 2.5 cm cells, but 0.06 m at 5 cm cells, where the
    // cell size decides.
    const double e = std::max(1.2 * cs, double(s.p.ransacTolerance));
    std::vector<std::uint8_t> used(residual.size(), 0);
    int failures = 0;
    // Each round looks for one wall among the points not yet used. Three failures in a row end the
    // search, as a success resets the count; the limit of 48 includes the walls kept from the main
    // directions.
    while (failures < 3 && walls.size() < 48) {
        std::vector<std::uint32_t> unused;
        for (std::uint32_t i = 0; i < residual.size(); ++i)
            if (!used[i]) unused.push_back(i);
        if (unused.size() < 20) break;
        std::vector<std::uint32_t> scoring = unused;
        // Scoring a random 4000 bounds a round at 500 x 4000 distance tests. The pairs and the
        // later fit still draw on all unused points.
        if (scoring.size() > 4000) {
            std::shuffle(scoring.begin(), scoring.end(), rng);
            scoring.resize(4000);
        }
        std::uniform_int_distribution<std::size_t> pick(0, unused.size() - 1);
        int bestScore = 0;
        RoomWall best;
        for (int hyp = 0; hyp < 500; ++hyp) {
            const PlanPoint a = residual[unused[pick(rng)]], b = residual[unused[pick(rng)]];
            const double len = std::hypot(b.x - a.x, b.y - a.y);
            // Close pairs give a poor direction, and the same point drawn twice has length 0,
            // which must not reach the division below.
            if (len < 0.25) continue;
            RoomWall line;
            line.x0 = a.x, line.y0 = a.y, line.dx = (b.x - a.x) / len, line.dy = (b.y - a.y) / len;
            int score = 0;
            for (std::uint32_t i : scoring) score += std::abs(line.distance(residual[i].x, residual[i].y)) <= e;
            if (score > bestScore) bestScore = score, best = line;
        }
        if (bestScore < 8) break;
        std::vector<std::uint32_t> inliers;
        bool fitted = true;
        // Two rounds of collecting and refitting over all unused points. The inliers left at the
        // end were gathered round the first fit, while best is the second.
        for (int pass = 0; pass < 2 && fitted; ++pass) {
            inliers.clear();
            for (std::uint32_t i : unused)
                if (std::abs(best.distance(residual[i].x, residual[i].y)) <= e) inliers.push_back(i);
            if (inliers.size() < 8) fitted = false;
            else best = fitWallLine(residual, inliers);
        }
        if (!fitted) {
            ++failures;
            continue;
        }
        std::vector<double> t;
        for (std::uint32_t i : inliers) t.push_back(best.param(residual[i].x, residual[i].y));
        std::sort(t.begin(), t.end());
        const std::size_t n = t.size();
        // The ends are the 1st and 99th percentiles, so a few stray points cannot stretch the
        // wall: of 250 sorted values, numbers 2 and 247 are taken, counting from 0.
        const double t0 = t[std::size_t(std::floor(0.01 * double(n)))];
        const double t1 = t[std::min(std::size_t(std::floor(0.99 * double(n))), n - 1)];
        // Asks for a quarter of one point per cell of length: a 2 m wall at 2.5 cm cells needs 20.
        if (t1 - t0 >= s.p.minWallLength && double(n) >= (t1 - t0) * 0.25 / cs) {
            // An accepted wall uses up a band three times as wide and 0.1 m longer at each end, so
            // its own fringe is not found again as a parallel wall.
            for (std::uint32_t i : unused) {
                const double ti = best.param(residual[i].x, residual[i].y);
                if (ti >= t0 - 0.1 && ti <= t1 + 0.1 && std::abs(best.distance(residual[i].x, residual[i].y)) <= 3 * e)
                    used[i] = 1;
            }
            best.t0 = t0, best.t1 = t1;
            best.pointCount = std::int32_t(n);
            best.aligned = false;
            walls.push_back(best);
            failures = 0;
        } else {
            // A refused line still uses up its inliers, otherwise the next round would tend to
            // find it again.
            for (std::uint32_t i : inliers) used[i] = 1;
            ++failures;
        }
    }

    // Merging: the longer of two walls found twice is kept.
    std::stable_sort(walls.begin(), walls.end(), [](const RoomWall& a, const RoomWall& b) { return lengthOf(a) > lengthOf(b); });
    std::vector<RoomWall> kept;
    for (const RoomWall& w : walls) {
        bool duplicate = false;
        for (const RoomWall& k : kept) {
            // The cross product of two unit directions is the sine of their angle: 0.052 is about
            // 3 degrees. Distance is measured at w's base point alone.
            if (std::abs(w.dx * k.dy - w.dy * k.dx) > 0.052 || std::abs(k.distance(w.x0, w.y0)) > 0.12) continue;
            const double a = k.param(w.x0 + w.t0 * w.dx, w.y0 + w.t0 * w.dy), b = k.param(w.x0 + w.t1 * w.dx, w.y0 + w.t1 * w.dy);
            if (std::max(a, b) < k.t0 - 0.3 || std::min(a, b) > k.t1 + 0.3) continue;
            // Two walls both found along the main directions lie on different faces already (the offset search
            // keeps their bins apart): one continuing the other a few centimetres out is a jog, not the same wall
            // seen twice, unless they run side by side for most of the shorter one.
            if (w.aligned && k.aligned) {
                // A wall from 2.0 to 3.0 m beside one from 0 to 2.2 m overlaps by 0.2 m, less than
                // half of its 1 m, so both stay. Walls that do not meet give a negative overlap
                // and stay too.
                const double overlap = std::min(std::max(a, b), k.t1) - std::max(std::min(a, b), k.t0);
                if (overlap < 0.5 * std::min(lengthOf(w), lengthOf(k))) continue;
            }
            duplicate = true;
            break;
        }
        if (!duplicate) kept.push_back(w);
    }
    s.walls = std::move(kept);
    s.r.wallCount = std::int32_t(s.walls.size());
    if (s.walls.size() < 3) {
        error = "fewer than three straight walls found around the room";
        return false;
    }

    // Squaring onto the main direction the walls' lengths vote for.
    auto phiOf = [](const RoomWall& w) { return std::fmod(std::atan2(w.dy, w.dx) / kDeg + 360.0, 90.0); };
    int bestA = 0;
    double bestScore = -1;
    for (int a = 0; a < 90; ++a) {
        double score = 0;
        for (const RoomWall& w : s.walls) {
            const double d = std::abs(phiOf(w) - a);
            // Angles wrap at 90, so a wall at 89.5 is half a degree from candidate 0, not 89.5.
            if (std::min(d, 90 - d) < 2) score += lengthOf(w);
        }
        if (score > bestScore) bestScore = score, bestA = a;
    }
    // Refines the whole degree by the length-weighted mean offset: with bestA 30, 4 m of wall at
    // +1 and 2 m at -0.5 give 30 + 3/6 = 30.5.
    double sumLD = 0, sumL = 0;
    for (const RoomWall& w : s.walls) {
        double delta = phiOf(w) - bestA;
        if (delta > 45) delta -= 90;
        if (delta < -45) delta += 90;
        if (std::abs(delta) < 3) sumLD += lengthOf(w) * delta, sumL += lengthOf(w);
    }
    const double theta = sumL > 0 ? bestA + sumLD / sumL : bestA;
    for (RoomWall& w : s.walls) {
        const double dev = wallDeviation(theta, w);
        if (std::abs(dev) > 4) continue;
        // The wall turns about its base point and keeps t0 and t1, so its length holds but its
        // ends move: 4 degrees shifts an end 3 m from the base by about 0.2 m. Walls more than 4
        // degrees off stay skew.
        const double b = std::atan2(w.dy, w.dx) - dev * kDeg;
        w.dx = std::cos(b), w.dy = std::sin(b);
        w.aligned = true;
        ++s.r.squaredWalls;
    }
    return true;
}

}  // namespace zelt::roomplan
