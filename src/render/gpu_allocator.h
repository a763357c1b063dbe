#pragma once
// Device memory for buffers and images: one memory block per resource, chosen by what the resource is used for.
// Three uses: device-local (GPU only), host-visible and mapped for the CPU to write (uploads, per-frame vertex
// data), host-visible and cached for the CPU to read back (captures, readbacks).
#include <vulkan/vulkan.h>

#include "render/gpu_allocation.h"

#include <cstddef>
#include <cstdint>
#include <string>

namespace zelt::gpu {

// A Vulkan info record with every field zero but its structure type.
template <class T>
T vkStruct(VkStructureType type)
{
    T value{};
    value.sType = type;
    return value;
}

// A buffer of one queue family's use.
inline VkBufferCreateInfo bufferInfo(VkDeviceSize size, VkBufferUsageFlags usage)
{
    auto info = vkStruct<VkBufferCreateInfo>(VK_STRUCTURE_TYPE_BUFFER_CREATE_INFO);
    info.size = size;
    info.usage = usage;
    info.sharingMode = VK_SHARING_MODE_EXCLUSIVE;
    return info;
}

enum class MemoryUse { DeviceLocal, HostWrite, HostRead };

// The memory type for a resource: among the types allowed by typeBits, the first that has every required flag
// of the use, preferring the types that also have the preferred flags. -1 when none fits.
int chooseMemoryType(const VkPhysicalDeviceMemoryProperties& props, std::uint32_t typeBits, MemoryUse use);

class Allocator {
public:
    bool init(VkInstance instance, VkPhysicalDevice physicalDevice, VkDevice device, std::string& error);
    void shutdown();  // frees nothing that is still allocated; reports the count of leaked blocks
    bool valid() const { return device_ != VK_NULL_HANDLE; }

    bool createBuffer(const VkBufferCreateInfo& info, MemoryUse use, VkBuffer& buffer, Allocation& allocation,
                      std::string& error);
    bool createImage(const VkImageCreateInfo& info, MemoryUse use, VkImage& image, Allocation& allocation,
                     std::string& error);
    void destroyBuffer(VkBuffer& buffer, Allocation& allocation);
    void destroyImage(VkImage& image, Allocation& allocation);

    // Maps a device-local block for the CPU to write when its memory type is also host-visible (a CPU renderer,
    // most integrated GPUs); false, leaving it unmapped, when the CPU cannot reach it.
    bool mapHostVisible(Allocation& allocation);
    // For memory that is not host-coherent: make CPU writes visible to the GPU, or GPU writes to the CPU.
    void flush(const Allocation& allocation, VkDeviceSize offset = 0, VkDeviceSize size = VK_WHOLE_SIZE);
    void invalidate(const Allocation& allocation, VkDeviceSize offset = 0, VkDeviceSize size = VK_WHOLE_SIZE);

    std::size_t liveBlocks() const { return liveBlocks_; }
    VkDeviceSize liveBytes() const { return liveBytes_; }
    const VkPhysicalDeviceMemoryProperties& memoryProperties() const { return props_; }

private:
    // Buffers and images are made the same way; only their Vulkan calls differ.
    template <class Handle, class Info>
    bool createResource(const Info& info, MemoryUse use, Handle& handle, Allocation& allocation, std::string& error);
    bool allocate(const VkMemoryRequirements& req, MemoryUse use, Allocation& allocation, std::string& error);
    void release(Allocation& allocation);

    VkPhysicalDevice physical_ = VK_NULL_HANDLE;
    VkDevice device_ = VK_NULL_HANDLE;
    VkPhysicalDeviceMemoryProperties props_{};
    VkDeviceSize nonCoherentAtom_ = 1;
    std::uint32_t maxBlocks_ = 4096;
    std::size_t liveBlocks_ = 0;
    VkDeviceSize liveBytes_ = 0;
};

}  // namespace zelt::gpu
