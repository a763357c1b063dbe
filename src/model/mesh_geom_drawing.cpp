#include "model/mesh_geom.h"

#include <algorithm>

#include "core/flat_key_table.h"
#include "render/face_loop.h"
#include "scene/drawing.h"
#include "scene/object_frame.h"

namespace zelt {

namespace {

std::uint64_t undirectedKey(std::int32_t a, std::int32_t b)
{
    if (b < a) std::swap(a, b);
    return (std::uint64_t(std::uint32_t(a)) << 32) | std::uint32_t(b);
}

}  // namespace

MeshRecords meshRecords(const MeshGeom& mesh, const char* layer, const draw::Rgba& pointColour,
                        const draw::Rgba& faceColour, const MeshRecordRoom& ahead)
{
    MeshRecords out;
    const auto valid = [&](std::int32_t i) {
        return i >= 0 && std::size_t(i) < mesh.verts.size() && isFinite(mesh.verts[std::size_t(i)]);
    };
    const auto drawable = [&](const std::vector<std::int32_t>& face) {
        if (face.size() < 3) return false;
        for (std::int32_t i : face)
            if (!valid(i)) return false;  // a producer's fault: such a face has no geometry to give
        return true;
    };

    // The records are counted first, so that each list is made once, to its size. The count also finds where
    // each distinct edge comes first, in the order the writing below meets the edges (each drawable face's
    // corners, then the loose edges): its line is drawn there.
    std::vector<std::uint8_t> drawnHere;
    {
        // A flat table of 8-byte slots, not a node set (about 40 bytes an edge): it is held beside the mesh.
        FlatKeyTable<> drawn(mesh.faces.size() * 2 + mesh.edges.size());
        std::vector<std::uint8_t> used(mesh.verts.size(), 0);
        std::size_t points = 0, faces = 0;
        const auto use = [&](std::int32_t i) { points += used[std::size_t(i)] ? 0 : (used[std::size_t(i)] = 1); };
        const auto firstTime = [&](std::int32_t a, std::int32_t b) {
            return a != b && drawn.insert(undirectedKey(a, b));
        };
        // The table is met in no order the caches predict: the slots of the faces a few ahead are asked for
        // while this one is filed.
        constexpr std::size_t kAhead = 8;
        for (std::size_t f = 0; f < mesh.faces.size(); ++f) {
            if (f + kAhead < mesh.faces.size()) {
                const auto& next = mesh.faces[f + kAhead];
                for (std::size_t i = 0; i < next.size(); ++i) {
                    const std::int32_t a = next[i], b = next[i + 1 < next.size() ? i + 1 : 0];
                    if (a != b) drawn.prefetch(undirectedKey(a, b));
                }
            }
            const auto& face = mesh.faces[f];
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
        out.points.reserve(ahead.points + points);
        out.lines.reserve(ahead.entities + drawn.size());
        out.faces.reserve(ahead.faces + faces);
    }

    draw::DrawPoint pointRecord;
    pointRecord.rgba = pointColour;
    draw::setFixedText(pointRecord.li, layer);
    pointRecord.f = draw::kPointColourByLayer;
    draw::Entity lineRecord;
    lineRecord.k = draw::KindLine;
    lineRecord.rgba = pointColour;
    draw::setFixedText(lineRecord.li, layer);
    std::vector<std::uint32_t> pointOf(mesh.verts.size(), 0);
    const auto pointFor = [&](std::int32_t i) {
        std::uint32_t& id = pointOf[std::size_t(i)];
        if (id == 0) {
            id = ++out.ids;
            pointRecord.id = id;
            pointRecord.p = mesh.verts[std::size_t(i)];
            out.points.push_back(pointRecord);
        }
        return id;
    };
    std::size_t edgeAt = 0;
    const auto drawEdge = [&](std::int32_t a, std::int32_t b) {
        if (!drawnHere[edgeAt++]) return;
        const std::uint32_t from = pointFor(a), to = pointFor(b);
        lineRecord.id = ++out.ids;
        lineRecord.pts = {from, to};
        out.lines.push_back(lineRecord);
    };

    // The corners' positions in one buffer for all faces (the record takes a copy); the ids go to the record.
    std::vector<glm::dvec3> positions;
    for (const auto& face : mesh.faces) {
        if (!drawable(face)) continue;
        draw::PointIds ids;
        ids.reserve(face.size());
        positions.clear();
        for (std::int32_t i : face) {
            ids.push_back(pointFor(i));
            positions.push_back(mesh.verts[std::size_t(i)]);
        }
        for (std::size_t i = 0; i < face.size(); ++i) drawEdge(face[i], face[(i + 1) % face.size()]);
        Face record = makeFace(positions, faceColour, layer);
        record.cornerPointIds = std::move(ids);
        out.faces.push_back(std::move(record));
    }
    for (const auto& [a, b] : mesh.edges) drawEdge(a, b);
    return out;
}

bool writeMeshRecords(draw::Drawing& drawing, std::vector<Face>& faceList, MeshRecords&& records,
                      std::uint32_t owner, const glm::dvec3* localPivot, std::vector<std::uint32_t>* lineIdsOut,
                      std::vector<std::uint32_t>* pointIdsOut)
{
    // The counter's last value is never handed out (see Drawing::takeId).
    if (drawing.nextId == 0 || std::uint64_t(drawing.nextId) + records.ids >= 0xFFFFFFFFull) return false;
    const std::uint32_t shift = drawing.nextId - 1;
    draw::Object placed;
    if (localPivot) placed.pv = *localPivot;
    const draw::ObjectFrame frame = draw::objectFrame(placed);
    for (draw::DrawPoint& p : records.points) {
        p.id += shift;
        p.ob = owner;
        if (localPivot) draw::pointToLocal(frame, p);
        if (pointIdsOut) pointIdsOut->push_back(p.id);
    }
    for (draw::Entity& e : records.lines) {
        e.id += shift;
        for (std::uint32_t& id : e.pts) id += shift;
        e.ob = owner;
        if (lineIdsOut) lineIdsOut->push_back(e.id);
    }
    for (Face& f : records.faces) {
        for (std::uint32_t& id : f.cornerPointIds) id += shift;
        f.objectId = owner;
    }
    drawing.addPointRecords(records.points);
    drawing.addEntities(records.lines);
    draw::appendTaking(faceList, records.faces);
    drawing.nextId += records.ids;
    records = MeshRecords();
    return true;
}

void meshToDrawing(draw::Drawing& drawing, std::vector<Face>& faceList, const MeshGeom& mesh, const char* layer,
                   const draw::Rgba& pointColour, const draw::Rgba& faceColour,
                   std::vector<std::uint32_t>* lineIdsOut, std::vector<std::uint32_t>* pointIdsOut)
{
    writeMeshRecords(drawing, faceList, meshRecords(mesh, layer, pointColour, faceColour), drawing.openObject,
                     nullptr, lineIdsOut, pointIdsOut);
}

}  // namespace zelt
