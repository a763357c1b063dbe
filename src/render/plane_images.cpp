/*
 * Puts a list of textured quads on the GPU and draws them. upload drops the previous set, makes
 * the descriptor pool and the shared vertex buffer, then for each quad with valid pixels an image,
 * its view and its descriptor set, filled through one staging buffer. The index of a quad ties
 * everything together: images_[k] belongs to the six vertices from 6k, and quads without an image
 * keep both places. A non-null descriptor set marks a quad as drawable, which is what draw and
 * drawnCount test. Handles are null whenever nothing is held, so free can clear up after an upload
 * that stopped halfway.
 */
#include "render/plane_images.h"

#include <algorithm>
#include <cstring>

#include "core/refusal.h"
#include "render/gpu_allocator.h"

#include <vulkan/vulkan.h>

namespace zelt {

using gpu::vkStruct;

std::vector<float> planeQuadVertices(const std::vector<PlaneQuad>& quads)
{
    std::vector<float> v;
    // Six vertices of five floats make 30 floats a quad.
    v.reserve(quads.size() * 30);
    static const int order[6] = {0, 1, 2, 0, 2, 3};
    static const float uv[4][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
    // Quads without pixels get vertices too; leaving them out would shift the first vertex of
    // every later quad in draw.
    for (const PlaneQuad& q : quads)
        for (int c : order) v.insert(v.end(), {q.corners[c][0], q.corners[c][1], q.corners[c][2], uv[c][0], uv[c][1]});
    return v;
}

std::size_t PlaneImageSet::drawnCount() const
{
    return std::size_t(std::count_if(images_.begin(), images_.end(), [](const PlaneImage& p) { return p.descriptorSet != VK_NULL_HANDLE; }));
}

// Does nothing when nothing is held, so an unused set can be freed without a wait. The handles are
// reset to null, which lets it be called again and makes empty() true.
void PlaneImageSet::free(VkDevice device, gpu::Allocator* allocator)
{
    if (empty()) return;
    // Frames already submitted may still read these images and vertices, so the device has to be
    // idle before they are destroyed.
    vkDeviceWaitIdle(device);
    for (PlaneImage& p : images_) {
        // The view goes before the image it refers to. The descriptor sets are not freed one by
        // one, as destroying the pool releases them.
        if (p.view) vkDestroyImageView(device, p.view, nullptr);
        if (p.image) allocator->destroyImage(p.image, p.allocation);
    }
    images_.clear();
    if (pool_) vkDestroyDescriptorPool(device, pool_, nullptr);
    pool_ = VK_NULL_HANDLE;
    if (vertexBuffer_) allocator->destroyBuffer(vertexBuffer_, vertexMemory_);
    vertexBuffer_ = VK_NULL_HANDLE;
}

bool PlaneImageSet::upload(const Services& s, const std::vector<PlaneQuad>& quads, std::string* err)
{
    // The old planes go before the new ones are checked or made: an empty list therefore clears
    // the set, and a failed upload leaves nothing to draw rather than the previous planes.
    if (s.device) free(s.device, s.allocator);
    if (quads.empty()) return true;
    if (!s.device || !s.layout || !s.sampler) return refuse(err, "the 3D view is not ready");
    auto fail = [&](const char* text) {
        free(s.device, s.allocator);
        return refuse(err, text);
    };
    const std::uint32_t n = std::uint32_t(quads.size());
    // Room for one sampler and one set a quad; quads without an image simply leave theirs unused.
    VkDescriptorPoolSize size{VK_DESCRIPTOR_TYPE_COMBINED_IMAGE_SAMPLER, n};
    auto poolInfo = vkStruct<VkDescriptorPoolCreateInfo>(VK_STRUCTURE_TYPE_DESCRIPTOR_POOL_CREATE_INFO);
    poolInfo.maxSets = n;
    poolInfo.poolSizeCount = 1;
    poolInfo.pPoolSizes = &size;
    if (vkCreateDescriptorPool(s.device, &poolInfo, nullptr, &pool_) != VK_SUCCESS) {
        pool_ = VK_NULL_HANDLE;
        return fail("could not make the planes' descriptor pool");
    }
    const std::vector<float> vertices = planeQuadVertices(quads);
    std::string e;
    auto bufferInfo = vkStruct<VkBufferCreateInfo>(VK_STRUCTURE_TYPE_BUFFER_CREATE_INFO);
    bufferInfo.size = vertices.size() * sizeof(float);
    bufferInfo.usage = VK_BUFFER_USAGE_VERTEX_BUFFER_BIT;
    if (!s.allocator->createBuffer(bufferInfo, gpu::MemoryUse::HostWrite, vertexBuffer_, vertexMemory_, e)) {
        vertexBuffer_ = VK_NULL_HANDLE;
        return fail("could not make the planes' vertex buffer");
    }
    std::memcpy(vertexMemory_.mapped, vertices.data(), bufferInfo.size);
    // The flush makes the written vertices visible to the GPU even where the mapped memory is not
    // coherent.
    s.allocator->flush(vertexMemory_);
    // One staging buffer, sized for the largest image, serves them all: with 640 x 480 and 100 x
    // 50 it takes 1,228,800 bytes. The start value of 4 keeps the size above zero when no quad has
    // an image, since Vulkan refuses an empty buffer.
    VkDeviceSize largest = 4;
    for (const PlaneQuad& q : quads) largest = std::max<VkDeviceSize>(largest, VkDeviceSize(q.width) * VkDeviceSize(q.height) * 4);
    VkBuffer staging = VK_NULL_HANDLE;
    gpu::Allocation stagingMemory;
    auto stagingInfo = vkStruct<VkBufferCreateInfo>(VK_STRUCTURE_TYPE_BUFFER_CREATE_INFO);
    stagingInfo.size = largest;
    stagingInfo.usage = VK_BUFFER_USAGE_TRANSFER_SRC_BIT;
    if (!s.allocator->createBuffer(stagingInfo, gpu::MemoryUse::HostWrite, staging, stagingMemory, e))
        return fail("could not make the planes' staging buffer");
    images_.resize(n);
    // From here a failure leaves the loop instead of returning, because the staging buffer is a
    // local that free does not know and that must be destroyed first.
    const char* failure = nullptr;
    for (std::uint32_t k = 0; k < n && !failure; ++k) {
        const PlaneQuad& q = quads[k];
        // The pixels must fill the image exactly, 16 bytes for 2 x 2. This bounds the copy into
        // the staging buffer and the GPU's read from it; a quad that does not match stays in its
        // place without a descriptor set and is not an error.
        if (q.width <= 0 || q.height <= 0 || q.pixels.size() != std::size_t(q.width) * std::size_t(q.height) * 4) continue;
        PlaneImage& p = images_[k];
        auto imageInfo = vkStruct<VkImageCreateInfo>(VK_STRUCTURE_TYPE_IMAGE_CREATE_INFO);
        imageInfo.imageType = VK_IMAGE_TYPE_2D;
        imageInfo.format = VK_FORMAT_R8G8B8A8_UNORM;
        imageInfo.extent = {std::uint32_t(q.width), std::uint32_t(q.height), 1};
        imageInfo.mipLevels = 1;
        imageInfo.arrayLayers = 1;
        imageInfo.samples = VK_SAMPLE_COUNT_1_BIT;
        imageInfo.tiling = VK_IMAGE_TILING_OPTIMAL;
        imageInfo.usage = VK_IMAGE_USAGE_TRANSFER_DST_BIT | VK_IMAGE_USAGE_SAMPLED_BIT;
        imageInfo.initialLayout = VK_IMAGE_LAYOUT_UNDEFINED;
        if (int(k) == failImageAt || !s.allocator->createImage(imageInfo, gpu::MemoryUse::DeviceLocal, p.image, p.allocation, e)) {
            p.image = VK_NULL_HANDLE;
            failure = "out of GPU memory for the planes' images";
            break;
        }
        auto viewInfo = vkStruct<VkImageViewCreateInfo>(VK_STRUCTURE_TYPE_IMAGE_VIEW_CREATE_INFO);
        viewInfo.image = p.image;
        viewInfo.viewType = VK_IMAGE_VIEW_TYPE_2D;
        viewInfo.format = VK_FORMAT_R8G8B8A8_UNORM;
        viewInfo.subresourceRange = {VK_IMAGE_ASPECT_COLOR_BIT, 0, 1, 0, 1};
        if (vkCreateImageView(s.device, &viewInfo, nullptr, &p.view) != VK_SUCCESS) {
            p.view = VK_NULL_HANDLE;
            failure = "out of GPU memory for the planes' images";
            break;
        }
        // Each quad overwrites the same staging memory, so submitOnce must not return before the
        // GPU has finished the previous copy.
        std::memcpy(stagingMemory.mapped, q.pixels.data(), q.pixels.size());
        s.allocator->flush(stagingMemory);
        const VkImage image = p.image;
        const VkExtent3D extent = imageInfo.extent;
        s.submitOnce([&](VkCommandBuffer cmd) {
            auto barrier = vkStruct<VkImageMemoryBarrier>(VK_STRUCTURE_TYPE_IMAGE_MEMORY_BARRIER);
            barrier.srcAccessMask = 0;
            barrier.dstAccessMask = VK_ACCESS_TRANSFER_WRITE_BIT;
            // The old content is discarded, which is fine as the copy covers the whole image.
            barrier.oldLayout = VK_IMAGE_LAYOUT_UNDEFINED;
            barrier.newLayout = VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL;
            barrier.srcQueueFamilyIndex = barrier.dstQueueFamilyIndex = VK_QUEUE_FAMILY_IGNORED;
            barrier.image = image;
            barrier.subresourceRange = {VK_IMAGE_ASPECT_COLOR_BIT, 0, 1, 0, 1};
            vkCmdPipelineBarrier(cmd, VK_PIPELINE_STAGE_TOP_OF_PIPE_BIT, VK_PIPELINE_STAGE_TRANSFER_BIT, 0, 0, nullptr, 0,
                                 nullptr, 1, &barrier);
            // The row length and image height left at zero mean tightly packed rows, the form the
            // size check has established.
            VkBufferImageCopy copy{};
            copy.imageSubresource = {VK_IMAGE_ASPECT_COLOR_BIT, 0, 0, 1};
            copy.imageExtent = extent;
            vkCmdCopyBufferToImage(cmd, staging, image, VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL, 1, &copy);
            // Makes the copied texels visible to the fragment shader and moves the image to the
            // layout that the descriptor below names.
            barrier.srcAccessMask = VK_ACCESS_TRANSFER_WRITE_BIT;
            barrier.dstAccessMask = VK_ACCESS_SHADER_READ_BIT;
            barrier.oldLayout = VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL;
            barrier.newLayout = VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL;
            vkCmdPipelineBarrier(cmd, VK_PIPELINE_STAGE_TRANSFER_BIT, VK_PIPELINE_STAGE_FRAGMENT_SHADER_BIT, 0, 0, nullptr,
                                 0, nullptr, 1, &barrier);
        });
        auto allocInfo = vkStruct<VkDescriptorSetAllocateInfo>(VK_STRUCTURE_TYPE_DESCRIPTOR_SET_ALLOCATE_INFO);
        allocInfo.descriptorPool = pool_;
        allocInfo.descriptorSetCount = 1;
        allocInfo.pSetLayouts = &s.layout;
        // The set comes last, after the image and the view, so a quad that has one also has
        // everything it refers to.
        if (vkAllocateDescriptorSets(s.device, &allocInfo, &p.descriptorSet) != VK_SUCCESS) {
            p.descriptorSet = VK_NULL_HANDLE;
            failure = "could not allocate a plane's descriptor set";
            break;
        }
        VkDescriptorImageInfo imageDesc{s.sampler, p.view, VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL};
        auto write = vkStruct<VkWriteDescriptorSet>(VK_STRUCTURE_TYPE_WRITE_DESCRIPTOR_SET);
        write.dstSet = p.descriptorSet;
        write.dstBinding = 0;
        write.descriptorCount = 1;
        write.descriptorType = VK_DESCRIPTOR_TYPE_COMBINED_IMAGE_SAMPLER;
        write.pImageInfo = &imageDesc;
        vkUpdateDescriptorSets(s.device, 1, &write, 0, nullptr);
    }
    s.allocator->destroyBuffer(staging, stagingMemory);
    if (failure) return fail(failure);
    return true;
}

// The caller binds the pipeline beforehand; its layout must take this descriptor set layout as set
// 0, and its vertex binding 0 must step by 20 bytes.
void PlaneImageSet::draw(VkCommandBuffer cmd, VkPipelineLayout layout) const
{
    if (!vertexBuffer_) return;
    const VkDeviceSize offset = 0;
    vkCmdBindVertexBuffers(cmd, 0, 1, &vertexBuffer_, &offset);
    for (std::size_t k = 0; k < images_.size(); ++k) {
        if (!images_[k].descriptorSet) continue;
        vkCmdBindDescriptorSets(cmd, VK_PIPELINE_BIND_POINT_GRAPHICS, layout, 0, 1, &images_[k].descriptorSet, 0, nullptr);
        // Plane 2 starts at vertex 12, whether or not planes 0 and 1 were drawn.
        vkCmdDraw(cmd, 6, 1, std::uint32_t(6 * k), 0);
    }
}

}  // namespace zelt
