// The 3D view's picture over frames: the clouds' draws of the whole picture in drawing order, what else the
// scene targets' content depends on, and which part of the picture a frame draws.
#include "render/desktop_view.h"
#include "core/checksum.h"

#include "cloud/loaded_octree.h"
#include "render/cloud_buffers.h"
#include "render/stream_pool.h"
#include "render/stream_pool_gpu.h"
#include "render/view_targets.h"
#include "scene/vr_shared.h"

#include <algorithm>
#include <cstring>

namespace zelt {
namespace {

template <class T>
std::uint64_t hashValue(std::uint64_t h, const T& v)
{
    return fnv1a64(&v, sizeof v, h);
}

}  // namespace

void SpectatorView::planClouds(VrShared& shared, int height)
{
    cloudDraws_.clear();
    streamedDrawn_ = false;
    picturePoints_ = 0;
    const bool splats = shared.splatDensity.load() != 0;
    const float G = glm::length(glm::vec3(frame.base[0]));
    const float A = focalPixels(frame.projection, height);
    const float k = std::clamp(shared.splatScale.load(), 0.1f, 8.0f);
    const VkBuffer streamBuffer = detailGpu && detailGpu->hasPool() ? detailGpu->buffer() : VK_NULL_HANDLE;
    // The block, and a block of its own for each range whose spacing sizes its splats.
    auto addRanges = [&](const PipelineSlot& slot, VkBuffer buffer, const PointPushConstants& block, auto&& ranges,
                         auto&& first) {
        for (const auto& r : ranges) {
            CloudDraw d{&slot, buffer, block, first(r), r.count};
            if (splats && r.spacing > 0.0f) {
                d.block.pointSize = 1.0f;
                d.block.attenuation = G * r.spacing * A * k;
            }
            if (d.count > 0) cloudDraws_.push_back(d);
        }
    };
    for (const DrawnCloud& c : drawList_) {
        const bool resident = c.vbo && c.vbo->buffer && c.vbo->drawable > 0 && !c.ranges.empty();
        const bool streamed = streamBuffer && c.streamed && !c.streamed->empty();
        if (!c.entry.shown || (!resident && !streamed)) continue;
        const PipelineSlot& slot =
            c.entry.opacity < 0.99f
                ? gpu_.blendPoint[std::size_t(blendPipelineIndex(std::clamp(c.entry.mixingMode, 0, 5)) - 1)]
                : gpu_.opaquePoint;
        if (!slot.pipeline) continue;
        PointPushConstants block = cloudBlock(shared, c);
        if (resident)
            for (const DrawRange& r : c.ranges) picturePoints_ += r.count;
        if (streamed)
            for (const StreamDrawItem& r : *c.streamed) picturePoints_ += r.count;
        if (resident)
            for (const CloudClip& clip : cloudClips_) {
                setVec4(block.clipN, clip.clipN);
                setVec4(block.clipInfo, clip.clipInfo);
                addRanges(slot, c.vbo->buffer, block, c.ranges, [](const DrawRange& r) { return r.first; });
            }
        if (streamed) {
            streamedDrawn_ = true;
            const glm::mat4 mvp = frame.viewProjection * c.streamedModel;
            std::memcpy(block.mvp, &mvp[0][0], sizeof block.mvp);
            for (const CloudClip& clip : cloudClips_) {
                setVec4(block.clipN, clip.clipN);
                setVec4(block.clipInfo, clip.clipInfo);
                addRanges(slot, streamBuffer, block, *c.streamed, [](const StreamDrawItem& r) { return r.offset; });
            }
        }
    }
}

std::uint64_t SpectatorView::sceneKey(VrShared& shared, int width, int height) const
{
    // Everything the scene pass draws apart from the clouds' draws: the targets, the clear colour, the sky and
    // the overlay points, and the content of the clouds' buffers.
    const ViewTargets& t = gpu_.targets();
    std::uint64_t h = kFnv1a64Start;
    h = hashValue(h, gpu_.builds());
    h = hashValue(h, activeWindow_);
    h = hashValue(h, width);
    h = hashValue(h, height);
    h = hashValue(h, gpu_.sampleCount());
    h = hashValue(h, t.sceneColour.image);
    h = hashValue(h, t.sceneDepth.image);
    h = hashValue(h, background);
    h = hashValue(h, captureFlag);  // a capture's picture has no sky and other culling
    h = hashValue(h, uploader_.changes());
    float sky[32];
    if (skyBlock(shared, width, height, sky)) h = hashValue(h, sky);
    const PointPushConstants base = baseBlock();
    h = hashValue(h, base);
    h = hashValue(h, frame.cube.cubeQ);
    h = hashValue(h, frame.cube.cubeC);
    h = hashValue(h, cloudDisplay.shown);
    h = hashValue(h, cloudDisplay.linesOnly);
    h = hashValue(h, shared.ptSelOverlayMul.load());
    h = hashValue(h, highlight_.count);
    h = hashValue(h, highlight_.generation);
    h = hashValue(h, highlight_.gpu.buffer);
    h = hashValue(h, highlightClip_);
    h = hashValue(h, surfacePreview.count);
    h = hashValue(h, surfacePreview.uploaded);
    h = hashValue(h, surfacePreview.gpu.buffer);
    return h;
}

bool SpectatorView::everyPictureComplete() const
{
    for (std::size_t w = 0; w < pictures_.size(); ++w)
        if (windowOpen[w] && !pictures_[w].complete()) return false;
    return true;
}

std::uint64_t SpectatorView::pictureBudget() const
{
    if (pictureFramePoints > 0) return pictureFramePoints;
    if (captureInSteps_ && captureOfTile_) {
        const double fit = tilePointsPerMs_ * kTileStepMs;
        return std::max<std::uint64_t>(kPictureFloorPoints / 4, fit > 1e18 ? std::uint64_t(1e18) : std::uint64_t(fit));
    }
    const bool uploadFrame = uploadStepMs_ > 0;
    const double fit = pointsPerMs_ * std::max(0.0, kPictureFrameMs - uploadStepMs_);
    const std::uint64_t floor = uploadFrame ? kPictureFloorPoints / 4 : kPictureFloorPoints;
    return std::max<std::uint64_t>(floor, fit > 1e18 ? std::uint64_t(1e18) : std::uint64_t(fit));
}

void SpectatorView::chooseSceneStep(VrShared& shared, int width, int height)
{
    planClouds(shared, height);
    std::uint64_t total = 0;
    for (const CloudDraw& d : cloudDraws_) total += d.count;
    PictureProgress& picture = this->picture();
    // Captures and orthophoto tiles draw everything at once, and the targets no longer hold the view's
    // picture; so does a frame with the pulsing brush or streamed detail, whose buffer changes between frames.
    // A capture drawn over frames continues as the view's picture does (the key tells it from the view's),
    // however many frames its points take; one that keeps starting again (the drawing or the settings changing
    // under it) draws the rest at once.
    const bool captureOverFrames = captureInSteps_ && captureRestarts_ < kCaptureRestartLimit;
    if ((captureFlag && !captureOverFrames) || streamedDrawn_ || (brush.on && brush.count > 0) || !gpu_.sceneContinuePass) {
        picture.forget();
        sceneStep_ = {true, 0, total, total};
        sceneKeptOverFrames_ = false;
        return;
    }
    sceneKeptOverFrames_ = true;
    std::vector<PictureRun> runs;
    runs.reserve(cloudDraws_.size());
    for (const CloudDraw& d : cloudDraws_) {
        std::uint64_t look = hashValue(kFnv1a64Start, d.slot->pipeline);
        look = hashValue(look, d.buffer);
        look = hashValue(look, d.block);
        runs.push_back({look, d.first, d.count});
    }
    // A highlighted selection is drawn over the picture's last part only: the view's own picture with one is
    // drawn whole (and kept while nothing changes), so that the selection shows at once; an orthophoto tile's
    // goes on over frames.
    const bool tile = captureInSteps_ && captureOfTile_;
    const std::uint64_t budget = highlight_.count > 0 && !tile ? 0 : pictureBudget();
    sceneStep_ = picture.next(sceneKey(shared, width, height), runs, budget);
}

}  // namespace zelt
