#include "model/mesh_geom.h"

#include <algorithm>

#include "core/flat_key_table.h"
#include "render/face_loop.h"
#include "scene/drawing.h"

namespace zelt {

namespace {

std::uint64_t undirectedKey(std::int32_t a, std::int32_t b)
{
    if (b < a) std::swap(a, b);
    return (std::uint64_t(std::uint32_t(a)) << 32) | std::uint32_t(b);
}

// Room for `more` records beyond the list's size: exactly that when the list must grow past half again its
// room (a big mesh into a small drawing leaves no doubled tail), else half again (many small meshes in a row
// still grow the list a few times only).
template <class List>
void makeRoom(List& list, std::size_t more)
{
    const std::size_t needed = list.size() + more;
    if (needed > list.capacity()) list.reserve(std::max(needed, list.capacity() + list.capacity() / 2));
}

}  // namespace

void meshToDrawing(draw::Drawing& drawing, std::vector<Face>& faceList, const MeshGeom& mesh, const char* layer,
                   const draw::Rgba& pointColour, const draw::Rgba& faceColour,
                   std::vector<std::uint32_t>* lineIdsOut, std::vector<std::uint32_t>* pointIdsOut)
{
    std::vector<std::uint32_t> pointOf(mesh.verts.size(), 0);
    auto pointFor = [&](std::int32_t i) {
        std::uint32_t& id = pointOf[std::size_t(i)];
        if (id == 0) {
            id = drawing.createPoint(mesh.verts[std::size_t(i)], layer, pointColour.data(), draw::kPointColourByLayer);
            if (pointIdsOut && id != 0) pointIdsOut->push_back(id);
        }
        return id;
    };
    const auto valid = [&](std::int32_t i) { return i >= 0 && std::size_t(i) < mesh.verts.size(); };
    const auto drawable = [&](const std::vector<std::int32_t>& face) {
        if (face.size() < 3) return false;
        for (std::int32_t i : face)
            if (!valid(i)) return false;  // a producer's fault: such a face has no geometry to give
        return true;
    };

    // The records are counted first, so that the drawing's lists and the face list grow once, to their size. The
    // count also finds where each distinct edge comes first, in the order the writing below meets the edges
    // (each drawable face's corners, then the loose edges): its line is drawn there.
    std::vector<std::uint8_t> drawnHere;
    {
        // A flat table of 8-byte slots, not a node set (about 40 bytes an edge): it is held beside the mesh and
        // the drawing's lists reserved for it.
        FlatKeyTable<> drawn(mesh.faces.size() * 2 + mesh.edges.size());
        std::vector<std::uint8_t> used(mesh.verts.size(), 0);
        std::size_t points = 0, faces = 0;
        const auto use = [&](std::int32_t i) { points += used[std::size_t(i)] ? 0 : (used[std::size_t(i)] = 1); };
        const auto firstTime = [&](std::int32_t a, std::int32_t b) {
            return a != b && drawn.insert(undirectedKey(a, b));
        };
        for (const auto& face : mesh.faces) {
            if (!drawable(face)) continue;
            ++faces;
            for (std::size_t i = 0; i < face.size(); ++i) {
                use(face[i]);
                drawnHere.push_back(firstTime(face[i], face[(i + 1) % face.size()]));
            }
        }
        for (const auto& [a, b] : mesh.edges) {
            const bool drawnFirst = valid(a) && valid(b) && firstTime(a, b);
            if (drawnFirst) use(a), use(b);
            drawnHere.push_back(drawnFirst);
        }
        makeRoom(drawing.points, points);
        makeRoom(drawing.entities, drawn.size());
        makeRoom(faceList, faces);
    }
    std::size_t edgeAt = 0;
    auto drawEdge = [&](std::int32_t a, std::int32_t b) {
        if (!drawnHere[edgeAt++]) return;
        const std::uint32_t line = drawing.addLine(pointFor(a), pointFor(b), layer, pointColour.data());
        if (lineIdsOut && line != 0) lineIdsOut->push_back(line);
    };

    // The corners' positions in one buffer for all faces (the record takes a copy); the ids go to the record.
    std::vector<glm::dvec3> positions;
    for (const auto& face : mesh.faces) {
        if (!drawable(face)) continue;
        std::vector<std::uint32_t> ids;
        ids.reserve(face.size());
        positions.clear();
        for (std::int32_t i : face) {
            ids.push_back(pointFor(i));
            positions.push_back(mesh.verts[std::size_t(i)]);
        }
        for (std::size_t i = 0; i < face.size(); ++i) drawEdge(face[i], face[(i + 1) % face.size()]);
        Face record = makeFace(positions, faceColour, layer);
        record.cornerPointIds = std::move(ids);
        record.objectId = drawing.openObject;
        faceList.push_back(std::move(record));
    }
    for (const auto& [a, b] : mesh.edges) drawEdge(a, b);
}

}  // namespace zelt
