// Edited points sent to a cloud's GPU copy as runs, through a bounded staging buffer.
#include "render/cloud_buffers.h"

#include "cloud/loaded_octree.h"
#include "core/parallel.h"
#include "platform/notes.h"

#include <algorithm>
#include <cstring>

namespace zelt {
namespace {

constexpr std::uint32_t kHiddenMarker = 0x7FC00000u;  // the quiet NaN hidden points carry in x, y and z
constexpr std::uint64_t kStagingMax = 64ull << 20;
constexpr std::uint64_t kStagingMin = 4ull << 20;

}  // namespace

VkResult CloudUploader::submit(const std::function<void(VkCommandBuffer)>& record)
{
    if (submitChecked_) return submitChecked_(record);
    s_.submitOnce(record);
    return VK_SUCCESS;
}

bool CloudUploader::createStaging(std::uint64_t bytes, VkBuffer& buffer, gpu::Allocation& memory, std::uint64_t& size)
{
    const std::uint64_t first = std::min(bytes, kStagingMax);
    const std::uint64_t floor = std::min(bytes, kStagingMin);
    std::string error;
    for (std::uint64_t want = first; want >= floor && want > 0; want /= 2) {
        const std::uint64_t whole = std::max<std::uint64_t>(sizeof(OctPoint), want / sizeof(OctPoint) * sizeof(OctPoint));
        VkBufferCreateInfo info{};
        info.sType = VK_STRUCTURE_TYPE_BUFFER_CREATE_INFO;
        info.size = whole;
        info.usage = VK_BUFFER_USAGE_TRANSFER_SRC_BIT;
        info.sharingMode = VK_SHARING_MODE_EXCLUSIVE;
        if (s_.allocator->createBuffer(info, gpu::MemoryUse::HostWrite, buffer, memory, error)) {
            size = whole;
            return true;
        }
        if (want == floor) break;
    }
    return false;
}

bool CloudUploader::hasFilledBuffer(const std::shared_ptr<const LoadedOctree>& cloud)
{
    CloudVbo* vbo = cloud ? findCloudVbo(cloud) : nullptr;
    return vbo && vbo->buffer && same(vbo->completed, cloud);
}

void CloudUploader::restartUpload(const std::shared_ptr<const LoadedOctree>& cloud)
{
    if (!uploadingAlive_ || !same(uploading_, cloud)) return;
    uploadedBytes_ = 0;
    ++changes_;
}

bool CloudUploader::stagedCopyRanges(const std::shared_ptr<const LoadedOctree>& cloud, const std::vector<CopyRun>& runs,
                                     bool fillHidden)
{
    submitFailed_ = false;
    CloudVbo* vbo = cloud ? findCloudVbo(cloud) : nullptr;
    if (!vbo || !vbo->buffer) return false;
    ++changes_;
    const std::uint64_t points = cloud->points.size();
    std::vector<CopyRun> clipped;  // runs never reach past the points or the buffer
    for (const CopyRun& r : runs) {
        const std::uint64_t end = std::min<std::uint64_t>({r.end(), points, vbo->capacity});
        if (r.first < end) clipped.push_back({r.first, std::uint32_t(end - r.first)});
    }
    const std::uint64_t sendBytes = std::max<std::uint64_t>(sizeof(OctPoint), runsPointCount(clipped) * sizeof(OctPoint));
    VkBuffer staging = VK_NULL_HANDLE;
    gpu::Allocation memory;
    std::uint64_t stagingSize = 0;
    if (!createStaging(sendBytes, staging, memory, stagingSize)) return false;

    vkDeviceWaitIdle(s_.device);
    bool ok = true;
    if (fillHidden) {
        const VkBuffer dst = vbo->buffer;
        const VkResult r = submit([&](VkCommandBuffer cmd) { vkCmdFillBuffer(cmd, dst, 0, VK_WHOLE_SIZE, kHiddenMarker); });
        if (r != VK_SUCCESS) {
            note("GPU: staged copy submit %d", int(r));
            ok = false;
        }
    }
    const auto batches = splitRunsIntoBatches(clipped, sizeof(OctPoint), stagingSize, kMaxCopyRegions);
    const auto* source = reinterpret_cast<const unsigned char*>(cloud->points.data());
    auto* staged = static_cast<unsigned char*>(memory.mapped);
    const std::uint64_t copyThreads = std::min<std::uint64_t>(hardwareThreads(), 4);
    for (const CopyBatch& batch : batches) {
        if (!ok) break;
        const std::uint64_t threads = std::min<std::uint64_t>(copyThreads, batch.regions.size());
        parallelFor(batch.regions.size(), threads, [&](std::uint64_t, std::uint64_t begin, std::uint64_t end) {
            for (std::uint64_t i = begin; i < end; ++i) {
                const VkBufferCopy& c = batch.regions[i];
                std::memcpy(staged + c.srcOffset, source + c.dstOffset, c.size);
                if (vbo->heightColoured)
                    colourByHeight(reinterpret_cast<OctPoint*>(staged + c.srcOffset), std::size_t(c.size / sizeof(OctPoint)),
                                   cloud->boundsMin[2], cloud->boundsMax[2]);
            }
        });
        s_.allocator->flush(memory, 0, batch.bytes);
        const VkBuffer dst = vbo->buffer;
        const VkResult r = submit([&](VkCommandBuffer cmd) {
            vkCmdCopyBuffer(cmd, staging, dst, std::uint32_t(batch.regions.size()), batch.regions.data());
        });
        if (r != VK_SUCCESS) {
            note("GPU: staged copy submit %d", int(r));
            ok = false;
        }
    }
    s_.allocator->destroyBuffer(staging, memory);
    submitFailed_ = !ok;
    return ok;
}

}  // namespace zelt
