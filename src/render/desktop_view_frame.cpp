// One frame of a desktop 3D view: set-up, culling, CPU geometry, then one command buffer of passes that is
// submitted and waited for before the frame returns.
#include "render/desktop_view.h"
#include "render/elapsed_ms.h"

#include "cloud/loaded_octree.h"
#include "platform/notes.h"
#include "render/cloud_buffers.h"
#include "render/stream_pool.h"
#include "render/stream_pool_gpu.h"
#include "render/view_render_passes.h"
#include "render/view_targets.h"
#include "scene/vr_shared.h"

#include <algorithm>
#include <cstdio>

#include <chrono>
#include <cstring>
#include <mutex>
#include <unordered_set>

namespace zelt {
namespace {

// Process-wide: the first frames and every change of size or sample count are noted.
struct DiagnosticsLine {
    int frames = 0;
    int width = -1, height = -1, samples = -1;
};
DiagnosticsLine& diagnostics()
{
    static DiagnosticsLine d;
    return d;
}

}  // namespace

void SpectatorView::writeDiagnostics(VrShared& shared, const LoadedOctree* cloud, int width, int height)
{
    DiagnosticsLine& d = diagnostics();
    const int samples = int(gpu_.sampleCount());
    const bool changed = d.width != width || d.height != height || d.samples != samples;
    if (d.frames >= 3 && !changed) return;
    ++d.frames;
    d.width = width;
    d.height = height;
    d.samples = samples;
    note("3D view frame: %dx%d, MSAA %d (asked %d), EDL %d, gap fill %d / pull-push %d, sky %d, splat density %d, "
         "point size %.1f, %zu other clouds, cloud %zu points",
         width, height, samples, antiAliasing, post.edl ? 1 : 0, shared.gapFill.load() ? 1 : 0,
         shared.gapFillPullPush.load() ? 1 : 0, shared.spec2dSkyOn.load() ? 1 : 0, shared.splatDensity.load() ? 1 : 0,
         double(cloudDisplay.pointSize), otherClouds.size(), cloud ? cloud->points.size() : std::size_t(0));
}

bool SpectatorView::renderFrame(VrShared& shared, const std::shared_ptr<const LoadedOctree>& cloud, int width,
                                int height)
{
    const auto start = std::chrono::steady_clock::now();
    if (!gpuOk_) {
        lastError = gpuError_.empty() ? "The 3D view has no graphics device." : gpuError_;
        return false;
    }
    ++frameNumber_;
    {
        // The object filter of faces and surfaces holds for the whole frame.
        std::lock_guard edit(shared.editMutex);  // drawing-edit first, then the drawing
        std::lock_guard lock(shared.stateMutex);
        // Objects are hidden by edits of the drawing, each a publication of it.
        if (!hiddenObjectsValid_ || hiddenDrawingGeneration_ != shared.drawingGeneration ||
            hiddenObjectCount_ != shared.drawing.objects.size() || hiddenIdsSeen_ != shared.hiddenIds) {
            hiddenObjects_ = hiddenForFaces(shared);
            hiddenIdsSeen_ = shared.hiddenIds;
            hiddenDrawingGeneration_ = shared.drawingGeneration;
            hiddenObjectCount_ = shared.drawing.objects.size();
            hiddenObjectsValid_ = true;
        }
    }
    width = std::max(width, 16);
    height = std::max(height, 16);
    wantPostFeatures(shared, width, height);
    const bool pipelinesBefore = pipelinesOk_;
    if (pipelinesBefore && !prepareTargets(width, height)) return false;
    if (pipelinesFailed()) {
        lastError = kPipelinesUnavailable;
        return false;
    }

    // Uploads: an upload of a cloud the frame no longer draws ends, and buffers of clouds nobody holds are
    // freed; then the selected cloud first, then the others (one upload step a frame).
    uploader_.releaseExpired();
    if (uploader_.uploading()) {
        bool wanted = cloud && uploader_.uploadingCloud(cloud);
        for (const CloudDrawEntry& e : otherClouds) wanted = wanted || (e.cloud && uploader_.uploadingCloud(e.cloud));
        if (!wanted) uploader_.abortUpload();
    }
    const auto uploadStart = std::chrono::steady_clock::now();
    const bool uploadingBefore = uploader_.uploading();
    const std::uint64_t uploadsBefore = uploader_.uploadsStarted();
    // A capture drawn over frames draws the buffers as they were when it began, so that it ends: the uploads
    // go on once it is whole.
    if (!captureInSteps_) {
        if (cloud) uploader_.uploadCloud(cloud, frameNumber_);
        for (const CloudDrawEntry& e : otherClouds)
            if (e.cloud) uploader_.uploadCloud(e.cloud, frameNumber_);
    }
    // An upload the capture holds back runs no step: the frame's part of the picture is not cut for it.
    const bool uploadStepRan = !captureInSteps_ && (uploadingBefore || uploader_.uploading() ||
                                                    uploader_.uploadsStarted() != uploadsBefore);
    uploadStepMs_ = uploadStepRan ? msSince(uploadStart) : 0;
    busyUploading = landingBusy = uploader_.uploading();
    if (detailPool && detailGpu) detailGpu->streamFrame(*detailPool, frameNumber_);
    if (!refreshSet.empty()) {
        // Edited clouds: the selected one first, all within one budget; clouds nobody holds leave the set.
        std::uint64_t bytes = 0;
        if (cloud) refreshPendingCloud(bytes, cloud, cloudDisplay.shown && !cloudDisplay.linesOnly);
        for (const CloudDrawEntry& e : otherClouds)
            if (e.cloud) refreshPendingCloud(bytes, e.cloud, e.shown != 0);
        std::erase_if(refreshSet, [](const std::weak_ptr<const LoadedOctree>& c) { return c.expired(); });
    }

    // The view frames the first cloud with points it shows, once; selecting another cloud keeps the camera.
    VrPoses poses;
    poses.running = shared.vrRunning.load() != 0;
    if (poses.running) {
        std::lock_guard lock(shared.vrPoseMutex);
        poses.trackingSpace = shared.vrStageFromCloud;
        poses.headset = shared.vrHeadPose;
        poses.left = shared.vrLeftHandPose;
        poses.right = shared.vrRightHandPose;
        poses.extra = glm::vec4(shared.vrEyeFov[0], shared.vrEyeFov[1], shared.vrEyeFov[2], shared.vrEyeFov[3]);
        poses.headsetValid = shared.vrPosesValid != 0;
        poses.leftValid = shared.vrLeftValid != 0;
        poses.rightValid = shared.vrRightValid != 0;
    }
    const LoadedOctree* framing = cloud && !cloud->points.empty() ? cloud.get() : nullptr;
    frame = buildCameraFrame(camera, framing, false, poses, float(width) / float(height));
    if (cloud && !framing) {
        // An empty cloud still places the drawing relative to its origin.
        frame.base = cloudBaseMatrix(cloud->centre);
        frame.mvp = frame.viewProjection * frame.base;
    }

    static const float zero[3] = {0, 0, 0};
    const SectionSettings section = sectionSettingsFrom(shared);
    planeSlabs_ = collectClipSlabs(shared);
    cloudClips_ = cloudClips(section, sectionClipsThisView, planeSlabs_, cloud ? cloud->boundsMin : zero);
    highlightClip_ = highlightClip(section, sectionClipsThisView, planeSlabs_, cloud ? cloud->boundsMin : zero);

    selected_ = cloud;
    cullClouds(shared, height);

    const auto geometryStart = std::chrono::steady_clock::now();
    buildGeometry(shared, cloud.get(), width, height);
    updateSurfaceGeometry(shared, cloud.get());
    updateSelectionHighlight(shared, cloud.get());
    updateBrushPreview(shared, cloud.get());
    if (overlayOps_.create) updatePointPreview(surfacePreview, overlayOps_);
    stats.geometryMs = msSince(geometryStart);

    // The frame holds no cloud past its end, so a cloud the application lets go is freed at the next frame.
    auto letGo = [this] {
        drawList_.clear();
        selected_.reset();
    };
    if (!pipelinesBefore) {
        if (!captureFlag && onlyBackgroundToDraw(shared)) {
            ViewTargets& background = backgroundTargets_[std::size_t(activeWindow_)];
            background.width = width;
            background.height = height;
            stats.recordMs = stats.submitMs = 0;
            stats.frameMs = msSince(start);
            ++stats.frames;
            letGo();
            lastError.clear();
            return true;
        }
        if (!initPipelines()) {
            letGo();
            lastError = kPipelinesUnavailable;
            return false;
        }
        if (!prepareTargets(width, height)) {
            letGo();
            return false;
        }
    }
    writeDiagnostics(shared, cloud.get(), width, height);
    chooseSceneStep(shared, width, height);

    const auto recordStart = std::chrono::steady_clock::now();
    double recorded = 0;
    services_.submitOnce([&](VkCommandBuffer cmd) {
        recordFrame(cmd, shared, width, height);
        recorded = msSince(recordStart);
    });
    stats.recordMs = recorded;
    stats.submitMs = msSince(recordStart) - recorded;
    stats.frameMs = msSince(start);
    ++stats.frames;
    // The points the picture holds now, and how fast this frame drew them, which sizes the next frames' parts.
    stats.pointsDrawn = sceneStep_.total == 0 ? 0 : picturePoints_ * sceneStep_.to / sceneStep_.total;
    const std::uint64_t drawnNow = sceneStep_.to - sceneStep_.from;
    if (!captureFlag && drawnNow >= kPictureFloorPoints / 4)
        pointsPerMs_ = double(drawnNow) / std::max(stats.recordMs + stats.submitMs, 1.0);
    busyUploading = busyUploading || !everyPictureComplete() || !lineLayerComplete() ||
                    uploader_.contoursPending();
    // The frames drawn while a large change was built on the workers, up to the one that took the last of it in.
    if (!captureFlag) {
        const bool ahead = buildingAhead();
        if (ahead || aheadFrames_ > 0) {
            ++aheadFrames_;
            aheadLongestMs_ = std::max(aheadLongestMs_, stats.frameMs);
        }
        if (!ahead && aheadFrames_ > 0) {
            std::fprintf(stderr, "[view] a large change was built on the workers over %d frames, the longest %.0f ms\n",
                         aheadFrames_, aheadLongestMs_);
            aheadFrames_ = 0;
            aheadLongestMs_ = 0;
        }
    }
    // The first whole picture after an upload is the end of the cloud's landing.
    landingPicture_ = landingPicture_ || uploader_.uploading() || uploader_.uploadsStarted() != uploadsSeen_;
    uploadsSeen_ = uploader_.uploadsStarted();
    if (landingPicture_ && !busyUploading && !captureFlag) {
        landingPicture_ = false;
        std::fprintf(stderr, "[view] the landed picture is whole: %llu points over %d frames\n",
                     static_cast<unsigned long long>(stats.pointsDrawn), pictures_[std::size_t(activeWindow_)].frames());
    }
    letGo();
    lastError.clear();
    return true;
}

bool SpectatorView::prepareTargets(int& width, int& height)
{
    // Sample count: a failed rebuild keeps the recorded count, so the next frame tries again.
    const VkSampleCountFlagBits samples =
        supportedSampleCount(services_.physicalDevice, clampSampleCount(antiAliasing));
    std::string error;
    if (samples != gpu_.sampleCount() && !gpu_.buildPipelines(samples, error))
        note("3D view: pipelines at %d samples failed: %s", int(samples), error.c_str());
    if (!gpu_.ensureTargets(width, height, error)) {
        lastError = error;
        return false;
    }
    width = gpu_.targets().width;
    height = gpu_.targets().height;
    return true;
}

bool SpectatorView::onlyBackgroundToDraw(VrShared& shared) const
{
    // Everything the passes could put over the cleared scene: its absence leaves the post pass's output equal
    // to the background colour.
    // The application's stand-in for "no cloud" is an empty one: it draws nothing.
    for (const DrawnCloud& c : drawList_)
        if (c.entry.cloud && !c.entry.cloud->points.empty()) return false;
    if (geometry_.anything() || (showPlanes && !planeImages.empty())) return false;
    if (shared.spec2dSkyOn.load() != 0) return false;
    if (highlight_.count > 0 || (brush.on && brush.count > 0) || surfacePreview.count > 0) return false;
    return !(detailGpu && detailGpu->hasPool());
}

void SpectatorView::cullClouds(VrShared& shared, int height)
{
    drawList_.clear();
    stats.histogram = {};
    stats.pointsDrawn = stats.rangesDrawn = 0;
    const auto start = std::chrono::steady_clock::now();
    CullContext ctx;
    ctx.lodCulling = shared.lodCulling.load() != 0;
    ctx.lodDetail = shared.lodDetail.load();
    ctx.viewProjection = frame.viewProjection;
    ctx.eye = frame.eye;
    ctx.projection = frame.projection;
    ctx.viewportHeight = float(height);
    ctx.orthoEquivalentDistance = frame.orthoEquivalentDistance;
    ctx.capture = captureFlag;

    bool refining = false;
    auto add = [&](CloudDrawEntry entry) {
        DrawnCloud c;
        c.vbo = uploader_.findCloudVbo(entry.cloud);
        c.model = cloudModelMatrix(frame.base, entry.cloud);
        c.draw = cloudDrawMatrix(frame.base, entry.cloud);
        if (c.vbo && c.vbo->buffer && c.vbo->drawable > 0) {
            // A landing cloud draws its coarse levels first and refines over the next frames, so that the frames
            // of its upload stay short however large it is. Captures draw everything and leave the landing as
            // it is: only the view's own frames move it on.
            const bool ordinary = !captureFlag;
            ctx.pointBudget = ordinary ? c.vbo->landing.budget() : 0;
            BudgetOutcome outcome;
            c.ranges = cullCloudNodes(ctx, entry.cloud->loadedNodes, c.vbo->drawable, c.model, &stats.histogram,
                                      &outcome);
            if (ordinary) c.vbo->landing.afterFrame(outcome, uploader_.uploadingCloud(entry.cloud));
            refining = refining || c.vbo->landing.refining();
        }
        c.entry = std::move(entry);
        drawList_.push_back(std::move(c));
    };
    if (selected_) {
        CloudDrawEntry e = cloudDrawEntry();
        e.cloud = selected_;
        if (cloudDisplay.linesOnly) e.shown = 0;
        add(std::move(e));
    }
    for (const CloudDrawEntry& e : otherClouds)
        if (e.cloud) add(e);
    stats.cullMs = msSince(start);
    // Frames keep coming while a landing refines, as they do while its upload runs.
    busyUploading = landingBusy = busyUploading || refining;

    // Streamed detail: the pool answers with slots of its own buffer. The I/O threads put the streamed points
    // into the cloud's own coordinates, those of its loaded points, so the cloud's model matrix (its pose, but
    // not a live gesture) places them; the selection works in the same frame.
    if (!detailPool || !detailGpu) return;
    detailGpu->clearDrawLists();
    if (!detailGpu->hasPool()) return;
    const float A = focalPixels(frame.projection, height);
    const float Y = frame.orthoEquivalentDistance;
    StreamSelectInput in;
    in.minSize = captureFlag ? 0.0f : 0.25f / std::clamp(shared.lodDetail.load(), 0.2f, 4.0f);
    in.focalPixels = A;
    in.pixelFloor = captureFlag ? 0.0f : lodPixelFloor();
    for (DrawnCloud& c : drawList_) {
        const float L = std::max(glm::length(glm::vec3(c.model[0])), 1e-6f);
        in.clip = frame.viewProjection * c.model;
        in.eye = glm::vec3(glm::inverse(c.model) * glm::vec4(frame.eye, 1.0f));
        in.orthoExtent = Y > 0.0f ? Y / L : 0.0f;
        in.orthoPixels = Y > 0.0f ? L * A : 0.0f;
        detailGpu->cullStreamedNodes(*detailPool, *c.entry.cloud, in);
        c.streamed = detailGpu->drawList(*c.entry.cloud);
        if (c.streamed && c.streamed->empty()) c.streamed = nullptr;
        c.streamedModel = c.model;
    }
}

}  // namespace zelt
