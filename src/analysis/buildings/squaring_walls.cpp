/*
 * Rebuilds a traced outline from straight walls turned onto a main direction. Each stretch between
 * kept points becomes a line with an angle and an offset, and neighbouring lines that nearly
 * coincide are merged. Corners are then made where successive lines cross, or as small steps where
 * they do not cross nearby. Walls left too short are removed one at a time, with the corners made
 * anew after each. The result is checked against the traced ring, and an empty ring tells the
 * caller that squaring failed.
 */
#include "analysis/buildings/squaring_walls.h"

#include "analysis/buildings/outline_block.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <numbers>

namespace zelt::buildings {

namespace {

constexpr double kDegree = std::numbers::pi / 180;
constexpr int kMaxRemovals = 200;

// A straight wall: the points p with -sin(angle) x + cos(angle) y = offset.
struct WallLine {
    double angle = 0;
    double offset = 0;
    double length = 0;
    std::uint64_t last = 0;  // the traced point where the wall ends
};

// Unit vector to the left of the wall's direction: angle 0 gives (0, 1), so the offset is then the
// wall's y.
Point2 normal(const WallLine& w) { return {-std::sin(w.angle), std::cos(w.angle)}; }

Point2 project(const WallLine& w, Point2 p)
{
    const Point2 n = normal(w);
    const double d = n[0] * p[0] + n[1] * p[1] - w.offset;
    return {p[0] - d * n[0], p[1] - d * n[1]};
}

double distance(Point2 a, Point2 b) { return std::hypot(a[0] - b[0], a[1] - b[1]); }

// The difference of two angles in (-pi, pi].
double angleDifference(double a, double b)
{
    // std::remainder can return exactly -pi, which the next line moves to +pi.
    double d = std::remainder(a - b, 2 * std::numbers::pi);
    if (d <= -std::numbers::pi) d += 2 * std::numbers::pi;
    return d;
}

// Joins neighbouring walls within 3 degrees and the offset limit. The first wall keeps its angle
// and takes the length-weighted offset: offsets 0 and 0.4 with lengths 6 and 2 give 0.1. Walls
// running in opposite directions differ by about pi and so never join. Merging needs at least 4
// walls, so it never leaves fewer than 3.
void mergeWalls(std::vector<WallLine>& walls, const BuildingParams& params)
{
    const double offsetLimit = std::max(params.bldMinEdge, params.bldSimplify);
    for (bool merged = true; merged && walls.size() >= 4;) {
        merged = false;
        for (std::size_t i = 0; i < walls.size(); ++i) {
            const std::size_t next = (i + 1) % walls.size();
            WallLine& a = walls[i];
            const WallLine& b = walls[next];
            if (std::abs(angleDifference(b.angle, a.angle)) > 3 * kDegree) continue;
            if (std::abs(b.offset - a.offset) > offsetLimit) continue;
            const double total = a.length + b.length;
            a.offset = total > 0 ? (a.offset * a.length + b.offset * b.length) / total : a.offset;
            a.length = total;
            a.last = b.last;
            walls.erase(walls.begin() + std::ptrdiff_t(next));
            merged = true;
            // The erase shifts the indices and ends the use of a and b, so the scan starts again
            // from the first wall.
            break;
        }
    }
}

// The corner, or the two points of a step, at the end of every wall.
std::vector<Ring> cornerPieces(const std::vector<WallLine>& walls, const Ring& traced, const BuildingParams& params)
{
    std::vector<Ring> pieces(walls.size());
    // Farthest a crossing may lie from the traced point it replaces; with bldSimplify 0.5 this is
    // 2.
    const double reach = std::max(4 * params.bldSimplify, 2.0);
    for (std::size_t i = 0; i < walls.size(); ++i) {
        const WallLine& w = walls[i];
        const WallLine& next = walls[(i + 1) % walls.size()];
        const Point2 p = traced[w.last % traced.size()];
        const double sine = std::sin(next.angle - w.angle);
        // Lines within 25 degrees of parallel cross far away or not at all, so they get a step
        // instead of a crossing.
        if (std::abs(sine) > std::sin(25 * kDegree)) {
            const Point2 n1 = normal(w), n2 = normal(next);
            const double det = n1[0] * n2[1] - n1[1] * n2[0];
            const Point2 x{(w.offset * n2[1] - next.offset * n1[1]) / det, (n1[0] * next.offset - n2[0] * w.offset) / det};
            if (distance(x, p) <= reach) {
                pieces[i] = {x};
                continue;
            }
        }
        // The traced point is dropped onto this wall and from there onto the next, which gives the
        // two ends of the step; if they are within 0.01, one point is enough.
        const Point2 onWall = project(w, p), onNext = project(next, onWall);
        pieces[i] = {onWall};
        if (distance(onWall, onNext) > 0.01) pieces[i].push_back(onNext);
    }
    return pieces;
}

}  // namespace

Ring squareRing(const Ring& traced, const std::vector<std::size_t>& kept, double direction,
                const BuildingParams& params, const BuildingBlock* block)
{
    const std::size_t n = traced.size(), m = kept.size();
    if (m < 3 || n == 0) return {};

    std::vector<WallLine> walls;
    const double longWall = std::max(4 * params.bldMinEdge, 3.0);
    for (std::size_t j = 0; j < m; ++j) {
        const std::size_t from = kept[j], to = kept[(j + 1) % m];
        const Point2 a = traced[from], b = traced[to];
        const double d = distance(a, b);
        if (!(d > 1e-9)) continue;
        double angle = std::atan2(b[1] - a[1], b[0] - a[0]);
        const double e = foldQuarterTurn(angle - direction);
        // Turning a wall about its middle moves each end by about half its length times sin(e): 6
        // long and 10 degrees off gives 0.52, over a bldSnapDev of 0.5, so the wall keeps its
        // angle.
        const bool keepsAngle = d >= longWall && std::abs(std::sin(e)) * d / 2 > params.bldSnapDev;
        double tolerance = params.bldSnapDeg * kDegree;
        if (block) {
            const Point2 mid{(a[0] + b[0]) / 2, (a[1] + b[1]) / 2};
            double away = distanceToRing(block->outer, mid);
            for (const Ring& c : block->courtyards) away = std::min(away, distanceToRing(c, mid));
            // A wall whose middle is away from the block's outline and courtyards runs through the
            // block's inside, and there it may be turned by up to 35 degrees or more.
            if (away > 0.6) tolerance = std::max(tolerance, 35 * kDegree);
        }
        // Walls shorter than longWall are turned whatever their deviation; longer ones only within
        // the tolerance and when their ends stay near.
        if (d < longWall || (std::abs(e) <= tolerance && !keepsAngle)) angle -= e;
        const double c = std::cos(angle), s = std::sin(angle);
        double sum = 0;
        std::size_t count = 0;
        // The offset is the mean over all traced points of the stretch, both ends included, so it
        // follows the trace and not just its two end points. The index wraps, as the last stretch
        // runs past the ring's end.
        for (std::size_t i = from;; i = (i + 1) % n) {
            sum += c * traced[i][1] - s * traced[i][0];
            ++count;
            if (i == to) break;
        }
        walls.push_back({angle, sum / double(count), d, to});
    }
    mergeWalls(walls, params);

    std::vector<Ring> pieces;
    for (int removals = 0;;) {
        if (walls.size() < 3) return {};
        pieces = cornerPieces(walls, traced, params);
        // With 4 walls or fewer nothing more is removed, however short a wall is.
        if (walls.size() <= 4) break;
        std::size_t shortest = walls.size();
        double shortestLength = params.bldMinEdge;
        for (std::size_t i = 0; i < walls.size(); ++i) {
            // A wall runs from the last point of the previous corner piece to the first point of
            // its own, so a step between them is not counted in its length.
            const Ring& before = pieces[(i + walls.size() - 1) % walls.size()];
            const double length = distance(before.back(), pieces[i].front());
            if (length < shortestLength) shortestLength = length, shortest = i;
        }
        if (shortest == walls.size()) break;
        // The previous wall now ends where the removed one did, so its new corner is looked for
        // near that traced point.
        walls[(shortest + walls.size() - 1) % walls.size()].last = walls[shortest].last;
        walls.erase(walls.begin() + std::ptrdiff_t(shortest));
        mergeWalls(walls, params);
        if (++removals >= kMaxRemovals) break;
    }

    Ring outline;
    for (const Ring& piece : pieces)
        for (const Point2& p : piece)
            if (outline.empty() || distance(p, outline.back()) > 1e-6) outline.push_back(p);
    while (outline.size() > 1 && distance(outline.back(), outline.front()) <= 1e-6) outline.pop_back();
    if (outline.size() < 3) return {};
    removeSelfCrossings(outline);
    if (outline.size() < 3) return {};
    const double tracedArea = signedArea(traced), area = signedArea(outline);
    const double ratio = std::abs(area) / std::abs(tracedArea);
    // Rejects a ring whose orientation flipped, whose area left 75 to 133 percent of the traced
    // one, or that crosses itself. Written as a negated range, the test also rejects the NaN that
    // two zero areas give.
    if ((area > 0) != (tracedArea > 0) || !(ratio >= 0.75 && ratio <= 1.33) || !isSimpleRing(outline)) return {};
    return outline;
}

}  // namespace zelt::buildings
