/*
 * Turns the lines selected in the headset into a face. vrCreateFace copies their ends, has them
 * ordered into a loop, takes the "before" snapshots, adds the missing edges, appends the face,
 * takes the "after" snapshots and pushes both states as one undo record. That order matters: a
 * snapshot taken on the wrong side of a change would leave the change out of the undo step. Each
 * mutex is taken in a scope of its own rather than inside another.
 */
#include "vr/create_face.h"

#include "scene/vr_shared.h"
#include "vr/edit_commit.h"
#include "vr/session_record.h"

#include <algorithm>
#include <cstring>

namespace zelt {
namespace {

struct FaceStyle {
    char name[32] = {};
    std::array<std::uint8_t, 4> rgba{200, 200, 210, 255};
};

FaceStyle faceStyle(VrShared& shared)
{
    FaceStyle style;
    std::lock_guard lock(shared.layersMutex);
    if (shared.layers.empty()) return style;
    // The active index may lie outside the list: 5 with three layers picks index 2. With no layers
    // at all, the style keeps its empty name and pale grey.
    const int index = std::clamp(shared.activeLayer.load(), 0, int(shared.layers.size()) - 1);
    const Layer& layer = shared.layers[std::size_t(index)];
    std::memcpy(style.name, layer.name, sizeof style.name);
    style.name[sizeof style.name - 1] = 0;
    style.rgba = {layer.r, layer.g, layer.b, 255};
    return style;
}

// (The edges' ends within tol of a drawn segment's ends, in either direction.)
bool edgeDrawn(const std::vector<draw::Segment>& drawn, const glm::dvec3& a, const glm::dvec3& b, double tol)
{
    for (const draw::Segment& q : drawn)
        if ((glm::length(q.a - a) <= tol && glm::length(q.b - b) <= tol) ||
            (glm::length(q.a - b) <= tol && glm::length(q.b - a) <= tol))
            return true;
    return false;
}

}  // namespace

bool addMissingFaceEdges(draw::Drawing& drawing, const FaceLoop& loop, const char* layer, const std::uint8_t* rgba)
{
    std::vector<draw::Segment> drawn;
    // Taken once, before any edge is added. An edge counts as drawn only if a single segment
    // matches both its ends; two shorter segments laid end to end do not.
    drawing.tessellate(drawn);
    bool added = false;
    const std::size_t n = loop.vertices.size();
    for (std::size_t i = 0; i < n; ++i) {
        const glm::dvec3& a = loop.vertices[i];
        // The modulo closes the loop: with four vertices, the last edge runs from vertex 3 to
        // vertex 0.
        const glm::dvec3& b = loop.vertices[(i + 1) % n];
        if (edgeDrawn(drawn, a, b, loop.tolerance)) continue;
        if (draw::addShapeFromPositions(drawing, draw::ShapeLine, {a, b}, glm::dvec3(0.0), layer, rgba) > 0)
            added = true;
    }
    return added;
}

std::vector<Face> snapshotFaces(VrShared& shared)
{
    std::lock_guard lock(shared.facesMutex);
    return shared.faces;
}

std::vector<Dimension> snapshotDimensions(VrShared& shared)
{
    std::lock_guard lock(shared.dimensionsMutex);
    return shared.dimensions;
}

std::string vrCreateFace(VrSession& s)
{
    VrShared& shared = *s.shared;
    std::vector<FaceSegment> segments;
    {
        std::lock_guard lock(shared.stateMutex);
        for (std::int32_t i : s.vrLineSel)
            if (i >= 0 && std::size_t(i) < shared.lines.size())
                segments.push_back({shared.lines[std::size_t(i)].a, shared.lines[std::size_t(i)].b});
    }
    const FaceLoop loop = buildFaceLoop(segments);
    // Leaves before anything is changed, so a refused selection adds neither edges nor an undo
    // step.
    if (loop.error) return *loop.error;
    const FaceStyle style = faceStyle(shared);
    VrEditRecord record;
    record.kind = 0;
    record.hasFaces = true;
    record.drawingBefore = shared.snapshotDrawing();
    record.facesBefore = snapshotFaces(shared);
    {
        std::lock_guard lock(shared.editMutex);
        // The selection is lent to the shared list for the edit and read back afterwards, so that
        // the session takes over whatever the edit leaves there.
        shared.selectedLines = s.vrLineSel;
    }
    shared.editDrawing([&](draw::Drawing& d, const std::vector<std::uint32_t>&) {
        return addMissingFaceEdges(d, loop, style.name, style.rgba.data());
    });
    {
        std::lock_guard lock(shared.editMutex);
        s.vrLineSel = shared.selectedLines;
    }
    shared.vrSelectedLineCount.store(std::int32_t(s.vrLineSel.size()));
    {
        std::lock_guard lock(shared.facesMutex);
        shared.faces.push_back(makeFace(loop.vertices, style.rgba, style.name));
    }
    // Raised after the face is in the list, so that a reader who sees the new revision also finds
    // the face.
    shared.facesRevision.fetch_add(1);
    record.drawingAfter = shared.snapshotDrawing();
    record.facesAfter = snapshotFaces(shared);
    pushVrUndo(shared, std::move(record));
    return "Face created (" + std::to_string(loop.vertices.size()) + " vertices)";
}

}  // namespace zelt
