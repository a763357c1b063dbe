/*
 * Turns a roof model, given as corners and faces with planes, into one closed polygon mesh, and
 * tests whether a model is fit for that. buildingToMesh loads the model into a MeshWork, whose
 * edge map and corner levels must be filled before any polygon is made; roof pieces, step walls,
 * outer walls and floor are then appended to the same mesh. They fit together because they all
 * take their vertices by corner and level from that shared state, so touching polygons use the
 * same vertex numbers. checkRoofModel looks at the faces' geometry first and then runs a whole
 * trial build.
 */
#include "analysis/buildings/mesh_building.h"

#include "analysis/buildings/mesh_levels.h"
#include "analysis/buildings/mesh_predicates.h"
#include "analysis/buildings/outline_rings.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <map>
#include <numbers>
#include <unordered_map>
#include <unordered_set>

namespace zelt::buildings {

namespace {

using Ring32 = std::vector<std::int32_t>;

std::int32_t edgeFrom(std::uint64_t key)
{
    return std::int32_t(key >> 32);
}
std::int32_t edgeTo(std::uint64_t key)
{
    return std::int32_t(key & 0xffffffffu);
}

// The edge map has no fixed order, so walking it directly would let the hash order decide the
// numbering of new corners, vertices and faces. Sorted keys run by from-corner, then by to-corner.
std::vector<std::uint64_t> sortedKeys(const MeshWork& w)
{
    std::vector<std::uint64_t> keys;
    keys.reserve(w.edges.size());
    for (const auto& [key, use] : w.edges) keys.push_back(key);
    std::sort(keys.begin(), keys.end());
    return keys;
}

// Step 3 and 4: where two faces sharing an edge swap their order of height along it, the edge gets a corner
// at their crossing.
bool splitCrossingEdges(MeshWork& w, double groundZ)
{
    std::map<std::uint64_t, std::int32_t> added;  // undirected edge (low, high) -> new corner
    for (std::uint64_t key : sortedKeys(w)) {
        const std::int32_t a = edgeFrom(key), b = edgeTo(key);
        // A shared edge turns up once in each direction; only the low-to-high one goes on, so that
        // it gets one new corner and not two.
        if (b < a) continue;
        const auto twin = w.edges.find(edgeKey(b, a));
        if (twin == w.edges.end()) continue;
        const std::int32_t H = w.edges.at(key).face, I = twin->second.face;
        if (H == I) continue;
        // Levels are compared, not raw heights, so faces that cornerLevels merged at a corner
        // count as equal there and give no crossing.
        const std::int32_t ha = w.levelOf(a, H), ia = w.levelOf(a, I), hb = w.levelOf(b, H), ib = w.levelOf(b, I);
        if (!((ha < ia && hb > ib) || (ha > ia && hb < ib))) continue;
        const double dA = w.faces[H].heightAt(w.corners[a]) - w.faces[I].heightAt(w.corners[a]);
        const double dB = w.faces[H].heightAt(w.corners[b]) - w.faces[I].heightAt(w.corners[b]);
        // Both heights are linear along the edge, so their difference is too: it runs from dA at a
        // to dB at b and is zero at t = dA / (dA - dB). With dA = 2 and dB = -1, S is 3 and t is
        // 2/3.
        const double S = dA - dB;
        if (std::abs(S) < 1e-12) continue;
        const double t = dA / S;
        const Point2 A = w.corners[a], B = w.corners[b];
        const Point2 X{A[0] + t * (B[0] - A[0]), A[1] + t * (B[1] - A[1])};
        // A crossing within 0.1 mm of an end would leave an edge of almost no length, so the edge
        // stays whole.
        if (std::hypot(X[0] - A[0], X[1] - A[1]) < 1e-4 || std::hypot(X[0] - B[0], X[1] - B[1]) < 1e-4) continue;
        added[edgeKey(a, b)] = std::int32_t(w.corners.size());
        w.corners.push_back(X);
    }
    if (added.empty()) return true;
    // Both faces look the edge up under the same low-high key, so both rings get the same corner
    // and still run against each other. A ring 1, 2, 3 with the new corner 9 on edge 1-2 becomes
    // 1, 9, 2, 3.
    for (auto& face : w.faces)
        for (auto& ring : face.rings) {
            Ring32 out;
            out.reserve(ring.size() + 2);
            for (std::size_t k = 0; k < ring.size(); ++k) {
                const std::int32_t c = ring[k], d = ring[(k + 1) % ring.size()];
                out.push_back(c);
                const auto hit = added.find(edgeKey(std::min(c, d), std::max(c, d)));
                if (hit != added.end()) out.push_back(hit->second);
            }
            ring = std::move(out);
        }
    // Inserted corners shift the positions stored in the edge map, and the new corners have no
    // levels yet. Both are rebuilt, the edges first because cornerLevels reads them to find the
    // outline.
    if (!w.checkEdgeUse()) return false;
    w.cornerLevels(groundZ);
    return true;
}

// Closes the gap along each shared edge whose two faces lie on different levels at one or both
// ends. J is a level of H and K a level of I, at corner a or b. Crossing edges have to be split
// beforehand, since one wall polygon can have only one upper face.
void addStepWalls(MeshWork& w)
{
    for (std::uint64_t key : sortedKeys(w)) {
        const std::int32_t a = edgeFrom(key), b = edgeTo(key);
        const auto twin = w.edges.find(edgeKey(b, a));
        if (twin == w.edges.end()) continue;
        const std::int32_t H = w.edges.at(key).face, I = twin->second.face;
        // The direction that belongs to the lower-numbered face builds the wall, so each shared
        // edge gives at most one. An edge with the same face on both sides gives none.
        if (H >= I) continue;
        const std::int32_t JA = w.levelOf(a, H), KA = w.levelOf(a, I), JB = w.levelOf(b, H), KB = w.levelOf(b, I);
        if (JA == KA && JB == KB) continue;  // a ridge, hip or valley
        const double hA = w.levelHeights[a][JA], iA = w.levelHeights[a][KA];
        const double hB = w.levelHeights[b][JB], iB = w.levelHeights[b][KB];
        // The wall runs along the lower face first, so that it faces the lower face.
        std::vector<std::uint32_t> wall;
        // The sum over both ends decides which face is the upper one, as the faces may meet at one
        // end: 3 m apart at a and level at b still makes H the upper face, with a triangular wall.
        if ((hA - iA) + (hB - iB) > 0) {
            wall.push_back(std::uint32_t(w.levelVertex(a, KA)));
            wall.push_back(std::uint32_t(w.levelVertex(b, KB)));
            // The column stops at the levels in between as well, because other walls at this
            // corner may end there and need the same short vertical edges.
            w.appendWallColumn(wall, b, KB, JB);
            // With KA = 1, JA = 3 and both faces on level 1 at b, the list is a1, b1, a3, a2, a1,
            // and appendMeshFace drops the closing a1. Where the faces meet at a, the polygon
            // closes on its first vertex by itself.
            if (KA != JA) {
                wall.push_back(std::uint32_t(w.levelVertex(a, JA)));
                w.appendWallColumn(wall, a, JA, KA);
            }
        } else {
            // H is the lower face here, so the wall starts along H from b to a, against H's own
            // direction, climbs at a and returns along I.
            wall.push_back(std::uint32_t(w.levelVertex(b, JB)));
            wall.push_back(std::uint32_t(w.levelVertex(a, JA)));
            w.appendWallColumn(wall, a, JA, KA);
            if (JB != KB) {
                wall.push_back(std::uint32_t(w.levelVertex(b, KB)));
                w.appendWallColumn(wall, b, KB, JB);
            }
        }
        w.appendMeshFace(wall, kStepWall);
    }
}

// Both lists have the same length: entry j stands for the edge from corners[j] to corners[j + 1],
// and the last edge leads back to the first corner.
struct OutlineLoop {
    Ring32 corners;              // the from-corner of each outline edge
    std::vector<std::int32_t> faces;  // the face of each outline edge
};

// The building's outline as loops of directed edges without a twin, each continued round its end corner through
// the faces there.
bool traceOutlineLoops(const MeshWork& w, std::vector<OutlineLoop>& loops)
{
    std::vector<std::uint64_t> outline;
    for (std::uint64_t key : sortedKeys(w))
        if (!w.edges.count(edgeKey(edgeTo(key), edgeFrom(key)))) outline.push_back(key);
    std::unordered_set<std::uint64_t> visited;
    // The stored position is that of the edge's from-corner, so the following edge ends two places
    // on. In a ring of 4, the edge at position 3 runs from ring[3] to ring[0], and the next one
    // ends at ring[(3 + 2) % 4] = ring[1].
    auto nextInRing = [&](std::uint64_t key) {
        const MeshWork::EdgeUse& use = w.edges.at(key);
        const Ring32& ring = w.faces[use.face].rings[use.ring];
        const std::int32_t to = edgeTo(key);
        return edgeKey(to, ring[(use.position + 2) % ring.size()]);
    };
    for (std::uint64_t first : outline) {
        if (visited.count(first)) continue;
        OutlineLoop loop;
        std::uint64_t edge = first;
        for (;;) {
            visited.insert(edge);
            loop.corners.push_back(edgeFrom(edge));
            loop.faces.push_back(w.edges.at(edge).face);
            if (loop.corners.size() >= 1000000) return false;
            std::uint64_t next = nextInRing(edge);
            // An edge with a twin lies inside the roof. The walk steps over to the twin, which
            // ends at the same corner, and takes the edge after it in that face's ring, turning
            // round the corner until an edge without a twin continues the outline.
            for (int turns = 0; w.edges.count(edgeKey(edgeTo(next), edgeFrom(next))); ++turns) {
                if (turns >= 100000) return false;
                next = nextInRing(edgeKey(edgeTo(next), edgeFrom(next)));
            }
            if (next == first) break;
            // Meeting a used edge other than the first means that the walk does not close where it
            // began, so no loop can be given.
            if (visited.count(next)) return false;
            edge = next;
        }
        loops.push_back(std::move(loop));
    }
    return true;
}

// Makes one wall polygon for each straight stretch of the loop, from the base at level 0 up to the
// roof's edge. Corners inside a stretch stay in the polygon, because the roof faces and the floor
// have vertices there too.
void addOuterWalls(MeshWork& w, const OutlineLoop& loop)
{
    const std::size_t K = loop.corners.size();
    auto at = [&](std::size_t j) { return w.corners[loop.corners[j % K]]; };
    std::vector<bool> wallCorner(K, false);
    bool any = false;
    for (std::size_t j = 0; j < K; ++j) {
        const Point2 p = at(j + K - 1), c = at(j), q = at(j + 1);
        const double ux = c[0] - p[0], uy = c[1] - p[1], vx = q[0] - c[0], vy = q[1] - c[1];
        const double cross = ux * vy - uy * vx, dot = ux * vx + uy * vy;
        // The cross product over both lengths is the sine of the turn, and more than 1e-6 counts
        // as a bend. A full reversal has a cross product of zero, so the dot product has to catch
        // it.
        if (std::abs(cross) > std::hypot(ux, uy) * std::hypot(vx, vy) * 1e-6 || dot <= 0) {
            wallCorner[j] = true;
            any = true;
        }
    }
    // With no bend at all, the search for a start below would run past the end of the list;
    // instead every corner starts a wall of its own.
    if (!any) wallCorner.assign(K, true);
    std::size_t start = 0;
    while (!wallCorner[start]) ++start;
    std::size_t j = start;
    do {
        // One wall: the edges from wall corner j to the next wall corner.
        std::vector<std::int32_t> M{loop.corners[j]};
        std::vector<std::int32_t> F;
        std::size_t k = j;
        // M ends up one longer than F: F[i] is the face at the edge from M[i] to M[i + 1]. If the
        // loop has a single wall corner, the stretch goes all the way round and M starts and ends
        // with it.
        do {
            F.push_back(loop.faces[k]);
            k = (k + 1) % K;
            M.push_back(loop.corners[k]);
        } while (!wallCorner[k]);
        const std::size_t l = F.size();
        std::vector<std::uint32_t> wall;
        // The bottom follows the outline and the top comes back, so the top edges run against
        // those of the roof faces, as isClosed requires.
        for (std::int32_t c : M) wall.push_back(std::uint32_t(w.levelVertex(c, 0)));
        w.appendWallColumn(wall, M[l], 0, w.levelOf(M[l], F[l - 1]));
        // At an inner corner the roof's edge may jump from one face's level to the next, and the
        // column fills that jump. For corners A, B, C with B on level 1 in the first face and 2 in
        // the second, the list is A0, B0, C0, C1, B2, B1, A1, A0; the last A0 is dropped later.
        for (std::size_t i = l; i-- > 0;) {
            wall.push_back(std::uint32_t(w.levelVertex(M[i], w.levelOf(M[i], F[i]))));
            if (i > 0) w.appendWallColumn(wall, M[i], w.levelOf(M[i], F[i]), w.levelOf(M[i], F[i - 1]));
        }
        w.appendWallColumn(wall, M[0], w.levelOf(M[0], F[0]), 0);
        w.appendMeshFace(wall, kOuterWall);
        j = k;
    } while (j != start);
}

// p lies on the segment a-b, more than 1e-6 m from both ends.
bool cornerOnEdge(Point2 a, Point2 b, Point2 p)
{
    const double dx = b[0] - a[0], dy = b[1] - a[1];
    const double len = std::hypot(dx, dy);
    if (len < 1e-12) return false;
    const double along = ((p[0] - a[0]) * dx + (p[1] - a[1]) * dy) / len;
    if (along <= 1e-6 || along >= len - 1e-6) return false;
    return std::abs(dx * (p[1] - a[1]) - dy * (p[0] - a[0])) / len < 1e-6;
}

// Edges are compared by vertex number, not by position: two vertices in the same place with
// different numbers leave the mesh open.
bool isClosed(const BuildingMesh& mesh)
{
    std::unordered_map<std::uint64_t, int> count;
    for (const auto& face : mesh.faces)
        for (std::size_t i = 0; i < face.size(); ++i)
            ++count[edgeKey(std::int32_t(face[i]), std::int32_t(face[(i + 1) % face.size()]))];
    for (const auto& [key, n] : count) {
        if (n != 1) return false;
        const auto twin = count.find(edgeKey(edgeTo(key), edgeFrom(key)));
        if (twin == count.end() || twin->second != 1) return false;
    }
    return true;
}

}  // namespace

bool buildingToMesh(const RoofModel& model, double groundZ, BuildingMesh& mesh)
{
    mesh = {};
    if (model.faces.empty()) return false;
    MeshWork w;
    w.mesh = &mesh;
    w.ox = model.origin[0];
    w.oy = model.origin[1];
    w.corners.reserve(model.corners.size());
    // The face planes hold in the frame of the model's origin, so the corners are moved into it;
    // levelVertex adds the origin back.
    for (const Point2& c : model.corners) w.corners.push_back({c[0] - w.ox, c[1] - w.oy});
    for (const RoofFace& f : model.faces) {
        MeshWork::Face face;
        face.rings.push_back(f.outer);
        for (const auto& hole : f.holes) face.rings.push_back(hole);
        // Later steps index the corner lists without a check, so a bad index has to end the build
        // here.
        for (const auto& ring : face.rings)
            for (std::int32_t c : ring)
                if (c < 0 || std::size_t(c) >= w.corners.size()) return false;
        face.a = f.a;
        face.b = f.b;
        face.c = f.c;
        w.faces.push_back(std::move(face));
    }
    if (!w.checkEdgeUse()) return false;
    w.cornerLevels(groundZ);
    // This has to come before the first vertex is made, as it may change the rings and reset the
    // vertex table.
    if (!splitCrossingEdges(w, groundZ)) return false;

    for (std::size_t f = 0; f < w.faces.size(); ++f) {
        const auto& rings = w.faces[f].rings;
        std::vector<Ring32> pieces;
        const std::vector<Ring32> holes(rings.begin() + 1, rings.end());
        if (!splitFaceAtHoles(w.corners, rings[0], holes, pieces)) return false;
        // All pieces of a face use that face's own levels, so a bridge gets the same two vertices
        // from both sides, once in each direction.
        for (const Ring32& piece : pieces) {
            std::vector<std::uint32_t> poly;
            for (std::int32_t c : piece) poly.push_back(std::uint32_t(w.levelVertex(c, w.levelOf(c, std::int32_t(f)))));
            w.appendMeshFace(poly, kRoofFace);
        }
    }
    addStepWalls(w);
    std::vector<OutlineLoop> loops;
    if (!traceOutlineLoops(w, loops)) return false;
    for (const OutlineLoop& loop : loops) addOuterWalls(w, loop);

    std::vector<CornerRing> floorLoops;
    for (const OutlineLoop& loop : loops) floorLoops.push_back(loop.corners);
    for (const RingFace& face : assembleFaces(w.corners, floorLoops)) {
        std::vector<Ring32> pieces;
        if (!splitFaceAtHoles(w.corners, face.outer, face.holes, pieces)) return false;
        for (const Ring32& piece : pieces) {
            std::vector<std::uint32_t> poly;
            // Outline corners have the base as level 0. The reversed order makes the floor face
            // down and run against the bottom edges of the outer walls.
            for (std::size_t i = piece.size(); i-- > 0;) poly.push_back(std::uint32_t(w.levelVertex(piece[i], 0)));
            w.appendMeshFace(poly, kFloor);
        }
    }
    return !mesh.faces.empty() && isClosed(mesh);
}

// Joins each hole to its surroundings by two bridges, then walks the ring edges and bridges into
// separate pieces. Nothing is appended to the result when it returns false.
bool splitFaceAtHoles(const std::vector<Point2>& corners, const std::vector<std::int32_t>& outer,
                      const std::vector<std::vector<std::int32_t>>& holes, std::vector<std::vector<std::int32_t>>& out)
{
    if (holes.empty()) {
        out.push_back(outer);
        return true;
    }
    std::vector<CornerEdge> ringEdges;
    auto addRing = [&](const Ring32& ring) {
        for (std::size_t k = 0; k < ring.size(); ++k) ringEdges.push_back({ring[k], ring[(k + 1) % ring.size()]});
    };
    addRing(outer);
    for (const Ring32& hole : holes) addRing(hole);

    std::vector<CornerEdge> bridges;
    for (std::size_t hi = 0; hi < holes.size(); ++hi) {
        const Ring32& hole = holes[hi];
        if (hole.empty()) return false;
        // A single bridge would only tie the hole to its surroundings, with one ring running along
        // it both ways. A second one on the opposite side lets the face come apart there.
        for (int side = 0; side < 2; ++side) {
            const bool right = side == 0;
            std::int32_t h = hole[0];
            for (std::int32_t c : hole) {
                const Point2 p = corners[c], q = corners[h];
                if (right ? (p[0] > q[0] || (p[0] == q[0] && p[1] < q[1])) : (p[0] < q[0] || (p[0] == q[0] && p[1] > q[1])))
                    h = c;
            }
            const Point2 H = corners[h];
            std::vector<std::pair<double, std::int32_t>> candidates;
            auto consider = [&](const Ring32& ring) {
                for (std::int32_t c : ring) {
                    if (c == h || std::find(hole.begin(), hole.end(), c) != hole.end()) continue;
                    const Point2 p = corners[c];
                    // Corners behind the extreme one are left out, so the bridge leads away from
                    // the hole and not through it.
                    if (right ? p[0] < H[0] : p[0] > H[0]) continue;
                    candidates.push_back({std::hypot(p[0] - H[0], p[1] - H[1]), c});
                }
            };
            consider(outer);
            for (std::size_t other = 0; other < holes.size(); ++other)
                if (other != hi) consider(holes[other]);
            // The nearest corner is tried first, equal distances by corner number. Rings that
            // share a corner put the same pair in twice, and one is removed.
            std::sort(candidates.begin(), candidates.end());
            candidates.erase(std::unique(candidates.begin(), candidates.end()), candidates.end());
            bool bridged = false;
            for (const auto& [distance, k] : candidates)
                if (!diagonalBlocked(corners, h, k, ringEdges, bridges)) {
                    bridges.push_back({h, k});
                    bridged = true;
                    break;
                }
            if (!bridged) return false;
        }
    }

    std::vector<CornerEdge> half = ringEdges;
    // A ring edge has the face on one side only and is walked once; a bridge has it on both sides
    // and is walked once in each direction.
    for (const CornerEdge& b : bridges) {
        half.push_back(b);
        half.push_back({b.second, b.first});
    }
    std::unordered_map<std::int32_t, std::vector<std::size_t>> outgoing;
    for (std::size_t i = 0; i < half.size(); ++i) outgoing[half[i].first].push_back(i);
    std::vector<bool> used(half.size(), false);
    const double twoPi = 2 * std::numbers::pi;
    std::vector<Ring32> pieces;
    for (std::size_t startEdge = 0; startEdge < half.size(); ++startEdge) {
        if (used[startEdge]) continue;
        Ring32 piece;
        std::size_t e = startEdge;
        for (std::size_t steps = 0;; ++steps) {
            if (steps >= 999999) return false;
            used[e] = true;
            piece.push_back(half[e].first);
            const std::int32_t from = half[e].first, at = half[e].second;
            const auto list = outgoing.find(at);
            if (list == outgoing.end()) return false;
            const Point2 A = corners[at], B = corners[from];
            const double back = std::atan2(B[1] - A[1], B[0] - A[0]);
            std::size_t best = half.size();
            double bestAngle = std::numeric_limits<double>::infinity();
            for (std::size_t cand : list->second) {
                const Point2 T = corners[half[cand].second];
                // The smallest angle is the sharpest left turn, which keeps the face on the left.
                // Arriving eastwards, back is pi: an edge to the north gives pi/2, one to the
                // south 3 pi/2, so north wins. The way straight back comes out as 2 pi and is
                // taken last.
                double angle = back - std::atan2(T[1] - A[1], T[0] - A[0]);  // clockwise from the way back
                while (angle <= 1e-12) angle += twoPi;
                while (angle > twoPi + 1e-12) angle -= twoPi;
                if (angle < bestAngle) {
                    bestAngle = angle;
                    best = cand;
                }
            }
            if (best == startEdge) break;
            if (used[best]) return false;
            e = best;
        }
        if (piece.size() < 3) return false;
        pieces.push_back(std::move(piece));
    }
    // All pieces are checked before the first is handed over; one that encloses no area or runs
    // clockwise rejects the whole split.
    for (const Ring32& piece : pieces)
        if (indexedRingArea(corners, piece) <= 0) return false;
    for (Ring32& piece : pieces) out.push_back(std::move(piece));
    return true;
}

bool checkRoofModel(const RoofModel& model, double expectedArea, std::vector<std::int32_t>* problems)
{
    if (model.faces.empty()) return false;
    std::vector<Point2> local;
    local.reserve(model.corners.size());
    for (const Point2& c : model.corners) local.push_back({c[0] - model.origin[0], c[1] - model.origin[1]});
    auto valid = [&](const Ring32& ring) {
        return std::all_of(ring.begin(), ring.end(), [&](std::int32_t c) { return c >= 0 && std::size_t(c) < local.size(); });
    };
    double sum = 0, lowest = std::numeric_limits<double>::infinity();
    for (const RoofFace& face : model.faces) {
        if (!valid(face.outer) || !std::all_of(face.holes.begin(), face.holes.end(), valid)) return false;
        // An outer ring that runs clockwise has a negative area and fails here too.
        if (indexedRingArea(local, face.outer) <= 1e-6) {
            if (problems) problems->insert(problems->end(), face.outer.begin(), face.outer.end());
            return false;
        }
        bool crossed = false;
        auto crossings = [&](const Ring32& ring) {
            const std::size_t n = ring.size();
            for (std::size_t i = 0; i < n; ++i)
                for (std::size_t j = i + 1; j < n; ++j) {
                    const std::int32_t a = ring[i], b = ring[(i + 1) % n], c = ring[j], d = ring[(j + 1) % n];
                    // Edges with a common corner meet there by design and are no crossing.
                    if (a == c || a == d || b == c || b == d) continue;
                    if (!segmentsCross(local[a], local[b], local[c], local[d])) continue;
                    crossed = true;
                    if (problems) problems->insert(problems->end(), {a, b, c, d});
                }
        };
        // A corner lying on another edge of its own ring (a chain doubling back along the outline) makes the
        // ring touch itself: as wrong as a crossing, though no two edges cross properly.
        auto touchings = [&](const Ring32& ring) {
            const std::size_t n = ring.size();
            for (std::size_t i = 0; i < n; ++i)
                for (std::size_t k = 0; k < n; ++k) {
                    const std::int32_t a = ring[i], b = ring[(i + 1) % n], c = ring[k];
                    if (c == a || c == b || !cornerOnEdge(local[a], local[b], local[c])) continue;
                    crossed = true;
                    if (problems) problems->insert(problems->end(), {a, b, c});
                }
        };
        crossings(face.outer);
        touchings(face.outer);
        for (const Ring32& hole : face.holes) {
            crossings(hole);
            touchings(hole);
        }
        // All rings of the face have been tested by now, so the problem list holds its bad corners
        // together; the faces after it are not looked at.
        if (crossed) return false;
        sum += indexedRingArea(local, face.outer);
        // Areas are signed, so a hole running against its outer ring lowers the sum: 100 and -20
        // give 80.
        for (const Ring32& hole : face.holes) sum += indexedRingArea(local, hole);
        for (std::int32_t c : face.outer) lowest = std::min(lowest, face.a * local[c][0] + face.b * local[c][1] + face.c);
    }
    // For an expected 100 m2 the sum may be off by 2.05 m2; the fixed part leaves very small roofs
    // some room.
    if (std::abs(sum - expectedArea) > 0.02 * expectedArea + 0.05) return false;
    BuildingMesh trial;
    // Ground 3 m below the lowest outer corner gives the trial's outer walls a real height. Only
    // the verdict is kept, not the mesh.
    return buildingToMesh(model, lowest - 3, trial);
}

}  // namespace zelt::buildings
