#include "render/gpu_allocator.h"

#include <gtest/gtest.h>

namespace zelt::gpu {
namespace {

VkPhysicalDeviceMemoryProperties propsOf(std::initializer_list<VkMemoryPropertyFlags> types)
{
    VkPhysicalDeviceMemoryProperties p{};
    for (auto f : types) p.memoryTypes[p.memoryTypeCount++].propertyFlags = f;
    p.memoryHeapCount = 1;
    return p;
}

constexpr VkMemoryPropertyFlags DL = VK_MEMORY_PROPERTY_DEVICE_LOCAL_BIT;
constexpr VkMemoryPropertyFlags HV = VK_MEMORY_PROPERTY_HOST_VISIBLE_BIT;
constexpr VkMemoryPropertyFlags HC = VK_MEMORY_PROPERTY_HOST_COHERENT_BIT;
constexpr VkMemoryPropertyFlags CA = VK_MEMORY_PROPERTY_HOST_CACHED_BIT;

TEST(GpuAllocator, MemoryTypeByUse)
{
    // A discrete card: device-local, host coherent, host cached, and a small device-local host-visible window.
    auto discrete = propsOf({DL, HV | HC, HV | HC | CA, DL | HV | HC});
    EXPECT_EQ(chooseMemoryType(discrete, 0xF, MemoryUse::DeviceLocal), 0);
    EXPECT_EQ(chooseMemoryType(discrete, 0xF, MemoryUse::HostWrite), 3);
    EXPECT_EQ(chooseMemoryType(discrete, 0xF, MemoryUse::HostRead), 2);
    // The resource allows only some types.
    EXPECT_EQ(chooseMemoryType(discrete, 0x2, MemoryUse::HostRead), 1);
    EXPECT_EQ(chooseMemoryType(discrete, 0x1, MemoryUse::HostWrite), -1);
    EXPECT_EQ(chooseMemoryType(discrete, 0x6, MemoryUse::DeviceLocal), -1);

    // Unified memory (a software or integrated device): everything in one type.
    auto unified = propsOf({DL | HV | HC | CA});
    for (auto use : {MemoryUse::DeviceLocal, MemoryUse::HostWrite, MemoryUse::HostRead})
        EXPECT_EQ(chooseMemoryType(unified, 0x1, use), 0);
    // Host-visible but not coherent still serves, with flushes.
    EXPECT_EQ(chooseMemoryType(propsOf({DL, HV}), 0x3, MemoryUse::HostWrite), 1);
}

}  // namespace
}  // namespace zelt::gpu
