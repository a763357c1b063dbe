/*
 * Turns Dear ImGui draw data into Vulkan commands. init makes the sampler, layouts and pipeline
 * that the other methods share, and uploadFonts then puts the font atlas into a sampled image
 * whose descriptor set becomes the atlas's texture id. Each frame render copies the vertices and
 * indices into the buffers of one frame slot, calls setupState, and walks the draw commands,
 * binding the set that each one names. Pictures and the font atlas take the same path through
 * createImageOf, and their sets share the caller's descriptor pool. shutdown releases the
 * renderer's own objects while the caller's device, pool and allocator must still exist.
 */
#include "ui/imgui_vulkan_renderer.h"

#include "render/shader_compiler.h"
#include "render/shader_sources.h"
#include "render/vk_check.h"

#include <cstdio>
#include <cstring>

namespace zelt::ui {
namespace {

// Wraps compiled SPIR-V for createPipeline. A failed creation comes back as a null handle, which
// the caller tests for both stages together.
VkShaderModule makeModule(VkDevice device, const std::vector<std::uint32_t>& spirv)
{
    auto ci = gpu::vkStruct<VkShaderModuleCreateInfo>(VK_STRUCTURE_TYPE_SHADER_MODULE_CREATE_INFO);
    // Vulkan wants the size in bytes while the vector counts 32-bit words, so 300 words give
    // 1,200.
    ci.codeSize = spirv.size() * 4;
    ci.pCode = spirv.data();
    VkShaderModule module = VK_NULL_HANDLE;
    VkResult r = vkCreateShaderModule(device, &ci, nullptr, &module);
    checkVkResult(r);
    if (r != VK_SUCCESS) return VK_NULL_HANDLE;
    return module;
}

}  // namespace

// Makes the objects that do not depend on any picture, in dependency order: the set layout goes
// into the pipeline layout, and that into the pipeline. On failure the objects already made stay
// in the members until shutdown releases them. Handles are overwritten without being freed, so a
// second init needs a shutdown before it.
bool ImGuiVulkanRenderer::init(const RendererSetup& setup, std::string& error)
{
    // Stored first because createPipeline and shutdown read the device and the other handles from
    // setup_, not from a parameter.
    setup_ = setup;
    // Draws honour each command's vertex offset, so a window's list may pass 65,536 vertices with 16-bit
    // indices: without this flag those indices wrap round and draw triangles across the window.
    if (ImGui::GetCurrentContext()) ImGui::GetIO().BackendFlags |= ImGuiBackendFlags_RendererHasVtxOffset;
    if (!setup.device || !setup.descriptorPool || !setup.renderPass || !setup.allocator || setup.framesInFlight == 0) {
        error = "The UI renderer was set up without a device, pool, render pass or allocator.";
        return false;
    }
    auto si = gpu::vkStruct<VkSamplerCreateInfo>(VK_STRUCTURE_TYPE_SAMPLER_CREATE_INFO);
    si.magFilter = VK_FILTER_LINEAR;
    si.minFilter = VK_FILTER_LINEAR;
    si.mipmapMode = VK_SAMPLER_MIPMAP_MODE_LINEAR;
    // Clamping keeps linear filtering at a picture's border from blending in texels of the
    // opposite edge.
    si.addressModeU = si.addressModeV = si.addressModeW = VK_SAMPLER_ADDRESS_MODE_CLAMP_TO_EDGE;
    // The wide range leaves the level of detail practically unclamped for views passed to
    // addTexture; images made by createImageOf have a single level.
    si.minLod = -1000;
    si.maxLod = 1000;
    si.maxAnisotropy = 1.0f;
    VkResult r = vkCreateSampler(setup.device, &si, nullptr, &sampler_);
    if (!vkSucceeded(r, "The UI sampler could not be created", error)) return false;
    // The binding number stays 0 from the braces, and addTexture writes its image to that same
    // binding.
    VkDescriptorSetLayoutBinding binding{};
    binding.descriptorType = VK_DESCRIPTOR_TYPE_COMBINED_IMAGE_SAMPLER;
    binding.descriptorCount = 1;
    binding.stageFlags = VK_SHADER_STAGE_FRAGMENT_BIT;
    auto li = gpu::vkStruct<VkDescriptorSetLayoutCreateInfo>(VK_STRUCTURE_TYPE_DESCRIPTOR_SET_LAYOUT_CREATE_INFO);
    li.bindingCount = 1;
    li.pBindings = &binding;
    r = vkCreateDescriptorSetLayout(setup.device, &li, nullptr, &setLayout_);
    if (!vkSucceeded(r, "The UI descriptor layout could not be created", error)) return false;
    // Sixteen bytes for the vertex stage: x and y scale, then x and y offset. setupState pushes
    // exactly this range, so the two sizes have to change together.
    VkPushConstantRange push{VK_SHADER_STAGE_VERTEX_BIT, 0, sizeof(float) * 4};
    auto pli = gpu::vkStruct<VkPipelineLayoutCreateInfo>(VK_STRUCTURE_TYPE_PIPELINE_LAYOUT_CREATE_INFO);
    pli.setLayoutCount = 1;
    pli.pSetLayouts = &setLayout_;
    pli.pushConstantRangeCount = 1;
    pli.pPushConstantRanges = &push;
    r = vkCreatePipelineLayout(setup.device, &pli, nullptr, &pipelineLayout_);
    if (!vkSucceeded(r, "The UI pipeline layout could not be created", error)) return false;
    if (!createPipeline(error)) return false;
    // Slots start without buffers; the first render of a slot that has vertices creates them.
    frames_.assign(setup.framesInFlight, FrameBuffers{});
    return true;
}

// Compiles the two stages and builds the one pipeline used for every draw, text and pictures
// alike. It needs pipelineLayout_ to exist already. The shader modules live only inside this
// method, as a finished pipeline no longer refers to them.
bool ImGuiVulkanRenderer::createPipeline(std::string& error)
{
    std::vector<std::uint32_t> vs, fs;
    // Through the renderer's compiler and its caches, like every other shader of the program (the build
    // compiles both ahead, so a first start compiles nothing).
    const std::string vertex(builtinShaderSource("ui.vert")), fragment(builtinShaderSource("ui.frag"));
    if (!compileShader(vertex, kVertexStage, "ui.vert", vs, &error)) return false;
    if (!compileShader(fragment, kFragmentStage, "ui.frag", fs, &error)) return false;
    VkShaderModule vsm = makeModule(setup_.device, vs);
    VkShaderModule fsm = makeModule(setup_.device, fs);
    if (!vsm || !fsm) {
        // One module may exist although the other failed, so each is tested and freed by itself.
        if (vsm) vkDestroyShaderModule(setup_.device, vsm, nullptr);
        if (fsm) vkDestroyShaderModule(setup_.device, fsm, nullptr);
        error = "The UI shader modules could not be created.";
        return false;
    }
    VkPipelineShaderStageCreateInfo stages[2]{};
    stages[0].sType = stages[1].sType = VK_STRUCTURE_TYPE_PIPELINE_SHADER_STAGE_CREATE_INFO;
    stages[0].stage = VK_SHADER_STAGE_VERTEX_BIT;
    stages[0].module = vsm;
    stages[0].pName = "main";
    stages[1].stage = VK_SHADER_STAGE_FRAGMENT_BIT;
    stages[1].module = fsm;
    stages[1].pName = "main";

    // Stride and offsets are taken from ImDrawVert itself, so a changed vertex struct moves them
    // along. The locations 0, 1 and 2 have to match the inputs of the vertex shader.
    VkVertexInputBindingDescription vb{0, sizeof(ImDrawVert), VK_VERTEX_INPUT_RATE_VERTEX};
    VkVertexInputAttributeDescription attrs[3] = {
        {0, 0, VK_FORMAT_R32G32_SFLOAT, offsetof(ImDrawVert, pos)},
        {1, 0, VK_FORMAT_R32G32_SFLOAT, offsetof(ImDrawVert, uv)},
        {2, 0, VK_FORMAT_R8G8B8A8_UNORM, offsetof(ImDrawVert, col)},
    };
    // The colour attribute is UNORM: its four bytes reach the shader as floats from 0 to 1, so a
    // byte of 128 arrives as about 0.502.
    auto vi = gpu::vkStruct<VkPipelineVertexInputStateCreateInfo>(VK_STRUCTURE_TYPE_PIPELINE_VERTEX_INPUT_STATE_CREATE_INFO);
    vi.vertexBindingDescriptionCount = 1;
    vi.pVertexBindingDescriptions = &vb;
    vi.vertexAttributeDescriptionCount = 3;
    vi.pVertexAttributeDescriptions = attrs;
    auto ia = gpu::vkStruct<VkPipelineInputAssemblyStateCreateInfo>(VK_STRUCTURE_TYPE_PIPELINE_INPUT_ASSEMBLY_STATE_CREATE_INFO);
    ia.topology = VK_PRIMITIVE_TOPOLOGY_TRIANGLE_LIST;
    // Only the counts are given here, since viewport and scissor are dynamic states and are set
    // while recording.
    auto vps = gpu::vkStruct<VkPipelineViewportStateCreateInfo>(VK_STRUCTURE_TYPE_PIPELINE_VIEWPORT_STATE_CREATE_INFO);
    vps.viewportCount = 1;
    vps.scissorCount = 1;
    auto rs = gpu::vkStruct<VkPipelineRasterizationStateCreateInfo>(VK_STRUCTURE_TYPE_PIPELINE_RASTERIZATION_STATE_CREATE_INFO);
    rs.polygonMode = VK_POLYGON_MODE_FILL;
    // Triangles of either winding are drawn, so frontFace decides nothing here.
    rs.cullMode = VK_CULL_MODE_NONE;
    rs.frontFace = VK_FRONT_FACE_COUNTER_CLOCKWISE;
    rs.lineWidth = 1.0f;
    auto ms = gpu::vkStruct<VkPipelineMultisampleStateCreateInfo>(VK_STRUCTURE_TYPE_PIPELINE_MULTISAMPLE_STATE_CREATE_INFO);
    ms.rasterizationSamples = VK_SAMPLE_COUNT_1_BIT;
    VkPipelineColorBlendAttachmentState blend{};
    // Ordinary blending for colours not premultiplied by alpha: a source alpha of 0.25 gives a
    // quarter of the new colour plus three quarters of the old.
    blend.blendEnable = VK_TRUE;
    blend.srcColorBlendFactor = VK_BLEND_FACTOR_SRC_ALPHA;
    blend.dstColorBlendFactor = VK_BLEND_FACTOR_ONE_MINUS_SRC_ALPHA;
    blend.colorBlendOp = VK_BLEND_OP_ADD;
    // Alpha uses a factor of one so that coverage accumulates in the target: 0.5 drawn over 0.5
    // gives 0.5 + 0.5 * 0.5 = 0.75. With the source-alpha factor it would fall to 0.5.
    blend.srcAlphaBlendFactor = VK_BLEND_FACTOR_ONE;
    blend.dstAlphaBlendFactor = VK_BLEND_FACTOR_ONE_MINUS_SRC_ALPHA;
    blend.alphaBlendOp = VK_BLEND_OP_ADD;
    blend.colorWriteMask = VK_COLOR_COMPONENT_R_BIT | VK_COLOR_COMPONENT_G_BIT | VK_COLOR_COMPONENT_B_BIT |
                           VK_COLOR_COMPONENT_A_BIT;
    auto ds = gpu::vkStruct<VkPipelineDepthStencilStateCreateInfo>(VK_STRUCTURE_TYPE_PIPELINE_DEPTH_STENCIL_STATE_CREATE_INFO);
    auto cb = gpu::vkStruct<VkPipelineColorBlendStateCreateInfo>(VK_STRUCTURE_TYPE_PIPELINE_COLOR_BLEND_STATE_CREATE_INFO);
    cb.attachmentCount = 1;
    cb.pAttachments = &blend;
    // Keeping these dynamic lets the window change size without a new pipeline. In return each
    // command buffer must set both before it draws: setupState sets the viewport, render the
    // scissor.
    VkDynamicState dyn[2] = {VK_DYNAMIC_STATE_VIEWPORT, VK_DYNAMIC_STATE_SCISSOR};
    auto dy = gpu::vkStruct<VkPipelineDynamicStateCreateInfo>(VK_STRUCTURE_TYPE_PIPELINE_DYNAMIC_STATE_CREATE_INFO);
    dy.dynamicStateCount = 2;
    dy.pDynamicStates = dyn;
    auto pi = gpu::vkStruct<VkGraphicsPipelineCreateInfo>(VK_STRUCTURE_TYPE_GRAPHICS_PIPELINE_CREATE_INFO);
    pi.stageCount = 2;
    pi.pStages = stages;
    pi.pVertexInputState = &vi;
    pi.pInputAssemblyState = &ia;
    pi.pViewportState = &vps;
    pi.pRasterizationState = &rs;
    pi.pMultisampleState = &ms;
    pi.pDepthStencilState = &ds;
    pi.pColorBlendState = &cb;
    pi.pDynamicState = &dy;
    pi.layout = pipelineLayout_;
    pi.renderPass = setup_.renderPass;
    pi.subpass = 0;
    VkResult r = vkCreateGraphicsPipelines(setup_.device, setup_.pipelineCache, 1, &pi, nullptr, &pipeline_);
    // Freed before the result is looked at, so success and failure both release the modules.
    vkDestroyShaderModule(setup_.device, vsm, nullptr);
    vkDestroyShaderModule(setup_.device, fsm, nullptr);
    if (!vkSucceeded(r, "The UI pipeline could not be created", error)) {
        // ready() and render test this handle, so it must be null after a failure.
        pipeline_ = VK_NULL_HANDLE;
        return false;
    }
    return true;
}

// Has the atlas rasterised on the CPU, uploads it as a one-channel image and hands its descriptor
// set to ImGui. It needs a current context and a successful init. A repeated call replaces the
// earlier atlas image, with the GPU done with the old one.
bool ImGuiVulkanRenderer::uploadFonts(const std::function<VkCommandBuffer()>& begin,
                                      const std::function<void(VkCommandBuffer)>& end, std::string& error)
{
    ImGuiIO& io = ImGui::GetIO();
    unsigned char* pixels = nullptr;
    int width = 0, height = 0;
    // One coverage byte a texel, read as white with that alpha: a quarter of the RGBA copy's memory and upload.
    io.Fonts->GetTexDataAsAlpha8(&pixels, &width, &height);
    if (!pixels || width <= 0 || height <= 0) {
        error = "The UI font atlas is empty.";
        return false;
    }
    if (!createImageOf(pixels, width, height, Texels::Coverage, begin, end, font_, error)) return false;
    fontSet_ = toDescriptorSet(font_.texture);
    // ImGui copies this id into the draw commands it builds, so the upload belongs before the
    // first frame that is to be rendered with it. Draw data built before a repeated upload still
    // names the old set.
    io.Fonts->SetTexID(toTextureId(fontSet_));
    return true;
}

bool ImGuiVulkanRenderer::createImage(const std::uint8_t* rgba, int width, int height,
                                      const std::function<VkCommandBuffer()>& begin,
                                      const std::function<void(VkCommandBuffer)>& end, UiImage& out,
                                      std::string& error)
{
    return createImageOf(rgba, width, height, Texels::Rgba, begin, end, out, error);
}

// Shared by the font atlas and pictures. Everything is built in a local image and moved to `out`
// only after the last step, so a failure leaves the caller's previous picture as it was.
bool ImGuiVulkanRenderer::createImageOf(const std::uint8_t* pixels, int width, int height, Texels texels,
                                        const std::function<VkCommandBuffer()>& begin,
                                        const std::function<void(VkCommandBuffer)>& end, UiImage& out,
                                        std::string& error)
{
    if (!pixels || width <= 0 || height <= 0) {
        error = "The picture is empty.";
        return false;
    }
    UiImage img;
    img.width = width;
    img.height = height;
    // Usable after any step, because destroyImage passes over the handles that are still null.
    auto fail = [&](const std::string& text) {
        destroyImage(img);
        error = text;
        return false;
    };
    const bool coverage = texels == Texels::Coverage;
    // Widened before multiplying: 32768 x 32768 RGBA texels take 4,294,967,296 bytes, one more
    // than a 32-bit unsigned value can hold.
    const VkDeviceSize bytes = VkDeviceSize(width) * VkDeviceSize(height) * (coverage ? 1 : 4);
    auto ii = gpu::vkStruct<VkImageCreateInfo>(VK_STRUCTURE_TYPE_IMAGE_CREATE_INFO);
    ii.imageType = VK_IMAGE_TYPE_2D;
    ii.format = coverage ? VK_FORMAT_R8_UNORM : VK_FORMAT_R8G8B8A8_UNORM;
    ii.extent = {std::uint32_t(width), std::uint32_t(height), 1};
    ii.mipLevels = 1;
    ii.arrayLayers = 1;
    ii.samples = VK_SAMPLE_COUNT_1_BIT;
    ii.tiling = VK_IMAGE_TILING_OPTIMAL;
    ii.usage = VK_IMAGE_USAGE_SAMPLED_BIT | VK_IMAGE_USAGE_TRANSFER_DST_BIT;
    ii.initialLayout = VK_IMAGE_LAYOUT_UNDEFINED;
    std::string why;
    if (!setup_.allocator->createImage(ii, gpu::MemoryUse::DeviceLocal, img.image, img.memory, why)) return fail(why);
    auto vi = gpu::vkStruct<VkImageViewCreateInfo>(VK_STRUCTURE_TYPE_IMAGE_VIEW_CREATE_INFO);
    vi.image = img.image;
    vi.viewType = VK_IMAGE_VIEW_TYPE_2D;
    vi.format = ii.format;
    // Both formats go through the same pipeline, so the view gives the single channel a
    // four-channel shape: a stored byte of 128 is sampled as (1, 1, 1, 0.502), and the vertex
    // colour can tint it.
    if (coverage)
        vi.components = {VK_COMPONENT_SWIZZLE_ONE, VK_COMPONENT_SWIZZLE_ONE, VK_COMPONENT_SWIZZLE_ONE,
                         VK_COMPONENT_SWIZZLE_R};
    vi.subresourceRange = {VK_IMAGE_ASPECT_COLOR_BIT, 0, 1, 0, 1};
    VkResult r = vkCreateImageView(setup_.device, &vi, nullptr, &img.view);
    if (!vkSucceeded(r, "The picture's view could not be created", why)) {
        // A failed call may leave the output handle undefined, and destroyImage would otherwise
        // try to free it.
        img.view = VK_NULL_HANDLE;
        return fail(why);
    }

    // An optimally tiled image cannot be filled by a plain memcpy, so the pixels go through a
    // host-visible buffer and a GPU copy.
    VkBuffer staging = VK_NULL_HANDLE;
    gpu::Allocation stagingMem;
    auto bi = gpu::vkStruct<VkBufferCreateInfo>(VK_STRUCTURE_TYPE_BUFFER_CREATE_INFO);
    bi.size = bytes;
    bi.usage = VK_BUFFER_USAGE_TRANSFER_SRC_BIT;
    if (!setup_.allocator->createBuffer(bi, gpu::MemoryUse::HostWrite, staging, stagingMem, why)) return fail(why);
    std::memcpy(stagingMem.mapped, pixels, std::size_t(bytes));
    // Memory that is not host-coherent needs this before the GPU reads what the CPU wrote.
    setup_.allocator->flush(stagingMem);

    VkCommandBuffer cmd = begin();
    // The new image holds nothing worth keeping, so its old layout is UNDEFINED and there is no
    // earlier write to wait for.
    auto toCopy = gpu::vkStruct<VkImageMemoryBarrier>(VK_STRUCTURE_TYPE_IMAGE_MEMORY_BARRIER);
    toCopy.dstAccessMask = VK_ACCESS_TRANSFER_WRITE_BIT;
    toCopy.oldLayout = VK_IMAGE_LAYOUT_UNDEFINED;
    toCopy.newLayout = VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL;
    toCopy.srcQueueFamilyIndex = toCopy.dstQueueFamilyIndex = VK_QUEUE_FAMILY_IGNORED;
    toCopy.image = img.image;
    toCopy.subresourceRange = vi.subresourceRange;
    vkCmdPipelineBarrier(cmd, VK_PIPELINE_STAGE_TOP_OF_PIPE_BIT, VK_PIPELINE_STAGE_TRANSFER_BIT, 0, 0, nullptr, 0,
                         nullptr, 1, &toCopy);
    // Row length and image height stay 0, which tells Vulkan the rows are tightly packed, just as
    // the memcpy laid them out.
    VkBufferImageCopy region{};
    region.imageSubresource = {VK_IMAGE_ASPECT_COLOR_BIT, 0, 0, 1};
    region.imageExtent = ii.extent;
    vkCmdCopyBufferToImage(cmd, staging, img.image, VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL, 1, &region);
    // Makes the copied texels visible to fragment shader reads and moves the image to the layout
    // that addTexture is told below. Image and subresource range carry over from the first
    // barrier.
    VkImageMemoryBarrier toRead = toCopy;
    toRead.srcAccessMask = VK_ACCESS_TRANSFER_WRITE_BIT;
    toRead.dstAccessMask = VK_ACCESS_SHADER_READ_BIT;
    toRead.oldLayout = VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL;
    toRead.newLayout = VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL;
    vkCmdPipelineBarrier(cmd, VK_PIPELINE_STAGE_TRANSFER_BIT, VK_PIPELINE_STAGE_FRAGMENT_SHADER_BIT, 0, 0, nullptr, 0,
                         nullptr, 1, &toRead);
    end(cmd);
    // The buffer may go here only because `end` waits for the copy to finish; an `end` that merely
    // submitted would leave the GPU reading freed memory.
    setup_.allocator->destroyBuffer(staging, stagingMem);

    img.texture = addTexture(sampler_, img.view, VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL);
    if (!img.texture) return fail("No descriptor set was left for the picture.");
    // The new descriptor set is allocated before the old one is freed, so replacing a picture
    // needs one spare set in the pool. The GPU must have finished with the picture that `out`
    // held.
    destroyImage(out);
    out = img;
    return true;
}

// Releases in reverse order of use: the set refers to the view, and the view to the image. After
// shutdown the device is null and this returns without freeing, so pictures have to be destroyed
// before it. Resetting the struct makes a second call harmless.
void ImGuiVulkanRenderer::destroyImage(UiImage& image)
{
    if (!setup_.device) return;
    if (image.texture) removeTexture(image.texture);
    if (image.view) vkDestroyImageView(setup_.device, image.view, nullptr);
    if (image.image) setup_.allocator->destroyImage(image.image, image.memory);
    image = UiImage{};
}

// Allocates a set with the layout the pipeline was built with, so any id from here can be bound by
// render. The image must be in `layout` whenever it is sampled. A failed allocation, for example
// from a full pool, gives a null id.
ImTextureID ImGuiVulkanRenderer::addTexture(VkSampler sampler, VkImageView view, VkImageLayout layout)
{
    auto ai = gpu::vkStruct<VkDescriptorSetAllocateInfo>(VK_STRUCTURE_TYPE_DESCRIPTOR_SET_ALLOCATE_INFO);
    ai.descriptorPool = setup_.descriptorPool;
    ai.descriptorSetCount = 1;
    ai.pSetLayouts = &setLayout_;
    VkDescriptorSet set = VK_NULL_HANDLE;
    VkResult r = vkAllocateDescriptorSets(setup_.device, &ai, &set);
    checkVkResult(r);
    if (r != VK_SUCCESS) return ImTextureID{};
    VkDescriptorImageInfo image{sampler ? sampler : sampler_, view, layout};
    auto w = gpu::vkStruct<VkWriteDescriptorSet>(VK_STRUCTURE_TYPE_WRITE_DESCRIPTOR_SET);
    w.dstSet = set;
    w.descriptorCount = 1;
    w.descriptorType = VK_DESCRIPTOR_TYPE_COMBINED_IMAGE_SAMPLER;
    w.pImageInfo = &image;
    vkUpdateDescriptorSets(setup_.device, 1, &w, 0, nullptr);
    return toTextureId(set);
}

// Freeing a single set requires a pool created with the free-descriptor-set flag. A null id is
// ignored; any other must no longer be used by pending GPU work.
void ImGuiVulkanRenderer::removeTexture(ImTextureID id)
{
    VkDescriptorSet set = toDescriptorSet(id);
    if (set) vkFreeDescriptorSets(setup_.device, setup_.descriptorPool, 1, &set);
}

// Grows a buffer and never shrinks it. The old one is destroyed at once and its contents are
// dropped, which relies on the GPU being done with this frame slot and on render rewriting all the
// data afterwards.
bool ImGuiVulkanRenderer::ensureBuffer(VkBuffer& buffer, gpu::Allocation& mem, VkDeviceSize& size,
                                       VkDeviceSize needed, VkBufferUsageFlags usage)
{
    if (buffer && size >= needed) return true;
    if (buffer) setup_.allocator->destroyBuffer(buffer, mem);
    // Doubling from 64 KiB keeps a slowly growing interface from reallocating each frame: 100,000
    // bytes needed gives 131,072.
    VkDeviceSize grown = 64 * 1024;
    while (grown < needed) grown *= 2;
    auto bi = gpu::vkStruct<VkBufferCreateInfo>(VK_STRUCTURE_TYPE_BUFFER_CREATE_INFO);
    bi.size = grown;
    bi.usage = usage;
    std::string error;
    if (!setup_.allocator->createBuffer(bi, gpu::MemoryUse::HostWrite, buffer, mem, error)) {
        std::fprintf(stderr, "[ui] %s\n", error.c_str());
        // A zero size keeps the next call from taking the early return, so creation is tried
        // again.
        size = 0;
        return false;
    }
    size = grown;
    return true;
}

// Puts the command buffer into the state the draws expect. render calls it at the start and again
// when a draw list asks for a reset after a callback changed the state.
void ImGuiVulkanRenderer::setupState(ImDrawData* drawData, VkCommandBuffer cmd, FrameBuffers& fb, int width,
                                     int height)
{
    vkCmdBindPipeline(cmd, VK_PIPELINE_BIND_POINT_GRAPHICS, pipeline_);
    // A slot that has never had vertices has no buffers to bind.
    if (drawData->TotalVtxCount > 0) {
        VkDeviceSize offset = 0;
        vkCmdBindVertexBuffers(cmd, 0, 1, &fb.vertex, &offset);
        vkCmdBindIndexBuffer(cmd, fb.index, 0, sizeof(ImDrawIdx) == 2 ? VK_INDEX_TYPE_UINT16 : VK_INDEX_TYPE_UINT32);
    }
    VkViewport vp{0, 0, float(width), float(height), 0, 1};
    vkCmdSetViewport(cmd, 0, 1, &vp);
    // Position * scale + offset maps the display rectangle to -1..1. With DisplayPos.x 100 and
    // width 800 the scale is 0.0025 and the offset -1.25, so x 100 gives -1 and x 900 gives 1.
    // Vulkan's y points down as ImGui's does, so no flip is needed.
    float transform[4];
    transform[0] = 2.0f / drawData->DisplaySize.x;
    transform[1] = 2.0f / drawData->DisplaySize.y;
    transform[2] = -1.0f - drawData->DisplayPos.x * transform[0];
    transform[3] = -1.0f - drawData->DisplayPos.y * transform[1];
    vkCmdPushConstants(cmd, pipelineLayout_, VK_SHADER_STAGE_VERTEX_BIT, 0, sizeof transform, transform);
}

void ImGuiVulkanRenderer::render(ImDrawData* drawData, VkCommandBuffer cmd, std::uint32_t frameSlot)
{
    if (!drawData || !pipeline_ || frameSlot >= frames_.size()) return;
    // Display units times the framebuffer scale give pixels; a minimised window comes to zero and
    // records nothing.
    int width = int(drawData->DisplaySize.x * drawData->FramebufferScale.x);
    int height = int(drawData->DisplaySize.y * drawData->FramebufferScale.y);
    if (width <= 0 || height <= 0) return;
    FrameBuffers& fb = frames_[frameSlot];
    if (drawData->TotalVtxCount > 0) {
        VkDeviceSize vbytes = VkDeviceSize(drawData->TotalVtxCount) * sizeof(ImDrawVert);
        VkDeviceSize ibytes = VkDeviceSize(drawData->TotalIdxCount) * sizeof(ImDrawIdx);
        // If either buffer cannot be had, this frame's interface is left out.
        if (!ensureBuffer(fb.vertex, fb.vertexMem, fb.vertexSize, vbytes, VK_BUFFER_USAGE_VERTEX_BUFFER_BIT) ||
            !ensureBuffer(fb.index, fb.indexMem, fb.indexSize, ibytes, VK_BUFFER_USAGE_INDEX_BUFFER_BIT))
            return;
        // Read after ensureBuffer, since growing a buffer replaces its mapping.
        auto* vdst = static_cast<ImDrawVert*>(fb.vertexMem.mapped);
        auto* idst = static_cast<ImDrawIdx*>(fb.indexMem.mapped);
        // All lists are packed end to end into one vertex and one index buffer. The drawing loop
        // below walks the lists in the same order, which is what makes its running offsets right.
        for (int n = 0; n < drawData->CmdListsCount; ++n) {
            const ImDrawList* list = drawData->CmdLists[n];
            std::memcpy(vdst, list->VtxBuffer.Data, std::size_t(list->VtxBuffer.Size) * sizeof(ImDrawVert));
            std::memcpy(idst, list->IdxBuffer.Data, std::size_t(list->IdxBuffer.Size) * sizeof(ImDrawIdx));
            vdst += list->VtxBuffer.Size;
            idst += list->IdxBuffer.Size;
        }
        setup_.allocator->flush(fb.vertexMem);
        setup_.allocator->flush(fb.indexMem);
    }
    setupState(drawData, cmd, fb, width, height);

    ImVec2 clipOff = drawData->DisplayPos;
    ImVec2 clipScale = drawData->FramebufferScale;
    int globalVtx = 0, globalIdx = 0;
    VkDescriptorSet bound = VK_NULL_HANDLE;
    for (int n = 0; n < drawData->CmdListsCount; ++n) {
        const ImDrawList* list = drawData->CmdLists[n];
        for (int c = 0; c < list->CmdBuffer.Size; ++c) {
            const ImDrawCmd& pcmd = list->CmdBuffer[c];
            if (pcmd.UserCallback) {
                if (pcmd.UserCallback == ImDrawCallback_ResetRenderState) {
                    setupState(drawData, cmd, fb, width, height);
                    // Forgets the last set so that the next draw binds its own again.
                    bound = VK_NULL_HANDLE;
                } else {
                    pcmd.UserCallback(list, &pcmd);
                }
                continue;
            }
            // Clip rectangles are in display coordinates. With DisplayPos.x 100 and scale 2, an x
            // range of 150 to 250 becomes pixels 100 to 300.
            float x0 = (pcmd.ClipRect.x - clipOff.x) * clipScale.x;
            float y0 = (pcmd.ClipRect.y - clipOff.y) * clipScale.y;
            float x1 = (pcmd.ClipRect.z - clipOff.x) * clipScale.x;
            float y1 = (pcmd.ClipRect.w - clipOff.y) * clipScale.y;
            // Vulkan forbids negative scissor offsets, so a rectangle hanging over the edge is cut
            // to the framebuffer; one with nothing left is skipped.
            if (x0 < 0) x0 = 0;
            if (y0 < 0) y0 = 0;
            if (x1 > float(width)) x1 = float(width);
            if (y1 > float(height)) y1 = float(height);
            if (x1 <= x0 || y1 <= y0) continue;
            // The extent is measured from the truncated origin, which keeps the far edge in place:
            // 10.6 to 20.4 gives offset 10 and extent 10, ending at 20, where 20.4 - 10.6 would
            // truncate to 9.
            VkRect2D scissor{{int(x0), int(y0)}, {std::uint32_t(x1 - float(int(x0))), std::uint32_t(y1 - float(int(y0)))}};
            vkCmdSetScissor(cmd, 0, 1, &scissor);
            VkDescriptorSet set = toDescriptorSet(pcmd.GetTexID());
            // A command without a texture is drawn with the font atlas.
            if (!set) set = fontSet_;
            if (set != bound) {
                vkCmdBindDescriptorSets(cmd, VK_PIPELINE_BIND_POINT_GRAPHICS, pipelineLayout_, 0, 1, &set, 0, nullptr);
                bound = set;
            }
            // The command's offsets count within its own list, so the totals of the earlier lists
            // are added: after a list of 100 vertices and 150 indices, IdxOffset 6 starts at index
            // 156 with vertex offset 100.
            vkCmdDrawIndexed(cmd, pcmd.ElemCount, 1, pcmd.IdxOffset + std::uint32_t(globalIdx),
                             std::int32_t(pcmd.VtxOffset) + globalVtx, 0);
        }
        // Advanced per list, not per command, so commands skipped by clipping or callbacks do not
        // shift the lists that follow.
        globalIdx += list->IdxBuffer.Size;
        globalVtx += list->VtxBuffer.Size;
    }
}

// The GPU must have finished all work that uses these objects. It also cleans up after an init
// that failed partway, as the handles are tested one by one, and a second call returns at once.
void ImGuiVulkanRenderer::shutdown()
{
    VkDevice d = setup_.device;
    if (!d) return;
    for (auto& fb : frames_) {
        setup_.allocator->destroyBuffer(fb.vertex, fb.vertexMem);
        setup_.allocator->destroyBuffer(fb.index, fb.indexMem);
    }
    // With no slots left, render returns before recording.
    frames_.clear();
    destroyImage(font_);
    fontSet_ = VK_NULL_HANDLE;
    if (pipeline_) vkDestroyPipeline(d, pipeline_, nullptr);
    if (pipelineLayout_) vkDestroyPipelineLayout(d, pipelineLayout_, nullptr);
    if (setLayout_) vkDestroyDescriptorSetLayout(d, setLayout_, nullptr);
    if (sampler_) vkDestroySampler(d, sampler_, nullptr);
    pipeline_ = VK_NULL_HANDLE;
    pipelineLayout_ = VK_NULL_HANDLE;
    setLayout_ = VK_NULL_HANDLE;
    sampler_ = VK_NULL_HANDLE;
    // The atlas belongs to the ImGui context and may outlive the renderer, so it must not keep the
    // id of a freed set.
    if (ImGui::GetCurrentContext()) ImGui::GetIO().Fonts->SetTexID(ImTextureID{});
    // Cleared last, because destroyImage above does nothing without a device.
    setup_.device = VK_NULL_HANDLE;
}

}  // namespace zelt::ui
