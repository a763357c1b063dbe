// Shutdown: every thread that may touch the device or shared state is stopped before the device is waited idle,
// then the UI, the window's Vulkan objects, the pipeline cache, the device and the window go, in that order.
#include "app/app.h"
#include "app/clouds/list.h"
#include "app/clouds/recap/export_part.h"
#include "app/clouds/scan_grids.h"
#include "app/drafting/command_host.h"
#include "cad/cad_link.h"
#include "app/geofeat/part.h"
#include "app/gpu/gpu_context.h"
#include "render/stream_pool.h"
#include "ui/sized_font_atlas.h"
#include "app/links/assistant_link.h"
#include "app/links/phone_link.h"
#include "app/panels/docked/desk_panels.h"
#include "app/panels/host.h"
#include "app/panels/docked/view3d_panel.h"
#include "app/project/flow.h"
#include "app/synth/synthetic_data.h"
#include "app/view/shell.h"
#include "cloud/cloud_loader.h"
#include "scene/vr_shared.h"
#include "app/common/text.h"
#include "links/automation_pipe.h"

#include "app/panels/floating/picture_window.h"
#include "platform/paths.h"

#include <GLFW/glfw3.h>
#include <imgui.h>
#include <imgui_impl_glfw.h>

#include <cstdio>

namespace zelt {

// Builds the list without running anything: each entry pairs a label with a lambda that reads the
// App's members only when the step runs, so the App must outlive the list. Entries run in the
// order they are pushed, so a new step's place matters: one that ends a thread using the device
// goes before the idle wait, and one that frees GPU objects goes after it and before the device is
// destroyed.
std::vector<App::ShutdownStep> App::shutdownSteps()
{
    std::vector<ShutdownStep> steps;
    // The job owners fill these in (synthetic data, geometric features, VR session).
    steps.push_back({"cancel and join the synthetic-data job", [this] { syntheticData.shutdown(); }});
    steps.push_back({"cancel and join the scan-grid reads", [this] { scanGrids.shutdown(); }});
    steps.push_back({"cancel the orthophoto export", [this] { view3d.shutdown(); }});
    steps.push_back({"stop the geometric-features job", [this] { geoFeatures.stopGeometricFeatures(); }});
    steps.push_back({"close the picture window", [] { closeSplash(); }});
    steps.push_back({"stop and join the VR session", [this] { shared.stopVr(); }});
    // These two threads may create command pools on the device: they end before the device does.
    steps.push_back({"stop and join the detail-streaming threads", [this] { view.streams.stopThreads(); }});
    steps.push_back({"stop and join the live CAD link thread", [this] {
                         // The link may be null; the test is made when the step runs, not when the
                         // list is built.
                         if (commands.cadLink) commands.cadLink->stopAndJoin();
                     }});
    // Vulkan forbids destroying an object that submitted work still uses, so the steps that free
    // textures and views come after this wait.
    steps.push_back({"wait for the device to idle", [this] { gpu.finishDeviceWork(); }});
    steps.push_back({"join the open dialog's thumbnail thread", [this] { cloudList.recentThumbs.release(); }});
    steps.push_back({"finish the cloud save job", [this] { cloudList.finishCloudSave(); }});
    steps.push_back({"finish the cloud merge job", [this] { cloudList.finishCloudMerge(); }});
    steps.push_back({"finish the ReCap export", [this] { recapExport.finishRecapExport(); }});
    steps.push_back({"finish the class job", [this] { cloudList.finishClassJob(); }});
    steps.push_back({"finish the surface-to-cloud job", [this] { cloudList.finishSurfaceToCloud(); }});
    steps.push_back({"finish the detection job", [this] { cloudList.finishMovDetect(); }});
    // Comes after the save, merge and export steps: if the process dies during one of them, the
    // marker is still on disk for the next start's checkSessionMarkers.
    steps.push_back({"delete this run's session marker", [this] { project.removeSessionMarker(); }});
    steps.push_back({"free the UI textures", [this] {
                         scanGrids.releasePicture();
                         // The fonts hand each image back through the callback, which needs the
                         // device, so this cannot move below the device's end.
                         gpu.noteFonts.release([this](ui::UiImage& image) { gpu.destroyUiImage(image); });
                     }});
    steps.push_back({"shut the 3D view down", [this] { view.shutdown(); }});
    steps.push_back({"free the VR mirror texture", [this] { deskPanels.mirrorTexture.release(); }});
    // setupUi gave the automation pipe the ImGui context and the window, so it has to stop before
    // either is destroyed.
    steps.push_back({"stop the remote-control links", [this] {
                         assistantLink.stop();
                         phone.stop();
                         links::stopAutomationPipe();
                     }});
    steps.push_back({"save the UI settings", [this] {
                         // Without a context there are no UI settings to write. A failed save is
                         // only reported, and the remaining steps still run.
                         if (!ImGui::GetCurrentContext()) return;
                         std::string error;
                         if (!panelHost.uiSettings.save(error)) std::fprintf(stderr, "[ui] %s\n", error.c_str());
                     }});
    steps.push_back({"shut down the UI back-ends and context", [this] {
                         gpu.shutdownUiRenderer();
                         // setupUi starts this back-end only when there is a window. Its shutdown
                         // needs both the window and the context alive, so it precedes
                         // DestroyContext here and the window's step below.
                         if (window && ImGui::GetCurrentContext()) ImGui_ImplGlfw_Shutdown();
                         if (gpu.uiContextMade) ImGui::DestroyContext();
                         gpu.uiContextMade = false;
                     }});
    steps.push_back({"destroy the window's Vulkan objects and the pools", [this] { gpu.destroyWindowObjects(); }});
    // Reading the cache's data back for the file takes a live device, hence before the next step.
    steps.push_back({"save and destroy the pipeline cache", [this] { gpu.saveAndDestroyPipelineCache(); }});
    steps.push_back({"destroy the device and the instance", [this] { gpu.endDevice(); }});
    steps.push_back({"destroy the window and end GLFW", [this] {
                         loader.setWake({});  // a load that ends later must not post to an ended GLFW
                         if (window) glfwDestroyWindow(window);
                         window = nullptr;
                         // Terminates only what glfwInit started; clearing the flag and the window
                         // pointer keeps a repeated run from ending them twice.
                         if (gpu.glfwUp) glfwTerminate();
                         gpu.glfwUp = false;
                     }});
    return steps;
}

int App::shutdown()
{
    // The loop has no catch, so a step that throws would keep all later ones from running; steps
    // report their failures themselves.
    for (auto& step : shutdownSteps()) step.run();
    return 0;
}

}  // namespace zelt
