#pragma once
// The detected planes on the GPU: one vertex buffer of six vertices a plane (x y z u v), one sampled RGBA image
// with its view and descriptor set a plane, and one descriptor pool for the sets. Every failure frees them all,
// so the view never draws a partial set.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "render/gpu_allocation.h"

namespace zelt {

struct PlaneQuad {
    float corners[4][3] = {};  // c1 along the image's width from c0, c3 along its height
    int width = 0, height = 0;
    std::vector<std::uint8_t> pixels;  // RGBA8 rows; empty: the plane has no image
};

struct PlaneImage {
    VkImage image = VK_NULL_HANDLE;
    gpu::Allocation allocation;
    VkImageView view = VK_NULL_HANDLE;
    VkDescriptorSet descriptorSet = VK_NULL_HANDLE;
};

// The six vertices of each quad, 20 bytes a vertex: (c0, 0, 0), (c1, 1, 0), (c2, 1, 1), (c0, 0, 0), (c2, 1, 1),
// (c3, 0, 1).
std::vector<float> planeQuadVertices(const std::vector<PlaneQuad>& quads);

class PlaneImageSet {
public:
    struct Services {
        VkDevice device = VK_NULL_HANDLE;
        gpu::Allocator* allocator = nullptr;
        std::function<void(const std::function<void(VkCommandBuffer)>&)> submitOnce;
        VkDescriptorSetLayout layout = VK_NULL_HANDLE;
        VkSampler sampler = VK_NULL_HANDLE;
    };
    // True when every plane with an image is ready to draw (or there are none); false with err after freeing all.
    bool upload(const Services& services, const std::vector<PlaneQuad>& quads, std::string* err);
    // Waits for the device only when something is held.
    void free(VkDevice device, gpu::Allocator* allocator);
    // Draws plane k as six vertices from 6k with its set; planes without a set are skipped.
    void draw(VkCommandBuffer cmd, VkPipelineLayout layout) const;
    bool empty() const { return images_.empty() && !vertexBuffer_ && !pool_; }
    std::size_t drawnCount() const;

    int failImageAt = -1;  // tests: the image of this plane fails as if memory ran out

private:
    std::vector<PlaneImage> images_;
    VkBuffer vertexBuffer_ = VK_NULL_HANDLE;
    gpu::Allocation vertexMemory_;
    VkDescriptorPool pool_ = VK_NULL_HANDLE;
};

}  // namespace zelt
