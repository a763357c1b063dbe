#pragma once
// One block of device memory as the allocator hands it out (render/gpu_allocator.h), as a plain record.
#include <cstdint>

#include "render/vulkan_handles.h"

namespace zelt::gpu {

class Allocator;  // render/gpu_allocator.h

struct Allocation {
    VkDeviceMemory memory = nullptr;
    VkDeviceSize size = 0;
    std::uint32_t memoryType = UINT32_MAX;
    void* mapped = nullptr;   // set for the two host-visible uses
    bool coherent = false;    // writes need no flush (and reads no invalidation)
    explicit operator bool() const { return memory != nullptr; }
};

}  // namespace zelt::gpu
