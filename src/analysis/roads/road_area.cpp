/*
 * Turns the road edges found per station into a grid of road cells, and measures its area. Bands
 * between the left and right edges are painted as triangles, street corners are rounded by growing
 * and shrinking the painted cells, small enclosed gaps are filled, and kerbed islands that stand
 * above the road are cut out. The steps share one byte grid in which 0 is ground and 1 is road; 2
 * marks cells a flood has visited and 3 an island being protected, and both are back to 0 before
 * the area is counted. The order matters: islands are judged before the rounding, and raised ones
 * are cut only after the last filling.
 */
#include "analysis/roads/road_area.h"
#include "analysis/roads/upper_median.h"

#include <algorithm>
#include <cmath>

namespace zelt::roads {

namespace {

using Cell = std::array<std::int32_t, 2>;

// A tile key holds the tile's x in its upper 32 bits and its y in the lower. Going through uint32
// brings negative tiles back: 0xffffffff00000002 gives x = -1 and y = 2.
std::int32_t keyX(std::uint64_t key) { return std::int32_t(std::uint32_t(key >> 32)); }
std::int32_t keyY(std::uint64_t key) { return std::int32_t(std::uint32_t(key & 0xffffffffu)); }

// A sorted snapshot of the keys: the cells are visited in the same order whatever the map's own
// order, and a caller may add tiles while it walks the list. Tiles added during the walk are not
// visited.
std::vector<std::uint64_t> keysOf(const ByteTileGrid& g)
{
    std::vector<std::uint64_t> keys;
    for (const auto& [k, t] : g.tiles) keys.push_back(k);
    std::sort(keys.begin(), keys.end());
    return keys;
}

// The tiles are held by pointer, so each array is cloned; writing to the copy leaves the source as
// it was, which the growing and shrinking of the area rely on.
ByteTileGrid copyOf(const ByteTileGrid& g)
{
    ByteTileGrid out;
    for (const auto& [k, t] : g.tiles) out.tiles[k] = std::make_unique<std::array<std::uint8_t, kTileCells>>(*t);
    return out;
}

// Every cell of every tile, row by row inside each tile.
template <class F>
void forEachCell(const ByteTileGrid& g, F&& f)
{
    for (std::uint64_t key : keysOf(g)) {
        const std::int32_t tx = keyX(key), ty = keyY(key);
        for (int r = 0; r < kTile; ++r)
            for (int c = 0; c < kTile; ++c) f(tx * kTile + c, ty * kTile + r);
    }
}

// Offsets of the cells within r of a centre cell, the centre included: r = 1 gives a plus of 5
// cells, r = 2 gives 13.
std::vector<Cell> disc(int r)
{
    std::vector<Cell> out;
    for (int dy = -r; dy <= r; ++dy)
        for (int dx = -r; dx <= r; ++dx)
            if (dx * dx + dy * dy <= r * r) out.push_back({dx, dy});
    return out;
}

// Floods step across cell sides only, so two road cells that touch at a corner already part the
// ground on either side of them.
constexpr int kSteps[4][2] = {{1, 0}, {-1, 0}, {0, 1}, {0, -1}};

// A cell without a tile counts as empty. The lookup stands left of the ||, so missing has been set
// by the time it is read.
bool emptyOrMissing(const ByteTileGrid& g, std::int32_t x, std::int32_t y)
{
    std::uint8_t missing = 0;
    return byteCellAt(g, x, y, &missing) == 0 || missing;
}

// A covered cell lying on a straight run of covered cells that has a raised cell at both ends, within
// kCoveredGap, is taken as raised: a crown over an island's kerb would otherwise notch the island and join
// its middle to the road. Covered cells beside an island but not between its cells stay road.
void closeCoveredGaps(double cellSize, const ByteTileGrid& area, const ByteTileGrid& covered, ByteTileGrid& raised)
{
    constexpr double kCoveredGap = 6.0;  // metres: wider than a street tree's crown
    // The reach holds for each direction separately: with 0.5 m cells a raised cell may lie up to
    // 12 steps away on one side and 12 on the other.
    const int reach = std::max(1, int(std::lround(kCoveredGap / cellSize)));
    constexpr int kLines[4][2] = {{1, 0}, {0, 1}, {1, 1}, {1, -1}};
    auto isCovered = [&](std::int32_t x, std::int32_t y) {
        return byteCellAt(area, x, y) == 1 && byteCellAt(covered, x, y) != 0;
    };
    // Walks from the cell one way: a raised cell ends the walk with success, the first cell that
    // is neither raised nor covered ends it with failure.
    auto raisedAlong = [&](std::int32_t x, std::int32_t y, int dx, int dy) {
        for (int k = 1; k <= reach; ++k) {
            const std::int32_t px = x + k * dx, py = y + k * dy;
            if (byteCellAt(raised, px, py) == 1) return true;
            if (!isCovered(px, py)) return false;
        }
        return false;
    };
    // Collected first and written after the walk: a cell closed early would otherwise serve as a
    // raised end for its neighbours, and the closing would creep on past the reach.
    std::vector<Cell> closing;
    forEachCell(covered, [&](std::int32_t x, std::int32_t y) {
        if (!isCovered(x, y)) return;
        for (const auto& l : kLines)
            if (raisedAlong(x, y, l[0], l[1]) && raisedAlong(x, y, -l[0], -l[1])) {
                closing.push_back({x, y});
                return;
            }
    });
    for (const Cell& c : closing) *cellRef(raised, c[0], c[1], true) = 1;
}

// Both marks count, 1 (not yet visited) and 2 (visited), so the answer is the same before and
// after a run has been flooded.
bool isRaised(const ByteTileGrid& raised, std::int32_t x, std::int32_t y)
{
    std::uint8_t missing = 0;
    return byteCellAt(raised, x, y, &missing) != 0 && !missing;
}

// A cell beside a raised cell (of its eight neighbours) that is not raised itself.
bool onFace(const ByteTileGrid& raised, std::int32_t x, std::int32_t y)
{
    if (isRaised(raised, x, y)) return false;
    for (int dy = -1; dy <= 1; ++dy)
        for (int dx = -1; dx <= 1; ++dx)
            if (isRaised(raised, x + dx, y + dy)) return true;
    return false;
}

// The cells beside a kept island that stand nearer its top than the road beside them (within ra cells): the
// kerb's face, which the gap-filled ground smears over a cell, goes with the island, so that the road ends at
// the kerb's foot rather than a cell up its face.
void kerbFaces(const HeightGrid& grid, int ra, const ByteTileGrid& area, const ByteTileGrid& raised,
               const std::vector<Cell>& run, std::vector<Cell>& cut)
{
    // Neighbouring island cells share the cells beside them; met has each one judged once.
    ByteTileGrid met;
    std::vector<double> top, foot;
    for (const Cell& c : run)
        for (int dy = -1; dy <= 1; ++dy)
            for (int dx = -1; dx <= 1; ++dx) {
                const std::int32_t x = c[0] + dx, y = c[1] + dy;
                if (isRaised(raised, x, y) || byteCellAt(met, x, y) != 0) continue;
                *cellRef(met, x, y, true) = 1;
                const float h = heightAt(grid, x, y);
                if (std::isnan(h) || byteCellAt(area, x, y) != 1) continue;
                top.clear(), foot.clear();
                // Island heights go to top and road heights to foot. Other cells on a face are
                // left out of foot, as their half-raised ground would lift the road's median.
                for (int ey = -ra; ey <= ra; ++ey)
                    for (int ex = -ra; ex <= ra; ++ex) {
                        const std::int32_t qx = x + ex, qy = y + ey;
                        const float v = heightAt(grid, qx, qy);
                        if (std::isnan(v)) continue;
                        if (isRaised(raised, qx, qy)) top.push_back(v);
                        else if (byteCellAt(area, qx, qy) == 1 && !onFace(raised, qx, qy)) foot.push_back(v);
                    }
                // With fewer than three heights on either side there is no sound halfway level,
                // and the cell stays road.
                if (top.size() < 3 || foot.size() < 3) continue;
                const double road = upperMedian(foot);
                // With the road at 10.00 and the island's top at 10.20 the halfway level is 10.10:
                // a cell at 10.12 goes with the island, one at 10.08 stays road.
                if (h - road > 0.5 * (upperMedian(top) - road)) cut.push_back({x, y});
            }
}

// Finds the islands in three steps: sort the road cells into raised and covered by their height
// over the lowest road cell within about a metre, join raised cells across covered gaps, then test
// each connected run for size, for road all round it and for its rise.
void raisedIslands(const HeightGrid& grid, const Params& p, ByteTileGrid& area, Result& result)
{
    const double cs = p.cellSize;
    const int ra = int(std::max(1L, std::lround(1.0 / cs)));
    // A cell standing more than raisedMaxRise over the road round it, or without ground, is covered: its
    // height is a crown or a car, not the island's ground.
    ByteTileGrid raised, covered;
    std::vector<Cell> coverStack;
    std::vector<float> coverBase;  // the road's height beside each covered cell on the stack
    forEachCell(area, [&](std::int32_t x, std::int32_t y) {
        if (byteCellAt(area, x, y) != 1) return;
        const float h = heightAt(grid, x, y);
        // Without a height there is no road level to pass on, so the cell is marked covered but
        // does not go on the stack.
        if (std::isnan(h)) {
            *cellRef(covered, x, y, true) = 1;
            return;
        }
        // Starting from the cell's own height keeps the rise at zero or more. Only road cells
        // lower it, so a ditch beside the road does not make the road look raised.
        float lo = h;
        for (int dy = -ra; dy <= ra; ++dy)
            for (int dx = -ra; dx <= ra; ++dx)
                if (byteCellAt(area, x + dx, y + dy) == 1) {
                    const float v = heightAt(grid, x + dx, y + dy);
                    if (!std::isnan(v)) lo = std::min(lo, v);
                }
        if (h - lo > p.raisedMaxRise) {
            *cellRef(covered, x, y, true) = 1;
            coverStack.push_back({x, y}), coverBase.push_back(lo);
        } else if (h - lo > p.raisedMinRise) {
            *cellRef(raised, x, y, true) = 1;
        }
    });
    // The middle of a wide crown sees only the crown round it: carry the road's height in from the crown's rim.
    while (!coverStack.empty()) {
        // The base is handed on unchanged. A rim cell at 14.0 beside road at 10.0 carries 10.0
        // inward; a cell at 14.1 with only crown round it had a rise of 0.1 by itself, but now has
        // 4.1 and is covered.
        const Cell c = coverStack.back();
        const float base = coverBase.back();
        coverStack.pop_back(), coverBase.pop_back();
        for (const auto& s : kSteps) {
            const std::int32_t x = c[0] + s[0], y = c[1] + s[1];
            if (byteCellAt(area, x, y) != 1 || byteCellAt(covered, x, y) != 0) continue;
            // Written as a negated comparison so that a cell without a height (NaN) also stops the
            // spread.
            if (!(heightAt(grid, x, y) - base > p.raisedMaxRise)) continue;
            *cellRef(covered, x, y, true) = 1;
            // A bump within the crown may have passed for raised ground in the first walk; covered
            // takes precedence.
            if (std::uint8_t* v = cellRef(raised, x, y, false)) *v = 0;
            coverStack.push_back({x, y}), coverBase.push_back(base);
        }
    }
    // Needs both grids finished, since it looks for raised ends across covered cells.
    closeCoveredGaps(cs, area, covered, raised);
    const double minCells = p.raisedMinArea / (cs * cs);
    // Runs over 400 square metres are no islands: 1600 cells at 0.5 m.
    const std::size_t maxCells = std::size_t(400.0 / (cs * cs));
    std::vector<Cell> cut;
    forEachCell(raised, [&](std::int32_t x0, std::int32_t y0) {
        if (byteCellAt(raised, x0, y0) != 1) return;
        std::vector<Cell> run, stack{{x0, y0}};
        *cellRef(raised, x0, y0, false) = 2;
        // A run past the limit is no longer collected, but its flood goes on to mark every cell 2;
        // otherwise the remainder would be met again and pass for a smaller run.
        bool tooBig = false;
        while (!stack.empty()) {
            const Cell c = stack.back();
            stack.pop_back();
            if (!tooBig) {
                run.push_back(c);
                if (run.size() > maxCells) tooBig = true;
            }
            for (const auto& s : kSteps)
                if (std::uint8_t* v = cellRef(raised, c[0] + s[0], c[1] + s[1], false); v && *v == 1)
                    *v = 2, stack.push_back({c[0] + s[0], c[1] + s[1]});
        }
        if (tooBig) return;
        // Holes of the run: cells of its box (with a margin of one) not reached from the margin's corner.
        std::int32_t bx0 = run[0][0], by0 = run[0][1], bx1 = bx0, by1 = by0;
        for (const Cell& c : run) bx0 = std::min(bx0, c[0]), bx1 = std::max(bx1, c[0]), by0 = std::min(by0, c[1]), by1 = std::max(by1, c[1]);
        bx0 -= 1, by0 -= 1, bx1 += 1, by1 += 1;
        const int w = bx1 - bx0 + 1, h = by1 - by0 + 1;
        std::vector<std::uint8_t> local(std::size_t(w) * std::size_t(h), 0);  // 1 run, 2 outside
        for (const Cell& c : run) local[std::size_t(c[1] - by0) * std::size_t(w) + std::size_t(c[0] - bx0)] = 1;
        // The margin's corner is never part of the run, so the flood can start there, and the
        // margin lets it pass all round the run.
        std::vector<Cell> flood{{0, 0}};
        local[0] = 2;
        while (!flood.empty()) {
            const Cell c = flood.back();
            flood.pop_back();
            for (const auto& s : kSteps) {
                const int x = c[0] + s[0], y = c[1] + s[1];
                if (x < 0 || y < 0 || x >= w || y >= h) continue;
                std::uint8_t& v = local[std::size_t(y) * std::size_t(w) + std::size_t(x)];
                if (v == 0) v = 2, flood.push_back({x, y});
            }
        }
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                if (local[std::size_t(y) * std::size_t(w) + std::size_t(x)] == 0) {
                    // Holes join the island and are marked raised. They then count towards its
                    // size, and the ring below does not take them for surroundings.
                    run.push_back({bx0 + x, by0 + y});
                    *cellRef(raised, bx0 + x, by0 + y, true) = 2;
                }
        // The upper limit is tested again because the holes have added cells since the flood.
        if (double(run.size()) < minCells || run.size() > maxCells) return;
        std::vector<double> inside, ring;
        for (const Cell& c : run) {
            const float g = heightAt(grid, c[0], c[1]);
            if (!std::isnan(g)) inside.push_back(g);
            for (int dy = -ra; dy <= ra; ++dy)
                for (int dx = -ra; dx <= ra; ++dx) {
                    const std::int32_t x = c[0] + dx, y = c[1] + dy;
                    if (isRaised(raised, x, y)) continue;
                    // One cell within reach that is neither raised nor road rejects the whole run:
                    // it touches the road's side, as a verge does, and is no island in the
                    // carriageway.
                    if (byteCellAt(area, x, y) != 1) return;  // not surrounded by road
                    // The cell beside the island lies on its kerb's face, halfway up in the gap-filled ground:
                    // the road round the island begins one cell out.
                    if (onFace(raised, x, y)) continue;
                    const float v = heightAt(grid, x, y);
                    if (!std::isnan(v)) ring.push_back(v);
                }
        }
        // Eight heights on each side at least, so that the medians rest on more than a few stray
        // cells.
        if (inside.size() < 8 || ring.size() < 8) return;
        // Medians, because cells closed under a crown bring the crown's height into the run; they
        // do not decide the rise while they are the minority.
        const double rise = upperMedian(inside) - upperMedian(ring);
        if (rise >= p.raisedMinRise && rise <= p.raisedMaxRise) {
            // The cells are only noted here. Face cells are not marked raised, so clearing them in
            // area at once would make an island close by fail the test for road all round it.
            cut.insert(cut.end(), run.begin(), run.end());
            kerbFaces(grid, ra, area, raised, run, cut);
            ++result.raisedKept;
        }
    });
    for (const Cell& c : cut)
        if (std::uint8_t* v = cellRef(area, c[0], c[1], false)) *v = 0;
}

}  // namespace

// Sets the cells whose centre lies in the triangle or on its border. Corners may come in either
// winding, and cells already set stay set.
void rasteriseTriangle(ByteTileGrid& area, const HeightGrid& grid, double px, double py, double qx, double qy, double rx,
                       double ry)
{
    // Twice the signed area, positive when the corners run counterclockwise. Near zero the
    // triangle is a line, as when two stations coincide, and covers nothing.
    const double o = (ry - py) * (qx - px) - (rx - px) * (qy - py);
    if (std::abs(o) < 1e-12) return;
    const std::int32_t x0 = grid.cellX(std::min({px, qx, rx})), x1 = grid.cellX(std::max({px, qx, rx}));
    const std::int32_t y0 = grid.cellY(std::min({py, qy, ry})), y1 = grid.cellY(std::max({py, qy, ry}));
    auto side = [](double ax, double ay, double bx, double by, double cx, double cy) {
        return (cy - ay) * (bx - ax) - (cx - ax) * (by - ay);
    };
    for (std::int32_t y = y0; y <= y1; ++y)
        for (std::int32_t x = x0; x <= x1; ++x) {
            const double cx = grid.originX + (x + 0.5) * grid.cellSize, cy = grid.originY + (y + 0.5) * grid.cellSize;
            // For corners (0,0), (4,0), (0,4) the area term is 16; the centre (1.5,1.5) gives 6, 4
            // and 6 and is inside, while (3.5,1.5) gives -4 for the second side and is outside.
            // Zero counts as inside, so triangles sharing a side leave no gap along it.
            const double e1 = side(px, py, qx, qy, cx, cy), e2 = side(qx, qy, rx, ry, cx, cy), e3 = side(rx, ry, px, py, cx, cy);
            if ((o > 0 && e1 >= 0 && e2 >= 0 && e3 >= 0) || (o < 0 && e1 <= 0 && e2 <= 0 && e3 <= 0)) *cellRef(area, x, y, true) = 1;
        }
}

// Adds empty tiles round those present, so that a flood can cross ground in a tile without road.
// Without them a hole reaching over a tile's edge would run into a missing tile and pass for open
// ground.
void padTiles(ByteTileGrid& area)
{
    for (std::uint64_t key : keysOf(area))
        for (int dy = -1; dy <= 1; ++dy)
            for (int dx = -1; dx <= 1; ++dx) {
                const std::uint64_t k = tileKey(keyX(key) + dx, keyY(key) + dy);
                if (!area.tiles.count(k)) {
                    auto t = std::make_unique<std::array<std::uint8_t, kTileCells>>();
                    t->fill(0);
                    area.tiles.emplace(k, std::move(t));
                }
            }
}

// Calls f for each patch of 0 cells whose flood meets no missing tile. During the call the patch's
// cells hold 2; f may overwrite them, and those it leaves return to 0 at the end. The list is
// reused for the next patch, so f must copy what it keeps.
void forEachEnclosedHole(ByteTileGrid& area, const std::function<void(const std::vector<Cell>&)>& f)
{
    std::vector<Cell> run, stack;
    forEachCell(area, [&](std::int32_t x0, std::int32_t y0) {
        std::uint8_t* start = cellRef(area, x0, y0, false);
        // The walk visits cells of existing tiles only, so the pointer is not null here.
        if (*start != 0) return;
        *start = 2;
        run.clear();
        stack.assign(1, {x0, y0});
        bool open = false;
        while (!stack.empty()) {
            const Cell c = stack.back();
            stack.pop_back();
            // Once the patch is known to be open its cells are no longer listed, but the flood
            // goes on, so that no part of it is started again as a patch of its own.
            if (!open) run.push_back(c);
            for (const auto& s : kSteps) {
                std::uint8_t* v = cellRef(area, c[0] + s[0], c[1] + s[1], false);
                if (!v) {
                    open = true;
                    continue;
                }
                if (*v == 0) *v = 2, stack.push_back({c[0] + s[0], c[1] + s[1]});
            }
        }
        if (!open) f(run);
    });
    for (auto& [k, t] : area.tiles)
        for (std::uint8_t& v : *t)
            if (v == 2) v = 0;
}

// Expects an entry in edges and in the network's stations for each chain, in the same order.
bool buildRoadArea(const CentreNetwork& net, const std::vector<ChainEdges>& edges, const HeightGrid& grid, const Params& p,
                   ByteTileGrid& area, Result& result, Progress* progress)
{
    if (progress) progress->stage.store(3), progress->total.store(1), progress->done.store(0);
    const double cs = p.cellSize;
    for (std::size_t c = 0; c < net.chains.size(); ++c) {
        const std::vector<Station>& st = net.stations[c];
        // A chain whose edges do not match its stations one for one paints nothing, nor does one
        // with a single station.
        if (st.size() < 2 || edges[c].left.size() != st.size() || edges[c].right.size() != st.size()) continue;
        for (std::size_t i = 0; i + 1 < st.size(); ++i) {
            // The left normal of the heading (dx, dy) is (-dy, dx): heading along +x with a left
            // half-width of 3.5, the edge lies 3.5 higher in y. The right edge takes the opposite
            // sign.
            auto L = [&](std::size_t k) { return std::array<double, 2>{st[k].x - edges[c].left[k] * st[k].dy, st[k].y + edges[c].left[k] * st[k].dx}; };
            auto R = [&](std::size_t k) { return std::array<double, 2>{st[k].x + edges[c].right[k] * st[k].dy, st[k].y - edges[c].right[k] * st[k].dx}; };
            const auto l0 = L(i), l1 = L(i + 1), r0 = R(i), r1 = R(i + 1);
            // The strip between two stations is split along the diagonal from the first left edge
            // to the second right edge.
            rasteriseTriangle(area, grid, l0[0], l0[1], l1[0], l1[1], r1[0], r1[1]);
            rasteriseTriangle(area, grid, l0[0], l0[1], r1[0], r1[1], r0[0], r0[1]);
        }
    }
    padTiles(area);
    std::vector<Cell> keptIslands;
    // Half the thickness in cells: 2 m at 0.5 m cells gives a radius of 2. A hole is thick enough
    // where a disc of that radius fits in it.
    const int rt = int(std::max(1L, std::lround(p.islandThickness * 0.5 / cs)));
    const std::vector<Cell> thickDisc = disc(rt);
    // An enclosed piece of ground is kept when it is large and somewhere thicker than islandThickness.
    auto worthKeeping = [&](const std::vector<Cell>& island) {
        // Only valid inside a callback of forEachEnclosedHole, because the disc test below
        // recognises the hole by the 2 its cells hold during the call.
        if (double(island.size()) < p.islandArea / (cs * cs)) return false;
        if (!(p.islandThickness > 0)) return true;
        for (const Cell& c : island) {
            bool all = true;
            for (const Cell& d : thickDisc)
                if (byteCellAt(area, c[0] + d[0], c[1] + d[1]) != 2) {
                    all = false;
                    break;
                }
            if (all) return true;
        }
        return false;
    };
    // Holds the cells of all holes enclosed by the bands alone, kept or not; the second pass tells
    // by it which ground was enclosed only by the rounding.
    ByteTileGrid judged;
    forEachEnclosedHole(area, [&](const std::vector<Cell>& island) {
        for (const Cell& c : island) *cellRef(judged, c[0], c[1], true) = 1;
        if (!worthKeeping(island)) {
            // Only counted here: the cells return to 0 and become road in the second pass, where
            // judged shows they were not open ground.
            ++result.islandsFilled;
            return;
        }
        keptIslands.insert(keptIslands.end(), island.begin(), island.end());
    });
    // The ground the bands leave open (the field inside a ring road, too wide for the padding to close it)
    // may be enclosed once the corners are rounded: it is ground round the roads, never a hole to fill.
    const ByteTileGrid bands = copyOf(area);
    auto wasOpenGround = [&](const std::vector<Cell>& hole) {
        for (const Cell& c : hole)
            if (byteCellAt(judged, c[0], c[1]) == 0 && byteCellAt(bands, c[0], c[1]) == 0) return true;
        return false;
    };

    const long rc = std::lround(p.cornerRadius / float(cs));
    // Growing by a disc and shrinking by the same disc leaves straight edges in place but fills
    // the inner corners where roads meet with an arc. A radius that rounds to no cell skips it.
    if (rc >= 1) {
        const std::vector<Cell> round = disc(int(rc));
        ByteTileGrid grown = copyOf(area);
        forEachCell(area, [&](std::int32_t x, std::int32_t y) {
            if (byteCellAt(area, x, y) == 0) return;
            bool border = false;
            // Discs round the border cells are enough, since the cells further in are already in
            // the copy. Reading area while writing grown keeps new cells from growing in turn.
            for (const auto& s : kSteps) border = border || emptyOrMissing(area, x + s[0], y + s[1]);
            if (!border) return;
            for (const Cell& d : round) *cellRef(grown, x + d[0], y + d[1], true) = 1;
        });
        ByteTileGrid shrunk = copyOf(grown);
        forEachCell(grown, [&](std::int32_t x, std::int32_t y) {
            if (byteCellAt(grown, x, y) == 0) return;
            for (const auto& s : kSteps) {
                const std::int32_t nx = x + s[0], ny = y + s[1];
                // The discs are centred on the empty cells just outside the grown area, and clear
                // everything within the radius of them.
                if (!emptyOrMissing(grown, nx, ny)) continue;
                for (const Cell& d : round)
                    if (std::uint8_t* v = cellRef(shrunk, nx + d[0], ny + d[1], false)) *v = 0;
            }
        });
        // The bands' own cells are set again, so rounding can only add road.
        forEachCell(area, [&](std::int32_t x, std::int32_t y) {
            if (byteCellAt(area, x, y) != 0) *cellRef(shrunk, x, y, true) = 1;
        });
        area = std::move(shrunk);
        // Growing may have reached new tiles, which need empty neighbours for the flood that
        // follows.
        padTiles(area);
    }
    // The rounding may have grown over these islands. The 3 restores them and also keeps the next
    // flood out, which would otherwise fill them as holes already judged.
    for (const Cell& c : keptIslands) *cellRef(area, c[0], c[1], true) = 3;
    forEachEnclosedHole(area, [&](const std::vector<Cell>& hole) {
        // Both conditions are needed: a sliver pinched off between rounded corners was open ground
        // too, but is too small or too thin to keep and becomes road.
        if (wasOpenGround(hole) && worthKeeping(hole)) return;
        for (const Cell& c : hole) *cellRef(area, c[0], c[1], false) = 1;
    });
    for (auto& [k, t] : area.tiles)
        for (std::uint8_t& v : *t)
            if (v == 3) v = 0;
    // Has to follow the filling: an island cut out here is an enclosed hole, which the pass above
    // would turn back into road. A minimum area of zero turns the search off.
    if (p.raisedMinArea > 0) raisedIslands(grid, p, area, result);
    // Counted after the cuts, so raised islands are not part of the area; 1000 cells of 0.5 m give
    // 250 square metres.
    std::uint64_t cells = 0;
    for (const auto& [k, t] : area.tiles)
        for (std::uint8_t v : *t) cells += v != 0;
    result.areaM2 = double(float(cells) * p.cellSize * p.cellSize);
    if (cancelRequested(progress)) return result.cancelled = true;
    return true;
}

}  // namespace zelt::roads
