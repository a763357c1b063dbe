#pragma once
// The gpu part: the desktop Vulkan device, the main window's swapchain and GPU context. It calls no other part;
// the shell, the view, the panels and the clouds use it.
//
// The main window's GPU side: its swapchain record, the UI renderer, the pipeline cache's save and the largest
// device-local heap. The process-wide device handles are in vulkan_device.h.
#include "app/gpu/swapchain.h"
#include "ui/imgui_vulkan_renderer.h"
#include "ui/sized_font_atlas.h"

#include <cstddef>
#include <cstdint>

namespace zelt {

class App;

struct GpuContext {
    explicit GpuContext(App& owner);
    GpuContext(const GpuContext&) = delete;
    GpuContext& operator=(const GpuContext&) = delete;
    App& app;

    std::uint64_t largestVramHeapBytes() const;

    void rebuildSwapchainIfNeeded();

    std::size_t savePipelineCache();

    // Vulkan and the UI back-ends (empty in an App without a window).
    MainWindowData mainWindowData;
    ui::ImGuiVulkanRenderer uiRenderer;
    // The 3D view's note sizes, baked when a note is first drawn.
    ui::SizedFontAtlas noteFonts;
    bool uiContextMade = false;
    bool glfwUp = false;
    int minImageCount = 2;
};

}  // namespace zelt
