/*
 * Records the draws that lie over the point cloud, from the selection brush to the toast, as one
 * fixed sequence in the frame's command buffer. Most steps build a push block with freshBlock,
 * adjust it, and hand it with a buffer to bindAndDraw; panels and texts go through drawHudMesh and
 * drawHudText, and the markers are recorded directly because they are instanced. Line widths come
 * from the small width functions, which respect the device's limit. The code only reads buffers
 * and counts filled earlier in the frame, and an empty buffer makes its step vanish. Sequence
 * matters wherever draws overlap.
 */
#include "vr/overlay_draws.h"

#include "scene/vr_shared.h"

#include <glm/gtc/matrix_transform.hpp>
#include <glm/gtc/quaternion.hpp>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace zelt {
namespace {

// Zeroes every field but the matrix and the point size, so a caller sets only what differs. The 64
// bytes are the sixteen floats of the matrix.
PointPushConstants freshBlock(const glm::mat4& mvp)
{
    PointPushConstants p{};
    std::memcpy(p.mvp, &mvp[0][0], 64);
    p.pointSize = 1.0f;
    return p;
}

void setTint(PointPushConstants& p, float r, float g, float b, float a)
{
    p.tint[0] = r, p.tint[1] = g, p.tint[2] = b, p.tint[3] = a;
}

// Decides which pipelines are given a line width before drawing. A further line pipeline has to be
// listed here, or bindAndDraw would ignore the width passed for it.
bool isLinePipeline(const VrSession& s, VkPipeline pipeline)
{
    return pipeline == s.opaqueLinePipeline || pipeline == s.overlayLinePipeline || pipeline == s.linePipeline ||
           pipeline == s.hiddenLinePipeline;
}

// Empty or missing buffers are dropped here, which is why many callers pass theirs unchecked. The
// pipeline is bound and the block pushed anew for each draw, so no call relies on what the
// previous one left bound.
void bindAndDraw(VrSession& s, VkCommandBuffer cmd, VkPipeline pipeline, VkPipelineLayout layout, const VrBuffer& buffer,
                 std::uint32_t first, std::uint32_t count, const PointPushConstants& push, float lineWidth)
{
    if (count == 0 || buffer.buffer == VK_NULL_HANDLE) return;
    vkCmdBindPipeline(cmd, VK_PIPELINE_BIND_POINT_GRAPHICS, pipeline);
    if (isLinePipeline(s, pipeline)) vkCmdSetLineWidth(cmd, lineWidth);
    const VkDeviceSize offset = 0;
    vkCmdBindVertexBuffers(cmd, 0, 1, &buffer.buffer, &offset);
    cmdPushPoint(cmd, layout, push, &s.pushRing);
    vkCmdDraw(cmd, count, 1, first, 0);
}

// The model matrix leads straight into the space that viewProjection expects, without
// stageFromCloud, so the panel's size does not follow the cloud's scale.
void drawHudMesh(VrSession& s, VkCommandBuffer cmd, VkPipeline pipeline, VkPipelineLayout layout, const VrBuffer& buffer,
                 const glm::mat4& model, float lineWidth)
{
    PointPushConstants p = freshBlock(s.viewProjection * model);
    p.uiFlatten = 1.0f;
    bindAndDraw(s, cmd, pipeline, layout, buffer, 0, buffer.count, p, lineWidth);
}

// Does not go through bindAndDraw because the text pipeline also needs its descriptor set bound,
// with the layout that the block is then pushed through.
void drawHudText(VrSession& s, VkCommandBuffer cmd, const VrBuffer& buffer, const glm::mat4& model)
{
    if (buffer.count == 0 || buffer.buffer == VK_NULL_HANDLE) return;
    PointPushConstants p = freshBlock(s.viewProjection * model);
    p.uiFlatten = 1.0f;
    vkCmdBindPipeline(cmd, VK_PIPELINE_BIND_POINT_GRAPHICS, s.textPipeline);
    vkCmdBindDescriptorSets(cmd, VK_PIPELINE_BIND_POINT_GRAPHICS, s.textLayout, 0, 1, &s.textDescriptorSet, 0, nullptr);
    const VkDeviceSize offset = 0;
    vkCmdBindVertexBuffers(cmd, 0, 1, &buffer.buffer, &offset);
    cmdPushPoint(cmd, s.textLayout, p, &s.pushRing);
    vkCmdDraw(cmd, buffer.count, 1, 0, 0);
}

// Falls back to lineLayout, which is right for linePipeline. A pass using another pipeline with
// its own layout needs a case here, since the block must be pushed through the layout that belongs
// to the pipeline.
VkPipelineLayout layoutOf(const VrSession& s, VkPipeline pipeline)
{
    if (pipeline == s.overlayLinePipeline) return s.overlayLineLayout;
    if (pipeline == s.hiddenLinePipeline) return s.hiddenLineLayout;
    if (pipeline == s.opaqueLinePipeline) return s.opaqueLineLayout;
    return s.lineLayout;
}


}  // namespace

VrLineWidths drawingLineWidths(float lineThickness, float lineMinPx, bool wideLines, float maxLineWidth)
{
    VrLineWidths w;
    if (!wideLines) return w;
    const float minPx = std::min(std::max(lineMinPx, 1.0f), maxLineWidth);
    w.width = std::min(std::max(lineThickness + 2.0f, minPx), maxLineWidth);
    w.outline = std::min(w.width + 3.0f, maxLineWidth);
    return w;
}

// Vulkan allows no line width but 1.0 unless the wideLines feature is enabled, hence the fixed
// fallback.
float cursorLineWidth(float cursorThickness, bool wideLines, float maxLineWidth)
{
    return wideLines ? std::min(std::max(cursorThickness, 1.0f), maxLineWidth) : 1.0f;
}

float rayLineWidth(bool wideLines, float maxLineWidth) { return wideLines ? std::min(3.0f, maxLineWidth) : 1.0f; }

// The first match wins: a grip drag hides the snap colour, and a snap hides the colour for points
// already placed. The all-zero result equals what freshBlock leaves, so an idle right controller
// is sent the same tint as the left one.
std::array<float, 4> rightControllerTint(const VrSession& s)
{
    if (s.gripDrag.active) return {0.92f, 0.35f, 0.92f, 1.0f};
    if (s.snap.snapped) return {0.15f, 1.0f, 0.3f, 1.0f};
    if (!s.snap.placedPoints.empty()) return {1.0f, 0.92f, 0.0f, 1.0f};
    return {0.0f, 0.0f, 0.0f, 0.0f};
}

// Lists the passes in drawing order, wide ones first, so that each narrower pass lands on top of
// the glow or outline behind it. X-ray returns early and therefore has neither glow nor ghost.
std::vector<VrLinePass> drawingLinePasses(const VrSession& s)
{
    const VrShared& sh = *s.shared;
    const bool wide = s.wideLinesSupported;
    const VrLineWidths w = drawingLineWidths(sh.lineThickness.load(), sh.lineMinPx.load(), wide, s.maxLineWidth);
    const float outlineTint[4] = {0.04f, 0.04f, 0.05f, 1.0f};
    std::vector<VrLinePass> passes;
    auto add = [&](VkPipeline p, float width, const float* tint, bool flatten, float alpha) {
        // The upper limit is applied last, so no pass exceeds maxLineWidth whatever width it asks
        // for. A null tint leaves zeros.
        VrLinePass pass{p, std::min(std::max(width, 1.0f), s.maxLineWidth), {0, 0, 0, 0}, flatten, alpha};
        if (tint) std::copy(tint, tint + 4, pass.tint);
        passes.push_back(pass);
    };
    if (sh.lineXray.load()) {
        if (sh.lineOutline.load()) add(s.overlayLinePipeline, w.outline, outlineTint, true, 0);
        add(s.overlayLinePipeline, w.width, nullptr, true, 0);
        return passes;
    }
    // The glow is made of width alone, so it is left out when lines cannot be wide. For a width of
    // 3.5 and a limit of 16 the two halos are 13.5 and 8.5, the wider one fainter.
    if (sh.lineGlow.load() && wide) {
        add(s.linePipeline, std::min(w.width + 10.0f, s.maxLineWidth), nullptr, false, 0.13f);
        add(s.linePipeline, std::min(w.width + 5.0f, s.maxLineWidth), nullptr, false, 0.27f);
    }
    if (sh.lineOutline.load()) add(s.linePipeline, w.outline, outlineTint, false, 0);
    add(s.linePipeline, w.width, nullptr, false, 0);
    if (sh.lineGhost.load()) {
        const float ghost[4] = {0.55f, 0.66f, 0.9f, 0.5f};
        add(s.hiddenLinePipeline, std::max(w.width - 1.0f, 1.0f), ghost, false, 0);
    }
    return passes;
}

// Records into a command buffer that must already be in a state to accept draws; nothing here
// begins or ends a render pass. Steps may be skipped, but those that remain keep their relative
// order.
void recordOverlayDraws(VrSession& s, VkCommandBuffer cmd)
{
    VrShared& sh = *s.shared;
    const glm::mat4 cloudMvp = s.viewProjection * s.stageFromCloud;
    const float maxW = s.maxLineWidth;
    const bool wide = s.wideLinesSupported;
    const float cursorW = cursorLineWidth(sh.cursorThickness.load(), wide, maxW);
    const float t = float(s.now);
    const float pointSize = s.framePointSize;

    // 1: the point-selection brush volume.
    const VrBrushVolume& brush = s.brush.volume;
    // A shape outside 0..2 means no brush and also guards the index: the buffers hold three shapes
    // for adding, then the same three for erasing, so shape 1 while erasing picks buffer 4.
    if (brush.shape >= 0 && brush.shape <= 2) {
        const VrBuffer& mesh = s.shadedMarkerBuffers[std::size_t((brush.erase ? 3 : 0) + brush.shape)];
        // Applied from right to left: the mesh is stretched by the half extents in its own axes,
        // then turned, then moved to the centre. Rotating before scaling would skew a tilted
        // brush.
        PointPushConstants p = freshBlock(cloudMvp * glm::translate(glm::mat4(1), brush.centre) *
                                          glm::mat4(brush.orientation) * glm::scale(glm::mat4(1), brush.halfExtents));
        bindAndDraw(s, cmd, s.translucentMeshPipeline, s.translucentMeshLayout, mesh, 0, mesh.count, p, 1.0f);
    }

    // 2: the selection overlay over the cloud.
    if (sh.cloudVisible.load() && s.selectionOverlayBuffer.count > 0) {
        // Starts from the session's own block, so every field not set below keeps the value it has
        // there.
        PointPushConstants p = s.basePush;
        p.roundPoints = 1.0f;
        const bool effects = sh.ptSelVrEffects.load() != 0;
        // Swings between 0 and 1 about once a second. With effects off it stays 0, which also
        // removes its share of the size below.
        const float pulse = effects ? 0.5f + 0.5f * std::sin(6.0f * t) : 0.0f;
        // With a point size of 4, no pulse and a multiplier of 1 this gives 10.8 * 0.25 = 2.7. The
        // inner floor of 7 serves small points, and the outer 1.5 holds even at the smallest
        // multiplier.
        p.pointSize = std::max((std::max(2.2f * pointSize + 2.0f, 7.0f) + 2.0f * pulse) *
                                   std::clamp(sh.ptSelOverlayMul.load(), 0.25f, 4.0f) * 0.25f,
                               1.5f);
        if (effects)
            setTint(p, 0.25f + 0.6f * pulse, 0.9f + 0.1f * pulse, 1.0f, 1.0f);
        else
            setTint(p, 0.0f, 0.85f, 1.0f, 1.0f);
        bindAndDraw(s, cmd, s.translucentPointPipeline, s.translucentPointLayout, s.selectionOverlayBuffer, 0,
                    s.selectionOverlayBuffer.count, p, 1.0f);
    }

    // 3: the points under the brush; 4, 5: its outline, then the outline's hidden part.
    if (sh.cloudVisible.load() && s.selectionPreviewBuffer.count > 0) {
        PointPushConstants p = s.basePush;
        p.roundPoints = 1.0f;
        const float pulse7 = 0.5f + 0.5f * std::sin(7.0f * t);
        // For a point size of 2 the floor of 7 applies, and the pulse moves the result between
        // 1.75 and 2.5.
        p.pointSize = std::max(0.25f * (std::max(2.4f * pointSize, 7.0f) + 3.0f * pulse7), 1.5f);
        if (brush.erase)
            setTint(p, 0.95f + 0.05f * pulse7, 0.3f + 0.3f * pulse7, 0.25f + 0.3f * pulse7, 1.0f);
        else
            setTint(p, 0.24f + 0.6f * pulse7, 0.47f + 0.4f * pulse7, 1.0f, 1.0f);
        bindAndDraw(s, cmd, s.translucentPointPipeline, s.translucentPointLayout, s.selectionPreviewBuffer, 0,
                    s.selectionPreviewBuffer.count, p, 1.0f);
    }
    if (s.selectionShapeBuffer.count > 0) {
        PointPushConstants p = freshBlock(cloudMvp);
        bindAndDraw(s, cmd, s.linePipeline, s.lineLayout, s.selectionShapeBuffer, 0, s.selectionShapeBuffer.count, p,
                    cursorW);
        // The same block is used twice: the visible part was drawn with no tint, and only the
        // hidden part gets this half-transparent colour.
        if (brush.erase)
            setTint(p, 1.0f, 0.42f, 0.36f, 0.45f);
        else
            setTint(p, 0.24f, 0.42f, 1.0f, 0.45f);
        bindAndDraw(s, cmd, s.hiddenLinePipeline, s.hiddenLineLayout, s.selectionShapeBuffer, 0,
                    s.selectionShapeBuffer.count, p, wide ? std::min(2.5f, maxW) : 1.0f);
    }

    // 6, 7: the controllers.
    const float cursorSize = sh.cursorSize.load();
    if (s.handValid[0]) {
        PointPushConstants p = freshBlock(s.viewProjection * s.handPose[0] *
                                          glm::scale(glm::mat4(1), glm::vec3(cursorSize)));
        bindAndDraw(s, cmd, s.opaqueLinePipeline, s.opaqueLineLayout, s.controllerBuffers[0], 0,
                    s.controllerBuffers[0].count, p, cursorW);
    }
    if (s.handValid[1]) {
        // The right controller is drawn at the pointer pose, not at handPose[1] as the left one's
        // pattern would suggest.
        PointPushConstants p = freshBlock(s.viewProjection * s.pointerPose *
                                          glm::scale(glm::mat4(1), glm::vec3(cursorSize)));
        const std::array<float, 4> tint = rightControllerTint(s);
        std::copy(tint.begin(), tint.end(), p.tint);
        bindAndDraw(s, cmd, s.opaqueLinePipeline, s.opaqueLineLayout, s.controllerBuffers[1], 0,
                    s.controllerBuffers[1].count, p, cursorW);
    }

    // 8, 9: faces and surfaces, the drawing's tubes.
    bindAndDraw(s, cmd, s.meshPipeline, s.meshLayout, s.faceSurfaceBuffer, 0, s.faceSurfaceBuffer.count,
                freshBlock(cloudMvp), 1.0f);
    bindAndDraw(s, cmd, s.meshPipeline, s.meshLayout, s.lineTubeBuffer, 0, s.lineTubeBuffer.count, freshBlock(cloudMvp),
                1.0f);

    // 10: the drawing's thin lines.
    if (s.drawingLineBuffer.count > 0)
        for (const VrLinePass& pass : drawingLinePasses(s)) {
            PointPushConstants p = freshBlock(cloudMvp);
            p.uiFlatten = pass.flatten ? 1.0f : 0.0f;
            std::copy(pass.tint, pass.tint + 4, p.tint);
            // The pass's alpha travels in a clip field of the block, as a pass has no other use
            // for it here. Only the glow passes send a value other than 0.
            p.clipInfo[1] = pass.alphaMultiplier;
            bindAndDraw(s, cmd, pass.pipeline, layoutOf(s, pass.pipeline), s.drawingLineBuffer, 0,
                        s.drawingLineBuffer.count, p, pass.width);
        }

    // 11: the guides' dashes.
    if (s.guideLineBuffer.count > 0) {
        PointPushConstants p = freshBlock(cloudMvp);
        p.uiFlatten = 1.0f;
        const std::uint32_t rgb = sh.spec2dGuideColor.load();
        // The colour is packed with red in the high byte, so 0xFF8000 becomes 1, 0.502 and 0.
        setTint(p, float((rgb >> 16) & 255) / 255.0f, float((rgb >> 8) & 255) / 255.0f, float(rgb & 255) / 255.0f, 1.0f);
        bindAndDraw(s, cmd, s.overlayLinePipeline, s.overlayLineLayout, s.guideLineBuffer, 0, s.guideLineBuffer.count, p,
                    std::min(std::max(sh.spec2dGuideThick.load(), 1.0f), maxW));
    }

    // 12, 13: the surface overlay.
    if (sh.vrShowSurfOverlay.load()) {
        // Scales clip z after projection and leaves x, y and w alone, so the image stays in place
        // while a depth of 0.5 becomes 0.498. That small offset separates the overlay from
        // geometry at the same depth.
        const glm::mat4 lifted = glm::scale(glm::mat4(1), glm::vec3(1, 1, 0.996f)) * cloudMvp;
        if (s.surfaceEdgeBuffer.count > 0) {
            PointPushConstants p = freshBlock(lifted);
            if (s.surfaceEdgeRanges.empty())
                bindAndDraw(s, cmd, s.linePipeline, s.lineLayout, s.surfaceEdgeBuffer, 0, s.surfaceEdgeBuffer.count, p,
                            1.0f);
            // Does nothing when there are no ranges, in which case the whole buffer has just been
            // drawn at width 1. Otherwise each range is drawn with its own width.
            for (const VrLineRange& r : s.surfaceEdgeRanges)
                bindAndDraw(s, cmd, s.linePipeline, s.lineLayout, s.surfaceEdgeBuffer, r.first, r.count, p,
                            std::min(std::max(r.width, 1.0f), maxW));
        }
        if (s.surfacePointBuffer.count > 0) {
            PointPushConstants p = freshBlock(lifted);
            p.pointSize = std::clamp(sh.vrSurfPtSize.load(), 1.0f, 64.0f);
            p.roundPoints = 1.0f;
            p.tint[3] = -1.0f;
            if (sh.vrSurfPtPersp.load()) {
                p.clipN[0] = std::clamp(sh.vrSurfPtMin.load(), 1.0f, 64.0f);
                // The lower bound is the minimum just stored, so that line must come first. It
                // keeps the clamp valid and the limits in order: a minimum of 10 with a maximum of
                // 4 gives 10 for both.
                p.clipN[1] = std::clamp(sh.vrSurfPtMax.load(), p.clipN[0], 64.0f);
                // Dividing by the frame scale ties the falloff to the cloud's current size: a
                // falloff of 1 at scale 0.5 becomes 2. Both floors keep the result positive and
                // finite.
                p.attenuation = std::max(sh.vrSurfPtFalloff.load(), 0.01f) / std::max(s.frameScale, 0.00001f);
            }
            bindAndDraw(s, cmd, s.opaquePointPipeline, s.opaquePointLayout, s.surfacePointBuffer, 0,
                        s.surfacePointBuffer.count, p, 1.0f);
        }
    }

    // 14: the Edge Finder's projected points.
    {
        PointPushConstants p = freshBlock(cloudMvp);
        p.pointSize = std::max(1.15f * pointSize, 2.0f);
        p.attenuation = sh.pointAtten.load();
        p.roundPoints = 1.0f;
        p.tint[3] = -1.0f;
        // The count is kept apart from the buffer's own, and taking the smaller keeps the draw
        // within what the buffer holds.
        bindAndDraw(s, cmd, s.opaquePointPipeline, s.opaquePointLayout, s.edgePointBuffer, 0,
                    std::min(std::uint32_t(s.edgeProjectedDrawCount), s.edgePointBuffer.count), p, 1.0f);
    }

    // 15, 16: the lines and points the desktop's mesh edit mode hands over.
    const float lineW = drawingLineWidths(sh.lineThickness.load(), sh.lineMinPx.load(), wide, maxW).width;
    if (s.sharedLineBuffer.count > 0) {
        PointPushConstants p = freshBlock(cloudMvp);
        p.pointSize = 1.0f;
        p.uiFlatten = 1.0f;
        p.tint[3] = 0.0f;
        bindAndDraw(s, cmd, s.overlayLinePipeline, s.overlayLineLayout, s.sharedLineBuffer, 0, s.sharedLineBuffer.count,
                    p, std::min(std::max(lineW + 1.5f, 1.0f), maxW));
    }
    if (s.sharedPointBuffer.count > 0) {
        // A slightly stronger depth offset than the surface overlay's: 0.5 becomes 0.4975.
        PointPushConstants p = freshBlock(glm::scale(glm::mat4(1), glm::vec3(1, 1, 0.995f)) * cloudMvp);
        p.pointSize = 9.0f;
        p.roundPoints = 1.0f;
        p.tint[3] = -1.0f;
        bindAndDraw(s, cmd, s.opaquePointPipeline, s.opaquePointLayout, s.sharedPointBuffer, 0, s.sharedPointBuffer.count,
                    p, 1.0f);
    }

    // 17: the Edge Finder's preview lines.
    {
        PointPushConstants line = freshBlock(cloudMvp);
        line.uiFlatten = 1.0f;
        bindAndDraw(s, cmd, s.overlayLinePipeline, s.overlayLineLayout, s.edgeLineBuffer, 0,
                    std::min(std::uint32_t(s.edgePreviewVertexCount), s.edgeLineBuffer.count), line,
                    std::min(std::max(1.0f + sh.lineThickness.load(), 1.0f), maxW));
    }

    // 18, 19: the drawing tool's preview as tubes and thin lines; 20: the work plane's grid.
    bindAndDraw(s, cmd, s.meshPipeline, s.meshLayout, s.tubeBuffer, 0, s.tubeBuffer.count, freshBlock(cloudMvp), 1.0f);
    // Uses the drawing's own line width, so the preview matches the thickness the finished line
    // will have.
    bindAndDraw(s, cmd, s.linePipeline, s.lineLayout, s.extraLineBuffer, 0, s.extraLineBuffer.count, freshBlock(cloudMvp),
                std::min(std::max(lineW, 1.0f), maxW));
    bindAndDraw(s, cmd, s.opaqueLinePipeline, s.opaqueLineLayout, s.planeGridBuffer, 0, s.planeGridBuffer.count,
                freshBlock(cloudMvp), std::min(std::max(sh.planeGridThick.load(), 1.0f), maxW));

    // 21: the dimensions' lines; 22: the protractor over everything.
    const float dimensionW = wide ? std::min(maxW, 2.0f) : 1.0f;
    bindAndDraw(s, cmd, s.opaqueLinePipeline, s.opaqueLineLayout, s.dimensionLineBuffer, 0, s.dimensionLineBuffer.count,
                freshBlock(cloudMvp), dimensionW);
    if (s.markLineBuffer.count > 0) {
        PointPushConstants p = freshBlock(cloudMvp);
        p.uiFlatten = 1.0f;
        // Three times the dimension width, so 6 with wide lines if the device allows that much.
        bindAndDraw(s, cmd, s.overlayLinePipeline, s.overlayLineLayout, s.markLineBuffer, 0, s.markLineBuffer.count, p,
                    std::min(std::max(3.0f * dimensionW, 1.0f), maxW));
    }

    // 23: markers, one instanced draw per marker shape.
    if (s.markerInstanceBuffer.count > 0 && s.markerPipeline != VK_NULL_HANDLE) {
        PointPushConstants p = freshBlock(cloudMvp);
        p.uiFlatten = 1.0f;
        vkCmdBindPipeline(cmd, VK_PIPELINE_BIND_POINT_GRAPHICS, s.markerPipeline);
        cmdPushPoint(cmd, s.markerLayout, p, &s.pushRing);
        // This order has to match the grouping in the instance buffer, because markerRanges is
        // indexed by the same shape number.
        const VrBuffer* meshes[3] = {&s.sphereBuffer, &s.cubeMarkerBuffer, &s.pyramidMarkerBuffer};
        for (std::size_t shape = 0; shape < 3; ++shape) {
            const VrLineRange& range = s.markerRanges[shape];
            const VrBuffer& mesh = *meshes[shape];
            if (range.count == 0 || mesh.buffer == VK_NULL_HANDLE) continue;
            const VkBuffer buffers[2] = {mesh.buffer, s.markerInstanceBuffer.buffer};
            const VkDeviceSize offsets[2] = {0, 0};
            vkCmdBindVertexBuffers(cmd, 0, 2, buffers, offsets);
            // The range counts instances, not vertices: with five spheres before two cubes, the
            // cube draw has first 5 and count 2. Both buffers are bound at offset 0, and the first
            // instance alone selects the group.
            vkCmdDraw(cmd, mesh.count, range.count, 0, range.first);
        }
    }

    // 24: panels and texts: the wrist HUD, the hand menu, the ray, the rings, the controller guide, the length
    // readout, the dimensions', notes' and protractor's texts, the toast.
    drawHudMesh(s, cmd, s.overlayMeshPipeline, s.overlayMeshLayout, s.wristPanelBuffer, s.wristHud, 1.0f);
    // Each text follows its panel with the same pose, so that it lies on the panel and moves with
    // it.
    drawHudText(s, cmd, s.wristPanelTextBuffer, s.wristHud);
    drawHudMesh(s, cmd, s.overlayMeshPipeline, s.overlayMeshLayout, s.handMenuBuffer, s.panels.handMenu, 1.0f);
    drawHudText(s, cmd, s.handMenuTextBuffer, s.panels.handMenu);
    // The identity model means the ray's vertices are already in the space viewProjection takes.
    drawHudMesh(s, cmd, s.overlayLinePipeline, s.overlayLineLayout, s.rayBuffer, glm::mat4(1), rayLineWidth(wide, maxW));
    drawHudMesh(s, cmd, s.overlayMeshPipeline, s.overlayMeshLayout, s.radialBuffer, s.panels.radial, 1.0f);
    drawHudText(s, cmd, s.radialTextBuffer, s.panels.radial);
    drawHudMesh(s, cmd, s.overlayMeshPipeline, s.overlayMeshLayout, s.guidePanelBuffer, s.panels.guide, 1.0f);
    drawHudText(s, cmd, s.guideTextBuffer, s.panels.guide);
    drawHudMesh(s, cmd, s.overlayMeshPipeline, s.overlayMeshLayout, s.smallPanelBuffer, s.readoutPose, 1.0f);
    drawHudText(s, cmd, s.smallPanelTextBuffer, s.readoutPose);
    for (const VrBuffer* texts : {&s.dimensionTextBuffer, &s.labelTextBuffer, &s.angleTextBuffer})
        drawHudText(s, cmd, *texts, glm::mat4(1));
    // The text decides for both draws, so no empty toast panel is shown.
    if (s.toastTextBuffer.count > 0) {
        drawHudMesh(s, cmd, s.overlayMeshPipeline, s.overlayMeshLayout, s.toastQuadBuffer, s.toastPlacement, 1.0f);
        drawHudText(s, cmd, s.toastTextBuffer, s.toastPlacement);
    }
}

}  // namespace zelt
