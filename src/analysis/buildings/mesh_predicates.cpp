/*
 * Tests whether a straight bridge between two ring corners would collide with existing edges,
 * along with the area and inside tests for rings stored as corner indices. All of it reduces to
 * one signed cross product, which gives twice the triangle's area and so scales with the lengths
 * involved. The blocking test combines the proper crossing test with the point-on-segment test,
 * because neither sees the other's cases. No state is kept, and indices are used unchecked, so
 * they must be valid for the corner list.
 */
#include "analysis/buildings/mesh_predicates.h"

#include <cmath>

namespace zelt::buildings {

namespace {

// Orientation of x against the line u-v.
double orient(Point2 u, Point2 v, Point2 x)
{
    return (v[0] - u[0]) * (x[1] - u[1]) - (v[1] - u[1]) * (x[0] - u[0]);
}

// Values within 1e-10 of zero count as lying on the line, so a mere touch gives false here and is
// left to insideSegment.
bool opposite(double s, double t)
{
    return (s > 1e-10 && t < -1e-10) || (s < -1e-10 && t > 1e-10);
}

// x lies inside the segment u-v: its projection more than 1e-7 from both ends, its distance below 1e-7.
bool insideSegment(Point2 u, Point2 v, Point2 x)
{
    const double dx = v[0] - u[0], dy = v[1] - u[1];
    const double len = std::hypot(dx, dy);
    // Guards the divisions by len below; a segment this short has no interior.
    if (len < 1e-12) return false;
    const double along = ((x[0] - u[0]) * dx + (x[1] - u[1]) * dy) / len;
    if (along <= 1e-7 || along >= len - 1e-7) return false;
    return std::abs(orient(u, v, x)) / len < 1e-7;
}

}  // namespace

double indexedRingArea(const std::vector<Point2>& corners, const std::vector<std::int32_t>& ring)
{
    double sum = 0;
    const std::size_t n = ring.size();
    for (std::size_t i = 0; i < n; ++i) {
        const Point2 p = corners[ring[i]], q = corners[ring[(i + 1) % n]];
        sum += p[0] * q[1] - q[0] * p[1];
    }
    return sum / 2;
}

bool insideIndexedRing(const std::vector<Point2>& corners, const std::vector<std::int32_t>& ring, Point2 p)
{
    bool inside = false;
    const std::size_t n = ring.size();
    for (std::size_t i = 0; i < n; ++i) {
        const Point2 u = corners[ring[i]], v = corners[ring[(i + 1) % n]];
        // An end exactly at p's height counts as below, so a corner shared by two edges is not
        // counted twice. Horizontal edges are skipped too, which keeps the divisor below non-zero.
        if ((u[1] > p[1]) == (v[1] > p[1])) continue;
        const double x = u[0] + (p[1] - u[1]) * (v[0] - u[0]) / (v[1] - u[1]);
        if (p[0] < x) inside = !inside;
    }
    return inside;
}

bool segmentsCross(Point2 p1, Point2 p2, Point2 q1, Point2 q2)
{
    return opposite(orient(p1, p2, q1), orient(p1, p2, q2)) && opposite(orient(q1, q2, p1), orient(q1, q2, p2));
}

bool diagonalBlocked(const std::vector<Point2>& corners, std::int32_t a, std::int32_t b,
                     const std::vector<CornerEdge>& ringEdges, const std::vector<CornerEdge>& extraEdges)
{
    const Point2 A = corners[a], B = corners[b];
    if (std::hypot(A[0] - B[0], A[1] - B[1]) < 1e-7) return true;
    for (const CornerEdge& e : ringEdges)
        if ((e.first == a && e.second == b) || (e.first == b && e.second == a)) return true;
    auto blockedBy = [&](const CornerEdge& e) {
        const std::int32_t p = e.first, q = e.second;
        const Point2 P = corners[p], Q = corners[q];
        // Edges that start or end at a or b meet the diagonal there by design, so a shared corner
        // must not count as a collision.
        const bool pFree = p != a && p != b, qFree = q != a && q != b;
        if (pFree && qFree && segmentsCross(A, B, P, Q)) return true;
        if (pFree && insideSegment(A, B, P)) return true;
        if (qFree && insideSegment(A, B, Q)) return true;
        // Catches a diagonal that starts or ends in the middle of an edge, which the proper
        // crossing test ignores.
        return insideSegment(P, Q, A) || insideSegment(P, Q, B);
    };
    for (const CornerEdge& e : extraEdges)
        if (blockedBy(e)) return true;
    for (const CornerEdge& e : ringEdges)
        if (blockedBy(e)) return true;
    return false;
}

}  // namespace zelt::buildings
