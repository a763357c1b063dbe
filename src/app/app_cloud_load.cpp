// Opening a cloud from the shell: the load settings become the load job's request.
#include "app/app.h"
#include "app/vulkan_device.h"

#include <algorithm>

namespace zelt {

void App::loadCloud(const std::string& path)
{
    LoadRequest r;
    r.path = path;
    r.level = detailLevelFromPercent(loadDetailPercent);
    r.cap = capFromMillions(loadBudgetMillions);
    r.guardMode = loadMemoryGuard;
    // Counts the points the other loaded clouds hold. A slot with the path being opened is left
    // out, so loading a cloud again does not count its present points against it.
    for (const auto& slot : clouds)
        if (slot.sourcePath != path && slot.octree) r.residentPoints += slot.octree->points.size();
    r.workingSet = workingSetPoints(loadStreamDetail, largestVramHeapBytes(), loadMemoryGuard);
    // Set once, at the first load; the callback holds this App, which owns the loader.
    if (!loader.vramHeapBytes) loader.vramHeapBytes = [this] { return largestVramHeapBytes(); };
    loader.start(std::move(r));
}

std::uint64_t App::largestVramHeapBytes() const
{
    const VkPhysicalDevice device = gpuContext().physicalDevice;
    // Without a device the answer is 0, which here means unknown.
    if (!device) return 0;
    VkPhysicalDeviceMemoryProperties mem{};
    vkGetPhysicalDeviceMemoryProperties(device, &mem);
    std::uint64_t largest = 0;
    // Takes the largest device-local heap, not the sum: heaps of 8 GB and 256 MB give 8 GB.
    for (std::uint32_t i = 0; i < mem.memoryHeapCount; ++i)
        if (mem.memoryHeaps[i].flags & VK_MEMORY_HEAP_DEVICE_LOCAL_BIT) largest = std::max<std::uint64_t>(largest, mem.memoryHeaps[i].size);
    return largest;
}

}  // namespace zelt
