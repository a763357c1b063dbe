// The UI frame of every turn: global keys, the main menu, the dock space with its panels and the modal dialogs.
#include "app/app.h"

#include "app/picture_window.h"
#include "app/shell_services.h"
#include "ui/keys.h"
#include "ui/message_modals.h"

#include <GLFW/glfw3.h>
#include <imgui.h>

namespace zelt {

void App::requestClose()
{
    if (window)
        glfwSetWindowShouldClose(window, GLFW_TRUE);
    else
        closeFlag = true;
}

void App::uiFrame()
{
    // Docking lines of a project layout: the recorded tabs are selected again twice while the layout settles.
    if (dockCountdown > 0) {
        if (dockCountdown == 10 || dockCountdown == 1) uiFramework.reselectDockTabs();
        --dockCountdown;
        if (dockCountdown == 0) dockLines.clear();
    }
    uiFramework.clearPanelFrameStack();
    bool running = shared.vrRunning.load() != 0;
    if (running && !loop.vrWasRunning) setPanelShown("VR mirror", true);
    loop.vrWasRunning = running;
    vrRunning = running;
    if (!projectOpening) publishToVr(ImGui::GetIO().DeltaTime);
    landViewJobs();

    if (loop.pictureUp) {
        const ImGuiIO& io = ImGui::GetIO();
        bool any = io.MouseWheel != 0 || !io.InputQueueCharacters.empty();
        for (int b = 0; b < 5; ++b) any |= ImGui::IsMouseClicked(b);
        for (int k = 0; k < int(IM_ARRAYSIZE(io.KeysDown)); ++k) any |= ImGui::IsKeyPressed(k, false);
        if (!splashShown()) {
            loop.pictureUp = false;
        } else if (ImGui::GetFrameCount() > loop.pictureFrame && any) {
            dismissSplash(false);
            loop.pictureUp = false;
        }
    }

    handleGlobalKeys();
    carryOutVrRequests();

    // Panels, dialogs and windows, in their fixed order.
    if (skinCountdown > 0) {
        if (skinCountdown == 1) uiFramework.setSkin(kStudioSkin);
        --skinCountdown;
    }
    if (loop.firstUiFrame) uiFramework.loadWorkspaces();
    uiFramework.publishStudioState();
    drawMainMenu();
    uiFramework.drawStudioBars();
    drawDockedPanels();
    if (loop.firstUiFrame && !imguiIniExisted && !skinSaved) skinCountdown = 3;
    loop.firstUiFrame = false;
    projectFiles.projectMachinery();
    anythingLoading = loader.running.load() || folderOpenResultsWaiting || projectOpening || running;
    takeDroppedFiles();
    drawProjectInfoDialog();
    drawGuiColoursWindow();
    if (selectCloudRequest >= 0) {
        int index = selectCloudRequest;
        selectCloudRequest = -1;
        selectCloudByRequest(index);
    }
    desktopPanels.drawVrMirror();
    releaseClosedViews();
    drawViewWindows();
    updateCommandLine();
    if (!commandRunning()) view.clearDraftingPreview();
    remoteLinks.runMcpCall();
    phone.applyInput();
    view.turntableStep();
    desktopPanels.drawTextCloudImport();
    syntheticData.drawSynthModals();
    view.firstPersonLook();
    vrSession.vrFlyLook();
    uiFramework.drawKeyboardShortcuts();
    uiFramework.drawToolWindows();
    remoteLinks.drawAssistantLinkWindow();
    phone.drawWindow();
    projectFiles.drawAutosavePanel();
    projectFiles.drawAutosaveCountdown();
    uiFramework.drawAbout();
    uiFramework.drawControllerButtons();
    drawModalDialogs();
    uiFramework.drawPanelFlash();
    ui::drawMessageModals();
}

void App::drawMainMenu()
{
    if (!ImGui::BeginMainMenuBar()) return;
    if (ImGui::BeginMenu("File")) {
        if (ImGui::MenuItem("New")) startNewInstance();
        if (ImGui::IsItemHovered())
            ImGui::SetTooltip("Opens a new ZELTA window (a separate instance). This one keeps running -- work on two "
                              "clouds side by side.");
        if (ImGui::MenuItem("Project info...")) projectInfoOpen = true;
        ImGui::Separator();
        if (ImGui::MenuItem("Exit", "Alt+F4")) requestClose();
        ImGui::EndMenu();
    }
    if (ImGui::BeginMenu("View")) {
        for (auto& [name, shown] : panels) ImGui::MenuItem(name.c_str(), nullptr, &shown);
        ImGui::Separator();
        if (ImGui::MenuItem("Reset panel layout")) dock.resetToDefault();
        ImGui::MenuItem("GUI colours...", nullptr, &guiColoursOpen);
        ImGui::EndMenu();
    }
    if (ImGui::BeginMenu("Help")) {
        if (ImGui::MenuItem("User manual")) openUserManual();
        if (ImGui::MenuItem("About ZELTA"))
            ui::postMessageModal("About ZELTA", std::string("ZELTA ") + kVersionText + "\n\nDrawing over point clouds.");
        ImGui::EndMenu();
    }
    {
        CadCtx ctx = commandContext();  // the drafting switches (ORTHO, OSNAP, ...) of the command line
        ImGui::Separator();
        console().drawStatusToggles(ctx);
    }
    std::string status = shared.statusText();
    if (!status.empty()) {
        ImGui::Separator();
        ImGui::TextUnformatted(status.c_str());
    }
    ImGui::EndMainMenuBar();
}

void App::drawDockedPanels()
{
    const ImGuiViewport* vp = ImGui::GetMainViewport();
    float menu = ImGui::GetFrameHeight();
    ImVec2 pos(vp->WorkPos.x, vp->WorkPos.y);
    ImVec2 size(vp->WorkSize.x, vp->WorkSize.y);
    if (vp->WorkPos.y < menu) {  // the main menu bar's height is not yet taken off the work area
        pos.y = vp->Pos.y + menu;
        size.y = vp->Size.y - menu;
    }
    dock.draw(pos, size, [this](const std::string& name) { return panelShown(name); },
              [this](const std::string& name) { drawPanel(name); });
}

void App::drawPanel(const std::string& name)
{
    auto it = panelContents.find(name);
    if (it != panelContents.end() && it->second)
        it->second();
    else
        ImGui::TextDisabled("%s", name.c_str());  // a panel whose subsystem is not built yet
}

}  // namespace zelt
