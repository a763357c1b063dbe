// Buffers are made once at the start in the order of their tables and never grow: every filler stops at the
// capacity fixed here.
#include "vr/gpu_buffers.h"
#include "vr/markers.h"

#include "cloud/loaded_octree.h"
#include "scene/vr_shared.h"
#include "vr/geometry_builders.h"

#include <algorithm>
#include <cstring>
#include <mutex>
#include <shared_mutex>

namespace zelt {
namespace {

using gpu::MemoryUse;
using gpu::vkStruct;

// The allocator reports texts, not results: a refused buffer counts as the device being out of memory.
constexpr VkResult kAllocationRefused = VK_ERROR_OUT_OF_DEVICE_MEMORY;

std::mutex refusalMutex;
std::function<VkResult(std::string_view)> refusal;

// An empty label skips the refusal function, so a buffer made without one can only fail in the
// allocator itself.
VkResult refusedByTest(std::string_view label)
{
    // The lock is held while the refusal function runs, so that function must not call
    // setVrBufferRefusal, which takes the same mutex.
    std::lock_guard lock(refusalMutex);
    return refusal && !label.empty() ? refusal(label) : VK_SUCCESS;
}

thread_local VkResult lastRefusal = VK_SUCCESS;  // the session thread's last refused buffer, for its failure text

// Shared by all the buffer makers here. It leaves capacity to the caller, since only the caller
// knows the element size.
bool makeBuffer(gpu::Allocator& allocator, VkDeviceSize bytes, VkBufferUsageFlags usage, MemoryUse use,
                VrBuffer& out, std::string_view label = {})
{
    out.count = 0;
    lastRefusal = refusedByTest(label);
    if (lastRefusal != VK_SUCCESS) return false;
    // Set before the allocator is asked and cleared only after success, so each path that returns
    // false leaves a result for failedBuffer to print.
    lastRefusal = kAllocationRefused;
    auto info = vkStruct<VkBufferCreateInfo>(VK_STRUCTURE_TYPE_BUFFER_CREATE_INFO);
    // Vulkan does not allow a buffer of size zero, so an empty request still gets 16 bytes.
    info.size = std::max<VkDeviceSize>(bytes, 16);
    info.usage = usage;
    info.sharingMode = VK_SHARING_MODE_EXCLUSIVE;
    std::string ignored;
    if (!allocator.createBuffer(info, use, out.buffer, out.allocation, ignored)) return false;
    lastRefusal = VK_SUCCESS;
    return true;
}

// The failure text of the buffer just refused.
std::string failedBuffer(const std::string& label) { return vkStepFailure(label, lastRefusal); }

// Makes a buffer exactly as large as the mesh and fills it. An empty mesh still gets room for one
// vertex, but its capacity and count both end as 0.
bool uploadMesh(gpu::Allocator& allocator, const std::vector<VrVertex>& vertices, VrBuffer& out,
                std::string_view label = {})
{
    if (!createVertexBuffer(allocator, std::uint32_t(std::max<std::size_t>(vertices.size(), 1)), out, label))
        return false;
    out.capacity = std::uint32_t(vertices.size());
    fillBuffer(out, vertices.data(), vertices.size());
    return true;
}

void destroy(gpu::Allocator& allocator, VrBuffer& b)
{
    if (b.buffer != VK_NULL_HANDLE) allocator.destroyBuffer(b.buffer, b.allocation);
    // Back to null handles and zero counts, so destroying the same buffer twice does nothing the
    // second time.
    b = VrBuffer{};
}

// One row of a buffer table. The pointer to member lets the same row serve both makeGroup and
// destroySessionBuffers; text selects the VrTextVertex layout instead of VrVertex.
struct Capacity {
    VrBuffer VrSession::*member;
    const char* name;
    std::uint32_t vertices;
    bool text;
};

// The name is made from the member itself, so the label a test refuses by follows any renaming of
// the member.
#define ZELT_VR_BUFFER(member, vertices, text) {&VrSession::member, #member, vertices, text}

// Capacities are in vertices of 16 bytes: 262144 for lineTubeBuffer is 4 MiB, and each row of
// 1048576 is 16 MiB of host-visible memory.
const Capacity kSceneBuffers[] = {
    ZELT_VR_BUFFER(lineTubeBuffer, 262144, false),       ZELT_VR_BUFFER(tubeBuffer, 2048, false),
    ZELT_VR_BUFFER(toastQuadBuffer, 6, false),           ZELT_VR_BUFFER(drawingLineBuffer, 16384, false),
    ZELT_VR_BUFFER(extraLineBuffer, 1024, false),        ZELT_VR_BUFFER(guideLineBuffer, 32768, false),
    ZELT_VR_BUFFER(edgePointBuffer, 1048576, false),     ZELT_VR_BUFFER(edgeLineBuffer, 32768, false),
    ZELT_VR_BUFFER(selectionShapeBuffer, 512, false),    ZELT_VR_BUFFER(selectionPreviewBuffer, 1048576, false),
    ZELT_VR_BUFFER(faceSurfaceBuffer, 131072, false),    ZELT_VR_BUFFER(surfaceEdgeBuffer, 1048576, false),
    ZELT_VR_BUFFER(surfacePointBuffer, 1048576, false),  ZELT_VR_BUFFER(sharedPointBuffer, 65536, false),
    ZELT_VR_BUFFER(sharedLineBuffer, 131072, false),
};

// Rows marked true hold 24-byte text vertices, so the 60000 of labelTextBuffer take 1,440,000
// bytes. The flag must agree with the filler used on the buffer.
const Capacity kPanelBuffers[] = {
    ZELT_VR_BUFFER(handMenuTextBuffer, 8192, true),   ZELT_VR_BUFFER(wristPanelBuffer, 512, false),
    ZELT_VR_BUFFER(wristPanelTextBuffer, 2048, true), ZELT_VR_BUFFER(rayBuffer, 2, false),
    ZELT_VR_BUFFER(smallPanelTextBuffer, 1024, true), ZELT_VR_BUFFER(smallPanelBuffer, 6, false),
    ZELT_VR_BUFFER(radialBuffer, 2048, false),        ZELT_VR_BUFFER(radialTextBuffer, 2048, true),
    ZELT_VR_BUFFER(planeGridBuffer, 8192, false),     ZELT_VR_BUFFER(dimensionLineBuffer, 8192, false),
    ZELT_VR_BUFFER(dimensionTextBuffer, 6144, true),  ZELT_VR_BUFFER(labelTextBuffer, 60000, true),
    ZELT_VR_BUFFER(guideTextBuffer, 8192, true),      ZELT_VR_BUFFER(guidePanelBuffer, 4096, false),
    ZELT_VR_BUFFER(markLineBuffer, 1024, false),      ZELT_VR_BUFFER(angleTextBuffer, 1024, true),
    ZELT_VR_BUFFER(toastTextBuffer, 4096, true),
};

// Stops at the first refused row. The rows made before it stay in the session for
// destroySessionBuffers to release.
bool makeGroup(VrSession& s, const Capacity* rows, std::size_t n)
{
    for (std::size_t i = 0; i < n; ++i) {
        VrBuffer& b = s.*(rows[i].member);
        const bool made = rows[i].text ? createTextVertexBuffer(s.vmaAllocator, rows[i].vertices, b, rows[i].name)
                                       : createVertexBuffer(s.vmaAllocator, rows[i].vertices, b, rows[i].name);
        if (!made) return false;
    }
    return true;
}

// Puts the points, 16 bytes each, into device-local memory by way of a host-written staging buffer
// that is reused for each chunk.
bool uploadCloud(VrSession& s, const LoadedOctree& cloud, std::string& error)
{
    const VkDeviceSize bytes = VkDeviceSize(16) * cloud.points.size();
    // An empty cloud still gets a 16-byte buffer, so the handle is valid. The transfer destination
    // usage is what permits the copies below and fillCloudWithNan later.
    if (!makeBuffer(s.vmaAllocator, cloud.points.size() < 2 ? 16 : bytes,
                    VK_BUFFER_USAGE_VERTEX_BUFFER_BIT | VK_BUFFER_USAGE_TRANSFER_DST_BIT |
                        VK_BUFFER_USAGE_TRANSFER_SRC_BIT,
                    MemoryUse::DeviceLocal, s.cloudBuffer, "vertex vmaCreateBuffer")) {
        error = failedBuffer("vertex vmaCreateBuffer");
        return false;
    }
    s.cloudPointCount = std::uint32_t(cloud.points.size());
    s.cloudBuffer.capacity = s.cloudBuffer.count = s.cloudPointCount;
    // With no points there is nothing to stage; the count and capacity are already 0.
    if (cloud.points.empty()) return true;
    VrBuffer staging;
    if (!makeBuffer(s.vmaAllocator, std::min(bytes, kVrStagingBytes), VK_BUFFER_USAGE_TRANSFER_SRC_BIT,
                    MemoryUse::HostWrite, staging, "staging vmaCreateBuffer")) {
        error = failedBuffer("staging vmaCreateBuffer");
        return false;
    }
    const auto* source = reinterpret_cast<const unsigned char*>(cloud.points.data());
    // For example, 2,500,000 points are 40,000,000 bytes and go over in three chunks: two of
    // 16,777,216 and a last one of 6,445,568.
    for (VkDeviceSize offset = 0; offset < bytes; offset += kVrStagingBytes) {
        const VkDeviceSize chunk = std::min(kVrStagingBytes, bytes - offset);
        {
            // Held for the memcpy alone and released before the GPU copy, so a writer on the
            // desktop side waits for one chunk at most, not for the queue.
            std::shared_lock reading(s.shared->cloudPointsMutex);  // the desktop may be editing points meanwhile
            std::memcpy(staging.mapped(), source + offset, std::size_t(chunk));
        }
        // Makes the host writes visible to the device where the memory is not coherent; it has to
        // come before the submit.
        s.vmaAllocator.flush(staging.allocation, 0, VK_WHOLE_SIZE);
        // The wait inside runOneShot is what allows the next pass to overwrite the staging memory,
        // and the buffer to be destroyed after the loop.
        runOneShot(s, [&](VkCommandBuffer cmd) { copyStagingRegion(s, cmd, staging.buffer, offset, chunk); });
    }
    destroy(s.vmaAllocator, staging);
    return true;
}

}  // namespace

void setVrBufferRefusal(std::function<VkResult(std::string_view label)> refuse)
{
    std::lock_guard lock(refusalMutex);
    refusal = std::move(refuse);
}

// For example, the step "menu vmaCreateBuffer" with VK_ERROR_OUT_OF_DEVICE_MEMORY gives "menu
// vmaCreateBuffer (VkResult=-2)".
std::string vkStepFailure(const std::string& step, VkResult result)
{
    return step + " (VkResult=" + std::to_string(int(result)) + ")";
}

// The new buffer has its capacity set but a count of 0 until fillBuffer writes to it. On failure
// the capacity is not touched.
bool createVertexBuffer(gpu::Allocator& allocator, std::uint32_t count, VrBuffer& out, std::string_view label)
{
    if (!makeBuffer(allocator, VkDeviceSize(count) * sizeof(VrVertex), VK_BUFFER_USAGE_VERTEX_BUFFER_BIT,
                    MemoryUse::HostWrite, out, label))
        return false;
    out.capacity = count;
    return true;
}

// The capacity counts text vertices, so such a buffer belongs with fillTextBuffer; fillBuffer
// would write with the wrong stride.
bool createTextVertexBuffer(gpu::Allocator& allocator, std::uint32_t count, VrBuffer& out, std::string_view label)
{
    if (!makeBuffer(allocator, VkDeviceSize(count) * sizeof(VrTextVertex), VK_BUFFER_USAGE_VERTEX_BUFFER_BIT,
                    MemoryUse::HostWrite, out, label))
        return false;
    out.capacity = count;
    return true;
}

// Replaces the previous contents from the start. What does not fit is dropped: 20000 vertices for
// a capacity of 16384 write and return 16384. An unmapped buffer gets a count of 0.
std::uint32_t fillBuffer(VrBuffer& buffer, const VrVertex* vertices, std::size_t count)
{
    buffer.count = buffer.mapped() ? std::uint32_t(std::min<std::size_t>(count, buffer.capacity)) : 0;
    // The test also keeps memcpy from being called with the null pointer an empty vector may hand
    // over.
    if (buffer.count) std::memcpy(buffer.mapped(), vertices, buffer.count * sizeof(VrVertex));
    return buffer.count;
}

// Only for buffers from createTextVertexBuffer: the limit is a number of vertices, so 24-byte
// vertices in a buffer sized for 16-byte ones would run past its end.
std::uint32_t fillTextBuffer(VrBuffer& buffer, const VrTextVertex* vertices, std::size_t count)
{
    buffer.count = buffer.mapped() ? std::uint32_t(std::min<std::size_t>(count, buffer.capacity)) : 0;
    if (buffer.count) std::memcpy(buffer.mapped(), vertices, buffer.count * sizeof(VrTextVertex));
    return buffer.count;
}

// Vulkan wants the queue and the command pool used by one thread at a time, and nothing is locked
// here, so the caller has to guarantee it.
void runOneShot(VrSession& s, const std::function<void(VkCommandBuffer)>& record)
{
    auto alloc = vkStruct<VkCommandBufferAllocateInfo>(VK_STRUCTURE_TYPE_COMMAND_BUFFER_ALLOCATE_INFO);
    alloc.commandPool = s.commandPool;
    alloc.level = VK_COMMAND_BUFFER_LEVEL_PRIMARY;
    alloc.commandBufferCount = 1;
    VkCommandBuffer cmd = VK_NULL_HANDLE;
    // On failure the function returns without calling record, and the caller is not told.
    if (vkAllocateCommandBuffers(s.vkDevice, &alloc, &cmd) != VK_SUCCESS) return;
    auto begin = vkStruct<VkCommandBufferBeginInfo>(VK_STRUCTURE_TYPE_COMMAND_BUFFER_BEGIN_INFO);
    begin.flags = VK_COMMAND_BUFFER_USAGE_ONE_TIME_SUBMIT_BIT;
    vkBeginCommandBuffer(cmd, &begin);
    record(cmd);
    vkEndCommandBuffer(cmd);
    auto submit = vkStruct<VkSubmitInfo>(VK_STRUCTURE_TYPE_SUBMIT_INFO);
    submit.commandBufferCount = 1;
    submit.pCommandBuffers = &cmd;
    vkQueueSubmit(s.vkQueue, 1, &submit, VK_NULL_HANDLE);
    // Waits for everything on the queue, not just this submit. Only then may the command buffer be
    // freed and the resources that record used be changed, so this is a stall to keep out of
    // frequent paths.
    vkQueueWaitIdle(s.vkQueue);
    vkFreeCommandBuffers(s.vkDevice, s.commandPool, 1, &cmd);
}

void fillCloudWithNan(VrSession& s, VkCommandBuffer cmd)
{
    // The pattern is a quiet NaN as a 32-bit float and goes into every word of the buffer, not
    // just the coordinates. No barrier is recorded, so a copy following in the same command buffer
    // needs one from the caller.
    vkCmdFillBuffer(cmd, s.cloudBuffer.buffer, 0, VK_WHOLE_SIZE, 0x7FC00000u);
}

void copyStagingRegions(VrSession& s, VkCommandBuffer cmd, VkBuffer staging, const std::vector<VkBufferCopy>& regions)
{
    // Vulkan requires at least one region in a copy, so an empty list records nothing.
    if (!regions.empty())
        vkCmdCopyBuffer(cmd, staging, s.cloudBuffer.buffer, std::uint32_t(regions.size()), regions.data());
}

void copyStagingRegion(VrSession& s, VkCommandBuffer cmd, VkBuffer staging, VkDeviceSize destination,
                       VkDeviceSize size)
{
    // The source offset is fixed at 0: the caller places each chunk at the start of the staging
    // buffer, and only the destination moves.
    const VkBufferCopy region{0, destination, size};
    vkCmdCopyBuffer(cmd, staging, s.cloudBuffer.buffer, 1, &region);
}

// The light is baked into the vertex colours, so the result does not react to how the marker is
// turned later.
std::vector<VrVertex> shadedMeshVertices(const std::vector<glm::vec3>& positions,
                                         const std::vector<glm::vec3>& normals, int variant)
{
    const glm::vec3 light = glm::normalize(glm::vec3(0.42f, 0.78f, 0.46f));
    const glm::vec3 colour = variant == 0 ? glm::vec3(60, 120, 255) : glm::vec3(255, 105, 90);
    std::vector<VrVertex> out;
    out.reserve(positions.size());
    for (std::size_t i = 0; i < positions.size(); ++i) {
        // A missing or near-zero normal is replaced by straight up, which gives a shade of about
        // 0.86 rather than an undefined one.
        glm::vec3 n = i < normals.size() ? normals[i] : glm::vec3(0);
        n = glm::length(n) <= 1e-6f ? glm::vec3(0, 1, 0) : n;
        // Ranges from 0.35 for faces turned away from the light to 1.0 for those facing it: the
        // blue of variant 0 goes from 89 to 255. It stays within a byte, so the casts below do not
        // overflow.
        const float shade = std::max(0.0f, glm::dot(n, light)) * 0.65f + 0.35f;
        const glm::vec3 c = colour * shade;
        out.push_back(VrVertex{positions[i].x, positions[i].y, positions[i].z, std::uint8_t(c.r), std::uint8_t(c.g),
                               std::uint8_t(c.b), 105});
    }
    return out;
}

namespace {

// Expands an index list into separate corners, because each triangle needs its own flat normal and
// so cannot share vertices. The outputs are cleared first, so neither may be the same vector as
// corners.
void facetted(const std::vector<glm::vec3>& corners, const std::vector<int>& triangles,
              std::vector<glm::vec3>& positions, std::vector<glm::vec3>& normals)
{
    positions.clear();
    normals.clear();
    // Written as t + 2 < size so that a short list cannot wrap the unsigned arithmetic; one or two
    // leftover indices are ignored.
    for (std::size_t t = 0; t + 2 < triangles.size(); t += 3) {
        const glm::vec3 a = corners[std::size_t(triangles[t])], b = corners[std::size_t(triangles[t + 1])],
                        c = corners[std::size_t(triangles[t + 2])];
        // The order of the three indices decides the sign of the normal, so swapping two of them
        // changes the triangle's shading as well as its winding.
        const glm::vec3 cross = glm::cross(b - a, c - a);
        const float len = glm::length(cross);
        const glm::vec3 n = len > 1e-6f ? cross / len : glm::vec3(0, 1, 0);
        for (const glm::vec3& p : {a, b, c}) positions.push_back(p), normals.push_back(n);
    }
}

}  // namespace

// The corners lie at -1 and 1, so an edge is 2 long. Each six indices make one face out of two
// triangles.
void markerCube(std::vector<glm::vec3>& positions, std::vector<glm::vec3>& normals)
{
    const std::vector<glm::vec3> c = {{-1, -1, -1}, {1, -1, -1}, {1, 1, -1}, {-1, 1, -1},
                                      {-1, -1, 1},  {1, -1, 1},  {1, 1, 1},  {-1, 1, 1}};
    facetted(c, {0, 1, 2, 0, 2, 3, 4, 6, 5, 4, 7, 6, 0, 4, 5, 0, 5, 1, 3, 2, 6, 3, 6, 7, 0, 3, 7, 0, 7, 4, 1, 5, 6, 1, 6, 2},
             positions, normals);
}

// The apex is at the origin and the base lies at z = -2, so a transform positions this marker by
// its tip. Four side triangles come first, then two for the base.
void markerPyramid(std::vector<glm::vec3>& positions, std::vector<glm::vec3>& normals)
{
    const std::vector<glm::vec3> c = {{0, 0, 0}, {-1, -1, -2}, {1, -1, -2}, {1, 1, -2}, {-1, 1, -2}};
    facetted(c, {0, 1, 2, 0, 2, 3, 0, 3, 4, 0, 4, 1, 1, 3, 2, 1, 4, 3}, positions, normals);
}

// Eight triangles with no index buffer: the first four meet at the top corner, the last four at
// the bottom one.
std::vector<glm::vec3> octahedronCorners()
{
    const glm::vec3 py(0, 1, 0), ny(0, -1, 0), px(1, 0, 0), nx(-1, 0, 0), pz(0, 0, 1), nz(0, 0, -1);
    return {py, px, pz, py, pz, nx, py, nx, nz, py, nz, px, ny, pz, px, ny, nx, pz, ny, nz, nx, ny, px, nz};
}

// The cloud, controllers, sphere, octahedron, marker instances and both tables are required, and a
// failure there ends the call. The shaded, cube and pyramid marker meshes are optional. Nothing is
// released on failure; destroySessionBuffers does that.
bool createSessionBuffers(VrSession& s, const LoadedOctree& cloud, std::string& error)
{
    gpu::Allocator& a = s.vmaAllocator;
    if (!uploadCloud(s, cloud, error)) return false;
    // Without points the selection overlay is never made and keeps its null handle.
    if (!cloud.points.empty()) {
        // One overlay vertex per point, up to 8388608, which bounds this buffer to 128 MiB however
        // large the cloud is.
        const auto overlay = std::uint32_t(std::min<std::size_t>(cloud.points.size(), kSelectionOverlayCapacity));
        if (!createVertexBuffer(a, overlay, s.selectionOverlayBuffer, "point-selection buffer")) {
            error = failedBuffer("point-selection buffer");
            return false;
        }
    }
    if (!createVertexBuffer(a, 2048, s.handMenuBuffer, "menu vmaCreateBuffer")) {
        error = failedBuffer("menu vmaCreateBuffer");
        return false;
    }
    std::vector<VrVertex> mesh;
    const std::uint8_t pointer[2][3] = {{70, 220, 110}, {235, 80, 80}};
    for (int hand = 0; hand < 2; ++hand) {
        buildControllerGizmo(mesh, pointer[hand][0], pointer[hand][1], pointer[hand][2]);
        if (!uploadMesh(a, mesh, s.controllerBuffers[std::size_t(hand)], "controller buffer")) {
            error = failedBuffer("controller buffer");
            return false;
        }
    }
    buildUvSphere(mesh, 8, 10);
    if (!uploadMesh(a, mesh, s.sphereBuffer, "sphere buffer")) {
        error = failedBuffer("sphere buffer");
        return false;
    }
    // A marker mesh that cannot be made leaves its text; that marker is simply not drawn.
    std::vector<glm::vec3> spherePositions, sphereNormals, cubePositions, cubeNormals, pyramidPositions,
        pyramidNormals;
    // A finer sphere than the one in sphereBuffer, used for the shaded markers only.
    buildUvSphere(mesh, 12, 16);
    for (const VrVertex& v : mesh) {
        spherePositions.push_back({v.x, v.y, v.z});
        // The direction from the origin serves as the normal, which holds only while the sphere is
        // centred there.
        sphereNormals.push_back(glm::normalize(glm::vec3(v.x, v.y, v.z)));
    }
    markerCube(cubePositions, cubeNormals);
    markerPyramid(pyramidPositions, pyramidNormals);
    const char* const shapeLabels[3] = {"shaded sphere buffer", "shaded cube buffer", "shaded pyramid buffer"};
    const std::vector<glm::vec3>* shapes[3][2] = {{&spherePositions, &sphereNormals},
                                                  {&cubePositions, &cubeNormals},
                                                  {&pyramidPositions, &pyramidNormals}};
    for (int variant = 0; variant < 2; ++variant)
        for (int shape = 0; shape < 3; ++shape) {
            const auto vertices = shadedMeshVertices(*shapes[shape][0], *shapes[shape][1], variant);
            // Slots are grouped by variant, then sphere, cube, pyramid: the cube of variant 1 is
            // slot 1 * 3 + 1 = 4.
            if (!uploadMesh(a, vertices, s.shadedMarkerBuffers[std::size_t(variant * 3 + shape)], shapeLabels[shape])) {
                s.shadedMarkerBuffers[std::size_t(variant * 3 + shape)] = VrBuffer{};
                // Creation goes on after this, and a later marker failure overwrites the text, so
                // markerError names the last one.
                s.markerError = failedBuffer(shapeLabels[shape]);
            }
        }
    // Opaque white with no shading, unlike the translucent meshes above.
    auto white = [](const std::vector<glm::vec3>& positions) {
        std::vector<VrVertex> out;
        for (const glm::vec3& p : positions) out.push_back(VrVertex{p.x, p.y, p.z, 255, 255, 255, 255});
        return out;
    };
    if (!uploadMesh(a, white(cubePositions), s.cubeMarkerBuffer, "cube marker buffer")) {
        s.cubeMarkerBuffer = VrBuffer{};
        s.markerError = failedBuffer("cube marker buffer");
    }
    if (!uploadMesh(a, white(pyramidPositions), s.pyramidMarkerBuffer, "pyramid marker buffer")) {
        s.pyramidMarkerBuffer = VrBuffer{};
        s.markerError = failedBuffer("pyramid marker buffer");
    }
    const std::vector<glm::vec3> octa = octahedronCorners();
    // 24 corners of three floats are 24 * 12 = 288 bytes. These are bare positions, not VrVertex,
    // so the buffer is filled and counted by hand instead of through fillBuffer.
    if (!makeBuffer(a, 288, VK_BUFFER_USAGE_VERTEX_BUFFER_BIT, MemoryUse::HostWrite, s.octahedronBuffer,
                    "octahedron buffer")) {
        error = failedBuffer("octahedron buffer");
        return false;
    }
    std::memcpy(s.octahedronBuffer.mapped(), octa.data(), 288);
    s.octahedronBuffer.capacity = s.octahedronBuffer.count = 24;
    // Made without a label, so a test cannot refuse it, and the text below names the fixed
    // allocation result.
    if (!makeBuffer(a, VkDeviceSize(sizeof(VrMarker)) * kMarkerInstanceCapacity, VK_BUFFER_USAGE_VERTEX_BUFFER_BIT,
                    MemoryUse::HostWrite, s.markerInstanceBuffer)) {
        error = vkStepFailure("marker instance buffer", kAllocationRefused);
        return false;
    }
    // Capacity is in VrMarker instances; the count stays 0 until markers are written.
    s.markerInstanceBuffer.capacity = std::uint32_t(kMarkerInstanceCapacity);
    if (!makeGroup(s, kSceneBuffers, std::size(kSceneBuffers))) {
        error = "failed to create line buffers";
        return false;
    }
    if (!makeGroup(s, kPanelBuffers, std::size(kPanelBuffers))) {
        error = "failed to create HUD buffers";
        return false;
    }
    return true;
}

// Works on a partly built session too, since destroy skips null handles. Vulkan requires that the
// GPU has finished with the buffers, and there is no wait here.
void destroySessionBuffers(VrSession& s)
{
    if (!s.vmaAllocator.valid()) return;
    gpu::Allocator& a = s.vmaAllocator;
    for (const Capacity& row : kPanelBuffers) destroy(a, s.*(row.member));
    for (const Capacity& row : kSceneBuffers) destroy(a, s.*(row.member));
    // Buffers outside the two tables are listed by hand, so a new one has to be added here as well
    // as in createSessionBuffers.
    for (VrBuffer* b : {&s.markerInstanceBuffer, &s.octahedronBuffer, &s.pyramidMarkerBuffer, &s.cubeMarkerBuffer, &s.sphereBuffer,
                        &s.handMenuBuffer, &s.selectionOverlayBuffer, &s.cloudBuffer})
        destroy(a, *b);
    for (VrBuffer& b : s.shadedMarkerBuffers) destroy(a, b);
    for (VrBuffer& b : s.controllerBuffers) destroy(a, b);
}

}  // namespace zelt
