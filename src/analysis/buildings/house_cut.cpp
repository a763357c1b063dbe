/*
 * Cuts a building block into one set of rings per house, guided by a grid whose cells hold house
 * numbers. splitBlockIntoHouses loads a Cutter with the outline, and run traces the borders
 * between differing cells, straightens them into walls, lengthens the open ends until they cross
 * something, and hands the resulting segments to arrange. That step builds a planar graph from
 * outline and cuts, finds its faces, gives them to houses and traces the border of each house.
 * Courtyards take part as outline edges throughout. An empty result means that no usable split was
 * found.
 */
#include "analysis/buildings/house_cut.h"

#include "analysis/buildings/roof_geometry.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <numbers>
#include <unordered_map>

namespace zelt::buildings {

namespace {

using Segment = std::array<double, 4>;

// Positive when b points to the left of a, zero when they are parallel; the intersection and
// corner tests below rest on this sign.
double cross(double ax, double ay, double bx, double by)
{
    return ax * by - ay * bx;
}

double distance(Point2 p, Point2 q)
{
    return std::hypot(p[0] - q[0], p[1] - q[1]);
}

double toRadians(double degrees)
{
    return degrees * std::numbers::pi / 180;
}

// One straightened piece of a dividing wall: its line -sin(angle) x + cos(angle) y = offset.
struct CutWall {
    // The angle is in radians and the offset is the signed distance of the line from the origin,
    // positive to the left of its direction. The length serves as the weight when two pieces are
    // merged.
    double angle = 0, offset = 0, length = 0;
    // Indexes into the traced chain; last marks the point where this piece meets the next one.
    std::size_t first = 0, last = 0;

    // Drops p perpendicularly onto the line by moving it along the normal by the offset it lacks.
    // With angle 0 and offset 5, the point (2, 3) lacks 2 and lands on (2, 5).
    Point2 foot(Point2 p) const
    {
        const double s = offset - (std::cos(angle) * p[1] - std::sin(angle) * p[0]);
        return {p[0] - s * std::sin(angle), p[1] + s * std::cos(angle)};
    }
};

// The geometry the wall ends are cast against.
struct Obstacles {
    // Borrowed pointers, which see the walls and cuts as they stand at the time of the call,
    // including walls already lengthened.
    const Ring* outer = nullptr;
    const std::vector<Ring>* courtyards = nullptr;
    const std::vector<std::vector<Point2>>* walls = nullptr;
    // The wall whose ends are being cast. It is left out of the edges, since its own end would
    // otherwise be hit at distance zero.
    std::size_t self = 0;
    const std::vector<Segment>* cuts = nullptr;

    template <class Edge>
    void forEachEdge(Edge&& edge) const
    {
        auto chain = [&](const std::vector<Point2>& pts, bool closed) {
            const std::size_t n = pts.size();
            if (n < 2) return;
            // A closed chain has one edge more than an open one: four points give edges 0 to 3
            // with the last running back to the first, against 0 to 2 when open.
            for (std::size_t k = 0; k + 1 < n + (closed ? 1 : 0); ++k) edge(pts[k], pts[(k + 1) % n]);
        };
        chain(*outer, true);
        for (const Ring& c : *courtyards) chain(c, true);
        for (std::size_t w = 0; w < walls->size(); ++w)
            if (w != self) chain((*walls)[w], false);
        for (const Segment& s : *cuts) edge(Point2{s[0], s[1]}, Point2{s[2], s[3]});
    }

    // The ray's parameter of its nearest crossing (by |t|) within -1 .. 4, or `best` when none is nearer.
    double rayHit(Point2 origin, Point2 dir, double best) const
    {
        forEachEdge([&](Point2 a, Point2 b) {
            const double ex = b[0] - a[0], ey = b[1] - a[1];
            // Solves origin + t * dir = a + s * (b - a). With a dir of unit length, t is a
            // distance, and a negative t means the wall already reaches past the edge. Parallel
            // edges have no single crossing and are passed over.
            const double den = cross(dir[0], dir[1], ex, ey);
            if (std::abs(den) < 1e-12) return;
            const double qx = a[0] - origin[0], qy = a[1] - origin[1];
            const double t = cross(qx, qy, ex, ey) / den;
            const double s = cross(qx, qy, dir[0], dir[1]) / den;
            // The slack on s lets a ray through a shared corner hit at least one of the two edges
            // there despite rounding.
            if (s < -1e-9 || s > 1.000000001 || t < -1 || t > 4) return;
            if (std::abs(t) < std::abs(best)) best = t;
        });
        return best;
    }

    // Gives the distance to the closest edge and writes its closest point to `at`. When nothing
    // lies nearer than the starting `best`, that value comes back and `at` is left untouched, so
    // the caller must compare before using the point.
    double nearest(Point2 p, double best, Point2& at) const
    {
        forEachEdge([&](Point2 a, Point2 b) {
            const double ex = b[0] - a[0], ey = b[1] - a[1];
            const double len2 = ex * ex + ey * ey;
            Point2 q = a;
            // An edge of zero length has no direction to project on; its start point stands for
            // it.
            if (len2 > 0) {
                const double t = std::clamp(((p[0] - a[0]) * ex + (p[1] - a[1]) * ey) / len2, 0.0, 1.0);
                q = {a[0] + t * ex, a[1] + t * ey};
            }
            const double d = distance(p, q);
            if (d < best) {
                best = d;
                at = q;
            }
        });
        return best;
    }
};

// Names a point by its coordinates rounded to a millionth, so equal crossings reached along
// different edges become one graph vertex. Without the multiplication, points with swapped
// coordinates such as (1, 2) and (2, 1) would share an id.
std::uint64_t vertexId(Point2 p)
{
    const auto x = std::uint64_t(std::llround(p[0] * 1e6)), y = std::uint64_t(std::llround(p[1] * 1e6));
    return y ^ (x * 0x9E3779B97F4A7C15ull);
}

// Packs a grid vertex with i in the upper half. chains() unpacks the key by the same layout, so
// the two must change together.
std::uint64_t gridKey(std::int32_t i, std::int32_t j)
{
    return (std::uint64_t(std::uint32_t(i)) << 32) | std::uint32_t(j);
}

// Holds references to the caller's grid, directions and parameters and must not outlive them; the
// rings are its own copies. House numbers run from 0 to houses - 1, and a negative cell belongs to
// no house.
struct Cutter {
    const HouseGrid& grid;
    std::int32_t houses;
    const std::vector<double>& directions;
    const BuildingParams& params;
    Ring outer;
    std::vector<Ring> courtyards;

    bool inBlock(Point2 p) const
    {
        if (!pointInRing(outer, p)) return false;
        for (const Ring& c : courtyards)
            if (!c.empty() && pointInRing(c, p)) return false;
        return true;
    }

    // Vertex (i, j) is the corner of cell (i, j) with the smallest coordinates; the cell's centre
    // lies half a cell further on both axes.
    Point2 vertexPosition(std::int32_t i, std::int32_t j) const { return {grid.x0 + i * grid.w, grid.y0 + j * grid.w}; }

    // The walls between houses traced along the grid edges: open chains between ends and junctions, then
    // closed ones.
    std::vector<std::pair<std::vector<Point2>, bool>> chains() const
    {
        struct Edge {
            std::int32_t ai, aj, bi, bj;
            bool used = false;
        };
        std::vector<Edge> edges;
        for (std::int32_t j = 0; j < grid.rows; ++j)
            for (std::int32_t i = 0; i < grid.columns; ++i) {
                const std::int32_t u = grid.at(i, j);
                if (u < 0) continue;
                // Looking just at the next column and row visits a pair of neighbours once. It
                // also asks for cells one past the last column and row, so grid.at has to accept
                // those indexes.
                const std::int32_t x = grid.at(i + 1, j), v = grid.at(i, j + 1);
                // Borders with a cell of no house give no edge, as the outline itself bounds the
                // block there. If cell (2, 3) is house 0 and cell (3, 3) is house 1, the edge runs
                // from vertex (3, 3) to (3, 4).
                if (x >= 0 && x != u) edges.push_back({i + 1, j, i + 1, j + 1});
                if (v >= 0 && v != u) edges.push_back({i, j + 1, i + 1, j + 1});
            }
        // Lists the edges that meet at a vertex. Two mean that a wall passes through, one is a
        // loose end, three or four are a junction.
        std::unordered_map<std::uint64_t, std::vector<std::size_t>> table;
        for (std::size_t e = 0; e < edges.size(); ++e) {
            table[gridKey(edges[e].ai, edges[e].aj)].push_back(e);
            table[gridKey(edges[e].bi, edges[e].bj)].push_back(e);
        }
        std::vector<std::pair<std::vector<Point2>, bool>> out;
        // Follows unused edges from a start vertex, whichever way round each is stored, until an
        // end, a junction or a used edge. A closed loop stops on meeting its first edge again, so
        // its first point appears once more at the end.
        auto walk = [&](std::size_t e, std::int32_t pi, std::int32_t pj, bool closed) {
            std::vector<Point2> pts{vertexPosition(pi, pj)};
            for (;;) {
                edges[e].used = true;
                const bool fromA = edges[e].ai == pi && edges[e].aj == pj;
                const std::int32_t qi = fromA ? edges[e].bi : edges[e].ai, qj = fromA ? edges[e].bj : edges[e].aj;
                pts.push_back(vertexPosition(qi, qj));
                const auto& at = table[gridKey(qi, qj)];
                if (at.size() != 2) break;
                const std::size_t other = at[0] == e ? at[1] : at[0];
                if (edges[other].used) break;
                e = other;
                pi = qi;
                pj = qj;
            }
            out.push_back({std::move(pts), closed});
        };
        if (edges.empty()) return out;
        std::vector<std::uint64_t> keys;
        for (const auto& [key, list] : table) keys.push_back(key);
        // The hash table has no fixed order. Sorting makes the order of the walls repeatable, and
        // that order matters because extendEnds casts later walls against the earlier ones.
        std::sort(keys.begin(), keys.end());
        for (std::uint64_t key : keys) {
            const auto& list = table[key];
            if (list.size() == 2) continue;
            // Undoes gridKey to get the vertex the walk starts from.
            const auto i = std::int32_t(key >> 32), j = std::int32_t(key & 0xffffffffu);
            for (std::size_t e : list)
                if (!edges[e].used) walk(e, i, j, false);
        }
        // Once the ends and junctions have been served, an unused edge can lie only on a loop
        // whose vertices all join two edges, so any of its edges will do as a start.
        for (std::size_t e = 0; e < edges.size(); ++e)
            if (!edges[e].used) walk(e, edges[e].ai, edges[e].aj, true);
        return out;
    }

    // Picks the direction of the house on the left of the chain's first edge by stepping half a
    // cell sideways from its middle, into the centre of that cell. An edge running up thus looks
    // to smaller x. Needs two points; falls back to the first direction, or zero, when the cell
    // has no listed house.
    double chainDirection(const std::vector<Point2>& pts) const
    {
        const double dx = pts[1][0] - pts[0][0], dy = pts[1][1] - pts[0][1];
        const double len = std::max(std::hypot(dx, dy), 1e-12);
        const double px = (pts[0][0] + pts[1][0]) / 2 - dy / len * grid.w / 2;
        const double py = (pts[0][1] + pts[1][1]) / 2 + dx / len * grid.w / 2;
        const auto i = std::int32_t(std::floor((px - grid.x0) / grid.w)), j = std::int32_t(std::floor((py - grid.y0) / grid.w));
        const std::int32_t house = grid.at(i, j);
        if (house >= 0 && house < std::int32_t(directions.size())) return directions[house];
        return directions.empty() ? 0.0 : directions[0];
    }

    // A dividing wall simplified, turned onto the house's direction, merged and cornered.
    std::vector<Point2> wallPolyline(const std::vector<Point2>& pts, double direction) const
    {
        const std::vector<std::size_t> kept = simplifyPolylineKept(pts, params.bldSimplify);
        std::vector<CutWall> walls;
        for (std::size_t k = 0; k + 1 < kept.size(); ++k) {
            const Point2 v = pts[kept[k]], w = pts[kept[k + 1]];
            const double L = distance(v, w);
            if (L <= 1e-9) continue;
            double angle = std::atan2(w[1] - v[1], w[0] - v[0]);
            // A piece whose folded deviation is at most 35 degrees is turned onto the house's
            // direction; one further off keeps its own angle, so a slanting wall is not forced
            // straight.
            const double dev = foldQuarterTurn(angle - direction);
            if (std::abs(dev) <= toRadians(35)) angle -= dev;
            double sum = 0;
            // The offset is averaged over the traced points of the piece, both ends included,
            // which evens out the steps of the grid: heights 0, 0, 1, 1 along a level wall give
            // 0.5.
            for (std::size_t p = kept[k]; p <= kept[k + 1]; ++p) sum += std::cos(angle) * pts[p][1] - std::sin(angle) * pts[p][0];
            walls.push_back({angle, sum / double(kept[k + 1] - kept[k] + 1), L, kept[k], kept[k + 1]});
        }
        const double offsetTol = std::max(params.bldMinEdge, params.bldSimplify);
        for (bool merged = true; merged && walls.size() >= 2;) {
            merged = false;
            for (std::size_t i = 0; i + 1 < walls.size(); ++i) {
                // The remainder wraps the turn into half a circle either way, so angles of 179 and
                // -179 degrees count as 2 apart, not 358.
                const double turn = std::remainder(walls[i + 1].angle - walls[i].angle, 2 * std::numbers::pi);
                if (std::abs(turn) > toRadians(3) || std::abs(walls[i + 1].offset - walls[i].offset) > offsetTol) continue;
                CutWall& a = walls[i];
                const CutWall& b = walls[i + 1];
                // Weighted by length, so a short jog hardly moves a long wall: offsets 1.0 and 1.4
                // with lengths 6 and 2 give 1.1. The angle of the first piece is kept.
                a.offset = (a.offset * a.length + b.offset * b.length) / (a.length + b.length);
                a.length += b.length;
                a.last = b.last;
                walls.erase(walls.begin() + std::ptrdiff_t(i + 1));
                merged = true;
                // Erasing ends the use of the references a and b, and the new offset may bring
                // another neighbour within tolerance, so the scan starts afresh. Each merge
                // removes a piece, which bounds the loop.
                break;
            }
        }
        std::vector<Point2> line;
        if (walls.empty()) return line;
        line.push_back(walls.front().foot(pts.front()));
        // The farthest a computed corner may lie from the traced one before it is given up.
        const double reach = std::max(4 * params.bldSimplify, 2.0);
        for (std::size_t i = 0; i + 1 < walls.size(); ++i) {
            const CutWall& a = walls[i];
            const CutWall& b = walls[i + 1];
            const Point2 corner = pts[a.last];
            // Lines that meet at a flat angle cross far away or at an unsteady place, so they are
            // not intersected.
            if (std::abs(std::sin(b.angle - a.angle)) > std::sin(toRadians(25))) {
                // -sin(a) x + cos(a) y = oa and the same for b.
                const double det = -std::sin(a.angle) * std::cos(b.angle) + std::cos(a.angle) * std::sin(b.angle);
                // Cramer's rule, with det equal to the sine of the turn. A level wall with offset
                // 5 and an upright one with angle 90 degrees and offset -3 meet at (3, 5).
                const Point2 X{(a.offset * std::cos(b.angle) - b.offset * std::cos(a.angle)) / det,
                               (-std::sin(a.angle) * b.offset + std::sin(b.angle) * a.offset) / det};
                if (distance(X, corner) <= reach) {
                    line.push_back(X);
                    continue;
                }
            }
            // Without a usable crossing the two pieces are joined by a short step between their
            // feet at the traced corner, so the wall stays connected.
            line.push_back(a.foot(corner));
            line.push_back(b.foot(corner));
        }
        line.push_back(walls.back().foot(pts.back()));
        return line;
    }

    // Pushes both ends of the open walls slightly past an obstacle so that arrange finds a true
    // crossing there, then adds the wall to the cuts. With `extend` an end first tries its own
    // direction; otherwise, or when that finds nothing, it turns to the nearest edge.
    void extendEnds(std::vector<std::vector<Point2>>& walls, std::vector<Segment>& cuts, bool extend) const
    {
        for (std::size_t w = 0; w < walls.size(); ++w) {
            Obstacles obstacles{&outer, &courtyards, &walls, w, &cuts};
            for (int end = 0; end < 2; ++end) {
                std::vector<Point2>& line = walls[w];
                if (line.size() < 2) break;
                Point2& E = end == 0 ? line.front() : line.back();
                const Point2 P = end == 0 ? line[1] : line[line.size() - 2];
                const double L = distance(E, P);
                if (extend && L > 1e-9) {
                    const Point2 d{(E[0] - P[0]) / L, (E[1] - P[1]) / L};
                    const double t = obstacles.rayHit(E, d, 1e9);
                    // The lower limit keeps an end from being pulled back past its neighbour P:
                    // with L = 0.5 a hit at -0.8 is refused, one at -0.3 shortens the wall.
                    if (t < 1e8 && t > 1e-6 - L) {
                        // The 0.05 overshoot guards against rounding leaving the end just short.
                        // The stub beyond the crossing is peeled off later in arrange.
                        E = {E[0] + (t + 0.05) * d[0], E[1] + (t + 0.05) * d[1]};
                        continue;
                    }
                }
                Point2 N{};
                const double D = obstacles.nearest(E, 4.0, N);
                Point2 beyond;
                if (D < 4.0) {
                    // The end already lies on an edge, and dividing by D would blow up.
                    if (D <= 1e-9) continue;
                    beyond = {N[0] + 0.05 * (N[0] - E[0]) / D, N[1] + 0.05 * (N[1] - E[1]) / D};
                } else {
                    const double len = std::max(L, 1e-12);
                    // Nothing lies within 4 units, so the wall simply runs on for 3 in its own
                    // direction.
                    beyond = {E[0] + 3 * (E[0] - P[0]) / len, E[1] + 3 * (E[1] - P[1]) / len};
                }
                // This may move the points of the line in memory, so the reference E must not be
                // used after it.
                if (end == 0)
                    line.insert(line.begin(), beyond);
                else
                    line.push_back(beyond);
            }
            const std::vector<Point2>& line = walls[w];
            // Pieces of no length are left out, as they have no direction to intersect with.
            for (std::size_t k = 0; k + 1 < line.size(); ++k)
                if (distance(line[k], line[k + 1]) > 1e-6) cuts.push_back({line[k][0], line[k][1], line[k + 1][0], line[k + 1][1]});
        }
    }

    std::vector<std::vector<Ring>> run(bool extend)
    {
        std::vector<Segment> cuts;
        std::vector<std::vector<Point2>> walls;
        auto traced = chains();
        if (traced.empty()) return {};
        for (auto& [pts, closed] : traced) {
            if (pts.size() < 2) continue;
            const double direction = chainDirection(pts);
            if (closed) {
                // The traced loop repeats its first point at the end, while ring code here closes
                // rings by index.
                if (distance(pts.back(), pts.front()) <= 1e-9) pts.pop_back();
                if (pts.size() < 4) continue;
                const Ring ring = outlineRing(pts, direction, params, nullptr);
                if (ring.size() < 3) continue;
                for (std::size_t k = 0; k < ring.size(); ++k) {
                    const Point2 a = ring[k], b = ring[(k + 1) % ring.size()];
                    cuts.push_back({a[0], a[1], b[0], b[1]});
                }
                continue;
            }
            std::vector<Point2> line = wallPolyline(pts, direction);
            if (!line.empty()) walls.push_back(std::move(line));
        }
        // Comes after the loop, so that the ends are cast against every straightened wall and
        // closed ring, whatever the order of tracing.
        extendEnds(walls, cuts, extend);
        return arrange(cuts);
    }

    std::vector<std::vector<Ring>> arrange(const std::vector<Segment>& cuts) const;
};

// A segment with the places where others cross it, as parameter from 0 to 1 and point. `cut` tells
// a dividing wall from the block's own outline, which is not to be removed for lying outside.
struct ArrangementEdge {
    Point2 a, b;
    bool cut = false;
    std::vector<std::pair<double, Point2>> splits;
};

std::vector<std::vector<Ring>> Cutter::arrange(const std::vector<Segment>& cuts) const
{
    std::vector<ArrangementEdge> edges;
    auto ringEdges = [&](const Ring& ring) {
        for (std::size_t k = 0; k < ring.size(); ++k) edges.push_back({ring[k], ring[(k + 1) % ring.size()], false, {}});
    };
    ringEdges(outer);
    for (const Ring& c : courtyards) ringEdges(c);
    for (const Segment& s : cuts) edges.push_back({{s[0], s[1]}, {s[2], s[3]}, true, {}});
    // The crossing test below compares all pairs, about 8 million for 4000 edges. Larger blocks
    // are returned unsplit.
    if (edges.size() >= 4001) return {};
    for (ArrangementEdge& e : edges) e.splits = {{0.0, e.a}, {1.0, e.b}};
    for (std::size_t k = 0; k < edges.size(); ++k)
        for (std::size_t m = k + 1; m < edges.size(); ++m) {
            const Point2 p0 = edges[k].a, q0 = edges[m].a;
            const double d1x = edges[k].b[0] - p0[0], d1y = edges[k].b[1] - p0[1];
            const double d2x = edges[m].b[0] - q0[0], d2y = edges[m].b[1] - q0[1];
            const double c = d1x * d2y - d1y * d2x;
            if (std::abs(c) < 1e-12) continue;
            const double wx = q0[0] - p0[0], wy = q0[1] - p0[1];
            const double s = cross(wx, wy, d2x, d2y) / c, t = cross(wx, wy, d1x, d1y) / c;
            if (s < -1e-9 || s > 1.000000001 || t < -1e-9 || t > 1.000000001) continue;
            const double sc = std::clamp(s, 0.0, 1.0), tc = std::clamp(t, 0.0, 1.0);
            const Point2 X{p0[0] + sc * d1x, p0[1] + sc * d1y};
            edges[k].splits.push_back({sc, X});
            // Both edges store the same X, computed once from edge k, so their pieces get the same
            // vertex id and really connect.
            edges[m].splits.push_back({tc, X});
        }

    std::unordered_map<std::uint64_t, Point2> position;
    std::map<std::pair<std::uint64_t, std::uint64_t>, bool> graph;
    auto addEdge = [&](std::uint64_t u, std::uint64_t v, bool cut) {
        // A piece whose ends round to one vertex has no extent and would be a loop in the graph.
        if (u == v) return;
        const auto key = std::make_pair(std::min(u, v), std::max(u, v));
        const auto [it, fresh] = graph.emplace(key, cut);
        // Where a cut runs along an outline edge, the outline wins, so the shared edge survives
        // the removal of cuts below.
        if (!fresh) it->second = it->second && cut;
    };
    for (ArrangementEdge& e : edges) {
        // Sorted by parameter, neighbouring splits bound the pieces of the edge in order from a to
        // b.
        std::stable_sort(e.splits.begin(), e.splits.end(), [](const auto& p, const auto& q) { return p.first < q.first; });
        for (std::size_t k = 0; k + 1 < e.splits.size(); ++k) {
            const std::uint64_t u = vertexId(e.splits[k].second), v = vertexId(e.splits[k + 1].second);
            position.emplace(u, e.splits[k].second);
            position.emplace(v, e.splits[k + 1].second);
            addEdge(u, v, e.cut);
        }
    }
    for (auto it = graph.begin(); it != graph.end();) {
        const Point2 a = position[it->first.first], b = position[it->first.second];
        // The edges are already split at their crossings, so the midpoint can speak for the whole
        // piece. This clears overshoots outside the block and stretches through a courtyard.
        if (it->second && !inBlock({(a[0] + b[0]) / 2, (a[1] + b[1]) / 2}))
            it = graph.erase(it);
        else
            ++it;
    }

    // Welding of vertices closer than 0.15 m.
    std::vector<std::uint64_t> used;
    for (const auto& [key, cut] : graph) {
        used.push_back(key.first);
        used.push_back(key.second);
    }
    std::sort(used.begin(), used.end());
    used.erase(std::unique(used.begin(), used.end()), used.end());
    if (used.size() < 3000) {
        // Union-find over the vertex ids. Closeness chains: if A and B are 0.1 apart and B and C
        // as well, all three become one vertex even when A and C are 0.2 apart.
        std::unordered_map<std::uint64_t, std::uint64_t> parent;
        for (std::uint64_t v : used) parent[v] = v;
        auto root = [&](std::uint64_t v) {
            while (parent[v] != v) {
                parent[v] = parent[parent[v]];
                v = parent[v];
            }
            return v;
        };
        for (std::size_t i = 0; i < used.size(); ++i)
            for (std::size_t j = i + 1; j < used.size(); ++j) {
                if (distance(position[used[i]], position[used[j]]) >= 0.15) continue;
                const std::uint64_t ri = root(used[i]), rj = root(used[j]);
                if (ri != rj) parent[ri] = rj;
            }
        std::unordered_map<std::uint64_t, std::array<double, 3>> sums;
        for (std::uint64_t v : used) {
            auto& s = sums[root(v)];
            s[0] += position[v][0];
            s[1] += position[v][1];
            s[2] += 1;
        }
        // The merged vertex moves to the mean of its group. The sums are complete by now, so
        // overwriting a root's position cannot disturb them.
        for (const auto& [r, s] : sums)
            if (s[2] >= 2) position[r] = {s[0] / s[2], s[1] / s[2]};
        auto old = std::move(graph);
        // A moved-from map has no guaranteed content, so it is emptied before the edges are added
        // again. Edges inside a group vanish there and doubled ones fall together.
        graph.clear();
        for (const auto& [key, cut] : old) addEdge(root(key.first), root(key.second), cut);
    }
    // Peels off dangling edges, among them the overshoots of the walls. Removing one can leave its
    // neighbour loose, so the passes repeat until nothing changes; what remains has at least two
    // edges at every vertex.
    for (bool removed = true; removed;) {
        removed = false;
        std::unordered_map<std::uint64_t, int> degree;
        for (const auto& [key, cut] : graph) {
            ++degree[key.first];
            ++degree[key.second];
        }
        for (auto it = graph.begin(); it != graph.end();) {
            if (degree[it->first.first] < 2 || degree[it->first.second] < 2) {
                it = graph.erase(it);
                removed = true;
            } else
                ++it;
        }
    }
    if (graph.empty()) return {};

    // One direction of a graph edge, with the face on its left. The two directions are stored side
    // by side and name each other as twin; next leads on round the same face.
    struct HalfEdge {
        std::uint64_t origin, target;
        std::int32_t twin, next = -1, face = -1;
    };
    std::vector<HalfEdge> half;
    for (const auto& [key, cut] : graph) {
        const auto k = std::int32_t(half.size());
        half.push_back({key.first, key.second, k + 1});
        half.push_back({key.second, key.first, k});
    }
    std::unordered_map<std::uint64_t, std::vector<std::int32_t>> around;
    for (std::int32_t h = 0; h < std::int32_t(half.size()); ++h) around[half[h].origin].push_back(h);
    auto angleOf = [&](std::int32_t h) {
        const Point2 a = position[half[h].origin], b = position[half[h].target];
        return std::atan2(b[1] - a[1], b[0] - a[0]);
    };
    // Counterclockwise order round the vertex, which the choice of the next half-edge depends on.
    for (auto& [v, list] : around)
        std::sort(list.begin(), list.end(), [&](std::int32_t p, std::int32_t q) { return angleOf(p) < angleOf(q); });
    for (std::int32_t h = 0; h < std::int32_t(half.size()); ++h) {
        const std::int32_t twin = half[h].twin;
        const auto& list = around[half[twin].origin];
        const auto at = std::find(list.begin(), list.end(), twin) - list.begin();
        // The entry before the twin in counterclockwise order is the sharpest left turn, which
        // keeps the face on the left. Arriving eastward where edges leave east, north and west,
        // the twin is the west one and the walk turns north.
        half[h].next = list[std::size_t((at + std::ptrdiff_t(list.size()) - 1) % std::ptrdiff_t(list.size()))];
    }
    std::vector<Ring> faces;
    for (std::int32_t h = 0; h < std::int32_t(half.size()); ++h) {
        if (half[h].face >= 0) continue;
        const auto f = std::int32_t(faces.size());
        faces.emplace_back();
        // Following next gives the boundary cycle of one face: counterclockwise round an enclosed
        // area, clockwise where it is the outer rim of a connected part.
        for (std::int32_t e = h, steps = 0; half[e].face < 0 && steps < 1000000; e = half[e].next, ++steps) {
            half[e].face = f;
            faces[f].push_back(position[half[e].origin]);
        }
    }

    auto meanOf = [](const Ring& ring) {
        Point2 m{0.0, 0.0};
        for (const Point2& p : ring) {
            m[0] += p[0] / double(ring.size());
            m[1] += p[1] / double(ring.size());
        }
        return m;
    };
    // True for counterclockwise rings of noticeable area, which leaves out outer rims and slivers.
    auto proper = [](const Ring& ring) { return ring.size() >= 3 && signedArea(ring) > 1e-6; };
    std::vector<std::int32_t> faceHouse(faces.size(), -1);
    for (std::size_t f = 0; f < faces.size(); ++f) {
        const Ring& ring = faces[f];
        if (!proper(ring)) continue;
        double minX = 1e300, minY = 1e300, maxX = -1e300, maxY = -1e300;
        for (const Point2& p : ring) {
            minX = std::min(minX, p[0]);
            minY = std::min(minY, p[1]);
            maxX = std::max(maxX, p[0]);
            maxY = std::max(maxY, p[1]);
        }
        // Limits the count to cells under the ring's box, clipped to the grid.
        const auto i0 = std::max<std::int64_t>(std::int64_t(std::floor((minX - grid.x0) / grid.w)), 0);
        const auto i1 = std::min<std::int64_t>(std::int64_t(std::floor((maxX - grid.x0) / grid.w)), grid.columns - 1);
        const auto j0 = std::max<std::int64_t>(std::int64_t(std::floor((minY - grid.y0) / grid.w)), 0);
        const auto j1 = std::min<std::int64_t>(std::int64_t(std::floor((maxY - grid.y0) / grid.w)), grid.rows - 1);
        std::vector<std::uint64_t> counts(std::size_t(std::max(houses, 0)), 0);
        for (std::int64_t j = j0; j <= j1; ++j)
            for (std::int64_t i = i0; i <= i1; ++i) {
                const std::int32_t h = grid.at(std::int32_t(i), std::int32_t(j));
                if (h < 0 || h >= houses) continue;
                if (pointInRing(ring, {grid.x0 + (double(i) + 0.5) * grid.w, grid.y0 + (double(j) + 0.5) * grid.w})) ++counts[h];
            }
        std::int32_t best = -1;
        // The house with the most cell centres inside the face gets it; on a tie the lower number
        // stays.
        for (std::int32_t h = 0; h < houses; ++h)
            if (counts[h] > 0 && (best < 0 || counts[h] > counts[best])) best = h;
        // A face too thin to hold a cell centre of a house asks the cell under its mean point
        // instead, provided that point lies in the block.
        if (best < 0) {
            const Point2 m = meanOf(ring);
            if (inBlock(m))
                best = grid.at(std::int32_t(std::floor((m[0] - grid.x0) / grid.w)), std::int32_t(std::floor((m[1] - grid.y0) / grid.w)));
        }
        faceHouse[f] = best;
    }
    // Faces still without a house join the neighbour across their longest single shared edge. A
    // face that gains a house can then pass it on to the next, hence the repetition; a given house
    // is not changed again, so the loop ends.
    for (bool changed = true; changed;) {
        changed = false;
        for (std::size_t f = 0; f < faces.size(); ++f) {
            if (faceHouse[f] >= 0 || !proper(faces[f]) || !inBlock(meanOf(faces[f]))) continue;
            double longest = -1;
            std::int32_t take = -1;
            for (std::size_t h = 0; h < half.size(); ++h) {
                if (half[h].face != std::int32_t(f)) continue;
                const std::int32_t other = faceHouse[half[half[h].twin].face];
                if (other < 0) continue;
                const double len = distance(position[half[h].origin], position[half[h].target]);
                if (len > longest) {
                    longest = len;
                    take = other;
                }
            }
            if (take >= 0) {
                faceHouse[f] = take;
                changed = true;
            }
        }
    }

    // A face cycle that runs clockwise inside the block is the inner boundary of the face round it (a house
    // inside another, or a courtyard inside one house): it belongs to the house of the smallest face whose ring
    // holds a point just to its left, so that the ring round it becomes that house's hole.
    for (std::size_t f = 0; f < faces.size(); ++f) {
        const Ring& ring = faces[f];
        if (ring.size() < 3 || signedArea(ring) >= -1e-6) continue;
        const double ex = ring[1][0] - ring[0][0], ey = ring[1][1] - ring[0][1];
        const double len = std::max(std::hypot(ex, ey), 1e-12);
        // Left of the direction (ex, ey) is (-ey, ex), so this point sits 0.0001 beside the middle
        // of the first edge, within the surrounding face.
        const Point2 probe{(ring[0][0] + ring[1][0]) / 2 - ey / len * 1e-4, (ring[0][1] + ring[1][1]) / 2 + ex / len * 1e-4};
        double smallest = 0;
        std::int32_t house = -1;
        for (std::size_t o = 0; o < faces.size(); ++o) {
            if (faceHouse[o] < 0 || !proper(faces[o]) || !pointInRing(faces[o], probe)) continue;
            const double area = signedArea(faces[o]);
            // Of nested faces the smallest is the one directly round the ring: with areas 400 and
            // 50 both holding the probe, the one of 50 decides. The outer rim of the block finds
            // none and stays at -1.
            if (house < 0 || area < smallest) {
                smallest = area;
                house = faceHouse[o];
            }
        }
        faceHouse[f] = house;
    }

    std::vector<std::vector<Ring>> result(std::size_t(std::max(houses, 0)));
    std::vector<std::uint8_t> visited(half.size(), 0);
    for (std::size_t start = 0; start < half.size(); ++start) {
        const std::int32_t q = faceHouse[half[start].face];
        // A border starts where the left face belongs to a house and the right one does not belong
        // to the same house. As the house stays on the left, its outer ring comes out
        // counterclockwise and its holes clockwise.
        if (q < 0 || visited[start] || faceHouse[half[half[start].twin].face] == q) continue;
        Ring ring;
        std::size_t h = start;
        for (int steps = 0; steps < 1000000; ++steps) {
            visited[h] = 1;
            ring.push_back(position[half[h].origin]);
            std::int32_t n = half[h].next;
            // Edges between two faces of the same house are no border. The walk swings across each
            // of them round the vertex until it finds an edge with something else on the other
            // side.
            for (int turns = 0; turns < 10000 && faceHouse[half[half[n].twin].face] == q; ++turns) n = half[half[n].twin].next;
            if (std::size_t(n) == start || visited[n]) break;
            h = std::size_t(n);
        }
        Ring corners;
        const std::size_t m = ring.size();
        for (std::size_t k = 0; k < m; ++k) {
            const Point2 a = ring[(k + m - 1) % m], b = ring[k], c = ring[(k + 1) % m];
            const double ux = b[0] - a[0], uy = b[1] - a[1], vx = c[0] - b[0], vy = c[1] - b[1];
            // Drops points on a straight run, measured relative to the edge lengths: (5, 0)
            // between (0, 0) and (9, 0) goes. A point where the ring doubles back is also in line
            // but has a negative dot product and stays.
            if (std::abs(cross(ux, uy, vx, vy)) > 1e-6 * std::hypot(ux, uy) * std::hypot(vx, vy) || ux * vx + uy * vy < 0)
                corners.push_back(b);
        }
        // The absolute area is used because holes are negative; rings up to 0.01 are discarded as
        // crumbs.
        if (corners.size() >= 3 && std::abs(signedArea(corners)) > 0.01 && q < houses) result[q].push_back(std::move(corners));
    }
    // The split counts only as a whole: if one house ended without a ring, the empty list is
    // returned.
    for (const auto& rings : result)
        if (rings.empty()) return {};
    return result;
}

}  // namespace

// Returns the rings by house number, outer rings and holes together, or an empty list when there
// is no outer ring, no wall between houses or no complete split. The first footprint that is not a
// courtyard serves as the outer ring, and further ones are ignored.
std::vector<std::vector<Ring>> splitBlockIntoHouses(const std::vector<Footprint>& blockOutline, const HouseGrid& grid,
                                                    std::int32_t houses, const std::vector<double>& directions,
                                                    const BuildingParams& params, bool extend)
{
    Cutter cutter{grid, houses, directions, params, {}, {}};
    bool haveOuter = false;
    for (const Footprint& f : blockOutline) {
        if (f.courtyard)
            cutter.courtyards.push_back(f.points);
        else if (!haveOuter) {
            cutter.outer = f.points;
            haveOuter = true;
        }
    }
    if (!haveOuter) return {};
    return cutter.run(extend);
}

}  // namespace zelt::buildings
