// Once a frame: which clouds stream into the 3D view's detail pool, with which look, and how large the pool is.
#include <cmath>
#include <cstdio>

#include "app/app.h"
#include "app/clouds/files/files.h"
#include "app/clouds/list.h"
#include "app/gpu/gpu_context.h"
#include "app/common/project_service.h"
#include "app/document/document.h"
#include "cloud/loaded_octree.h"
#include "render/cloud_colours.h"
#include "render/colour_ramp.h"
#include "platform/memory_info.h"
#include "render/stream_pool.h"
#include "render/stream_pool_gpu.h"

namespace zelt {

bool CloudList::cloudStreams(const CloudSlot& slot)
{
    const auto& c = slot.octree;
    return c && c->points.size() < c->filePoints && c->nodes && !c->nodes->empty() && c->source &&
           slot.style.visible && layerVisibleOf(slot.layer) && !app.cloudFiles.octreeBeingRebuilt(slot);
}

namespace {

// File coordinates are relative to the octree's own origin; the cloud's loaded points are relative to the
// cloud's origin in the shared frame. Then, with the pose, where the slot places the cloud.
PoseMatrix fileToCloud(const CloudSlot& slot, const PoseMatrix& pose)
{
    const LoadedOctree& c = *slot.octree;
    double t[3];
    for (int a = 0; a < 3; ++a) t[a] = c.octreeOrigin[a] + slot.shift[a] - c.cloudMin[a];
    PoseMatrix m = pose;
    for (int r = 0; r < 4; ++r) m[12 + r] = pose[r] * t[0] + pose[4 + r] * t[1] + pose[8 + r] * t[2] + pose[12 + r];
    return m;
}

}  // namespace

StreamLook CloudList::streamLookFor(const CloudSlot& slot) const
{
    StreamLook look;
    // Streamed points join the loaded points, into which the slot's pose is baked: the look carries the pose
    // (a baked move restreams the cloud; a live gesture does not touch the look).
    look.transform = fileToCloud(slot, slot.pose);
    look.journal = slot.octree->journal;
    const LoadedOctree& c = *slot.octree;
    auto [known, inserted] = ownColoursBySerial.try_emplace(c.serial.value(), false);
    if (inserted) known->second = hasOwnColours(c);
    if (!known->second) {
        // The view draws a cloud without colours by height; its streamed detail takes the same colours, so the
        // detail does not come in black.
        const double low = c.boundsMin[2], range = double(c.boundsMax[2]) - low;
        look.heightColours = true;
        look.heightBase = low;
        look.heightScale = range > 0 ? 255.0 / range : 0.0;
        for (int i = 0; i < 256; ++i) {
            const glm::vec3 rgb = colourRamp(0, range > 0 ? float(i) / 255.0f : 0.5f);
            for (int k = 0; k < 3; ++k) look.heightRamp[i * 3 + k] = std::uint8_t(std::lround(rgb[k] * 255.0f));
        }
    }
    return look;
}

void CloudList::streamPump()
{
    StreamPool& pool = app.document.streams;
    if (!loadStreamDetail) {
        pool.dropAll();
        app.document.streamGpu.wantedPoints = 0;
        return;
    }
    pool.requestsPaused = app.projectService->saveRunning();  // a save reads the same files; resident nodes are still drawn
    std::vector<StreamCloudKey> streaming;
    for (const CloudSlot& slot : clouds) {
        if (!cloudStreams(slot)) continue;
        pool.update(*slot.octree, streamLookFor(slot));
        streaming.push_back(slot.octree->serial.value());
    }
    pool.dropMissingClouds(streaming);
    if (streaming.empty()) {
        streamPoolPoints = 0;
        app.document.streamGpu.wantedPoints = 0;
        return;
    }
    if (streamPoolPoints == 0) {
        const std::uint64_t heap = streamVramHeapBytes ? streamVramHeapBytes() : app.gpu.largestVramHeapBytes();
        const std::uint64_t ram = streamFreeRamBytes ? streamFreeRamBytes() : platform::physicalMemory().availableBytes;
        double v = heap ? double(heap) * 0.35 / 16 : 0.0;
        if (ram) v = std::min(v, double(ram) * 0.3 / 16);
        streamPoolPoints = std::max<std::uint64_t>(1, std::uint64_t(v));
    }
    app.document.streamGpu.wantedPoints = streamPoolPoints;
}

bool CloudList::prepareStreamedCloudJob(int index, const double* shift, StreamedCloudJob& job)
{
    if (index < 0 || std::size_t(index) >= clouds.size() || !clouds[std::size_t(index)].octree) return false;
    const CloudSlot& slot = clouds[std::size_t(index)];
    const LoadedOctree& c = *slot.octree;
    job.cloud = slot.octree;
    for (int a = 0; a < 3; ++a) job.origin[a] = c.cloudMin[a] - (shift ? shift[a] : 0.0);
    // The cloud's own colours while a colour mode shows others in their place.
    job.colourOverride.reset();
    if (slot.coloursReplaced && slot.savedColours.size() == c.points.size() * 3)
        job.colourOverride = std::make_shared<const std::vector<std::uint8_t>>(slot.savedColours);
    if (c.points.size() >= c.filePoints) return true;
    if (!c.nodes || !c.source) return false;
    job.pose = fileToCloud(slot, slot.pose);
    return true;
}

std::string CloudList::streamStatusText()
{
    if (!loadStreamDetail || !app.document.streamGpu.hasPool()) return {};
    const StreamPool::Stats s = app.document.streams.stats();
    const std::uint64_t allocated = app.document.streamGpu.allocatedPoints();
    char text[160];
    std::snprintf(text, sizeof text, "%.1f M points streamed in (%.0f%% of the pool)%s", double(s.resident) / 1e6,
                  allocated ? double(s.resident) * 100.0 / double(allocated) : 0.0, s.queued ? ", reading..." : "");
    return text;
}

}  // namespace zelt
