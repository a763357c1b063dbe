// Delete: vertices with everything through them, edges with the faces they border, faces with the Lines only
// they used, or faces alone.
#include <algorithm>

#include "model/mesh_ops.h"

namespace zelt::mesh {

namespace {

// Passes the key of each side to visit, the last corner wrapping round to the first: corners 5, 7,
// 9 give the keys of 5-7, 7-9 and 9-5. A face without corners gives none.
template <class Visit>
void forEachSide(const Face& face, Visit visit)
{
    const draw::PointIds& ids = face.cornerPointIds;
    for (std::size_t j = 0; j < ids.size(); ++j) visit(edgeKey(ids[j], ids[(j + 1) % ids.size()]));
}

// One selected corner is enough to take the whole face. The indices are collected first and
// removed in one call, because each removal would shift those behind it.
void deleteVertices(OpContext& ctx, const std::vector<std::uint32_t>& vertices)
{
    const std::unordered_set<std::uint32_t> selected(vertices.begin(), vertices.end());
    std::unordered_set<int> marked;
    for (std::size_t fi = 0; fi < ctx.faceList.size(); ++fi) {
        const draw::PointIds& ids = ctx.faceList[fi].cornerPointIds;
        if (std::any_of(ids.begin(), ids.end(), [&](std::uint32_t id) { return selected.count(id) != 0; }))
            marked.insert(int(fi));
    }
    removeFaces(ctx.faceList, marked);
    ctx.drawing.eraseIds(vertices);
}

// Sides are compared by key, so the direction in which a face runs along an edge doesn't matter.
// The set marks a face once even when several of its sides are selected.
void deleteEdges(OpContext& ctx, const std::vector<std::uint64_t>& edges)
{
    const std::unordered_set<std::uint64_t> selected(edges.begin(), edges.end());
    std::unordered_set<int> marked;
    for (std::size_t fi = 0; fi < ctx.faceList.size(); ++fi)
        forEachSide(ctx.faceList[fi], [&](std::uint64_t key) {
            if (selected.count(key)) marked.insert(int(fi));
        });
    removeFaces(ctx.faceList, marked);
    for (std::uint64_t key : edges) ctx.removeLineBetween(keyHigh(key), keyLow(key));
}

// A side is freed only when no remaining face uses it. Of two quads that share an edge, deleting
// one frees three sides and leaves the shared Line; deleting both lists the shared key twice, and
// the second removal finds no Line left.
void deleteFaces(OpContext& ctx, const std::vector<int>& faceIndices, bool removeLines)
{
    const std::unordered_set<int> listed(faceIndices.begin(), faceIndices.end());
    std::unordered_map<std::uint64_t, int> keptUses;
    for (std::size_t fi = 0; fi < ctx.faceList.size(); ++fi)
        if (!listed.count(int(fi))) forEachSide(ctx.faceList[fi], [&](std::uint64_t key) { ++keptUses[key]; });
    std::vector<std::uint64_t> freed;
    for (int fi : faceIndices) {
        if (fi < 0 || std::size_t(fi) >= ctx.faceList.size()) continue;
        forEachSide(ctx.faceList[std::size_t(fi)], [&](std::uint64_t key) {
            if (!keptUses.count(key)) freed.push_back(key);
        });
    }
    // The freed keys had to be gathered before this, since they are read from the corners of the
    // faces that go now.
    removeFaces(ctx.faceList, listed);
    if (removeLines)
        for (std::uint64_t key : freed) ctx.removeLineBetween(keyHigh(key), keyLow(key));
}

}  // namespace

void deleteElements(Result& result, draw::Drawing& drawing, std::vector<Face>& faces, std::uint32_t objectId,
                    int kind, const std::vector<std::uint32_t>& vertices, const std::vector<std::uint64_t>& edges,
                    const std::vector<int>& faceIndices)
{
    result = Result{};
    // Gathered before anything is deleted: afterwards the removed faces could no longer tell which
    // points they had used.
    std::unordered_set<std::uint32_t> involved(vertices.begin(), vertices.end());
    addEdgeEnds(involved, edges);
    for (std::uint32_t id : facePointIds(faces, faceIndices)) involved.insert(id);
    // Must precede the context, so that its map of Lines also holds the pieces of the exploded
    // Polylines.
    explodeTouchingPolylines(drawing, objectId, involved);
    OpContext ctx(drawing, faces, objectId);
    switch (kind) {
    case DeleteVertices:
        deleteVertices(ctx, vertices);
        result.ok = !vertices.empty();
        return;
    case DeleteEdges:
        deleteEdges(ctx, edges);
        dropOrphanPoints(drawing, faces, involved);
        result.ok = !edges.empty();
        return;
    case DeleteFaces:
    case DeleteFacesKeepEdges:
        deleteFaces(ctx, faceIndices, kind == DeleteFaces);
        // When the edges are kept, their points stay as well, so orphans are looked for only in
        // the other case.
        if (kind == DeleteFaces) dropOrphanPoints(drawing, faces, involved);
        result.ok = !faceIndices.empty();
        return;
    default: return;
    }
}

}  // namespace zelt::mesh
