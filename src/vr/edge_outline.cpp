/*
 * Turns flattened points or an occupancy raster into an outline by three independent routes. The
 * alpha shape thins the points, buckets them in squares of one probe diameter, keeps the pairs
 * that have an empty circle through them, and chains those edges by point index. The grid route
 * lists marching-squares segments and chains them by the keys of their ends. Both straighten each
 * chain with simplifyDouglasPeucker before cutting it back into segments. The concave hull walks
 * round the set from its lowest point and starts again with more neighbours when a walk fails.
 */
#include "vr/edge_outline.h"

#include "vr/edge_simplify.h"
#include "vr/snapping.h"

#include <algorithm>
#include <cmath>
#include <numeric>
#include <span>
#include <unordered_map>

namespace zelt {
namespace {

// Two squares share a key only when their y differ by a multiple of 1000003; (2, 5) gives 2000011.
std::int64_t latticeKey(std::int64_t x, std::int64_t y) { return x * 1000003LL + y; }

// Guards the casts to integer squares, which are undefined for NaN or infinity, and the hull's
// sort, which needs a consistent order.
bool finite(const glm::vec2& p) { return std::isfinite(p.x) && std::isfinite(p.y); }

// Point indices bucketed in squares of one side, ascending within each square: a dense table over the points'
// box when it is not much larger than the point count, else a hash of the occupied squares.
class Buckets {
public:
    // Needs at least one point and finite coordinates: the box starts inverted at the integer
    // limits and only the points turn it the right way round.
    Buckets(const std::vector<glm::vec2>& points, double side) : side_(side)
    {
        std::int64_t minX = INT64_MAX, minY = INT64_MAX, maxX = INT64_MIN, maxY = INT64_MIN;
        for (const glm::vec2& p : points) {
            minX = std::min(minX, cellOf(p.x)), maxX = std::max(maxX, cellOf(p.x));
            minY = std::min(minY, cellOf(p.y)), maxY = std::max(maxY, cellOf(p.y));
        }
        minX_ = minX, minY_ = minY, width_ = maxX - minX + 1, height_ = maxY - minY + 1;
        // Ties the table's size to the point count, so a few far-flung points cannot demand a huge
        // one: 1,000 points allow up to 5,024 squares.
        dense_ = double(width_) * double(height_) <= 4.0 * double(points.size()) + 1024.0;
        if (!dense_) {
            for (std::uint32_t i = 0; i < points.size(); ++i)
                sparse_[latticeKey(cellOf(points[i].x), cellOf(points[i].y))].push_back(i);
            return;
        }
        // A counting sort: counts go one slot ahead, so the running sum leaves the first item of
        // square c in start_[c] and its end in start_[c + 1]. Counts of 2, 0 and 3 become 0, 2, 2,
        // 5.
        start_.assign(std::size_t(width_ * height_ + 1), 0);
        for (const glm::vec2& p : points) ++start_[slot(cellOf(p.x), cellOf(p.y)) + 1];
        for (std::size_t c = 1; c < start_.size(); ++c) start_[c] += start_[c - 1];
        items_.resize(points.size());
        // The copy advances as items are placed, leaving start_ intact for at().
        std::vector<std::uint32_t> fill(start_.begin(), start_.end() - 1);
        for (std::uint32_t i = 0; i < points.size(); ++i)
            items_[fill[slot(cellOf(points[i].x), cellOf(points[i].y))]++] = i;
    }
    // Rounds down rather than toward zero, so -0.5 sides falls in square -1 and not in square 0
    // with the small positive values.
    std::int64_t cellOf(double x) const { return std::int64_t(std::floor(x / side_)); }
    std::span<const std::uint32_t> at(std::int64_t x, std::int64_t y) const
    {
        if (!dense_) {
            const auto it = sparse_.find(latticeKey(x, y));
            return it == sparse_.end() ? std::span<const std::uint32_t>() : std::span<const std::uint32_t>(it->second);
        }
        // Must come before slot(): an x just past the box would otherwise land on a square of the
        // next row.
        if (x < minX_ || y < minY_ || x >= minX_ + width_ || y >= minY_ + height_) return {};
        const std::size_t c = slot(x, y);
        return {items_.data() + start_[c], items_.data() + start_[c + 1]};
    }

private:
    std::size_t slot(std::int64_t x, std::int64_t y) const { return std::size_t((y - minY_) * width_ + (x - minX_)); }
    double side_;
    std::int64_t minX_ = 0, minY_ = 0, width_ = 0, height_ = 0;
    bool dense_ = false;
    // Filled only in the dense form; sparse_ is filled only in the other.
    std::vector<std::uint32_t> start_, items_;
    std::unordered_map<std::int64_t, std::vector<std::uint32_t>> sparse_;
};

// No point but the pair lies strictly within 0.999 r of the centre.
bool circleIsEmpty(const std::vector<glm::vec2>& points, const Buckets& buckets, const glm::dvec2& centre, double r,
                   std::uint32_t i, std::uint32_t j)
{
    // The margin keeps points that lie on the circle itself, give or take rounding, from counting
    // as inside. Both sides are squared to spare a root; r = 1 gives 0.998001.
    const double limit = 0.999 * r * 0.999 * r;
    // The squares are 2r wide, so a circle of radius r reaches no farther than the squares next to
    // its centre's, and nine lookups cover it.
    const std::int64_t cx = buckets.cellOf(centre.x), cy = buckets.cellOf(centre.y);
    // The centre's own square first: inside the shape a point there usually settles it.
    static constexpr int kOrder[9][2] = {{0, 0}, {-1, 0}, {1, 0}, {0, -1}, {0, 1}, {-1, -1}, {1, -1}, {-1, 1}, {1, 1}};
    for (const auto& [dx, dy] : kOrder)
        for (std::uint32_t k : buckets.at(cx + dx, cy + dy)) {
            if (k == i || k == j) continue;
            const glm::dvec2 d = glm::dvec2(points[k]) - centre;
            if (d.x * d.x + d.y * d.y < limit) return false;
        }
    return true;
}

// A chain of n points gives n - 1 segments. A closed chain already repeats its first point, so no
// closing segment is added.
void appendChainSegments(const PlaneChain& chain, std::vector<PlaneSegment>& out)
{
    for (std::size_t i = 1; i < chain.size(); ++i) out.push_back({chain[i - 1], chain[i]});
}

}  // namespace

AlphaShapeRaw alphaShapeRawEdges(const std::vector<glm::vec2>& input, float size)
{
    AlphaShapeRaw raw;
    // The floor keeps the thinning squares and the buckets from having zero width when the size is
    // zero or negative.
    const double r = std::max(double(size) * 0.5, 0.001);
    const double thin = r / 4;
    {
        // The first point to reach a square stays, so the result depends on the input order. A
        // size of 0.4 gives r = 0.2 and squares of 0.05, which leaves about 64 points at most in a
        // bucket of 0.4.
        std::unordered_map<std::int64_t, char> seen;
        for (const glm::vec2& p : input) {
            if (!finite(p)) continue;
            const std::int64_t key =
                latticeKey(std::int64_t(std::floor(p.x / thin)), std::int64_t(std::floor(p.y / thin)));
            if (seen.emplace(key, 0).second) raw.points.push_back(p);
        }
    }
    if (raw.points.size() < 3) return raw;
    const Buckets buckets(raw.points, 2 * r);
    const double fourR2 = 4 * r * r;
    for (std::uint32_t j = 0; j < raw.points.size(); ++j) {
        const glm::dvec2 pj(raw.points[j]);
        const std::int64_t sx = buckets.cellOf(pj.x), sy = buckets.cellOf(pj.y);
        for (std::int64_t dy = -1; dy <= 1; ++dy)
            for (std::int64_t dx = -1; dx <= 1; ++dx) {
                for (std::uint32_t i : buckets.at(sx + dx, sy + dy)) {
                    // Each pair is tested once, from its lower index. Partners nearer than 2r lie
                    // in the nine squares around pj because a bucket is 2r wide.
                    if (i <= j) continue;
                    const glm::dvec2 d = glm::dvec2(raw.points[i]) - pj;
                    const double d2 = d.x * d.x + d.y * d.y;
                    // No circle of radius r passes through points farther apart than 2r, and the
                    // root below would be negative. Nearly coincident points would make its
                    // divisor vanish.
                    if (d2 >= fourR2 || d2 < 1e-12) continue;
                    // The perpendicular (-d.y, d.x) is as long as d, so h scales it to the
                    // distance from the midpoint to the circle's centre. With r = 1 and d = (1.2,
                    // 0), h is 0.667 and the offset (0, 0.8); 0.6 and 0.8 give back the radius 1.
                    const double h = std::sqrt((r * r - d2 / 4) / d2);
                    const glm::dvec2 mid = pj + 0.5 * d, offset = h * glm::dvec2(-d.y, d.x);
                    // One empty side is enough: an edge of a filled area has points on its other
                    // side, while a lone line of points has both sides empty.
                    if (circleIsEmpty(raw.points, buckets, mid + offset, r, i, j) ||
                        circleIsEmpty(raw.points, buckets, mid - offset, r, i, j))
                        raw.edges.push_back({j, i});
                }
            }
    }
    return raw;
}

std::vector<PlaneSegment> alphaShapeEdges(const std::vector<glm::vec2>& points, float size)
{
    const AlphaShapeRaw raw = alphaShapeRawEdges(points, size);
    // Repeats the radius floor of alphaShapeRawEdges, so the tolerance below fits the circle
    // actually used.
    const float r = std::max(size * 0.5f, 0.001f);
    std::vector<std::vector<std::uint32_t>> edgesAt(raw.points.size());
    for (std::uint32_t e = 0; e < raw.edges.size(); ++e)
        for (std::uint32_t v : raw.edges[e]) edgesAt[v].push_back(e);
    std::vector<char> used(raw.edges.size(), 0);
    std::vector<PlaneSegment> out;
    for (std::uint32_t start = 0; start < raw.edges.size(); ++start) {
        if (used[start]) continue;
        used[start] = 1;
        // The walk grows only from the second vertex. Edges left on the far side of the first one
        // are picked up by a later start as a chain of their own.
        std::vector<std::uint32_t> chain{raw.edges[start][0], raw.edges[start][1]};
        for (std::size_t step = 0; step < raw.edges.size() && chain.back() != chain.front(); ++step) {
            const std::uint32_t last = chain.back();
            const std::vector<std::uint32_t>& there = edgesAt[last];
            // Where several unused edges meet, the lowest-numbered one is taken.
            auto next = std::find_if(there.begin(), there.end(), [&](std::uint32_t e) { return !used[e]; });
            if (next == there.end()) break;
            used[*next] = 1;
            // Edges are stored lower index first, which says nothing about the walking direction,
            // so the end that is not `last` is the next vertex.
            chain.push_back(raw.edges[*next][0] == last ? raw.edges[*next][1] : raw.edges[*next][0]);
        }
        PlaneChain points2d;
        points2d.reserve(chain.size());
        for (std::uint32_t v : chain) points2d.push_back(raw.points[v]);
        appendChainSegments(simplifyDouglasPeucker(points2d, 0.35f * r), out);
    }
    return out;
}

std::vector<PlaneSegment> gridContourSegments(const OccupancyGrid& grid)
{
    std::vector<PlaneSegment> out;
    // The centre of a cell, worked out in double: with a cell of 0.1 and origin 0, column 0 lies
    // at 0.05 and column -1 at -0.05.
    const auto x = [&](std::int64_t j) { return float((double(j) + 0.5) * grid.cell + grid.originU); };
    const auto y = [&](std::int64_t i) { return float((double(i) + 0.5) * grid.cell + grid.originV); };
    // Each window spans four cell centres. Starting at -1 and running to the last row and column
    // lets windows straddle the border, so contours close around occupied cells at the raster's
    // edge.
    for (std::int64_t i = -1; i < grid.height; ++i)
        for (std::int64_t j = -1; j < grid.width; ++j) {
            // Bits run lower left 1, lower right 2, upper right 4, upper left 8. Index 3 is an
            // occupied lower pair, hence the level cut from L to R.
            const int index = (grid.occupied(j, i) ? 1 : 0) | (grid.occupied(j + 1, i) ? 2 : 0) |
                              (grid.occupied(j + 1, i + 1) ? 4 : 0) | (grid.occupied(j, i + 1) ? 8 : 0);
            if (index == 0 || index == 15) continue;
            const float midX = (x(j) + x(j + 1)) / 2, midY = (y(i) + y(i + 1)) / 2;
            // The window's edge midpoints. The right one of a window is computed from the same
            // values as the left one of its neighbour, so their ends coincide.
            const glm::vec2 B(midX, y(i)), T(midX, y(i + 1)), L(x(j), midY), R(x(j + 1), midY);
            switch (index) {
            case 1: case 14: out.push_back({B, L}); break;
            case 2: case 13: out.push_back({B, R}); break;
            case 3: case 12: out.push_back({L, R}); break;
            case 4: case 11: out.push_back({R, T}); break;
            case 6: case 9: out.push_back({B, T}); break;
            case 7: case 8: out.push_back({T, L}); break;
            // Two occupied cells that touch only at a corner are cut off one by one, here and in
            // case 10, so the contour treats them as separate.
            case 5: out.push_back({B, L}), out.push_back({T, R}); break;
            case 10: out.push_back({B, R}), out.push_back({T, L}); break;
            default: break;
            }
        }
    return out;
}

std::vector<PlaneSegment> traceGridContours(const OccupancyGrid& grid, float tolerance)
{
    const std::vector<PlaneSegment> segments = gridContourSegments(grid);
    const auto key = [&](const glm::vec2& p) { return halfCellKey(grid.cell, grid.originU, grid.originV, p.x, p.y); };
    std::unordered_map<std::int64_t, std::vector<std::uint32_t>> at;
    for (std::uint32_t s = 0; s < segments.size(); ++s) {
        at[key(segments[s].a)].push_back(s);
        at[key(segments[s].b)].push_back(s);
    }
    std::vector<char> used(segments.size(), 0);
    std::vector<PlaneSegment> out;
    for (std::uint32_t start = 0; start < segments.size(); ++start) {
        if (used[start]) continue;
        used[start] = 1;
        PlaneChain chain{segments[start].a, segments[start].b};
        const std::int64_t firstKey = key(chain.front());
        for (std::size_t step = 0; step < segments.size(); ++step) {
            const std::int64_t lastKey = key(chain.back());
            const std::vector<std::uint32_t>& there = at[lastKey];
            auto next = std::find_if(there.begin(), there.end(), [&](std::uint32_t s) { return !used[s]; });
            if (next == there.end()) break;
            used[*next] = 1;
            const PlaneSegment& s = segments[*next];
            // Marching squares gives the segments no consistent direction, so the key decides
            // which end continues the chain.
            chain.push_back(key(s.a) == lastKey ? s.b : s.a);
            // The point just added repeats the start, which is what marks the chain as closed.
            if (key(chain.back()) == firstKey) break;
        }
        appendChainSegments(simplifyDouglasPeucker(chain, tolerance), out);
    }
    return out;
}

namespace {

// Solves p1 + t r = q1 + u s with cross products; parallel segments count as not crossing.
// (0,0)-(2,2) against (0,2)-(2,0) gives a denominator of -8 and t = u = 0.5.
bool segmentsCross(const glm::dvec2& p1, const glm::dvec2& p2, const glm::dvec2& q1, const glm::dvec2& q2)
{
    const glm::dvec2 r = p2 - p1, s = q2 - q1;
    const double denominator = r.x * s.y - r.y * s.x;
    if (std::abs(denominator) < 1e-12) return false;
    const glm::dvec2 w = q1 - p1;
    const double t = (w.x * s.y - w.y * s.x) / denominator, u = (w.x * r.y - w.y * r.x) / denominator;
    // The ends are excluded, so segments that merely share a vertex do not cross.
    return t > 1e-6 && t < 0.999999 && u > 1e-6 && u < 0.999999;
}

// One walk with a fixed neighbour count: true once it returns to `first`, false when it runs out
// of candidates or steps. After a failure `hull` holds the partial walk, which the next call
// resets.
bool hullWithNeighbours(const std::vector<glm::dvec2>& pts, std::size_t first, int k, std::vector<std::size_t>& hull)
{
    const double twoPi = 2 * M_PI;
    std::vector<char> freePoint(pts.size(), 1);
    freePoint[first] = 0;
    hull.assign(1, first);
    std::size_t current = first;
    // The walk pretends to arrive at the lowest point heading along +x. A point straight above
    // then has a turn of 90 degrees and one to the right 180, so it sets off to the left and runs
    // clockwise.
    double previousAngle = 0;
    const std::size_t stepLimit = 4 * pts.size() + 16;
    std::vector<std::pair<double, std::size_t>> near;
    for (std::size_t steps = 0;;) {
        // The start is freed only once the hull holds four points, so the walk cannot close at
        // once on its first few steps.
        if (steps == 3) freePoint[first] = 1;
        near.clear();
        for (std::size_t i = 0; i < pts.size(); ++i)
            if (freePoint[i]) {
                const glm::dvec2 d = pts[i] - pts[current];
                near.emplace_back(d.x * d.x + d.y * d.y, i);
            }
        if (near.empty()) return false;
        const std::size_t keep = std::min<std::size_t>(std::size_t(k), near.size());
        // Pairs compare by distance and then by index, so ties resolve the same way each time.
        std::partial_sort(near.begin(), near.begin() + std::ptrdiff_t(keep), near.end());
        near.resize(keep);
        std::vector<std::pair<double, std::size_t>> turns;
        for (const auto& [distance, i] : near) {
            const glm::dvec2 d = pts[i] - pts[current];
            double turn = std::fmod(previousAngle + M_PI - std::atan2(d.y, d.x), twoPi);
            // std::fmod keeps the sign, so one added turn brings negative angles into range. It
            // also moves a step straight back from almost 0 to almost a full turn, which ranks it
            // last.
            if (turn < 1e-5) turn += twoPi;
            turns.emplace_back(turn, i);
        }
        std::stable_sort(turns.begin(), turns.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
        std::size_t chosen = pts.size();
        for (const auto& [turn, i] : turns) {
            bool crosses = false;
            // Stops short of the newest hull edge, which shares the current point with the
            // candidate.
            for (std::size_t m = 0; hull.size() >= 3 && m + 2 < hull.size() && !crosses; ++m)
                crosses = segmentsCross(pts[current], pts[i], pts[hull[m]], pts[hull[m + 1]]);
            if (!crosses) {
                chosen = i;
                break;
            }
        }
        if (chosen == pts.size()) return false;
        previousAngle = std::atan2(pts[chosen].y - pts[current].y, pts[chosen].x - pts[current].x);
        if (chosen == first) return hull.size() >= 3;
        freePoint[chosen] = 0;
        hull.push_back(chosen);
        current = chosen;
        if (++steps >= stepLimit) return false;
    }
}

}  // namespace

bool concaveHullKnn(const std::vector<glm::vec2>& input, int k, std::vector<glm::vec2>& hull)
{
    std::vector<glm::dvec2> sorted;
    for (const glm::vec2& p : input)
        if (finite(p)) sorted.emplace_back(p);
    std::sort(sorted.begin(), sorted.end(), [](const glm::dvec2& a, const glm::dvec2& b) {
        return a.x < b.x || (a.x == b.x && a.y < b.y);
    });
    std::vector<glm::dvec2> pts;
    // A duplicate would offer the walk a step without direction. After the sort equal points are
    // neighbours, so comparing with the last one kept finds them.
    for (const glm::dvec2& p : sorted)
        if (pts.empty() || glm::length(p - pts.back()) >= 1e-6) pts.push_back(p);
    hull.clear();
    if (pts.size() < 3) return false;
    if (pts.size() == 3) {
        for (const glm::dvec2& p : pts) hull.emplace_back(p);
        return true;
    }
    // The lowest point, leftmost among equals, is a corner of the convex hull, and no point lies
    // below it, as the walk's assumed first heading needs.
    std::size_t first = 0;
    for (std::size_t i = 1; i < pts.size(); ++i)
        if (pts[i].y < pts[first].y || (pts[i].y == pts[first].y && pts[i].x < pts[first].x)) first = i;
    std::vector<std::size_t> order;
    // Tries k, k + 5 and so on up to 33: a k of 3 gives 3, 8, 13, 18, 23, 28, 33. A k above 33
    // makes no attempt and returns false.
    for (int tried = std::max(k, 3); tried <= 33; tried += 5)
        if (hullWithNeighbours(pts, first, tried, order)) {
            for (std::size_t i : order) hull.emplace_back(pts[i]);
            return true;
        }
    return false;
}

}  // namespace zelt
