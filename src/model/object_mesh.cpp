/*
 * Collects the faces and line work of one drawing object into a single indexed mesh. objectMesh
 * decides what belongs to the object, and meshOfParts turns those parts into vertices, faces and
 * loose edges. Faces go first, because their sides fill the table that later keeps a line along a
 * face from becoming a loose edge too.
 */
#include "model/object_mesh.h"

#include <unordered_set>
#include <utility>

#include "core/flat_key_table.h"
#include "scene/drawing.h"

namespace zelt {

namespace {

// The same key for both directions: (7, 3) and (3, 7) each give 3 in the high half and 7 in the
// low half.
std::uint64_t edgeKey(std::uint32_t a, std::uint32_t b)
{
    if (b < a) std::swap(a, b);
    return std::uint64_t(a) << 32 | b;
}

}  // namespace

MeshGeom meshOfParts(const draw::Drawing& drawing, const std::vector<const Face*>& faces,
                     const std::vector<std::uint32_t>& entityIds, bool repeatedSegmentsOnce)
{
    MeshGeom mesh;
    // Flat tables, not node sets: an object's mesh is read for every object of a push (its stamp), a hundred
    // thousand small meshes in a row. Its vertices are its points numbered in the order first met.
    std::size_t cornerCount = 0;
    for (const Face* face : faces) cornerCount += face->cornerPointIds.size();
    FlatKeyTable<> vertexOf(cornerCount + entityIds.size());
    // Looks the point up without a null check, so each id passed in must exist in the drawing;
    // objectMesh checks this for face corners, the loop below for segments.
    const auto vertex = [&](std::uint32_t pointId) {
        const auto [number, added] = vertexOf.numberOf(pointId);
        if (added) mesh.verts.push_back(drawing.findPoint(pointId)->p);
        return std::int32_t(number);
    };
    FlatKeyTable<> edges(cornerCount + entityIds.size());
    for (const Face* face : faces) {
        const auto& ids = face->cornerPointIds;
        std::vector<std::int32_t> corners;
        corners.reserve(ids.size());
        for (std::uint32_t id : ids) corners.push_back(vertex(id));
        for (std::size_t i = 0; i < ids.size(); ++i) edges.insert(edgeKey(ids[i], ids[(i + 1) % ids.size()]));
        mesh.faces.push_back(std::move(corners));
    }
    for (std::uint32_t id : entityIds) {
        const draw::Entity* e = drawing.findEntity(id);
        if (!e || (e->k != draw::KindLine && e->k != draw::KindPolyline) || e->pts.size() < 2) continue;
        const bool closed = e->k == draw::KindPolyline && (e->f & draw::kEntityClosed);
        // A closed polyline of 4 points has 4 segments, the last running from point 3 back to
        // point 0 through the modulo; an open one has 3.
        const std::size_t segments = e->pts.size() - (closed ? 0 : 1);
        for (std::size_t i = 0; i < segments; ++i) {
            const std::uint32_t a = e->pts[i], b = e->pts[(i + 1) % e->pts.size()];
            if (a == b || !drawing.findPoint(a) || !drawing.findPoint(b)) continue;
            const std::uint64_t key = edgeKey(a, b);
            // With repeatedSegmentsOnce the key is recorded as it is tested, so a second line on
            // the same points is dropped. Without it the table holds face sides only, and both
            // lines become edges.
            if (repeatedSegmentsOnce ? !edges.insert(key) : edges.contains(key)) continue;
            // Numbered in a statement of its own: as two arguments of one call, the vertices could
            // be numbered in either order.
            const std::int32_t start = vertex(a);
            mesh.edges.emplace_back(start, vertex(b));
        }
    }
    return mesh;
}

MeshGeom objectMesh(const draw::Drawing& drawing, const std::vector<Face>& faceList, std::uint32_t objectId,
                    const ObjectMeshReading& reading)
{
    std::vector<std::uint32_t> entityIds, pointIds;
    if (reading.nested)
        drawing.objectContents(objectId, &entityIds, &pointIds);
    else
        drawing.objectDirectContents(objectId, &entityIds, &pointIds);
    std::unordered_set<std::uint32_t> members(pointIds.begin(), pointIds.end());
    for (std::uint32_t id : entityIds)
        if (const draw::Entity* e = drawing.findEntity(id)) members.insert(e->pts.begin(), e->pts.end());

    // A face belongs by its corners, whichever object it names as its owner.
    std::vector<const Face*> taken;
    for (const Face& face : faceList) {
        const auto& ids = face.cornerPointIds;
        if (ids.size() != face.vertices.size() || ids.size() < 3) continue;
        bool all = true;
        for (std::uint32_t id : ids) all = all && members.count(id) && drawing.findPoint(id);
        if (all) taken.push_back(&face);
    }
    // A pointer that is already set stays, so over several calls the first face found wins. It
    // points into faceList and is valid only as long as that list's elements stay in place.
    if (reading.firstFace && !*reading.firstFace && !taken.empty()) *reading.firstFace = taken.front();
    return meshOfParts(drawing, taken, entityIds, reading.repeatedSegmentsOnce);
}

ModMesh toModMesh(MeshGeom&& mesh)
{
    ModMesh out;
    out.vertices = std::move(mesh.verts);
    out.faces = std::move(mesh.faces);
    out.edges.reserve(mesh.edges.size());
    for (const auto& [a, b] : mesh.edges) out.edges.push_back({a, b});
    return out;
}

}  // namespace zelt
