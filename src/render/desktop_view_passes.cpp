// The GPU passes of a 3D view frame, in order: scene (sky, clouds), gap-fill pyramid, post, faces after post,
// line layer and its composite over the post image.
#include "render/desktop_view.h"

#include "cloud/loaded_octree.h"
#include "core/checksum.h"
#include "render/cache_key.h"
#include "render/cloud_buffers.h"
#include "render/stream_pool.h"
#include "render/stream_pool_gpu.h"
#include "platform/notes.h"
#include "render/view_targets.h"
#include "scene/vr_shared.h"

#include <xxhash.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>
#include <mutex>
#include <string>

namespace zelt {
namespace {

// The caller records its draws after this and ends the pass itself. A pass that clears its
// attachments needs one value for each, so the callers give 3 clears with multisampling and 2
// without. A pass that goes on over earlier content gets a null pointer and a count of 0.
void beginPass(VkCommandBuffer cmd, VkRenderPass pass, VkFramebuffer fb, int w, int h, const VkClearValue* clears,
               std::uint32_t clearCount)
{
    VkRenderPassBeginInfo begin{};
    begin.sType = VK_STRUCTURE_TYPE_RENDER_PASS_BEGIN_INFO;
    begin.renderPass = pass;
    begin.framebuffer = fb;
    begin.renderArea = {{0, 0}, {std::uint32_t(w), std::uint32_t(h)}};
    begin.clearValueCount = clearCount;
    begin.pClearValues = clears;
    vkCmdBeginRenderPass(cmd, &begin, VK_SUBPASS_CONTENTS_INLINE);
    setFullViewport(cmd, w, h);
}

// One full-screen triangle of a post-style pipeline: its set, its push block, in a pass of its own over the rows
// [from, to) (the viewport stays the whole image, so that each pixel is made as in a pass over all of them).
void drawFullScreenPass(VkCommandBuffer cmd, VkRenderPass pass, VkFramebuffer fb, const PipelineSlot& slot,
                        VkDescriptorSet set, const PostPushConstants& block, int w, int h, int from, int to)
{
    // The same rectangle serves as render area and as scissor. Vulkan leaves it to the application
    // to keep drawing inside the render area, and the full-screen triangle covers the whole
    // viewport, so without the scissor it would reach the other bands' rows. The scissor is set
    // after setFullViewport so that these rows are the ones in force at the draw.
    const VkRect2D rows{{0, from}, {std::uint32_t(w), std::uint32_t(to - from)}};
    VkRenderPassBeginInfo begin{};
    begin.sType = VK_STRUCTURE_TYPE_RENDER_PASS_BEGIN_INFO;
    begin.renderPass = pass;
    begin.framebuffer = fb;
    // No clear values are handed over, so the passes used with this function must not clear an
    // attachment on load.
    begin.renderArea = rows;
    vkCmdBeginRenderPass(cmd, &begin, VK_SUBPASS_CONTENTS_INLINE);
    setFullViewport(cmd, w, h);
    vkCmdSetScissor(cmd, 0, 1, &rows);
    vkCmdBindPipeline(cmd, VK_PIPELINE_BIND_POINT_GRAPHICS, slot.pipeline);
    vkCmdBindDescriptorSets(cmd, VK_PIPELINE_BIND_POINT_GRAPHICS, slot.layout, 0, 1, &set, 0, nullptr);
    vkCmdPushConstants(cmd, slot.layout, VK_SHADER_STAGE_FRAGMENT_BIT, 0, sizeof block, &block);
    vkCmdDraw(cmd, 3, 1, 0, 0);
    vkCmdEndRenderPass(cmd);
}

float flag(bool on) { return on ? 1.0f : 0.0f; }

}  // namespace

// The common starting block for overlays, faces and lines; callers copy it and change what
// differs. Fields not set here stay zero, and lineLayerKey hashes the whole block, so a field
// added here also makes the line layer start again when it changes.
PointPushConstants SpectatorView::baseBlock() const
{
    PointPushConstants pc{};
    std::memcpy(pc.mvp, &frame.mvp[0][0], sizeof pc.mvp);
    pc.pointSize = cloudDisplay.pointSize;
    // The sign carries the mode: 0 means a fixed point size, a negative value is the reference
    // distance for sizes that grow near the camera. The floor of 0.1 keeps the two apart, so a
    // reference distance of 0 gives -0.1 and not 0. An orthographic view has no nearer or farther
    // size and takes 0.
    pc.attenuation =
        cloudDisplay.biggerWhenClose && !frame.orthographic ? -std::max(cloudDisplay.referenceDistance, 0.1f) : 0.0f;
    pc.roundPoints = flag(roundPointsOn(cloudDisplay.roundPoints, cloudDisplay.pointSize));
    return pc;
}

// Unlike baseBlock, this takes the size, attenuation and colours from the cloud's own entry and
// puts the cloud's own matrix under the view projection, so that several clouds with different
// settings can be drawn in one pass.
PointPushConstants SpectatorView::cloudBlock(VrShared& shared, const DrawnCloud& c) const
{
    const CloudDrawEntry& e = c.entry;
    PointPushConstants pc{};
    const glm::mat4 mvp = frame.viewProjection * c.draw;
    std::memcpy(pc.mvp, &mvp[0][0], sizeof pc.mvp);
    pc.pointSize = e.pointSize;
    pc.attenuation = e.biggerWhenClose && !frame.orthographic ? -std::max(e.referenceDistance, 0.1f) : 0.0f;
    pc.roundPoints = flag(roundPointsOn(e.roundPoints != 0, e.pointSize));
    // Ramp types are packed into negative numbers: -1 means no ramp, types 0 to 5 become -2 to -7.
    // Type 3 gives -5; type 9 is held at 5 and gives -7, the same code as every other custom ramp.
    // What tells custom ramps apart is the stops packed into grad below.
    pc.tint[3] = e.intensityRamp ? -float(std::min(std::max(e.rampType, 0), 5) + 2) : -1.0f;
    // From 0.99 up a cloud counts as opaque and tint[0] and tint[1] stay 0. Below that the opacity
    // is kept at 0.05 or more, so an entry at 0.01 is still drawn faintly. wantsPyramid uses the
    // same threshold.
    if (e.opacity < 0.99f) {
        pc.tint[0] = std::clamp(e.opacity, 0.05f, 1.0f);
        pc.tint[1] = blendTintY(std::clamp(e.mixingMode, 0, 5), e.glowAmount);
    }
    if (e.intensityRamp && e.rampType >= 5) {
        // The presets are shared, so they are read and packed under the ramp lock; the packed copy
        // is then the block's own.
        std::lock_guard lock(shared.rampMutex);
        const auto packed = packColourRamp(customRampStops(shared.gradientPresets, e.rampType));
        for (std::size_t i = 0; i < 6; ++i) setVec4(pc.grad[i], packed[i]);
    }
    // The full-detail region tint joins here with the region record; without it grad[5].w stays 0.
    setVec4(pc.cubeQ, frame.cube.cubeQ);
    setVec4(pc.cubeC, frame.cube.cubeC);
    return pc;
}

// One block type serves two full-screen passes. The composite fills in the line settings and
// returns early, which leaves every scene effect at the zero it was initialised with; a new scene
// effect therefore belongs below that return. The same function also feeds the cache key and the
// pipeline features, so a setting added here reaches those as well.
PostPushConstants SpectatorView::postBlock(VrShared& shared, int width, int height, bool composite,
                                           bool pullPushRan) const
{
    PostPushConstants b{};
    b.resolution[0] = float(width);
    b.resolution[1] = float(height);
    b.depthScale = postDepthScale();
    setPostProjection(b, frame.projection);
    if (composite) {
        b.edlStrength = post.lineEdlStrength;
        b.edlRadius = post.lineEdlRadius;
        b.enableEDL = flag(post.lineEdl);
        b.keepAlpha = 1.0f;
        return b;
    }
    b.edlStrength = post.edlStrength;
    b.edlRadius = post.edlRadius;
    b.enableEDL = flag(post.edl);
    b.enableSSAO = flag(post.ssao);
    b.ssaoStrength = post.ssaoStrength;
    b.ssaoRadius = post.ssaoRadius;
    b.enableSSNE = flag(post.ssne);
    b.enableSobel = flag(post.sobel);
    b.enableGapFill = flag(shared.gapFill.load() != 0);
    // The shared settings are clamped on the way into the block, so the shader sees bounded radii
    // whatever was stored: a gap-fill radius of 200 arrives as 64, one of 0 as 1.
    b.gapFillRadius = std::clamp(shared.gapFillRadius.load(), 1.0f, 64.0f);
    b.enableCurv = flag(shared.curvEnabled.load() != 0);
    b.curvStrength = std::clamp(shared.curvStrength.load(), 0.0f, 3.0f);
    b.curvRadius = std::clamp(shared.curvRadius.load(), 1.0f, 16.0f);
    b.gapInterp = flag(shared.gapFillInterp.load() != 0);
    b.gapLocalShade = flag(shared.gapFillLocalShade.load() != 0);
    // When the pass is recorded this says whether the pyramid was really made, not whether it was
    // asked for; recordPyramid can decline, and the shader must then not count on its levels.
    // postImageKey and wantPostFeatures run without that result and pass the wish instead.
    b.gapPullPush = flag(pullPushRan);
    b.keepAlpha = 0.0f;
    return b;
}

// The order of the steps matters: the vertices are hashed and uploaded first because the line
// layer's key starts from that hash, the scene is recorded before the post decision because that
// decision looks at the count of scene passes, and the line layer is composited last, over a
// finished post image.
void SpectatorView::recordFrame(VkCommandBuffer cmd, VrShared& shared, int width, int height)
{
    // Must come before the first cmdPushPoint of the frame, since the passes below all take their
    // space from this ring.
    resetPushRing(&gpu_.pushRing());
    stats.lineLayerDrawn = false;
    stats.lineLayerVertices = 0;
    // The line layer's vertices go into the frame's host-visible buffer; the frame waits for its submission,
    // so the next frame may rewrite it. Vertices as the buffer holds them are not written again: with some 2 M of
    // them the write and a byte-at-a-time hash took some 50 ms of every frame.
    const std::size_t bytes = geometry_.vertices.size() * sizeof(LineVertex);
    const std::uint64_t hash = XXH3_64bits(geometry_.vertices.data(), bytes);
    ViewGpu::FrameVertices& held = gpu_.frameVertices;
    if (!(held.written && held.hash == hash && held.bytes == bytes)) {
        // The new hash is stored with written still false. If there is nothing to copy or the
        // memory is not mapped, the flag stays false and the next frame tries again, while
        // lineLayerKey can already use the hash.
        held = {hash, bytes, false};
        if (bytes > 0 && gpu_.frameVertexMemory.mapped) {
            // The copy stops at the buffer's size, though the hash and the byte count stand for
            // the whole list.
            std::memcpy(gpu_.frameVertexMemory.mapped, geometry_.vertices.data(),
                        std::min<std::size_t>(bytes, ViewGpu::kFrameVertexBytes));
            // Writes to non-coherent memory reach the GPU only after a flush.
            if (!gpu_.frameVertexMemory.coherent && services_.allocator)
                services_.allocator->flush(gpu_.frameVertexMemory);
            held.written = true;
        }
    }
    recordScenePass(cmd, shared, width, height);
    // Asked after recordScenePass, which raises sceneDraws_ when it records a pass. That count is
    // part of the post image's key, so a scene drawn in this very frame leads to a new post image.
    stats.postRan = !keepsPostImage(shared, width, height);
    stats.postRows = 0;
    stats.postWhole = false;
    if (!stats.postRan) return;
    // The pyramid is made whole with the first band (its levels read across any band's edge); the later bands
    // read it as that band left it.
    const PostBand band = nextPostBand(shared, width, height);
    // The result is kept in tilePostBands_ because the later bands come in later calls of
    // recordFrame, where the pyramid is not made again but the post block still has to say whether
    // it exists.
    if (band.from == 0) tilePostBands_.pullPush = recordPyramid(cmd, shared, width, height);
    const bool pullPushRan = tilePostBands_.pullPush;
    stats.pullPushRan = pullPushRan && band.from == 0;
    recordPost(cmd, shared, width, height, pullPushRan, band);
    stats.postRows = band.to - band.from;
    stats.postWhole = band.to == height;
    // What goes over the post image goes over it whole.
    if (!stats.postWhole) return;
    recordFacesAfterPost(cmd, width, height);
    if (lineLayerWanted()) {
        // The composite is recorded even when the step draws nothing: the post image beneath was
        // just made anew, so the layer kept in its targets has to be laid over it again.
        const LineLayerStep step = nextLineLayerStep(width, height);
        stats.lineLayerDrawn = step.draws();
        if (stats.lineLayerDrawn) recordLineLayer(cmd, width, height, step);
        recordComposite(cmd, shared, width, height);
    } else {
        // An empty progress has key 0, which matches no layer. When lines come back the layer
        // restarts with a clear, and until then lineLayerComplete does not wait for this window.
        lineLayers_[std::size_t(activeWindow_)] = {};  // nothing left to draw over frames
    }
}

// Counts the vertices that may be spread over frames, numbered faces, contours, lines, although in
// the vertex buffer the lines come first and the faces last. Faces count only when this layer
// draws them. The drawing lines run up to the guides or, without guides, up to the faces and so
// take in the boxes: 1000 line and 24 box vertices give 1024 without guides and 1000 with them.
SpectatorView::LineLayerParts SpectatorView::lineLayerParts() const
{
    const FrameGeometry& g = geometry_;
    LineLayerParts parts;
    if (!lines.facesAfterPost && gpu_.mesh.pipeline) parts.faces = g.facesCount;
    for (const ContourRangeDraw& d : g.contours) parts.contours += d.count;
    parts.lines = g.guidesCount > 0 ? g.guidesFirst : g.facesFirst;
    return parts;
}

// Decides what this frame adds to the window's line layer and records that progress, so it must be
// called once for each frame that goes on to draw the layer. An empty step means the targets
// already hold the whole layer. Otherwise the step is a restart from cleared targets, a
// continuation from verticesDone, or a thin sample of everything while the camera moves.
SpectatorView::LineLayerStep SpectatorView::nextLineLayerStep(int width, int height)
{
    LineLayerProgress& progress = lineLayers_[std::size_t(activeWindow_)];
    const LineLayerParts parts = lineLayerParts();
    const std::uint64_t total = parts.total();
    // Captures and orthophoto tiles draw their layer at once, as do layers with surfaces or planes, which draw
    // from buffers and images of their own.
    const bool ownBuffers = geometry_.surfaceTriangleVertices || geometry_.surfaceLineVertices ||
                            geometry_.surfaceVertexCount || (showPlanes && !planeImages.empty());
    // Key 0 stands for a layer that cannot be continued: it never counts as the same, so it
    // restarts every frame, and the budget below is then 0 as well, which draws it in one step.
    const std::uint64_t key = ownBuffers ? 0 : lineLayerKey(width, height);
    const bool same = key != 0 && key == progress.key;
    progress.key = key;
    std::uint64_t camera = kFnv1a64Start;
    cachekey::hashValue(camera, frame.mvp);
    // A stored camera of 0 means no frame has been seen since the progress was reset, and the
    // first frame is not taken for a movement.
    const bool moved = progress.camera != 0 && camera != progress.camera;
    progress.camera = camera;
    if (same && !progress.spread && progress.verticesDone >= total && progress.tailDrawn) return {};  // kept whole
    LineLayerStep step;
    // Reads spread as the previous frame left it, before it is set anew below. A sampled layer has
    // gaps, so the frame after it has to clear and start from the first vertex even if its key is
    // unchanged.
    step.restart = !same || progress.spread;
    if (step.restart) progress.verticesDone = 0, progress.tailDrawn = false;
    // A budget of 0 means no limit here.
    const std::uint64_t budget = captureFlag || ownBuffers ? 0 : lineFrameVertices;
    // A camera that moves every frame would otherwise show only the layer's first part, the faces, and none of
    // its lines: each of its frames draws a share of every part instead, and the first still frame starts over.
    progress.spread = moved && budget != 0 && total > budget;
    if (progress.spread) {
        step.runs = parts.spreadRuns(budget);
        step.tail = true;
        stats.lineLayerVertices = step.vertices();
        return step;
    }
    const std::uint64_t from = progress.verticesDone;
    // With a total of 1000 and a budget of 300, a frame at 600 has 400 left and ends near 900,
    // where partEnd finds a whole primitive; a frame at 800 has 200 left and goes to 1000. The key
    // covers what the parts are counted from, so verticesDone cannot lie beyond the total of an
    // unchanged layer.
    const std::uint64_t to = budget == 0 || total - from <= budget ? total : parts.partEnd(from, from + budget);
    // A layer of guides alone has a total of 0: no run is added, but the tail is still set and the
    // guides are drawn.
    if (from < to) step.runs.push_back({from, to});
    step.tail = to == total;
    progress.verticesDone = to;
    progress.tailDrawn = step.tail;
    stats.lineLayerVertices = step.vertices();
    return step;
}

std::uint64_t SpectatorView::LineLayerStep::vertices() const
{
    std::uint64_t n = 0;
    for (const VertexRun& r : runs) n += r.to - r.from;
    return n;
}

// Gives each part a share of the budget in proportion to its size and cuts it into short runs at
// even distances. With 600 face and 400 line vertices and a budget of 300, the faces get 180 as 60
// single triangles starting at 0, 9, 18, 30 and so on, and the lines get 120 as 60 segments.
std::vector<SpectatorView::VertexRun> SpectatorView::LineLayerParts::spreadRuns(std::uint64_t budget) const
{
    // Enough runs that each part shows over its whole extent, few enough that a frame records a few hundred draws.
    constexpr std::uint64_t kRunsAPart = 128;
    const std::uint64_t starts[3] = {0, faces, faces + contours};
    const std::uint64_t counts[3] = {faces, contours, lines};
    const std::uint64_t units[3] = {3, 2, 2};
    const std::uint64_t all = total();
    std::vector<VertexRun> runs;
    for (int s = 0; s < 3; ++s) {
        const std::uint64_t n = counts[s], unit = units[s], start = starts[s];
        if (n == 0) continue;
        // The divisions and multiplications by the unit round down to whole triangles or segments.
        // A part whose share rounds to nothing still gets one primitive, so the sum can pass the
        // budget by a few vertices.
        const std::uint64_t share = std::max(unit, budget * n / all / unit * unit);
        if (share >= n) {
            runs.push_back({start, start + n});
            continue;
        }
        const std::uint64_t count = std::clamp<std::uint64_t>(share / unit, 1, kRunsAPart);
        // The count is at most the number of primitives in the share, so the length is at least
        // one primitive. It is also no longer than the distance between two starts, so the runs do
        // not overlap and nothing is drawn twice.
        const std::uint64_t length = share / count / unit * unit;
        for (std::uint64_t i = 0; i < count; ++i) {
            const std::uint64_t from = start + i * n / count / unit * unit;
            runs.push_back({from, std::min(from + length, start + n)});
        }
    }
    return runs;
}

// Moves the end of a step back to a whole primitive of the part it falls in. With 90 face vertices
// and then only lines, a step from 0 to 50 ends at 48, and one to 101 ends at 100, counting
// segments from 90.
std::uint64_t SpectatorView::LineLayerParts::partEnd(std::uint64_t from, std::uint64_t to) const
{
    // A part ends on a whole triangle among the faces and on a whole segment among the lines; it draws at least
    // one of them.
    const std::uint64_t starts[3] = {0, faces, faces + contours};
    const std::uint64_t ends[3] = {faces, faces + contours, total()};
    const std::uint64_t units[3] = {3, 2, 2};
    for (int s = 0; s < 3; ++s) {
        if (to <= starts[s] || to >= ends[s]) continue;
        const std::uint64_t cut = starts[s] + (to - starts[s]) / units[s] * units[s];
        // A budget smaller than one primitive would round back to the start and the layer would
        // never advance. From 48 to 49 among 90 face vertices the cut is 48 again, so the step is
        // stretched to 51.
        return cut > from ? cut : std::min(ends[s], std::max(from, starts[s]) + units[s]);
    }
    return to;
}

// Closed windows and windows with key 0 do not count: those have no layer or one that is drawn in
// a single step.
bool SpectatorView::lineLayerComplete() const
{
    for (std::size_t w = 0; w < lineLayers_.size(); ++w)
        if (windowOpen[w] && lineLayers_[w].key != 0 && !lineLayers_[w].tailDrawn) return false;
    return true;
}

// Hashes what decides the layer's pixels, so that an equal key allows drawing to go on in the same
// targets. It begins with the vertex hash that recordFrame stores, and must therefore be called
// after that. Anything new that recordLineLayer draws from has to be added here, or a changed
// layer would be continued over stale content.
std::uint64_t SpectatorView::lineLayerKey(int width, int height) const
{
    const FrameGeometry& g = geometry_;
    using cachekey::hashValue;
    std::uint64_t key = gpu_.frameVertices.hash;
    for (std::uint32_t n : {g.guidesFirst, g.guidesCount, g.boxesFirst, g.boxesCount, g.facesFirst, g.facesCount})
        hashValue(key, n);
    key = fnv1a64(g.contours.data(), g.contours.size() * sizeof(ContourRangeDraw), key);
    const CloudUploader::ContourBuffer& c = uploader_.contours;
    hashValue(key, c.generation);
    hashValue(key, c.buffer);
    hashValue(key, c.origin);
    hashValue(key, frame.mvp);
    static const double noOrigin[3] = {0, 0, 0};
    // The contours are drawn relative to the cloud's minimum corner, so a change of cloud moves
    // them even when their own buffer is the same.
    hashValue(key, selected_ ? selected_->cloudMin : noOrigin);
    const PointPushConstants block = baseBlock();
    hashValue(key, block);
    for (float f : {lines.lineWidth, lines.guideWidth}) hashValue(key, f);
    for (bool b : {lines.facesHideLines, lines.xray, lines.facesAfterPost, wideLines_}) hashValue(key, b);
    const ViewTargets& t = gpu_.targets();
    // New targets hold none of the vertices drawn so far, so a change of image must restart the
    // layer.
    for (VkImage image : {t.lineColour.image, t.lineDepth.image, t.lineMultisample.image}) hashValue(key, image);
    for (VkPipeline pipeline : {gpu_.line.pipeline, gpu_.overlayLine.pipeline, gpu_.mesh.pipeline}) hashValue(key, pipeline);
    hashValue(key, gpu_.builds());
    hashValue(key, gpu_.sampleCount());
    hashValue(key, width);
    hashValue(key, height);
    // Zero is reserved for a layer without a key, so a hash that happens to be 0 becomes 1.
    return key + (key == 0 ? 1 : 0);
}

// True means the post image is left as it is this frame. The call also stores the key it decided
// on, so it is not a mere question: asked twice in one frame, the second answer could be to keep
// an image that was not yet made.
bool SpectatorView::keepsPostImage(VrShared& shared, int width, int height)
{
    std::uint64_t& last = postKeys_[std::size_t(activeWindow_)];
    // Only an orthophoto tile's whole picture is read back: its post passes wait for the steps after its last
    // part, which draw no points (nextPostBand). A tile started again every step (the brush's pulse, streamed
    // detail) runs them in that step.
    const bool drewScene = sceneStep_.restart || sceneStep_.from != sceneStep_.to;
    if (captureInSteps_ && captureOfTile_ && (!pictureComplete() || (sceneKeptOverFrames_ && drewScene))) {
        // Key 0 is never produced by postImageKey, so the next frame that compares keys makes its
        // image anew. The same holds for the reset below.
        last = 0;
        return true;
    }
    // Lines and faces are drawn over the post image, so with them it is made again every frame; so are
    // captures, whose targets then hold their own picture.
    const bool facesOver = lines.facesAfterPost && (geometry_.facesCount || geometry_.surfaceTriangleVertices);
    if (captureFlag || facesOver || lineLayerWanted()) {
        last = 0;
        return false;
    }
    const std::uint64_t key = postImageKey(shared, width, height);
    if (key == last) return true;
    last = key;
    return false;
}

// The scene image itself is not hashed; the count of scene passes recorded stands in for its
// content. The pyramid enters as the wish, because this runs before recordPyramid, and its
// tolerance is added separately since the post block does not carry it.
std::uint64_t SpectatorView::postImageKey(VrShared& shared, int width, int height) const
{
    const ViewTargets& t = gpu_.targets();
    const bool pyramid = wantsPyramid(shared);
    std::uint64_t key = fnv1a64(&sceneDraws_, sizeof sceneDraws_, kFnv1a64Start);
    const PostPushConstants block = postBlock(shared, width, height, false, pyramid);
    key = fnv1a64(&block, sizeof block, key);
    const float tolerance = pyramidLayerTolerance(frame.orthographic, camera.orthoTile, frame.orthoEquivalentDistance,
                                                  frame.projection);
    key = fnv1a64(&tolerance, sizeof tolerance, key);
    const std::uint64_t builds = gpu_.builds();
    key = fnv1a64(&builds, sizeof builds, key);
    const VkImage images[2] = {t.sceneColour.image, t.postColour.image};
    key = fnv1a64(images, sizeof images, key);
    return key + (key == 0 ? 1 : 0);
}

// Gives the rows the post pass makes in this frame. Outside an orthophoto tile drawn in steps, or
// in a step that still drew points, that is the whole image. Otherwise each call hands out the
// next band, and a changed key or a finished picture starts again at row 0.
SpectatorView::PostBand SpectatorView::nextPostBand(VrShared& shared, int width, int height)
{
    PostBandProgress& progress = tilePostBands_;
    const bool drewScene = sceneStep_.restart || sceneStep_.from != sceneStep_.to;
    if (!(captureInSteps_ && captureOfTile_) || drewScene || postBandPixels == 0 || !gpu_.postContinuePass) {
        progress.key = 0;
        progress.rowsDone = 0;
        return {0, height};
    }
    const std::uint64_t key = postImageKey(shared, width, height);
    if (key != progress.key || progress.rowsDone >= height) {
        progress.key = key;
        progress.rowsDone = 0;
    }
    // With 1,000,000 pixels a band and a width of 2000, a band has 500 rows: an image 1200 high is
    // made as 0 to 500, 500 to 1000 and 1000 to 1200. A row wider than the band's pixels still
    // gives one row, so the bands advance. Width and height must be at least 1.
    const std::uint64_t rows = std::clamp<std::uint64_t>(postBandPixels / std::uint64_t(width), 1, std::uint64_t(height));
    const PostBand band{progress.rowsDone, std::min(height, progress.rowsDone + int(rows))};
    progress.rowsDone = band.to;
    return band;
}

void SpectatorView::recordScenePass(VkCommandBuffer cmd, VrShared& shared, int width, int height)
{
    const ViewTargets& t = gpu_.targets();
    VkClearValue clears[3]{};
    clears[0].color = {{background[0], background[1], background[2], 1.0f}};
    clears[1].depthStencil = {1.0f, 0};
    clears[2].color = clears[0].color;
    const bool ms = gpu_.sampleCount() != VK_SAMPLE_COUNT_1_BIT;
    if (!gpu_.scenePass || !t.sceneFramebuffer) return;  // a failed rebuild: the next frame tries again
    // A picture already whole in the targets is not drawn again.
    if (!sceneStep_.restart && sceneStep_.from == sceneStep_.to) return;
    // The first part of a picture clears the targets and draws the sky as the background. The
    // later parts load what is there, and leave the sky out since it would be drawn after the
    // points of the earlier parts.
    if (sceneStep_.restart) {
        beginPass(cmd, gpu_.scenePass, t.sceneFramebuffer, width, height, clears, ms ? 3 : 2);
        recordSky(cmd, shared, width, height);
    } else {
        beginPass(cmd, gpu_.sceneContinuePass, t.sceneFramebuffer, width, height, nullptr, 0);
    }
    // Raised only when a pass is really recorded, past the early returns; postImageKey relies on
    // that to see that the scene changed.
    ++sceneDraws_;
    recordClouds(cmd);
    // The other overlays go over each part: drawn again over themselves they change nothing.
    recordOverlayPoints(cmd, shared);
    vkCmdEndRenderPass(cmd);
}

// Returns false when no sky is to be drawn, which leaves the plain clear colour; captures take
// that path. Otherwise the 32 floats hold three view axes, two lens values, the number of stops
// and the stops themselves.
bool SpectatorView::skyBlock(VrShared& shared, int width, int height, float (&block)[32]) const
{
    if (!shared.spec2dSkyOn.load() || !gpu_.sky.pipeline || captureFlag) return false;
    std::fill(std::begin(block), std::end(block), 0.0f);
    const glm::mat4& V = frame.view;
    for (int i = 0; i < 3; ++i) {
        // glm stores matrices by column, so V[i][0] over i reads the first row of the view matrix,
        // the camera's right axis in world space. The second row is its up axis, and the negated
        // third row the direction it looks in.
        block[i] = V[i][0];
        block[4 + i] = V[i][1];
        block[8 + i] = -V[i][2];
    }
    block[3] = kTanHalfFov;
    block[7] = float(width) / float(height);
    std::vector<ColourStop> stops;
    {
        // The lock covers only the copy; sorting and packing work on the local list.
        std::lock_guard lock(shared.rampMutex);
        stops = shared.skyStops;
    }
    std::stable_sort(stops.begin(), stops.end(), [](const ColourStop& a, const ColourStop& b) { return a.pos < b.pos; });
    // Five stops fill the block exactly: the fifth takes floats 28 to 31. After the sort, the
    // stops dropped are those with the highest positions. With an empty list the count is still 1
    // and the shader gets a single stop of zeros.
    if (stops.size() > 5) stops.resize(5);
    block[11] = float(std::clamp<int>(int(stops.size()), 1, 5));
    for (std::size_t i = 0; i < stops.size(); ++i) {
        block[12 + 4 * i] = stops[i].r;
        block[13 + 4 * i] = stops[i].g;
        block[14 + 4 * i] = stops[i].b;
        block[15 + 4 * i] = stops[i].pos;
    }
    return true;
}

void SpectatorView::recordSky(VkCommandBuffer cmd, VrShared& shared, int width, int height)
{
    float block[32];
    if (!skyBlock(shared, width, height, block)) return;
    vkCmdBindPipeline(cmd, VK_PIPELINE_BIND_POINT_GRAPHICS, gpu_.sky.pipeline);
    vkCmdPushConstants(cmd, gpu_.sky.layout, VK_SHADER_STAGE_FRAGMENT_BIT, 0, sizeof block, block);
    vkCmdDraw(cmd, 3, 1, 0, 0);
}

// Treats all draws as one long row of points and cuts out the step's part. With draws of 100, 50
// and 200 points and a step from 120 to 200, the first is skipped, the second draws 30 points from
// its point 20, and the third draws its first 50.
void SpectatorView::recordClouds(VkCommandBuffer cmd)
{
    // The points [from, to) of the picture's drawing order, each draw cut to them.
    const std::uint64_t from = sceneStep_.from, to = sceneStep_.to;
    const PipelineSlot* bound = nullptr;
    VkBuffer boundBuffer = VK_NULL_HANDLE;
    const PointPushConstants* pushed = nullptr;
    std::uint64_t at = 0;
    for (const CloudDraw& d : cloudDraws_) {
        const std::uint64_t end = at + d.count;
        const std::uint64_t begin = std::max(at, from), stop = std::min(end, to);
        at = end;
        if (begin >= stop) {
            // Once the row has passed the end of the step, no later draw can overlap it.
            if (at >= to) break;
            continue;
        }
        if (d.slot != bound) {
            vkCmdBindPipeline(cmd, VK_PIPELINE_BIND_POINT_GRAPHICS, d.slot->pipeline);
            bound = d.slot;
            // Push constants set for one pipeline layout need not stay valid for another, so the
            // block is pushed again after a pipeline change even if it is equal. The vertex buffer
            // binding is not affected.
            pushed = nullptr;
        }
        if (d.buffer != boundBuffer) {
            const VkDeviceSize offset = 0;
            vkCmdBindVertexBuffers(cmd, 0, 1, &d.buffer, &offset);
            boundBuffer = d.buffer;
        }
        if (!pushed || std::memcmp(pushed, &d.block, sizeof d.block) != 0) {
            cmdPushPoint(cmd, d.slot->layout, d.block, &gpu_.pushRing());
            pushed = &d.block;
        }
        // at was already moved to the end of this draw, so end - d.count is where it starts in the
        // row and the difference is the offset into the draw.
        vkCmdDraw(cmd, std::uint32_t(stop - begin), 1, d.first + std::uint32_t(begin - (end - d.count)), 0);
        ++stats.rangesDrawn;
    }
}

void SpectatorView::recordOverlayPoints(VkCommandBuffer cmd, VrShared& shared)
{
    // This also holds back the brush and the surface preview: with the cloud hidden or shown as
    // lines only, none of the three is drawn.
    if (!gpu_.opaquePoint.pipeline || !cloudDisplay.shown || cloudDisplay.linesOnly) return;
    const VkDeviceSize offset = 0;
    const float size = cloudDisplay.pointSize;
    // The highlight marks points at their own depth: it goes over the part that ends the picture, so that no point
    // is drawn after its mark and the picture is that of one drawn at once.
    if (highlight_.count > 0 && highlight_.gpu.buffer && sceneStep_.to == sceneStep_.total) {
        PointPushConstants pc = baseBlock();
        // The shared "Highlight size" scales the highlight over the points it marks.
        const float k = std::clamp(shared.ptSelOverlayMul.load(), 0.25f, 4.0f);
        // The marks are larger than the points they cover. A point size of 3 with factor 1 gives
        // 5.5; a size of 1 with factor 0.25 gives 0.875, which is raised to 1.5 so that the mark
        // stays visible.
        pc.pointSize = std::max((size + 2.5f) * k, 1.5f);
        pc.attenuation = 0.0f;
        pc.roundPoints = 0.0f;
        pc.tint[0] = 0.0f, pc.tint[1] = 0.9f, pc.tint[2] = 1.0f, pc.tint[3] = 1.0f;
        setVec4(pc.clipN, highlightClip_.clipN);
        setVec4(pc.clipInfo, highlightClip_.clipInfo);
        setVec4(pc.cubeQ, frame.cube.cubeQ);
        setVec4(pc.cubeC, frame.cube.cubeC);
        vkCmdBindPipeline(cmd, VK_PIPELINE_BIND_POINT_GRAPHICS, gpu_.opaquePoint.pipeline);
        vkCmdBindVertexBuffers(cmd, 0, 1, &highlight_.gpu.buffer, &offset);
        cmdPushPoint(cmd, gpu_.opaquePoint.layout, pc, &gpu_.pushRing());
        vkCmdDraw(cmd, highlight_.count, 1, 0, 0);
    }
    if (brush.on && brush.count > 0 && brush.gpu.buffer) {
        const double t =
            std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
        // p swings between 0 and 1 a little more than once a second and drives both the size and
        // the colour. At a point size of 2 the brush points pulse between 8 and 11.
        const float p = float(std::sin(7.0 * std::fmod(t, 3600.0))) * 0.5f + 0.5f;
        PointPushConstants pc = baseBlock();
        glm::mat4 Z(1.0f);
        // Multiplied from the left, this scales only the clip-space depth and leaves x, y and w
        // alone. A depth of 0.5 becomes 0.498, so the points win the depth test against the cloud
        // without moving on the screen.
        Z[2][2] = 0.996f;  // just in front of the cloud
        const glm::mat4 mvp = Z * frame.mvp;
        std::memcpy(pc.mvp, &mvp[0][0], sizeof pc.mvp);
        pc.pointSize = std::max(3.0f * size, 8.0f) + 3.0f * p;
        pc.attenuation = 0.0f;
        pc.roundPoints = 0.0f;
        pc.tint[0] = 0.5f * p + 0.47f, pc.tint[1] = 0.08f * p + 0.92f, pc.tint[2] = 1.0f, pc.tint[3] = 1.0f;
        vkCmdBindPipeline(cmd, VK_PIPELINE_BIND_POINT_GRAPHICS, gpu_.opaquePoint.pipeline);
        vkCmdBindVertexBuffers(cmd, 0, 1, &brush.gpu.buffer, &offset);
        cmdPushPoint(cmd, gpu_.opaquePoint.layout, pc, &gpu_.pushRing());
        vkCmdDraw(cmd, brush.count, 1, 0, 0);
    }
    if (surfacePreview.count > 0 && surfacePreview.gpu.buffer) {
        // In their own colours, a fixed size, just in front of the cloud they were taken from.
        PointPushConstants pc = baseBlock();
        glm::mat4 Z(1.0f);
        Z[2][2] = 0.996f;
        const glm::mat4 mvp = Z * frame.mvp;
        std::memcpy(pc.mvp, &mvp[0][0], sizeof pc.mvp);
        pc.pointSize = std::max(size + 2.0f, 4.0f);
        pc.attenuation = 0.0f;
        pc.roundPoints = 0.0f;
        vkCmdBindPipeline(cmd, VK_PIPELINE_BIND_POINT_GRAPHICS, gpu_.opaquePoint.pipeline);
        vkCmdBindVertexBuffers(cmd, 0, 1, &surfacePreview.gpu.buffer, &offset);
        cmdPushPoint(cmd, gpu_.opaquePoint.layout, pc, &gpu_.pushRing());
        vkCmdDraw(cmd, surfacePreview.count, 1, 0, 0);
    }
}

// Tells the GPU side which features the two post pipelines need with the present settings. The
// blocks are built as the passes build them, but with the wish for a pyramid, since none has been
// recorded yet.
void SpectatorView::wantPostFeatures(VrShared& shared, int width, int height)
{
    const bool pyramid = wantsPyramid(shared);
    gpu_.scenePostFeatures = postFeatures(postBlock(shared, width, height, false, pyramid));
    gpu_.compositePostFeatures = postFeatures(postBlock(shared, width, height, true, false));
}

bool SpectatorView::wantsPyramid(VrShared& shared) const
{
    return shared.gapFill.load() && shared.gapFillPullPush.load() && cloudDisplay.opacity >= 0.99f;
}

// Everything the steps need is checked before the first one is recorded, so the pyramid is made
// whole or not at all. The result goes into the post block by way of recordFrame.
bool SpectatorView::recordPyramid(VkCommandBuffer cmd, VrShared& shared, int width, int height)
{
    const ViewTargets& t = gpu_.targets();
    if (!wantsPyramid(shared)) return false;
    if (!gpu_.pyramidPullFirst || !gpu_.pyramidPull || !gpu_.pyramidPush || !t.scenePostSet) return false;
    for (VkFramebuffer fb : t.pullFramebuffers)
        if (!fb) return false;
    for (VkFramebuffer fb : t.pushFramebuffers)
        if (!fb) return false;
    const float tolerance = pyramidLayerTolerance(frame.orthographic, camera.orthoTile, frame.orthoEquivalentDistance,
                                                  frame.projection);
    // The steps run in the order of the list, since a step reads a level that an earlier one
    // wrote. The first source is the scene itself, the others are levels of the pull or the push
    // chain, picked by the step's source and level.
    for (const PyramidStep& s : pyramidSteps(width, height)) {
        const VkPipeline pipeline = s.pipeline == PyramidStep::PullFirst ? gpu_.pyramidPullFirst
                                    : s.pipeline == PyramidStep::Pull    ? gpu_.pyramidPull
                                                                         : gpu_.pyramidPush;
        const VkDescriptorSet set = s.source == PyramidStep::PostSet   ? t.scenePostSet
                                    : s.source == PyramidStep::PullSet ? t.pullSets[std::size_t(s.sourceLevel)]
                                                                       : t.pushSets[std::size_t(s.sourceLevel)];
        const VkFramebuffer fb = s.writesPush ? t.pushFramebuffers[std::size_t(s.targetLevel)]
                                              : t.pullFramebuffers[std::size_t(s.targetLevel)];
        recordPyramidPass(cmd, gpu_.pyramidPass, pipeline, gpu_.pyramidLayout, set, fb, s.targetWidth, s.targetHeight,
                          s.resolution[0], s.resolution[1], s.coarse[0], s.coarse[1], tolerance);
    }
    return true;
}

void SpectatorView::recordPost(VkCommandBuffer cmd, VrShared& shared, int width, int height, bool pullPushRan,
                               PostBand band)
{
    const ViewTargets& t = gpu_.targets();
    if (!t.postFramebuffer || !t.scenePostSet) return;
    const PostPushConstants block = postBlock(shared, width, height, false, pullPushRan);
    const PipelineSlot* slot = postPipeline(false, block);
    if (!slot) return;
    if (band.from > 0) {
        // A later band keeps the rows the earlier steps' bands wrote.
        auto written = gpu::vkStruct<VkMemoryBarrier>(VK_STRUCTURE_TYPE_MEMORY_BARRIER);
        written.srcAccessMask = VK_ACCESS_COLOR_ATTACHMENT_WRITE_BIT | VK_ACCESS_DEPTH_STENCIL_ATTACHMENT_WRITE_BIT;
        written.dstAccessMask = VK_ACCESS_COLOR_ATTACHMENT_READ_BIT | VK_ACCESS_COLOR_ATTACHMENT_WRITE_BIT |
                                VK_ACCESS_DEPTH_STENCIL_ATTACHMENT_READ_BIT |
                                VK_ACCESS_DEPTH_STENCIL_ATTACHMENT_WRITE_BIT;
        const VkPipelineStageFlags stages = VK_PIPELINE_STAGE_COLOR_ATTACHMENT_OUTPUT_BIT |
                                            VK_PIPELINE_STAGE_EARLY_FRAGMENT_TESTS_BIT |
                                            VK_PIPELINE_STAGE_LATE_FRAGMENT_TESTS_BIT;
        vkCmdPipelineBarrier(cmd, stages, stages, 0, 1, &written, 0, nullptr, 0, nullptr);
    }
    const VkRenderPass pass = band.from > 0 ? gpu_.postContinuePass : gpu_.postPass;
    drawFullScreenPass(cmd, pass, t.postFramebuffer, *slot, t.scenePostSet, block, width, height, band.from, band.to);
}

// Returns null when there is no pipeline for the block's features, and the caller then leaves its
// pass out. The post and the composite pass share one flag, so only the first failure of either is
// noted and a lasting one does not fill the notes every frame.
const PipelineSlot* SpectatorView::postPipeline(bool composite, const PostPushConstants& block)
{
    std::string error;
    const PipelineSlot* slot = gpu_.postPipeline(composite, postFeatures(block), error);
    if (!slot && !error.empty() && !postBuildFailed_) {
        postBuildFailed_ = true;
        note("3D view: the post pass for the view's effects could not be built: %s", error.c_str());
    }
    return slot;
}

void SpectatorView::recordFacesAfterPost(VkCommandBuffer cmd, int width, int height)
{
    const ViewTargets& t = gpu_.targets();
    const FrameGeometry& g = geometry_;
    if (!lines.facesAfterPost || !t.overlayFramebuffer || !gpu_.singleSampleMesh.pipeline) return;
    // Checked before the pass begins, so that no empty pass is recorded.
    if (!g.facesCount && !g.surfaceTriangleVertices) return;
    beginPass(cmd, gpu_.overlayPass, t.overlayFramebuffer, width, height, nullptr, 0);
    vkCmdBindPipeline(cmd, VK_PIPELINE_BIND_POINT_GRAPHICS, gpu_.singleSampleMesh.pipeline);
    PointPushConstants block = baseBlock();
    block.roundPoints = 0.0f;  // triangles: see the line layer
    cmdPushPoint(cmd, gpu_.singleSampleMesh.layout, block, &gpu_.pushRing());
    const VkDeviceSize offset = 0;
    // The face triangles sit in the frame's vertex buffer behind the lines, guides and boxes,
    // hence facesFirst. The surfaces have a buffer of their own and start at 0; both use the
    // pipeline and block set above.
    if (g.facesCount) {
        vkCmdBindVertexBuffers(cmd, 0, 1, &gpu_.frameVertexBuffer, &offset);
        vkCmdDraw(cmd, g.facesCount, 1, g.facesFirst, 0);
    }
    if (g.surfaceTriangleVertices && uploader_.surfaceTriangles.buffer) {
        vkCmdBindVertexBuffers(cmd, 0, 1, &uploader_.surfaceTriangles.buffer, &offset);
        vkCmdDraw(cmd, g.surfaceTriangleVertices, 1, 0, 0);
    }
    vkCmdEndRenderPass(cmd);
}

// keepsPostImage asks this too and makes the post image anew whenever it holds. The two must agree
// within a frame, or the layer would be laid over an image that already contains it.
bool SpectatorView::lineLayerWanted() const
{
    const ViewTargets& t = gpu_.targets();
    const bool planes = showPlanes && !planeImages.empty();
    return gpu_.scenePass && t.lineFramebuffer && t.compositeFramebuffer && (geometry_.anything() || planes);
}

void SpectatorView::recordLineLayer(VkCommandBuffer cmd, int width, int height, const LineLayerStep& step)
{
    const ViewTargets& t = gpu_.targets();
    const FrameGeometry& g = geometry_;
    VkClearValue clears[3]{};
    clears[0].color = {{0.0f, 0.0f, 0.0f, 0.0f}};
    clears[1].depthStencil = {1.0f, 0};
    clears[2].color = clears[0].color;
    const bool ms = gpu_.sampleCount() != VK_SAMPLE_COUNT_1_BIT;
    // A layer drawn over frames goes on over what the last frames drew into its targets.
    if (step.restart) beginPass(cmd, gpu_.scenePass, t.lineFramebuffer, width, height, clears, ms ? 3 : 2);
    else beginPass(cmd, gpu_.sceneContinuePass, t.lineFramebuffer, width, height, nullptr, 0);
    // Lines and triangles never take the round-point test: gl_PointCoord is undefined for them, and drivers
    // that leave it at 0 would discard every fragment.
    PointPushConstants block = baseBlock();
    block.roundPoints = 0.0f;
    const VkDeviceSize offset = 0;
    // Vulkan allows a line width other than 1 only when the wideLines feature is enabled.
    auto lineWidth = [this](float w) { return wideLines_ ? std::clamp(w, 1.0f, 8.0f) : 1.0f; };
    auto use = [&](const PipelineSlot& slot, VkBuffer buffer) {
        vkCmdBindPipeline(cmd, VK_PIPELINE_BIND_POINT_GRAPHICS, slot.pipeline);
        vkCmdBindVertexBuffers(cmd, 0, 1, &buffer, &offset);
        cmdPushPoint(cmd, slot.layout, block, &gpu_.pushRing());
    };

    // The layer's faces, contours and drawing lines counted one after the other: this frame draws the step's
    // runs of them, in that order.
    const LineLayerParts parts = lineLayerParts();
    const std::uint64_t contoursFrom = parts.faces, linesFrom = parts.faces + parts.contours;
    // Each run's vertices among the `count` from `first`, as (offset from `first`, count), those it holds none of left out.
    auto within = [&](std::uint64_t first, std::uint64_t count) {
        std::vector<std::pair<std::uint32_t, std::uint32_t>> drawn;
        for (const VertexRun& r : step.runs) {
            const std::uint64_t begin = std::clamp(r.from, first, first + count);
            const std::uint64_t end = std::clamp(r.to, first, first + count);
            if (begin < end) drawn.emplace_back(std::uint32_t(begin - first), std::uint32_t(end - begin));
        }
        return drawn;
    };
    const bool meshes = g.facesCount > 0 || g.surfaceTriangleVertices > 0;
    if (!lines.facesAfterPost && gpu_.mesh.pipeline) {
        // Each part picks its own piece of the step's runs. With 90 face, 60 contour and 400 line
        // vertices, a run from 81 to 200 gives the faces 9 vertices from 81, the contours all 60,
        // and the lines their first 50.
        const auto faceRuns = within(0, parts.faces);
        if (!faceRuns.empty()) use(gpu_.mesh, gpu_.frameVertexBuffer);
        for (const auto& [first, count] : faceRuns) vkCmdDraw(cmd, count, 1, g.facesFirst + first, 0);
        // The surfaces are not counted in the runs. A layer that has them restarts every frame and
        // is drawn in one step, so tying them to the restart draws them once.
        if (step.restart && g.surfaceTriangleVertices && uploader_.surfaceTriangles.buffer) {
            use(gpu_.mesh, uploader_.surfaceTriangles.buffer);
            vkCmdDraw(cmd, g.surfaceTriangleVertices, 1, 0, 0);
        }
    }
    recordContours(cmd, block, within(contoursFrom, parts.contours));
    // The planes lie between the contours and the lines (a layer with planes is drawn in one step).
    const bool reachesLines = std::any_of(step.runs.begin(), step.runs.end(), [&](const VertexRun& r) {
        return r.from <= linesFrom && linesFrom < r.to;
    });
    if (reachesLines || (step.tail && parts.lines == 0)) recordPlanes(cmd);
    // Drawing lines: hidden behind faces only when asked and there is something to hide them.
    const bool depthTested = lines.facesHideLines && !lines.xray && meshes && gpu_.line.pipeline;
    const PipelineSlot& drawingSlot = depthTested ? gpu_.line : gpu_.overlayLine;
    // The drawing lines begin at vertex 0 of the buffer, so the offsets need no base, unlike those
    // of the faces.
    if (const auto lineRuns = within(linesFrom, parts.lines); !lineRuns.empty() && drawingSlot.pipeline) {
        use(drawingSlot, gpu_.frameVertexBuffer);
        vkCmdSetLineWidth(cmd, lineWidth(lines.lineWidth));
        for (const auto& [first, count] : lineRuns) vkCmdDraw(cmd, count, 1, first, 0);
    }
    // What follows has to lie on top of the whole layer, so a step that does not finish it stops
    // here. Both ways out end the pass.
    if (!step.tail) {
        vkCmdEndRenderPass(cmd);
        return;
    }
    // Guides and boxes on top; without guides the boxes were also drawn with the lines above.
    if ((g.guidesCount > 0 || g.boxesCount > 0) && gpu_.overlayLine.pipeline) {
        use(gpu_.overlayLine, gpu_.frameVertexBuffer);
        if (g.guidesCount > 0) {
            vkCmdSetLineWidth(cmd, lineWidth(lines.guideWidth));
            vkCmdDraw(cmd, g.guidesCount, 1, g.guidesFirst, 0);
        }
        if (g.boxesCount > 0) {
            vkCmdSetLineWidth(cmd, lineWidth(2.0f));
            vkCmdDraw(cmd, g.boxesCount, 1, g.boxesFirst, 0);
        }
    }
    // Surface contours and wireframes by width, then the surface vertices as round points.
    const VkBuffer surfaceLines = uploader_.surfaceLines.buffer;
    if (surfaceLines && !surfaceLineRanges_.empty() && gpu_.overlayLine.pipeline) {
        use(gpu_.overlayLine, surfaceLines);
        for (const SurfaceLineRange& r : surfaceLineRanges_) {
            vkCmdSetLineWidth(cmd, lineWidth(r.width));
            vkCmdDraw(cmd, r.count, 1, r.first, 0);
        }
    }
    // The surface vertices lie in the same buffer after the line vertices, so the draw starts at
    // lineVertices. The block starts from zeros instead of baseBlock, which leaves the attenuation
    // at 0: the points keep their size at any distance, with a setting of 4 giving 8 and one of 40
    // held at 64.
    if (surfaceLines && g.surfaceVertexCount > 0 && gpu_.opaquePoint.pipeline) {
        PointPushConstants pc{};
        glm::mat4 Z(1.0f);
        Z[2][2] = 0.996f;
        const glm::mat4 mvp = Z * frame.mvp;
        std::memcpy(pc.mvp, &mvp[0][0], sizeof pc.mvp);
        pc.pointSize = std::clamp(2.0f * lines.surfaceVertexPointSize, 1.0f, 64.0f);
        pc.roundPoints = 1.0f;
        pc.tint[3] = -1.0f;
        vkCmdBindPipeline(cmd, VK_PIPELINE_BIND_POINT_GRAPHICS, gpu_.opaquePoint.pipeline);
        vkCmdBindVertexBuffers(cmd, 0, 1, &surfaceLines, &offset);
        cmdPushPoint(cmd, gpu_.opaquePoint.layout, pc, &gpu_.pushRing());
        vkCmdDraw(cmd, g.surfaceVertexCount, 1, surfaceLines_.lineVertices, 0);
    }
    vkCmdEndRenderPass(cmd);
}

void SpectatorView::recordContours(VkCommandBuffer cmd, const PointPushConstants& base,
                                   const std::vector<std::pair<std::uint32_t, std::uint32_t>>& runs)
{
    const CloudUploader::ContourBuffer& c = uploader_.contours;
    if (geometry_.contours.empty() || runs.empty()) return;
    // Prefers the line pipeline and falls back to the overlay one if it was not built.
    const PipelineSlot& slot = gpu_.line.pipeline ? gpu_.line : gpu_.overlayLine;
    if (!slot.pipeline || !c.buffer) return;
    static const double noOrigin[3] = {0, 0, 0};
    // Contour vertices are stored relative to their own origin while the frame's matrix expects
    // the cloud's, so the matrix is adjusted for the difference and the buffer stays as it is.
    const glm::mat4 mvp = contourMatrix(frame.mvp, c.origin, selected_ ? selected_->cloudMin : noOrigin);
    PointPushConstants pc = base;
    std::memcpy(pc.mvp, &mvp[0][0], sizeof pc.mvp);
    const VkDeviceSize offset = 0;
    vkCmdBindPipeline(cmd, VK_PIPELINE_BIND_POINT_GRAPHICS, slot.pipeline);
    vkCmdBindVertexBuffers(cmd, 0, 1, &c.buffer, &offset);
    // The ranges' vertices counted one after the other: this frame draws the runs of them, (first, count) in
    // that count, whole segments, since every run ends on an even count.
    std::uint64_t at = 0;
    std::size_t next = 0;
    // Walks ranges and runs together. With ranges of 10 and 6 vertices and a run of 4 from 8, the
    // first range draws 2 vertices from its vertex 8 and the second draws its first 2. A range
    // that no run touches pushes no style.
    for (const ContourRangeDraw& d : geometry_.contours) {
        const std::uint64_t rangeEnd = at + d.count;
        bool styled = false;
        for (std::size_t r = next; r < runs.size() && runs[r].first < rangeEnd; ++r) {
            const std::uint64_t from = runs[r].first, to = from + runs[r].second;
            const std::uint64_t begin = std::max(at, from), end = std::min(rangeEnd, to);
            // A run is left behind only once it ends within this range; one that reaches further
            // is looked at again for the next range. The step comes before the empty check so that
            // finished runs are passed over either way.
            if (to <= rangeEnd) next = r + 1;
            if (begin >= end) continue;
            if (!styled) {
                setVec4(pc.tint, d.tint);
                cmdPushPoint(cmd, slot.layout, pc, &gpu_.pushRing());
                vkCmdSetLineWidth(cmd, wideLines_ ? d.lineWidth : 1.0f);
                styled = true;
            }
            vkCmdDraw(cmd, std::uint32_t(end - begin), 1, d.first + std::uint32_t(begin - at), 0);
        }
        at = rangeEnd;
    }
}

// Blends the line layer over the post image in one pass over all rows, with the line settings of
// postBlock. Without a descriptor set or pipeline nothing is recorded and the post image stays
// without its lines.
void SpectatorView::recordComposite(VkCommandBuffer cmd, VrShared& shared, int width, int height)
{
    const ViewTargets& t = gpu_.targets();
    if (!t.compositeSet) return;
    const PostPushConstants block = postBlock(shared, width, height, true, false);
    const PipelineSlot* slot = postPipeline(true, block);
    if (slot)
        drawFullScreenPass(cmd, gpu_.compositePass, t.compositeFramebuffer, *slot, t.compositeSet, block, width, height,
                           0, height);
}

}  // namespace zelt
