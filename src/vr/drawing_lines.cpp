/*
 * Keeps the headset's tube and thin-line buffers in step with the drawing, its hatches and the
 * selection. rebuildDrawingLines sums up the current state in a VrLineKey and stops if the buffers
 * were built from an equal one; otherwise it gathers the inputs and builds on the spot or through
 * s.lineBuilder, whose result a later call picks up. serveLineQueue commits lines queued in
 * VrShared, and exchangeLineSelection settles which selection holds, the session's or the
 * desktop's. stateMutex guards the shared lines while they are read.
 */
#include "vr/drawing_lines.h"

#include "cloud/loaded_octree.h"
#include "render/desktop_view.h"
#include "render/line_geometry.h"
#include "render/section_slab.h"
#include "scene/drawing.h"
#include "scene/hatch.h"
#include "scene/vr_shared.h"
#include "vr/edit_commit.h"
#include "vr/geometry_builders.h"
#include "vr/gpu_buffers.h"

#include <algorithm>
#include <cstring>
#include <mutex>
#include <unordered_set>

namespace zelt {
namespace {

// The pointer leads into the given list and is good only as long as that list is. Null means no
// such layer; callers then treat the item as visible and keep its own colour.
const LayerInfo* findLayer(const std::vector<LayerInfo>& layers, const char* name)
{
    for (const LayerInfo& l : layers)
        if (l.name == name) return &l;
    return nullptr;
}

// strnlen stops at the field's end, so a name that fills all 32 characters without a terminator is
// read correctly.
std::string layerName(const char (&field)[32]) { return std::string(field, strnlen(field, sizeof field)); }

// Adds one piece as tubes (and thin lines), cut to the slabs when there are any.
template <class Add>
void addClipped(const std::vector<ClipSlab>& slabs, const glm::vec3& a, const glm::vec3& b, Add add)
{
    if (slabs.empty()) return add(a, b);
    std::vector<std::pair<float, float>> parts;
    clipSegmentToSlabs(slabs, a, b, parts);
    // t0 and t1 are fractions of the way from a to b: on a line from x = 0 to x = 4, the part 0.25
    // to 0.5 runs from x = 1 to x = 2. A line wholly outside has no parts and adds nothing.
    for (const auto& [t0, t1] : parts) add(a + (b - a) * t0, a + (b - a) * t1);
}

}  // namespace

std::uint64_t lineSelectionHash(const std::vector<std::int32_t>& selection)
{
    std::uint64_t h = selection.size();
    // The order counts: after the first index, {1, 2} stands at 2000008 and {2, 1} at 2000009, so
    // a mere reordering also changes the key. Overflow simply wraps, as the type is unsigned.
    for (std::int32_t v : selection) h = std::uint64_t(std::int64_t(v)) + 1 + h * 1000003ull;
    return h;
}

// A thickness of 2 gives 0.003; one of 0.5 would give 0.00075 and is raised to 0.001, so that thin
// settings stay visible.
float lineTubeRadius(float lineThickness) { return std::max(lineThickness * 0.0015f, 0.001f); }

void buildLineGeometry(const VrLineInputs& in, std::vector<VrVertex>& tubes, std::vector<VrVertex>& thin)
{
    tubes.clear();
    thin.clear();
    const std::vector<ClipSlab> noSlabs;
    const std::vector<ClipSlab>& slabs = in.slabs ? *in.slabs : noSlabs;
    // 48 vertices are set aside for each addTube call. The test is repeated for every piece, since
    // dashes and slabs can split one line into many; what no longer fits is left out.
    const auto roomForTube = [&] { return tubes.size() + 48 <= kLineTriangleCapacity; };
    if (in.showLines && in.records) {
        const std::vector<LineRecord>& records = *in.records;
        // One flag per record, so the loop need not search the selection for each line. Indices
        // that no longer name a record are ignored.
        std::vector<std::uint8_t> selected(records.size(), 0);
        if (in.selection)
            for (std::int32_t i : *in.selection)
                if (i >= 0 && std::size_t(i) < records.size()) selected[std::size_t(i)] = 1;
        std::vector<std::pair<double, double>> dashes;
        for (std::size_t i = 0; i < records.size() && roomForTube(); ++i) {
            const LineRecord& r = records[i];
            // Construction lines appear only while selected. A hidden layer wins over the
            // selection: its lines stay out even when selected.
            if (r.construction && !selected[i]) continue;
            const LayerInfo* layer = in.layers ? findLayer(*in.layers, layerName(r.layer).c_str()) : nullptr;
            if (layer && !layer->visible) continue;
            std::array<std::uint8_t, 4> c = r.colour;
            // The layer gives the colour but not the alpha, which stays the record's. The
            // highlight comes last and therefore overrides both.
            if (layer && !r.ownColour) c = {layer->r, layer->g, layer->b, r.colour[3]};
            if (selected[i]) c = {0, 230, 255, 255};
            const glm::vec3 a = toCloudRelative(in.origin, r.a), b = toCloudRelative(in.origin, r.b);
            dashPieces(r, dashes, 400);
            // Dashes are cut from the whole line before the slabs clip it, so moving a section
            // does not shift the dash pattern.
            for (const auto& [t0, t1] : dashes) {
                const glm::vec3 p0 = a + (b - a) * float(t0), p1 = a + (b - a) * float(t1);
                addClipped(slabs, p0, p1, [&](const glm::vec3& u, const glm::vec3& v) {
                    if (!roomForTube()) return;
                    addTube(tubes, u, v, in.radius, glm::u8vec3(c[0], c[1], c[2]), 8, 255);
                    // The thin lines have their own limit; once it is reached, tubes are still
                    // added.
                    if (thin.size() + 2 > kThinLineCapacity) return;
                    thin.push_back(VrVertex{u.x, u.y, u.z, c[0], c[1], c[2], c[3]});
                    thin.push_back(VrVertex{v.x, v.y, v.z, c[0], c[1], c[2], c[3]});
                });
            }
        }
    }
    // Hatches share the tube buffer and come after the lines, so they are the first to go when it
    // fills up. They are drawn at 0.6 of the radius, without thin lines.
    for (std::size_t i = 0; i < in.hatchSegments.size() && roomForTube(); ++i) {
        const auto& c = in.hatchColours[i];
        const glm::vec3 a = toCloudRelative(in.origin, in.hatchSegments[i].first),
                        b = toCloudRelative(in.origin, in.hatchSegments[i].second);
        addClipped(slabs, a, b, [&](const glm::vec3& u, const glm::vec3& v) {
            if (roomForTube()) addTube(tubes, u, v, 0.6f * in.radius, glm::u8vec3(c[0], c[1], c[2]), 8, 255);
        });
    }
}

void serveLineQueue(VrSession& s)
{
    VrShared& sh = *s.shared;
    const std::uint64_t counter = sh.lineQueueCounter.load();
    if (counter == s.lastLineQueueCounter) return;
    // The counter was read before the queue is emptied. A line queued in between is taken now, and
    // the next call finds an empty queue and returns.
    s.lastLineQueueCounter = counter;
    std::vector<LineRecord> taken;
    {
        std::lock_guard lock(sh.lineQueueMutex);
        // The swap keeps the lock short: the commit works on the taken records after the mutex is
        // released.
        taken.swap(sh.lineQueue);
    }
    if (taken.empty()) return;
    VrEditContext context{sh, s.vrLineSel, s.cloudOrigin};
    commitQueuedLineRecords(context, taken);
}

void exchangeLineSelection(VrSession& s)
{
    VrShared& sh = *s.shared;
    const std::uint64_t counter = sh.editCounter.load();
    // editMutex is taken first and stateMutex inside it; code that needs both has to keep this
    // order, or the two could deadlock.
    std::lock_guard editLock(sh.editMutex);
    // A desktop writer that left the edit counter alone still changed the list the session last wrote: the
    // desktop's selection wins, as it does after an edit.
    if (counter != s.lastEditCounter || sh.selectedLines != s.lastWrittenSelection) {
        s.lastEditCounter = counter;
        std::lock_guard stateLock(sh.stateMutex);
        s.vrLineSel.clear();
        for (std::int32_t i : sh.selectedLines)
            if (i >= 0 && std::size_t(i) < sh.lines.size()) s.vrLineSel.push_back(i);
        sh.vrSelectedLineCount.store(std::int32_t(s.vrLineSel.size()));
    }
    // Both lists are equal from here on. The copy kept in lastWrittenSelection is what lets the
    // next call notice that someone else has written to the shared list.
    sh.selectedLines = s.vrLineSel;
    s.lastWrittenSelection = s.vrLineSel;
}

namespace {

// The key must be the one the geometry was built from. Storing a newer one would make a change
// that is not yet in the buffers look done.
void putLineBuffers(VrSession& s, const VrLineKey& key)
{
    fillBuffer(s.lineTubeBuffer, s.lineTriangles.data(), s.lineTriangles.size());
    fillBuffer(s.drawingLineBuffer, s.lineThin.data(), s.lineThin.size());
    s.lineKey = key;
    s.lineKeyValid = true;
}

}  // namespace

bool rebuildDrawingLines(VrSession& s)
{
    VrShared& sh = *s.shared;
    // The lines the worker finished take the place of the ones drawn while it built.
    bool swapped = false;
    if (s.lineBuilder.finished()) {
        s.lineBuilder.take(s.lineTriangles, s.lineThin);
        // Stored under the key the worker started with. If anything has changed since, the
        // comparison below fails and a new build follows.
        putLineBuffers(s, s.lineBuildKey);
        swapped = true;
    }
    const SectionSettings section = sectionSettingsFrom(sh);
    const std::vector<ClipSlab> planeSlabs = collectClipSlabs(sh);
    const float cloudMin[3] = {s.cloud ? s.cloud->boundsMin[0] : 0.0f, s.cloud ? s.cloud->boundsMin[1] : 0.0f,
                               s.cloud ? s.cloud->boundsMin[2] : 0.0f};
    VrLineKey key;
    // Read before the data it stands for, so that a change counted after this point causes one
    // more rebuild and is not missed.
    key.lineGeneration = sh.lineGeneration.load();
    {
        std::lock_guard lock(sh.layersMutex);
        key.layersGeneration = std::int64_t(sh.layerRevision);
    }
    key.thickness = sh.lineThickness.load();
    key.selectionHash = std::int64_t(lineSelectionHash(s.vrLineSel));
    key.sectionKey = sectionKey(section, planeSlabs, cloudMin);
    const bool showFaces = sh.vrShowFaces.load() != 0;
    key.faceKey = std::int64_t(sh.facesRevision.load() ^ (std::uint64_t(std::uint32_t(sh.openObjectId.load())) << 40) ^
                               (showFaces ? 5u : 0u));
    if (s.lineKeyValid && key == s.lineKey) return swapped;
    // A change made while the worker builds is built once its lines have come in.
    if (s.lineBuilder.busy()) return swapped;

    VrLineInputs in;
    in.radius = lineTubeRadius(key.thickness);
    const std::vector<LayerInfo> layers = sh.copyLayers();
    // The inputs hold pointers to this list and to the slabs below, so both have to live until the
    // build in this call is done.
    in.layers = &layers;
    in.showLines = sh.vrShowLines.load() != 0;
    in.origin[0] = s.cloudOrigin.x, in.origin[1] = s.cloudOrigin.y, in.origin[2] = s.cloudOrigin.z;
    if (showFaces) {
        std::unordered_set<std::uint32_t> hidden;
        std::vector<Face> outlines;
        std::vector<std::uint8_t> outlineByLayer;
        {
            std::lock_guard lock(sh.stateMutex);
            // Hidden ids and outlines are copied out here, so that stateMutex is free again before
            // facesMutex is taken.
            hidden = sh.hiddenIds;
            sh.drawing.filledOutlines(outlines, outlineByLayer, &sh.filledOutlineIndices());
        }
        const std::uint32_t open = std::uint32_t(sh.openObjectId.load());
        std::vector<HatchSegment> segments;
        auto take = [&](const Face& f, bool byLayer, bool isFace) {
            if (f.hatch == 0 || f.vertices.size() < 3) return;
            if (isFace) {
                const bool listed = f.objectId != 0 && hidden.count(f.objectId);
                // With no object open, a face is left out only if its object is hidden. With one
                // open, faces that belong to no object go as well. Outlines from the drawing skip
                // this test.
                if (open == 0 ? listed : (f.objectId == 0 || listed)) return;
            }
            std::array<std::uint8_t, 4> c = f.colour;
            if (const LayerInfo* layer = findLayer(layers, layerName(f.layer).c_str())) {
                if (!layer->visible) return;
                if (byLayer) c[0] = layer->r, c[1] = layer->g, c[2] = layer->b;
            }
            // On a filled face the hatch is darkened to stand out from the fill: a channel of 200
            // becomes 110.
            const float brightness = f.fill ? 0.55f : 1.0f;
            for (int k = 0; k < 3; ++k) c[std::size_t(k)] = std::uint8_t(brightness * float(c[std::size_t(k)]));
            segments.clear();
            hatchLines(f, segments, 2000);
            for (const HatchSegment& h : segments) {
                in.hatchSegments.emplace_back(h.a, h.b);
                in.hatchColours.push_back(c);
            }
        };
        std::lock_guard lock(sh.facesMutex);
        for (const Face& f : sh.faces) take(f, f.colourByLayer != 0, true);
        for (std::size_t i = 0; i < outlines.size(); ++i)
            take(outlines[i], i < outlineByLayer.size() && outlineByLayer[i], false);
    }
    const std::vector<ClipSlab> slabs = sectionSlabs(section, planeSlabs, cloudMin);
    in.slabs = &slabs;
    in.selection = &s.vrLineSel;
    // Only the address is taken here; the lines themselves are read under stateMutex.
    in.records = &sh.lines;
    std::size_t records = 0;
    {
        // The lock ends with this block because the builder is given the mutex itself. If start
        // refuses, the build below runs instead.
        std::lock_guard lock(sh.stateMutex);
        records = sh.lines.size();
    }
    // A big drawing is built on the worker, so that no headset frame waits for it.
    if (in.showLines && s.lineBuilder.worthAWorker(records) &&
        s.lineBuilder.start(in, sh.stateMutex, key.lineGeneration)) {
        // Kept for the call that takes the worker's lines. Until then the old buffers stay in use.
        s.lineBuildKey = key;
        return swapped;
    }
    {
        // Held for the whole build, since the records are read in place and not copied; the
        // buffers are filled after it is released.
        std::lock_guard lock(sh.stateMutex);
        buildLineGeometry(in, s.lineTriangles, s.lineThin);
    }
    putLineBuffers(s, key);
    return true;
}

}  // namespace zelt
