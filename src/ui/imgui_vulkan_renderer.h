#pragma once
// Draws Dear ImGui's draw data with Vulkan. Any texture can be shown: an ImTextureID is a VkDescriptorSet
// made by addTexture (the font atlas is one too), so the 3D view's offscreen image goes into a panel as an
// ImGui::Image.
#include "render/gpu_allocator.h"
#include "ui/ui_image.h"

#include <imgui.h>
#include <vulkan/vulkan.h>

#include <functional>
#include <string>
#include <vector>

namespace zelt::ui {

struct RendererSetup {
    VkPhysicalDevice physicalDevice = VK_NULL_HANDLE;
    VkDevice device = VK_NULL_HANDLE;
    VkDescriptorPool descriptorPool = VK_NULL_HANDLE;  // combined image samplers, sets freed one by one
    VkRenderPass renderPass = VK_NULL_HANDLE;          // subpass 0, one sample
    VkPipelineCache pipelineCache = VK_NULL_HANDLE;    // may be null
    gpu::Allocator* allocator = nullptr;
    std::uint32_t framesInFlight = 2;                  // vertex and index buffers are kept per frame slot
};

inline ImTextureID toTextureId(VkDescriptorSet set) { return reinterpret_cast<ImTextureID>(set); }
inline VkDescriptorSet toDescriptorSet(ImTextureID id) { return reinterpret_cast<VkDescriptorSet>(id); }

class ImGuiVulkanRenderer {
public:
    bool init(const RendererSetup& setup, std::string& error);
    // Builds the current context's font atlas into a GPU image. `begin` returns a recording command buffer,
    // `end` submits it and waits.
    bool uploadFonts(const std::function<VkCommandBuffer()>& begin, const std::function<void(VkCommandBuffer)>& end,
                     std::string& error);
    // A descriptor set showing the image view through the sampler (null sampler: the renderer's linear one).
    ImTextureID addTexture(VkSampler sampler, VkImageView view, VkImageLayout layout);
    void removeTexture(ImTextureID id);
    // Uploads width x height RGBA8 pixels into a new sampled image (linear filter, clamped edges). `begin` and
    // `end` are as for uploadFonts. False with a sentence, and nothing left behind, when any step fails.
    bool createImage(const std::uint8_t* rgba, int width, int height, const std::function<VkCommandBuffer()>& begin,
                     const std::function<void(VkCommandBuffer)>& end, UiImage& out, std::string& error);
    // Frees the image and its texture; the GPU must be done with both. An empty image is left alone.
    void destroyImage(UiImage& image);
    // Records the draw data into cmd, inside a render pass compatible with setup.renderPass. frameSlot is below
    // framesInFlight and must not be in use by the GPU.
    void render(ImDrawData* drawData, VkCommandBuffer cmd, std::uint32_t frameSlot);
    void shutdown();

    VkSampler linearSampler() const { return sampler_; }
    bool ready() const { return pipeline_ != VK_NULL_HANDLE; }

private:
    struct FrameBuffers {
        VkBuffer vertex = VK_NULL_HANDLE, index = VK_NULL_HANDLE;
        gpu::Allocation vertexMem, indexMem;
        VkDeviceSize vertexSize = 0, indexSize = 0;
    };
    bool ensureBuffer(VkBuffer& buffer, gpu::Allocation& mem, VkDeviceSize& size, VkDeviceSize needed,
                      VkBufferUsageFlags usage);
    void setupState(ImDrawData* drawData, VkCommandBuffer cmd, FrameBuffers& fb, int width, int height);
    bool createPipeline(std::string& error);
    enum class Texels { Rgba, Coverage };  // four bytes a texel, or one read as (1, 1, 1, coverage)
    bool createImageOf(const std::uint8_t* pixels, int width, int height, Texels texels,
                       const std::function<VkCommandBuffer()>& begin, const std::function<void(VkCommandBuffer)>& end,
                       UiImage& out, std::string& error);

    RendererSetup setup_;
    VkSampler sampler_ = VK_NULL_HANDLE;
    VkDescriptorSetLayout setLayout_ = VK_NULL_HANDLE;
    VkPipelineLayout pipelineLayout_ = VK_NULL_HANDLE;
    VkPipeline pipeline_ = VK_NULL_HANDLE;
    UiImage font_;
    VkDescriptorSet fontSet_ = VK_NULL_HANDLE;
    std::vector<FrameBuffers> frames_;
};

}  // namespace zelt::ui
