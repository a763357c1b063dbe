// The parts of this folder App owns: made and deleted here, beside their headers.
#include "app/app_owned.h"
#include "app/gpu/gpu_context.h"
#include "app/gpu/swapchain.h"
#include "platform/files_written_in_turn.h"
#include "ui/imgui_vulkan_renderer.h"
#include "ui/sized_font_atlas.h"

namespace zelt {

GpuContext::GpuContext(App& owner)
    : app(owner), mainWindowDataHeld_(std::make_unique<MainWindowData>()),
      uiRendererHeld_(std::make_unique<ui::ImGuiVulkanRenderer>()),
      noteFontsHeld_(std::make_unique<ui::SizedFontAtlas>()),
      pipelineCacheWrites_(std::make_unique<platform::FilesWrittenInTurn>())
{
}

GpuContext::~GpuContext() = default;

ZELT_APP_OWNS(GpuContext);

}  // namespace zelt
