// Knife cut: strokes of points on vertices, on edges and inside faces split the crossed edges (and their
// Lines), add vertices inside faces, split every face a stroke crosses from side to side, and draw the cut.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>

#include <glm/geometric.hpp>
#include <glm/vec2.hpp>

#include "model/mesh_ops.h"
#include "model/mesh_op_lists.h"

namespace zelt::mesh {

// Projects the polygon and the point into the polygon's plane and counts the sides that a ray from
// the point towards larger x crosses; an odd count means inside. The point's height above the
// plane is ignored. Too few corners, no area or a first side of no length gives false.
bool pointInPolygon3d(const std::vector<glm::dvec3>& q, const glm::dvec3& point)
{
    if (q.size() < 2) return false;
    glm::dvec3 n(0.0);
    for (std::size_t i = 0; i < q.size(); ++i) n += glm::cross(q[i], q[(i + 1) % q.size()]);
    if (glm::length(n) < 1e-30) return false;
    n = glm::normalize(n);
    glm::dvec3 u = q[1] - q[0];
    u -= n * glm::dot(u, n);
    if (glm::length(u) < 1e-18) return false;
    u = glm::normalize(u);
    const glm::dvec3 v = glm::cross(n, u);
    auto planar = [&](const glm::dvec3& p) { return glm::dvec2(glm::dot(p - q[0], u), glm::dot(p - q[0], v)); };
    const glm::dvec2 at = planar(point);
    bool inside = false;
    glm::dvec2 previous = planar(q.back());
    for (const glm::dvec3& corner : q) {
        const glm::dvec2 c = planar(corner);
        // A corner exactly at the ray's height counts as below it, so a ray through a corner is
        // not counted twice. The test also guarantees that the two heights differ, which the
        // division below needs.
        if ((previous.y > at.y) != (c.y > at.y)) {
            const double x = (previous.x - c.x) * (at.y - c.y) / (previous.y - c.y) + c.x;
            // For a square from (0,0) to (2,2) and the point (1,1), the ray's height is crossed at
            // x = 0 and x = 2. Only 2 is larger than 1, so inside flips once.
            if (at.x < x) inside = !inside;
        }
        previous = c;
    }
    return inside;
}

namespace {

// A stroke point on an edge: u is its fraction from the smaller end id, and stroke and point tell
// where in resolved its vertex must be written.
struct Hit {
    double u;
    std::size_t stroke, point;
};

// What a stroke point became. Vertex 0 means that it led to no point, and cutStroke passes over
// it.
struct Resolved {
    std::uint32_t vertex = 0;
    int face = -1;  // the face an inside point lies in; -1 for points on vertices and edges
};

// The state of one cut. Two rules hold it together: origin has one entry for each face in the list
// and grows with it, and faces are only appended, so the indices in changed and origin stay valid
// throughout.
struct Knife {
    OpContext& ctx;
    Result& result;
    std::vector<std::vector<Resolved>> resolved;
    std::map<std::uint64_t, std::vector<std::uint32_t>> newOnEdge;  // from the smaller id to the larger
    OrderedIds newVertices;
    std::unordered_set<int> changed;
    std::vector<int> origin;  // per face, the face it descends from
    int facesCut = 0;
    int cutEdges = 0;

    void splitEdges(const std::map<std::uint64_t, std::vector<Hit>>& hits);
    void insertEdgeVertices();
    void resolveInsidePoints(const std::vector<std::vector<KnifePoint>>& strokes);
    void cutStroke(std::size_t stroke);
    bool splitFace(std::uint32_t s, const std::vector<std::uint32_t>& run, int runFace, std::uint32_t e);
};

// Turns the hits on each edge into vertices. Hits near an end take that end and hits close
// together share a vertex, so no sliver edges arise.
void Knife::splitEdges(const std::map<std::uint64_t, std::vector<Hit>>& hitsByEdge)
{
    for (const auto& [key, unsorted] : hitsByEdge) {
        std::vector<Hit> hits = unsorted;
        std::stable_sort(hits.begin(), hits.end(), [](const Hit& a, const Hit& b) { return a.u < b.u; });
        const std::uint32_t lo = keyHigh(key), hi = keyLow(key);
        const glm::dvec3 plo = pointPosition(ctx.drawing, lo), phi = pointPosition(ctx.drawing, hi);
        // An edge of practically no length gets a snap of 0.5, which sends its hits to one end or
        // the other and makes no point on it.
        const double length = glm::distance(plo, phi);
        // 1 mm along edges of 1 m and longer, a thousandth of the edge along shorter ones.
        const double snap = length > 1e-12 ? std::min(0.001, 0.001 / length) : 0.5;
        std::vector<std::uint32_t> made;
        double lastU = -1.0;
        for (const Hit& hit : hits) {
            std::uint32_t& vertex = resolved[hit.stroke][hit.point].vertex;
            if (hit.u <= snap) {
                vertex = lo;
            } else if (hit.u >= 1.0 - snap) {
                vertex = hi;
            } else if (!made.empty() && hit.u - lastU <= snap) {
                vertex = made.back();
            } else if (const std::uint32_t id = ctx.newPointLike(plo + hit.u * (phi - plo), lo)) {
                made.push_back(id);
                newVertices.add(id);
                vertex = id;
                // Moves on only when a point is made, so closeness is measured from that point and
                // not from the previous hit. With a snap of 0.001, hits at 0.5, 0.5008 and 0.5016
                // give two vertices: the second joins the first, the third is 0.0016 away.
                lastU = hit.u;
            }
        }
        if (made.empty()) continue;
        newOnEdge[key] = made;
        if (const std::uint32_t line = ctx.lineBetween(lo, hi)) {
            // The existing Line is shortened and keeps its id; the other pieces copy its look.
            // With ends 3 and 8 and new points 20 and 21 it becomes 3-20, and 20-21 and 21-8 are
            // added. An edge without a Line gets none here.
            ctx.repointLine(line, hi, made.front());
            for (std::size_t i = 1; i < made.size(); ++i) ctx.addEdge(made[i - 1], made[i], line);
            ctx.addEdge(made.back(), hi, line);
        }
    }
}

// Puts the new edge vertices into the outline of every face along the edge, so that neighbours
// keep sharing all their corners and splitFace can find the cut's ends among them.
void Knife::insertEdgeVertices()
{
    if (newOnEdge.empty()) return;
    for (std::size_t fi = 0; fi < ctx.faceList.size(); ++fi) {
        draw::PointIds& ids = ctx.faceList[fi].cornerPointIds;
        if (ids.size() < 3) continue;
        std::vector<std::uint32_t> outline;
        for (std::size_t j = 0; j < ids.size(); ++j) {
            const std::uint32_t c = ids[j], next = ids[(j + 1) % ids.size()];
            outline.push_back(c);
            auto it = newOnEdge.find(edgeKey(c, next));
            if (c == next || it == newOnEdge.end()) continue;
            // The list runs from the smaller id to the larger. With 20 and 21 on the edge 3-8, a
            // face going from 3 to 8 gets 3, 20, 21, 8, and its neighbour going back gets 8, 21,
            // 20, 3.
            if (c < next)
                outline.insert(outline.end(), it->second.begin(), it->second.end());
            else
                outline.insert(outline.end(), it->second.rbegin(), it->second.rend());
        }
        if (outline.size() != ids.size()) {
            ids = std::move(outline);
            changed.insert(int(fi));
        }
    }
}

// Makes the vertices inside faces. Points in the same face at the same place share one, so a
// stroke can close on itself or meet another stroke there.
void Knife::resolveInsidePoints(const std::vector<std::vector<KnifePoint>>& strokes)
{
    struct Inside {
        int face;
        glm::dvec3 position;
        std::uint32_t vertex;
    };
    std::vector<Inside> earlier;
    for (std::size_t s = 0; s < strokes.size(); ++s)
        for (std::size_t i = 0; i < strokes[s].size(); ++i) {
            const KnifePoint& k = strokes[s][i];
            if (k.kind != KnifeInFace || k.face < 0 || std::size_t(k.face) >= ctx.faceList.size()) continue;
            const draw::PointIds& corners = ctx.faceList[std::size_t(k.face)].cornerPointIds;
            if (corners.empty()) continue;
            std::uint32_t vertex = 0;
            for (const Inside& e : earlier)
                if (e.face == k.face && glm::distance(e.position, k.position) < 1e-9) {
                    vertex = e.vertex;
                    break;
                }
            if (!vertex) {
                vertex = ctx.newPointLike(k.position, corners.front());
                if (!vertex) continue;
                newVertices.add(vertex);
                earlier.push_back({k.face, k.position, vertex});
            }
            // The face index is that of the uncut list; splitFace compares it with origin to find
            // the piece that now holds the point.
            resolved[s][i] = {vertex, k.face};
        }
}

// Splits the first face of the object that the stretch s - run - e crosses from side to side; false when
// none is found (or the run lies in no one face).
bool Knife::splitFace(std::uint32_t s, const std::vector<std::uint32_t>& run, int runFace, std::uint32_t e)
{
    // Having both ends on a face's outline is not enough: in a concave face the stretch between
    // them may run outside. The midpoint, or the first inner point, decides whether this face is
    // the one crossed.
    const glm::dvec3 test = run.empty() ? 0.5 * (pointPosition(ctx.drawing, s) + pointPosition(ctx.drawing, e))
                                        : pointPosition(ctx.drawing, run.front());
    for (std::size_t fi = 0; fi < ctx.faceList.size(); ++fi) {
        const Face& face = ctx.faceList[fi];
        const draw::PointIds& ids = face.cornerPointIds;
        if (face.objectId != ctx.object || ids.size() < 3) continue;
        // Earlier cuts may have split the face that the inner points were placed in, so any face
        // descended from it is a candidate.
        if (!run.empty() && origin[fi] != runFace) continue;
        const std::size_t n = ids.size();
        const auto hs = std::find(ids.begin(), ids.end(), s), he = std::find(ids.begin(), ids.end(), e);
        if (hs == ids.end() || he == ids.end() || hs == he) continue;
        const std::size_t is = std::size_t(hs - ids.begin()), ie = std::size_t(he - ids.begin());
        // Without inner points, a stretch between neighbouring corners runs along an existing side
        // and divides nothing.
        if (run.empty() && ((is + 1) % n == ie || (ie + 1) % n == is)) continue;
        std::vector<glm::dvec3> corners;
        for (std::uint32_t id : ids) corners.push_back(pointPosition(ctx.drawing, id));
        if (!pointInPolygon3d(corners, test)) continue;
        draw::PointIds a, b;
        // Copies the corners from s round to e, both included, wrapping past the end of the list.
        // Corners 10, 11, 12, 13 cut from 10 to 12 through 30 give a = 10, 11, 12, 30 and b = 12,
        // 13, 10, 30. The run goes in backwards for a and forwards for b, so both parts keep the
        // face's winding.
        for (std::size_t j = is;; j = (j + 1) % n) {
            a.push_back(ids[j]);
            if (j == ie) break;
        }
        a.insert(a.end(), run.rbegin(), run.rend());
        for (std::size_t j = ie;; j = (j + 1) % n) {
            b.push_back(ids[j]);
            if (j == is) break;
        }
        b.insert(b.end(), run.begin(), run.end());
        tidyLoop(a);
        tidyLoop(b);
        if (a.size() >= 3 && b.size() >= 3) {
            ctx.faceList[fi].cornerPointIds = a;
            // One part stays at the old index, the other is appended in the same look. The
            // references face and ids must not be used from here on, as the list may have moved.
            ctx.faceList.push_back(ctx.makeFace(b, int(fi)));
            origin.push_back(origin[fi]);
            changed.insert(int(fi));
            changed.insert(int(ctx.faceList.size() - 1));
            std::vector<std::uint32_t> path{s};
            path.insert(path.end(), run.begin(), run.end());
            path.push_back(e);
            ctx.connectPath(path, result, cutEdges);
            ++facesCut;
        }
        return true;
    }
    return false;
}

// Walks the stroke in stretches from one outline point to the next; the end of one stretch is the
// start of the following one. A stretch that splits no face can still leave Lines.
void Knife::cutStroke(std::size_t stroke)
{
    std::vector<Resolved> seq;
    for (const Resolved& r : resolved[stroke]) {
        // Snapping can give neighbouring stroke points the same vertex; they count as one, so no
        // stretch has equal ends.
        if (!r.vertex || (!seq.empty() && seq.back().vertex == r.vertex)) continue;
        seq.push_back(r);
        result.newVertices.push_back(r.vertex);
    }
    // The index of the first point from there on that lies on a vertex or an edge, or the length
    // of the sequence when there is none.
    auto runEnd = [&](std::size_t from) {
        while (from < seq.size() && seq[from].face >= 0) ++from;
        return from;
    };
    auto ids = [&](std::size_t from, std::size_t to) {
        std::vector<std::uint32_t> out;
        for (std::size_t i = from; i < to; ++i) out.push_back(seq[i].vertex);
        return out;
    };
    std::size_t pos = 0;
    while (pos < seq.size()) {
        if (seq[pos].face >= 0) {  // the stroke starts inside a face
            const std::size_t end = runEnd(pos);
            // Nothing can be split before the stroke reaches an outline, so this part is only
            // drawn, up to and including the first outline point.
            ctx.connectPath(ids(pos, std::min(end + 1, seq.size())), result, cutEdges);
            pos = end;
            continue;
        }
        const std::uint32_t s = seq[pos].vertex;
        const std::size_t end = runEnd(pos + 1);
        const std::vector<std::uint32_t> run = ids(pos + 1, end);
        // The stroke ends inside a face, or s was its last point: the remainder is drawn without a
        // split, and a single point draws nothing.
        if (end >= seq.size()) {
            ctx.connectPath(ids(pos, end), result, cutEdges);
            return;
        }
        const std::uint32_t e = seq[end].vertex;
        const int runFace = run.empty() ? -1 : seq[pos + 1].face;
        const bool oneFace = std::all_of(seq.begin() + std::ptrdiff_t(pos + 1), seq.begin() + std::ptrdiff_t(end),
                                         [&](const Resolved& r) { return r.face == runFace; });
        // A run through several faces cannot split one of them. Its path is drawn all the same,
        // whereas a stretch without inner points makes no new Line and only reports one that
        // already joins its ends.
        if (!oneFace || !splitFace(s, run, runFace, e)) {
            if (!run.empty())
                ctx.connectPath(ids(pos, end + 1), result, cutEdges);
            else if (ctx.lineBetween(s, e))
                result.edges.push_back(edgeKey(s, e));
        }
        pos = end;
    }
}

}  // namespace

void knifeCut(Result& result, draw::Drawing& drawing, std::vector<Face>& faces, std::uint32_t objectId,
              const std::vector<std::vector<KnifePoint>>& strokes)
{
    result = Result{};
    std::unordered_set<std::uint32_t> touched;
    for (const std::vector<KnifePoint>& stroke : strokes)
        for (const KnifePoint& k : stroke) {
            if (k.kind == KnifeOnVertex) touched.insert(k.vertex);
            if (k.kind == KnifeOnEdge) {
                touched.insert(k.a);
                touched.insert(k.b);
            }
            if (k.kind == KnifeInFace)
                for (std::uint32_t id : facePointIds(faces, {k.face})) touched.insert(id);
        }
    explodeTouchingPolylines(drawing, objectId, touched);
    OpContext ctx(drawing, faces, objectId);
    Knife knife{ctx, result, {}, {}, {}, {}, {}};
    // Before the cut, each face is its own origin.
    for (std::size_t i = 0; i < faces.size(); ++i) knife.origin.push_back(int(i));
    std::map<std::uint64_t, std::vector<Hit>> hits;
    knife.resolved.resize(strokes.size());
    for (std::size_t s = 0; s < strokes.size(); ++s) {
        knife.resolved[s].resize(strokes[s].size());
        for (std::size_t i = 0; i < strokes[s].size(); ++i) {
            const KnifePoint& k = strokes[s][i];
            if (k.kind == KnifeOnVertex && drawing.findPoint(k.vertex)) knife.resolved[s][i].vertex = k.vertex;
            // Hits are kept from the smaller id, whichever way the stroke point names the edge: a
            // = 9, b = 4, t = 0.25 becomes u = 0.75 from 4.
            if (k.kind == KnifeOnEdge && k.a != k.b && drawing.findPoint(k.a) && drawing.findPoint(k.b))
                hits[edgeKey(k.a, k.b)].push_back({k.a < k.b ? k.t : 1.0 - k.t, s, i});
        }
    }
    // The order matters: edge vertices must exist and stand in the face outlines before a stroke
    // looks for its ends there, and inner points must be resolved before a stroke can run through
    // them.
    knife.splitEdges(hits);
    knife.insertEdgeVertices();
    knife.resolveInsidePoints(strokes);
    for (std::size_t s = 0; s < strokes.size(); ++s) knife.cutStroke(s);
    // Corner lists were edited without touching the cached positions and normals, so each changed
    // face is brought up to date once, after the last split.
    for (int fi : knife.changed) refreshFace(drawing, faces[std::size_t(fi)]);
    result.ok = knife.facesCut > 0 || knife.cutEdges > 0 || !knife.newVertices.ids.empty();
    if (!result.ok) {
        result.message = "Knife: the cut crosses no face";
        return;
    }
    char text[96];
    // Counts the points the knife made; the result's newVertices also lists existing vertices that
    // the strokes passed through.
    std::snprintf(text, sizeof text, "Knife: %d face cut(s), %zu new vertices", knife.facesCut,
                  knife.newVertices.ids.size());
    result.message = text;
}

}  // namespace zelt::mesh
