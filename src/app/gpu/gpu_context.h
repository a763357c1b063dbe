#pragma once
// The gpu part: the desktop Vulkan device, the main window's swapchain and GPU context. It calls no other part;
// the shell, the view, the panels and the clouds use it.
//
// The main window's GPU side: its swapchain record, the UI renderer, the pipeline cache's save and the largest
// device-local heap. The process-wide device handles are in vulkan_device.h.
#include <cstddef>
#include <cstdint>
#include <memory>

namespace zelt::ui {
class ImGuiVulkanRenderer;
class SizedFontAtlas;
}  // namespace zelt::ui

namespace zelt {

class App;
struct MainWindowData;

struct GpuContext {
    explicit GpuContext(App& owner);
    ~GpuContext();
    GpuContext(const GpuContext&) = delete;
    GpuContext& operator=(const GpuContext&) = delete;
    App& app;

    std::uint64_t largestVramHeapBytes() const;

    void rebuildSwapchainIfNeeded();

    std::size_t savePipelineCache();

    // Vulkan and the UI back-ends (empty in an App without a window). Held apart (app_owned.cpp makes them), so
    // that the parts including this header do not read the Vulkan headers: a unit that reaches them includes
    // app/gpu/swapchain.h and ui/imgui_vulkan_renderer.h.
    std::unique_ptr<MainWindowData> mainWindowDataHeld_;
    MainWindowData& mainWindowData = *mainWindowDataHeld_;
    std::unique_ptr<ui::ImGuiVulkanRenderer> uiRendererHeld_;
    ui::ImGuiVulkanRenderer& uiRenderer = *uiRendererHeld_;
    // The 3D view's note sizes, baked when a note is first drawn (a unit that uses them includes
    // ui/sized_font_atlas.h).
    std::unique_ptr<ui::SizedFontAtlas> noteFontsHeld_;
    ui::SizedFontAtlas& noteFonts = *noteFontsHeld_;
    bool uiContextMade = false;
    bool glfwUp = false;
    int minImageCount = 2;
};

}  // namespace zelt
