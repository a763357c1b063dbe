/*
 * Creates and frees the Vulkan and OpenXR objects a headset frame is drawn with: two render
 * passes, the pipelines, the label atlas, each eye's images and swapchain, the mirror copy, and
 * the frame's command buffer and fence. Each eye is drawn into offscreen images by the scene pass,
 * and the post pass then samples these while writing a swapchain image. createRenderTargets builds
 * in order of dependency and stops at the first failure, leaving a message in error and the
 * finished objects in the session. destroyRenderTargets tests each handle, so it can also clear up
 * after such a partial build.
 */
#include "vr/render_targets.h"

#include "render/point_pipeline.h"
#include "scene/vr_shared.h"
#include "vr/gpu_buffers.h"
#include "vr/xr_layer.h"
#include "vr/xr_result_name.h"

#include <algorithm>
#include <cstring>

namespace zelt {
namespace {

using gpu::MemoryUse;
using gpu::vkStruct;

// Returns false in every case, so a caller can write the message and leave in one return
// statement.
bool vkFail(std::string& error, const char* step, VkResult r)
{
    error = vkStepFailure(step, r);
    return false;
}

bool xrFail(std::string& error, const char* call, XrResult r)
{
    error = std::string(call) + " (" + xrResultName(r) + ")";
    return false;
}

// The flag values equal the sample counts (4 samples is the bit with value 4), so the cast holds
// for the powers of two Vulkan defines; any other count would name no valid flag.
VkSampleCountFlagBits samplesOf(const VrSession& s) { return VkSampleCountFlagBits(s.sampleCount); }

// Attachment 0 is colour, 1 is depth and 2, with MSAA, the single-sample resolve target. createEye
// must list its framebuffer views in the same order and number.
bool createScenePass(VrSession& s, std::string& error)
{
    const bool msaa = s.sampleCount > 1;
    VkAttachmentDescription attachments[3]{};
    attachments[0].format = s.offscreenFormat;
    attachments[0].samples = samplesOf(s);
    attachments[0].loadOp = VK_ATTACHMENT_LOAD_OP_CLEAR;
    // With MSAA the multisampled colour is done with once resolved, so storing it would cost
    // memory bandwidth for nothing. Without MSAA it is itself the image the post pass reads.
    attachments[0].storeOp = msaa ? VK_ATTACHMENT_STORE_OP_DONT_CARE : VK_ATTACHMENT_STORE_OP_STORE;
    attachments[0].stencilLoadOp = VK_ATTACHMENT_LOAD_OP_DONT_CARE;
    attachments[0].stencilStoreOp = VK_ATTACHMENT_STORE_OP_DONT_CARE;
    attachments[0].initialLayout = VK_IMAGE_LAYOUT_UNDEFINED;
    attachments[0].finalLayout =
        msaa ? VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL : VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL;
    // Starts from the colour settings, so depth inherits the sample count, the clear on load and
    // the undefined initial layout; the next lines change what differs.
    attachments[1] = attachments[0];
    attachments[1].format = VK_FORMAT_D32_SFLOAT;
    // Depth is kept and ends in a read-only layout because the post pass samples it too.
    attachments[1].storeOp = VK_ATTACHMENT_STORE_OP_STORE;
    attachments[1].finalLayout = VK_IMAGE_LAYOUT_DEPTH_STENCIL_READ_ONLY_OPTIMAL;
    attachments[2] = attachments[0];
    attachments[2].samples = VK_SAMPLE_COUNT_1_BIT;
    // The resolve overwrites this image, so its old contents need neither loading nor clearing.
    attachments[2].loadOp = VK_ATTACHMENT_LOAD_OP_DONT_CARE;
    attachments[2].storeOp = VK_ATTACHMENT_STORE_OP_STORE;
    attachments[2].finalLayout = VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL;
    const VkAttachmentReference colour{0, VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL};
    const VkAttachmentReference depth{1, VK_IMAGE_LAYOUT_DEPTH_STENCIL_ATTACHMENT_OPTIMAL};
    const VkAttachmentReference resolve{2, VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL};
    VkSubpassDescription subpass{};
    subpass.pipelineBindPoint = VK_PIPELINE_BIND_POINT_GRAPHICS;
    subpass.colorAttachmentCount = 1;
    subpass.pColorAttachments = &colour;
    subpass.pDepthStencilAttachment = &depth;
    // A null pointer means no resolve; attachment 2 is then left out of the count below as well.
    subpass.pResolveAttachments = msaa ? &resolve : nullptr;
    // Makes later fragment shaders wait for the colour and depth writes and for the change to the
    // final layouts. Without it the post pass could sample an image still being written. The
    // resolve counts as colour output, so this covers it as well.
    VkSubpassDependency out{};
    out.srcSubpass = 0;
    out.dstSubpass = VK_SUBPASS_EXTERNAL;
    out.srcStageMask = VK_PIPELINE_STAGE_COLOR_ATTACHMENT_OUTPUT_BIT | VK_PIPELINE_STAGE_LATE_FRAGMENT_TESTS_BIT;
    out.dstStageMask = VK_PIPELINE_STAGE_FRAGMENT_SHADER_BIT;
    out.srcAccessMask = VK_ACCESS_COLOR_ATTACHMENT_WRITE_BIT | VK_ACCESS_DEPTH_STENCIL_ATTACHMENT_WRITE_BIT;
    out.dstAccessMask = VK_ACCESS_SHADER_READ_BIT;
    auto info = vkStruct<VkRenderPassCreateInfo>(VK_STRUCTURE_TYPE_RENDER_PASS_CREATE_INFO);
    info.attachmentCount = msaa ? 3 : 2;
    info.pAttachments = attachments;
    info.subpassCount = 1;
    info.pSubpasses = &subpass;
    info.dependencyCount = 1;
    info.pDependencies = &out;
    if (VkResult r = vkCreateRenderPass(s.vkDevice, &info, nullptr, &s.scenePass); r != VK_SUCCESS) {
        // A failed create call leaves the handle undefined, so it is set to null for the test in
        // destroyRenderTargets. The other create calls here follow the same pattern.
        s.scenePass = VK_NULL_HANDLE;
        return vkFail(error, "vkCreateRenderPass(scene)", r);
    }
    return true;
}

// One single-sample colour attachment in the swapchain's format, with no depth.
bool createPostPass(VrSession& s, std::string& error)
{
    VkAttachmentDescription attachment{};
    attachment.format = VkFormat(s.swapchainFormat);
    attachment.samples = VK_SAMPLE_COUNT_1_BIT;
    // The old contents are dropped without a clear, so the post draw has to cover the whole image.
    attachment.loadOp = VK_ATTACHMENT_LOAD_OP_DONT_CARE;
    attachment.storeOp = VK_ATTACHMENT_STORE_OP_STORE;
    attachment.stencilLoadOp = VK_ATTACHMENT_LOAD_OP_DONT_CARE;
    attachment.stencilStoreOp = VK_ATTACHMENT_STORE_OP_DONT_CARE;
    attachment.initialLayout = VK_IMAGE_LAYOUT_UNDEFINED;
    // OpenXR expects a Vulkan colour swapchain image in this layout when it is released.
    attachment.finalLayout = VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL;
    const VkAttachmentReference colour{0, VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL};
    VkSubpassDescription subpass{};
    subpass.pipelineBindPoint = VK_PIPELINE_BIND_POINT_GRAPHICS;
    subpass.colorAttachmentCount = 1;
    subpass.pColorAttachments = &colour;
    auto info = vkStruct<VkRenderPassCreateInfo>(VK_STRUCTURE_TYPE_RENDER_PASS_CREATE_INFO);
    info.attachmentCount = 1;
    info.pAttachments = &attachment;
    info.subpassCount = 1;
    info.pSubpasses = &subpass;
    if (VkResult r = vkCreateRenderPass(s.vkDevice, &info, nullptr, &s.postPass); r != VK_SUCCESS) {
        s.postPass = VK_NULL_HANDLE;
        return vkFail(error, "vkCreateRenderPass(post)", r);
    }
    return true;
}

// Needs both render passes. The chain of && stops at the first pipeline that fails, with its
// message already in error; those built earlier stay in the session for destroyRenderTargets.
bool createPipelines(VrSession& s, std::string& error)
{
    PipelineConfig config;
    // Pipelines used in the scene pass must have the sample count of its attachments, so both take
    // it from samplesOf.
    config.samples = samplesOf(s);
    config.srgbOutput = s.srgbOutput;
    VkDevice d = s.vkDevice;
    VkRenderPass p = s.scenePass;
    std::string* e = &error;
    // The last pipeline belongs to the post pass, the others to the scene pass. The text and post
    // calls also hand back the descriptor set layouts that uploadTextAtlas and createEye allocate
    // with.
    return createOpaquePointPipeline(d, config, p, &s.opaquePointPipeline, &s.opaquePointLayout, e) &&
           createBlendPointPipeline(d, config, p, true, StraightAlpha, &s.blendPointPipeline, &s.blendPointLayout, e) &&
           createTranslucentPointPipeline(d, config, p, &s.translucentPointPipeline, &s.translucentPointLayout, e) &&
           createOverlayMeshPipeline(d, config, p, &s.overlayMeshPipeline, &s.overlayMeshLayout, e) &&
           createOpaqueLinePipeline(d, config, p, &s.opaqueLinePipeline, &s.opaqueLineLayout, e) &&
           createOverlayLinePipeline(d, config, p, &s.overlayLinePipeline, &s.overlayLineLayout, e) &&
           createHiddenLinePipeline(d, config, p, &s.hiddenLinePipeline, &s.hiddenLineLayout, e) &&
           createLinePipeline(d, config, p, &s.linePipeline, &s.lineLayout, e) &&
           createMeshPipeline(d, config, p, &s.meshPipeline, &s.meshLayout, e) &&
           createTranslucentMeshPipeline(d, config, p, &s.translucentMeshPipeline, &s.translucentMeshLayout, e) &&
           createOctaPipeline(d, config, p, &s.octaPipeline, &s.octaLayout, e) &&
           createMarkerPipeline(d, config, p, &s.markerPipeline, &s.markerLayout, e) &&
           createTextPipeline(d, config, p, &s.textSetLayout, &s.textPipeline, &s.textLayout, e) &&
           createPostPipeline(d, config, s.postPass, &s.postSetLayout, &s.postPipeline, &s.postLayout, e, false);
}

// Covers the first mip level and layer. The VkResult goes out through the last parameter, and a
// failure gives a null view.
VkImageView makeView(VkDevice device, VkImage image, VkFormat format, VkImageAspectFlags aspect, VkResult& result)
{
    auto info = vkStruct<VkImageViewCreateInfo>(VK_STRUCTURE_TYPE_IMAGE_VIEW_CREATE_INFO);
    info.image = image;
    info.viewType = VK_IMAGE_VIEW_TYPE_2D;
    info.format = format;
    info.subresourceRange = {aspect, 0, 1, 0, 1};
    VkImageView view = VK_NULL_HANDLE;
    result = vkCreateImageView(device, &info, nullptr, &view);
    return result == VK_SUCCESS ? view : VK_NULL_HANDLE;
}

// Makes a device-local 2D image with one mip level and one layer. The allocator's own message is
// dropped; callers report kRefused with the name of the step instead.
bool makeImage(VrSession& s, VkFormat format, std::uint32_t w, std::uint32_t h, VkSampleCountFlagBits samples,
               VkImageUsageFlags usage, VkImage& image, gpu::Allocation& allocation)
{
    auto info = vkStruct<VkImageCreateInfo>(VK_STRUCTURE_TYPE_IMAGE_CREATE_INFO);
    info.imageType = VK_IMAGE_TYPE_2D;
    info.format = format;
    info.extent = {w, h, 1};
    info.mipLevels = 1;
    info.arrayLayers = 1;
    info.samples = samples;
    info.tiling = VK_IMAGE_TILING_OPTIMAL;
    info.usage = usage;
    info.sharingMode = VK_SHARING_MODE_EXCLUSIVE;
    info.initialLayout = VK_IMAGE_LAYOUT_UNDEFINED;
    std::string ignored;
    return s.vmaAllocator.createImage(info, MemoryUse::DeviceLocal, image, allocation, ignored);
}

// Stands in for the allocator's answer, which is a plain bool. An out-of-memory code in such a
// message therefore need not be the real cause.
constexpr VkResult kRefused = VK_ERROR_OUT_OF_DEVICE_MEMORY;

// Copies the glyph sheet to the GPU through a staging buffer, then makes the view, the sampler and
// the one descriptor set that labels are drawn with. It needs textSetLayout, so createPipelines
// has to run first.
bool uploadTextAtlas(VrSession& s, std::string& error)
{
    const VrTextAtlas& atlas = s.textAtlas;
    // Vulkan allows no zero extent, so an empty atlas becomes a 1 x 1 texture.
    const auto w = std::uint32_t(std::max(1, atlas.width)), h = std::uint32_t(std::max(1, atlas.height));
    if (!makeImage(s, VK_FORMAT_R8_UNORM, w, h, VK_SAMPLE_COUNT_1_BIT,
                   VK_IMAGE_USAGE_TRANSFER_DST_BIT | VK_IMAGE_USAGE_SAMPLED_BIT, s.textAtlasImage,
                   s.textAtlasAllocation))
        return vkFail(error, "atlas image", kRefused);
    VrBuffer staging;
    auto binfo = vkStruct<VkBufferCreateInfo>(VK_STRUCTURE_TYPE_BUFFER_CREATE_INFO);
    binfo.size = VkDeviceSize(w) * h;
    binfo.usage = VK_BUFFER_USAGE_TRANSFER_SRC_BIT;
    std::string ignored;
    if (!s.vmaAllocator.createBuffer(binfo, MemoryUse::HostWrite, staging.buffer, staging.allocation, ignored))
        return vkFail(error, "atlas staging", kRefused);
    // A pixel array shorter than width x height gives a blank sheet instead of a read past its
    // end: 512 x 256 needs 131072 bytes.
    if (atlas.pixels.size() >= std::size_t(w) * h)
        std::memcpy(staging.mapped(), atlas.pixels.data(), std::size_t(w) * h);
    else
        std::memset(staging.mapped(), 0, std::size_t(w) * h);
    // Host memory need not be coherent, so the write is flushed before the GPU reads it.
    s.vmaAllocator.flush(staging.allocation);
    // The commands must have finished when this call returns, because the staging buffer is
    // destroyed right after it.
    runOneShot(s, [&](VkCommandBuffer cmd) {
        auto barrier = vkStruct<VkImageMemoryBarrier>(VK_STRUCTURE_TYPE_IMAGE_MEMORY_BARRIER);
        barrier.srcAccessMask = 0;
        barrier.dstAccessMask = VK_ACCESS_TRANSFER_WRITE_BIT;
        // Undefined as the old layout discards the contents, which is fine because the copy writes
        // every texel.
        barrier.oldLayout = VK_IMAGE_LAYOUT_UNDEFINED;
        barrier.newLayout = VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL;
        barrier.srcQueueFamilyIndex = barrier.dstQueueFamilyIndex = VK_QUEUE_FAMILY_IGNORED;
        barrier.image = s.textAtlasImage;
        barrier.subresourceRange = {VK_IMAGE_ASPECT_COLOR_BIT, 0, 1, 0, 1};
        vkCmdPipelineBarrier(cmd, VK_PIPELINE_STAGE_TOP_OF_PIPE_BIT, VK_PIPELINE_STAGE_TRANSFER_BIT, 0, 0, nullptr,
                             0, nullptr, 1, &barrier);
        // Row length and image height stay 0, which means tightly packed rows: w bytes each in
        // this one-byte format.
        VkBufferImageCopy copy{};
        copy.imageSubresource = {VK_IMAGE_ASPECT_COLOR_BIT, 0, 0, 1};
        copy.imageExtent = {w, h, 1};
        vkCmdCopyBufferToImage(cmd, staging.buffer, s.textAtlasImage, VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL, 1, &copy);
        // The same barrier is reused for the way back: it holds shader reads until the copy is
        // done and moves the image to the layout named in the descriptor below.
        barrier.srcAccessMask = VK_ACCESS_TRANSFER_WRITE_BIT;
        barrier.dstAccessMask = VK_ACCESS_SHADER_READ_BIT;
        barrier.oldLayout = VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL;
        barrier.newLayout = VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL;
        vkCmdPipelineBarrier(cmd, VK_PIPELINE_STAGE_TRANSFER_BIT, VK_PIPELINE_STAGE_FRAGMENT_SHADER_BIT, 0, 0,
                             nullptr, 0, nullptr, 1, &barrier);
    });
    // Freed before the remaining steps, so none of their failure returns has to deal with the
    // staging buffer.
    s.vmaAllocator.destroyBuffer(staging.buffer, staging.allocation);
    VkResult r = VK_SUCCESS;
    s.textAtlasView = makeView(s.vkDevice, s.textAtlasImage, VK_FORMAT_R8_UNORM, VK_IMAGE_ASPECT_COLOR_BIT, r);
    if (r != VK_SUCCESS) return vkFail(error, "atlas view", r);
    auto sampler = vkStruct<VkSamplerCreateInfo>(VK_STRUCTURE_TYPE_SAMPLER_CREATE_INFO);
    // Linear filtering smooths glyphs drawn at other sizes, and clamping keeps the sheet's
    // opposite edge from bleeding in.
    sampler.magFilter = sampler.minFilter = VK_FILTER_LINEAR;
    sampler.mipmapMode = VK_SAMPLER_MIPMAP_MODE_NEAREST;
    sampler.addressModeU = sampler.addressModeV = sampler.addressModeW = VK_SAMPLER_ADDRESS_MODE_CLAMP_TO_EDGE;
    if ((r = vkCreateSampler(s.vkDevice, &sampler, nullptr, &s.textAtlasSampler)) != VK_SUCCESS) {
        s.textAtlasSampler = VK_NULL_HANDLE;
        return vkFail(error, "atlas sampler", r);
    }
    const VkDescriptorPoolSize size{VK_DESCRIPTOR_TYPE_COMBINED_IMAGE_SAMPLER, 1};
    auto pool = vkStruct<VkDescriptorPoolCreateInfo>(VK_STRUCTURE_TYPE_DESCRIPTOR_POOL_CREATE_INFO);
    // Room for exactly one set. It is not freed by itself but goes when destroyRenderTargets
    // destroys the pool.
    pool.maxSets = 1;
    pool.poolSizeCount = 1;
    pool.pPoolSizes = &size;
    if ((r = vkCreateDescriptorPool(s.vkDevice, &pool, nullptr, &s.textDescriptorPool)) != VK_SUCCESS) {
        s.textDescriptorPool = VK_NULL_HANDLE;
        return vkFail(error, "text desc pool", r);
    }
    auto alloc = vkStruct<VkDescriptorSetAllocateInfo>(VK_STRUCTURE_TYPE_DESCRIPTOR_SET_ALLOCATE_INFO);
    alloc.descriptorPool = s.textDescriptorPool;
    alloc.descriptorSetCount = 1;
    alloc.pSetLayouts = &s.textSetLayout;
    if ((r = vkAllocateDescriptorSets(s.vkDevice, &alloc, &s.textDescriptorSet)) != VK_SUCCESS)
        return vkFail(error, "text desc set", r);
    const VkDescriptorImageInfo image{s.textAtlasSampler, s.textAtlasView, VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL};
    auto write = vkStruct<VkWriteDescriptorSet>(VK_STRUCTURE_TYPE_WRITE_DESCRIPTOR_SET);
    write.dstSet = s.textDescriptorSet;
    write.descriptorCount = 1;
    write.descriptorType = VK_DESCRIPTOR_TYPE_COMBINED_IMAGE_SAMPLER;
    write.pImageInfo = &image;
    vkUpdateDescriptorSets(s.vkDevice, 1, &write, 0, nullptr);
    return true;
}

// Makes the sampler and descriptor pool that the eyes share, so it has to run before createEye.
bool createPostObjects(VrSession& s, std::string& error)
{
    auto sampler = vkStruct<VkSamplerCreateInfo>(VK_STRUCTURE_TYPE_SAMPLER_CREATE_INFO);
    // The scene images have the same size as the swapchain images, so no filtering between texels
    // is needed.
    sampler.magFilter = sampler.minFilter = VK_FILTER_NEAREST;
    sampler.mipmapMode = VK_SAMPLER_MIPMAP_MODE_NEAREST;
    sampler.addressModeU = sampler.addressModeV = sampler.addressModeW = VK_SAMPLER_ADDRESS_MODE_CLAMP_TO_EDGE;
    if (VkResult r = vkCreateSampler(s.vkDevice, &sampler, nullptr, &s.postSampler); r != VK_SUCCESS) {
        s.postSampler = VK_NULL_HANDLE;
        return vkFail(error, "post sampler", r);
    }
    // Each view takes one set with four image bindings: two views need 2 sets and 8 descriptors.
    // At least one is counted because Vulkan rejects an empty pool. If createEye gains a binding,
    // the 4 here must grow too.
    const std::uint32_t views = std::max<std::uint32_t>(1, s.viewCount);
    const VkDescriptorPoolSize size{VK_DESCRIPTOR_TYPE_COMBINED_IMAGE_SAMPLER, 4 * views};
    auto pool = vkStruct<VkDescriptorPoolCreateInfo>(VK_STRUCTURE_TYPE_DESCRIPTOR_POOL_CREATE_INFO);
    pool.maxSets = views;
    pool.poolSizeCount = 1;
    pool.pPoolSizes = &size;
    if (VkResult r = vkCreateDescriptorPool(s.vkDevice, &pool, nullptr, &s.postDescriptorPool); r != VK_SUCCESS) {
        s.postDescriptorPool = VK_NULL_HANDLE;
        return vkFail(error, "post descriptor pool", r);
    }
    return true;
}

// Builds one eye in order: swapchain, depth, colour, resolve, scene framebuffer, post inputs, then
// a view and framebuffer per swapchain image. The eye's width and height must be set already.
// After a failure the finished parts stay in the eye for destroyEye.
bool createEye(VrSession& s, std::uint32_t index, std::string& error)
{
    VrEye& eye = s.eyes[index];
    auto create = xrRecord<XrSwapchainCreateInfo>(XR_TYPE_SWAPCHAIN_CREATE_INFO);
    // Besides being drawn to, the images can be sampled and copied from.
    create.usageFlags =
        XR_SWAPCHAIN_USAGE_COLOR_ATTACHMENT_BIT | XR_SWAPCHAIN_USAGE_SAMPLED_BIT | XR_SWAPCHAIN_USAGE_TRANSFER_SRC_BIT;
    create.format = s.swapchainFormat;
    // The swapchain is single-sample even with MSAA, since the samples are resolved in the eye's
    // own images.
    create.sampleCount = 1;
    create.width = eye.width;
    create.height = eye.height;
    create.faceCount = 1;
    create.arraySize = 1;
    create.mipCount = 1;
    if (XrResult r = xrLayer::xrCreateSwapchain(s.xrSession, &create, &eye.swapchain); r != XR_SUCCESS) {
        eye.swapchain = XR_NULL_HANDLE;
        return xrFail(error, "xrCreateSwapchain", r);
    }
    // The usual two calls: capacity 0 asks for the number of images, the second call fills the
    // array. Each element needs its type set beforehand, or the runtime may reject it.
    std::uint32_t count = 0;
    if (XrResult r = xrLayer::xrEnumerateSwapchainImages(eye.swapchain, 0, &count, nullptr); r != XR_SUCCESS)
        return xrFail(error, "swapchain images(count)", r);
    std::vector<XrSwapchainImageVulkan2KHR> images(
        count, xrRecord<XrSwapchainImageVulkan2KHR>(XR_TYPE_SWAPCHAIN_IMAGE_VULKAN2_KHR));
    if (XrResult r = xrLayer::xrEnumerateSwapchainImages(
            eye.swapchain, count, &count, reinterpret_cast<XrSwapchainImageBaseHeader*>(images.data()));
        r != XR_SUCCESS)
        return xrFail(error, "xrEnumerateSwapchainImages", r);

    const VkSampleCountFlagBits samples = samplesOf(s);
    const bool msaa = s.sampleCount > 1;
    VkResult r = VK_SUCCESS;
    // Depth takes the scene's sample count and has no resolve, so with MSAA the post shader is
    // handed a multisampled depth image.
    if (!makeImage(s, VK_FORMAT_D32_SFLOAT, eye.width, eye.height, samples,
                   VK_IMAGE_USAGE_DEPTH_STENCIL_ATTACHMENT_BIT | VK_IMAGE_USAGE_SAMPLED_BIT, eye.depthImage,
                   eye.depthAllocation))
        return vkFail(error, "depth image", kRefused);
    eye.depthView = makeView(s.vkDevice, eye.depthImage, VK_FORMAT_D32_SFLOAT, VK_IMAGE_ASPECT_DEPTH_BIT, r);
    if (r != VK_SUCCESS) return vkFail(error, "depth view", r);
    // The colour image is sampled just when there is no MSAA; otherwise the resolve image takes
    // that part.
    if (!makeImage(s, s.offscreenFormat, eye.width, eye.height, samples,
                   VK_IMAGE_USAGE_COLOR_ATTACHMENT_BIT | (msaa ? 0 : VK_IMAGE_USAGE_SAMPLED_BIT), eye.colourImage,
                   eye.colourAllocation))
        return vkFail(error, "scene colour image", kRefused);
    eye.colourView = makeView(s.vkDevice, eye.colourImage, s.offscreenFormat, VK_IMAGE_ASPECT_COLOR_BIT, r);
    if (r != VK_SUCCESS) return vkFail(error, "scene colour view", r);
    if (msaa) {
        if (!makeImage(s, s.offscreenFormat, eye.width, eye.height, VK_SAMPLE_COUNT_1_BIT,
                       VK_IMAGE_USAGE_COLOR_ATTACHMENT_BIT | VK_IMAGE_USAGE_SAMPLED_BIT, eye.resolveImage,
                       eye.resolveAllocation))
            return vkFail(error, "scene resolve image", kRefused);
        eye.resolveView = makeView(s.vkDevice, eye.resolveImage, s.offscreenFormat, VK_IMAGE_ASPECT_COLOR_BIT, r);
        if (r != VK_SUCCESS) return vkFail(error, "scene resolve view", r);
    }
    // The order follows the scene pass: colour, depth, resolve. Without MSAA the third view is
    // null and the count of 2 leaves it out.
    const VkImageView attachments[3] = {eye.colourView, eye.depthView, eye.resolveView};
    auto fb = vkStruct<VkFramebufferCreateInfo>(VK_STRUCTURE_TYPE_FRAMEBUFFER_CREATE_INFO);
    fb.renderPass = s.scenePass;
    fb.attachmentCount = msaa ? 3 : 2;
    fb.pAttachments = attachments;
    fb.width = eye.width;
    fb.height = eye.height;
    fb.layers = 1;
    if ((r = vkCreateFramebuffer(s.vkDevice, &fb, nullptr, &eye.sceneFramebuffer)) != VK_SUCCESS) {
        eye.sceneFramebuffer = VK_NULL_HANDLE;
        return vkFail(error, "scene framebuffer", r);
    }
    auto alloc = vkStruct<VkDescriptorSetAllocateInfo>(VK_STRUCTURE_TYPE_DESCRIPTOR_SET_ALLOCATE_INFO);
    // The set comes from the shared post pool and is released with it, not in destroyEye.
    alloc.descriptorPool = s.postDescriptorPool;
    alloc.descriptorSetCount = 1;
    alloc.pSetLayouts = &s.postSetLayout;
    if ((r = vkAllocateDescriptorSets(s.vkDevice, &alloc, &eye.postDescriptorSet)) != VK_SUCCESS)
        return vkFail(error, "post descriptor set", r);
    // The post pass reads the single-sample result, whichever image holds it.
    const VkImageView sceneColour = msaa ? eye.resolveView : eye.colourView;
    // Bindings 0, 2 and 3 all get the scene colour, and 1 gets the depth. The layouts named here
    // must match the final layouts of the scene pass.
    const VkDescriptorImageInfo inputs[4] = {
        {s.postSampler, sceneColour, VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL},
        {s.postSampler, eye.depthView, VK_IMAGE_LAYOUT_DEPTH_STENCIL_READ_ONLY_OPTIMAL},
        {s.postSampler, sceneColour, VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL},
        {s.postSampler, sceneColour, VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL}};
    VkWriteDescriptorSet writes[4];
    for (std::uint32_t b = 0; b < 4; ++b) {
        writes[b] = vkStruct<VkWriteDescriptorSet>(VK_STRUCTURE_TYPE_WRITE_DESCRIPTOR_SET);
        writes[b].dstSet = eye.postDescriptorSet;
        writes[b].dstBinding = b;
        writes[b].descriptorCount = 1;
        writes[b].descriptorType = VK_DESCRIPTOR_TYPE_COMBINED_IMAGE_SAMPLER;
        // Points into the local array, which has to live until vkUpdateDescriptorSets has read it.
        writes[b].pImageInfo = &inputs[b];
    }
    vkUpdateDescriptorSets(s.vkDevice, 4, writes, 0, nullptr);
    // Images, views and framebuffers are pushed in step, so one swapchain image index fits all
    // three vectors.
    for (const XrSwapchainImageVulkan2KHR& image : images) {
        eye.swapchainImages.push_back(image.image);
        const VkImageView view =
            makeView(s.vkDevice, image.image, VkFormat(s.swapchainFormat), VK_IMAGE_ASPECT_COLOR_BIT, r);
        if (r != VK_SUCCESS) return vkFail(error, "color view", r);
        // Stored before the framebuffer is made, so that destroyEye still finds the view if the
        // next call fails.
        eye.swapchainViews.push_back(view);
        auto post = vkStruct<VkFramebufferCreateInfo>(VK_STRUCTURE_TYPE_FRAMEBUFFER_CREATE_INFO);
        post.renderPass = s.postPass;
        post.attachmentCount = 1;
        post.pAttachments = &view;
        post.width = eye.width;
        post.height = eye.height;
        post.layers = 1;
        VkFramebuffer framebuffer = VK_NULL_HANDLE;
        if ((r = vkCreateFramebuffer(s.vkDevice, &post, nullptr, &framebuffer)) != VK_SUCCESS)
            return vkFail(error, "post framebuffer", r);
        eye.postFramebuffers.push_back(framebuffer);
    }
    return true;
}

// Makes an image to copy a finished eye into and a host-readable buffer to read it back from. The
// size follows the first eye, so the eyes must be made first; with no eyes it is 1024 x 1024.
bool createMirror(VrSession& s, std::string& error)
{
    if (s.eyes.empty())
        s.mirrorWidth = s.mirrorHeight = 1024;
    else
        mirrorExtent(s.eyes[0].width, s.eyes[0].height, s.mirrorWidth, s.mirrorHeight);
    const VkFormat format = s.srgbOutput ? VK_FORMAT_R8G8B8A8_SRGB : VK_FORMAT_R8G8B8A8_UNORM;
    if (!makeImage(s, format, s.mirrorWidth, s.mirrorHeight, VK_SAMPLE_COUNT_1_BIT,
                   VK_IMAGE_USAGE_TRANSFER_SRC_BIT | VK_IMAGE_USAGE_TRANSFER_DST_BIT, s.mirrorImage,
                   s.mirrorAllocation))
        return vkFail(error, "mirror image", kRefused);
    auto info = vkStruct<VkBufferCreateInfo>(VK_STRUCTURE_TYPE_BUFFER_CREATE_INFO);
    // Four bytes per pixel: 2048 x 2048 needs 16777216 bytes. The cast makes the product 64-bit.
    info.size = VkDeviceSize(s.mirrorWidth) * s.mirrorHeight * 4;
    info.usage = VK_BUFFER_USAGE_TRANSFER_DST_BIT;
    std::string ignored;
    if (!s.vmaAllocator.createBuffer(info, MemoryUse::HostRead, s.mirrorBuffer, s.mirrorBufferAllocation, ignored))
        return vkFail(error, "mirror buffer", kRefused);
    return true;
}

// One command buffer and one fence serve the frames, so a frame has to be finished before the next
// is recorded. The command pool must exist already.
bool createFrameObjects(VrSession& s, std::string& error)
{
    auto alloc = vkStruct<VkCommandBufferAllocateInfo>(VK_STRUCTURE_TYPE_COMMAND_BUFFER_ALLOCATE_INFO);
    alloc.commandPool = s.commandPool;
    alloc.level = VK_COMMAND_BUFFER_LEVEL_PRIMARY;
    alloc.commandBufferCount = 1;
    if (VkResult r = vkAllocateCommandBuffers(s.vkDevice, &alloc, &s.frameCommandBuffer); r != VK_SUCCESS) {
        s.frameCommandBuffer = VK_NULL_HANDLE;
        return vkFail(error, "vkAllocateCommandBuffers(frame)", r);
    }
    // Created unsignalled: a wait before the first submit with this fence would block until its
    // timeout.
    auto fence = vkStruct<VkFenceCreateInfo>(VK_STRUCTURE_TYPE_FENCE_CREATE_INFO);
    if (VkResult r = vkCreateFence(s.vkDevice, &fence, nullptr, &s.frameFence); r != VK_SUCCESS) {
        s.frameFence = VK_NULL_HANDLE;
        return vkFail(error, "vkCreateFence(frame)", r);
    }
    return true;
}

// Destroys users before what they use: framebuffers, then views, then images. The swapchain images
// belong to the OpenXR runtime, so just their views are destroyed here, before the swapchain
// itself.
void destroyEye(VrSession& s, VrEye& eye)
{
    VkDevice d = s.vkDevice;
    for (VkFramebuffer f : eye.postFramebuffers) vkDestroyFramebuffer(d, f, nullptr);
    for (VkImageView v : eye.swapchainViews) vkDestroyImageView(d, v, nullptr);
    if (eye.sceneFramebuffer) vkDestroyFramebuffer(d, eye.sceneFramebuffer, nullptr);
    // The resolve view is null without MSAA, and after a failed build others may be too.
    for (VkImageView v : {eye.colourView, eye.resolveView, eye.depthView})
        if (v) vkDestroyImageView(d, v, nullptr);
    if (eye.colourImage) s.vmaAllocator.destroyImage(eye.colourImage, eye.colourAllocation);
    if (eye.resolveImage) s.vmaAllocator.destroyImage(eye.resolveImage, eye.resolveAllocation);
    if (eye.depthImage) s.vmaAllocator.destroyImage(eye.depthImage, eye.depthAllocation);
    if (eye.swapchain != XR_NULL_HANDLE) xrLayer::xrDestroySwapchain(eye.swapchain);
    // Resetting the eye clears every handle, so a second call finds nothing left to destroy.
    eye = VrEye{};
}

}  // namespace

// Scales the runtime's recommended size within 0.3 to 1.5 and then applies its limit. With 2000
// recommended, a maximum of 2800 and a scale of 2, the scale becomes 1.5, the size 3000 and the
// result 2800. A maximum of 0 means no limit, and the result is at least 1.
std::uint32_t eyeExtent(std::uint32_t recommended, std::uint32_t maximum, float renderScale)
{
    const float scale = std::clamp(renderScale, 0.3f, 1.5f);
    std::uint32_t size = std::uint32_t(float(recommended) * scale);
    if (size <= 1) size = 1;
    if (maximum != 0) size = std::min(size, maximum);
    return size;
}

// Caps the width at 2560 and keeps the eye's proportions: 3200 x 3000 becomes 2560 x 2400, while a
// smaller eye keeps its size. The product is formed in 64 bits, and the divisor is at least 1.
void mirrorExtent(std::uint32_t eyeWidth, std::uint32_t eyeHeight, std::uint32_t& width, std::uint32_t& height)
{
    width = std::min<std::uint32_t>(eyeWidth, 2560);
    height = std::max<std::uint32_t>(
        1, std::uint32_t(std::uint64_t(width) * eyeHeight / std::max<std::uint32_t>(1, eyeWidth)));
}

// With an sRGB format the GPU encodes on writing and decodes on sampling, so blending in the
// offscreen image happens in linear light.
VkFormat offscreenColourFormat(bool srgbSwapchain)
{
    return srgbSwapchain ? VK_FORMAT_R8G8B8A8_SRGB : VK_FORMAT_R8G8B8A8_UNORM;
}

bool createRenderTargets(VrSession& s, std::string& error)
{
    // Set first, because both the scene pass and the eye images take their format from it and have
    // to agree.
    s.offscreenFormat = offscreenColourFormat(s.srgbOutput);
    // The order matters: pipelines need the passes, and the atlas needs the text set layout the
    // pipelines create.
    if (!createScenePass(s, error) || !createPostPass(s, error) || !createPipelines(s, error) ||
        !uploadTextAtlas(s, error) || !createPostObjects(s, error))
        return false;
    // Read once, so a change made meanwhile cannot give the two eyes different sizes.
    const float renderScale = s.shared->renderScale.load();
    s.eyes.assign(s.viewCount, VrEye{});
    // Bounded by both counts, so a shorter list of view configurations is not read past its end.
    // Width and height are limited separately.
    for (std::uint32_t i = 0; i < s.viewCount && i < s.viewConfigViews.size(); ++i) {
        const XrViewConfigurationView& v = s.viewConfigViews[i];
        s.eyes[i].width = eyeExtent(v.recommendedImageRectWidth, v.maxImageRectWidth, renderScale);
        s.eyes[i].height = eyeExtent(v.recommendedImageRectHeight, v.maxImageRectHeight, renderScale);
        s.log.line("Eye " + std::to_string(i) + ": recommended " + std::to_string(v.recommendedImageRectWidth) +
                   " x " + std::to_string(v.recommendedImageRectHeight) + ", max " +
                   std::to_string(v.maxImageRectWidth) + " x " + std::to_string(v.maxImageRectHeight) + ", drawn " +
                   std::to_string(s.eyes[i].width) + " x " + std::to_string(s.eyes[i].height));
    }
    for (std::uint32_t i = 0; i < s.eyes.size(); ++i)
        if (!createEye(s, i, error)) return false;
    return createMirror(s, error) && createFrameObjects(s, error);
}

// Does not wait for the GPU: the caller must make sure no submitted work still uses these objects.
// The device, the allocator and the command pool must still exist.
void destroyRenderTargets(VrSession& s)
{
    if (s.vkDevice == VK_NULL_HANDLE) return;
    VkDevice d = s.vkDevice;
    if (s.frameFence) vkDestroyFence(d, s.frameFence, nullptr);
    s.frameFence = VK_NULL_HANDLE;
    // Returned to its pool, which is owned elsewhere and stays alive.
    if (s.frameCommandBuffer) vkFreeCommandBuffers(d, s.commandPool, 1, &s.frameCommandBuffer);
    s.frameCommandBuffer = VK_NULL_HANDLE;
    // The eyes go before the render passes, layouts and sampler they were built with.
    for (VrEye& eye : s.eyes) destroyEye(s, eye);
    s.eyes.clear();
    // Each pair points at the session's own handles, so the loop can set them to null as well. A
    // pipeline added to createPipelines must be added here too, or it leaks.
    for (auto [pipeline, layout] :
         {std::pair{&s.opaquePointPipeline, &s.opaquePointLayout}, {&s.blendPointPipeline, &s.blendPointLayout},
          {&s.translucentPointPipeline, &s.translucentPointLayout}, {&s.overlayMeshPipeline, &s.overlayMeshLayout},
          {&s.opaqueLinePipeline, &s.opaqueLineLayout}, {&s.overlayLinePipeline, &s.overlayLineLayout},
          {&s.hiddenLinePipeline, &s.hiddenLineLayout}, {&s.linePipeline, &s.lineLayout},
          {&s.meshPipeline, &s.meshLayout}, {&s.translucentMeshPipeline, &s.translucentMeshLayout},
          {&s.octaPipeline, &s.octaLayout}, {&s.markerPipeline, &s.markerLayout}, {&s.textPipeline, &s.textLayout}, {&s.postPipeline, &s.postLayout}}) {
        if (*pipeline) vkDestroyPipeline(d, *pipeline, nullptr);
        if (*layout) vkDestroyPipelineLayout(d, *layout, nullptr);
        *pipeline = VK_NULL_HANDLE;
        *layout = VK_NULL_HANDLE;
    }
    // Destroying a pool also frees its descriptor sets, which is why the text set and the eyes'
    // post sets are not freed one by one.
    for (VkDescriptorPool* pool : {&s.textDescriptorPool, &s.postDescriptorPool}) {
        if (*pool) vkDestroyDescriptorPool(d, *pool, nullptr);
        *pool = VK_NULL_HANDLE;
    }
    for (VkDescriptorSetLayout* layout : {&s.textSetLayout, &s.postSetLayout}) {
        if (*layout) vkDestroyDescriptorSetLayout(d, *layout, nullptr);
        *layout = VK_NULL_HANDLE;
    }
    for (VkSampler* sampler : {&s.textAtlasSampler, &s.postSampler}) {
        if (*sampler) vkDestroySampler(d, *sampler, nullptr);
        *sampler = VK_NULL_HANDLE;
    }
    for (VkRenderPass* pass : {&s.scenePass, &s.postPass}) {
        if (*pass) vkDestroyRenderPass(d, *pass, nullptr);
        *pass = VK_NULL_HANDLE;
    }
    if (s.mirrorBuffer) s.vmaAllocator.destroyBuffer(s.mirrorBuffer, s.mirrorBufferAllocation);
    if (s.mirrorImage) s.vmaAllocator.destroyImage(s.mirrorImage, s.mirrorAllocation);
    // The view goes before the image it looks into.
    if (s.textAtlasView) vkDestroyImageView(d, s.textAtlasView, nullptr);
    s.textAtlasView = VK_NULL_HANDLE;
    if (s.textAtlasImage) s.vmaAllocator.destroyImage(s.textAtlasImage, s.textAtlasAllocation);
}

}  // namespace zelt
