#include "analysis/contour_engine.h"

#include <algorithm>
#include <atomic>
#include <bit>
#include <cmath>
#include <limits>
#include <map>
#include <memory>
#include <tuple>
#include <unordered_map>

#include <glm/vec3.hpp>

#include "analysis/block_delaunay.h"
#include "analysis/block_points.h"
#include "analysis/blocks_in_order.h"
#include "analysis/contour_grid_cells.h"
#include "analysis/key_tables.h"
#include "core/parallel.h"
#include "core/radix_sort.h"
#include "model/cocircular_flips.h"
#include "model/delaunay2d.h"
#include "model/delaunay2d_strips.h"
#include "model/outline_index.h"
#include "render/surface_contours.h"

namespace zelt::hgrid {

namespace {

using Point3 = std::array<double, 3>;

// A contour piece held until its level is joined: its plan ends only (both lie at the level), already turned so
// that the first is the smaller by x, then y.
struct LevelPiece {
    double x0, y0, x1, y1;
    auto key() const { return std::tie(x0, y0, x1, y1); }
};

// One level's pieces in chunks that grow to a fixed size: no copy while they are gathered and no spare room
// beyond the last chunk, so the pieces of all levels take little more than their own 32 bytes each.
class LevelPieces {
public:
    void push(const LevelPiece& piece)
    {
        if (chunks_.empty() || used_ == chunkSize_) {
            chunkSize_ = chunks_.empty() ? kFirstChunk : std::min(chunkSize_ * 2, kLastChunk);
            chunks_.push_back(std::make_unique_for_overwrite<LevelPiece[]>(chunkSize_));
            used_ = 0;
        }
        chunks_.back()[used_++] = piece;
        ++count_;
    }
    std::size_t size() const { return count_; }
    // All the pieces in the order pushed, each chunk released as soon as it is copied.
    std::vector<LevelPiece> take()
    {
        std::vector<LevelPiece> out;
        out.reserve(count_);
        std::size_t size = kFirstChunk;
        for (std::size_t c = 0; c < chunks_.size(); ++c) {
            const std::size_t n = c + 1 == chunks_.size() ? used_ : size;
            out.insert(out.end(), chunks_[c].get(), chunks_[c].get() + n);
            chunks_[c].reset();
            size = std::min(size * 2, kLastChunk);
        }
        chunks_.clear();
        count_ = used_ = 0;
        return out;
    }

private:
    static constexpr std::size_t kFirstChunk = 64, kLastChunk = 16384;
    std::vector<std::unique_ptr<LevelPiece[]>> chunks_;
    std::size_t chunkSize_ = 0, used_ = 0, count_ = 0;
};

// A level's pieces in key order. Equal keys are equal pieces, so every sort gives this one order: the pieces go
// in order of their first x by a radix sort of its bits, and only runs of one x are sorted by comparison.
void sortPieces(std::vector<LevelPiece>& pieces)
{
    const auto byKey = [](const LevelPiece& a, const LevelPiece& b) { return a.key() < b.key(); };
    const std::size_t n = pieces.size();
    std::vector<KeyedIndex> keyed(n < 64 ? 0 : n);
    for (std::size_t i = 0; i < keyed.size(); ++i) {
        const double x = pieces[i].x0;
        if (std::isnan(x)) {
            keyed.clear();
            break;
        }
        // Unsigned keys in the order of the values, both zeros one key as they compare equal.
        const auto bits = std::bit_cast<std::uint64_t>(x == 0 ? 0.0 : x);
        keyed[i] = {(bits >> 63) ? ~bits : bits | (std::uint64_t(1) << 63), std::uint32_t(i)};
    }
    if (keyed.empty()) {
        std::sort(pieces.begin(), pieces.end(), byKey);
        return;
    }
    radixSortByKey(keyed);
    std::vector<LevelPiece> sorted(n);
    for (std::size_t i = 0; i < n; ++i) sorted[i] = pieces[keyed[i].index];
    for (std::size_t i = 0; i < n;) {
        std::size_t end = i + 1;
        while (end < n && keyed[end].key == keyed[i].key) ++end;
        if (end - i > 1) std::sort(sorted.begin() + std::ptrdiff_t(i), sorted.begin() + std::ptrdiff_t(end), byKey);
        i = end;
    }
    pieces.swap(sorted);
}

std::uint64_t microKey(double x, double y)
{
    const auto kx = std::uint32_t(std::uint64_t(std::llround(x * 1e6)));
    const auto ky = std::uint32_t(std::uint64_t(std::llround(y * 1e6)));
    return (std::uint64_t(kx) << 32) | ky;
}

struct PairHash {
    std::size_t operator()(const std::pair<std::uint64_t, std::uint64_t>& p) const
    {
        return std::hash<std::uint64_t>()(p.first * 0x9E3779B97F4A7C15ull ^ p.second);
    }
};

// True when (ax, ay) comes before (bx, by) by x, then y.
bool lexLess(double ax, double ay, double bx, double by) { return ax < bx || (ax == bx && ay < by); }

// The crossing of level L on the edge (p, q), interpolated from the end smaller by x, then y, so both
// triangles of an edge get the same point bit for bit.
Point3 crossing(const Point3& p, const Point3& q, double level)
{
    const Point3& a = lexLess(p[0], p[1], q[0], q[1]) ? p : q;
    const Point3& b = &a == &p ? q : p;
    const double t = (level - a[2]) / (b[2] - a[2]);
    return {a[0] + t * (b[0] - a[0]), a[1] + t * (b[1] - a[1]), level};
}

// The first level index above zmin: base + g * interval > zmin.
std::int64_t firstLevelAbove(double zmin, double base, double interval)
{
    std::int64_t g = std::int64_t(std::floor((zmin - base) / interval));
    while (base + double(g) * interval <= zmin) ++g;
    while (base + double(g - 1) * interval > zmin) --g;
    return g;
}

// The plan length of one triangle's cuts at the levels base + g * interval, made as the contour cut makes them.
double cutLength(const Point3& v0, const Point3& v1, const Point3& v2, double base, double interval)
{
    const Point3 v[3] = {v0, v1, v2};
    const double zmin = std::min({v0[2], v1[2], v2[2]}), zmax = std::max({v0[2], v1[2], v2[2]});
    double length = 0;
    for (std::int64_t g = firstLevelAbove(zmin, base, interval); base + double(g) * interval <= zmax; ++g) {
        const double level = base + double(g) * interval;
        Point3 found[2];
        int n = 0;
        for (int e = 0; e < 3 && n < 2; ++e)
            if ((v[e][2] < level) != (v[(e + 1) % 3][2] < level)) found[n++] = crossing(v[e], v[(e + 1) % 3], level);
        if (n == 2) length += std::hypot(found[1][0] - found[0][0], found[1][1] - found[0][1]);
    }
    return length;
}

double planLength(const std::vector<Point3>& pts)
{
    double len = 0;
    for (std::size_t i = 1; i < pts.size(); ++i) len += std::hypot(pts[i][0] - pts[i - 1][0], pts[i][1] - pts[i - 1][1]);
    return len;
}

void smooth(std::vector<Point3>& pts, int passes, double ratio)
{
    if (passes <= 0) return;
    std::vector<glm::dvec3> line;
    line.reserve(pts.size());
    for (const Point3& p : pts) line.emplace_back(p[0], p[1], p[2]);
    chaikinSmooth(line, passes, 1e-9, ratio);
    pts.clear();
    for (const glm::dvec3& p : line) pts.push_back({p.x, p.y, p.z});
}

// The directed shore edges of the water-level mode: inner edges between two wet triangles cancel.
struct ShoreEdges {
    struct Edge {
        Point3 a, b;
    };
    std::unordered_map<std::pair<std::uint64_t, std::uint64_t>, Edge, PairHash> edges;

    void toggle(const Point3& a, const Point3& b)
    {
        const std::uint64_t ka = microKey(a[0], a[1]), kb = microKey(b[0], b[1]);
        if (ka == kb) return;
        const auto reverse = edges.find({kb, ka});
        if (reverse != edges.end()) {
            edges.erase(reverse);
            return;
        }
        edges.try_emplace({ka, kb}, Edge{a, b});
    }
};

// The wet part of a counter-clockwise triangle as its outline edges; returns whether the level cut it.
template <class Shore>
bool addWetOutline(const Point3 (&v)[3], double level, const Shore& shore)
{
    bool cut = false;
    Point3 enter{}, leave{};
    bool haveEnter = false, haveLeave = false;
    for (int e = 0; e < 3; ++e) {
        const Point3& p = v[e];
        const Point3& q = v[(e + 1) % 3];
        const bool pb = p[2] < level, qb = q[2] < level;
        if (pb && qb) {
            shore.toggle(p, q);
        } else if (pb && !qb) {
            const Point3 c = crossing(p, q, level);
            shore.toggle(p, c);
            leave = c, haveLeave = true;
        } else if (!pb && qb) {
            const Point3 c = crossing(p, q, level);
            shore.toggle(c, q);
            enter = c, haveEnter = true;
        }
    }
    // The closing piece along the level runs from where the wet part leaves the outline to where it enters.
    if (haveEnter && haveLeave) {
        shore.toggle(leave, enter);
        cut = true;
    }
    return cut;
}

bool cancelled(const Counters& c) { return c.cancel && c.cancel->load(); }

// Whether every cell triangle of a grid with these sides passes the shape rules (no sliver and no gap, its circle
// within the largest radius and inside the read margin) by a margin no rounding could bridge: the rules need not
// then be worked out triangle by triangle. A cell's triangles are right-angled with the cell's sides as legs:
// twice the area is their product and the circle's radius half the diagonal.
bool cellsPassShapeRules(const GridCellSides& c, double maxEdge, double spacing, double maxRadius, double margin)
{
    if (!(c.shortestX > 0 && c.shortestY > 0 && c.longestX < 1e150 && c.longestY < 1e150)) return false;
    // Far from the origin the sides' lengths round too coarsely to be judged from the sides alone; within 2^30
    // sides of it each triangle's lengths are the sides' to a few parts in a million, far inside the 1 % kept.
    if (!(c.largestCoordinate < std::min({c.shortestX, c.shortestY, margin}) * 0x1p30)) return false;
    const double diagonal2 = c.longestX * c.longestX + c.longestY * c.longestY;
    const double radius = std::sqrt(diagonal2) / 2;
    const double narrowest = c.shortestX * c.shortestY / std::sqrt(diagonal2);
    return 1.01 * diagonal2 < maxEdge * maxEdge && narrowest > 1.01 * 0.002 * spacing &&
           c.shortestX * c.shortestY > 2e-18 && 1.01 * radius < maxRadius && 1.01 * 2.5 * radius < 0.99 * margin;
}

// Whether a triangle's centroid, (a + b + c) / 3 on each axis, lies in the box [x0, x1) x [y0, y1), told from
// the corners' sums: three times the centroid is compared with three times the sides, and the division is made
// only for a sum within rounding of a side, so the answer is the division's.
class CentroidInBox {
public:
    CentroidInBox(double x0, double y0, double x1, double y1) : x0_(x0), y0_(y0), x1_(x1), y1_(y1)
    {
        const double slack = 1e-9 * (std::fabs(x0) + std::fabs(x1) + std::fabs(y0) + std::fabs(y1)) + 1e-300;
        sureX_[0] = 3 * x0 + slack, sureX_[1] = 3 * x1 - slack, sureY_[0] = 3 * y0 + slack, sureY_[1] = 3 * y1 - slack;
        outX_[0] = 3 * x0 - slack, outX_[1] = 3 * x1 + slack, outY_[0] = 3 * y0 - slack, outY_[1] = 3 * y1 + slack;
    }
    bool operator()(double sumX, double sumY) const
    {
        if (sumX > sureX_[0] && sumX < sureX_[1] && sumY > sureY_[0] && sumY < sureY_[1]) return true;
        if (!(sumX > outX_[0] && sumX < outX_[1] && sumY > outY_[0] && sumY < outY_[1])) return false;
        const double cx = sumX / 3, cy = sumY / 3;
        return cx >= x0_ && cx < x1_ && cy >= y0_ && cy < y1_;
    }

private:
    double x0_, y0_, x1_, y1_, sureX_[2], sureY_[2], outX_[2], outY_[2];
};

}  // namespace

std::array<double, 2> meshJitter(float x, float y)
{
    std::uint64_t z = (std::uint64_t(std::bit_cast<std::uint32_t>(x)) << 32) | std::bit_cast<std::uint32_t>(y);
    z += 0x9E3779B97F4A7C15ull;
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    z ^= z >> 31;
    const double jx = double(std::uint32_t(z)) * 0x1p-32 - 0.5;
    const double jy = double(std::uint32_t(z >> 32)) * 0x1p-32 - 0.5;
    return {jx, jy};
}

bool contourLevelIsMajor(const ContourParams& p, std::int64_t g)
{
    const bool minorSet = p.minor > 1e-6, majorSet = p.major > 1e-6;
    if (!minorSet) return true;
    if (!majorSet) return false;
    const double k = std::round(p.major / p.minor);
    if (k >= 1 && std::fabs(k * p.minor - p.major) <= p.major * 1e-6) {
        const auto kk = std::int64_t(k);
        return g % kk == 0;
    }
    const double f = double(g) * p.minor / p.major;
    return std::fabs(f - std::round(f)) < 1e-6;
}

void thinPolyline(std::vector<Point3>& pts, double d, bool closed)
{
    if (d <= 0 || pts.size() <= 2) return;
    const std::size_t n = pts.size();
    std::vector<char> keep(n, 0);
    keep[0] = keep[n - 1] = 1;
    std::vector<std::pair<std::size_t, std::size_t>> work;
    if (closed) {
        std::size_t far = 1;
        double best = -1;
        for (std::size_t i = 1; i + 1 < n; ++i) {
            const double dd = std::pow(pts[i][0] - pts[0][0], 2) + std::pow(pts[i][1] - pts[0][1], 2);
            if (dd > best) best = dd, far = i;
        }
        keep[far] = 1;
        work.push_back({far, n - 1});
        work.push_back({0, far});
    } else {
        work.push_back({0, n - 1});
    }
    const double d2 = d * d;
    while (!work.empty()) {
        const auto [a, b] = work.back();
        work.pop_back();
        if (b <= a + 1) continue;
        const double ax = pts[a][0], ay = pts[a][1], bx = pts[b][0], by = pts[b][1];
        const double dx = bx - ax, dy = by - ay, len2 = dx * dx + dy * dy;
        const bool degenerate = std::sqrt(len2) < 1e-9;
        std::size_t far = a + 1;
        double best = -1;
        for (std::size_t i = a + 1; i < b; ++i) {
            const double px = pts[i][0] - ax, py = pts[i][1] - ay;
            double dd;
            if (degenerate) {
                dd = px * px + py * py;
            } else {
                const double cr = px * dy - py * dx;
                dd = cr * cr / len2;
            }
            if (dd > best) best = dd, far = i;
        }
        if (best > d2) {
            keep[far] = 1;
            work.push_back({far, b});
            work.push_back({a, far});
        }
    }
    std::vector<Point3> out;
    for (std::size_t i = 0; i < n; ++i)
        if (keep[i]) out.push_back(pts[i]);
    if (closed && out.size() < 4) out.clear();
    pts.swap(out);
}

namespace {

// Blocks are meshed on this many threads at most.
constexpr std::int64_t kBlockThreads = 8;

// What a block's meshing and cutting needs besides its points: the run's settings, worked out once.
struct BlockRules {
    const ContourParams* params;
    double E, s, R, M, I, W, J, base, L;
    const Boundary* boundary;
    const OutlineIndex* inside;
    std::uint64_t maxPieces;
    bool gridCells;
    // The box a block is triangulated over when it can be smaller than the read one (nearMargin 0: never).
    double nearGuard, nearMargin, nearEdgeBand;
};

// What the triangles of a block, or of a run of them, left after the shape rules: counts, cut pieces in the order
// cut, and the lengths the gap rule left out. need and overLimit as a block's below.
struct TriangleCuts {
    std::uint64_t triangles = 0, edgeTriangles = 0, pieces = 0;
    double need = 0;
    bool overLimit = false;
    std::vector<std::pair<std::array<std::uint32_t, 3>, double>> gapCuts;
    std::vector<std::pair<std::int64_t, LevelPiece>> cuts;
    std::vector<std::array<Point3, 2>> shoreToggles;
};

// One block read and waiting to be meshed, then what meshing and cutting it made, held until the blocks before
// it have been taken in (runBlocksInOrder).
struct BlockCut {
    double box[4] = {};  // x0, y0, x1, y1
    std::vector<OctPoint> points;
    bool skipped = false;  // the block holds no points, or lies outside the boundary
    bool meshed = false;  // at least 3 vertices
    std::uint64_t inBlock = 0, triangles = 0, edgeTriangles = 0, pieces = 0;
    // The most pieces the block had cut before one of its triangles plus the crossings that triangle can count:
    // a run holding P pieces before the block is refused when P + need passes the limit. overLimit: the block
    // alone passes it, and its cutting stopped there.
    double need = 0;
    bool overLimit = false;
    std::vector<double> gapLengths;  // in the order they are summed
    std::vector<std::pair<std::int64_t, LevelPiece>> cuts;
    std::vector<std::array<Point3, 2>> shoreToggles;
};

// Shore edges noted in the order made, toggled into the run's set when the block is taken in.
struct ShoreToggleList {
    std::vector<std::array<Point3, 2>>* list;
    void toggle(const Point3& a, const Point3& b) const { list->push_back({a, b}); }
};

void meshAndCutBlock(const BlockRules& rules, BlockCut& out)
{
    const ContourParams& p = *rules.params;
    const double E = rules.E, s = rules.s, R = rules.R, M = rules.M, I = rules.I, W = rules.W, J = rules.J;
    const double base = rules.base, L = rules.L;
    const Boundary* boundary = rules.boundary;
    const OutlineIndex& inside = *rules.inside;
    const double bx0 = out.box[0], by0 = out.box[1], bx1 = out.box[2], by1 = out.box[3];
    const double readMin[2] = {bx0 - M, by0 - M}, readMax[2] = {bx1 + M, by1 + M};
    std::vector<OctPoint>& points = out.points;
    // Welding; the nodes of a complete grid are their own vertices, put in plan order without a sort.
    std::vector<Point3> verts;
    std::size_t vertexCount = 0;
    GridShape grid;
    bool cellByCell = false;
    if (GridNodes nodes; gridNodesInPlanOrder(points, W, nodes)) {
        const std::size_t rows = nodes.ys.size();
        vertexCount = nodes.point.size();
        // Meshed cell by cell, only the nodes of the cells that meet the block are kept; they keep the
        // plan order, so the triangles' corners come in the same order as from the whole grid.
        std::size_t c0 = 0, c1 = nodes.xs.size() - 1, r0 = 0, r1 = rows - 1;
        if (rules.gridCells) {
            cellByCell = true;
            std::tie(c0, c1) = nodesOfCellsMeeting(nodes.xs, bx0, bx1);
            std::tie(r0, r1) = nodesOfCellsMeeting(nodes.ys, by0, by1);
            grid = {std::uint32_t(c1 - c0 + 1), std::uint32_t(r1 - r0 + 1)};
        }
        const std::size_t keptRows = r1 - r0 + 1;
        verts.resize((c1 - c0 + 1) * keptRows);
        // A few columns at a time, row by row: neighbouring nodes of a row were mostly read one after
        // the other, so each piece of the read points is fetched once for the whole band.
        constexpr std::size_t kBand = 8;
        for (std::size_t band = c0; band <= c1; band += kBand) {
            const std::size_t last = std::min(c1, band + kBand - 1);
            for (std::size_t r = r0; r <= r1; ++r)
                for (std::size_t c = band; c <= last; ++c) {
                    const OctPoint& q = points[nodes.point[c * rows + r]];
                    verts[(c - c0) * keptRows + (r - r0)] = {double(q.x), double(q.y), double(q.z)};
                }
        }
    } else {
        sortPointsByPlan(points);
        const std::vector<std::uint32_t> first = firstOfEachWeldCell(points, W);
        verts.reserve(first.size());
        for (const std::uint32_t i : first) verts.push_back({double(points[i].x), double(points[i].y), double(points[i].z)});
        vertexCount = verts.size();
        grid = rules.gridCells ? completeGridShape(verts) : GridShape{};
        cellByCell = grid.columns != 0;
    }
    // Counted without a branch a point: a block's edge splits the points read unpredictably.
    std::uint64_t inBlockCount = 0;
    for (const OctPoint& q : points)
        inBlockCount += std::uint64_t((q.x >= bx0) & (q.x < bx1) & (q.y >= by0) & (q.y < by1));
    out.inBlock = inBlockCount;
    points = {};
    if (vertexCount < 3) return;
    out.meshed = true;
    // Both meshings give each triangle its indices ascending, so the tests below see the same corners in
    // the same order whichever made it.
    TriangleList tris;
    bool plainCells = false;
    if (cellByCell) {
        tris = gridCellTriangles(verts, grid, bx0, by0, bx1, by1);
        plainCells = cellsPassShapeRules(gridCellSides(verts, grid), E, s, R, M);
    } else if (rules.gridCells && partialGridTriangles(verts, J, bx0, by0, bx1, by1, tris)) {
        // A grid with holes: its full cells cell by cell, the holes triangulated from their rims.
    } else {
        PlanePoints jittered(verts.size());
        for (std::size_t i = 0; i < verts.size(); ++i) {
            const std::array<double, 2> j = meshJitter(float(verts[i][0]), float(verts[i][1]));
            jittered[i] = {verts[i][0] + J * j[0], verts[i][1] + J * j[1]};
        }
        std::vector<std::int32_t> twins;
        // A large block in strips at once, each reading 8 spacings past its sides; where they do not join into
        // one Delaunay triangulation (a gap wider than that) it is made whole.
        const auto strips = unsigned(std::min<std::uint64_t>(8, parallelWorkerCount(jittered.size())));
        // Only the points near the block where that gives the same triangles over it: the kept triangles, their
        // centroids in the block, are among those that meet it.
        std::vector<std::uint32_t> nearVertices;
        const NearBlockBox nearBox{{bx0, by0, bx1, by1}, rules.nearGuard, rules.nearMargin, rules.nearEdgeBand};
        if (rules.nearMargin > 0 && delaunayNearBlock(jittered, nearBox, strips, 8 * s, nearVertices, tris, twins)) {
            std::vector<Point3> nearVerts(nearVertices.size());
            for (std::size_t i = 0; i < nearVertices.size(); ++i) nearVerts[i] = verts[nearVertices[i]];
            verts.swap(nearVerts);
        } else {
            tris = delaunay2dInStrips(jittered, strips, 8 * s, twins);
        }
        jittered = {};
        PlanePoints plan(verts.size());
        std::vector<double> heights(verts.size());
        for (std::size_t i = 0; i < verts.size(); ++i) plan[i] = {verts[i][0], verts[i][1]}, heights[i] = verts[i][2];
        flipNearCocircular(tris, twins, plan, heights, 1e-6, true);
        for (auto& t : tris) std::sort(t.begin(), t.end());
    }
    // Each vertex's first level above its height, as the cut of a triangle reads it for its lowest corner.
    std::vector<std::int64_t> firstLevel;
    // The most crossings a triangle of the block can count towards the pieces limit: floor((z - base) / I)
    // and the first level above z both rise with z, so the block's highest and lowest heights bound
    // every triangle's count.
    double mostCrossings = 0;
    if (!p.waterMode && !verts.empty()) {
        firstLevel.resize(verts.size());
        // base + g * I rises with g, so one g has its level above z and the one before it not: a
        // neighbour's g is tried first, as heights change little from one vertex to the next.
        std::int64_t g = 0;
        double lowest = verts[0][2], highest = verts[0][2];
        for (std::size_t i = 0; i < verts.size(); ++i) {
            const double z = verts[i][2];
            if (i == 0 || !(base + double(g - 1) * I <= z && base + double(g) * I > z)) g = firstLevelAbove(z, base, I);
            firstLevel[i] = g;
            lowest = std::min(lowest, z), highest = std::max(highest, z);
        }
        mostCrossings = std::max(std::floor((highest - base) / I) - double(firstLevelAbove(lowest, base, I)) + 2, 0.0);
    }
    const double limit = double(rules.maxPieces) + 1;
    const CentroidInBox centroidInBlock(bx0, by0, bx1, by1);
    // The triangles in chunks on the worker pool, each chunk's cuts kept apart and put one after the other in
    // triangle order (a complete grid's cells, cheap to cut, in one). A chunk's need counts from its own start;
    // the pieces cut by all chunks so far stop every chunk once they alone pass the limit.
    std::atomic<std::uint64_t> piecesSoFar{0};
    const std::uint64_t chunks = cellByCell ? 1 : parallelWorkerCount(tris.size());
    std::vector<TriangleCuts> parts(chunks);
    parallelFor(tris.size(), chunks, [&](std::uint64_t chunk, std::uint64_t begin, std::uint64_t end) {
        TriangleCuts& part = parts[chunk];
        const ShoreToggleList shore{&part.shoreToggles};
        std::uint64_t counted = 0;
        for (std::uint64_t ti = begin; ti < end; ++ti) {
            if (part.pieces - counted >= 4096) {
                if (piecesSoFar.fetch_add(part.pieces - counted) + (part.pieces - counted) > rules.maxPieces) {
                    part.overLimit = true;
                    return;
                }
                counted = part.pieces;
            }
            const auto& t = tris[ti];
            const Point3 v0 = verts[t[0]], v1 = verts[t[1]], v2 = verts[t[2]];
            const double sumX = v0[0] + v1[0] + v2[0], sumY = v0[1] + v1[1] + v2[1];
            if (!centroidInBlock(sumX, sumY)) continue;
            if (plainCells && !boundary) {
                ++part.triangles;
            } else if (const double cx = sumX / 3, cy = sumY / 3; plainCells) {
                if (!inside.contains({cx, cy})) continue;
                ++part.triangles;
            } else {
                const double l01 = std::pow(v1[0] - v0[0], 2) + std::pow(v1[1] - v0[1], 2);
                const double l12 = std::pow(v2[0] - v1[0], 2) + std::pow(v2[1] - v1[1], 2);
                const double l20 = std::pow(v0[0] - v2[0], 2) + std::pow(v0[1] - v2[1], 2);
                const double longest2 = std::max({l01, l12, l20});
                const bool gap = longest2 > E * E;
                // A gap triangle is dropped; what its cuts would have drawn (the level lines in contours, the
                // shore in water mode) is measured when no other rule would have dropped it.
                // Twice the signed area, about the centroid.
                const double ax = v0[0] - cx, ay = v0[1] - cy, bx = v1[0] - cx, by = v1[1] - cy, qx = v2[0] - cx,
                             qy = v2[1] - cy;
                const double area2 = (bx - ax) * (qy - ay) - (by - ay) * (qx - ax);
                const double longest = std::max(std::sqrt(longest2), 1e-15);
                if (std::fabs(area2) / longest < 0.002 * s) continue;
                if (boundary && !inside.contains({cx, cy})) continue;
                if (std::fabs(area2) < 1e-18) continue;
                const double circum = std::sqrt(l01 * l12 * l20) / (2 * std::fabs(area2));
                if (circum > R) continue;
                if (gap) {
                    if (!p.waterMode) {
                        part.gapCuts.push_back({t, cutLength(v0, v1, v2, base, I)});
                    } else {
                        // The shore is the one level's cut: an interval taller than the triangle holds no other.
                        const double lo = std::min({v0[2], v1[2], v2[2]}), hi = std::max({v0[2], v1[2], v2[2]});
                        if (lo < L && L <= hi) part.gapCuts.push_back({t, cutLength(v0, v1, v2, L, hi - lo + 1)});
                    }
                    continue;
                }
                ++part.triangles;
                // The circumcentre lies within one radius of the centroid, so a circle with more than two radii
                // of room round the centroid stays inside the read box; the margin past two radii covers the
                // rounding of the centre, which the height rule bounds. Only circles nearer a side are worked out.
                const double room = std::min({cx - readMin[0], readMax[0] - cx, cy - readMin[1], readMax[1] - cy});
                if (!(room > 2.5 * circum)) {
                    // The circumcentre, relative to the centroid.
                    const double d = 2 * (ax * (by - qy) + bx * (qy - ay) + qx * (ay - by));
                    const double a2 = ax * ax + ay * ay, b2 = bx * bx + by * by, c2 = qx * qx + qy * qy;
                    const double ux = cx + (a2 * (by - qy) + b2 * (qy - ay) + c2 * (ay - by)) / d;
                    const double uy = cy + (a2 * (qx - bx) + b2 * (ax - qx) + c2 * (bx - ax)) / d;
                    if (ux - circum < readMin[0] || ux + circum > readMax[0] || uy - circum < readMin[1] ||
                        uy + circum > readMax[1])
                        ++part.edgeTriangles;
                }
            }
            const Point3 v[3] = {v0, v1, v2};
            const double zmin = std::min({v0[2], v1[2], v2[2]}), zmax = std::max({v0[2], v1[2], v2[2]});
            if (!p.waterMode) {
                // The lowest corner's level, worked out once a vertex.
                std::int64_t g = firstLevel[v0[2] == zmin ? t[0] : v1[2] == zmin ? t[1] : t[2]];
                // The triangle's own count is needed only where the block's most could raise the need; a block
                // that passes the limit on its own stops before it holds more.
                if (double(part.pieces) + mostCrossings > part.need) {
                    const double crossings = std::max(std::floor((zmax - base) / I) - double(g) + 2, 0.0);
                    part.need = std::max(part.need, double(part.pieces) + crossings);
                    if (part.need > limit) {
                        part.overLimit = true;
                        return;
                    }
                }
                for (; base + double(g) * I <= zmax; ++g) {
                    const double level = base + double(g) * I;
                    Point3 found[2];
                    int n = 0;
                    for (int e = 0; e < 3 && n < 2; ++e) {
                        const Point3& a = v[e];
                        const Point3& b = v[(e + 1) % 3];
                        if ((a[2] < level) != (b[2] < level)) found[n++] = crossing(a, b, level);
                    }
                    if (n < 2 || (found[0][0] == found[1][0] && found[0][1] == found[1][1])) continue;
                    const bool turn = lexLess(found[1][0], found[1][1], found[0][0], found[0][1]);
                    const Point3& first = found[turn ? 1 : 0];
                    const Point3& second = found[turn ? 0 : 1];
                    part.cuts.push_back({g, {first[0], first[1], second[0], second[1]}});
                    ++part.pieces;
                }
            } else {
                if (zmin >= L) continue;
                Point3 w[3] = {v0, v1, v2};
                const double cross = (w[1][0] - w[0][0]) * (w[2][1] - w[0][1]) - (w[1][1] - w[0][1]) * (w[2][0] - w[0][0]);
                if (cross < 0) std::swap(w[1], w[2]);
                if (addWetOutline(w, L, shore)) ++part.pieces;
            }
        }
    });
    // The gap rule's left-out length is summed in the order of the triangles' corner numbers, the same
    // whichever meshing made them.
    std::vector<std::pair<std::array<std::uint32_t, 3>, double>> gapCuts;
    for (TriangleCuts& part : parts) {
        out.triangles += part.triangles;
        out.edgeTriangles += part.edgeTriangles;
        out.need = std::max(out.need, double(out.pieces) + part.need);
        out.overLimit = out.overLimit || part.overLimit || out.need > limit;
        out.pieces += part.pieces;
        gapCuts.insert(gapCuts.end(), part.gapCuts.begin(), part.gapCuts.end());
        if (out.cuts.empty()) out.cuts.swap(part.cuts);
        else out.cuts.insert(out.cuts.end(), part.cuts.begin(), part.cuts.end());
        if (out.shoreToggles.empty()) out.shoreToggles.swap(part.shoreToggles);
        else out.shoreToggles.insert(out.shoreToggles.end(), part.shoreToggles.begin(), part.shoreToggles.end());
        part = {};
    }
    if (out.overLimit) return;
    std::sort(gapCuts.begin(), gapCuts.end());
    out.gapLengths.reserve(gapCuts.size());
    for (const auto& cut : gapCuts) out.gapLengths.push_back(cut.second);
}

}  // namespace

bool makeContourLines(const ContourParams& p, const double areaMin[2], const double areaMax[2], const BoxReader& reader,
                      const BoxHasPoints& hasPoints, const Boundary* boundary, const Counters& counters,
                      std::vector<ContourPoly>& result, ContourStats& stats, std::string* error,
                      std::uint64_t maxPieces, bool gridCells, bool nearBoxes)
{
    result.clear();
    // 1. Settings.
    const double E = p.maxEdge > 0 ? p.maxEdge : 1e9;
    const double s = std::max(p.spacing, 0.01);
    const bool minorSet = p.minor > 1e-6 || p.waterMode, majorSet = p.major > 1e-6;
    if (!minorSet && !majorSet) {
        if (error) *error = "no interval -- set the minor or the major one";
        return false;
    }
    const double I = minorSet ? p.minor : p.major;
    double R = p.maxCircumradius;
    if (R <= 0) {
        R = std::min(50.0, E) * 10;
        if (R > 50) R = 50;
        else if (R < 4 * s) R = 4 * s;
    }
    const double M = p.margin > 0 ? p.margin : std::max({20.0, 2.5 * R, 20 * s});
    double B = p.blockSize > 0 ? p.blockSize : std::max(3 * M, 500 * s);
    B = std::clamp(B, 50.0, 2000.0);
    const double W = std::max(0.05 * s, 0.0001), J = s * 1e-6;
    const double base = p.startZ - p.zShift, L = p.waterLevel - p.zShift;
    const int passes = std::clamp(p.smoothPasses, 0, 8);

    // 3. Area and blocks.
    double lo[2] = {areaMin[0], areaMin[1]}, hi[2] = {areaMax[0], areaMax[1]};
    if (boundary) {
        lo[0] = std::max(lo[0], boundary->minX), lo[1] = std::max(lo[1], boundary->minY);
        hi[0] = std::min(hi[0], boundary->maxX), hi[1] = std::min(hi[1], boundary->maxY);
        if (lo[0] > hi[0] || lo[1] > hi[1]) {
            if (error) *error = "the boundary does not reach the cloud";
            return false;
        }
    }
    const auto bc0 = std::int64_t(std::floor(lo[0] / B)), bc1 = std::int64_t(std::floor(hi[0] / B));
    const auto br0 = std::int64_t(std::floor(lo[1] / B)), br1 = std::int64_t(std::floor(hi[1] / B));
    const double total = double(bc1 - bc0 + 1) * double(br1 - br0 + 1);
    if (counters.totalBlocks)
        counters.totalBlocks->exchange(std::int32_t(std::min(total, double(std::numeric_limits<std::int32_t>::max()))));
    auto blockDone = [&] {
        if (counters.blocksDone) counters.blocksDone->fetch_add(1);
    };

    PlaneSegments outline;
    OutlineIndex inside;
    if (boundary) {
        for (const BoundarySegment& seg : boundary->segments)
            outline.push_back({glm::dvec2(seg[0], seg[1]), glm::dvec2(seg[3], seg[4])});
        inside.build(outline);
    }

    std::map<std::int64_t, LevelPieces> levelSegments;
    // The level the last piece went to: neighbouring triangles mostly cut the same levels.
    LevelPieces* levelPieces = nullptr;
    std::int64_t pieceLevel = 0;
    ShoreEdges shore;
    // A block's triangles come from the points within 24 spacings of it (and along the sides of what it read)
    // where the triangles meeting it and 16 spacings round it are shown to be those of all it read.
    const double nearMargin = nearBoxes && 24 * s < M ? 24 * s : 0;
    const BlockRules rules{&p, E, s, R, M, I, W, J, base, L, boundary, &inside, maxPieces, gridCells, 16 * s, nearMargin, 8 * s};
    // Block k is column k % columns of row k / columns: rows by y ascending, each by x ascending.
    const std::int64_t columns = bc1 - bc0 + 1, blockCount = columns * (br1 - br0 + 1);
    std::string readError;
    const auto prepare = [&](std::int64_t k, BlockCut& cut) {
        if (cancelled(counters)) return BlocksEnd::cancelled;
        const std::int64_t c = bc0 + k % columns, r = br0 + k / columns;
        const double bx0 = double(c) * B, by0 = double(r) * B, bx1 = double(c + 1) * B, by1 = double(r + 1) * B;
        const double block[4] = {bx0, by0, bx1, by1};
        std::copy(block, block + 4, cut.box);
        cut.skipped = !(boundary ? boundary->overlapsBlock(bx0, by0, bx1, by1) : hasPoints(block, block + 2));
        if (cut.skipped) return BlocksEnd::done;
        const double readMin[2] = {bx0 - M, by0 - M}, readMax[2] = {bx1 + M, by1 + M};
        if (!reader(readMin, readMax, &cut.points, &readError)) return BlocksEnd::readFailed;
        if (counters.pointsRead) counters.pointsRead->fetch_add(cut.points.size());
        return BlocksEnd::done;
    };
    bool overLimit = false;
    const auto take = [&](BlockCut& cut) {
        stats.pointsInBlocks += cut.inBlock;
        if (cut.skipped || !cut.meshed) {
            blockDone();
            return true;
        }
        if (cut.overLimit || double(stats.pieces) + cut.need > double(maxPieces) + 1) return !(overLimit = true);
        stats.triangles += cut.triangles;
        stats.edgeTriangles += cut.edgeTriangles;
        for (const double length : cut.gapLengths) stats.gapLength += length;
        for (const auto& [g, piece] : cut.cuts) {
            if (g != pieceLevel || !levelPieces) levelPieces = &levelSegments[g], pieceLevel = g;
            levelPieces->push(piece);
        }
        for (const auto& [a, b] : cut.shoreToggles) shore.toggle(a, b);
        stats.pieces += cut.pieces;
        cut = {};
        if (stats.pieces > maxPieces) return !(overLimit = true);
        ++stats.blocks;
        blockDone();
        return true;
    };
    const auto threads = unsigned(std::min<std::int64_t>({std::int64_t(hardwareThreads()), kBlockThreads, blockCount}));
    // The part of the cloud's box a block reads: of the blocks ahead, those that read the most start first, so
    // that no thread is left with a large one when the rest are done.
    const auto readArea = [&](std::int64_t k) {
        const double c = double(bc0 + k % columns), r = double(br0 + k / columns);
        const double w = std::min((c + 1) * B + M, areaMax[0]) - std::max(c * B - M, areaMin[0]);
        const double h = std::min((r + 1) * B + M, areaMax[1]) - std::max(r * B - M, areaMin[1]);
        return std::max(w, 0.0) * std::max(h, 0.0);
    };
    const BlocksEnd end = runBlocksInOrder<BlockCut>(blockCount, threads, prepare, [&](BlockCut& cut) {
        if (!cut.skipped) meshAndCutBlock(rules, cut);
    }, take, readArea);
    if (overLimit) {
        if (error) *error = "more than 60 million contour pieces -- widen the interval";
        return false;
    }
    if (end == BlocksEnd::cancelled) {
        stats.cancelled = true;
        return false;
    }
    if (end == BlocksEnd::readFailed) {
        if (error) *error = readError;
        return false;
    }

    auto emit = [&](std::vector<Point3>&& pts, double level, bool major, bool closed, double area) {
        stats.polylines += 1;
        stats.polylinePoints += pts.size();
        ContourPoly poly;
        poly.points = std::move(pts);
        poly.level = level;
        poly.major = major;
        poly.closed = closed;
        poly.area = area;
        result.push_back(std::move(poly));
    };

    if (!p.waterMode) {
        // 5. Joining, level by level: the levels are joined at once on the worker pool, each into its own list,
        // and the lists put one after the other in level order.
        struct LevelLines {
            std::int64_t g = 0;
            LevelPieces* held = nullptr;
            std::vector<ContourPoly> lines;
            std::uint64_t openEnds = 0;
        };
        std::vector<LevelLines> levels;
        levels.reserve(levelSegments.size());
        for (auto& [g, held] : levelSegments)
            if (held.size() != 0) levels.push_back({g, &held, {}, 0});
        std::atomic<bool> sawCancel{false};
        parallelForEach(levels.size(), [&](std::uint64_t index) {
            if (sawCancel.load() || cancelled(counters)) {
                sawCancel = true;
                return;
            }
            LevelLines& out = levels[std::size_t(index)];
            const std::int64_t g = out.g;
            LevelPieces& held = *out.held;
            // Every piece was turned as it was cut; equal keys are equal pieces, so any sort gives one order.
            std::vector<LevelPiece> segs = held.take();
            sortPieces(segs);
            const double level = base + double(g) * I;
            KeyNumbers number(2 * segs.size());
            std::vector<Point3> vpos;
            std::vector<std::array<std::uint32_t, 2>> edges;
            KeySet pairs(segs.size());
            auto vertexOf = [&](double x, double y, double z) {
                const auto [n, added] = number.numberOf(microKey(x, y));
                if (added) vpos.push_back({x, y, z});
                return n;
            };
            for (const LevelPiece& sg : segs) {
                const std::uint32_t a = vertexOf(sg.x0, sg.y0, level);
                const std::uint32_t b = vertexOf(sg.x1, sg.y1, level);
                if (a == b) continue;
                if (!pairs.insert(undirectedKey(a, b))) continue;
                edges.push_back({a, b});
            }
            segs.clear();
            segs.shrink_to_fit();
            // Each vertex's edges in edge order, one list after the other.
            std::vector<std::uint32_t> firstIncident(vpos.size() + 1, 0), incident(2 * edges.size());
            for (const auto& e : edges) ++firstIncident[e[0] + 1], ++firstIncident[e[1] + 1];
            for (std::size_t i = 0; i < vpos.size(); ++i) firstIncident[i + 1] += firstIncident[i];
            std::vector<std::uint32_t> cursor(firstIncident.begin(), firstIncident.end() - 1);
            for (std::uint32_t e = 0; e < edges.size(); ++e) {
                incident[cursor[edges[e][0]]++] = e;
                incident[cursor[edges[e][1]]++] = e;
            }
            std::vector<char> used(edges.size(), 0);
            std::vector<std::uint32_t> unusedCount(vpos.size());
            for (std::size_t i = 0; i < vpos.size(); ++i) unusedCount[i] = firstIncident[i + 1] - firstIncident[i];
            cursor.assign(firstIncident.begin(), firstIncident.end() - 1);
            const bool major = contourLevelIsMajor(p, g);
            const double realLevel = p.startZ + double(g) * I;
            auto walk = [&](std::uint32_t start) {
                std::vector<Point3> chain{vpos[start]};
                std::uint32_t at = start;
                bool closedWalk = false;
                for (;;) {
                    std::uint32_t& k = cursor[at];
                    const std::uint32_t end = firstIncident[at + 1];
                    while (k < end && used[incident[k]]) ++k;
                    if (k >= end) break;
                    const std::uint32_t e = incident[k];
                    used[e] = 1;
                    --unusedCount[edges[e][0]];
                    --unusedCount[edges[e][1]];
                    at = edges[e][0] == at ? edges[e][1] : edges[e][0];
                    chain.push_back(vpos[at]);
                    if (at == start) {
                        closedWalk = true;
                        break;
                    }
                }
                if (chain.size() < 2) return;
                bool closed = closedWalk && chain.size() >= 4;
                if (!closed) out.openEnds += 2;
                if (p.minLength > 0 && planLength(chain) < p.minLength) return;
                smooth(chain, passes, p.smoothRatio);
                thinPolyline(chain, p.thin, closed);
                if (chain.size() > 1) {
                    ContourPoly& poly = out.lines.emplace_back();
                    poly.points = std::move(chain);
                    poly.level = realLevel;
                    poly.major = major;
                    poly.closed = closed;
                }
            };
            for (std::uint32_t i = 0; i < vpos.size(); ++i)
                if (unusedCount[i] % 2 == 1) walk(i);
            for (std::uint32_t e = 0; e < edges.size(); ++e)
                if (!used[e]) walk(edges[e][0]);
        });
        if (sawCancel) {
            stats.cancelled = true;
            return false;
        }
        std::size_t lineCount = 0;
        for (const LevelLines& level : levels) lineCount += level.lines.size();
        result.reserve(lineCount);
        for (LevelLines& level : levels) {
            ++stats.levels;
            stats.openEnds += level.openEnds;
            for (ContourPoly& poly : level.lines) {
                stats.polylines += 1;
                stats.polylinePoints += poly.points.size();
                result.push_back(std::move(poly));
            }
            level.lines = {};
        }
        return true;
    }

    // 6. Joining, water-level mode.
    std::vector<ShoreEdges::Edge> edges;
    edges.reserve(shore.edges.size());
    for (auto& [k, e] : shore.edges) edges.push_back(e);
    shore.edges.clear();
    std::sort(edges.begin(), edges.end(), [](const ShoreEdges::Edge& a, const ShoreEdges::Edge& b) {
        return std::tie(a.a[0], a.a[1], a.b[0], a.b[1]) < std::tie(b.a[0], b.a[1], b.b[0], b.b[1]);
    });
    std::unordered_map<std::uint64_t, std::uint32_t> number;
    std::vector<std::array<std::uint32_t, 2>> ends(edges.size());
    std::uint32_t vertices = 0;
    for (std::size_t e = 0; e < edges.size(); ++e)
        for (int side = 0; side < 2; ++side) {
            const Point3& q = side ? edges[e].b : edges[e].a;
            const auto [it, added] = number.try_emplace(microKey(q[0], q[1]), vertices);
            if (added) ++vertices;
            ends[e][side] = it->second;
        }
    std::vector<std::vector<std::uint32_t>> outgoing(vertices);
    for (std::uint32_t e = 0; e < edges.size(); ++e) outgoing[ends[e][0]].push_back(e);
    std::vector<std::size_t> cursor(vertices, 0);
    std::vector<char> used(edges.size(), 0);
    for (std::uint32_t e = 0; e < edges.size(); ++e) {
        if (used[e]) continue;
        if (cancelled(counters)) {
            stats.cancelled = true;
            return false;
        }
        used[e] = 1;
        std::vector<Point3> ring{edges[e].a, edges[e].b};
        const std::uint32_t first = ends[e][0];
        std::uint32_t at = ends[e][1];
        while (at != first) {
            std::size_t& k = cursor[at];
            const std::vector<std::uint32_t>& list = outgoing[at];
            while (k < list.size() && used[list[k]]) ++k;
            if (k >= list.size()) {
                stats.openEnds += 2;
                ring.push_back(ring.front());
                break;
            }
            const std::uint32_t next = list[k];
            used[next] = 1;
            ring.push_back(edges[next].b);
            at = ends[next][1];
        }
        if (ring.size() <= 3) continue;
        double area = 0;
        for (std::size_t i = 0; i + 1 < ring.size(); ++i) area += ring[i][0] * ring[i + 1][1] - ring[i + 1][0] * ring[i][1];
        area *= 0.5;
        if (std::fabs(area) < p.minArea) continue;
        for (Point3& q : ring) q[2] = L;
        smooth(ring, passes, p.smoothRatio);
        thinPolyline(ring, p.thin, true);
        if (ring.size() < 4) continue;
        emit(std::move(ring), p.waterLevel, false, true, area);
    }
    stats.levels = result.empty() ? 0 : 1;
    return true;
}

}  // namespace zelt::hgrid
