// Bevel: an edge of a closed solid becomes a narrow face, a vertex a small cap, both at zero width with the
// slides along which the width tool moves the new points.
#include <algorithm>
#include <map>

#include <glm/geometric.hpp>

#include "model/mesh_ops.h"
#include "model/mesh_op_lists.h"

namespace zelt::mesh {

namespace {

// Two points sliding toward each other on one edge never meet.
constexpr double kSlideShare = 0.49;

// The direction has length 1 and the limit is a share of the distance: toward a point 2 away it is
// 0.98, so two ends sliding at each other still keep 0.04 between them. Ends closer than 1e-12
// skip the division, which could be by zero.
Slide slideToward(std::uint32_t vertex, const glm::dvec3& from, const glm::dvec3& to)
{
    glm::dvec3 direction = to - from;
    const double length = glm::length(direction);
    if (length > 1e-12) direction /= length;
    return {vertex, from, direction, kSlideShare * length};
}

// Gives -1 when the id is absent, so callers test the sign before they cast to an unsigned index.
std::ptrdiff_t firstIndexOf(const draw::PointIds& ids, std::uint32_t id)
{
    auto it = std::find(ids.begin(), ids.end(), id);
    return it == ids.end() ? -1 : it - ids.begin();
}

// Adding the size before taking 1 keeps the unsigned index from wrapping at corner 0: with four
// corners, h = 0 gives 3. The list must not be empty.
std::uint32_t cornerBefore(const draw::PointIds& ids, std::size_t h) { return ids[(h + ids.size() - 1) % ids.size()]; }
std::uint32_t cornerAfter(const draw::PointIds& ids, std::size_t h) { return ids[(h + 1) % ids.size()]; }

// The neighbour of x in the face other than its partner y, at x's first occurrence; 0 when x is no corner.
std::uint32_t otherNeighbour(const draw::PointIds& ids, std::uint32_t x, std::uint32_t y)
{
    const std::ptrdiff_t h = firstIndexOf(ids, x);
    if (h < 0) return 0;
    const std::uint32_t before = cornerBefore(ids, std::size_t(h));
    // In the face {a, b, c, d}, x = b with partner a gives c, and x = a with partner b gives d.
    return before == y ? cornerAfter(ids, std::size_t(h)) : before;
}

// Tells which way the face runs along the edge, the step from last corner to first included. The
// new face along that edge must run the other way.
bool runsFromTo(const draw::PointIds& ids, std::uint32_t a, std::uint32_t b)
{
    for (std::size_t h = 0; h < ids.size(); ++h)
        if (ids[h] == a && cornerAfter(ids, h) == b) return true;
    return false;
}

// The whole selection is checked before anything changes; empty when it may be bevelled.
std::string bevelRefusal(const Topo& topo, const std::vector<std::uint64_t>& edges)
{
    std::unordered_map<std::uint32_t, int> uses;
    for (std::uint64_t key : edges) {
        const int e = topo.edgeBetween(keyHigh(key), keyLow(key));
        // A key that is no edge of the mesh is passed over here and again in bevelEdges, so it
        // neither refuses nor changes anything.
        if (e < 0) continue;
        if (topo.edges[std::size_t(e)].faces.size() != 2)
            return "Bevel: each edge needs a face on both sides (the edges of a closed solid)";
        for (std::uint32_t end : {keyHigh(key), keyLow(key)}) {
            // Splitting an end takes its id out of the faces around it, so a second edge at that
            // corner would no longer find its own end there.
            if (uses[end]++ > 0) return "Bevel: two selected edges meet at a corner -- this bevel takes one edge per corner";
            // Three edges are the bevelled one and one to each outer neighbour, p0 and p1. This
            // leaves one further face at the corner to take both new points.
            if (topo.vertexEdges[std::size_t(topo.indexOf(end))].size() != 3)
                return "Bevel: each end of a bevelled edge needs exactly three edges (a box corner)";
        }
    }
    return {};
}

// w0 slides toward p0 and belongs to the first face, w1 slides toward p1 and belongs to the
// second. Both are 0 until splitEnd makes the points.
struct EdgeEnd {
    std::uint32_t w, p0, p1;  // the end and its other neighbours in the two faces
    std::uint32_t w0 = 0, w1 = 0;
};

// Replaces the end w by w0 and w1, both at the position of w, in the faces and lines around it.
// Face f0 gets w0, f1 gets w1 and the remaining face gets both. The bevelled line itself still
// ends at w afterwards; the caller removes it.
void splitEnd(OpContext& ctx, const Topo& topo, int f0, int f1, EdgeEnd& end, Result& result)
{
    const glm::dvec3 at = pointPosition(ctx.drawing, end.w);
    end.w0 = ctx.newPointLike(at, end.w);
    end.w1 = ctx.newPointLike(at, end.w);
    result.slides.push_back(slideToward(end.w0, at, pointPosition(ctx.drawing, end.p0)));
    result.slides.push_back(slideToward(end.w1, at, pointPosition(ctx.drawing, end.p1)));
    const std::vector<int>& around = topo.vertexFaces[std::size_t(topo.indexOf(end.w))];
    auto corner = std::find_if(around.rbegin(), around.rend(), [&](int f) { return f != f0 && f != f1; });
    if (corner != around.rend()) {
        Face& face = ctx.faceList[std::size_t(*corner)];
        draw::PointIds& ids = face.cornerPointIds;
        const std::ptrdiff_t h = firstIndexOf(ids, end.w);
        if (h >= 0) {
            // The two points go in so that each is next to the neighbour it slides toward: p0, w,
            // p1 becomes p0, w0, w1, p1, and p1, w, p0 becomes p1, w1, w0, p0. The other order
            // would make the outline cross itself once the points move.
            const bool afterP0 = cornerBefore(ids, std::size_t(h)) == end.p0;
            ids[std::size_t(h)] = afterP0 ? end.w0 : end.w1;
            ids.insert(ids.begin() + h + 1, afterP0 ? end.w1 : end.w0);
            refreshFace(ctx.drawing, face);
        }
    }
    // These references hold because nothing in this function adds to the face list. The caller
    // refreshes both faces after the second end is split.
    draw::PointIds& c0 = ctx.faceList[std::size_t(f0)].cornerPointIds;
    draw::PointIds& c1 = ctx.faceList[std::size_t(f1)].cornerPointIds;
    std::replace(c0.begin(), c0.end(), end.w, end.w0);
    std::replace(c1.begin(), c1.end(), end.w, end.w1);
    // An existing line to the neighbour is moved to the new point and so keeps its id and style; a
    // new one is made only where the face side had no line.
    for (auto [p, wNew] : {std::pair{end.p0, end.w0}, std::pair{end.p1, end.w1}}) {
        if (std::uint32_t line = ctx.lineBetween(end.w, p))
            ctx.repointLine(line, end.w, wNew);
        else
            ctx.addEdge(wNew, p);
    }
    ctx.addEdge(end.w0, end.w1);
}

}  // namespace

// Works on one topology built at the start. Its face indices stay right through the loop because
// faces are only appended, never removed or reordered. The polylines are exploded before the
// context is made, since the context collects the object's two-point Lines at that moment.
void bevelEdges(Result& result, draw::Drawing& drawing, std::vector<Face>& faces, std::uint32_t objectId,
                const std::vector<std::uint64_t>& edgesIn)
{
    result = Result{};
    const std::vector<std::uint64_t> edges = distinctInOrder(edgesIn);
    std::unordered_set<std::uint32_t> ends;
    addEdgeEnds(ends, edges);
    explodeTouchingPolylines(drawing, objectId, ends);
    const Topo topo = buildTopo(drawing, faces, objectId);
    OpContext ctx(drawing, faces, objectId);
    result.message = bevelRefusal(topo, edges);
    if (!result.message.empty()) return;

    std::unordered_set<std::uint32_t> oldEnds;
    for (std::uint64_t key : edges) {
        const int e = topo.edgeBetween(keyHigh(key), keyLow(key));
        if (e < 0) continue;
        const std::uint32_t a = keyHigh(key), b = keyLow(key);
        const int f0 = topo.edges[std::size_t(e)].faces[0], f1 = topo.edges[std::size_t(e)].faces[1];
        // References into the face list, good only until appendFace lets the list grow. They are
        // last read for the two ends below.
        const draw::PointIds& c0 = faces[std::size_t(f0)].cornerPointIds;
        const draw::PointIds& c1 = faces[std::size_t(f1)].cornerPointIds;
        // Must be read before the splits, which take a and b out of this face.
        const bool forward = runsFromTo(c0, a, b);
        EdgeEnd endA{a, otherNeighbour(c0, a, b), otherNeighbour(c1, a, b)};
        EdgeEnd endB{b, otherNeighbour(c0, b, a), otherNeighbour(c1, b, a)};
        // A 0 means that a face gave no neighbour. Nothing has been changed for this edge yet, so
        // it can be skipped whole.
        if (!endA.p0 || !endA.p1 || !endB.p0 || !endB.p1) continue;
        splitEnd(ctx, topo, f0, f1, endA, result);
        splitEnd(ctx, topo, f0, f1, endB, result);
        ctx.removeLineBetween(a, b);
        const std::uint32_t first = ctx.addEdge(endA.w0, endB.w0);
        // Passing the first line's id gives the second the same layer, colour and flags.
        ctx.addEdge(endA.w1, endB.w1, first);
        refreshFace(drawing, faces[std::size_t(f0)]);
        refreshFace(drawing, faces[std::size_t(f1)]);
        // Neighbouring faces run along a shared edge in opposite directions. If the first face
        // runs a to b, it now runs endA.w0 to endB.w0, so the new face starts endB.w0 to endA.w0.
        if (forward)
            ctx.appendFace({endB.w0, endA.w0, endA.w1, endB.w1}, f0, result);
        else
            ctx.appendFace({endA.w0, endB.w0, endB.w1, endA.w1}, f0, result);
        result.edges.push_back(edgeKey(endA.w0, endB.w0));
        result.edges.push_back(edgeKey(endA.w1, endB.w1));
        oldEnds.insert(a);
        oldEnds.insert(b);
    }
    dropOrphanPoints(drawing, faces, oldEnds);
    result.ok = !result.slides.empty();
    if (!result.ok) result.message = "Bevel: select edges of the mesh (Ctrl+B)";
}

namespace {

// The cap's corners: the walk along before (new point -> the new point before it around the vertex) from the
// open end of the fan, or from any point when the faces close around the vertex.
std::vector<std::uint32_t> capWalk(const std::map<std::uint32_t, std::uint32_t>& before,
                                   const std::vector<std::uint32_t>& keysInOrder)
{
    // A key that is no value has no face beyond it, so it is the open end. With before = {q2: q1,
    // q3: q2} the walk is q3, q2, q1; with {q1: q2, q2: q3, q3: q1} each key is a value and the
    // walk starts at the first key. The key list must not be empty.
    std::unordered_set<std::uint32_t> values;
    for (const auto& [key, value] : before) values.insert(value);
    std::uint32_t start = keysInOrder.front();
    for (std::uint32_t key : keysInOrder)
        if (!values.count(key)) {
            start = key;
            break;
        }
    std::vector<std::uint32_t> walk{start};
    std::uint32_t current = start;
    // The step limit ends the walk if the links run into a ring that does not pass through the
    // start.
    for (int step = 0; step < 1000; ++step) {
        auto it = before.find(current);
        if (it == before.end() || it->second == start) break;
        current = it->second;
        walk.push_back(current);
    }
    return walk;
}

}  // namespace

// Gives the vertex one new point for each of its edges, cuts the corner off the faces around it
// and closes the hole with a cap where three or more new points link up. All new points start at
// the vertex's own position, so the shape changes only when the slides are applied.
void bevelVertices(Result& result, draw::Drawing& drawing, std::vector<Face>& faces, std::uint32_t objectId,
                   const std::vector<std::uint32_t>& verticesIn)
{
    result = Result{};
    const std::vector<std::uint32_t> vertices = distinctInOrder(verticesIn);
    explodeTouchingPolylines(drawing, objectId, {vertices.begin(), vertices.end()});
    const Topo topo = buildTopo(drawing, faces, objectId);
    OpContext ctx(drawing, faces, objectId);
    std::unordered_set<std::uint32_t> marked;
    for (std::uint32_t d : vertices) {
        const int v = topo.indexOf(d);
        if (v < 0 || topo.vertexEdges[std::size_t(v)].size() < 2) continue;
        const glm::dvec3 p = topo.position(d);
        // From a neighbour's id to the new point on the edge to it. The faces below find their two
        // points through the neighbours beside the vertex.
        std::unordered_map<std::uint32_t, std::uint32_t> toward;
        for (int e : topo.vertexEdges[std::size_t(v)]) {
            const Topo::Edge& edge = topo.edges[std::size_t(e)];
            const std::uint32_t n = edge.a == d ? edge.b : edge.a;
            const std::uint32_t q = ctx.newPointLike(p, d);
            toward[n] = q;
            result.slides.push_back(slideToward(q, p, topo.position(n)));
            if (std::uint32_t line = ctx.lineBetween(d, n))
                ctx.repointLine(line, d, q);
            else
                ctx.addEdge(q, n);
        }
        std::map<std::uint32_t, std::uint32_t> before;
        std::vector<std::uint32_t> beforeKeys;
        int styleFace = -1;
        for (int fi : topo.vertexFaces[std::size_t(v)]) {
            draw::PointIds& ids = faces[std::size_t(fi)].cornerPointIds;
            const std::ptrdiff_t h = firstIndexOf(ids, d);
            if (h < 0) continue;
            auto left = toward.find(cornerBefore(ids, std::size_t(h)));
            auto right = toward.find(cornerAfter(ids, std::size_t(h)));
            if (left == toward.end() || right == toward.end()) continue;
            const std::uint32_t tl = left->second, tr = right->second;
            // A face running n1, d, n2 becomes n1, tl, tr, n2, with tl on the edge to n1 and tr on
            // the edge to n2.
            ids[std::size_t(h)] = tl;
            ids.insert(ids.begin() + h + 1, tr);
            ctx.addEdge(tl, tr);
            // The face runs tl to tr, so the link is stored from tr to tl and the cap, which
            // follows the links, runs the opposite way along their shared edge. The key list keeps
            // the order in which the faces were met, which the sorted map loses.
            if (before.emplace(tr, tl).second) beforeKeys.push_back(tr);
            styleFace = fi;
        }
        for (int fi : topo.vertexFaces[std::size_t(v)]) refreshFace(drawing, faces[std::size_t(fi)]);
        if (before.size() > 1) {
            const std::vector<std::uint32_t> cap = capWalk(before, beforeKeys);
            // A vertex with two edges and a face on either side gives a walk of only two points,
            // which bounds no area.
            if (cap.size() >= 3) {
                // Edges already made between neighbouring points are found and reused. In an open
                // fan this adds the line from the last point back to the first.
                for (std::size_t i = 0; i < cap.size(); ++i) ctx.addEdge(cap[i], cap[(i + 1) % cap.size()]);
                ctx.appendFace(cap, styleFace, result);
            }
        }
        marked.insert(d);
    }
    dropOrphanPoints(drawing, faces, marked);
    result.ok = !result.slides.empty();
    if (!result.ok) result.message = "Bevel vertices: select vertices with edges (Ctrl+Shift+B)";
}

}  // namespace zelt::mesh
