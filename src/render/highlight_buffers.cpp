/*
 * Keeps three point overlays in host-written vertex buffers: the selected points, the points under
 * the brush and a list of preview points. The buffers are created, flushed and destroyed through
 * OverlayBufferOps and are replaced when they become too small. The selection is either rebuilt
 * from the mask by updateSelectionHighlight or amended in place by patchSelectionHighlight, which
 * refuses if it has missed a change; the stored generation tells both which selection the buffer
 * shows. Mask and generation are shared, so they are read under pointSelectionMutex.
 */
#include "render/highlight_buffers.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <string>

#include "render/gpu_allocator.h"
#include "scene/vr_shared.h"

#include <vulkan/vulkan.h>

namespace zelt {

namespace {

OctPoint overlayVertex(const OctPoint& p, std::uint8_t r, std::uint8_t g, std::uint8_t b)
{
    OctPoint v;
    v.x = p.x;
    v.y = p.y;
    v.z = p.z;
    v.r = r;
    v.g = g;
    v.b = b;
    v.a = 255;
    return v;
}

// The GPU may still be reading the buffer for an earlier frame, so the device must be idle before
// the destroy. The reset drops the old handle and capacity together.
void dropBuffer(OverlayBuffer& buffer, const OverlayBufferOps& ops)
{
    if (buffer.buffer) {
        if (ops.waitIdle) ops.waitIdle();
        ops.destroy(buffer.buffer, buffer.allocation);
    }
    buffer = OverlayBuffer{};
}

// Host writes to non-coherent memory reach the device only after a flush. The 16 bytes per point
// must agree with the size used at creation and with sizeof(OctPoint).
void flushWritten(const OverlayBuffer& buffer, const OverlayBufferOps& ops, std::uint64_t points)
{
    if (ops.flush && points > 0 && !buffer.allocation.coherent) ops.flush(buffer.allocation, points * 16);
}

// Squared distance from p to the axis-aligned cube at min with edge size.
float cubeDistanceSquared(const glm::vec3& p, const float min[3], float size)
{
    float d = 0.0f;
    for (int k = 0; k < 3; ++k) {
        const float lo = min[k], hi = min[k] + size;
        // An axis adds nothing while p lies between the two faces, so a point inside gives 0. For
        // the cube from 0 to 1 and p = (3, 0.5, -1) the sum is 4 + 0 + 1 = 5.
        const float e = p[k] < lo ? lo - p[k] : (p[k] > hi ? p[k] - hi : 0.0f);
        d += e * e;
    }
    return d;
}

}  // namespace

// The functions hold the allocator by reference, so it must outlive them. create fails for zero
// points, as Vulkan has no empty buffers, and for unmapped memory, since the overlays are written
// through the mapped pointer.
OverlayBufferOps gpuOverlayBufferOps(VkDevice device, gpu::Allocator& allocator)
{
    OverlayBufferOps ops;
    ops.create = [&allocator](std::uint64_t points, VkBuffer& buffer, gpu::Allocation& allocation) {
        auto info = gpu::vkStruct<VkBufferCreateInfo>(VK_STRUCTURE_TYPE_BUFFER_CREATE_INFO);
        info.size = points * 16;
        info.usage = VK_BUFFER_USAGE_VERTEX_BUFFER_BIT;
        info.sharingMode = VK_SHARING_MODE_EXCLUSIVE;
        std::string error;
        return points > 0 && allocator.createBuffer(info, gpu::MemoryUse::HostWrite, buffer, allocation, error) &&
               allocation.mapped != nullptr;
    };
    ops.destroy = [&allocator](VkBuffer& buffer, gpu::Allocation& allocation) {
        allocator.destroyBuffer(buffer, allocation);
    };
    ops.waitIdle = [device] { vkDeviceWaitIdle(device); };
    ops.flush = [&allocator](const gpu::Allocation& allocation, VkDeviceSize bytes) {
        allocator.flush(allocation, 0, bytes);
    };
    return ops;
}

void releaseOverlayBuffer(OverlayBuffer& buffer, const OverlayBufferOps& ops) { dropBuffer(buffer, ops); }

// The spare room lets a selection grow without a new buffer, and the cloud's size caps it: 1000
// selected of 1200 points gives 1200.
std::uint64_t highlightBufferPoints(std::uint64_t selected, std::uint64_t points)
{
    return std::min(selected + selected / 2 + std::min(points, kOverlayHeadroom), points);
}

// A change that comes within kHighlightInterval of the last rebuild is put off: the call returns
// false and keeps the old generation, so a later call picks the change up. True means the state
// was renewed, even if the highlight is empty or got no buffer.
bool updateSelectionHighlight(SelectionHighlight& h, VrShared& shared, const std::vector<OctPoint>& points,
                              double now, const OverlayBufferOps& ops)
{
    std::uint64_t generation, selectedCount;
    {
        // The generation is a plain field of the selection, so it is read under the selection's mutex.
        std::lock_guard lock(shared.pointSelectionMutex);
        generation = shared.selectionGeneration;
        selectedCount = std::uint64_t(std::max<std::int64_t>(shared.selectedPointCount, 0));
    }
    if (generation == h.generation || now - h.lastRebuild < kHighlightInterval) return false;
    h.lastRebuild = now;
    h.generation = generation;
    h.count = 0;
    h.indices.clear();
    const std::uint64_t n = points.size();
    if (n == 0) return true;
    const std::uint64_t d = std::min(selectedCount, n);
    // Nothing selected needs no buffer; a missing one is then no failure to report.
    if (d == 0) return true;

    if (h.gpu.capacity < d) {
        dropBuffer(h.gpu, ops);
        const std::uint64_t floor = std::min(n, kOverlayHeadroom);
        // Halves the request until it is granted or falls below the floor: from 1000 with a floor
        // of 300 it tries 1000 and 500. A buffer smaller than the selection is accepted, and the
        // highlight is then cut short.
        for (std::uint64_t size = highlightBufferPoints(d, n); size >= floor && size > 0; size /= 2) {
            if (ops.create(size, h.gpu.buffer, h.gpu.allocation)) {
                h.gpu.capacity = size;
                // reported holds the last message given, 1 for refused and 2 for truncated, so
                // rebuilds do not repeat it. Room for the whole selection clears it.
                if (size >= d) h.reported = 0;
                break;
            }
            h.gpu.buffer = VK_NULL_HANDLE;
            h.gpu.allocation = gpu::Allocation{};
        }
    }
    if (h.gpu.capacity == 0) {
        if (h.reported != 1) {
            h.reported = 1;
            std::fprintf(stderr, "[sel] highlight buffer: no GPU memory for %u point(s)\n", unsigned(d));
            shared.setStatus("Selected points cannot be HIGHLIGHTED: the GPU refused the highlight buffer. The "
                             "selection itself is fine -- Del, export and the count all still work.");
        }
        return true;
    }

    auto* out = static_cast<OctPoint*>(h.gpu.allocation.mapped);
    bool truncated = false;
    {
        // The mutex was free in between, so the mask may be newer than the generation stored
        // above. The generations then differ, and a later call rebuilds.
        std::lock_guard lock(shared.pointSelectionMutex);
        const std::vector<std::uint8_t>& mask = shared.pointSelectionMask;
        const std::size_t m = std::size_t(std::min<std::uint64_t>(n, mask.size()));
        h.indices.reserve(std::size_t(std::min<std::uint64_t>(d, m)));
        for (std::size_t i = 0; i < m; ++i) {
            // Passes over eight unselected points at once; i += 7 and the loop's own step make 8.
            // The bound keeps the read inside the mask, and memcpy needs no alignment.
            if (i % 8 == 0 && i + 8 <= m) {
                std::uint64_t eight;
                std::memcpy(&eight, mask.data() + i, 8);
                if (eight == 0) {
                    i += 7;
                    continue;
                }
            }
            if (!mask[i] || std::isnan(points[i].x)) continue;
            if (h.count >= h.gpu.capacity) {
                truncated = true;
                break;
            }
            // Vertex k and indices[k] must stay in step, because patchSelectionHighlight finds the
            // point behind a vertex through them.
            out[h.count++] = overlayVertex(points[i], 0, 230, 255);
            h.indices.push_back(std::uint32_t(i));
        }
    }
    flushWritten(h.gpu, ops, h.count);
    if (truncated && h.reported != 2) {
        h.reported = 2;
        std::fprintf(stderr, "[sel] highlight truncated at %u of %u selected point(s)\n", unsigned(h.count),
                     unsigned(d));
        shared.setStatus("Highlighting only " + std::to_string(h.count) + " of " + std::to_string(d) +
                         " selected points (GPU memory). The selection itself is complete.");
    }
    return true;
}

// False means that nothing was written and the generation is unchanged, so
// updateSelectionHighlight still sees the difference and rebuilds.
bool patchSelectionHighlight(SelectionHighlight& h, VrShared& shared, const std::vector<OctPoint>& points,
                             const std::vector<std::uint32_t>& changed, bool subtract, const OverlayBufferOps& ops)
{
    if (!h.gpu.buffer || changed.empty() || h.indices.size() != h.count) return false;
    auto* out = static_cast<OctPoint*>(h.gpu.allocation.mapped);
    std::uint64_t generation = 0;
    {
        std::lock_guard lock(shared.pointSelectionMutex);
        generation = shared.selectionGeneration;
        // The step moved the generation on by one; more means a change this buffer has not seen, which only a
        // rebuild shows.
        if (h.generation + 1 != generation) return false;
        if (subtract) {
            const std::vector<std::uint8_t>& mask = shared.pointSelectionMask;
            const float hidden = std::nanf("");
            // Deselected vertices are hidden in place by a NaN position, and count and indices
            // keep their length. A point selected again is appended as a new vertex, which uses up
            // capacity until the next rebuild.
            for (std::uint32_t k = 0; k < h.count; ++k) {
                const std::uint32_t i = h.indices[k];
                if (i < mask.size() && !mask[i]) out[k].x = out[k].y = out[k].z = hidden;
            }
        }
    }
    if (!subtract) {
        if (h.gpu.capacity < std::uint64_t(h.count) + changed.size()) return false;
        for (std::uint32_t i : changed) {
            if (i >= points.size() || std::isnan(points[i].x)) continue;
            out[h.count++] = overlayVertex(points[i], 0, 230, 255);
            h.indices.push_back(i);
        }
    }
    flushWritten(h.gpu, ops, h.count);
    h.generation = generation;
    return true;
}

// Stops at limit, so a full result holds the first matches in cloud order, not the nearest ones.
// The negated radius test also turns away NaN.
void brushSearch(const LoadedOctree& cloud, const glm::vec3& centre, float radius, std::size_t limit,
                 std::vector<std::uint32_t>& out)
{
    out.clear();
    if (!(radius >= 0.0f) || limit == 0) return;
    const float r2 = radius * radius;
    const std::size_t n = cloud.points.size();
    auto scan = [&](std::size_t first, std::size_t end) {
        for (std::size_t i = first; i < end && out.size() < limit; ++i) {
            const OctPoint& p = cloud.points[i];
            const float dx = p.x - centre.x, dy = p.y - centre.y, dz = p.z - centre.z;
            if (dx * dx + dy * dy + dz * dz <= r2) out.push_back(std::uint32_t(i));  // NaN never compares true
        }
    };
    if (cloud.loadedNodes.empty()) {
        scan(0, n);
        return;
    }
    for (const LoadedNode& node : cloud.loadedNodes) {
        if (out.size() >= limit) break;
        // A cube farther away than the radius cannot hold a match, so its points are not read.
        if (cubeDistanceSquared(centre, node.min, node.size) > r2) continue;
        const std::size_t first = std::min<std::size_t>(node.first, n);
        scan(first, std::min<std::size_t>(first + node.count, n));
    }
}

void updateBrushPreview(BrushPreview& brush, const LoadedOctree& cloud, const OverlayBufferOps& ops)
{
    brush.count = 0;
    if (!brush.on || cloud.points.empty()) return;
    brushSearch(cloud, brush.centre, brush.radius, kBrushPointCap, brush.indices);
    if (brush.indices.empty()) return;
    // The headroom as a minimum keeps a slowly growing brush from replacing its buffer, and
    // waiting for the device, again and again.
    if (brush.gpu.capacity < brush.indices.size()) {
        dropBuffer(brush.gpu, ops);
        const std::uint64_t size = std::max<std::uint64_t>(brush.indices.size(), kOverlayHeadroom);
        if (!ops.create(size, brush.gpu.buffer, brush.gpu.allocation)) {
            brush.gpu = OverlayBuffer{};  // no preview this frame; the next one tries again
            return;
        }
        brush.gpu.capacity = size;
    }
    auto* out = static_cast<OctPoint*>(brush.gpu.allocation.mapped);
    for (std::uint32_t i : brush.indices) {
        const OctPoint& p = cloud.points[i];
        if (std::isnan(p.x)) continue;
        out[brush.count++] = overlayVertex(p, 120, 235, 255);
    }
    flushWritten(brush.gpu, ops, brush.count);
}

// The upload runs only when revision has moved on. If no buffer can be created, count stays 0 and
// uploaded keeps its old value, so the next call tries again. An empty list counts as uploaded and
// leaves the buffer in place.
bool updatePointPreview(PointPreview& preview, const OverlayBufferOps& ops)
{
    if (preview.uploaded == preview.revision) return true;
    preview.count = 0;
    const std::size_t n = std::min<std::size_t>(preview.points.size(), UINT32_MAX);
    if (n > 0 && preview.gpu.capacity < n) {
        dropBuffer(preview.gpu, ops);
        // Half as much again leaves room to grow: 1000 points ask for 1500, unless the minimum is
        // larger.
        const std::uint64_t size = std::max<std::uint64_t>(n + n / 2, kPointPreviewMinimum);
        if (!ops.create(size, preview.gpu.buffer, preview.gpu.allocation)) {
            preview.gpu = OverlayBuffer{};
            return false;
        }
        preview.gpu.capacity = size;
    }
    if (n > 0) {
        std::memcpy(preview.gpu.allocation.mapped, preview.points.data(), n * sizeof(OctPoint));
        preview.count = std::uint32_t(n);
        flushWritten(preview.gpu, ops, n);
    }
    preview.uploaded = preview.revision;
    return true;
}

}  // namespace zelt
