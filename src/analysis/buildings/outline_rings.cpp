/*
 * Measures positions along closed outlines, and turns corner sequences into faces with holes. An
 * outline's arc table is filled by assign and must match its points, since the position and path
 * methods read both; changing the points directly would leave it stale. A nearest-point query
 * yields an edge and parameter, which convert to an arc position, and two such positions select a
 * path. Face assembly first splits loops at repeated corners, then sorts the pieces by the sign of
 * their area and places each hole in a face.
 */
#include "analysis/buildings/outline_rings.h"

#include <algorithm>
#include <cmath>
#include <unordered_map>

namespace zelt::buildings {

namespace {

Ring cornerPoints(const std::vector<Point2>& corners, const CornerRing& ring)
{
    Ring points;
    points.reserve(ring.size());
    for (const std::int32_t c : ring) points.push_back(corners[std::size_t(c)]);
    return points;
}

}  // namespace

void OutlineRing::assign(Ring ring)
{
    points = std::move(ring);
    arc.assign(points.size(), 0);
    double run = 0;
    // Each entry is stored before its own edge is added: a square of side 10 gets 0, 10, 20, 30,
    // and the closing edge brings the perimeter to 40.
    for (std::size_t i = 0; i < points.size(); ++i) {
        arc[i] = run;
        const Point2 a = points[i], b = points[(i + 1) % points.size()];
        run += std::hypot(b[0] - a[0], b[1] - a[1]);
    }
    perimeter = run;
}

double OutlineRing::closestPoint(Point2 p, std::size_t& edge, double& t) const
{
    double best = 1e300;
    const std::size_t n = points.size();
    for (std::size_t i = 0; i < n; ++i) {
        const Point2 a = points[i], b = points[(i + 1) % n];
        const double dx = b[0] - a[0], dy = b[1] - a[1], len2 = dx * dx + dy * dy;
        const double s = len2 > 0 ? std::clamp(((p[0] - a[0]) * dx + (p[1] - a[1]) * dy) / len2, 0.0, 1.0) : 0;
        const double d = std::hypot(p[0] - (a[0] + s * dx), p[1] - (a[1] + s * dy));
        // The strict comparison keeps the first edge on a tie, as at a shared corner. For an empty
        // ring edge and t are left untouched.
        if (d < best) best = d, edge = i, t = s;
    }
    return best;
}

double OutlineRing::arcPosition(std::size_t i, double t) const
{
    const std::size_t n = points.size();
    if (n == 0) return 0;
    const Point2 a = points[i % n], b = points[(i + 1) % n];
    // With t = 1 on the last edge this gives the perimeter, not 0; pathBetween wraps such values
    // itself.
    return arc[i % n] + t * std::hypot(b[0] - a[0], b[1] - a[1]);
}

void OutlineRing::pathBetween(double s, double e, bool onceRound, Point2 start, Point2 end, Ring& out) const
{
    out.clear();
    out.push_back(start);
    const double p = perimeter;
    // The first fmod can be negative, so the perimeter is added and the remainder taken again.
    const auto wrap = [p](double v) { return p > 0 ? std::fmod(std::fmod(v, p) + p, p) : 0.0; };
    // Equal positions wrap to a span of 0, so onceRound is what tells a full turn from an empty
    // path.
    const double span = onceRound ? p : wrap(e - s + p);
    std::vector<std::pair<double, std::size_t>> between;
    for (std::size_t i = 0; i < points.size(); ++i) {
        // Distances are measured forward from s, which handles paths past point 0. With perimeter
        // 40, s = 35 and e = 5, the span is 10 and point 0 lies at 5, so it is included.
        const double f = wrap(arc[i] - s + p);
        // The margins leave out ring points that coincide with the start or end, which are added
        // separately.
        if (f > 1e-9 && f < span - 1e-9) between.push_back({f, i});
    }
    std::sort(between.begin(), between.end());
    for (const auto& [f, i] : between) out.push_back(points[i]);
    out.push_back(end);
}

void splitLoops(const CornerRing& sequence, std::vector<CornerRing>& loops)
{
    CornerRing path;
    std::unordered_map<std::int32_t, std::size_t> position;
    for (const std::int32_t c : sequence) {
        const auto it = position.find(c);
        if (it != position.end()) {
            const std::size_t from = it->second;
            if (path.size() - from >= 3) loops.emplace_back(path.begin() + std::ptrdiff_t(from), path.end());
            // The cut corners must be forgotten along with the path, or a later visit would find a
            // stale position. For 1 2 3 4 2 5 the second 2 cuts off the loop 2 3 4, and 1 2 5
            // remains as the last loop.
            for (std::size_t k = from; k < path.size(); ++k) position.erase(path[k]);
            path.resize(from);
        }
        position[c] = path.size();
        path.push_back(c);
    }
    if (path.size() >= 3) loops.push_back(std::move(path));
}

std::vector<RingFace> assembleFaces(const std::vector<Point2>& corners, const std::vector<CornerRing>& loops)
{
    std::vector<CornerRing> outers, holes;
    std::vector<double> areas;
    for (const CornerRing& loop : loops) {
        std::vector<CornerRing> split;
        splitLoops(loop, split);
        for (CornerRing& ring : split) {
            const double area = signedArea(cornerPoints(corners, ring));
            if (area > 1e-9) outers.push_back(std::move(ring)), areas.push_back(area);
            else if (area < -1e-9) holes.push_back(std::move(ring));
        }
    }
    std::vector<RingFace> faces(outers.size());
    std::vector<Ring> outerPoints;
    for (std::size_t f = 0; f < outers.size(); ++f) {
        outerPoints.push_back(cornerPoints(corners, outers[f]));
        faces[f].outer = std::move(outers[f]);
    }
    for (CornerRing& hole : holes) {
        const Point2 a = corners[std::size_t(hole[0])], b = corners[std::size_t(hole[1])];
        const double len = std::max(std::hypot(b[0] - a[0], b[1] - a[1]), 1e-12);
        // A point 1e-4 to the left of the hole's first edge. Holes run clockwise, so left is
        // outside the hole and within the face around it; a corner of the hole could lie exactly
        // on the outer ring and give an unreliable answer.
        const Point2 probe{(a[0] + b[0]) / 2 - (b[1] - a[1]) * 1e-4 / len, (a[1] + b[1]) / 2 + (b[0] - a[0]) * 1e-4 / len};
        std::size_t owner = faces.size();
        // Outer rings can be nested, so the smallest one containing the probe wins; owner equal to
        // the face count means none found yet.
        for (std::size_t f = 0; f < faces.size(); ++f)
            if (pointInRing(outerPoints[f], probe) && (owner == faces.size() || areas[f] < areas[owner])) owner = f;
        if (owner < faces.size()) faces[owner].holes.push_back(std::move(hole));
    }
    return faces;
}

}  // namespace zelt::buildings
