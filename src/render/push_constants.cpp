/*
 * Delivers the 256-byte draw block either whole as push constants or, on devices in 128-byte mode,
 * as a pushed lower half plus an upper half read from a vertex buffer at binding 2. Setup stores
 * the mode per device in a mutex-guarded registry, and a ring copies that mode when it is created,
 * so setup has to come first. While recording, a ring with a buffer gives each changed upper half
 * its own slot; without one, the device's zero-filled buffer is bound instead.
 */
#include "render/push_constants.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>

#include <vulkan/vulkan.h>

namespace zelt {
namespace {

// What the registry keeps per device; the zero buffer is made only in 128-byte mode and is owned
// by this entry.
struct PushDeviceState {
    bool uses128 = false;
    VkPhysicalDevice physicalDevice = VK_NULL_HANDLE;
    VkBuffer zeroBuffer = VK_NULL_HANDLE;
    VkDeviceMemory zeroMemory = VK_NULL_HANDLE;
};

std::mutex gRegistryMutex;
// Returns a bare reference, so callers hold gRegistryMutex for as long as they use the map or an
// iterator into it.
std::map<VkDevice, PushDeviceState>& registry()
{
    static std::map<VkDevice, PushDeviceState> r;
    return r;
}

void freeZeroBuffer(VkDevice device, PushDeviceState& s)
{
    if (s.zeroBuffer) vkDestroyBuffer(device, s.zeroBuffer, nullptr);
    if (s.zeroMemory) vkFreeMemory(device, s.zeroMemory, nullptr);
    s.zeroBuffer = VK_NULL_HANDLE;
    s.zeroMemory = VK_NULL_HANDLE;
}

}  // namespace

// Takes the limit from the driver's reported properties and leaves the decision to the variant
// below.
void setupPushConstants(VkPhysicalDevice physicalDevice, VkDevice device)
{
    VkPhysicalDeviceProperties props{};
    vkGetPhysicalDeviceProperties(physicalDevice, &props);
    setupPushConstantsWithLimit(physicalDevice, device, props.limits.maxPushConstantsSize);
}

void setupPushConstantsWithLimit(VkPhysicalDevice physicalDevice, VkDevice device, std::uint32_t maxPushBytes)
{
    const char* force = std::getenv("ZELTA_PUSH128");
    PushDeviceState state;
    state.physicalDevice = physicalDevice;
    // A limit of 128 gives true and 256 gives false, unless the environment variable forces the
    // split.
    state.uses128 = maxPushBytes < 256 || (force && force[0] == '1');
    if (state.uses128) {
        void* mapped = nullptr;
        if (createHostBuffer(physicalDevice, device, kPushHalfBytes, &state.zeroBuffer, &state.zeroMemory, &mapped))
            std::memset(mapped, 0, kPushHalfBytes);
    }
    std::lock_guard lock(gRegistryMutex);
    auto it = registry().find(device);
    // Setting up a device again replaces its entry, so the old zero buffer is freed first or its
    // handles would be lost.
    if (it != registry().end()) freeZeroBuffer(device, it->second);
    registry()[device] = state;
}

// A device that was never set up, or was already released, counts as one that takes the full 256
// bytes.
bool usesPushRing(VkDevice device)
{
    std::lock_guard lock(gRegistryMutex);
    auto it = registry().find(device);
    return it != registry().end() && it->second.uses128;
}

// Has to run while the device still exists, since it destroys objects made from it. An unknown
// device is ignored.
void releasePushConstants(VkDevice device)
{
    std::lock_guard lock(gRegistryMutex);
    auto it = registry().find(device);
    if (it == registry().end()) return;
    freeZeroBuffer(device, it->second);
    registry().erase(it);
}

// Makes a vertex buffer with its own memory, which stays mapped. On success the caller owns both
// handles; on failure all three outputs stay null and nothing is left allocated.
bool createHostBuffer(VkPhysicalDevice physicalDevice, VkDevice device, VkDeviceSize size, VkBuffer* buffer,
                      VkDeviceMemory* memory, void** mapped)
{
    *buffer = VK_NULL_HANDLE;
    *memory = VK_NULL_HANDLE;
    *mapped = nullptr;
    VkBufferCreateInfo info{};
    info.sType = VK_STRUCTURE_TYPE_BUFFER_CREATE_INFO;
    info.size = size;
    info.usage = VK_BUFFER_USAGE_VERTEX_BUFFER_BIT;
    info.sharingMode = VK_SHARING_MODE_EXCLUSIVE;
    VkBuffer b = VK_NULL_HANDLE;
    if (vkCreateBuffer(device, &info, nullptr, &b) != VK_SUCCESS) return false;
    VkMemoryRequirements req{};
    vkGetBufferMemoryRequirements(device, b, &req);
    VkPhysicalDeviceMemoryProperties mem{};
    vkGetPhysicalDeviceMemoryProperties(physicalDevice, &mem);
    // Coherent memory lets later memcpy writes reach the GPU without explicit flushes.
    const VkMemoryPropertyFlags want = VK_MEMORY_PROPERTY_HOST_VISIBLE_BIT | VK_MEMORY_PROPERTY_HOST_COHERENT_BIT;
    std::uint32_t type = UINT32_MAX;
    // The first type that the buffer allows and that has both properties wins; if there is none,
    // type stays UINT32_MAX and the steps below are skipped.
    for (std::uint32_t i = 0; i < mem.memoryTypeCount; ++i)
        if ((req.memoryTypeBits & (1u << i)) && (mem.memoryTypes[i].propertyFlags & want) == want) {
            type = i;
            break;
        }
    VkDeviceMemory m = VK_NULL_HANDLE;
    void* p = nullptr;
    bool ok = type != UINT32_MAX;
    if (ok) {
        VkMemoryAllocateInfo alloc{};
        alloc.sType = VK_STRUCTURE_TYPE_MEMORY_ALLOCATE_INFO;
        alloc.allocationSize = req.size;
        alloc.memoryTypeIndex = type;
        ok = vkAllocateMemory(device, &alloc, nullptr, &m) == VK_SUCCESS;
    }
    ok = ok && vkBindBufferMemory(device, b, m, 0) == VK_SUCCESS;
    ok = ok && vkMapMemory(device, m, 0, VK_WHOLE_SIZE, 0, &p) == VK_SUCCESS;
    if (!ok) {
        vkDestroyBuffer(device, b, nullptr);
        if (m) vkFreeMemory(device, m, nullptr);
        return false;
    }
    *buffer = b;
    *memory = m;
    *mapped = p;
    return true;
}

bool createPushRing(VkPhysicalDevice physicalDevice, VkDevice device, PushRing* ring, std::uint32_t slots)
{
    *ring = PushRing{};
    ring->device = device;
    ring->uses128 = usesPushRing(device);
    // With whole-block pushes no buffer is needed, so an empty ring is a success.
    if (!ring->uses128) return true;
    void* mapped = nullptr;
    // The default 4096 slots of 128 bytes take 524288 bytes. If this fails, the ring keeps its
    // device and mode, which cmdPushPoint needs to find the zero buffer.
    if (!createHostBuffer(physicalDevice, device, VkDeviceSize(slots) * kPushHalfBytes, &ring->buffer, &ring->memory,
                          &mapped))
        return false;
    ring->mapped = static_cast<unsigned char*>(mapped);
    ring->slotCount = slots;
    return true;
}

// Leaves the ring in its default state, so a second call finds no handles to destroy.
void destroyPushRing(PushRing* ring)
{
    if (!ring) return;
    if (ring->device) {
        if (ring->buffer) vkDestroyBuffer(ring->device, ring->buffer, nullptr);
        if (ring->memory) vkFreeMemory(ring->device, ring->memory, nullptr);
    }
    *ring = PushRing{};
}

// Starts again at slot 0, whose contents later draws overwrite, so the GPU must be done with the
// earlier recordings. Forgetting the last slot forces a fresh bind, because a new command buffer
// inherits no vertex bindings.
void resetPushRing(PushRing* ring)
{
    if (!ring) return;
    ring->nextSlot = 0;
    ring->hasLast = false;
}

void cmdPushPoint(VkCommandBuffer cmd, VkPipelineLayout layout, const PointPushConstants& block, PushRing* ring,
                  VkDevice device)
{
    bool uses128 = false;
    VkBuffer zeroBuffer = VK_NULL_HANDLE;
    if (ring) {
        uses128 = ring->uses128;
        if (uses128 && !ring->buffer) {
            // No ring buffer could be made: fall back to the device's zero buffer so the draw stays defined.
            std::lock_guard lock(gRegistryMutex);
            auto it = registry().find(ring->device);
            if (it != registry().end()) zeroBuffer = it->second.zeroBuffer;
        }
    } else {
        // Without a ring the mode comes from the registry; a null or unknown device gets the
        // 256-byte push.
        std::lock_guard lock(gRegistryMutex);
        auto it = registry().find(device);
        if (it != registry().end() && it->second.uses128) {
            uses128 = true;
            zeroBuffer = it->second.zeroBuffer;
        }
    }
    const VkShaderStageFlags stages = VK_SHADER_STAGE_VERTEX_BIT | VK_SHADER_STAGE_FRAGMENT_BIT;
    vkCmdPushConstants(cmd, layout, stages, 0, uses128 ? 128 : 256, &block);
    if (!uses128) return;
    // The upper half begins at grad, whose offset of 128 is asserted in the header.
    const unsigned char* upper = reinterpret_cast<const unsigned char*>(&block) + kPushHalfBytes;
    if (!ring || !ring->buffer) {
        if (zeroBuffer) {
            VkDeviceSize offset = 0;
            vkCmdBindVertexBuffers(cmd, 2, 1, &zeroBuffer, &offset);
        }
        return;
    }
    // An unchanged upper half is still bound from the previous push, so draws sharing it use one
    // slot. This relies on nothing else being bound at binding 2 in between.
    if (ring->hasLast && std::memcmp(ring->mapped + VkDeviceSize(ring->lastSlot) * kPushHalfBytes, upper,
                                     kPushHalfBytes) == 0)
        return;
    std::uint32_t slot;
    if (ring->nextSlot >= ring->slotCount) {
        slot = ring->slotCount - 1;
        if (!ring->warnedFull) {
            std::fprintf(stderr, "[push] extension ring full\n");
            ring->warnedFull = true;
        }
    } else {
        slot = ring->nextSlot++;
    }
    std::memcpy(ring->mapped + VkDeviceSize(slot) * kPushHalfBytes, upper, kPushHalfBytes);
    // Slot 3, for example, is bound at byte 384.
    VkDeviceSize offset = VkDeviceSize(slot) * kPushHalfBytes;
    vkCmdBindVertexBuffers(cmd, 2, 1, &ring->buffer, &offset);
    ring->hasLast = true;
    ring->lastSlot = slot;
}

}  // namespace zelt
