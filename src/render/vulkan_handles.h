#pragma once
// The few Vulkan handles that plain records hold (a picture on the GPU and its memory), declared exactly as the
// Vulkan header declares them on 64-bit targets, so that a header holding such a record does not read the whole
// Vulkan header. A unit that includes both sees the two declarations; they must name the same types, or it does
// not compile.
#include <cstdint>

typedef struct VkImage_T* VkImage;
typedef struct VkImageView_T* VkImageView;
typedef struct VkDeviceMemory_T* VkDeviceMemory;
typedef std::uint64_t VkDeviceSize;
