/*
 * Copies loaded clouds into GPU vertex buffers, spread over frames, and keeps those buffers in
 * step with edits. uploadCloud does one bounded step a frame for the single upload under way and
 * records in drawable how many points have landed. resendCloud overwrites a finished buffer with
 * edited points, or has the next uploadCloud start over. Clouds are held by weak pointers and
 * compared by owner, so an entry can outlive its cloud until releaseExpired removes it. Buffers
 * that a frame may still be reading are destroyed only after the device has gone idle.
 */
#include "render/cloud_buffers.h"

#include "cloud/loaded_octree.h"
#include "render/colour_ramp.h"
#include "scene/vr_shared.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace zelt {

using gpu::bufferInfo;

namespace {

double seconds()
{
    using namespace std::chrono;
    return duration<double>(steady_clock::now().time_since_epoch()).count();
}

}  // namespace

bool hasOwnColours(const LoadedOctree& cloud)
{
    // One channel above 0 in one point is enough; a cloud that is black throughout, or empty,
    // counts as having no colours.
    return std::any_of(cloud.points.begin(), cloud.points.end(),
                       [](const OctPoint& p) { return (p.r | p.g | p.b) != 0; });
}

void colourByHeight(OctPoint* points, std::size_t count, float zLow, float zHigh)
{
    const float range = zHigh - zLow;
    for (std::size_t i = 0; i < count; ++i) {
        OctPoint& p = points[i];
        // Without a height range all points take the middle of the ramp, which also avoids a
        // division by 0. With zLow 2 and zHigh 6, a point at 5 gets 0.75.
        const glm::vec3 c = colourRamp(0, range > 0.0f ? (p.z - zLow) / range : 0.5f);
        p.r = std::uint8_t(std::lround(c.r * 255.0f));
        p.g = std::uint8_t(std::lround(c.g * 255.0f));
        p.b = std::uint8_t(std::lround(c.b * 255.0f));
    }
}

bool CloudUploader::same(const std::weak_ptr<const LoadedOctree>& a, const std::shared_ptr<const LoadedOctree>& b)
{
    // Equal when neither pointer orders before the other by owner. This still works once the cloud
    // is gone, and a new cloud at a reused address is not taken for the old one.
    return !a.owner_before(b) && !b.owner_before(a);
}

CloudVbo* CloudUploader::findCloudVbo(const std::shared_ptr<const LoadedOctree>& cloud)
{
    for (CloudVbo& v : vbos_)
        if (same(v.cloud, cloud)) return &v;
    return nullptr;
}

void CloudUploader::freeStaging()
{
    if (staging_) s_.allocator->destroyBuffer(staging_, stagingMemory_);
    staging_ = VK_NULL_HANDLE;
    stagingSize_ = 0;
    // Progress is reset with the staging buffer, so the next upload begins at the first byte, also
    // when it is written in place.
    uploadedBytes_ = 0;
}

void CloudUploader::uploadCloud(const std::shared_ptr<const LoadedOctree>& cloud, std::uint64_t frame)
{
    if (!cloud) return;
    CloudVbo* vbo = findCloudVbo(cloud);
    if (!vbo) {
        vbos_.push_back({});
        vbo = &vbos_.back();
        vbo->cloud = cloud;
    }
    const bool isUploading = uploadingAlive_ && same(uploading_, cloud);
    // Only one upload runs at a time: a cloud that finds another one under way keeps its entry and
    // waits for a later call.
    if (same(vbo->completed, cloud) || cloud->points.empty() || (uploadingAlive_ && !isUploading)) return;
    // However often this is called in a frame, and for whichever cloud, one step is done.
    if (frame == lastStepFrame_) return;
    lastStepFrame_ = frame;
    const std::uint64_t size = std::uint64_t(cloud->points.size()) * sizeof(OctPoint);

    if (!isUploading) {
        ++changes_;
        freeStaging();
        if (vbo->buffer) {
            vkDeviceWaitIdle(s_.device);
            s_.allocator->destroyBuffer(vbo->buffer, vbo->allocation);
            vbo->drawable = 0;
        }
        // Room for the vector's capacity, not only its size, so that points added later may still
        // fit when resendCloud sends them.
        const std::uint64_t reserved = std::uint64_t(cloud->points.capacity()) * sizeof(OctPoint);
        const std::uint64_t bytes = reserved > size ? reserved : size;
        std::string error;
        if (!s_.allocator->createBuffer(
                bufferInfo(bytes, VK_BUFFER_USAGE_TRANSFER_DST_BIT | VK_BUFFER_USAGE_TRANSFER_SRC_BIT |
                                      VK_BUFFER_USAGE_VERTEX_BUFFER_BIT),
                gpu::MemoryUse::DeviceLocal, vbo->buffer, vbo->allocation, error)) {
            std::fprintf(stderr, "[cloud] uploadCloud: no VBO for %llu bytes\n", static_cast<unsigned long long>(size));
            // Marked as completed although nothing was sent, so that later calls do not repeat the
            // failing allocation every frame.
            vbo->completed = cloud;
            return;
        }
        vbo->capacity = bytes / sizeof(OctPoint);
        const std::uint64_t first = std::min(size, maxStagingBytes);
        // The smallest chunk worth trying: 4 MB, or less for a smaller cloud or staging limit. A
        // first try of 64 MB goes on with 32, 16, 8 and 4 MB before the upload is given up.
        const std::uint64_t floor = std::min({size, std::uint64_t(4u << 20), first});
        // Written in place, a chunk is the staging buffer's size without the buffer.
        if (writeInPlace && s_.allocator->mapHostVisible(vbo->allocation))
            stagingSize_ = std::max<std::uint64_t>(sizeof(OctPoint), first / sizeof(OctPoint) * sizeof(OctPoint));
        // Does not run when the in-place branch has set stagingSize_. staging_ then stays null,
        // which is how the steps below know to write in place.
        for (std::uint64_t want = first; !stagingSize_ && want >= floor && want > 0; want /= 2) {
            // Whole points a chunk, so that each chunk can be recoloured on its own.
            const std::uint64_t whole = std::max<std::uint64_t>(sizeof(OctPoint), want / sizeof(OctPoint) * sizeof(OctPoint));
            if (s_.allocator->createBuffer(bufferInfo(whole, VK_BUFFER_USAGE_TRANSFER_SRC_BIT), gpu::MemoryUse::HostWrite,
                                           staging_, stagingMemory_, error)) {
                stagingSize_ = whole;
                break;
            }
            if (want == floor) break;
        }
        if (!stagingSize_) {
            std::fprintf(stderr, "[cloud] uploadCloud: no staging buffer for %llu bytes\n",
                         static_cast<unsigned long long>(size));
            s_.allocator->destroyBuffer(vbo->buffer, vbo->allocation);
            vbo->completed = cloud;
            return;
        }
        // Decided once for the whole cloud, so that all chunks of an upload are coloured the same
        // way.
        vbo->heightColoured = !hasOwnColours(*cloud);
        vbo->landing.start();
        ++uploadsStarted_;
        uploading_ = cloud;
        uploadingAlive_ = true;
        startSeconds_ = seconds();
        copySeconds_ = waitSeconds_ = 0;
        frames_ = 0;
    }

    ++frames_;
    // An upload started over (its points changed) writes in place where frames may still be drawing.
    if (!staging_ && uploadedBytes_ < std::uint64_t(vbo->drawable) * sizeof(OctPoint)) vkDeviceWaitIdle(s_.device);
    std::uint64_t sent = 0;
    const auto* bytes = reinterpret_cast<const unsigned char*>(cloud->points.data());
    const double stepStart = seconds();
    double longestChunk = 0;
    // The time limit does not hold back the first chunk, so a step makes progress however slow a
    // chunk is. Later chunks must fit by the longest one so far: with a limit of 8 ms, 5 ms spent
    // and a longest chunk of 4 ms, the step ends, as 9 is over 8.
    while (uploadedBytes_ < size && sent < maxBytesPerFrame &&
           (sent == 0 || seconds() - stepStart + longestChunk <= maxSecondsPerFrame)) {
        const std::uint64_t chunk = std::min(size - uploadedBytes_, stagingSize_);
        const double t0 = seconds();
        // In place past the points drawn so far, so that no frame in flight reads what is being written.
        const bool inPlace = !staging_;
        const gpu::Allocation& into = inPlace ? vbo->allocation : stagingMemory_;
        const VkDeviceSize at = inPlace ? uploadedBytes_ : 0;
        void* const to = static_cast<unsigned char*>(into.mapped) + at;
        std::memcpy(to, bytes + uploadedBytes_, chunk);
        // The ramp is written over the copy; the cloud's own points stay as they are.
        if (vbo->heightColoured)
            colourByHeight(static_cast<OctPoint*>(to), std::size_t(chunk / sizeof(OctPoint)), cloud->boundsMin[2],
                           cloud->boundsMax[2]);
        // Memory that is not host-coherent shows the GPU the new bytes only after a flush.
        s_.allocator->flush(into, at, chunk);
        const double t1 = seconds();
        if (!inPlace) {
            const VkBuffer dst = vbo->buffer;
            const VkDeviceSize dstOffset = uploadedBytes_;
            // The next chunk overwrites the staging buffer from its start, so this relies on
            // submitOnce returning only once the copy is done.
            s_.submitOnce([&](VkCommandBuffer cmd) {
                VkBufferCopy copy{0, dstOffset, chunk};
                vkCmdCopyBuffer(cmd, staging_, dst, 1, &copy);
            });
        }
        const double t2 = seconds();
        copySeconds_ += t1 - t0;
        waitSeconds_ += t2 - t1;
        longestChunk = std::max(longestChunk, t2 - t0);
        uploadedBytes_ += chunk;
        sent += chunk;
    }
    // Updated after each step, so that the points landed so far can be drawn while the rest
    // follows.
    vbo->drawable = std::uint32_t(uploadedBytes_ / sizeof(OctPoint));
    if (uploadedBytes_ >= size) {
        std::fprintf(stderr, "[cloud] upload: %.0f MB in %.0f ms (copy %.0f ms, GPU wait %.0f ms, %d frames, chunk %llu MB)\n",
                     double(size) / (1 << 20), (seconds() - startSeconds_) * 1000, copySeconds_ * 1000,
                     waitSeconds_ * 1000, frames_, static_cast<unsigned long long>(stagingSize_ >> 20));
        freeStaging();
        uploading_.reset();
        uploadingAlive_ = false;
        vbo->drawable = std::uint32_t(cloud->points.size());
        vbo->completed = cloud;
    }
}

void CloudUploader::abortUpload()
{
    if (!uploadingAlive_) return;
    ++changes_;
    // The entry keeps its buffer but has nothing to draw; a new upload of the cloud replaces that
    // buffer.
    for (CloudVbo& v : vbos_)
        if (!v.cloud.owner_before(uploading_) && !uploading_.owner_before(v.cloud)) v.drawable = 0;
    freeStaging();
    uploading_.reset();
    uploadingAlive_ = false;
}

bool CloudUploader::sendPoints(const LoadedOctree& cloud, const CloudVbo& vbo)
{
    ++changes_;
    const std::uint64_t size = std::uint64_t(cloud.points.size()) * sizeof(OctPoint);
    std::string error;
    VkBuffer staging = VK_NULL_HANDLE;
    gpu::Allocation memory;
    std::uint64_t chunkSize = 0;
    // Unlike in uploadCloud, the halving goes on down to a single point, and the whole cloud is
    // sent within this one call.
    for (std::uint64_t want = std::min(size, maxStagingBytes); want > 0; want /= 2) {
        const std::uint64_t whole = std::max<std::uint64_t>(sizeof(OctPoint), want / sizeof(OctPoint) * sizeof(OctPoint));
        if (s_.allocator->createBuffer(bufferInfo(whole, VK_BUFFER_USAGE_TRANSFER_SRC_BIT), gpu::MemoryUse::HostWrite,
                                       staging, memory, error)) {
            chunkSize = whole;
            break;
        }
        if (whole == sizeof(OctPoint)) break;
    }
    if (!staging) return false;
    const auto* bytes = reinterpret_cast<const unsigned char*>(cloud.points.data());
    for (std::uint64_t done = 0; done < size;) {
        const std::uint64_t chunk = std::min(size - done, chunkSize);
        std::memcpy(memory.mapped, bytes + done, chunk);
        if (vbo.heightColoured)
            colourByHeight(static_cast<OctPoint*>(memory.mapped), std::size_t(chunk / sizeof(OctPoint)),
                           cloud.boundsMin[2], cloud.boundsMax[2]);
        s_.allocator->flush(memory, 0, chunk);
        const VkResult r = submit([&](VkCommandBuffer cmd) {
            VkBufferCopy copy{0, done, chunk};
            vkCmdCopyBuffer(cmd, staging, vbo.buffer, 1, &copy);
        });
        if (r != VK_SUCCESS) {
            // The copy is not known to have landed: the caller uploads the cloud again.
            s_.allocator->destroyBuffer(staging, memory);
            return false;
        }
        done += chunk;
    }
    s_.allocator->destroyBuffer(staging, memory);
    return true;
}

void CloudUploader::resendCloud(const std::shared_ptr<const LoadedOctree>& cloud)
{
    CloudVbo* vbo = cloud ? findCloudVbo(cloud) : nullptr;
    if (!vbo) return;
    ++changes_;
    if (uploadingAlive_ && same(uploading_, cloud)) {
        abortUpload();  // the next step starts over with the edited points
        return;
    }
    // An entry without a finished upload gets the edited points when uploadCloud reaches it, so
    // there is nothing to send now.
    if (!same(vbo->completed, cloud)) return;
    if (cloud->points.empty()) {
        vbo->drawable = 0;
        return;
    }
    // The buffer is kept while the points fit: one made for 1,000 points takes an edit that leaves
    // 900 or 1,000, but not 1,001.
    const bool fits = vbo->buffer && !cloud->points.empty() && cloud->points.size() <= vbo->capacity;
    // Asked again, because the edit may have given the cloud colours or taken them away.
    vbo->heightColoured = !hasOwnColours(*cloud);
    if (fits && sendPoints(*cloud, *vbo)) {
        vbo->drawable = std::uint32_t(cloud->points.size());
        return;
    }
    vbo->completed.reset();  // a new upload makes a buffer of the new size
}

void CloudUploader::releaseCloud(const std::shared_ptr<const LoadedOctree>& cloud)
{
    // Aborted before the entry goes, so that uploading_ does not name a cloud without one.
    if (uploadingAlive_ && same(uploading_, cloud)) abortUpload();
    for (auto it = vbos_.begin(); it != vbos_.end(); ++it)
        if (same(it->cloud, cloud)) {
            ++changes_;
            if (it->buffer) {
                vkDeviceWaitIdle(s_.device);
                s_.allocator->destroyBuffer(it->buffer, it->allocation);
            }
            // The erase invalidates the iterator, so the loop must end here; uploadCloud makes
            // only one entry per cloud.
            vbos_.erase(it);
            return;
        }
}

void CloudUploader::releaseExpired()
{
    if (uploadingAlive_ && uploading_.expired()) abortUpload();
    bool waited = false;
    for (auto it = vbos_.begin(); it != vbos_.end();) {
        if (!it->cloud.expired()) {
            ++it;
            continue;
        }
        ++changes_;
        if (it->buffer) {
            // One wait serves all the buffers destroyed in this call.
            if (!waited) vkDeviceWaitIdle(s_.device);
            waited = true;
            s_.allocator->destroyBuffer(it->buffer, it->allocation);
        }
        it = vbos_.erase(it);
    }
}

bool CloudUploader::grow(HostBuffer& b, std::uint64_t n)
{
    if (b.buffer && b.capacity >= n) return true;
    // Capacity counts items of 16 bytes and doubles from 65,536: a request for 200,000 gives
    // 262,144 items, or 4 MB.
    std::uint64_t c = b.capacity ? b.capacity : 65536;
    while (c < n) c *= 2;
    // The new buffer is made before the old one goes, so a failure leaves `b` as it was. The old
    // contents are not carried over, so the caller has to fill the buffer again.
    HostBuffer fresh;
    std::string error;
    if (!s_.allocator->createBuffer(bufferInfo(c * 16, VK_BUFFER_USAGE_VERTEX_BUFFER_BIT), gpu::MemoryUse::HostWrite,
                                    fresh.buffer, fresh.allocation, error))
        return false;
    if (b.buffer) {
        vkDeviceWaitIdle(s_.device);
        s_.allocator->destroyBuffer(b.buffer, b.allocation);
    }
    fresh.capacity = c;
    b = std::move(fresh);
    return true;
}

void CloudUploader::shutdown()
{
    // The device is set to null at the end, so a second call returns here.
    if (!s_.device) return;
    vkDeviceWaitIdle(s_.device);
    freeStaging();
    for (CloudVbo& v : vbos_)
        if (v.buffer) s_.allocator->destroyBuffer(v.buffer, v.allocation);
    vbos_.clear();
    dropPendingContours();
    freeContourBuffer(contours);
    contours = ContourBuffer{};
    contoursTaken_ = ~std::uint64_t(0);
    for (HostBuffer* b : {&surfaceTriangles, &surfaceLines})
        if (b->buffer) s_.allocator->destroyBuffer(b->buffer, b->allocation);
    surfaceTriangles = surfaceLines = HostBuffer{};
    uploading_.reset();
    uploadingAlive_ = false;
    s_.device = VK_NULL_HANDLE;
}

}  // namespace zelt
