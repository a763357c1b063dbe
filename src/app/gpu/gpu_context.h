#pragma once
// The gpu part: the desktop Vulkan device, the main window's swapchain and GPU context. It calls no other part;
// the shell, the view, the panels and the clouds use it.
//
// The main window's GPU side: its swapchain record, the UI renderer, the pipeline cache's save and the largest
// device-local heap. The process-wide device handles are in vulkan_device.h.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

struct ImDrawData;

namespace zelt::platform {
class FilesWrittenInTurn;
}

namespace zelt::ui {
class ImGuiVulkanRenderer;
class SizedFontAtlas;
struct UiImage;
}  // namespace zelt::ui

namespace zelt {

class App;
struct MainWindowData;

// The main window's frame slots (fence, command buffer and semaphore each) that take turns.
inline constexpr std::uint32_t kFramesInFlight = 2;

struct GpuContext {
    explicit GpuContext(App& owner);
    ~GpuContext();
    GpuContext(const GpuContext&) = delete;
    GpuContext& operator=(const GpuContext&) = delete;
    App& app;

    std::uint64_t largestVramHeapBytes() const;
    // The largest side of a 2D image the device takes (0 without a device).
    std::uint32_t maxImageDimension2D() const;

    void rebuildSwapchainIfNeeded();
    // The main window's swapchain: made, and no rebuild waiting.
    bool hasSwapchain() const;
    bool swapchainRebuildPending() const;
    // Records the interface's draw data into the main window's next frame and presents it; whether a frame was
    // submitted.
    bool presentUiFrame(ImDrawData* draw);

    // Writes the device's pipeline cache at once, after one handed over before (the bytes written, 0 when none).
    std::size_t savePipelineCache();
    // Hands the cache's bytes to a thread of its own, so that the frame does not wait for the write's syncs.
    void savePipelineCacheBehind();
    // Whether there is a pipeline cache, and whether the device's cache now holds other than `bytes` bytes.
    bool hasPipelineCache() const;
    bool pipelineCacheSizeDiffers(std::size_t bytes) const;

    // Makes the UI renderer on the device for the main window's render pass and uploads the baked font atlas.
    bool startUiRenderer(std::string& error);
    bool uiRendererReady() const;
    // The UI renderer's images (thumbnails, the mirror's pictures, the notes' atlas) for the parts that show
    // them, made through one-time commands on the device: so those parts read no Vulkan header.
    bool createUiImage(const std::uint8_t* rgba, int width, int height, ui::UiImage& out, std::string& error);
    void destroyUiImage(ui::UiImage& image);
    // Waits until the device has finished all its work (nothing without a device).
    void waitForDeviceIdle();

    // Shutdown's steps on the GPU side, in the order shutdown takes them: the shaders' pre-warm joined and the
    // device idle; the UI renderer; the window's Vulkan objects and the pools; the pipeline cache (saved, then
    // destroyed); the device and the instance (saying how many validation errors there were when they were
    // checked).
    void finishDeviceWork();
    void shutdownUiRenderer();
    void destroyWindowObjects();
    void saveAndDestroyPipelineCache();
    void endDevice();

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
    std::unique_ptr<platform::FilesWrittenInTurn> pipelineCacheWrites_;
    bool uiContextMade = false;
    bool glfwUp = false;
    int minImageCount = 2;
};

}  // namespace zelt
