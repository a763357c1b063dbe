// The frame's CPU geometry: drawing lines, dimmed lines, hatch lines, guides, wire boxes and face triangles in
// the line-layer buffer; 3D surfaces in their own buffers; the selection highlight and the brush preview.
// Each list is cached under its key and rebuilt only when what it shows changed.
#include "render/desktop_view.h"

#include "cloud/loaded_octree.h"
#include "render/cloud_buffers.h"
#include "render/gpu_allocator.h"
#include "render/view_targets.h"
#include "scene/vr_shared.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <functional>
#include <mutex>

namespace zelt {

void SpectatorView::buildGeometry(VrShared& shared, const LoadedOctree* cloud, int width, int height)
{
    FrameGeometry& g = geometry_;
    takeBackLinesInView(lineCache_, g.vertices);
    std::vector<LineVertex> reuse = std::move(g.vertices);  // keeps its capacity between frames
    g = FrameGeometry{};
    g.vertices = std::move(reuse);
    g.vertices.clear();
    static const double noOrigin[3] = {0, 0, 0};
    const double* origin = cloud ? cloud->cloudMin : noOrigin;
    const std::vector<ClipSlab> slabs = clipPlanes(shared, cloud);
    const std::vector<LayerInfo> layers = shared.copyLayers();
    const ObjectVisibility visibility{0, &hiddenObjects_};

    DrawingLineInputs in;
    in.layers = &layers;
    in.drawingShown = lines.drawingShown;
    in.byDepth = lines.depthColours;
    in.rampType = lines.depthRampType;
    in.customRamp = drawingCustomRamp(shared, lines.depthColours, lines.depthRampType);
    std::memcpy(in.cloudOrigin, origin, sizeof in.cloudOrigin);
    in.slabs = &slabs;
    in.clip = &frame.mvp;
    in.viewWidth = width;
    in.viewHeight = height;
    const glm::mat4 viewBase = frame.view * frame.base;
    {
        std::lock_guard edit(shared.editMutex);  // drawing-edit first, then the drawing
        std::lock_guard state(shared.stateMutex);
        in.lines = &shared.lines;
        in.lineGeneration = shared.lineGeneration.load();
        in.run = &shared.lastLineRun;
        in.selected = &shared.selectedLines;
        // Lines made on the worker take the cache's place, ordered for the view they were started with.
        const bool taken = linesAhead_.finished() && linesAhead_.take(lineCache_, lineSortView_);
        // The order (farthest first) and the depth colours follow the camera; plain lines that all fit do not,
        // so a camera move alone keeps them: the key then holds the view they were last ordered for.
        const bool followsCamera =
            lines.depthColours || (lineCache_.valid && lineCache_.vertices.size() + 2 > kLineVertexCap);
        in.viewBase = followsCamera ? viewBase : lineSortView_;
        if (!followsCamera && !(lineCache_.valid && drawingLinesKey(in) == lineCache_.key)) in.viewBase = viewBase;
        // A drawing change too large for the frame goes to the worker; the lines as they were are drawn meanwhile.
        // A capture (a thumbnail, an orthophoto tile) shows the drawing as it is: it builds the lines itself.
        // The worker reads the lines itself, a run at a time under these locks.
        if (!captureFlag && !linesAhead_.busy() && linesAhead_.worthAWorker(in, lineCache_))
            linesAhead_.start(in, lineCache_,
                              {&shared.lines,
                               [&shared](const std::function<void()>& read) {
                                   std::lock_guard edit(shared.editMutex);
                                   std::lock_guard state(shared.stateMutex);
                                   read();
                               },
                               [&shared, generation = in.lineGeneration] {
                                   return shared.lineGeneration.load() == generation;
                               }});
        if (linesAhead_.busy() && !captureFlag) {
            drawingLinesFrame(in, lineCache_, g.vertices);
            stats.linesRebuilt = taken;
        } else {
            // A capture builds the lines itself while the worker may still be copying the cache.
            if (linesAhead_.busy()) linesAhead_.letGoOfCache();
            const bool rebuilt = buildDrawingLines(in, lineCache_, g.vertices);
            if (rebuilt) lineSortView_ = in.viewBase;
            stats.linesRebuilt = rebuilt || taken;
        }
        g.linesOutOfView = g.vertices.empty() && !lineCache_.vertices.empty();
        if (shared.showContext && !shared.contextLines.empty())
            appendDimmedLines(shared.contextLines, layers, origin, slabs, g.vertices);
    }

    // The drawing's filled and hatched closed entities become faces for this frame.
    const std::vector<Face> temporary =
        lines.drawingShown ? sharedTemporaryFaces(shared, layers) : std::vector<Face>{};
    const std::uint64_t walkedBefore = sharedFacesHash_.facesWalked();
    std::uint64_t walked = 0;
    {
        std::lock_guard faces(shared.facesMutex);
        if (!shared.faces.empty() || !temporary.empty()) {
            // Keyed as the triangles are, at full opacity: the hatch lines follow neither opacity nor x-ray.
            FaceGeometryInputs hatch;
            hatch.faces = &shared.faces;
            hatch.faceGeneration = shared.facesRevision.load();
            hatch.temporaryFaces = &temporary;
            hatch.layers = &layers;
            hatch.visibility = visibility;
            hatch.slabs = &slabs;
            std::memcpy(hatch.cloudOrigin, origin, sizeof hatch.cloudOrigin);
            sharedFacesHash_.fill(hatch);
            const std::uint64_t key = faceTrianglesKey(hatch);
            if (!hatchCache_.valid || hatchCache_.key != key) {
                hatchCache_.vertices.clear();
                appendHatchLines({&shared.faces, &temporary}, visibility, layers, origin, slabs, hatchCache_.vertices);
                hatchCache_.key = key;
                hatchCache_.valid = true;
                walked += shared.faces.size();
            }
            // The pairs that fit after the lines before them, as if appended one by one.
            const std::size_t room = (kLineVertexCap - std::min(g.vertices.size(), kLineVertexCap)) / 2 * 2;
            const std::size_t count = std::min(hatchCache_.vertices.size(), room);
            g.vertices.insert(g.vertices.end(), hatchCache_.vertices.begin(),
                              hatchCache_.vertices.begin() + std::ptrdiff_t(count));
        }
    }
    g.guidesFirst = std::uint32_t(g.vertices.size());
    if (!guides.empty()) appendGuides(guides, lines.guideColour, camera.orbitDistance, origin, g.vertices);
    g.guidesCount = std::uint32_t(g.vertices.size()) - g.guidesFirst;
    g.boxesFirst = std::uint32_t(g.vertices.size());
    if (!wireBoxes.empty()) appendWireBoxes(wireBoxes, g.vertices);
    g.boxesCount = std::uint32_t(g.vertices.size()) - g.boxesFirst;

    g.facesFirst = std::uint32_t(g.vertices.size());
    stats.facesRebuilt = false;
    if (lines.facesShown) {
        FaceGeometryInputs faces;
        faces.temporaryFaces = &temporary;
        faces.layers = &layers;
        faces.visibility = visibility;
        faces.faceOpacity = std::clamp(shared.faceOpacity.load(), 0.0f, 1.0f);
        faces.xray = lines.xray;
        faces.slabs = &slabs;
        std::memcpy(faces.cloudOrigin, origin, sizeof faces.cloudOrigin);
        std::lock_guard lock(shared.facesMutex);
        faces.faces = &shared.faces;
        faces.faceGeneration = shared.facesRevision.load();
        sharedFacesHash_.fill(faces);
        const std::size_t budget = faceBudget(g.vertices.size());
        // As the lines: triangles made on the worker take the cache's place, and a change of many faces goes to
        // it while the triangles as they were are drawn.
        const bool taken = facesAhead_.finished() && facesAhead_.take(faceCache_);
        if (!captureFlag && !facesAhead_.busy() && facesAhead_.worthAWorker(faces, faceCache_, budget))
            facesAhead_.start(faces, budget,
                              {&shared.faces,
                               [&shared](const std::function<void()>& read) {
                                   std::lock_guard lock(shared.facesMutex);
                                   read();
                               },
                               [&shared, generation = faces.faceGeneration] {
                                   return shared.facesRevision.load() == generation;
                               }});
        if (facesAhead_.busy() && !captureFlag) {
            g.vertices.insert(g.vertices.end(), faceCache_.vertices.begin(), faceCache_.vertices.end());
            stats.facesRebuilt = taken;
        } else {
            const bool rebuilt = buildFaceTriangles(faces, faceCache_, g.vertices);
            if (rebuilt) walked += shared.faces.size();
            stats.facesRebuilt = rebuilt || taken;
        }
    }
    stats.facesWalked = walked + (sharedFacesHash_.facesWalked() - walkedBefore);
    g.facesCount = std::uint32_t(g.vertices.size()) - g.facesFirst;
    if (g.vertices.size() > kLineVertexCap) g.vertices.resize(kLineVertexCap);

    // Contours of the terrain tools, on their two layers.
    uploader_.uploadContours(shared);
    const CloudUploader::ContourBuffer& contours = uploader_.contours;
    ContourDrawInputs ci;
    ci.minorVertices = contours.minorVertices;
    ci.majorVertices = contours.majorVertices;
    ci.bufferPresent = contours.buffer != VK_NULL_HANDLE;
    ci.drawingShown = lines.drawingShown;
    ci.visibilityMode = visibility.mode;
    ci.layers = &layers;
    ci.viewLineWidth = lines.lineWidth;
    ci.minorWidth = shared.ctrMinorThick.load();
    ci.majorWidth = shared.ctrMajorThick.load();
    ci.minorAlpha = shared.ctrMinorOpacity.load();
    ci.majorAlpha = shared.ctrMajorOpacity.load();
    g.contours = contourDraws(ci);
}

void SpectatorView::updateSurfaceGeometry(VrShared& shared, const LoadedOctree* cloud)
{
    FrameGeometry& g = geometry_;
    surfaceLineRanges_.clear();
    refreshContours(surfaceContours, shared);
    if (!lines.surfacesShown) return;
    static const double noOrigin[3] = {0, 0, 0};
    const double* origin = cloud ? cloud->cloudMin : noOrigin;
    static const float zero[3] = {0, 0, 0};
    const std::vector<ClipSlab> slabs = clipPlanes(shared, cloud);
    const std::vector<LayerInfo> layers = shared.copyLayers();
    const ObjectVisibility visibility{0, &hiddenObjects_};

    SurfaceTriangleInputs tri;
    tri.layers = &layers;
    tri.visibility = visibility;
    tri.faceOpacity = std::clamp(shared.faceOpacity.load(), 0.0f, 1.0f);
    tri.xray = lines.xray;
    tri.slabs = &slabs;
    std::memcpy(tri.cloudOrigin, origin, sizeof tri.cloudOrigin);
    tri.viewProjectionBase = frame.mvp;

    SurfaceLineInputs line;
    line.layers = &layers;
    line.visibility = visibility;
    line.slabs = &slabs;
    line.sectionKey = sectionKey(sectionSettingsFrom(shared), planeSlabs_, cloud ? cloud->boundsMin : zero);
    std::memcpy(line.cloudOrigin, origin, sizeof line.cloudOrigin);
    line.contoursAsGeometry = post.lineEdl && post.shadeSurfaceContours;
    line.contourCaches = &surfaceContours.lines;
    line.contourRevisions[0] = std::uint64_t(surfaceContours.revision);
    line.contourRevisions[1] = std::uint64_t(surfaceContours.seenGeneration);
    line.contourStyleRevision = std::uint64_t(contourStyleRevision);
    {
        std::lock_guard lock(shared.layersMutex);
        line.layerGeneration = shared.layerRevision;
    }
    updateSharedSurfaces(shared, tri, line, surfaceTriangles_, surfaceLines_, uploader_, services_.allocator);
    g.surfaceTriangleVertices = uploader_.surfaceTriangles.buffer ? surfaceTriangles_.drawCount : 0;
    if (uploader_.surfaceLines.buffer) {
        surfaceLineRanges_ = surfaceLines_.drawRanges;
        for (const SurfaceLineRange& r : surfaceLineRanges_) g.surfaceLineVertices += r.count;
        g.surfaceVertexCount = surfaceLines_.drawPoints;
    }
}

void SpectatorView::updateSelectionHighlight(VrShared& shared, const LoadedOctree* cloud)
{
    if (!cloud || cloud->points.empty()) {
        highlight_.count = 0;
        return;
    }
    const double now =
        std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
    zelt::updateSelectionHighlight(highlight_, shared, cloud->points, now, overlayOps_);
}

void SpectatorView::patchSelectionHighlight(VrShared& shared, const LoadedOctree& cloud,
                                            const std::vector<std::uint32_t>& changed, bool subtract)
{
    // The buffer holds the points of the cloud drawn last; another cloud's indices would mean other points.
    if (selected_.get() != &cloud) return;
    zelt::patchSelectionHighlight(highlight_, shared, cloud.points, changed, subtract, overlayOps_);
}

void SpectatorView::updateBrushPreview(VrShared&, const LoadedOctree* cloud)
{
    if (!brush.on || !cloud) {
        brush.count = 0;
        return;
    }
    zelt::updateBrushPreview(brush, *cloud, overlayOps_);
}

}  // namespace zelt
