/*
 * Keeps a device-local buffer in step with the slots of a StreamPool. streamFrame remakes the
 * buffer when the wanted size changes, takes the nodes that arrived and copies them through a
 * mapped staging buffer to their slots; cullStreamedNodes then fills the draw lists that point
 * into the same buffer. Pool capacity and buffer size must change together, since a slot's offset
 * in points, times 16, is its byte position.
 */
#include "render/stream_pool_gpu.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include <vulkan/vulkan.h>

#include "render/gpu_allocator.h"

namespace zelt {

using gpu::bufferInfo;

bool StreamPoolGpu::createPool(std::uint64_t points)
{
    if (points >= failPoolAtOrAbove) return false;
    std::string error;
    // Transfer source too: picking and checks may read slots back.
    const VkBufferUsageFlags usage =
        VK_BUFFER_USAGE_VERTEX_BUFFER_BIT | VK_BUFFER_USAGE_TRANSFER_DST_BIT | VK_BUFFER_USAGE_TRANSFER_SRC_BIT;
    return s_.allocator->createBuffer(bufferInfo(points * 16, usage), gpu::MemoryUse::DeviceLocal, buffer_, memory_,
                                      error);
}

void StreamPoolGpu::streamFrame(StreamPool& pool, std::uint64_t uiFrame)
{
    if (uiFrame == lastFrame_) return;
    lastFrame_ = uiFrame;
    if (wantedPoints != madeFor_) {
        // Noted before the attempt, so that a size the device refuses is not tried again each
        // frame, but once the wanted size changes.
        madeFor_ = wantedPoints;
        if (buffer_) {
            vkDeviceWaitIdle(s_.device);
            s_.allocator->destroyBuffer(buffer_, memory_);
            allocatedPoints_ = 0;
        }
        // Passing through 0 matters because setCapacity returns early for an unchanged size. If
        // 200 M points had fallen back to 100 M and 100 M were then wanted, nodes of the destroyed
        // buffer would still count as resident.
        pool.setCapacity(0);
        drawLists_.clear();
        // Halves the size until a buffer can be made: a wish for 100 M tries 100, 50 and 25 M,
        // then gives up, as 12.5 M is below the minimum.
        for (std::uint64_t c = wantedPoints; c >= kMinPoolPoints && s_.allocator; c /= 2) {
            if (!createPool(c)) continue;
            allocatedPoints_ = c;
            pool.setCapacity(c);
            std::fprintf(stderr, "[stream] pool: %.1f M points (%.2f GB)\n", double(c) / 1e6,
                         double(c) * 16 / double(1ull << 30));
            break;
        }
    }
    if (!buffer_) {
        pool.frameEnd();
        return;
    }
    if (!staging_) {
        std::string error;
        if (!s_.allocator->createBuffer(bufferInfo(stagingBytes, VK_BUFFER_USAGE_TRANSFER_SRC_BIT),
                                        gpu::MemoryUse::HostWrite, staging_, stagingMemory_, error)) {
            pool.frameEnd();  // tried again next frame
            return;
        }
    }
    StreamPool::UploadStep step = pool.uploadArrivals(uploadBudget);
    if (!step.uploads.empty()) upload(step.uploads, step.freed);
    pool.frameEnd();
}

void StreamPoolGpu::upload(const std::vector<StreamUpload>& uploads, bool waitFirst)
{
    // A freed slot may still be read by a frame in flight.
    if (waitFirst) {
        if (s_.waitQueueIdle) s_.waitQueueIdle();
        else vkDeviceWaitIdle(s_.device);
    }
    auto* staging = static_cast<unsigned char*>(stagingMemory_.mapped);
    std::vector<VkBufferCopy> regions;
    std::uint64_t used = 0;
    // submitOnce waits for the copy to finish, so the staging buffer can be filled again from its
    // start afterwards.
    auto flushCopies = [&] {
        if (regions.empty()) return;
        s_.allocator->flush(stagingMemory_, 0, used);
        s_.submitOnce([&](VkCommandBuffer cmd) {
            vkCmdCopyBuffer(cmd, staging_, buffer_, std::uint32_t(regions.size()), regions.data());
        });
        regions.clear();
        used = 0;
    };
    for (const StreamUpload& u : uploads) {
        const std::uint64_t bytes = u.points.size() * 16;
        const auto* src = reinterpret_cast<const unsigned char*>(u.points.data());
        // A node bigger than the staging buffer goes up in parts.
        for (std::uint64_t done = 0; done < bytes;) {
            // With 67108864 bytes of staging, a node of 80000000 bytes fills it once, is flushed,
            // and leaves 12891136 bytes for a second part.
            if (used == stagingBytes) flushCopies();
            const std::uint64_t part = std::min(bytes - done, stagingBytes - used);
            std::memcpy(staging + used, src + done, part);
            regions.push_back({used, std::uint64_t(u.offset) * 16 + done, part});
            used += part;
            done += part;
        }
    }
    flushCopies();
}

void StreamPoolGpu::cullStreamedNodes(StreamPool& pool, const LoadedOctree& cloud, const StreamSelectInput& input)
{
    auto& list = drawLists_[cloud.serial.value()];
    list.clear();
    if (buffer_) pool.selectNodes(cloud, input, list);
}

const std::vector<StreamDrawItem>* StreamPoolGpu::drawList(const LoadedOctree& cloud) const
{
    auto it = drawLists_.find(cloud.serial.value());
    return it == drawLists_.end() ? nullptr : &it->second;
}

void StreamPoolGpu::releaseStreamPool(StreamPool& pool)
{
    pool.dropAll();
    pool.setCapacity(0);
    // The device must be idle before the buffers go, as frames in flight may still read them.
    if ((buffer_ || staging_) && s_.device) vkDeviceWaitIdle(s_.device);
    if (buffer_) s_.allocator->destroyBuffer(buffer_, memory_);
    if (staging_) s_.allocator->destroyBuffer(staging_, stagingMemory_);
    buffer_ = staging_ = VK_NULL_HANDLE;
    allocatedPoints_ = 0;
    madeFor_ = 0;
    wantedPoints = 0;
    drawLists_.clear();
}

}  // namespace zelt
