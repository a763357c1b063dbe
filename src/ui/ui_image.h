#pragma once
// An RGBA picture on the GPU, drawn with ImGui::Image(texture, ...): a plain record of its handles, made and freed
// by the UI renderer (ui/imgui_vulkan_renderer.h), so that a record holding one needs no Vulkan header.
#include <imgui.h>

#include "render/gpu_allocation.h"
#include "render/vulkan_handles.h"

namespace zelt::ui {

struct UiImage {
    VkImage image = nullptr;
    gpu::Allocation memory;
    VkImageView view = nullptr;
    ImTextureID texture{};
    int width = 0, height = 0;
    explicit operator bool() const { return texture != ImTextureID{}; }
};

}  // namespace zelt::ui
