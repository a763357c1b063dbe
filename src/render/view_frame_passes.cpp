/*
 * Computes the values that the full-screen passes push and records the Vulkan commands of a single
 * pyramid pass. pyramidSteps plans the work as plain data: four pulls shrink the image down to
 * level 3, then three pushes climb back to level 0. The caller turns each step into a pipeline,
 * descriptor set and framebuffer and hands them to recordPyramidPass. Steps must be recorded in
 * array order, because later ones read levels that earlier ones wrote. Nothing is kept between
 * calls.
 */
#include "render/view_frame_passes.h"

#include "render/point_pipeline.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include <vulkan/vulkan.h>

namespace zelt {

// The flags are floats, so 0.5 separates off from on, and a NaN counts as off. With enableEDL and
// gapInterp at 1 the result is kPostEdl | kPostGapInterp.
std::int32_t postFeatures(const PostPushConstants& b)
{
    std::int32_t f = 0;
    const std::pair<float, PostFeature> flags[] = {
        {b.enableEDL, kPostEdl},           {b.enableSSAO, kPostSsao},         {b.enableSSNE, kPostNormals},
        {b.enableSobel, kPostSobel},       {b.enableGapFill, kPostGapFill},   {b.enableCurv, kPostCurvature},
        {b.gapInterp, kPostGapInterp},     {b.gapLocalShade, kPostGapLocalShade}, {b.gapPullPush, kPostGapPullPush},
    };
    for (const auto& [flag, bit] : flags)
        if (flag > 0.5f) f |= bit;
    return f;
}

// Eight of the sixteen entries are passed on. P[3][0] and P[3][1] are among those left out, so the
// shader cannot see an offset placed there.
void setPostProjection(PostPushConstants& b, const glm::mat4& P)
{
    b.projA[0] = P[0][0];
    b.projA[1] = P[1][1];
    b.projA[2] = P[2][0];
    b.projA[3] = P[2][1];
    b.projB[0] = P[2][2];
    b.projB[1] = P[2][3];
    b.projB[2] = P[3][2];
    b.projB[3] = P[3][3];
}

// Divides 0.02 / (f - 0.02) by n / (f - n). For n = 1 and f = 101 that is about 0.000198 / 0.01,
// or 0.0198; a near plane of 0.02 or less gives 1. The early returns catch zero or negative
// divisors and NaN planes.
float postDepthScale(bool orthographic, float n, float f)
{
    if (orthographic) return 1.0f;
    if (f <= 0.02f || !(f > n) || n <= 0.0f) return 1.0f;
    const double ratio = double(n) / (double(f) - double(n));
    if (ratio <= 1e-20) return 1.0f;
    const double unclipped = 0.02 / (double(f) - 0.02);
    return float(std::clamp(unclipped / ratio, 1e-6, 1.0));
}

// Level 0 is already half size: a width of 1920 gives 960, 480, 240 and 120 for levels 0 to 3. The
// floor of 1 keeps tiny views valid, as 5 >> 4 would be 0.
int pyramidLevelWidth(int level, int width) { return std::max(1, width >> (level + 1)); }
int pyramidLevelHeight(int level, int height) { return std::max(1, height >> (level + 1)); }

std::array<PyramidStep, 7> pyramidSteps(int w, int h)
{
    auto lw = [w](int k) { return float(pyramidLevelWidth(k, w)); };
    auto lh = [h](int k) { return float(pyramidLevelHeight(k, h)); };
    std::array<PyramidStep, 7> s{};
    auto pull = [&](int i, int from, int to) {
        PyramidStep& p = s[std::size_t(i)];
        p.pipeline = from < 0 ? PyramidStep::PullFirst : PyramidStep::Pull;
        p.source = from < 0 ? PyramidStep::PostSet : PyramidStep::PullSet;
        p.sourceLevel = std::max(from, 0);
        p.writesPush = false;
        p.targetLevel = to;
        // A pull pushes the size of what it reads, not of what it writes. At width 1920 the first
        // pushes 1920 and writes 960, the second pushes 960 and writes 480.
        p.resolution[0] = from < 0 ? float(w) : lw(from);
        p.resolution[1] = from < 0 ? float(h) : lh(from);
    };
    pull(0, -1, 0);
    pull(1, 0, 1);
    pull(2, 1, 2);
    pull(3, 2, 3);
    // Push level k reads pull level k and the coarser level above it (push set k is wired that way).
    auto push = [&](int i, int level) {
        PyramidStep& p = s[std::size_t(i)];
        p.pipeline = PyramidStep::Push;
        p.source = PyramidStep::PushSet;
        p.sourceLevel = level;
        p.writesPush = true;
        p.targetLevel = level;
        p.resolution[0] = lw(level);
        p.resolution[1] = lh(level);
        p.coarse[0] = lw(level + 1);
        p.coarse[1] = lh(level + 1);
    };
    push(4, 2);
    push(5, 1);
    push(6, 0);
    s[6].resolution[0] = -s[6].resolution[0];  // the negative width marks the final push
    // Target sizes come from the level, not from resolution, so the negated width of the last step
    // does not reach the viewport or render area.
    for (PyramidStep& p : s) {
        p.targetWidth = pyramidLevelWidth(p.targetLevel, w);
        p.targetHeight = pyramidLevelHeight(p.targetLevel, h);
    }
    return s;
}

// With P[2][2] = -0.01 and Y = 10 the tolerance is 0.003. A zero, negative or NaN Y falls back to
// 0.
float pyramidLayerTolerance(bool orthographic, bool orthoTile, float Y, const glm::mat4& P)
{
    if (!orthographic || orthoTile || !(Y > 0.0f)) return 0.0f;
    return std::fabs(P[2][2]) * Y * 0.03f;
}

// Takes effect for pipelines that declare viewport and scissor as dynamic state.
void setFullViewport(VkCommandBuffer cmd, int width, int height)
{
    const VkViewport vp{0, 0, float(width), float(height), 0, 1};
    const VkRect2D sc{{0, 0}, {std::uint32_t(width), std::uint32_t(height)}};
    vkCmdSetViewport(cmd, 0, 1, &vp);
    vkCmdSetScissor(cmd, 0, 1, &sc);
}

// Must be called while cmd is recording and outside a render pass, since it begins and ends its
// own. No clear values are given, so the render pass must not clear an attachment on load.
void recordPyramidPass(VkCommandBuffer cmd, VkRenderPass renderPass, VkPipeline pipeline, VkPipelineLayout layout,
                       VkDescriptorSet set, VkFramebuffer framebuffer, int tw, int th, float rx, float ry, float cx,
                       float cy, float tolerance)
{
    VkRenderPassBeginInfo begin{};
    begin.sType = VK_STRUCTURE_TYPE_RENDER_PASS_BEGIN_INFO;
    begin.renderPass = renderPass;
    begin.framebuffer = framebuffer;
    begin.renderArea = {{0, 0}, {std::uint32_t(tw), std::uint32_t(th)}};
    vkCmdBeginRenderPass(cmd, &begin, VK_SUBPASS_CONTENTS_INLINE);
    setFullViewport(cmd, tw, th);
    vkCmdBindPipeline(cmd, VK_PIPELINE_BIND_POINT_GRAPHICS, pipeline);
    vkCmdBindDescriptorSets(cmd, VK_PIPELINE_BIND_POINT_GRAPHICS, layout, 0, 1, &set, 0, nullptr);
    const float push[6] = {rx, ry, cx, cy, tolerance, 0.0f};
    vkCmdPushConstants(cmd, layout, VK_SHADER_STAGE_FRAGMENT_BIT, 0, sizeof push, push);
    // Three vertices with no vertex buffer bound here: the vertex shader has to build its triangle
    // from the vertex index.
    vkCmdDraw(cmd, 3, 1, 0, 0);
    vkCmdEndRenderPass(cmd);
}

}  // namespace zelt
