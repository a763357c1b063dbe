#pragma once
// The detail-streaming pool of a 3D view: a fixed number of point slots on the GPU filled with octree nodes of
// clouds that were loaded in part, read by three I/O threads where the view looks. This is the CPU side
// (slots, requests, arrivals, node selection); StreamPoolGpu owns the buffer the slots live in.
//
// Clouds are keyed by their serial number, never by address, so a cloud freed and another made at the same
// address never inherit each other's streamed nodes. Stale work is recognised by per-cloud epochs.
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <thread>
#include <unordered_map>
#include <vector>

#include <glm/mat4x4.hpp>
#include <glm/vec3.hpp>

#include "cloud/loaded_octree.h"
#include "cloud/octree/octree_source.h"
#include "render/stream_look.h"

namespace zelt {

using StreamCloudKey = std::uint64_t;  // LoadedOctree::serial

enum class NodeState : std::uint8_t {
    Idle = 0,       // not requested
    Requested = 1,
    Waiting = 2,    // read, waiting for upload room
    Resident = 3,
    TooLarge = 4,   // more points than the whole pool: never streamed, its children are
};

struct NodeSlot {
    NodeState state = NodeState::Idle;
    std::uint32_t offset = 0;     // in points, valid while resident
    std::uint32_t lastUsed = 0;   // frame
};

struct StreamRequest {
    StreamCloudKey cloud = 0;
    std::uint32_t node = 0;
    std::uint32_t epoch = 0;
    float priority = 0;           // projected size; larger first
};

struct StreamArrival {
    StreamCloudKey cloud = 0;
    std::uint32_t node = 0;
    std::uint32_t epoch = 0;
    std::vector<OctPoint> points;  // empty when the read failed
};

struct StreamUpload {
    std::uint32_t offset = 0;     // slot offset in points
    std::vector<OctPoint> points;
    std::uint32_t node = 0;
};

struct StreamDrawItem {
    std::uint32_t offset = 0;
    std::uint32_t count = 0;
    float spacing = 0;
    std::uint32_t node = 0;
};

struct StreamCloud {
    std::shared_ptr<const std::vector<OctNode>> nodes;
    std::shared_ptr<OctreeSource> source;
    std::shared_ptr<const StreamLook> look;
    std::uint64_t lookSignature = 0;
    std::int32_t gridResolution = 128;
    std::vector<std::int32_t> firstChild;
    std::vector<std::uint8_t> childCount;
    std::vector<std::uint8_t> inCloud;
    std::vector<NodeSlot> slots;
    std::vector<float> spacing;
    std::vector<std::vector<OctPoint>> cpuPoints;
    std::unordered_map<std::uint64_t, std::uint32_t> offsetIndex;
    std::uint32_t epoch = 0;
};

// What the renderer gives the selection for one cloud (see StreamPool::selectNodes).
struct StreamSelectInput {
    glm::mat4 clip{1.0f};          // the matrix the cloud is drawn with (drawing frame to clip space)
    glm::vec3 eye{0.0f};           // camera in the cloud's drawing frame
    float minSize = 0;             // smallest projected node size worth drawing
    float orthoExtent = 0;         // orthographic extent / model scale; 0 in perspective
    float focalPixels = 0;         // pixels per unit at distance 1 (perspective)
    float orthoPixels = 0;         // pixels per model unit (orthographic)
    float pixelFloor = 1;          // smallest on-screen point spacing worth drawing
};

class StreamPool {
public:
    static constexpr std::size_t kMaxRequests = 512;
    static constexpr int kIoThreads = 3;

    StreamPool();
    ~StreamPool();
    StreamPool(const StreamPool&) = delete;
    StreamPool& operator=(const StreamPool&) = delete;

    // Ends the I/O threads and joins them (idempotent). Shutdown calls it before the device goes.
    void stopThreads();
    bool stopped() const { return ioThreads.empty(); }

    // ---- the pool (UI thread) ----
    void setCapacity(std::uint64_t points);
    std::uint64_t capacity() const { return capacity_; }
    std::uint64_t residentPoints() const { return residentPoints_; }
    std::uint32_t frameCounter() const { return frameCounter_; }
    void dropCloud(StreamCloudKey cloud);
    void dropMissingClouds(const std::vector<StreamCloudKey>& keep);
    void dropAll() { dropMissingClouds({}); }
    struct UploadStep {
        std::vector<StreamUpload> uploads;
        bool freed = false;  // a range was freed during the step (an earlier frame may still draw from it)
    };
    UploadStep uploadArrivals(std::uint64_t byteBudget);
    void frameEnd();
    struct Stats {
        std::uint64_t resident = 0;
        std::size_t queued = 0;
    };
    Stats stats();
    bool requestsPaused = false;

    // ---- per cloud and frame (UI thread; stream_select.cpp) ----
    void update(const LoadedOctree& cloud, const StreamLook& lookInput);
    void selectNodes(const LoadedOctree& cloud, const StreamSelectInput& in, std::vector<StreamDrawItem>& drawList);

    // ---- region changes and picking (UI thread; stream_region.cpp) ----
    bool resetForRegion(const LoadedOctree* oldCloud, const LoadedOctree* newCloud);
    // The same by the old cloud's key, for a caller whose old cloud is gone already.
    bool resetForRegion(StreamCloudKey oldKey, const LoadedOctree* newCloud);
    void keepForRegionMove(const LoadedOctree& cloud);
    void forEachStreamedNode(const LoadedOctree& cloud,
                             const std::function<void(const OctNode&, const std::vector<OctPoint>&)>& visit) const;
    // Octree-file coordinates to the cloud's drawing frame: for node records (their cubes). The streamed
    // points themselves have it applied already.
    bool lookTransform(const LoadedOctree& cloud, std::array<double, 16>& out) const;

    // Tests look inside.
    const StreamCloud* findCloud(StreamCloudKey key) const;
    const std::map<std::uint32_t, std::uint32_t>& freeRanges() const { return freeRanges_; }
    // Slot allocation in units of 64 points (first fit); exposed for tests.
    bool allocate(std::uint64_t points, std::uint32_t& offset);
    void freeRange(std::uint32_t offset, std::uint64_t points);
    bool evict(std::uint64_t points);

private:
    void ioThread();
    void freeResident(StreamCloud& c, std::uint32_t node);
    // Under mutex_: removes every request, arrival and candidate of a cloud.
    void forgetQueuedLocked(StreamCloudKey cloud);
    std::vector<std::uint8_t> inCloudFlags(const StreamCloud& c, const LoadedOctree& cloud) const;

    std::unordered_map<StreamCloudKey, StreamCloud> clouds_;
    std::uint32_t frameCounter_ = 1;
    std::uint64_t capacity_ = 0;
    std::map<std::uint32_t, std::uint32_t> freeRanges_;
    std::uint64_t residentPoints_ = 0;
    bool freedThisFrame_ = false;

    struct SourceEntry {
        std::shared_ptr<OctreeSource> source;
        std::shared_ptr<const std::vector<OctNode>> nodes;
    };
    struct LookEntry {
        std::uint32_t epoch = 0;
        std::shared_ptr<const StreamLook> look;
    };
    std::mutex mutex_;
    std::condition_variable wake_;
    std::vector<StreamRequest> requests_;
    std::deque<StreamArrival> arrivals_;
    std::unordered_map<StreamCloudKey, SourceEntry> sources_;
    std::unordered_map<StreamCloudKey, LookEntry> looks_;
    bool quit_ = false;
    std::vector<StreamRequest> candidates_;
    std::vector<std::thread> ioThreads;
};

}  // namespace zelt
