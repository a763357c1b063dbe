#pragma once
// The two point overlays of a 3D view that have buffers of their own, filled on the CPU from the selected
// cloud: the selection highlight (every selected point, in a fixed colour) and the brush preview (the points
// under the brush). Both are host-visible, mapped vertex buffers of 16-byte vertices (three floats relative to
// the cloud origin, RGBA8) that only grow; they are replaced only after the device is idle.
#include <cstdint>
#include <functional>
#include <vector>

#include <glm/vec3.hpp>

#include "cloud/loaded_octree.h"
#include "render/gpu_allocation.h"

namespace zelt {

class VrShared;

inline constexpr std::uint64_t kOverlayHeadroom = 65536;
inline constexpr std::size_t kBrushPointCap = 4194304;
inline constexpr double kHighlightInterval = 0.05;  // seconds between highlight rebuilds

// How an overlay buffer is made and dropped; tests pass ones that refuse some sizes.
struct OverlayBufferOps {
    // A host-visible, mapped vertex buffer of `points` 16-byte vertices; false when refused.
    std::function<bool(std::uint64_t points, VkBuffer&, gpu::Allocation&)> create;
    std::function<void(VkBuffer&, gpu::Allocation&)> destroy;
    std::function<void()> waitIdle;
    // Makes CPU writes of the first `bytes` visible to the GPU (memory that is not coherent); may be empty.
    std::function<void(const gpu::Allocation&, VkDeviceSize bytes)> flush;
};
OverlayBufferOps gpuOverlayBufferOps(VkDevice device, gpu::Allocator& allocator);

struct OverlayBuffer {
    VkBuffer buffer = VK_NULL_HANDLE;
    gpu::Allocation allocation;
    std::uint64_t capacity = 0;  // in points
};
// Waits for the device and destroys the buffer (view shutdown).
void releaseOverlayBuffer(OverlayBuffer& buffer, const OverlayBufferOps& ops);

// The highlight buffer's size for d selected of n points: half the selection again plus up to 65,536 points
// of headroom, never more than the cloud.
std::uint64_t highlightBufferPoints(std::uint64_t selected, std::uint64_t points);

struct SelectionHighlight {
    OverlayBuffer gpu;
    std::uint32_t count = 0;                       // points written
    std::uint64_t generation = ~std::uint64_t(0);  // the selection generation last seen
    double lastRebuild = -1e300;                   // application clock, seconds
    // What was last reported (1 the buffer refused, 2 the highlight truncated), so each is said once until a
    // buffer for the whole selection is made.
    std::uint8_t reported = 0;
    std::vector<std::uint32_t> indices;            // the highlighted points' indices
};

// Rebuilds the highlight from the shared selection when its generation moved and at least 0.05 s passed since
// the last rebuild; returns whether it rebuilt.
bool updateSelectionHighlight(SelectionHighlight& highlight, VrShared& shared, const std::vector<OctPoint>& points,
                              double now, const OverlayBufferOps& ops);

// After a brush step that changed the `changed` points: erasing hides the items of points no longer selected
// (they stay, invisible, until the next rebuild), adding appends the new points when the buffer has room. The
// buffer then reflects the current generation. Nothing is patched (the next rebuild catches up) when the buffer
// missed an earlier change, its index list does not match its items, or adding finds no room. Returns whether
// it patched.
bool patchSelectionHighlight(SelectionHighlight& highlight, VrShared& shared, const std::vector<OctPoint>& points,
                             const std::vector<std::uint32_t>& changed, bool subtract, const OverlayBufferOps& ops);

struct BrushPreview {
    bool on = false;
    glm::vec3 centre{0.0f};  // cloud-relative
    float radius = 0.0f;
    std::vector<std::uint32_t> indices;
    OverlayBuffer gpu;
    std::uint32_t count = 0;
};

// Points the application hands the view to draw over the cloud (the 3D surfaces' resample and face-to-surface
// previews), relative to the cloud origin. The view copies them into its buffer when the revision moved; the
// buffer only grows and never holds fewer than 4096 points.
inline constexpr std::uint64_t kPointPreviewMinimum = 4096;
struct PointPreview {
    std::vector<OctPoint> points;
    std::uint64_t revision = 0;  // raised with every change of `points`
    std::uint64_t uploaded = ~std::uint64_t(0);
    OverlayBuffer gpu;
    std::uint32_t count = 0;  // points in the buffer
};

// Copies the points into the buffer when their revision moved, growing it when short; false when a buffer was
// refused (nothing is drawn; the next frame tries again).
bool updatePointPreview(PointPreview& preview, const OverlayBufferOps& ops);

// The indices of the cloud's points within `radius` of `centre`, walking the loaded nodes that meet the
// sphere (every point when the cloud has no nodes), at most `limit`; deleted (NaN) points are left out.
void brushSearch(const LoadedOctree& cloud, const glm::vec3& centre, float radius, std::size_t limit,
                 std::vector<std::uint32_t>& out);

// Refills the brush preview every frame while the brush is on.
void updateBrushPreview(BrushPreview& brush, const LoadedOctree& cloud, const OverlayBufferOps& ops);

}  // namespace zelt
