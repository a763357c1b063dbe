#pragma once
// GPU vertex buffers of the clouds a 3D view shows, filled in chunks over several frames so that a large cloud
// never freezes the interface, and the growable host-visible buffers of surface triangles and lines.
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include <vulkan/vulkan.h>

#include "render/cloud_colours.h"
#include "render/contour_vertices.h"
#include "render/copy_runs.h"
#include "render/gpu_allocator.h"
#include "render/landing_budget.h"

namespace zelt {

struct ContourLines;
struct LoadedOctree;
struct OctPoint;
class VrShared;

struct CloudVbo {
    // Clouds are told apart by their shared ownership, never by address: a cloud freed and another made at
    // the same address is a different cloud.
    std::weak_ptr<const LoadedOctree> cloud;
    VkBuffer buffer = VK_NULL_HANDLE;
    gpu::Allocation allocation;
    std::uint32_t drawable = 0;  // points from the start of the buffer that hold valid data
    std::uint64_t capacity = 0;  // in points
    std::weak_ptr<const LoadedOctree> completed;
    // The cloud has no colour of its own (every point black, as scans of bare XYZ are): its GPU copy is
    // coloured by height instead, so that it shows on the dark background. The cloud's points stay as read.
    bool heightColoured = false;
    // The cloud's landing, coarse levels first: started with each upload, over a few frames after it.
    LandingRefinement landing;
};

class CloudUploader {
public:
    struct Services {
        VkDevice device = VK_NULL_HANDLE;
        gpu::Allocator* allocator = nullptr;
        std::function<void(const std::function<void(VkCommandBuffer)>&)> submitOnce;
    };

    void init(const Services& services) { s_ = services; }
    // Records, submits and waits, giving the first failed result of end, submit or wait (VK_SUCCESS when all
    // went through). Without it submitOnce is used and taken as done.
    void setCheckedSubmit(std::function<VkResult(const std::function<void(VkCommandBuffer)>&)> submit)
    {
        submitChecked_ = std::move(submit);
    }
    // Advances the upload of one cloud by at most one frame's share (one step per frame number).
    void uploadCloud(const std::shared_ptr<const LoadedOctree>& cloud, std::uint64_t frame);
    void abortUpload();
    // Sends an edited cloud's points again: at once into the buffer it has when they fit, else by a new upload
    // that starts at the next step. A cloud not uploaded yet needs nothing (its upload reads the points).
    void resendCloud(const std::shared_ptr<const LoadedOctree>& cloud);
    void releaseCloud(const std::shared_ptr<const LoadedOctree>& cloud);
    // Frees the buffers of clouds nobody holds any more (and ends an upload of one).
    void releaseExpired();
    // Whether an upload is running for this cloud.
    bool uploadingCloud(const std::shared_ptr<const LoadedOctree>& cloud) const
    {
        return uploadingAlive_ && same(uploading_, cloud);
    }
    CloudVbo* findCloudVbo(const std::shared_ptr<const LoadedOctree>& cloud);
    // Whether the cloud's buffer holds a finished copy of this cloud.
    bool hasFilledBuffer(const std::shared_ptr<const LoadedOctree>& cloud);
    // The running first upload of the cloud starts again from its first point (its points changed).
    void restartUpload(const std::shared_ptr<const LoadedOctree>& cloud);
    // Sends the runs of the cloud's points into its buffer at their own offsets, after filling the whole buffer
    // with the hidden-point marker when asked. False when the cloud has no filled buffer, no staging buffer
    // could be made or a submit failed (then the buffer is not known to equal memory: the caller sends it whole).
    bool stagedCopyRanges(const std::shared_ptr<const LoadedOctree>& cloud, const std::vector<CopyRun>& runs,
                          bool fillHidden);
    // Why the last staged copy failed: true for a failed submit, false for a missing buffer.
    bool lastCopySubmitFailed() const { return submitFailed_; }
    bool uploading() const { return !uploading_.expired() || uploadingAlive_; }
    // Moves whenever points a frame may already have drawn change in a buffer (or a buffer comes or goes); an
    // upload adding points past those drawable leaves it.
    std::uint64_t changes() const { return changes_; }
    // Moves with every upload that starts.
    std::uint64_t uploadsStarted() const { return uploadsStarted_; }
    void shutdown();

    // Growable host-visible buffers of 16-byte vertices (contents are not kept: the caller refills them).
    struct HostBuffer {
        VkBuffer buffer = VK_NULL_HANDLE;
        gpu::Allocation allocation;
        std::uint64_t capacity = 0;
    };
    // The contour line list from the shared contours (see contour_vertices.h), made again when their generation
    // moved: written and sent at most `maxContourVerticesPerStep` vertices a call, into a buffer of its own that
    // takes the place of the one drawn once it is whole; until then the set before it stays drawn. A set taken
    // away goes at once.
    void uploadContours(VrShared& vr);
    struct ContourBuffer {
        VkBuffer buffer = VK_NULL_HANDLE;
        gpu::Allocation allocation;
        std::uint64_t generation = ~std::uint64_t(0);  // of the set the buffer holds
        double origin[3] = {0, 0, 0};
        std::uint32_t minorVertices = 0, majorVertices = 0;
    } contours;
    // A contour set is still going up: frames keep coming until it is drawn.
    bool contoursPending() const { return pendingContours_.set != nullptr; }
    // About 4 MB a frame: a CPU renderer writes and copies that in a few milliseconds.
    std::uint64_t maxContourVerticesPerStep = 262144;

    bool growSurfaceBuffer(std::uint64_t vertices) { return grow(surfaceTriangles, vertices); }
    bool growSurfaceLineBuffer(std::uint64_t vertices) { return grow(surfaceLines, vertices); }
    HostBuffer surfaceTriangles, surfaceLines;

    // Limits per step; tests make them small to see an upload span several frames. A step also sends no chunk
    // that it expects (from the step's chunks so far) to end past `maxSecondsPerFrame`, its first chunk aside,
    // so a slow device never holds one frame much longer than an ordinary one: about a CPU renderer's frame,
    // whose frame then still has time for a part of the picture.
    std::uint64_t maxStagingBytes = 32u << 20;
    // A cloud's buffer in memory the CPU can reach is written in place, chunk by chunk as through the staging
    // buffer: no staging copy beside it and no copy on the device. Tests turn it off to send through the staging
    // buffer on any device.
    bool writeInPlace = true;
    std::uint64_t maxBytesPerFrame = 256u << 20;
    double maxSecondsPerFrame = 0.035;

private:
    bool grow(HostBuffer& b, std::uint64_t vertices);
    // The contour set going up: its list's buffer, the staging buffer its parts go through, where the next
    // part starts and how many vertices were sent.
    struct PendingContours {
        std::shared_ptr<const ContourLines> set;
        std::uint64_t generation = 0;
        ContourVertexCounts counts;
        ContourVertexCursor cursor;
        std::uint64_t sent = 0;
        ContourBuffer target;
        VkBuffer staging = VK_NULL_HANDLE;
        gpu::Allocation stagingMemory;
        std::uint64_t stagingVertices = 0;
    } pendingContours_;
    std::uint64_t contoursTaken_ = ~std::uint64_t(0);  // the last generation of the shared contours taken
    bool startContours(VrShared& vr, std::shared_ptr<const ContourLines> set, std::uint64_t generation);
    void sendContourPart();
    void dropPendingContours();
    void freeContourBuffer(ContourBuffer& b);
    bool sendPoints(const LoadedOctree& cloud, const CloudVbo& vbo);
    VkResult submit(const std::function<void(VkCommandBuffer)>& record);
    bool createStaging(std::uint64_t bytes, VkBuffer& buffer, gpu::Allocation& memory, std::uint64_t& size);
    void freeStaging();
    static bool same(const std::weak_ptr<const LoadedOctree>& a, const std::shared_ptr<const LoadedOctree>& b);

    Services s_;
    std::vector<CloudVbo> vbos_;
    std::weak_ptr<const LoadedOctree> uploading_;
    bool uploadingAlive_ = false;
    VkBuffer staging_ = VK_NULL_HANDLE;
    gpu::Allocation stagingMemory_;
    std::uint64_t stagingSize_ = 0;
    std::uint64_t uploadedBytes_ = 0;
    std::uint64_t lastStepFrame_ = ~std::uint64_t(0);
    double startSeconds_ = 0, copySeconds_ = 0, waitSeconds_ = 0;
    int frames_ = 0;
    bool submitFailed_ = false;
    std::uint64_t changes_ = 0, uploadsStarted_ = 0;
    std::function<VkResult(const std::function<void(VkCommandBuffer)>&)> submitChecked_;
};

}  // namespace zelt
