#pragma once
// Push constants of the point, octahedron and text shaders: a 256-byte block per draw. Devices that push only
// 128 bytes get the lower half as push constants and the upper half (gradient stops, follow-cull cube) as
// stride-0 vertex inputs at binding 2, from a per-recorder ring of 128-byte slots.
#include <cstddef>
#include <cstdint>

#include <glm/vec4.hpp>

#include "render/vulkan_handles.h"

namespace zelt {

struct PointPushConstants {
    float mvp[16];
    float pointSize;
    float attenuation;
    float uiFlatten;
    float roundPoints;
    float tint[4];
    float clipN[4];
    float clipInfo[4];
    float grad[6][4];
    float cubeQ[4];
    float cubeC[4];
};
static_assert(sizeof(PointPushConstants) == 256);
static_assert(offsetof(PointPushConstants, grad) == 128);

// One of the block's four-float fields from a vector.
inline void setVec4(float out[4], const glm::vec4& v)
{
    out[0] = v.x;
    out[1] = v.y;
    out[2] = v.z;
    out[3] = v.w;
}

inline constexpr std::uint32_t kPushRingSlots = 4096;
inline constexpr VkDeviceSize kPushHalfBytes = 128;

struct PushRing {
    VkDevice device = VK_NULL_HANDLE;
    VkBuffer buffer = VK_NULL_HANDLE;
    VkDeviceMemory memory = VK_NULL_HANDLE;
    unsigned char* mapped = nullptr;
    std::uint32_t slotCount = 0;
    std::uint32_t nextSlot = 0;
    bool uses128 = false;
    bool hasLast = false;
    std::uint32_t lastSlot = 0;
    bool warnedFull = false;
};

// Decides and registers a device's push mode (ZELTA_PUSH128 beginning with "1" forces 128 bytes).
void setupPushConstants(VkPhysicalDevice physicalDevice, VkDevice device);
// Same, with the device's push limit given (tests fake a 256-byte device on drivers that offer 128).
void setupPushConstantsWithLimit(VkPhysicalDevice physicalDevice, VkDevice device, std::uint32_t maxPushBytes);
bool usesPushRing(VkDevice device);
void releasePushConstants(VkDevice device);

bool createHostBuffer(VkPhysicalDevice physicalDevice, VkDevice device, VkDeviceSize size, VkBuffer* buffer,
                      VkDeviceMemory* memory, void** mapped);
bool createPushRing(VkPhysicalDevice physicalDevice, VkDevice device, PushRing* ring,
                    std::uint32_t slots = kPushRingSlots);
void destroyPushRing(PushRing* ring);
void resetPushRing(PushRing* ring);

// Records the push for the next draw. Without a ring, `device` names the device the command buffer belongs
// to, so its own mode and zero buffer are used.
void cmdPushPoint(VkCommandBuffer cmd, VkPipelineLayout layout, const PointPushConstants& block, PushRing* ring,
                  VkDevice device = VK_NULL_HANDLE);

}  // namespace zelt
