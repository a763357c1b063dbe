/*
 * Turns a traced block into footprints by thinning each ring, optionally squaring its walls, and
 * then cleaning the result. The wall direction is computed once from the outer ring and reused for
 * the courtyards. Thinning yields indices into the traced ring rather than points, because both
 * the direction and the squaring work from the original points. Cleaning comes last and works on a
 * copy, which replaces the outline only if its area and orientation survive. A building is
 * appended before its courtyards, which refer to it by list index.
 */
#include "analysis/buildings/outline_block.h"

#include "analysis/buildings/squaring_walls.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace zelt::buildings {

namespace {

// The crossing checks compare pairs of edges, so their cost grows with the square of the point
// count; larger rings skip them.
constexpr std::size_t kMaxExaminedPoints = 400;
constexpr int kMaxCuts = 64;

double cross(Point2 a, Point2 b) { return a[0] * b[1] - a[1] * b[0]; }
Point2 minus(Point2 a, Point2 b) { return {a[0] - b[0], a[1] - b[1]}; }
double squaredLength(Point2 v) { return v[0] * v[0] + v[1] * v[1]; }

// The orientation of x against the line u-v.
double orientation(Point2 u, Point2 v, Point2 x) { return cross(minus(v, u), minus(x, u)); }

bool crossProperly(Point2 a, Point2 b, Point2 c, Point2 d)
{
    const double o1 = orientation(a, b, c), o2 = orientation(a, b, d);
    const double o3 = orientation(c, d, a), o4 = orientation(c, d, b);
    // Exact zeros are excluded, so rings that only touch themselves at a point still pass as
    // simple.
    return o1 != 0 && o2 != 0 && o3 != 0 && o4 != 0 && (o1 > 0) != (o2 > 0) && (o3 > 0) != (o4 > 0);
}

// Whether point i can go: too near the one before, straight through, or the tip of a short spike.
bool removable(const Ring& r, std::size_t i)
{
    const std::size_t n = r.size();
    const Point2 v = minus(r[i], r[(i + n - 1) % n]), w = minus(r[(i + 1) % n], r[i]);
    const double g = std::sqrt(squaredLength(v)), l = std::sqrt(squaredLength(w));
    // A short edge is removed at its far end only: the point that ends it goes, while the point
    // that starts it stays by the next test. Otherwise both ends would qualify. The two tests also
    // keep the divisions by g * l away from zero.
    if (g < 0.05) return true;
    if (l < 0.05) return false;
    const double dot = v[0] * w[0] + v[1] * w[1];
    if (std::abs(cross(v, w)) / (g * l) < 1e-6 && dot > 0) return true;
    // A cosine below -0.985 means the path turns back by more than about 170 degrees. Going out
    // 0.3 and straight back 4 gives -1 with a shorter side of 0.3, so the tip goes; with both
    // sides 0.5 or longer it stays.
    return dot / (g * l) < -0.985 && std::min(g, l) < 0.5;
}

}  // namespace

std::vector<std::size_t> simplifyRing(const Ring& ring, double tolerance)
{
    const std::size_t n = ring.size();
    if (n == 0) return {};
    // A closed ring has no natural ends for the chord, so point 0 and the point farthest from it
    // split it into two open runs. If all points coincide, far stays 0 and the first run is empty.
    std::size_t far = 0;
    double farthest = 0;
    for (std::size_t i = 1; i < n; ++i) {
        const double d = squaredLength(minus(ring[i], ring[0]));
        if (d > farthest) farthest = d, far = i;
    }
    std::vector<std::uint8_t> keep(n, 0);
    keep[0] = keep[far] = 1;
    // The end index n stands for point 0 again, which is why points are read modulo n. A stack of
    // ranges replaces recursion.
    std::vector<std::pair<std::size_t, std::size_t>> ranges{{0, far}, {far, n}};
    const double t2 = tolerance * tolerance;
    while (!ranges.empty()) {
        const auto [c, e] = ranges.back();
        ranges.pop_back();
        if (c + 1 >= e) continue;
        const Point2 a = ring[c % n], b = ring[e % n];
        const Point2 chord = minus(b, a);
        const double chord2 = squaredLength(chord);
        std::size_t m = c + 1;
        double largest = -1;
        for (std::size_t i = c + 1; i < e; ++i) {
            const Point2 d = minus(ring[i % n], a);
            // Squared distance from the chord's line, compared with the squared tolerance to avoid
            // roots. A chord of almost no length defines no line, so the distance to its start is
            // used.
            const double dist = chord2 < 1e-18 ? squaredLength(d) : cross(chord, d) * cross(chord, d) / chord2;
            if (dist > largest) largest = dist, m = i;
        }
        if (t2 < largest) {
            keep[m % n] = 1;
            ranges.push_back({c, m});
            ranges.push_back({m, e});
        }
    }
    std::vector<std::size_t> kept;
    for (std::size_t i = 0; i < n; ++i)
        if (keep[i]) kept.push_back(i);
    return kept;
}

double mainDirection(const Ring& ring, const std::vector<std::size_t>& kept)
{
    double s = 0, c = 0;
    for (std::size_t j = 0; j < kept.size(); ++j) {
        const Point2 d = minus(ring[kept[(j + 1) % kept.size()]], ring[kept[j]]);
        const double len = std::sqrt(squaredLength(d));
        if (!(len > 0)) continue;
        const double b = std::atan2(d[1], d[0]);
        // Multiplying the angle by four makes directions a quarter turn apart coincide, so
        // opposite and perpendicular walls reinforce each other. Walls at 10 and 100 degrees
        // become 40 and 400, which is 40 again, and a quarter of that gives 10. The length weight
        // lets long walls outvote short ones.
        s += len * std::sin(4 * b), c += len * std::cos(4 * b);
    }
    return s == 0 && c == 0 ? 0 : std::atan2(s, c) / 4;
}

bool isSimpleRing(const Ring& ring)
{
    const std::size_t n = ring.size();
    if (n < 3) return false;
    if (n > kMaxExaminedPoints) return true;
    for (std::size_t i = 0; i < n; ++i)
        for (std::size_t j = i + 2; j < n; ++j) {
            // The first and last edges are neighbours through point 0, so they are not a pair to
            // test.
            if (i == 0 && j == n - 1) continue;
            if (crossProperly(ring[i], ring[(i + 1) % n], ring[j], ring[(j + 1) % n])) return false;
        }
    return true;
}

void removeSelfCrossings(Ring& ring)
{
    // Each round cuts the ring at the first crossing found and keeps one of the two loops, then
    // searches again because the indices have changed.
    for (int cut = 0; cut < kMaxCuts; ++cut) {
        const std::size_t n = ring.size();
        if (n < 4 || n > kMaxExaminedPoints) return;
        bool found = false;
        std::size_t fj = 0, fk = 0;
        Point2 x{};
        for (std::size_t j = 0; j < n && !found; ++j)
            for (std::size_t k = j + 2; k < n && !found; ++k) {
                if (j == 0 && k == n - 1) continue;
                const Point2 p = ring[j], r = minus(ring[(j + 1) % n], p);
                const Point2 q = ring[k], s = minus(ring[(k + 1) % n], q);
                const double denom = cross(r, s);
                if (denom == 0) continue;
                const Point2 qp = minus(q, p);
                const double t = cross(qp, s) / denom, u = cross(qp, r) / denom;
                // Strict bounds leave out edges that only touch at an end, and parallel edges were
                // skipped above because denom is their divisor.
                if (t > 0 && t < 1 && u > 0 && u < 1) {
                    found = true, fj = j, fk = k;
                    x = {p[0] + t * r[0], p[1] + t * r[1]};
                }
            }
        if (!found) return;
        // The crossing point x closes both loops. With four points where edge 0-1 crosses edge
        // 2-3, a becomes points 1, 2, x and b becomes x, 3, 0.
        Ring a(ring.begin() + std::ptrdiff_t(fj + 1), ring.begin() + std::ptrdiff_t(fk + 1));
        a.push_back(x);
        Ring b{x};
        b.insert(b.end(), ring.begin() + std::ptrdiff_t(fk + 1), ring.end());
        b.insert(b.end(), ring.begin(), ring.begin() + std::ptrdiff_t(fj + 1));
        // The loop with the larger area is taken as the body of the outline, and the smaller one
        // is discarded.
        ring = std::abs(signedArea(a)) >= std::abs(signedArea(b)) ? std::move(a) : std::move(b);
    }
}

void cleanRing(Ring& ring)
{
    if (ring.size() < 3) return;
    Ring copy = ring;
    bool again = copy.size() > 3;
    // The scan restarts after each removal because the neighbours of the removed point now have
    // different edges. It stops at three points, the least that form a polygon.
    while (again) {
        again = false;
        for (std::size_t i = 0; i < copy.size(); ++i)
            if (removable(copy, i)) {
                copy.erase(copy.begin() + std::ptrdiff_t(i));
                again = copy.size() > 3;
                break;
            }
    }
    if (!isSimpleRing(copy)) removeSelfCrossings(copy);
    const double before = signedArea(ring), after = signedArea(copy);
    // Cleaning may not change the shape much: an outline of area 100 that shrinks to 74 is left as
    // it was, and so is one whose orientation flips.
    if (copy.size() >= 3 && std::abs(after) >= 0.75 * std::abs(before) && (after > 0) == (before > 0))
        ring = std::move(copy);
}

Ring outlineRing(const Ring& ring, double direction, const BuildingParams& params, const BuildingBlock* block)
{
    const std::vector<std::size_t> kept = simplifyRing(ring, params.bldSimplify);
    if (params.bldSquare) {
        Ring squared = squareRing(ring, kept, direction, params, block);
        // An empty result from the squaring means falling back to the plain simplified ring.
        if (!squared.empty()) return squared;
    }
    Ring out;
    out.reserve(kept.size());
    for (const std::size_t i : kept) out.push_back(ring[i]);
    return out;
}

void outlineBlock(const BuildingBlock& block, const BuildingParams& params, BuildingStats& stats,
                  std::vector<Footprint>& footprints)
{
    // Courtyards get the outer ring's direction so that their walls line up with the building's.
    const double direction = mainDirection(block.outer, simplifyRing(block.outer, params.bldSimplify));
    Ring outline = outlineRing(block.outer, direction, params);
    if (outline.size() < 3) return;
    cleanRing(outline);
    // Taken before the append, so it is the index the building is about to get. A block whose
    // outline is too small has already returned, so no courtyard is left without an owner.
    const std::int32_t owner = std::int32_t(footprints.size());
    Footprint building;
    building.area = std::abs(signedArea(outline));
    building.points = std::move(outline);
    building.owner = owner;
    footprints.push_back(std::move(building));
    ++stats.footprints;
    for (const Ring& court : block.courtyards) {
        Ring ring = outlineRing(court, direction, params);
        if (ring.size() < 3) continue;
        cleanRing(ring);
        Footprint f;
        f.area = std::abs(signedArea(ring));
        f.points = std::move(ring);
        f.courtyard = true;
        f.owner = owner;
        footprints.push_back(std::move(f));
    }
}

}  // namespace zelt::buildings
