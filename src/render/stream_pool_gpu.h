#pragma once
// The GPU side of a view's detail-streaming pool: the fixed pool buffer the slots live in, the staging buffer,
// the per-frame upload of the nodes that arrived, and the per-cloud draw lists of streamed slots.
//
// How a 3D view uses it, once a frame: after uploading its loaded clouds, streamFrame(pool, frameNumber);
// then, while hasPool(), for the selected cloud and every other drawn cloud, cullStreamedNodes(pool, cloud,
// input); then draw every item of drawList(cloud) from buffer() (vertex buffer 0, first vertex = offset,
// count points) with the cloud's own matrix. At shutdown releaseStreamPool(pool).
//
// The streamed points are already in the coordinates of the cloud's loaded points (the I/O threads applied the
// look's transform when they read them), so they take the cloud's model matrix, as its loaded points do;
// multiplying by StreamPool::lookTransform again would move them twice. lookTransform is for node records,
// which stay in octree-file coordinates (picking).
#include <cstdint>
#include <functional>
#include <string>
#include <unordered_map>
#include <vector>

#include "render/gpu_allocation.h"
#include "render/stream_pool.h"

namespace zelt {

class StreamPoolGpu {
public:
    struct Services {
        VkDevice device = VK_NULL_HANDLE;
        gpu::Allocator* allocator = nullptr;
        // Records, submits and waits for one command buffer.
        std::function<void(const std::function<void(VkCommandBuffer)>&)> submitOnce;
        std::function<void()> waitQueueIdle;  // the graphics queue; defaults to the whole device
    };
    static constexpr std::uint64_t kMinPoolPoints = 16000000;
    static constexpr std::uint64_t kStagingBytes = 64ull << 20;

    void init(const Services& services) { s_ = services; }

    // Points the pool should hold; set every frame by the application (0: no pool).
    std::uint64_t wantedPoints = 0;

    // Serves at most once per UI frame: (re)makes the pool when the wanted size changed, uploads what arrived
    // within the frame's budget, ends the pool's frame.
    void streamFrame(StreamPool& pool, std::uint64_t uiFrame);
    // Empties the cloud's draw list and fills it with the streamed slots to draw; requests what is missing.
    void cullStreamedNodes(StreamPool& pool, const LoadedOctree& cloud, const StreamSelectInput& input);
    const std::vector<StreamDrawItem>* drawList(const LoadedOctree& cloud) const;
    void clearDrawLists() { drawLists_.clear(); }
    bool hasPool() const { return buffer_ != VK_NULL_HANDLE; }
    VkBuffer buffer() const { return buffer_; }
    std::uint64_t allocatedPoints() const { return allocatedPoints_; }
    // Drops every streamed node and frees both buffers (the view's shutdown).
    void releaseStreamPool(StreamPool& pool);

    // Tests make the pool buffer fail to appear for sizes at or above this.
    std::uint64_t failPoolAtOrAbove = ~std::uint64_t(0);
    std::uint64_t uploadBudget = kStagingBytes;
    std::uint64_t stagingBytes = kStagingBytes;  // set before the first frame

private:
    bool createPool(std::uint64_t points);
    void upload(const std::vector<StreamUpload>& uploads, bool waitFirst);

    Services s_;
    std::uint64_t madeFor_ = 0;
    VkBuffer buffer_ = VK_NULL_HANDLE;
    gpu::Allocation memory_;
    std::uint64_t allocatedPoints_ = 0;
    VkBuffer staging_ = VK_NULL_HANDLE;
    gpu::Allocation stagingMemory_;
    std::uint64_t lastFrame_ = ~std::uint64_t(0);
    std::unordered_map<StreamCloudKey, std::vector<StreamDrawItem>> drawLists_;
};

}  // namespace zelt
