/*
 * Corners of different footprints are grouped by a union-find and moved to their group's mean,
 * then each corner close to another footprint's wall is dropped onto that wall. All moves happen
 * on copies of the rings. A copy replaces the original only if it is still a ring of the same
 * orientation, so a footprint that collapses keeps its old points.
 */
#include "analysis/buildings/snap_footprints.h"

#include <cmath>
#include <numeric>

namespace zelt::buildings {

namespace {

constexpr std::size_t kMaxVertices = 6000;

double distance(Point2 a, Point2 b) { return std::hypot(a[0] - b[0], a[1] - b[1]); }

std::size_t findRoot(std::vector<std::size_t>& parent, std::size_t i)
{
    while (parent[i] != i) {
        parent[i] = parent[parent[i]];  // path halving
        i = parent[i];
    }
    return i;
}

}  // namespace

void snapTouchingFootprints(std::vector<Footprint>& footprints, double r)
{
    // Vertices of all footprints share one numbering: rings of 4 and 5 vertices give first = {0,
    // 4, 9}, and vertex 2 of the second ring is entry 6.
    std::vector<std::size_t> first(footprints.size() + 1, 0);  // entry of each footprint's vertex 0
    for (std::size_t f = 0; f < footprints.size(); ++f) first[f + 1] = first[f] + footprints[f].points.size();
    const std::size_t total = first.back();
    // Every vertex is compared with those of all other footprints, so the work grows with the
    // square of the total; 6000 vertices make up to about 18 million pairs.
    if (total > kMaxVertices) return;

    std::vector<std::size_t> parent(total);
    std::iota(parent.begin(), parent.end(), std::size_t(0));
    // Only corners of different footprints are compared, but groups chain: two corners of one
    // footprint end up together when both are near the same foreign corner.
    for (std::size_t f = 0; f < footprints.size(); ++f)
        for (std::size_t g = f + 1; g < footprints.size(); ++g)
            for (std::size_t i = 0; i < footprints[f].points.size(); ++i)
                for (std::size_t j = 0; j < footprints[g].points.size(); ++j)
                    if (distance(footprints[f].points[i], footprints[g].points[j]) <= r) {
                        const std::size_t a = findRoot(parent, first[f] + i), b = findRoot(parent, first[g] + j);
                        if (a != b) parent[a] = b;
                    }

    std::vector<double> sumX(total, 0), sumY(total, 0);
    std::vector<std::size_t> count(total, 0);
    for (std::size_t f = 0; f < footprints.size(); ++f)
        for (std::size_t i = 0; i < footprints[f].points.size(); ++i) {
            const std::size_t root = findRoot(parent, first[f] + i);
            sumX[root] += footprints[f].points[i][0], sumY[root] += footprints[f].points[i][1];
            ++count[root];
        }

    std::vector<Ring> copies;
    copies.reserve(footprints.size());
    for (std::size_t f = 0; f < footprints.size(); ++f) {
        Ring copy = footprints[f].points;
        for (std::size_t i = 0; i < copy.size(); ++i) {
            const std::size_t root = findRoot(parent, first[f] + i);
            // A corner alone in its group stays exactly where it was. Two corners at x = 0 and x =
            // 0.3 both go to 0.15.
            if (count[root] > 1) copy[i] = {sumX[root] / double(count[root]), sumY[root] / double(count[root])};
        }
        copies.push_back(std::move(copy));
    }

    // Onto the neighbours' walls, as the copies stand at that moment.
    for (std::size_t f = 0; f < copies.size(); ++f)
        for (Point2& v : copies[f]) {
            // The bound shrinks with each nearer foot found, so the vertex goes to the nearest
            // wall closer than r.
            double bound = r;
            Point2 best = v;
            bool found = false;
            for (std::size_t g = 0; g < copies.size(); ++g) {
                if (g == f) continue;
                const Ring& other = copies[g];
                for (std::size_t e = 0; e < other.size(); ++e) {
                    const Point2 a = other[e], b = other[(e + 1) % other.size()];
                    const double dx = b[0] - a[0], dy = b[1] - a[1], len2 = dx * dx + dy * dy;
                    if (!(len2 > 1e-12)) continue;
                    const double t = ((v[0] - a[0]) * dx + (v[1] - a[1]) * dy) / len2;
                    // Only feet strictly inside the wall count; meeting at wall ends was the
                    // corner groups' work.
                    if (!(t > 0 && t < 1)) continue;
                    const Point2 foot{a[0] + t * dx, a[1] + t * dy};
                    const double d = distance(v, foot);
                    // A wall the vertex already lies on offers no move.
                    if (d < bound && d > 1e-9) bound = d, best = foot, found = true;
                }
            }
            if (found) v = best;
        }

    for (std::size_t f = 0; f < footprints.size(); ++f) {
        Ring kept;
        // Grouped corners of one ring can now coincide, so repeated points are dropped, also
        // across the ring's end.
        for (const Point2& p : copies[f])
            if (kept.empty() || distance(p, kept.back()) > 1e-6) kept.push_back(p);
        while (kept.size() > 1 && distance(kept.back(), kept.front()) <= 1e-6) kept.pop_back();
        const double before = signedArea(footprints[f].points), after = signedArea(kept);
        if (kept.size() > 2 && (after > 0) == (before > 0)) footprints[f].points = std::move(kept);
    }
}

}  // namespace zelt::buildings
