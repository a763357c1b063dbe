/*
 * Turns a roof graph, whose chains run along grid nodes, into a roof model of planar faces that
 * share corners. buildRoofFaces drives one attempt: chains are classed as outline, step or line,
 * vertices move onto the outline or onto lines where planes meet, and the chains then get their
 * points between those vertices. The points become numbered corners, equal places are merged, and
 * each region's loops are assembled into faces on its plane. The steps read each other's results
 * from the graph, so their order matters.
 */
#include "analysis/buildings/roof_geometry.h"

#include "analysis/buildings/mesh_predicates.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <numbers>

namespace zelt::buildings {

namespace {

double dot3(const std::array<double, 3>& p, const std::array<double, 3>& q)
{
    return p[0] * q[0] + p[1] * q[1] + p[2] * q[2];
}

double distance(Point2 p, Point2 q)
{
    return std::hypot(p[0] - q[0], p[1] - q[1]);
}

// Returns 0 for exactly zero, which lets the ring cut below tell a touching end from a crossing.
int sign(double v)
{
    return (v > 0) - (v < 0);
}

// Squared distance of p from the line through a and b, or from a when they coincide.
double squaredOffLine(Point2 p, Point2 a, Point2 b)
{
    const double dx = b[0] - a[0], dy = b[1] - a[1];
    const double len2 = dx * dx + dy * dy;
    const double px = p[0] - a[0], py = p[1] - a[1];
    // The limit is on the squared length, so it stands for points closer than 1e-9; dividing by it
    // would blow up.
    if (len2 < 1e-18) return px * px + py * py;
    const double cross = dx * py - dy * px;
    return cross * cross / len2;
}

// The working state of one attempt. The methods run as chainKinds, placeVertices, outlineChains,
// innerChains, and the caller fills the corners with the vertex positions after the second.
struct Attempt {
    RoofGraph& g;
    const RoofFitInput& in;
    const RoofAttemptFlags& flags;
    const BuildingParams& params;
    std::vector<Point2> corners;  // local

    Plane planeOf(std::int32_t label) const { return g.grid->planes[label]; }

    std::int32_t edgeCount(const RoofChain& chain) const { return std::int32_t(chain.nodes.size()) - 1; }

    // Sets each chain's kind afresh, so results of an earlier attempt on the same graph do not
    // linger. A chain between two faces starts as a step and becomes a line only if its nodes
    // follow the line where the two planes meet.
    void chainKinds()
    {
        const double cosMerge = std::cos(params.mergeAngle * std::numbers::pi / 180);
        for (std::size_t ci = 0; ci < g.chains.size(); ++ci) {
            RoofChain& chain = g.chains[ci];
            chain.kind = (chain.left < 0 || chain.right < 0) ? kOutlineChain : kStepChain;
            chain.points.clear();
            chain.corners.clear();
            if (chain.kind != kStepChain || chain.closed || flags.noLine[ci]) continue;
            const Plane L = planeOf(chain.left), R = planeOf(chain.right);
            // The planes have equal height where da x + db y + dc = 0. Divided by len, the left
            // side is the signed distance from that line in plan.
            const double da = L[0] - R[0], db = L[1] - R[1], dc = L[2] - R[2];
            const double len = std::hypot(da, db);
            // Planes of equal slope and direction do not meet in a line, and the division by len
            // needs this check.
            if (len < 1e-9) continue;
            if (dot3(planeNormal(L), planeNormal(R)) >= cosMerge) continue;
            std::vector<double> d;
            d.reserve(chain.nodes.size());
            for (std::int32_t node : chain.nodes) {
                const Point2 p = g.nodePosition(node);
                d.push_back(std::abs(da * p[0] + db * p[1] + dc) / len);
            }
            std::sort(d.begin(), d.end());
            if (d[d.size() / 2] > params.lineTolerance) continue;
            // The median must be within the tolerance and the 85 % value within twice that, so a
            // few stray nodes do not spoil a line. With 11 nodes these are d[5] and d[8], and the
            // two farthest nodes are not tested.
            if (d[std::size_t(std::floor((double(d.size()) - 1) * 0.85))] > 2 * params.lineTolerance) continue;
            chain.kind = kLineChain;
            chain.nx = da / len;
            chain.ny = db / len;
            chain.d = dc / len;
        }
    }

    // The place on ring edge `edge` at parameter t, snapped to the edge's ends within 5 cm.
    void placeOnRing(RoofVertex& v, std::size_t edge, double t)
    {
        const OutlineRing& ring = (*in.outlines)[v.ring];
        const std::size_t n = ring.points.size();
        const Point2 a = ring.points[edge], b = ring.points[(edge + 1) % n];
        const double len = distance(a, b);
        // t * len is the distance from the edge's start. On a 4 m edge, t = 0.99 leaves 0.04 m to
        // the end, so the place becomes the start of the next edge; the modulo wraps the last edge
        // to the first.
        if (t * len < 0.05)
            t = 0;
        else if ((1 - t) * len < 0.05) {
            edge = (edge + 1) % n;
            t = 0;
        }
        v.ringEdge = std::int32_t(edge);
        v.ringParam = t;
        v.arc = ring.arcPosition(edge, t);
        // Reads the ends again because the edge may have changed; with t = 0 the position is
        // exactly the ring's corner.
        const Point2 p = ring.points[edge], q = ring.points[(edge + 1) % n];
        v.position = {p[0] + t * (q[0] - p[0]), p[1] + t * (q[1] - p[1])};
    }

    // Moves each vertex from its grid node to a better place, within a limit, and leaves an inner
    // one at the node when nothing suitable is near. Fails only when an outline vertex has no
    // valid ring.
    bool placeVertices()
    {
        const double c = g.grid->c;
        for (std::size_t vi = 0; vi < g.vertices.size(); ++vi) {
            RoofVertex& v = g.vertices[vi];
            const Point2 node = g.nodePosition(g.nodeId(v.nodeX, v.nodeY));
            v.position = node;
            std::int32_t fewest = -1;
            std::vector<std::int32_t> lines;
            for (std::int32_t ci : v.chains) {
                const RoofChain& chain = g.chains[ci];
                if (chain.kind != kLineChain && chain.kind != kStepChain) continue;
                if (fewest < 0 || edgeCount(chain) < fewest) fewest = edgeCount(chain);
                // A pinned vertex collects no lines, so an inner one stays at its node and an
                // outline one goes to the closest point of its ring.
                if (chain.kind == kLineChain && !flags.pinned[vi]) lines.push_back(ci);
            }
            // The shortest inner chain bounds the move, so that a vertex is not carried past its
            // neighbours. With c = 0.5, five edges allow 1.0 m and one edge the minimum of 0.75 m,
            // both capped by maxVertexMove.
            double limit = fewest < 0 ? params.maxVertexMove
                                      : std::min(params.maxVertexMove, std::max(0.75, 0.4 * fewest * c));
            // Longest chain first, as its line is the best supported; the index breaks ties so
            // that the result does not depend on the sort.
            std::sort(lines.begin(), lines.end(), [&](std::int32_t a, std::int32_t b) {
                const auto na = g.chains[a].nodes.size(), nb = g.chains[b].nodes.size();
                return na != nb ? na > nb : a < b;
            });
            if (v.onOutline) {
                if (v.ring < 0 || std::size_t(v.ring) >= in.outlines->size()) return false;
                const OutlineRing& ring = (*in.outlines)[v.ring];
                const std::size_t n = ring.points.size();
                bool cut = false;
                if (!lines.empty()) {
                    limit = std::min(limit, 1.5);
                    // The first line that cuts the ring within the limit decides, at its cut
                    // nearest to the node. Shorter lines are tried only when the longer ones give
                    // no cut.
                    for (std::int32_t ci : lines) {
                        const RoofChain& chain = g.chains[ci];
                        double best = limit;
                        for (std::size_t e = 0; e < n; ++e) {
                            const Point2 p = ring.points[e], q = ring.points[(e + 1) % n];
                            const double sp = chain.nx * p[0] + chain.ny * p[1] + chain.d;
                            const double sq = chain.nx * q[0] + chain.ny * q[1] + chain.d;
                            // An edge lying on the line has 0 at both ends and is skipped, while
                            // one that touches it with a single end counts. The values differ
                            // after this test, so the division below is defined.
                            if (sign(sp) == sign(sq) || sp == sq) continue;
                            // Linear interpolation to the zero: sp = 1 and sq = -3 give t = 0.25.
                            const double t = sp / (sp - sq);
                            const Point2 x{p[0] + t * (q[0] - p[0]), p[1] + t * (q[1] - p[1])};
                            const double dist = distance(x, node);
                            if (dist < best) {
                                best = dist;
                                v.ringEdge = std::int32_t(e);
                                v.ringParam = t;
                                cut = true;
                            }
                        }
                        if (cut) break;
                    }
                }
                std::size_t edge = std::size_t(v.ringEdge);
                double t = v.ringParam;
                // Without a cut the vertex goes to the ring's point closest to its node, however
                // far that is: the limit applies to cuts only.
                if (!cut) ring.closestPoint(node, edge, t);
                placeOnRing(v, edge, t);
                continue;
            }
            auto within = [&](Point2 p) { return distance(p, node) <= limit; };
            if (lines.size() >= 2) {
                // Sums for the least squares point nearest to all the lines, so three or more
                // lines that miss a common point still give one answer.
                double sxx = 0, sxy = 0, syy = 0, sxd = 0, syd = 0;
                for (std::int32_t ci : lines) {
                    const RoofChain& ch = g.chains[ci];
                    sxx += ch.nx * ch.nx;
                    sxy += ch.nx * ch.ny;
                    syy += ch.ny * ch.ny;
                    sxd += ch.nx * ch.d;
                    syd += ch.ny * ch.d;
                }
                const double det = sxx * syy - sxy * sxy;
                // For two lines the determinant is the squared sine of the angle between them, so
                // 0.05 asks for about 13 degrees. Flatter crossings would put the point far off
                // for small errors.
                if (det > 0.05) {
                    // For the lines x = 2 and y = 3, sxd is -2, syd is -3 and the determinant is
                    // 1, which gives (2, 3).
                    const Point2 p{(-sxd * syy + syd * sxy) / det, (-syd * sxx + sxd * sxy) / det};
                    if (within(p)) {
                        v.position = p;
                        continue;
                    }
                }
            }
            if (!lines.empty()) {
                // With one line, or no usable crossing, the vertex drops at right angles onto the
                // longest chain's line.
                const RoofChain& ch = g.chains[lines[0]];
                const double s = ch.nx * node[0] + ch.ny * node[1] + ch.d;
                const Point2 p{node[0] - s * ch.nx, node[1] - s * ch.ny};
                if (within(p)) v.position = p;
            }
        }
        return true;
    }

    // The way forward along the ring from vertex i of the loop to the next one, in [0, P). With P
    // = 40, from 35 to 5 is 10. A single vertex goes the whole way round; two at the same place
    // give 0.
    double arcGap(const std::vector<std::int32_t>& vs, std::size_t i, double P) const
    {
        if (vs.size() == 1) return P;
        const double a = g.vertices[vs[i]].arc, b = g.vertices[vs[(i + 1) % vs.size()]].arc;
        return std::fmod(b - a + P, P);
    }

    // Replaces the grid path of each outline chain by the matching piece of the exact ring. The
    // vertices must already stand on the ring, with their arcs and corner numbers set.
    bool outlineChains()
    {
        for (std::size_t li = 0; li < g.outlineLoops.size(); ++li) {
            const RoofLoop& loop = g.outlineLoops[li];
            const std::int32_t ringIndex = g.outlineRing[li];
            const OutlineRing& R = (*in.outlines)[ringIndex];
            const double P = R.perimeter;
            if (loop.entries.size() == 1 && g.chains[loop.entries[0].first].closed) {
                RoofChain& chain = g.chains[loop.entries[0].first];
                chain.points = R.points;
                // The ring runs in the loop's direction, but a chain's points are kept in the
                // chain's own direction.
                if (!loop.entries[0].second) std::reverse(chain.points.begin(), chain.points.end());
                continue;
            }
            std::vector<std::int32_t> vs;
            for (const auto& [ci, forward] : loop.entries) {
                // The vertex where the loop enters the chain, which is the chain's end when it is
                // walked backwards.
                const std::int32_t v = forward ? g.chains[ci].start : g.chains[ci].end;
                if (v < 0) return false;
                vs.push_back(v);
            }
            const std::size_t k = vs.size();
            // Moving one vertex can put the next one out of order, so the pass repeats, at most
            // once per vertex.
            for (std::size_t round = 0; round < k; ++round) {
                bool changed = false;
                for (std::size_t i = 0; i < k; ++i) {
                    const RoofChain& chain = g.chains[loop.entries[i].first];
                    // A short chain with a gap of over half the ring means that the next vertex
                    // landed behind this one. With P = 40, arcs 10.2 and then 10.0 give a gap of
                    // 39.8, and the next vertex is pulled forward to 10.2.
                    if (!(arcGap(vs, i, P) > P / 2 && edgeCount(chain) * g.grid->c < P / 4)) continue;
                    RoofVertex& from = g.vertices[vs[i]];
                    RoofVertex& to = g.vertices[vs[(i + 1) % k]];
                    if (&from == &to) continue;
                    to.ringEdge = from.ringEdge;
                    to.ringParam = from.ringParam;
                    to.position = from.position;
                    to.arc = from.arc;
                    // The corners hold copies of the vertex positions, so a moved vertex must be
                    // written there too.
                    corners[to.corner] = to.position;
                    changed = true;
                }
                if (!changed) break;
            }
            // In the right order the gaps add up to exactly one perimeter. A sum of 0 means that
            // all vertices share one place, and then the chain with the most nodes takes the whole
            // ring; any other sum fails the attempt.
            double S = 0;
            for (std::size_t i = 0; i < k; ++i) S += arcGap(vs, i, P);
            std::size_t whole = k;  // the entry that takes the whole ring, when every vertex stands at one place
            if (k >= 2 && S < 1e-9) {
                whole = 0;
                for (std::size_t i = 1; i < k; ++i)
                    if (g.chains[loop.entries[i].first].nodes.size() > g.chains[loop.entries[whole].first].nodes.size())
                        whole = i;
            } else if (std::abs(S - P) > std::max(P, 1.0) * 1e-6)
                return false;
            for (std::size_t i = 0; i < k; ++i) {
                const RoofVertex& a = g.vertices[vs[i]];
                const RoofVertex& b = g.vertices[vs[(i + 1) % k]];
                Ring path;
                if (k == 1 || i == whole)
                    R.pathBetween(a.arc, a.arc, true, a.position, a.position, path);
                else if (arcGap(vs, i, P) < 1e-9)
                    path = {a.position, b.position};
                else
                    R.pathBetween(a.arc, b.arc, false, a.position, b.position, path);
                // Turned back so that the points run from the chain's start to its end, as the
                // corner numbering expects.
                if (!loop.entries[i].second) std::reverse(path.begin(), path.end());
                g.chains[loop.entries[i].first].points = std::move(path);
            }
        }
        return true;
    }

    // Tolerances under 1 cm switch simplification off and keep each point.
    std::vector<Point2> simplified(const std::vector<Point2>& points, double w) const
    {
        return w >= 0.01 ? simplifyPolyline(points, w) : points;
    }

    bool crossesRings(Point2 p, Point2 q) const
    {
        for (const Ring& ring : *in.rings)
            for (std::size_t k = 0; k < ring.size(); ++k)
                if (segmentsCross(p, q, ring[k], ring[(k + 1) % ring.size()])) return true;
        return false;
    }

    // Gives the remaining chains their points: a straight segment for a line, a simplified node
    // path for a step. Outline chains are only checked for points, so outlineChains has to run
    // first.
    bool innerChains()
    {
        for (std::size_t ci = 0; ci < g.chains.size(); ++ci) {
            RoofChain& chain = g.chains[ci];
            if (chain.kind == kOutlineChain) {
                if (chain.points.empty()) return false;
                continue;
            }
            double w = std::max(g.grid->c, params.bldSimplify) * flags.weight[ci];
            if (chain.closed) {
                std::vector<Point2> nodes;
                // A closed chain repeats its first node at the end, and the repeat is left out.
                for (std::size_t k = 0; k + 1 < chain.nodes.size(); ++k) nodes.push_back(g.nodePosition(chain.nodes[k]));
                if (nodes.empty()) return false;
                // Simplification keeps both ends of a path, so the loop is split at the node
                // farthest from the first into two paths with well separated ends.
                std::size_t far = 0;
                for (std::size_t k = 1; k < nodes.size(); ++k)
                    if (distance(nodes[k], nodes[0]) > distance(nodes[far], nodes[0])) far = k;
                const std::vector<Point2> A(nodes.begin(), nodes.begin() + std::ptrdiff_t(far) + 1);
                std::vector<Point2> B(nodes.begin() + std::ptrdiff_t(far), nodes.end());
                B.push_back(nodes[0]);
                auto build = [&](double tol) {
                    std::vector<Point2> a = simplified(A, tol), b = simplified(B, tol);
                    // The second half shares both its ends with the first, so only its inner
                    // points are added.
                    if (b.size() >= 2) a.insert(a.end(), b.begin() + 1, b.end() - 1);
                    return a;
                };
                chain.points = build(w);
                // Halves the tolerance until a polygon remains. From 0.5 the sixth halving gives
                // 0.0078, which is below 1 cm, so the last try uses all nodes.
                while (chain.points.size() < 3 && w >= 0.01) {
                    w /= 2;
                    chain.points = build(w);
                }
                if (chain.points.size() < 3) return false;
                continue;
            }
            if (chain.start < 0 || chain.end < 0) return false;
            const Point2 first = g.vertices[chain.start].position, last = g.vertices[chain.end].position;
            if (chain.kind == kLineChain) {
                chain.points = {first, last};
                continue;
            }
            std::vector<Point2> nodes;
            for (std::int32_t node : chain.nodes) nodes.push_back(g.nodePosition(node));
            // The placed vertices replace the end nodes before simplifying, so the tolerance is
            // measured against the final ends.
            nodes.front() = first;
            nodes.back() = last;
            const std::vector<Point2> simple = simplified(nodes, w);
            std::vector<Point2> kept{simple.front()};
            // Inner points outside the footprint are dropped; the two ends stay, as the vertices
            // own them.
            for (std::size_t k = 1; k + 1 < simple.size(); ++k)
                if (insideRings(*in.rings, simple[k])) kept.push_back(simple[k]);
            if (simple.size() >= 2) kept.push_back(simple.back());
            for (bool again = true; again && kept.size() >= 3;) {
                again = false;
                for (std::size_t s = 0; s + 1 < kept.size(); ++s) {
                    if (!crossesRings(kept[s], kept[s + 1])) continue;
                    // Removes the far point of the crossing segment, or the near one when the far
                    // one is the chain's end. With three or more points that near one is not the
                    // start, so both ends survive. Each pass removes one point, and a chain of two
                    // points is accepted as it is.
                    kept.erase(kept.begin() + std::ptrdiff_t(s + 1 == kept.size() - 1 ? s : s + 1));
                    again = true;
                    break;
                }
            }
            chain.points = std::move(kept);
        }
        return true;
    }
};

}  // namespace

std::vector<Point2> simplifyPolyline(const std::vector<Point2>& points, double tolerance)
{
    std::vector<Point2> out;
    for (std::size_t k : simplifyPolylineKept(points, tolerance)) out.push_back(points[k]);
    return out;
}

// Douglas-Peucker with a stack of spans instead of recursion. Returns indices in ascending order,
// first and last included; fewer than three points are all kept.
std::vector<std::size_t> simplifyPolylineKept(const std::vector<Point2>& points, double tolerance)
{
    std::vector<std::size_t> out;
    if (points.size() < 3) {
        for (std::size_t k = 0; k < points.size(); ++k) out.push_back(k);
        return out;
    }
    std::vector<std::uint8_t> keep(points.size(), 0);
    keep.front() = keep.back() = 1;
    std::vector<std::pair<std::size_t, std::size_t>> spans{{0, points.size() - 1}};
    const double tol2 = tolerance * tolerance;
    while (!spans.empty()) {
        const auto [a, b] = spans.back();
        spans.pop_back();
        if (b <= a + 1) continue;
        std::size_t far = a + 1;
        double best = -1;
        for (std::size_t k = a + 1; k < b; ++k) {
            const double d = squaredOffLine(points[k], points[a], points[b]);
            if (d > best) {
                best = d;
                far = k;
            }
        }
        // For (0, 0), (1, 0.3), (2, 0) and a tolerance of 0.2, 0.09 exceeds 0.04 and the middle
        // point stays. The span is then split there and both halves are tested.
        if (best > tol2) {
            keep[far] = 1;
            spans.push_back({a, far});
            spans.push_back({far, b});
        }
    }
    for (std::size_t k = 0; k < points.size(); ++k)
        if (keep[k]) out.push_back(k);
    return out;
}

// Even-odd count of the edges to the right of p over all rings together, so a point in a courtyard
// is crossed out again and the rings' orientation does not matter.
bool insideRings(const std::vector<Ring>& rings, Point2 p)
{
    bool inside = false;
    for (const Ring& ring : rings)
        for (std::size_t k = 0; k < ring.size(); ++k) {
            const Point2 u = ring[k], v = ring[(k + 1) % ring.size()];
            // Counting only one end as above makes a ray through a ring point count once, and it
            // skips level edges, which would divide by zero below.
            if ((u[1] > p[1]) == (v[1] > p[1])) continue;
            if (u[0] + (p[1] - u[1]) * (v[0] - u[0]) / (v[1] - u[1]) > p[0]) inside = !inside;
        }
    return inside;
}

// Runs one attempt and writes the model to scratch only on success. The graph changes in any case,
// and the owners may be filled even when a later step fails.
bool buildRoofFaces(RoofGraph& g, const RoofFitInput& in, const RoofAttemptFlags& flags, RoofModel& scratch,
                    RoofCornerOwners& owners)
{
    Attempt at{g, in, flags, *in.params, {}};
    at.chainKinds();
    if (!at.placeVertices()) return false;
    for (std::size_t vi = 0; vi < g.vertices.size(); ++vi) {
        // Vertices take the first corner numbers, before outlineChains, which updates corners
        // through them.
        g.vertices[vi].corner = std::int32_t(at.corners.size());
        at.corners.push_back(g.vertices[vi].position);
    }
    if (!at.outlineChains() || !at.innerChains()) return false;

    for (RoofChain& chain : g.chains) {
        chain.corners.clear();
        if (chain.closed) {
            for (const Point2& p : chain.points) {
                chain.corners.push_back(std::int32_t(at.corners.size()));
                at.corners.push_back(p);
            }
            continue;
        }
        if (chain.start < 0 || chain.end < 0 || chain.points.size() < 2) return false;
        // Open chains reuse their vertices' corners at both ends, so chains that meet share a
        // corner; only inner points get new numbers.
        chain.corners.push_back(g.vertices[chain.start].corner);
        for (std::size_t k = 1; k + 1 < chain.points.size(); ++k) {
            chain.corners.push_back(std::int32_t(at.corners.size()));
            at.corners.push_back(chain.points[k]);
        }
        chain.corners.push_back(g.vertices[chain.end].corner);
    }

    // Corners at one place (to 0.1 mm) are one: the first of each place.
    std::map<std::pair<long long, long long>, std::int32_t> place;
    std::vector<std::int32_t> shared(at.corners.size());
    for (std::size_t k = 0; k < at.corners.size(); ++k) {
        const std::pair<long long, long long> key{std::llround(at.corners[k][0] * 1e4), std::llround(at.corners[k][1] * 1e4)};
        // emplace leaves an existing entry alone, so each place maps to its lowest corner number.
        shared[k] = place.emplace(key, std::int32_t(k)).first->second;
    }
    owners.vertex.assign(at.corners.size(), -1);
    owners.chain.assign(at.corners.size(), -1);
    // Owners are stored under the shared number only; merged duplicates keep -1, and of several
    // vertices at one place the last is recorded.
    for (std::size_t vi = 0; vi < g.vertices.size(); ++vi) owners.vertex[shared[g.vertices[vi].corner]] = std::int32_t(vi);
    for (std::size_t ci = 0; ci < g.chains.size(); ++ci) {
        const auto& cs = g.chains[ci].corners;
        // The ends of an open chain belong to vertices, so only its inner corners are given to the
        // chain.
        const std::size_t from = g.chains[ci].closed ? 0 : 1, to = g.chains[ci].closed ? cs.size() : cs.size() - 1;
        for (std::size_t k = from; k < to; ++k) owners.chain[shared[cs[k]]] = std::int32_t(ci);
    }

    std::vector<std::vector<CornerRing>> regionRings(g.grid->regionCells.size());
    for (const RoofLoop& loop : g.faceLoops) {
        if (loop.region < 0 || std::size_t(loop.region) >= regionRings.size()) return false;
        CornerRing ring;
        for (const auto& [ci, forward] : loop.entries) {
            const RoofChain& chain = g.chains[ci];
            std::vector<std::int32_t> cs;
            for (std::int32_t corner : chain.corners) cs.push_back(shared[corner]);
            if (!forward) std::reverse(cs.begin(), cs.end());
            // The last corner of an open chain is also the first of the next one in the loop, so
            // it is dropped here; closed chains carry no repeat.
            if (!chain.closed && !cs.empty()) cs.pop_back();
            ring.insert(ring.end(), cs.begin(), cs.end());
        }
        regionRings[loop.region].push_back(std::move(ring));
    }

    RoofModel model;
    model.origin = {in.x0, in.y0};
    // All corners are copied, merged duplicates too, so that the numbers in the faces stay valid.
    for (const Point2& p : at.corners) model.corners.push_back({p[0] + in.x0, p[1] + in.y0});
    for (std::size_t r = 0; r < regionRings.size(); ++r) {
        const std::vector<std::int32_t>& cells = g.grid->regionCells[r];
        if (cells.empty()) continue;
        // One cell is enough to find the region's plane, which stays in local coordinates while
        // the corners are shifted by the origin.
        const Plane plane = g.grid->planes[g.grid->label[cells[0]]];
        // The rings of a region may form several faces; they all get the same plane.
        for (RingFace& face : assembleFaces(at.corners, regionRings[r])) {
            RoofFace f;
            f.outer = std::move(face.outer);
            f.holes = std::move(face.holes);
            f.a = plane[0];
            f.b = plane[1];
            f.c = plane[2];
            model.faces.push_back(std::move(f));
        }
    }
    if (model.faces.empty()) return false;
    scratch = std::move(model);
    return true;
}

}  // namespace zelt::buildings
