/*
 * Turns the boundaries between neighbouring roof faces into 3D lines. For a step, chainSegments
 * joins the loose cell edges into polylines, which are simplified and lifted to the higher plane;
 * any other boundary gives a two-point line where the planes cross, provided the boundary lies
 * close to it. The work is done in the grid's local frame, and grid.x0 and grid.y0 are added when
 * a point is stored.
 */
#include "analysis/buildings/roof_lines.h"

#include "analysis/buildings/roof_geometry.h"

#include <cmath>
#include <numbers>
#include <unordered_map>

namespace zelt::buildings {

namespace {

double dot3(const std::array<double, 3>& p, const std::array<double, 3>& q)
{
    return p[0] * q[0] + p[1] * q[1] + p[2] * q[2];
}

// The boundary's cell edges chained into polylines through their shared ends.
std::vector<std::vector<Point2>> chainSegments(const FaceBoundary& b, double r)
{
    // Rounds an end to half cells and packs both numbers into one key, so ends that differ by
    // floating-point noise still meet. With r = 0.5, x = 1.5 gives 6.
    auto key = [&](double x, double y) {
        return (std::uint64_t(std::uint32_t(std::int32_t(std::llround(2 * x / r)))) << 32) |
               std::uint32_t(std::int32_t(std::llround(2 * y / r)));
    };
    const auto& segs = b.segments;
    std::unordered_map<std::uint64_t, std::vector<std::size_t>> atEnd;
    for (std::size_t s = 0; s < segs.size(); ++s) {
        atEnd[key(segs[s][0], segs[s][1])].push_back(s);
        atEnd[key(segs[s][2], segs[s][3])].push_back(s);
    }
    std::vector<std::uint8_t> used(segs.size(), 0);
    // The far end of an unused segment listed at the point's key, marking it used; false when there is none.
    auto step = [&](const Point2& from, Point2& to) {
        const std::uint64_t k = key(from[0], from[1]);
        for (std::size_t s : atEnd[k]) {
            if (used[s]) continue;
            used[s] = 1;
            to = key(segs[s][0], segs[s][1]) == k ? Point2{segs[s][2], segs[s][3]} : Point2{segs[s][0], segs[s][1]};
            return true;
        }
        return false;
    };
    std::vector<std::vector<Point2>> out;
    for (std::size_t s = 0; s < segs.size(); ++s) {
        if (used[s]) continue;
        used[s] = 1;
        std::vector<Point2> line{{segs[s][0], segs[s][1]}, {segs[s][2], segs[s][3]}};
        for (Point2 next; step(line.back(), next);) line.push_back(next);
        // The first segment may lie in the middle of its polyline, so a second walk runs from the
        // front, and its points go in reversed.
        std::vector<Point2> head;
        for (Point2 next, at = line.front(); step(at, next); at = next) head.push_back(next);
        line.insert(line.begin(), head.rbegin(), head.rend());
        out.push_back(std::move(line));
    }
    return out;
}

double polylineLength(const std::vector<Point2>& line)
{
    double length = 0;
    for (std::size_t k = 0; k + 1 < line.size(); ++k)
        length += std::hypot(line[k + 1][0] - line[k][0], line[k + 1][1] - line[k][1]);
    return length;
}

}  // namespace

void roofLinesOfBlock(const RoofGrid& grid, const RoofFaces& faces, const FaceBoundaries& boundaries,
                      BuildingStats& stats, std::vector<RoofLine>& lines)
{
    const double cos8 = std::cos(8 * std::numbers::pi / 180);
    for (const auto& [key, b] : boundaries) {
        if (double(b.count) * grid.r < 1) continue;
        const Plane A = faces.planes[key.first], B = faces.planes[key.second];
        if (b.step) {
            for (const std::vector<Point2>& chain : chainSegments(b, grid.r)) {
                if (polylineLength(chain) < 1) continue;
                RoofLine line;
                for (const Point2& p : simplifyPolyline(chain, 0.5))
                    line.points.push_back({p[0] + grid.x0, p[1] + grid.y0,
                                           std::max(planeHeight(A, p[0], p[1]), planeHeight(B, p[0], p[1]))});
                if (line.points.size() < 2) continue;
                lines.push_back(std::move(line));
                ++stats.steps;
            }
            continue;
        }
        // Planes within 8 degrees of each other have no stable crossing: a small tilt moves it
        // far.
        if (dot3(planeNormal(A), planeNormal(B)) > cos8) continue;
        // A and B are equally high where dx x + dy y + dc = 0. For A = (0.5, 0, 1) and B = (-0.5,
        // 0, 5) that is x - 4 = 0, with both planes at height 3.
        const double dx = A[0] - B[0], dy = A[1] - B[1], dc = A[2] - B[2];
        const double g = std::hypot(dx, dy);
        if (g < 1e-9) continue;
        const Point2 u{-dy / g, dx / g};
        std::vector<double> distances, positions;
        for (const Point2& p : b.midpoints) {
            distances.push_back(std::abs(dx * p[0] + dy * p[1] + dc) / g);
            positions.push_back(u[0] * p[0] + u[1] * p[1]);
        }
        // When the median midpoint is more than 1 away from the crossing, the faces do not meet
        // there.
        if (quantile(distances, 0.5) > 1) continue;
        // Cutting 2 percent at each end keeps stray boundary cells from stretching the line.
        const double t0 = quantile(positions, 0.02), t1 = quantile(positions, 0.98);
        if (t1 - t0 < 1) continue;
        // q is the line's point nearest the local origin; moving t - uq along u from it reaches
        // position t.
        const Point2 q{-dx * dc / (g * g), -dy * dc / (g * g)};
        const double uq = u[0] * q[0] + u[1] * q[1];
        RoofLine line;
        for (double t : {t0, t1}) {
            const Point2 s{q[0] + (t - uq) * u[0], q[1] + (t - uq) * u[1]};
            line.points.push_back({s[0] + grid.x0, s[1] + grid.y0, planeHeight(A, s[0], s[1])});
        }
        const Point2 m = faces.centroids[key.first];
        // With the planes above and A's centroid at x = 2, A is at 2 and B at 4: a ridge.
        if (planeHeight(A, m[0], m[1]) < planeHeight(B, m[0], m[1]))
            ++stats.ridges;
        else
            ++stats.valleys;
        lines.push_back(std::move(line));
    }
}

}  // namespace zelt::buildings
