/*
 * Applies the headset's edits to the shared drawing and queues an undo step for those that changed
 * it. The commit functions gather points, layer and colour first, then hand commitVrEdit a payload
 * that adds the geometry inside the drawing's transaction. commitVrEdit carries the line selection
 * in and out around that payload and passes the drawings from before and after to pushVrUndo.
 * Empty input, or a payload that reports no change, ends in false and queues nothing.
 */
#include "vr/edit_commit.h"

#include "scene/drawing.h"
#include "scene/vr_shared.h"

#include <algorithm>
#include <cstring>
#include <mutex>

namespace zelt {

// Moves over just the members that belong to the record's kind, so a step carries no leftovers of
// another kind. The caller's record is reset before vrEditMutex is taken, which keeps the freeing
// of its remaining data out of the lock.
void pushVrUndo(VrShared& shared, VrEditRecord&& record)
{
    VrEditRecord queued;
    queued.kind = record.kind;
    switch (record.kind) {
    case 0:
        queued.drawingBefore = std::move(record.drawingBefore);
        queued.drawingAfter = std::move(record.drawingAfter);
        queued.facesBefore = std::move(record.facesBefore);
        queued.facesAfter = std::move(record.facesAfter);
        queued.hasFaces = record.hasFaces;
        break;
    case 1:
        queued.dimensionsBefore = std::move(record.dimensionsBefore);
        queued.dimensionsAfter = std::move(record.dimensionsAfter);
        break;
    case 2:
        queued.bookmarksBefore = std::move(record.bookmarksBefore);
        queued.bookmarksAfter = std::move(record.bookmarksAfter);
        break;
    default:
        queued.surfacesBefore = std::move(record.surfacesBefore);
        queued.surfacesAfter = std::move(record.surfacesAfter);
        break;
    }
    record = VrEditRecord{};
    std::lock_guard lock(shared.vrEditMutex);
    shared.vrEdits.push_back(std::move(queued));
}

bool commitVrEdit(VrEditContext& c, const VrEditPayload& payload)
{
    VrShared& shared = c.shared;
    {
        // The transaction works on the shared selection, so the session's own is written there
        // first. The block releases editMutex before editDrawing runs.
        std::lock_guard lock(shared.editMutex);
        shared.selectedLines = c.vrLineSel;
    }
    // The step's "before" is copied inside the transaction, under both locks: a desktop edit finished just
    // before it is part of that copy, so undoing this step never takes it back.
    std::shared_ptr<const draw::Drawing> before;
    std::vector<std::uint32_t> selectedBefore, selectedAfter;
    const bool changed = shared.editDrawing([&](draw::Drawing& drawing, const std::vector<std::uint32_t>& ids) {
        before = std::make_shared<const draw::Drawing>(drawing);
        selectedBefore = selectedAfter = ids;
        return payload(drawing, selectedAfter);
    });
    {
        std::lock_guard lock(shared.editMutex);
        // The transaction selects the ids it handed in again; a payload that named others (the copies of a
        // copy) keeps those, and the desktop hears of the change through the edit counter.
        if (selectedAfter != selectedBefore) {
            // stateMutex is taken while editMutex is held, the order rebuildFaceGeometry uses too;
            // the reverse order could deadlock against it.
            std::lock_guard stateLock(shared.stateMutex);
            shared.selectEntities(selectedAfter);
            shared.editCounter.fetch_add(1);
        }
        c.vrLineSel = shared.selectedLines;
    }
    shared.vrSelectedLineCount.store(std::int32_t(c.vrLineSel.size()));
    if (!changed) return false;
    VrEditRecord record;
    record.kind = 0;
    record.drawingBefore = std::move(before);
    record.drawingAfter = shared.snapshotDrawing();
    pushVrUndo(shared, std::move(record));
    return true;
}

VrLayerStyle activeLayerStyle(VrShared& shared)
{
    VrLayerStyle style;
    std::lock_guard lock(shared.layersMutex);
    if (shared.layers.empty()) {
        style.name[0] = '0';
        return style;
    }
    // Brings a stored index outside the list back into it: with 3 layers, 7 becomes 2 and -1
    // becomes 0.
    const int index = std::clamp(shared.activeLayer.load(), 0, int(shared.layers.size()) - 1);
    const Layer& layer = shared.layers[std::size_t(index)];
    std::memcpy(style.name, layer.name, sizeof style.name);
    style.name[sizeof style.name - 1] = 0;
    style.rgba = {layer.r, layer.g, layer.b, 255};
    return style;
}

bool commitSegmentsAsLines(VrEditContext& c, const std::vector<std::array<glm::vec3, 2>>& segments)
{
    if (segments.empty()) return false;
    const VrLayerStyle style = activeLayerStyle(c.shared);
    return commitVrEdit(c, [&](draw::Drawing& d, std::vector<std::uint32_t>&) {
        bool added = false;
        for (const auto& s : segments) {
            // Widened to double before the origin is added: near 500,000 a float moves in steps of
            // 0.03125, which would shift the line's ends.
            const std::vector<glm::dvec3> ends = {glm::dvec3(s[0]) + c.cloudOrigin, glm::dvec3(s[1]) + c.cloudOrigin};
            added |= draw::addShapeFromPositions(d, draw::ShapeLine, ends, glm::dvec3(0, 0, 1), style.name,
                                                 style.rgba.data()) > 0;
        }
        return added;
    });
}

// The direction follows the order of the points: (0,0,0), (1,0,0), (0,1,0) give (0,0,1), and
// swapping the last two gives (0,0,-1). Points on one line span no plane, so a cross product of
// length 1e-9 or less falls through to the upright normal instead of being divided by.
glm::dvec3 shapeNormal(int kind, const std::vector<glm::dvec3>& p)
{
    if (kind == draw::ShapeCircleCentreRadius && p.size() >= 3) {
        const glm::dvec3 n = glm::cross(p[1] - p[0], p[2] - p[0]);
        const double length = glm::length(n);
        if (length > 1e-9) return n / length;
    }
    return {0, 0, 1};
}

bool commitShape(VrEditContext& c, int kind, const std::vector<glm::vec3>& points)
{
    if (points.empty()) return false;
    std::vector<glm::dvec3> world;
    for (const glm::vec3& p : points) world.push_back(glm::dvec3(p) + c.cloudOrigin);
    const glm::dvec3 normal = shapeNormal(kind, world);
    // Kind 9 reaches the drawing as 10 and other kinds pass unchanged; shapeNormal has already
    // judged the original kind.
    const int toolKind = kind == 9 ? 10 : kind;
    const VrLayerStyle style = activeLayerStyle(c.shared);
    return commitVrEdit(c, [&](draw::Drawing& d, std::vector<std::uint32_t>&) {
        return draw::addShapeFromPositions(d, toolKind, world, normal, style.name, style.rgba.data()) > 0;
    });
}

bool commitQueuedLineRecords(VrEditContext& c, const std::vector<LineRecord>& records)
{
    if (records.empty()) return false;
    return commitVrEdit(c, [&](draw::Drawing& d, std::vector<std::uint32_t>&) {
        bool added = false;
        for (const LineRecord& r : records) {
            char layer[32] = {};
            std::memcpy(layer, r.layer, sizeof layer - 1);
            // The record's ends go in without cloudOrigin, unlike the session's points, and layer
            // and colour come from the record rather than from the active layer.
            added |= draw::addShapeFromPositions(d, draw::ShapeLine, {r.a, r.b}, glm::dvec3(0, 0, 1), layer,
                                                 r.colour.data()) > 0;
        }
        return added;
    });
}

}  // namespace zelt
