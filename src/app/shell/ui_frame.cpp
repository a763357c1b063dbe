// The UI frame of every turn: global keys, the main menu, the dock space with its panels and the modal dialogs.
#include "app/app.h"
#include "app/clouds/list.h"
#include "app/clouds/scan_grids.h"
#include "app/drafting/command_host.h"
#include "app/exchange/mesh_exchange.h"
#include "app/links/assistant_link.h"
#include "app/links/phone_link.h"
#include "app/panels/docked/desk_panels.h"
#include "app/panels/floating/help_windows.h"
#include "app/panels/host.h"
#include "app/panels/studio/studio_shell.h"
#include "app/panels/floating/surface_delete_dialog.h"
#include "app/panels/floating/tool_windows.h"
#include "app/project/flow.h"
#include "app/registration/part.h"
#include "app/shell/frame_loop.h"
#include "app/synth/synthetic_data.h"
#include "app/view/shell.h"
#include "app/view/tools.h"
#include "app/view/tools/object_tools.h"
#include "app/view/windows.h"
#include "app/vr/bridge.h"
#include "cloud/cloud_loader.h"
#include "scene/vr_shared.h"
#include "app/common/text.h"

#include "app/panels/floating/picture_window.h"
#include "app/surfaces/jobs_pump.h"
#include "app/common/services.h"
#include "ui/keys.h"
#include "ui/message_modals.h"
#include "ui/panel_window.h"
#include "ui/skin.h"

#include <GLFW/glfw3.h>
#include <imgui.h>
#include <imgui_internal.h>

namespace zelt {

void ProjectFlow::requestClose()
{
    closeAsked = true;
    if (app.window)
        glfwSetWindowShouldClose(app.window, GLFW_TRUE);
    else
        app.closeFlag = true;
}

void PanelHost::uiFrame()
{
    // Docking lines of a project layout: the recorded tabs are selected again twice while the layout settles.
    if (dockCountdown > 0) {
        if (dockCountdown == 10 || dockCountdown == 1) reselectDockTabs();
        --dockCountdown;
        if (dockCountdown == 0) dockLines.clear();
    }
    ui::clearPanelStack();
    bool running = app.shared.vrRunning.load() != 0;
    if (running && !app.frame.loop.vrWasRunning) setPanelShown("VR mirror", true);
    app.frame.loop.vrWasRunning = running;
    app.vr.vrRunning = running;
    if (!app.project.projectOpening) app.vr.publishToVr(ImGui::GetIO().DeltaTime);
    app.vr.landViewJobs();
    app.viewTools.takeSharedSelectionSettings();

    if (app.frame.loop.pictureUp) {
        const ImGuiIO& io = ImGui::GetIO();
        bool any = io.MouseWheel != 0 || !io.InputQueueCharacters.empty();
        for (int b = 0; b < 5; ++b) any |= ImGui::IsMouseClicked(b);
        for (int k = 0; k < int(IM_ARRAYSIZE(io.KeysDown)); ++k) any |= ImGui::IsKeyPressed(k, false);
        if (!splashShown()) {
            app.frame.loop.pictureUp = false;
        } else if (ImGui::GetFrameCount() > app.frame.loop.pictureFrame && any) {
            dismissSplash(false);
            app.frame.loop.pictureUp = false;
        }
    }

    handleGlobalKeys();
    app.vr.carryOutVrRequests();

    // Panels, dialogs and windows, in their fixed order.
    if (skinCountdown > 0) {
        if (skinCountdown == 1 && ui::skinState().skin != kStudioSkin) {
            firstRunStudio = true;
            setSkin(kStudioSkin);
            firstRunStudio = false;
        }
        --skinCountdown;
    }
    if (app.frame.loop.firstUiFrame) {
        loadWorkspaces();
        applyStagedIniValues();
    }
    publishStudioState();
    drawMainMenu();
    app.studio.drawStudioBars();
    drawDockedPanels();
    switchWorkspace();
    drawFloatingPanels();
    if (app.frame.loop.firstUiFrame && !imguiIniExisted && !skinSaved) skinCountdown = 3;
    app.frame.loop.firstUiFrame = false;
    // The surface work lands and previews even while the 3D view is behind another tab.
    pumpSurfaceJobs(app);
    app.project.jobProgress.clear();
    app.project.projectMachinery();
    anythingLoading = app.loader.running.load() || app.cloudList.folderOpenResultsWaiting || app.project.projectOpening || running;
    takeDroppedFiles();
    app.project.drawProjectInfoDialog();
    drawGuiColoursWindow();
    fileDialog.draw();
    if (app.cloudList.selectCloudRequest >= 0) {
        int index = app.cloudList.selectCloudRequest;
        app.cloudList.selectCloudRequest = -1;
        app.cloudList.selectCloudByRequest(index);
    }
    app.viewWindows.releaseClosedViews();
    app.viewWindows.drawViewWindows();
    app.commands.updateCommandLine();
    app.assistantLink.runMcpCall();
    app.phone.applyInput();
    app.view.turntableStep();
    app.cloudList.drawTextCloudImport();
    app.cloudList.drawFolderOpenDialog();
    app.syntheticData.drawSynthModals();
    app.view.firstPersonLook();
    app.vr.mirrorFlyLook(app.view.camera.freeFly);
    app.help.drawKeyboardShortcuts();
    app.toolWindows.drawToolWindows();
    app.assistantLink.drawWindow();
    app.phone.drawWindow();
    app.exchange.drawMeshExport();
    app.exchange.drawMeshImport();
    app.exchange.blender.pump();
    app.scanGrids.drawScanGridWindow();
    app.registrationPart.drawRefineBundle();
    app.deskPanels.layers.drawContourStyle();
    app.project.drawAutosaveCountdown();
    app.help.drawAbout();
    app.help.drawControllerButtons();
    layoutNameDialog.draw(layouts, [this](const std::string& name) { saveLayout(name); });
    app.project.drawModalDialogs();
    drawPanelMenu();
    app.viewObjects.drawDeleteDialogs();
    app.surfaceDelete.draw();
    ui::drawPanelFlash();
    ui::drawMessageModals();
}

void PanelHost::drawDockedPanels()
{
    // The bars begun this frame (the main menu, the studio bars) have already taken their part of the work area;
    // the viewport's public work rectangle would learn of them only next frame, and a frame drawn on the old one
    // shows the panels where they no longer are.
    const ImRect work = static_cast<ImGuiViewportP*>(ImGui::GetMainViewport())->GetBuildWorkRect();
    dock.draw(work.Min, work.GetSize(), [this](const std::string& name) { return panelShown(name); },
              [this](const std::string& name) { drawPanel(name); });
}

}  // namespace zelt
