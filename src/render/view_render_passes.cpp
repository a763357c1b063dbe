/*
 * Builds the single-subpass Vulkan render passes a 3D view draws with, and picks the sample count
 * its scene pass is made for. Each creator lists its attachments and hands them to one builder,
 * which finds colour, depth and resolve by their position in that list. The layouts form a chain:
 * the scene pass leaves its result readable by shaders, the post pass writes an image from it, and
 * the overlay and line composite passes load that image in the layout the post pass left. A failed
 * creation comes back as a null handle, and the caller destroys the passes it gets.
 */
#include "render/view_render_passes.h"

#include <cstdint>
#include <vector>

namespace zelt {
namespace {

// The stencil operations are fixed because the formats used here (RGBA8, D32, R32F) have no
// stencil part. Only the load and store operations and the two layouts differ between passes.
VkAttachmentDescription attachment(VkFormat format, VkSampleCountFlagBits samples, VkAttachmentLoadOp load,
                                   VkAttachmentStoreOp store, VkImageLayout initial, VkImageLayout final)
{
    VkAttachmentDescription a{};
    a.format = format;
    a.samples = samples;
    a.loadOp = load;
    a.storeOp = store;
    a.stencilLoadOp = VK_ATTACHMENT_LOAD_OP_DONT_CARE;
    a.stencilStoreOp = VK_ATTACHMENT_STORE_OP_DONT_CARE;
    a.initialLayout = initial;
    a.finalLayout = final;
    return a;
}

// Attachments are found by position: colours at 0 to colourCount - 1, depth at colourCount,
// resolve at colourCount + 1. A multisampled scene pass is therefore 0 colour, 1 depth, 2 resolve,
// and a framebuffer for it must list its views in that order.
VkRenderPass makePass(VkDevice device, const std::vector<VkAttachmentDescription>& attachments,
                      std::uint32_t colourCount, bool hasDepth, bool hasResolve,
                      const std::vector<VkSubpassDependency>& dependencies)
{
    // Vulkan reads these references through pointers while the pass is created, so they must live
    // until vkCreateRenderPass returns.
    std::vector<VkAttachmentReference> colours;
    for (std::uint32_t i = 0; i < colourCount; ++i) colours.push_back({i, VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL});
    VkAttachmentReference depth{colourCount, VK_IMAGE_LAYOUT_DEPTH_STENCIL_ATTACHMENT_OPTIMAL};
    // The index assumes a depth attachment before it, and Vulkan reads one resolve reference per
    // colour, so a resolve works only with a depth attachment and a single colour.
    VkAttachmentReference resolve{colourCount + 1, VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL};
    VkSubpassDescription sub{};
    sub.pipelineBindPoint = VK_PIPELINE_BIND_POINT_GRAPHICS;
    sub.colorAttachmentCount = colourCount;
    sub.pColorAttachments = colours.data();
    sub.pDepthStencilAttachment = hasDepth ? &depth : nullptr;
    sub.pResolveAttachments = hasResolve ? &resolve : nullptr;
    VkRenderPassCreateInfo info{};
    info.sType = VK_STRUCTURE_TYPE_RENDER_PASS_CREATE_INFO;
    info.attachmentCount = std::uint32_t(attachments.size());
    info.pAttachments = attachments.data();
    info.subpassCount = 1;
    info.pSubpasses = &sub;
    info.dependencyCount = std::uint32_t(dependencies.size());
    info.pDependencies = dependencies.data();
    VkRenderPass pass = VK_NULL_HANDLE;
    if (vkCreateRenderPass(device, &info, nullptr, &pass) != VK_SUCCESS) return VK_NULL_HANDLE;
    return pass;
}

// Colour is stored in the colour output stage and depth in the late fragment tests, so waiting on
// these two covers the stores as well as the draws.
constexpr VkPipelineStageFlags kAttachmentStages =
    VK_PIPELINE_STAGE_COLOR_ATTACHMENT_OUTPUT_BIT | VK_PIPELINE_STAGE_LATE_FRAGMENT_TESTS_BIT;
constexpr VkAccessFlags kAttachmentWrites =
    VK_ACCESS_COLOR_ATTACHMENT_WRITE_BIT | VK_ACCESS_DEPTH_STENCIL_ATTACHMENT_WRITE_BIT;

}  // namespace

namespace {

// The scene pass clears its targets; its continuing form keeps what the last frame drew (the multisampled
// colour is stored for it) and draws over it. Both leave the same layouts, so either can follow either.
VkRenderPass makeScenePass(VkDevice device, VkSampleCountFlagBits s, bool keep)
{
    // With one sample the colour attachment is itself the image that shaders read, so it must end
    // readable. With more, the resolve attachment takes that part and the multisampled colour
    // stays in its attachment layout.
    const bool ms = s != VK_SAMPLE_COUNT_1_BIT;
    const VkAttachmentLoadOp load = keep ? VK_ATTACHMENT_LOAD_OP_LOAD : VK_ATTACHMENT_LOAD_OP_CLEAR;
    const VkImageLayout colourLayout =
        ms ? VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL : VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL;
    // Starting from the undefined layout discards the old content, which suits a clear. A load
    // must name the layout the previous scene pass ended in, or the kept pixels are lost.
    std::vector<VkAttachmentDescription> a = {
        attachment(kViewColorFormat, s, load, VK_ATTACHMENT_STORE_OP_STORE,
                   keep ? colourLayout : VK_IMAGE_LAYOUT_UNDEFINED, colourLayout),
        attachment(kViewDepthFormat, s, load, VK_ATTACHMENT_STORE_OP_STORE,
                   keep ? VK_IMAGE_LAYOUT_DEPTH_STENCIL_READ_ONLY_OPTIMAL : VK_IMAGE_LAYOUT_UNDEFINED,
                   VK_IMAGE_LAYOUT_DEPTH_STENCIL_READ_ONLY_OPTIMAL)};
    // The resolve target needs no load even in the continuing form: it is written again from the
    // multisampled colour, whose stored samples still hold the earlier drawing.
    if (ms)
        a.push_back(attachment(kViewColorFormat, VK_SAMPLE_COUNT_1_BIT, VK_ATTACHMENT_LOAD_OP_DONT_CARE,
                               VK_ATTACHMENT_STORE_OP_STORE, VK_IMAGE_LAYOUT_UNDEFINED,
                               VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL));
    VkSubpassDependency in{};
    in.srcSubpass = VK_SUBPASS_EXTERNAL;
    in.dstSubpass = 0;
    // The fragment stage is here because an earlier pass may still be sampling these images. A
    // write after a read needs only the wait, so no read access is listed below.
    in.srcStageMask = kAttachmentStages | VK_PIPELINE_STAGE_FRAGMENT_SHADER_BIT;
    in.dstStageMask = VK_PIPELINE_STAGE_COLOR_ATTACHMENT_OUTPUT_BIT | VK_PIPELINE_STAGE_EARLY_FRAGMENT_TESTS_BIT;
    in.srcAccessMask = kAttachmentWrites;
    in.dstAccessMask = VK_ACCESS_COLOR_ATTACHMENT_READ_BIT | VK_ACCESS_COLOR_ATTACHMENT_WRITE_BIT |
                       VK_ACCESS_DEPTH_STENCIL_ATTACHMENT_READ_BIT | VK_ACCESS_DEPTH_STENCIL_ATTACHMENT_WRITE_BIT;
    VkSubpassDependency out{};
    out.srcSubpass = 0;
    out.dstSubpass = VK_SUBPASS_EXTERNAL;
    // Makes the finished colour and depth visible to the fragment shaders of the passes that
    // sample them next.
    out.srcStageMask = kAttachmentStages;
    out.dstStageMask = VK_PIPELINE_STAGE_FRAGMENT_SHADER_BIT;
    out.srcAccessMask = kAttachmentWrites;
    out.dstAccessMask = VK_ACCESS_SHADER_READ_BIT;
    // The same dependencies in both forms: passes that differ in them are not compatible.
    return makePass(device, a, 1, true, ms, {in, out});
}

}  // namespace

VkRenderPass createScenePass(VkDevice device, VkSampleCountFlagBits s) { return makeScenePass(device, s, false); }

// Must get the same sample count as the scene pass whose framebuffers and pipelines it is used
// with, since passes of different counts are not compatible.
VkRenderPass createSceneContinuePass(VkDevice device, VkSampleCountFlagBits s) { return makeScenePass(device, s, true); }

namespace {

// The post pass writes every pixel of its render area; its continuing form keeps the rows earlier bands wrote
// (the layouts the pass leaves), so that the image can be made a band of rows at a time.
VkRenderPass makePostPass(VkDevice device, bool keep)
{
    // The plain form leaves old pixels undefined, so it serves the first band only. Later bands
    // need the continuing form.
    const VkAttachmentLoadOp load = keep ? VK_ATTACHMENT_LOAD_OP_LOAD : VK_ATTACHMENT_LOAD_OP_DONT_CARE;
    std::vector<VkAttachmentDescription> a = {
        attachment(kViewColorFormat, VK_SAMPLE_COUNT_1_BIT, load, VK_ATTACHMENT_STORE_OP_STORE,
                   keep ? VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL : VK_IMAGE_LAYOUT_UNDEFINED,
                   VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL),
        attachment(kViewDepthFormat, VK_SAMPLE_COUNT_1_BIT, load, VK_ATTACHMENT_STORE_OP_STORE,
                   keep ? VK_IMAGE_LAYOUT_DEPTH_STENCIL_ATTACHMENT_OPTIMAL : VK_IMAGE_LAYOUT_UNDEFINED,
                   VK_IMAGE_LAYOUT_DEPTH_STENCIL_ATTACHMENT_OPTIMAL)};
    return makePass(device, a, 1, true, false, {});
}

}  // namespace

VkRenderPass createPostPass(VkDevice device) { return makePostPass(device, false); }

VkRenderPass createPostContinuePass(VkDevice device) { return makePostPass(device, true); }

// Draws over the finished post image, tested against the post pass's depth. The depth is not
// stored, so the post bands, which load it, must all be done before this pass runs.
VkRenderPass createOverlayPass(VkDevice device)
{
    std::vector<VkAttachmentDescription> a = {
        attachment(kViewColorFormat, VK_SAMPLE_COUNT_1_BIT, VK_ATTACHMENT_LOAD_OP_LOAD, VK_ATTACHMENT_STORE_OP_STORE,
                   VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL, VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL),
        attachment(kViewDepthFormat, VK_SAMPLE_COUNT_1_BIT, VK_ATTACHMENT_LOAD_OP_LOAD,
                   VK_ATTACHMENT_STORE_OP_DONT_CARE, VK_IMAGE_LAYOUT_DEPTH_STENCIL_ATTACHMENT_OPTIMAL,
                   VK_IMAGE_LAYOUT_DEPTH_STENCIL_ATTACHMENT_OPTIMAL)};
    VkSubpassDependency in{};
    in.srcSubpass = VK_SUBPASS_EXTERNAL;
    in.dstSubpass = 0;
    in.srcStageMask = kAttachmentStages;
    in.dstStageMask = VK_PIPELINE_STAGE_COLOR_ATTACHMENT_OUTPUT_BIT | VK_PIPELINE_STAGE_EARLY_FRAGMENT_TESTS_BIT;
    in.srcAccessMask = kAttachmentWrites;
    in.dstAccessMask = VK_ACCESS_COLOR_ATTACHMENT_READ_BIT | VK_ACCESS_COLOR_ATTACHMENT_WRITE_BIT |
                       VK_ACCESS_DEPTH_STENCIL_ATTACHMENT_READ_BIT | VK_ACCESS_DEPTH_STENCIL_ATTACHMENT_WRITE_BIT;
    return makePass(device, a, 1, true, false, {in});
}

// Has no depth attachment: it blends or draws onto the post colour alone, which it loads and
// leaves readable.
VkRenderPass createLineCompositePass(VkDevice device)
{
    std::vector<VkAttachmentDescription> a = {
        attachment(kViewColorFormat, VK_SAMPLE_COUNT_1_BIT, VK_ATTACHMENT_LOAD_OP_LOAD, VK_ATTACHMENT_STORE_OP_STORE,
                   VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL, VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL)};
    return makePass(device, a, 1, false, false, {});
}

// Writes one pyramid level, with depth as a second colour output so that it can be sampled like
// one. Old content is discarded, so a draw has to cover the whole level.
VkRenderPass createPyramidPass(VkDevice device)
{
    std::vector<VkAttachmentDescription> a = {
        attachment(kViewColorFormat, VK_SAMPLE_COUNT_1_BIT, VK_ATTACHMENT_LOAD_OP_DONT_CARE,
                   VK_ATTACHMENT_STORE_OP_STORE, VK_IMAGE_LAYOUT_UNDEFINED, VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL),
        attachment(kPyramidDepthFormat, VK_SAMPLE_COUNT_1_BIT, VK_ATTACHMENT_LOAD_OP_DONT_CARE,
                   VK_ATTACHMENT_STORE_OP_STORE, VK_IMAGE_LAYOUT_UNDEFINED, VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL)};
    VkSubpassDependency in{};
    in.srcSubpass = VK_SUBPASS_EXTERNAL;
    in.dstSubpass = 0;
    // Covers both the scene's writes and those of the pyramid level drawn just before, as either
    // can be what this pass samples.
    in.srcStageMask = kAttachmentStages;
    in.dstStageMask = VK_PIPELINE_STAGE_FRAGMENT_SHADER_BIT | VK_PIPELINE_STAGE_COLOR_ATTACHMENT_OUTPUT_BIT;
    in.srcAccessMask = kAttachmentWrites;
    in.dstAccessMask = VK_ACCESS_SHADER_READ_BIT | VK_ACCESS_COLOR_ATTACHMENT_WRITE_BIT;
    VkSubpassDependency out{};
    out.srcSubpass = 0;
    out.dstSubpass = VK_SUBPASS_EXTERNAL;
    out.srcStageMask = VK_PIPELINE_STAGE_COLOR_ATTACHMENT_OUTPUT_BIT;
    out.dstStageMask = VK_PIPELINE_STAGE_FRAGMENT_SHADER_BIT;
    out.srcAccessMask = VK_ACCESS_COLOR_ATTACHMENT_WRITE_BIT;
    out.dstAccessMask = VK_ACCESS_SHADER_READ_BIT;
    return makePass(device, a, 2, false, false, {in, out});
}

VkSampleCountFlagBits clampSampleCount(int n)
{
    if (n >= 8) return VK_SAMPLE_COUNT_8_BIT;
    if (n >= 4) return VK_SAMPLE_COUNT_4_BIT;
    if (n >= 2) return VK_SAMPLE_COUNT_2_BIT;
    return VK_SAMPLE_COUNT_1_BIT;
}

VkSampleCountFlagBits supportedSampleCount(const VkPhysicalDeviceLimits& limits, VkSampleCountFlagBits s)
{
    // A count is usable only if all three limits have its bit, as the same number serves colour,
    // depth and the sampled depth.
    const VkSampleCountFlags ok = limits.framebufferColorSampleCounts & limits.framebufferDepthSampleCounts &
                                  limits.sampledImageDepthSampleCounts;
    // Each Vulkan sample flag has the value of its count, so the number is also its own mask.
    // Asked for 8 where only 1 and 4 are allowed, 8 fails, 4 passes and 4 is returned. The loop
    // ends at 1 without testing it.
    int n = int(s);
    while (n > 1 && !(ok & VkSampleCountFlags(n))) n /= 2;
    return VkSampleCountFlagBits(n);
}

VkSampleCountFlagBits supportedSampleCount(VkPhysicalDevice physicalDevice, VkSampleCountFlagBits s)
{
    VkPhysicalDeviceProperties props{};
    vkGetPhysicalDeviceProperties(physicalDevice, &props);
    return supportedSampleCount(props.limits, s);
}

}  // namespace zelt
