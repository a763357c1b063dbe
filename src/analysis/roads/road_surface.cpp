/*
 * Works out which cells between the edge lines are road, then which points lie on that road's
 * surface. roadAreaFromLines draws edge lines, caps across free chain ends and bridges over gaps
 * as walls of cells, floods from the centre line cells and keeps the components that are narrow
 * enough. roadSurfaceMask takes the resulting area, builds a local ground level per cell and flags
 * the points near it. Edge cells hold points from both sides of a line, so the wall segments and
 * their per-cell index, stored in the area by the first step, let the second place a point against
 * the exact line.
 */
#include "analysis/roads/road_surface.h"
#include "analysis/roads/upper_median.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <map>
#include <unordered_map>
#include <unordered_set>

namespace zelt::roads {

namespace {

using Cell = std::array<std::int32_t, 2>;

std::int32_t keyX(std::uint64_t key) { return std::int32_t(std::uint32_t(key >> 32)); }
std::int32_t keyY(std::uint64_t key) { return std::int32_t(std::uint32_t(key & 0xffffffffu)); }

struct Cells {
    double cell;
    // floor, not a plain cast, which would put both sides of 0 in one cell: with 0.25 m cells,
    // -0.1 goes to cell -1, whose centre is -0.125. The same functions serve both axes.
    std::int32_t x(double v) const { return std::int32_t(std::floor(v / cell)); }
    double centre(std::int32_t i) const { return (i + 0.5) * cell; }
};

bool isSet(const ByteTileGrid& g, std::int32_t x, std::int32_t y) { return byteCellAt(g, x, y) != 0; }
bool isInner(const ByteTileGrid& g, std::int32_t x, std::int32_t y) { return byteCellAt(g, x, y) == kInnerCell; }

// A point under the edge line standing a kerb's rise above the carriageway just inside it is on the kerb's top
// or a raised rim, not road, though within the height band the wider surface allows.
constexpr float kKerbRise = 0.09f;
constexpr float kRimRise = 0.06f;
constexpr int kKerbReach = 3;  // cells: the carriageway within 0.75 m

// The median lowest point of the inner cells within kKerbReach of each edge cell, the carriageway's level beside
// it, where the edge cells round it stand above that level as a kerb's top does (one high point is noise).
FloatTileGrid carriagewayBesideEdges(const RoadArea& area, const FloatTileGrid& lowest)
{
    FloatTileGrid level;
    std::vector<float> values, rim;
    for (const auto& [key, tile] : area.cells.tiles)
        for (int y = 0; y < kTile; ++y)
            for (int x = 0; x < kTile; ++x) {
                if ((*tile)[std::size_t(y * kTile + x)] != kEdgeCell) continue;
                const std::int32_t cx = keyX(key) * kTile + x, cy = keyY(key) * kTile + y;
                values.clear(), rim.clear();
                for (int dy = -kKerbReach; dy <= kKerbReach; ++dy)
                    for (int dx = -kKerbReach; dx <= kKerbReach; ++dx) {
                        const float v = floatCellAt(lowest, cx + dx, cy + dy);
                        if (std::isnan(v)) continue;
                        if (isInner(area.cells, cx + dx, cy + dy)) values.push_back(v);
                        else if (byteCellAt(area.cells, cx + dx, cy + dy) == kEdgeCell) rim.push_back(v);
                    }
                if (values.empty() || rim.empty()) continue;
                const float inner = upperMedian(values);
                // With the inner cells at 10.00 and the edge cells at 10.12 the rise is 0.12, so
                // 10.00 is stored and points in this cell above 10.09 are later dropped. With the
                // edge cells at 10.04 nothing is stored and the kerb test is skipped.
                if (upperMedian(rim) - inner > kRimRise) *cellRef(level, cx, cy, true) = inner;
            }
    return level;
}
void set(ByteTileGrid& g, std::int32_t x, std::int32_t y) { *cellRef(g, x, y, true) = 1; }

// Marks the cells the line passes through (never between two cells touching only at a corner) and files the line
// under each of them in the area's index.
void drawWall(ByteTileGrid& walls, RoadArea& area, const Cells& c, double x0, double y0, double x1, double y1)
{
    const auto line = std::uint32_t(area.walls.size());
    area.walls.push_back({x0, y0, x1, y1});
    auto mark = [&](std::int32_t x, std::int32_t y) {
        set(walls, x, y);
        std::vector<std::uint32_t>& here = area.wallsInCell[tileKey(x, y)];
        // Only later lines can be filed after this one, so looking at the last entry is enough to
        // file it once per cell.
        if (here.empty() || here.back() != line) here.push_back(line);
    };
    const double len = std::hypot(x1 - x0, y1 - y0);
    // At most a quarter cell per step, so a step moves at most one column and one row: a 1 m line
    // over 0.25 m cells takes 16 steps.
    const long n = std::max(1L, long(std::ceil(len / (c.cell * 0.25))));
    std::int32_t px = c.x(x0), py = c.x(y0);
    mark(px, py);
    for (long k = 1; k <= n; ++k) {
        const double t = double(k) / double(n);
        const std::int32_t nx = c.x(x0 + t * (x1 - x0)), ny = c.x(y0 + t * (y1 - y0));
        // The step went diagonally; the extra cell joins the two by their sides.
        if (nx != px && ny != py) mark(px, ny);
        mark(nx, ny);
        px = nx, py = ny;
    }
}

// Twice the signed area of the triangle a, b, p: positive when p is left of the way from a to b
// with y up, 0 when it is on the line.
double side(double ax, double ay, double bx, double by, double px, double py)
{
    return (bx - ax) * (py - ay) - (by - ay) * (px - ax);
}

// Where a point in a cell under a line lies against the line: beyond it when the way from it to the nearest
// inner cell round it crosses the lines an odd number of times (the cell straddles the line), how far from the
// line, and the way out across it.
struct AcrossTheLine {
    bool beyond = false;
    double distance = 0, outX = 0, outY = 0;
};
AcrossTheLine acrossTheLine(const RoadArea& area, const Cells& c, double px, double py, std::vector<std::uint32_t>& lines)
{
    AcrossTheLine a;
    const std::int32_t x = c.x(px), y = c.x(py);
    double best = std::numeric_limits<double>::infinity(), qx = 0, qy = 0;
    for (int dy = -1; dy <= 1; ++dy)
        for (int dx = -1; dx <= 1; ++dx) {
            if (!isInner(area.cells, x + dx, y + dy)) continue;
            const double cx = c.centre(x + dx), cy = c.centre(y + dy);
            const double d = std::hypot(cx - px, cy - py);
            if (d < best) best = d, qx = cx, qy = cy;
        }
    if (!std::isfinite(best) || best <= 0) return a;
    lines.clear();
    for (int dy = -1; dy <= 1; ++dy)
        for (int dx = -1; dx <= 1; ++dx) {
            // The way from the point to that inner cell's centre stays within these nine cells, so
            // a line crossing it is filed under one of them.
            const auto it = area.wallsInCell.find(tileKey(x + dx, y + dy));
            if (it != area.wallsInCell.end()) lines.insert(lines.end(), it->second.begin(), it->second.end());
        }
    // A line is filed under several cells; counted twice, it would turn an odd number of crossings
    // into an even one.
    std::sort(lines.begin(), lines.end());
    lines.erase(std::unique(lines.begin(), lines.end()), lines.end());
    int crossings = 0;
    double nearest = std::numeric_limits<double>::infinity();
    for (std::uint32_t i : lines) {
        const auto& w = area.walls[i];
        const double s1 = side(w[0], w[1], w[2], w[3], px, py), s2 = side(w[0], w[1], w[2], w[3], qx, qy);
        const double s3 = side(px, py, qx, qy, w[0], w[1]), s4 = side(px, py, qx, qy, w[2], w[3]);
        // Two segments cross when each has its ends on opposite sides of the other. The products
        // have to be negative, so merely touching is not a crossing.
        crossings += (s1 * s2 < 0) && (s3 * s4 < 0);
        nearest = std::min(nearest, pointSegmentDistance(px, py, {w[0], w[1], 0}, {w[2], w[3], 0}));
    }
    a.beyond = crossings % 2 == 1;
    a.distance = nearest;
    a.outX = (px - qx) / best, a.outY = (py - qy) / best;
    return a;
}

// Beyond the line a point is not road, but within kLineSlack of it (an edge found between ground samples is only
// that close to the true one) and, at the road's level, within a cell of it where a kerb rises within 0.5 m beyond the
// point: an edge found at the last road sample before a kerb lies up to a sample short of the kerb's foot.
constexpr double kLineSlack = 0.05;
bool beforeAKerbBeyondTheLine(const FloatTileGrid& lowest, const Cells& c, const OctPoint& p, const AcrossTheLine& a,
                              float level)
{
    if (a.distance > c.cell || p.z > level + kRimRise) return false;
    for (int step = 1; step <= 4; ++step) {
        const double t = 0.5 * c.cell * step;
        const float v = floatCellAt(lowest, c.x(p.x + t * a.outX), c.x(p.y + t * a.outY));
        if (!std::isnan(v) && v - level > kRimRise) return true;
    }
    return false;
}

double segmentDistance(double px, double py, const Segment& s)
{
    return pointSegmentDistance(px, py, {s[0], s[1], 0}, {s[3], s[4], 0});
}

// The two indexes go into the high and low halves, each by way of a 32-bit value so that a
// negative low half does not spill into the high one. The buckets in roadAreaFromLines are packed
// by hand in the same way and have to stay in step with this.
std::int64_t squareKey(double x, double y, double side)
{
    return std::int64_t(std::uint64_t(std::uint32_t(std::int32_t(std::floor(x / side)))) << 32 |
                        std::uint32_t(std::int32_t(std::floor(y / side))));
}

// A closed component whose every wall has road of another component just beyond it lies in a hole of the road
// area: a raised island or a median that the centre line was drawn across, not road.
bool enclosedByOtherRoad(const std::vector<Cell>& component, const ByteTileGrid& walls, const ByteTileGrid& built)
{
    // built already holds this component, so mine is needed to tell its own cells from those of
    // another one. seen has each wall cell looked at once.
    ByteTileGrid mine, seen;
    for (const Cell& q : component) set(mine, q[0], q[1]);
    for (const Cell& q : component)
        for (int dy = -1; dy <= 1; ++dy)
            for (int dx = -1; dx <= 1; ++dx) {
                const std::int32_t wx = q[0] + dx, wy = q[1] + dy;
                if (!isSet(walls, wx, wy) || isSet(seen, wx, wy)) continue;
                set(seen, wx, wy);
                for (int ey = -1; ey <= 1; ++ey)
                    for (int ex = -1; ex <= 1; ++ex) {
                        const std::int32_t x = wx + ex, y = wy + ey;
                        if (isSet(walls, x, y) || isSet(mine, x, y)) continue;
                        if (!isSet(built, x, y)) return false;
                    }
            }
    return true;
}

}  // namespace

bool roadAreaFromLines(const std::vector<Segment>& centre, const std::vector<Segment>& edges, double W, double gapJoin,
                       double junctionReach, RoadArea& area, std::vector<std::array<double, 2>>* holes, std::string* error)
{
    // Read before the reset below, which would lose the caller's cell size; zero or less means
    // 0.25.
    const double cell = area.cell > 0 ? area.cell : 0.25;
    area = RoadArea{};
    area.cell = cell;
    if (holes) holes->clear();
    const Cells c{cell};
    std::vector<Polyline> chains;
    if (!chainSegments(centre, chains)) {
        if (error) *error = "no centre lines";
        return false;
    }
    // Each centre segment is filed under the 32 m squares that its box, grown by W, touches, so
    // withinReach needs only the square of the cell itself. A segment from x = 10 to 20 with W =
    // 15 covers -5 to 35, squares -1 to 1.
    std::unordered_map<std::int64_t, std::vector<std::size_t>> buckets;
    for (std::size_t i = 0; i < centre.size(); ++i) {
        const Segment& s = centre[i];
        for (auto bx = std::int64_t(std::floor((std::min(s[0], s[3]) - W) / 32)); bx <= std::int64_t(std::floor((std::max(s[0], s[3]) + W) / 32)); ++bx)
            for (auto by = std::int64_t(std::floor((std::min(s[1], s[4]) - W) / 32)); by <= std::int64_t(std::floor((std::max(s[1], s[4]) + W) / 32)); ++by)
                buckets[std::int64_t(std::uint64_t(std::uint32_t(std::int32_t(bx))) << 32 | std::uint32_t(std::int32_t(by)))].push_back(i);
    }
    auto withinReach = [&](std::int32_t x, std::int32_t y) {
        const double px = c.centre(x), py = c.centre(y);
        const auto it = buckets.find(squareKey(px, py, 32));
        if (it == buckets.end()) return false;
        for (std::size_t i : it->second)
            if (segmentDistance(px, py, centre[i]) <= W) return true;
        return false;
    };

    ByteTileGrid walls, seeds, visited, built;
    struct End {
        int count = 0;
        double x = 0, y = 0;
    };
    std::map<std::uint64_t, End> edgeEnds;  // a fixed order for the loose ends
    for (const Segment& s : edges) {
        if (std::hypot(s[3] - s[0], s[4] - s[1]) < 1e-6) continue;
        drawWall(walls, area, c, s[0], s[1], s[3], s[4]);
        for (int e = 0; e < 2; ++e) {
            End& end = edgeEnds[millimetreKey(s[3 * e], s[3 * e + 1])];
            ++end.count, end.x = s[3 * e], end.y = s[3 * e + 1];
        }
    }
    std::vector<std::array<double, 2>> loose;
    for (const auto& [k, e] : edgeEnds)
        if (e.count == 1) loose.push_back({e.x, e.y});
    std::unordered_map<std::uint64_t, int> chainEnds;
    for (const Polyline& l : chains)
        if (l.size() >= 2) ++chainEnds[millimetreKey(l.front().x, l.front().y)], ++chainEnds[millimetreKey(l.back().x, l.back().y)];
    std::vector<std::array<double, 4>> caps;
    for (std::size_t i = 0; i < chains.size(); ++i) {
        const Polyline& l = chains[i];
        if (l.size() < 2 || millimetreKey(l.front().x, l.front().y) == millimetreKey(l.back().x, l.back().y)) continue;
        for (int e = 0; e < 2; ++e) {
            const Point3& p = e == 0 ? l.front() : l.back();
            const Point3& nb = e == 0 ? l[1] : l[l.size() - 2];
            if (chainEnds[millimetreKey(p.x, p.y)] != 1) continue;
            bool near = false;
            for (std::size_t j = 0; j < chains.size() && !near; ++j)
                if (j != i)
                    for (std::size_t k = 1; k < chains[j].size() && !near; ++k)
                        near = pointSegmentDistance(p.x, p.y, chains[j][k - 1], chains[j][k]) <= junctionReach;
            const double len = std::hypot(p.x - nb.x, p.y - nb.y);
            // Where the end joins another chain a cap would stop the flood from running on into
            // that road, so only ends farther than junctionReach from the other chains get one.
            if (near || len < 1e-9) continue;
            const double ux = (p.x - nb.x) / len, uy = (p.y - nb.y) / len;
            // W to each side of the end, square to the last segment: an end at (0, 0) heading +x
            // with W = 15 gets the line from (0, 15) to (0, -15).
            const std::array<double, 4> cap{p.x - W * uy, p.y + W * ux, p.x + W * uy, p.y - W * ux};
            caps.push_back(cap);
            drawWall(walls, area, c, cap[0], cap[1], cap[2], cap[3]);
        }
    }
    // Loose ends come after the caps because an end with no partner within gapJoin is tied to the
    // nearest cap instead, if one lies less than 5 m away. An end with neither stays open.
    for (std::size_t i = 0; i < loose.size(); ++i) {
        const auto& p = loose[i];
        double best = gapJoin;
        std::size_t found = loose.size();
        for (std::size_t j = 0; j < loose.size(); ++j) {
            if (j == i) continue;
            const double d = std::hypot(loose[j][0] - p[0], loose[j][1] - p[1]);
            if (d <= best) best = d, found = j;
        }
        if (found < loose.size()) {
            drawWall(walls, area, c, p[0], p[1], loose[found][0], loose[found][1]);
            continue;
        }
        double nearest = 5.0, qx = 0, qy = 0;
        bool onCap = false;
        for (const auto& cap : caps) {
            const Point3 a{cap[0], cap[1], 0}, b{cap[2], cap[3], 0};
            const double dx = b.x - a.x, dy = b.y - a.y, l2 = dx * dx + dy * dy;
            const double t = l2 > 0 ? std::clamp(((p[0] - a.x) * dx + (p[1] - a.y) * dy) / l2, 0.0, 1.0) : 0.0;
            const double fx = a.x + t * dx, fy = a.y + t * dy, d = std::hypot(p[0] - fx, p[1] - fy);
            if (d < nearest) nearest = d, qx = fx, qy = fy, onCap = true;
        }
        if (onCap) drawWall(walls, area, c, p[0], p[1], qx, qy);
    }
    std::vector<Cell> seedList;
    for (const Segment& s : centre) {
        const double len = std::hypot(s[3] - s[0], s[4] - s[1]);
        const long n = std::max(1L, long(std::ceil(len / (cell * 0.5))));
        for (long k = 0; k <= n; ++k) {
            const double t = double(k) / double(n);
            const std::int32_t x = c.x(s[0] + t * (s[3] - s[0])), y = c.x(s[1] + t * (s[4] - s[1]));
            // A seed on a wall would start the flood on the boundary itself, so the walls have to
            // be complete before this loop. If all seeds fall on walls, nothing is filled and the
            // function fails at the end.
            if (isSet(walls, x, y) || isSet(seeds, x, y)) continue;
            set(seeds, x, y);
            seedList.push_back({x, y});
        }
    }
    std::unordered_set<std::int64_t> holeSquares;
    auto addHole = [&](double x, double y) {
        // One place per 20 m square is reported, so a wide leak does not list each cell along it.
        if (holeSquares.insert(squareKey(x, y, 20)).second && holes) holes->push_back({x, y});
    };
    std::vector<Cell> component, stack;
    std::vector<std::array<double, 2>> leaks;
    std::vector<std::vector<Cell>> closed;
    for (const Cell& s : seedList) {
        if (isSet(visited, s[0], s[1])) continue;
        set(visited, s[0], s[1]);
        stack.assign(1, s);
        component.clear(), leaks.clear();
        std::size_t seedCount = 0;
        while (!stack.empty()) {
            const Cell q = stack.back();
            stack.pop_back();
            component.push_back(q);
            seedCount += isSet(seeds, q[0], q[1]);
            const int steps[4][2] = {{1, 0}, {-1, 0}, {0, 1}, {0, -1}};
            for (const auto& st : steps) {
                const std::int32_t x = q[0] + st[0], y = q[1] + st[1];
                if (isSet(walls, x, y) || isSet(visited, x, y)) continue;
                // The flood moves across cell sides only and stops W from the centre lines.
                // Stopping there rather than at a wall is a leak, recorded at the last cell within
                // reach; past the limit on their number the flood still goes on.
                if (withinReach(x, y)) {
                    set(visited, x, y);
                    stack.push_back({x, y});
                } else if (leaks.size() < 100000) {
                    leaks.push_back({c.centre(q[0]), c.centre(q[1])});
                }
            }
        }
        const double cells = double(component.size());
        // Seed cells times cell size is roughly the length of centre line inside the component, so
        // this asks that the mean width be at most 1.5 W. With W = 15 and 0.25 m cells, 400 seeds
        // stand for 100 m and allow 2250 square metres, or 36000 cells.
        if (double(seedCount) * cell >= cells * cell * cell / (1.5 * W)) {
            for (const Cell& q : component) set(built, q[0], q[1]);
            for (const auto& l : leaks) addHole(l[0], l[1]);
            if (leaks.empty()) closed.push_back(component);
        } else if (double(seedCount) * cell > 10) {
            // A component that is too wide but holds more than 10 m of centre line is reported as
            // one hole, at the mean of its seeds; a shorter stretch is dropped without a report.
            double sx = 0, sy = 0;
            std::size_t n = 0;
            for (const Cell& q : component)
                if (isSet(seeds, q[0], q[1])) sx += c.centre(q[0]), sy += c.centre(q[1]), ++n;
            if (n) addHole(sx / double(n), sy / double(n));
        }
    }
    // All islands are picked before any is cleared, because enclosedByOtherRoad reads built and
    // could answer differently once cells are gone. The pointers hold since closed no longer
    // grows.
    std::vector<const std::vector<Cell>*> islands;
    for (const auto& k : closed)
        if (enclosedByOtherRoad(k, walls, built)) islands.push_back(&k);
    for (const auto* k : islands)
        for (const Cell& q : *k) *cellRef(built, q[0], q[1], false) = 0;
    // Collected first and written afterwards: marking a wall cell in built at once would make the
    // next wall cell touch it, and the edge could creep along a wall away from the road.
    std::vector<Cell> border;
    for (const auto& [key, tile] : walls.tiles)
        for (int r = 0; r < kTile; ++r)
            for (int q = 0; q < kTile; ++q) {
                if (!(*tile)[std::size_t(r * kTile + q)]) continue;
                const std::int32_t x = keyX(key) * kTile + q, y = keyY(key) * kTile + r;
                bool touches = false;
                for (int dy = -1; dy <= 1 && !touches; ++dy)
                    for (int dx = -1; dx <= 1 && !touches; ++dx) touches = isSet(built, x + dx, y + dy);
                if (touches) border.push_back({x, y});
            }
    for (const Cell& b : border) *cellRef(built, b[0], b[1], true) = kEdgeCell;
    const double side = kTile * cell;
    for (auto& [key, tile] : built.tiles) {
        const std::uint64_t n = std::uint64_t(std::count_if(tile->begin(), tile->end(), [](std::uint8_t v) { return v != 0; }));
        // Tiles left without road by the island step are skipped. The bounds grow by whole tiles,
        // so they can reach past the road itself.
        if (!n) continue;
        area.count += n;
        area.minX = std::min(area.minX, keyX(key) * side), area.maxX = std::max(area.maxX, (keyX(key) + 1) * side);
        area.minY = std::min(area.minY, keyY(key) * side), area.maxY = std::max(area.maxY, (keyY(key) + 1) * side);
        area.cells.tiles[key] = std::move(tile);
    }
    if (area.count == 0) {
        if (error) *error = "the centre lines lie on the edge lines";
        return false;
    }
    return true;
}

void roadSurfaceMask(const RoadArea& area, const OctPoint* points, std::size_t count, float above, float below,
                     std::vector<std::uint8_t>& flags)
{
    flags.assign(count, 0);
    const double cell = area.cell;
    const Cells c{cell};
    // 1.5 m in cells, 6 at 0.25 m, so the minimum below covers 13 by 13 cells. The margin m is one
    // wider because the median at the outermost of them needs its own neighbours.
    const int R = int(std::max(1L, std::lround(1.5 / cell)));
    const int m = R + 1, S = kTile + 2 * m;
    constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
    FloatTileGrid lowest, surface;
    for (const auto& [key, tile] : area.cells.tiles)
        for (int dy = -1; dy <= 1; ++dy)
            for (int dx = -1; dx <= 1; ++dx) cellRef(lowest, (keyX(key) + dx) * kTile, (keyY(key) + dy) * kTile, true);
    for (std::size_t i = 0; i < count; ++i) {
        const OctPoint& p = points[i];
        if (std::isnan(p.x)) continue;
        float* v = cellRef(lowest, c.x(p.x), c.x(p.y), false);
        if (v && (std::isnan(*v) || p.z < *v)) *v = p.z;
    }
    std::vector<float> window(std::size_t(S) * std::size_t(S)), median(window.size()), rowMin(window.size());
    std::vector<float> values;
    for (const auto& [key, tile] : area.cells.tiles) {
        const std::int32_t x0 = keyX(key) * kTile - m, y0 = keyY(key) * kTile - m;
        // Cells outside the area stay NaN, so a ditch or verge beyond the edge does not pull the
        // surface down.
        for (int r = 0; r < S; ++r)
            for (int q = 0; q < S; ++q)
                window[std::size_t(r * S + q)] = isSet(area.cells, x0 + q, y0 + r) ? floatCellAt(lowest, x0 + q, y0 + r) : kNaN;
        std::fill(median.begin(), median.end(), kNaN);
        for (int r = 1; r < S - 1; ++r)
            for (int q = 1; q < S - 1; ++q) {
                if (std::isnan(window[std::size_t(r * S + q)])) continue;
                values.clear();
                for (int dr = -1; dr <= 1; ++dr)
                    for (int dq = -1; dq <= 1; ++dq) {
                        const float v = window[std::size_t((r + dr) * S + q + dq)];
                        if (!std::isnan(v)) values.push_back(v);
                    }
                // The median over three by three cells takes out a single low outlier: one cell at
                // 9.2 among others at 10.0 comes out as 10.0, where a bare minimum would spread
                // 9.2 to the cells within R.
                median[std::size_t(r * S + q)] = upperMedian(values);
            }
        // A square minimum done as rows, then columns: at R = 6 that is 26 looks per cell in place
        // of 169.
        std::fill(rowMin.begin(), rowMin.end(), kNaN);
        for (int r = 0; r < S; ++r)
            for (int q = R; q <= S - R - 1; ++q) {
                float lo = kNaN;
                for (int d = -R; d <= R; ++d) {
                    const float v = median[std::size_t(r * S + q + d)];
                    if (!std::isnan(v) && (std::isnan(lo) || v < lo)) lo = v;
                }
                rowMin[std::size_t(r * S + q)] = lo;
            }
        for (int y = 0; y < kTile; ++y)
            for (int x = 0; x < kTile; ++x) {
                if (!(*tile)[std::size_t(y * kTile + x)]) continue;
                float lo = kNaN;
                for (int d = -R; d <= R; ++d) {
                    const float v = rowMin[std::size_t((y + m + d) * S + x + m)];
                    if (!std::isnan(v) && (std::isnan(lo) || v < lo)) lo = v;
                }
                // On a slope the minimum sits below the ground at the cell itself, by about 0.075
                // m at 5 per cent with R = 6 and 0.25 m cells, so above has to leave room for
                // that.
                if (!std::isnan(lo)) *cellRef(surface, keyX(key) * kTile + x, keyY(key) * kTile + y, true) = lo;
            }
    }
    const FloatTileGrid beside = carriagewayBesideEdges(area, lowest);
    std::vector<std::uint32_t> lines;
    for (std::size_t i = 0; i < count; ++i) {
        const OctPoint& p = points[i];
        if (std::isnan(p.x)) continue;
        const std::int32_t x = c.x(p.x), y = c.x(p.y);
        const float t = floatCellAt(surface, x, y);
        if (std::isnan(t) || p.z < t - below || p.z > t + above) continue;
        // Points in inner cells need only pass the height band. An edge cell is split by its line,
        // so its points also have to be below the kerb's top and not beyond the line, bar the
        // slack and the case beforeAKerbBeyondTheLine lets through.
        if (byteCellAt(area.cells, x, y) == kEdgeCell) {
            const float level = floatCellAt(beside, x, y);
            if (!std::isnan(level) && p.z > level + kKerbRise) continue;
            const AcrossTheLine a = acrossTheLine(area, c, p.x, p.y, lines);
            // A point 0.03 m beyond the line is kept by the slack; one 0.12 m beyond is kept only
            // if it is at road level with a kerb just past it.
            if (a.beyond && a.distance > kLineSlack && !beforeAKerbBeyondTheLine(lowest, c, p, a, t)) continue;
        }
        flags[i] = 1;
    }
}

}  // namespace zelt::roads
