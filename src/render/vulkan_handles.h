#pragma once
// The Vulkan handles that the renderer's records and interfaces hold or pass, declared exactly as the Vulkan
// header declares them on 64-bit targets, so that a header holding such a record does not read the whole Vulkan
// header (about 16,000 lines). A unit that includes both sees the two declarations; they must name the same
// types, or it does not compile. Only the units that call Vulkan include the Vulkan header itself.
#include <cstdint>

typedef struct VkInstance_T* VkInstance;
typedef struct VkPhysicalDevice_T* VkPhysicalDevice;
typedef struct VkDevice_T* VkDevice;
typedef struct VkCommandBuffer_T* VkCommandBuffer;
typedef struct VkBuffer_T* VkBuffer;
typedef struct VkImage_T* VkImage;
typedef struct VkImageView_T* VkImageView;
typedef struct VkDeviceMemory_T* VkDeviceMemory;
typedef struct VkSampler_T* VkSampler;
typedef struct VkRenderPass_T* VkRenderPass;
typedef struct VkFramebuffer_T* VkFramebuffer;
typedef struct VkPipeline_T* VkPipeline;
typedef struct VkPipelineLayout_T* VkPipelineLayout;
typedef struct VkDescriptorSet_T* VkDescriptorSet;
typedef struct VkDescriptorSetLayout_T* VkDescriptorSetLayout;
typedef struct VkDescriptorPool_T* VkDescriptorPool;
typedef struct VkPipelineCache_T* VkPipelineCache;
typedef std::uint64_t VkDeviceSize;

// The Vulkan header defines it the same way on these targets (an identical definition may be repeated).
#ifndef VK_NULL_HANDLE
#define VK_NULL_HANDLE nullptr
#endif
