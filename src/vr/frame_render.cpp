/*
 * Records one stereo frame and turns it into a composition layer. For each eye, renderFrame
 * acquires a swapchain image, rebuilds the matrices and base push constants held in the session,
 * selects the cloud runs to draw, fills the scene pass with cloud and overlays, then runs a post
 * pass that writes the swapchain image. The first eye may also be scaled down into a host-readable
 * buffer for the desktop. Both eyes share one command buffer and one submission, and the function
 * blocks on its fence, which is what lets the next frame reuse the command buffer and push ring.
 * Desktop settings arrive through VrShared as atomics, with the gradient presets and the mirror
 * pixels under mutexes.
 */
#include "vr/frame_render.h"

#include "cloud/loaded_octree.h"
#include "render/desktop_view.h"
#include "render/line_geometry.h"
#include "render/point_pipeline.h"
#include "scene/vr_shared.h"
#include "vr/frame_loop.h"
#include "vr/overlay_draws.h"
#include "vr/xr_layer.h"

#include <glm/gtc/matrix_transform.hpp>
#include <glm/gtc/quaternion.hpp>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <mutex>

namespace zelt {
namespace {

using Clock = std::chrono::steady_clock;

// Push-constant block of the post pass, copied byte for byte, so member order and size have to
// match what the shader declares. It holds 28 floats, 112 bytes; the assert below catches a member
// added on this side alone. Switches are floats, 0 or 1.
struct PostPushConstants {
    float resolution[2];
    float edlStrength, edlRadius, enableEDL, enableSSAO, ssaoStrength, ssaoRadius, enableSSNE, enableSobel,
        enableGapFill, gapFillRadius, enableCurv, curvStrength, curvRadius, depthScale;
    float projA[4], projB[4];
    float gapInterp, gapLocalShade, gapPullPush, keepAlpha;
};
static_assert(sizeof(PostPushConstants) == kPostPushBytes);

void setMatrix(float out[16], const glm::mat4& m) { std::memcpy(out, &m[0][0], 64); }

// Puts one slab into a copy of the base push. Setting clipN[3] to 1 marks the slab as active, as
// the section setting in buildBasePush does. clipInfo[2] and [3] stay untouched because they carry
// brightness and contrast.
void applyClipSlab(PointPushConstants& push, const ClipSlab& slab)
{
    push.clipN[0] = slab.normal.x, push.clipN[1] = slab.normal.y, push.clipN[2] = slab.normal.z, push.clipN[3] = 1;
    push.clipInfo[0] = slab.offset;
    push.clipInfo[1] = slab.halfThickness;
}

// Moves a one-mip, one-layer colour image between layouts with the widest stage and access masks,
// so it fits every use in the mirror copy without per-case tuning. Passing UNDEFINED as the old
// layout discards the contents, which suits only an image about to be overwritten.
void imageLayoutBarrier(VkCommandBuffer cmd, VkImage image, VkImageLayout from, VkImageLayout to)
{
    auto b = gpu::vkStruct<VkImageMemoryBarrier>(VK_STRUCTURE_TYPE_IMAGE_MEMORY_BARRIER);
    b.srcAccessMask = b.dstAccessMask = VK_ACCESS_MEMORY_READ_BIT | VK_ACCESS_MEMORY_WRITE_BIT;
    b.oldLayout = from;
    b.newLayout = to;
    b.srcQueueFamilyIndex = b.dstQueueFamilyIndex = VK_QUEUE_FAMILY_IGNORED;
    b.image = image;
    b.subresourceRange = {VK_IMAGE_ASPECT_COLOR_BIT, 0, 1, 0, 1};
    vkCmdPipelineBarrier(cmd, VK_PIPELINE_STAGE_ALL_COMMANDS_BIT, VK_PIPELINE_STAGE_ALL_COMMANDS_BIT, 0, 0, nullptr, 0,
                         nullptr, 1, &b);
}

// The shared cloud setting of the frame, read once.
struct CloudLook {
    bool octa, round, splat, visible, intensity, splatDensity, lod, section;
    int ramp, sectionAxis;
    float atten, brightness, contrast, lodDetail, splatScale, sectionPos, sectionThickness;
    std::uint32_t bg;
};

// Takes one snapshot for the whole frame, so both eyes draw with the same values even if the
// desktop changes a setting between them. Each atomic is loaded on its own, and values are stored
// as they come; ranges are enforced where they are used.
CloudLook readLook(const VrShared& sh)
{
    CloudLook l{};
    l.octa = sh.octaPoints.load() != 0, l.round = sh.roundPoints.load() != 0, l.splat = sh.splatPoints.load() != 0;
    l.visible = sh.cloudVisible.load() != 0, l.intensity = sh.intensityColor.load() != 0;
    l.splatDensity = sh.splatDensity.load() != 0, l.lod = sh.lodCulling.load() != 0;
    l.section = sh.sectionEnabled.load() != 0;
    l.ramp = sh.intensityRamp.load(), l.sectionAxis = sh.sectionAxis.load();
    l.atten = sh.pointAtten.load(), l.brightness = sh.brightness.load(), l.contrast = sh.contrast.load();
    l.lodDetail = sh.lodDetail.load(), l.splatScale = sh.splatScale.load();
    l.sectionPos = sh.sectionPosM.load(), l.sectionThickness = sh.sectionThickness.load();
    l.bg = std::uint32_t(sh.bgColor.load());
    return l;
}

// Rebuilds the push constants from zero for the current eye. It needs s.viewProjection to be set
// already, and it wipes whatever drawCloud wrote into basePush for the eye before.
void buildBasePush(VrSession& s, const CloudLook& look)
{
    PointPushConstants& p = s.basePush;
    p = PointPushConstants{};
    setMatrix(p.mvp, s.viewProjection * s.stageFromCloud);
    p.pointSize = s.framePointSize;
    p.attenuation = look.atten;
    p.clipInfo[2] = std::clamp(look.brightness, -0.5f, 0.5f);
    // Contrast is stored as an offset from 1, so a zeroed field is neutral: a setting of 1.0 gives
    // 0, and the clamped range 0.2 to 3 becomes -0.8 to 2.
    p.clipInfo[3] = std::clamp(look.contrast, 0.2f, 3.0f) - 1.0f;
    // The single axis-aligned section applies only when there are no slabs, since both use the
    // same clip fields. Its position counts from the cloud's lower bound: with a bound of 10 and a
    // position of 2.5 the centre lies at 12.5. The 0.01 floor keeps a zero thickness from
    // selecting nothing.
    if (look.section && s.clipSlabs.empty()) {
        const int axis = std::clamp(look.sectionAxis, 0, 2);
        p.clipN[axis] = 1.0f;
        p.clipN[3] = 1.0f;
        p.clipInfo[0] = (s.cloud ? s.cloud->boundsMin[axis] : 0.0f) + look.sectionPos;
        p.clipInfo[1] = std::max(0.5f * look.sectionThickness, 0.01f);
    }
    // The colour mode travels as a negative number: -1 without intensity colouring, otherwise
    // -(ramp + 2). Ramp 0 gives -2, and 5 or more gives -7, the value for ramps whose colours are
    // sent along in grad.
    p.tint[3] = look.intensity ? -(float(std::min(std::max(look.ramp, 0), 5)) + 2.0f) : -1.0f;
    if (look.intensity && look.ramp >= 5) {
        std::vector<ColourStop> stops;
        {
            std::lock_guard lock(s.shared->rampMutex);
            const auto& presets = s.shared->gradientPresets;
            // Ramps from 5 up index the shared presets, so ramp 7 means preset 2. An index past
            // the end falls back to the first preset. The lock covers just the copy of the stops;
            // packing happens after it is released.
            const std::size_t n = std::size_t(look.ramp - 5);
            if (!presets.empty()) stops = presets[n < presets.size() ? n : 0].stops;
        }
        // Without presets, or with a preset that has no stops, a plain two-stop ramp from zeros to
        // ones takes over, so packColourRamp does not get an empty list.
        if (stops.empty()) stops = {{0, 0, 0, 0}, {1, 1, 1, 1}};
        const auto packed = packColourRamp(stops);
        for (int i = 0; i < 6; ++i)
            for (int c = 0; c < 4; ++c) p.grad[i][c] = packed[std::size_t(i)][c];
    }
}

// Draws one run, sizing its points by their spacing when density sizing is on and the spacing is
// known. The push is taken by value, so the size set for this run does not leak into the caller's
// copy.
void drawCloudRange(VrSession& s, VkCommandBuffer cmd, VkPipelineLayout layout, PointPushConstants push,
                    const VrDrawRange& range, const CloudLook& look, const VrEye& eye)
{
    if (look.splatDensity && range.spacing > 0) {
        const float worldScale = glm::length(glm::vec3(s.stageFromCloud[0]));
        // Pixels covered by one unit at distance 1. The absolute value is needed because the
        // projection's y flip makes this element negative. With a factor of 1 and a height of 2000
        // it is 1000 pixels, so a spacing of 0.01 at unit world and splat scale gives an
        // attenuation of 10.
        const float focalPx = std::fabs(s.projection[1][1]) * float(eye.height) * 0.5f;
        push.pointSize = 1.0f;
        push.attenuation = worldScale * range.spacing * focalPx * std::clamp(look.splatScale, 0.1f, 8.0f);
        cmdPushPoint(cmd, layout, push, &s.pushRing);
    }
    vkCmdDraw(cmd, range.pointCount, 1, range.firstPoint, 0);
}

// Draws s.drawRanges either as instanced octahedra or as point primitives, so the ranges and
// basePush must already belong to this eye. A push holds one slab at a time, so several slabs mean
// the runs are drawn once per slab and the picture is their union.
void drawCloud(VrSession& s, VkCommandBuffer cmd, const CloudLook& look, const VrEye& eye)
{
    if (s.cloudPointCount == 0) return;
    if (look.octa) {
        PointPushConstants push = s.basePush;
        // Octahedra have a geometric size instead of a pixel size: a point size of 2 becomes
        // 0.003, and the 0.0006 floor takes over below 0.4.
        push.pointSize = std::max(s.framePointSize * 0.0015f, 0.0006f);
        vkCmdBindPipeline(cmd, VK_PIPELINE_BIND_POINT_GRAPHICS, s.octaPipeline);
        const VkBuffer buffers[2] = {s.octahedronBuffer.buffer, s.cloudBuffer.buffer};
        const VkDeviceSize offsets[2] = {0, 0};
        vkCmdBindVertexBuffers(cmd, 0, 2, buffers, offsets);
        auto drawAll = [&] {
            // One octahedron is 24 vertices, eight triangles, and each cloud point is an instance.
            // A run therefore maps to the instance count and first instance, not to the vertex
            // range as in the point path.
            for (const VrDrawRange& r : s.drawRanges) vkCmdDraw(cmd, 24, r.pointCount, 0, r.firstPoint);
        };
        if (s.clipSlabs.empty()) {
            cmdPushPoint(cmd, s.octaLayout, push, &s.pushRing);
            drawAll();
        } else {
            for (const ClipSlab& slab : s.clipSlabs) {
                applyClipSlab(push, slab);
                cmdPushPoint(cmd, s.octaLayout, push, &s.pushRing);
                drawAll();
            }
        }
        return;
    }
    // Splats win over round points when both are on. The value goes into basePush before the
    // copies below are made, so each slab's push inherits it.
    s.basePush.roundPoints = look.splat ? 2.0f : (look.round ? 1.0f : 0.0f);
    const VkPipeline pipeline = look.splat ? s.blendPointPipeline : s.opaquePointPipeline;
    const VkPipelineLayout layout = look.splat ? s.blendPointLayout : s.opaquePointLayout;
    vkCmdBindPipeline(cmd, VK_PIPELINE_BIND_POINT_GRAPHICS, pipeline);
    const VkDeviceSize offset = 0;
    vkCmdBindVertexBuffers(cmd, 0, 1, &s.cloudBuffer.buffer, &offset);
    auto drawAll = [&](const PointPushConstants& push) {
        cmdPushPoint(cmd, layout, push, &s.pushRing);
        for (const VrDrawRange& r : s.drawRanges) drawCloudRange(s, cmd, layout, push, r, look, eye);
    };
    if (s.clipSlabs.empty()) {
        drawAll(s.basePush);
    } else {
        for (const ClipSlab& slab : s.clipSlabs) {
            PointPushConstants push = s.basePush;
            applyClipSlab(push, slab);
            drawAll(push);
        }
    }
}

// Runs after the eye's scene pass has ended and writes the acquired swapchain image. It reads
// s.projection, so it has to be recorded before the loop moves on to the next eye.
void recordPostPass(VrSession& s, VkCommandBuffer cmd, const VrEye& eye)
{
    const VrShared& sh = *s.shared;
    auto begin = gpu::vkStruct<VkRenderPassBeginInfo>(VK_STRUCTURE_TYPE_RENDER_PASS_BEGIN_INFO);
    begin.renderPass = s.postPass;
    begin.framebuffer = eye.postFramebuffers[eye.acquiredImage];
    begin.renderArea = {{0, 0}, {eye.width, eye.height}};
    vkCmdBeginRenderPass(cmd, &begin, VK_SUBPASS_CONTENTS_INLINE);
    const VkViewport viewport{0, 0, float(eye.width), float(eye.height), 0, 1};
    const VkRect2D scissor{{0, 0}, {eye.width, eye.height}};
    vkCmdSetViewport(cmd, 0, 1, &viewport);
    vkCmdSetScissor(cmd, 0, 1, &scissor);
    vkCmdBindPipeline(cmd, VK_PIPELINE_BIND_POINT_GRAPHICS, s.postPipeline);
    vkCmdBindDescriptorSets(cmd, VK_PIPELINE_BIND_POINT_GRAPHICS, s.postLayout, 0, 1, &eye.postDescriptorSet, 0,
                            nullptr);
    auto on = [](const std::atomic<std::uint8_t>& flag) { return flag.load() ? 1.0f : 0.0f; };
    // Value-initialised, so keepAlpha, which is not assigned below, is sent as 0.
    PostPushConstants p{};
    p.resolution[0] = float(eye.width), p.resolution[1] = float(eye.height);
    p.edlStrength = sh.edlStrength.load(), p.edlRadius = sh.edlRadius.load();
    p.enableEDL = on(sh.edlEnabled), p.enableSSAO = on(sh.ssaoEnabled);
    p.ssaoStrength = sh.ssaoStrength.load(), p.ssaoRadius = sh.ssaoRadius.load();
    p.enableSSNE = on(sh.ssneEnabled), p.enableSobel = on(sh.sobelEnabled), p.enableGapFill = on(sh.gapFill);
    p.gapFillRadius = std::clamp(sh.gapFillRadius.load(), 1.0f, 64.0f);
    p.enableCurv = on(sh.curvEnabled);
    p.curvStrength = std::clamp(sh.curvStrength.load(), 0.0f, 3.0f);
    p.curvRadius = std::clamp(sh.curvRadius.load(), 1.0f, 16.0f);
    p.depthScale = 1.0f;
    const glm::mat4& m = s.projection;
    // Passes the projection's scale, offset and depth terms, the elements needed to turn a depth
    // sample back into a view-space position. They have to come from the same matrix that drew the
    // depth.
    p.projA[0] = m[0][0], p.projA[1] = m[1][1], p.projA[2] = m[2][0], p.projA[3] = m[2][1];
    p.projB[0] = m[2][2], p.projB[1] = m[2][3], p.projB[2] = m[3][2], p.projB[3] = m[3][3];
    p.gapInterp = on(sh.gapFillInterp), p.gapLocalShade = on(sh.gapFillLocalShade);
    vkCmdPushConstants(cmd, s.postLayout, VK_SHADER_STAGE_FRAGMENT_BIT, 0, kPostPushBytes, &p);
    vkCmdDraw(cmd, 3, 1, 0, 0);
    vkCmdEndRenderPass(cmd);
}

// Scales the finished eye image into the corner of mirrorImage and copies that part into the host
// buffer. The size is left in s.mirrorCopyWidth and s.mirrorCopyHeight, which renderFrame uses
// after the fence to know how many bytes to read.
void recordMirrorCopy(VrSession& s, VkCommandBuffer cmd, const VrEye& eye)
{
    std::uint32_t w = 0, h = 0;
    mirrorCopyExtent(s.shared->mirrorRequestWidth.load(), s.mirrorWidth, s.mirrorHeight, w, h);
    s.mirrorCopyWidth = w, s.mirrorCopyHeight = h;
    const VkImage image = eye.swapchainImages[eye.acquiredImage];
    imageLayoutBarrier(cmd, image, VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL, VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL);
    // The old mirror contents can be dropped because the blit overwrites the whole w by h area
    // that is copied out afterwards.
    imageLayoutBarrier(cmd, s.mirrorImage, VK_IMAGE_LAYOUT_UNDEFINED, VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL);
    VkImageBlit blit{};
    blit.srcSubresource = blit.dstSubresource = {VK_IMAGE_ASPECT_COLOR_BIT, 0, 0, 1};
    blit.srcOffsets[1] = {std::int32_t(eye.width), std::int32_t(eye.height), 1};
    blit.dstOffsets[1] = {std::int32_t(w), std::int32_t(h), 1};
    vkCmdBlitImage(cmd, image, VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL, s.mirrorImage,
                   VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL, 1, &blit, VK_FILTER_LINEAR);
    // The swapchain image goes back to the colour attachment layout because OpenXR expects a
    // colour image in that layout when it is released.
    imageLayoutBarrier(cmd, image, VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL, VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL);
    imageLayoutBarrier(cmd, s.mirrorImage, VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL, VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL);
    // Row length and image height stay 0, which means tightly packed rows. The reader depends on
    // this when it copies width x height x 4 bytes in one block.
    VkBufferImageCopy copy{};
    copy.imageSubresource = {VK_IMAGE_ASPECT_COLOR_BIT, 0, 0, 1};
    copy.imageExtent = {w, h, 1};
    vkCmdCopyImageToBuffer(cmd, s.mirrorImage, VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL, s.mirrorBuffer, 1, &copy);
    // Waiting on a fence does not by itself make device writes visible to the CPU; this barrier
    // makes the transfer's result available to host reads.
    auto toHost = gpu::vkStruct<VkBufferMemoryBarrier>(VK_STRUCTURE_TYPE_BUFFER_MEMORY_BARRIER);
    toHost.srcAccessMask = VK_ACCESS_TRANSFER_WRITE_BIT;
    toHost.dstAccessMask = VK_ACCESS_HOST_READ_BIT;
    toHost.srcQueueFamilyIndex = toHost.dstQueueFamilyIndex = VK_QUEUE_FAMILY_IGNORED;
    toHost.buffer = s.mirrorBuffer;
    toHost.size = VK_WHOLE_SIZE;
    vkCmdPipelineBarrier(cmd, VK_PIPELINE_STAGE_TRANSFER_BIT, VK_PIPELINE_STAGE_HOST_BIT, 0, 0, nullptr, 1, &toHost, 0,
                         nullptr);
}

}  // namespace

// Decodes one sRGB channel in 0 to 1: a straight line near black and a power curve above it. An
// input of 0.5 gives about 0.214.
float srgbToLinear(float x) { return x <= 0.04045f ? x / 12.92f : std::pow((x + 0.055f) / 1.055f, 2.4f); }

glm::mat4 xrViewMatrix(const XrPosef& pose)
{
    // glm's constructor takes w first, while the OpenXR struct stores x, y, z, w, so the order
    // here matters.
    const glm::quat q(pose.orientation.w, pose.orientation.x, pose.orientation.y, pose.orientation.z);
    const glm::mat4 model =
        glm::translate(glm::mat4(1), glm::vec3(pose.position.x, pose.position.y, pose.position.z)) * glm::mat4_cast(q);
    return glm::inverse(model);
}

// The angles are signed, with left and down normally negative, so d - u is negative and flips y.
// Clip w is the distance in front of the eye; a point at n comes out at depth 0 and one at f at
// depth 1. The angles must span a non-zero width and height, and f must differ from n.
glm::mat4 xrProjectionMatrix(const XrFovf& fov, float n, float f)
{
    const float l = std::tan(fov.angleLeft), r = std::tan(fov.angleRight), u = std::tan(fov.angleUp),
                d = std::tan(fov.angleDown);
    glm::mat4 m(0.0f);
    m[0][0] = 2.0f / (r - l);
    m[1][1] = 2.0f / (d - u);
    m[2][0] = (r + l) / (r - l);
    m[2][1] = (d + u) / (d - u);
    m[2][2] = -f / (f - n);
    m[2][3] = -1.0f;
    m[3][2] = -(n * f) / (f - n);
    return m;
}

// Walks the nodes once, dropping those outside the view or too small, and joins neighbours into
// runs to save draw calls. Joining works only between nodes whose point ranges follow each other
// in list order. A dropped node breaks a run by itself, because the next node's first point no
// longer meets the run's end.
void lodDrawRanges(const std::vector<LoadedNode>& nodes, const glm::mat4& mvp, const glm::vec3& eye, float lodDetail,
                   std::vector<VrDrawRange>& out)
{
    out.clear();
    // These are the rows of mvp, gathered across glm's columns. Adding them to or subtracting them
    // from the w row gives the side planes in cloud coordinates. r2 alone is the near plane
    // because depth starts at 0. There is no far plane, and the planes are not normalised since
    // only the sign is tested.
    const glm::vec4 r0(mvp[0][0], mvp[1][0], mvp[2][0], mvp[3][0]), r1(mvp[0][1], mvp[1][1], mvp[2][1], mvp[3][1]),
        r2(mvp[0][2], mvp[1][2], mvp[2][2], mvp[3][2]), r3(mvp[0][3], mvp[1][3], mvp[2][3], mvp[3][3]);
    const glm::vec4 planes[5] = {r3 + r0, r3 - r0, r3 + r1, r3 - r1, r2};
    // Smallest accepted ratio of node edge to distance. Detail 1 gives 0.25, so a node with edge 1
    // is dropped beyond distance 4; detail 2 gives 0.125 and moves that to 8.
    const float threshold = 0.25f / std::clamp(lodDetail, 0.2f, 4.0f);
    bool open = false;
    VrDrawRange run;
    float smallest = 0, largest = 0;
    auto emit = [&] {
        if (!open) return;
        // The geometric mean of the extremes stays within a factor of about 1.12 of each spacing
        // in the run. Zero marks an unknown spacing and turns density sizing off for the run.
        run.spacing = smallest > 0 && largest > 0 ? std::sqrt(smallest * largest) : 0.0f;
        out.push_back(run);
        open = false;
    };
    for (const LoadedNode& node : nodes) {
        const glm::vec3 lo(node.min[0], node.min[1], node.min[2]);
        bool outside = false;
        for (const glm::vec4& p : planes) {
            // The cube corner lying furthest along the plane's normal. If even this corner is
            // behind the plane, the whole cube is; a cube that merely straddles a plane is kept.
            const glm::vec3 far = lo + glm::vec3(p.x > 0 ? node.size : 0, p.y > 0 ? node.size : 0, p.z > 0 ? node.size : 0);
            if (p.x * far.x + p.y * far.y + p.z * far.z + p.w < 0) {
                outside = true;
                break;
            }
        }
        if (outside) continue;
        // Level 0 skips the size test, so a coarse version of the cloud remains however far away
        // it is.
        if (node.level > 0) {
            // Distance to the closest point of the cube. It is 0 when the eye is inside, in which
            // case the node is kept and the division is avoided.
            const glm::vec3 nearest = glm::clamp(eye, lo, lo + glm::vec3(node.size));
            const float d = glm::length(eye - nearest);
            if (d > 0 && node.size / d < threshold) continue;
        }
        const float sp = node.spacing;
        // The 1.25 limit compares against the run's extremes, not the last node. With spacings
        // 1.0, 1.2 and 1.3 the third starts a new run, since 1.3 / 1.0 is too much, so small steps
        // cannot add up to a large drift.
        if (open && run.firstPoint + run.pointCount == node.first && sp > 0 && smallest > 0 &&
            std::max(sp, largest) / std::min(sp, smallest) <= 1.25f) {
            run.pointCount += node.count;
            smallest = std::min(smallest, sp);
            largest = std::max(largest, sp);
            continue;
        }
        emit();
        run = VrDrawRange{node.first, node.count, 0};
        smallest = largest = sp;
        open = true;
    }
    // Closes the last run; with no accepted node nothing is open and the output stays empty.
    emit();
}

// Works in whole microseconds, so 30 Hz gives 33333 and 120 Hz gives 8333. A rate of zero or less
// counts as once a second, which also avoids dividing by zero.
bool mirrorIsDue(Clock::time_point now, Clock::time_point lastCopy, int mirrorHz)
{
    const std::int64_t intervalUs = 1000000 / std::clamp(mirrorHz, 1, 120);
    return std::chrono::duration_cast<std::chrono::nanoseconds>(now - lastCopy).count() >= intervalUs * 1000;
}

// Keeps the mirror's aspect ratio: a request of 800 on a 2000 x 2200 mirror gives 800 x 880, and a
// request of 30 is raised to 64. The upper clamp bound is at least 64 because std::clamp needs
// ordered bounds; the min afterwards brings a narrower mirror back to its real width. The 64-bit
// product avoids overflow.
void mirrorCopyExtent(int requestedWidth, std::uint32_t mirrorWidth, std::uint32_t mirrorHeight, std::uint32_t& w,
                      std::uint32_t& h)
{
    w = requestedWidth >= 1 ? std::uint32_t(std::clamp<std::int64_t>(requestedWidth, 64, std::max<std::uint32_t>(mirrorWidth, 64)))
                            : mirrorWidth;
    w = std::min(w, mirrorWidth);
    h = std::max<std::uint32_t>(1, std::uint32_t(std::uint64_t(w) * mirrorHeight / std::max<std::uint32_t>(1, mirrorWidth)));
}

// Runs a frame from recording to waiting. With no eyes or no command buffer it returns without
// adding a layer. The caller must have filled s.views for this frame, and the pointer added to
// layers refers to session members, which have to stay unchanged until the frame has been ended.
void renderFrame(VrSession& s, std::vector<const XrCompositionLayerBaseHeader*>& layers)
{
    if (s.eyes.empty() || s.frameCommandBuffer == VK_NULL_HANDLE) return;
    VrShared& sh = *s.shared;
    const Clock::time_point start = Clock::now();
    if (!s.lastMirrorSet) {
        // Pretends the last copy was 100 ms ago, so at 10 Hz or more the first frame already fills
        // the mirror.
        s.lastMirrorTime = start - std::chrono::milliseconds(100);
        s.lastMirrorSet = true;
    }
    s.mirrorDue = mirrorIsDue(start, s.lastMirrorTime, sh.mirrorHz.load());
    s.mirrorCopyWidth = s.mirrorWidth, s.mirrorCopyHeight = s.mirrorHeight;
    s.clipSlabs = collectClipSlabs(sh);
    if (s.clipSlabs.size() > 8) s.clipSlabs.resize(8);
    const CloudLook look = readLook(sh);

    s.frameStartTime = start;
    VkCommandBuffer cmd = s.frameCommandBuffer;
    // Resetting is allowed here because the previous call waited for its submission to finish. The
    // push ring is reset once for both eyes, as they share it.
    vkResetCommandBuffer(cmd, 0);
    auto begin = gpu::vkStruct<VkCommandBufferBeginInfo>(VK_STRUCTURE_TYPE_COMMAND_BUFFER_BEGIN_INFO);
    begin.flags = VK_COMMAND_BUFFER_USAGE_ONE_TIME_SUBMIT_BIT;
    vkBeginCommandBuffer(cmd, &begin);
    resetPushRing(&s.pushRing);

    const std::size_t eyeCount = std::min(s.eyes.size(), s.views.size());
    // Sized before the loop and not resized afterwards, because the projection layer keeps a
    // pointer to this array.
    s.projectionViews.assign(eyeCount, xrRecord<XrCompositionLayerProjectionView>(XR_TYPE_COMPOSITION_LAYER_PROJECTION_VIEW));
    for (std::size_t i = 0; i < eyeCount; ++i) {
        VrEye& eye = s.eyes[i];
        const XrView& located = s.views[i];
        std::uint32_t index = 0;
        // OpenXR requires acquire, then wait, before an image is written, and a release for each
        // acquire. The releases come at the end, after the GPU is done.
        xrLayer::xrAcquireSwapchainImage(eye.swapchain, nullptr, &index);
        auto wait = xrRecord<XrSwapchainImageWaitInfo>(XR_TYPE_SWAPCHAIN_IMAGE_WAIT_INFO);
        wait.timeout = XR_INFINITE_DURATION;
        xrLayer::xrWaitSwapchainImage(eye.swapchain, &wait);
        eye.acquiredImage = std::min<std::uint32_t>(index, std::uint32_t(eye.swapchainImages.size() - 1));

        // The session holds one set of matrices, overwritten per eye. The push constants, the
        // overlays and the post pass are recorded after this point so that they use this eye's
        // values.
        s.view = xrViewMatrix(located.pose);
        s.projection = xrProjectionMatrix(located.fov, 0.02f, 5000.0f);
        s.viewProjection = s.projection * s.view;

        // The background is packed as 0xRRGGBB: 0x336699 gives 0.2, 0.4, 0.6. With sRGB output it
        // is converted to linear first, since the encoding is applied again on writing.
        float bg[3] = {float((look.bg >> 16) & 0xFF) / 255.0f, float((look.bg >> 8) & 0xFF) / 255.0f,
                       float(look.bg & 0xFF) / 255.0f};
        if (s.srgbOutput)
            for (float& c : bg) c = srgbToLinear(c);
        VkClearValue clears[3];
        clears[0].color = {{bg[0], bg[1], bg[2], 1.0f}};
        clears[1].depthStencil = {1.0f, 0};
        clears[2].color = clears[0].color;
        auto pass = gpu::vkStruct<VkRenderPassBeginInfo>(VK_STRUCTURE_TYPE_RENDER_PASS_BEGIN_INFO);
        pass.renderPass = s.scenePass;
        pass.framebuffer = eye.sceneFramebuffer;
        pass.renderArea = {{0, 0}, {eye.width, eye.height}};
        // The third clear value is used only with multisampling, where the pass has an extra
        // colour attachment. Depth clears to 1, the far end of this projection.
        pass.clearValueCount = s.sampleCount > 1 ? 3 : 2;
        pass.pClearValues = clears;
        vkCmdBeginRenderPass(cmd, &pass, VK_SUBPASS_CONTENTS_INLINE);
        const VkViewport viewport{0, 0, float(eye.width), float(eye.height), 0, 1};
        const VkRect2D scissor{{0, 0}, {eye.width, eye.height}};
        vkCmdSetViewport(cmd, 0, 1, &viewport);
        vkCmdSetScissor(cmd, 0, 1, &scissor);

        buildBasePush(s, look);
        if (look.lod && s.cloud && !s.cloud->loadedNodes.empty()) {
            // Node cubes are in cloud coordinates, so the eye position is brought there too.
            // Selection runs per eye, and the two eyes may end up with different runs.
            const glm::vec4 eyeCloud = glm::inverse(s.stageFromCloud) *
                                       glm::vec4(located.pose.position.x, located.pose.position.y,
                                                 located.pose.position.z, 1.0f);
            glm::mat4 mvp;
            std::memcpy(&mvp[0][0], s.basePush.mvp, 64);
            lodDrawRanges(s.cloud->loadedNodes, mvp, glm::vec3(eyeCloud), look.lodDetail, s.drawRanges);
        } else {
            // Without level of detail the whole cloud is one run. Its spacing of 0 means unknown,
            // so density sizing does not apply.
            s.drawRanges.assign(1, VrDrawRange{0, s.cloudPointCount, 0});
        }
        if (look.visible) drawCloud(s, cmd, look, eye);
        recordOverlayDraws(s, cmd);
        vkCmdEndRenderPass(cmd);

        recordPostPass(s, cmd, eye);
        // Recorded after the post pass because it copies that pass's result, and for the first eye
        // alone.
        if (i == 0 && s.mirrorDue) recordMirrorCopy(s, cmd, eye);

        XrCompositionLayerProjectionView& pv = s.projectionViews[i];
        // The compositor reprojects from these values, so they must be the pose and field of view
        // the image was drawn with.
        pv.pose = located.pose;
        pv.fov = located.fov;
        pv.subImage.swapchain = eye.swapchain;
        pv.subImage.imageRect = {{0, 0}, {std::int32_t(eye.width), std::int32_t(eye.height)}};
        pv.subImage.imageArrayIndex = 0;
    }

    vkEndCommandBuffer(cmd);
    // A fence must be unsignalled when submitted, and it is still signalled from the previous
    // wait.
    vkResetFences(s.vkDevice, 1, &s.frameFence);
    const Clock::time_point recorded = Clock::now();
    // Counts from the start of the frame, so time spent waiting for swapchain images is included.
    // gpuMs below is likewise wall time from the end of recording until the fence, not a GPU
    // timestamp.
    s.recordMs = std::chrono::duration<double, std::milli>(recorded - s.frameStartTime).count();
    emaUpdate(sh.vrRecordMsEma, float(s.recordMs));
    auto submit = gpu::vkStruct<VkSubmitInfo>(VK_STRUCTURE_TYPE_SUBMIT_INFO);
    submit.commandBufferCount = 1;
    submit.pCommandBuffers = &cmd;
    vkQueueSubmit(s.vkQueue, 1, &submit, s.frameFence);
    vkWaitForFences(s.vkDevice, 1, &s.frameFence, VK_TRUE, UINT64_MAX);
    s.gpuMs = std::chrono::duration<double, std::milli>(Clock::now() - recorded).count();
    emaUpdate(sh.vrGpuMsEma, float(s.gpuMs));

    if (s.mirrorDue) {
        s.lastMirrorTime = Clock::now();
        // On memory that is not host-coherent the CPU could otherwise read stale cache lines. It
        // must come after the fence and before the memcpy.
        s.vmaAllocator.invalidate(s.mirrorBufferAllocation);
        const std::size_t bytes = std::size_t(s.mirrorCopyWidth) * s.mirrorCopyHeight * 4;
        // Pixels, size and serial change under one lock, so a reader holding it sees a matching
        // set and can tell a new picture by the serial.
        std::lock_guard lock(sh.mirrorMutex);
        sh.mirrorPixels.resize(bytes);
        std::memcpy(sh.mirrorPixels.data(), s.mirrorBufferAllocation.mapped, bytes);
        sh.mirrorWidth = std::int32_t(s.mirrorCopyWidth);
        sh.mirrorHeight = std::int32_t(s.mirrorCopyHeight);
        ++sh.mirrorSerial;
    }
    for (std::size_t i = 0; i < eyeCount; ++i) {
        auto release = xrRecord<XrSwapchainImageReleaseInfo>(XR_TYPE_SWAPCHAIN_IMAGE_RELEASE_INFO);
        xrLayer::xrReleaseSwapchainImage(s.eyes[i].swapchain, &release);
    }
    s.projectionLayer = xrRecord<XrCompositionLayerProjection>(XR_TYPE_COMPOSITION_LAYER_PROJECTION);
    // The poses in the views are relative to this space, so s.views must have been located in it.
    s.projectionLayer.space = s.localSpace;
    s.projectionLayer.viewCount = std::uint32_t(eyeCount);
    s.projectionLayer.views = s.projectionViews.data();
    layers.push_back(reinterpret_cast<const XrCompositionLayerBaseHeader*>(&s.projectionLayer));
    // Slabs and markers last one frame; a marker wanted in the next frame has to be added again
    // before the next call.
    s.clipSlabs.clear();
    s.markers.markers.clear();
}

}  // namespace zelt
