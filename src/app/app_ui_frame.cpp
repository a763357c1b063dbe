// The UI frame of every turn: global keys, the main menu, the dock space with its panels and the modal dialogs.
#include "app/app.h"
#include "ui/file_dialog_kinds.h"
#include "app/shell_text.h"

#include "app/picture_window.h"
#include "app/shell_services.h"
#include "ui/keys.h"
#include "ui/message_modals.h"
#include "ui/panel_window.h"
#include "ui/skin.h"

#include <GLFW/glfw3.h>
#include <imgui.h>

namespace zelt {

// Only raises a flag and returns, so the turn in progress runs to its end. With a window it is
// GLFW's own close flag, the one the title bar's close button also sets; without a window
// closeFlag takes its place.
void ProjectFlow::requestClose()
{
    if (app.window)
        glfwSetWindowShouldClose(app.window, GLFW_TRUE);
    else
        app.closeFlag = true;
}

void PanelHost::uiFrame()
{
    // Docking lines of a project layout: the recorded tabs are selected again twice while the layout settles.
    if (dockCountdown > 0) {
        // A countdown of 10 selects the tabs in its first turn, counts on through 9 to 2 without
        // touching them, selects them again at 1, and drops dockLines in that same turn as it
        // reaches 0.
        if (dockCountdown == 10 || dockCountdown == 1) app.uiFramework.reselectDockTabs();
        --dockCountdown;
        if (dockCountdown == 0) dockLines.clear();
    }
    ui::clearPanelStack();
    bool running = app.shared.vrRunning.load() != 0;
    // Acts only in the turn where VR goes from off to on, so a mirror panel the user closes during
    // the session stays closed. The old value must be compared before the next line overwrites it.
    if (running && !app.frame.loop.vrWasRunning) setPanelShown("VR mirror", true);
    app.frame.loop.vrWasRunning = running;
    app.vr.vrRunning = running;
    // Held back while a project opens, so settings that are still being filled in do not reach the
    // VR side. The clocks that publishToVr advances stand still for that time too.
    if (!app.project.projectOpening) app.vr.publishToVr(ImGui::GetIO().DeltaTime);
    app.vr.landViewJobs();

    if (app.frame.loop.pictureUp) {
        const ImGuiIO& io = ImGui::GetIO();
        // Wheel, typed characters, five mouse buttons and the keys all count as input. The false
        // given to IsKeyPressed leaves out key repeats, so a key that is merely held down does not
        // count again.
        bool any = io.MouseWheel != 0 || !io.InputQueueCharacters.empty();
        for (int b = 0; b < 5; ++b) any |= ImGui::IsMouseClicked(b);
        for (int k = 0; k < int(IM_ARRAYSIZE(io.KeysDown)); ++k) any |= ImGui::IsKeyPressed(k, false);
        if (!splashShown()) {
            app.frame.loop.pictureUp = false;
        } else if (ImGui::GetFrameCount() > app.frame.loop.pictureFrame && any) {
            // Input counts only from a frame after pictureFrame, so the click or key of that frame
            // itself cannot take the picture down.
            dismissSplash(false);
            app.frame.loop.pictureUp = false;
        }
    }

    handleGlobalKeys();
    app.vr.carryOutVrRequests();

    // Panels, dialogs and windows, in their fixed order.
    if (skinCountdown > 0) {
        // The first UI frame may set 3 further down. The next turns then go 3 to 2 and 2 to 1, and
        // the third sets the studio skin here, before that turn's panels are drawn.
        if (skinCountdown == 1 && ui::skinState().skin != kStudioSkin) setSkin(kStudioSkin);
        --skinCountdown;
    }
    // Has to come before the panels: they are drawn below with the staged values already in place.
    if (app.frame.loop.firstUiFrame) {
        app.uiFramework.loadWorkspaces();
        applyStagedIniValues();
    }
    publishStudioState();
    drawMainMenu();
    app.uiFramework.drawStudioBars();
    drawDockedPanels();
    drawFloatingPanels();
    if (app.frame.loop.firstUiFrame && !imguiIniExisted && !skinSaved) skinCountdown = 3;
    app.frame.loop.firstUiFrame = false;
    // Emptied every turn, so a progress entry shows only as long as its job reports it again.
    app.project.jobProgress.clear();
    app.project.projectMachinery();
    // Worked out after projectMachinery, so a change it makes to projectOpening counts in this
    // turn. A running VR session counts as loading as well.
    app.frame.anythingLoading = app.loader.running.load() || folderOpenResultsWaiting || app.project.projectOpening || running;
    takeDroppedFiles();
    app.project.drawProjectInfoDialog();
    drawGuiColoursWindow();
    fileDialog.draw();
    // Zero is a valid index and a negative value means no request. The request is cleared before
    // the call, so a new one made during the call is kept for the next turn.
    if (app.cloudList.selectCloudRequest >= 0) {
        int index = app.cloudList.selectCloudRequest;
        app.cloudList.selectCloudRequest = -1;
        app.cloudList.selectCloudByRequest(index);
    }
    app.desktopPanels.drawVrMirror();
    // Comes before the extra windows are drawn, because ImGui's draw lists go on naming a window's
    // texture until the frame is rendered.
    app.viewWindows.releaseClosedViews();
    app.viewWindows.drawViewWindows();
    app.commands.updateCommandLine();
    // Follows updateCommandLine, so a command that ends in this turn loses its preview in this
    // turn.
    if (!app.commandRunning()) app.view.clearDraftingPreview();
    app.assistantLink.runMcpCall();
    app.phone.applyInput();
    app.view.turntableStep();
    app.desktopPanels.drawTextCloudImport();
    app.syntheticData.drawSynthModals();
    app.view.firstPersonLook();
    app.vrSession.vrFlyLook();
    app.uiFramework.drawKeyboardShortcuts();
    app.uiFramework.drawToolWindows();
    app.assistantLink.drawWindow();
    app.phone.drawWindow();
    app.scanGrids.drawScanGridWindow();
    app.projectFiles.drawAutosavePanel();
    app.projectFiles.drawAutosaveCountdown();
    app.uiFramework.drawAbout();
    app.uiFramework.drawControllerButtons();
    app.project.drawModalDialogs();
    ui::drawPanelFlash();
    // Last, so a message posted by any step above is already there when the modals are drawn.
    ui::drawMessageModals();
}

// Mostly flips flags that the windows drawn later in the same turn read. EndMainMenuBar may be
// called only when BeginMainMenuBar returned true, hence the early return.
void PanelHost::drawMainMenu()
{
    if (!ImGui::BeginMainMenuBar()) return;
    if (ImGui::BeginMenu("File")) {
        if (ImGui::MenuItem("New")) startNewInstance();
        if (ImGui::IsItemHovered())
            ImGui::SetTooltip("Opens a new ZELTA window (a separate instance). This one keeps running -- work on two "
                              "clouds side by side.");
        if (ImGui::MenuItem("Open..."))
            pickFile(ui::openAnyRequest(), [this](const std::string& path) {
                if (!path.empty()) openPickedFiles({path}, "picked");
            });
        if (ImGui::MenuItem("Project info...")) app.project.projectInfoOpen = true;
        ImGui::MenuItem("AI assistant link (MCP)...", nullptr, &app.assistantLink.showWindow);
        if (ImGui::IsItemHovered())
            ImGui::SetTooltip("Lets an AI assistant (Claude Code, the Claude desktop app) read and drive this ZELTA. "
                              "Off until you switch it on in the window.");
        ImGui::Separator();
        // ImGui only prints the shortcut text beside the item; it does not act on the keys.
        if (ImGui::MenuItem("Exit", "Alt+F4")) app.project.requestClose();
        ImGui::EndMenu();
    }
    if (ImGui::BeginMenu("View")) {
        // Bound by reference because ImGui toggles the value through the pointer; with a copy the
        // click would be lost.
        for (auto& [name, shown] : panels) ImGui::MenuItem(name.c_str(), nullptr, &shown);
        ImGui::Separator();
        if (ImGui::MenuItem("Reset panel layout")) dock.resetToDefault();
        drawLayoutsMenu();
        ImGui::MenuItem("GUI colours...", nullptr, &guiColoursOpen);
        ImGui::EndMenu();
    }
    if (ImGui::BeginMenu("Testing")) {
        if (ImGui::MenuItem("Generate synthetic clouds...")) app.syntheticData.windows.synthOpen = true;
        if (ImGui::MenuItem("Generate a synthetic scan job...")) app.syntheticData.windows.scanJobOpen = true;
        ImGui::EndMenu();
    }
    if (ImGui::BeginMenu("Help")) {
        if (ImGui::MenuItem("User manual")) openUserManual();
        if (ImGui::MenuItem("About ZELTA"))
            ui::postMessageModal("About ZELTA", std::string("ZELTA ") + kVersionText + "\n\nDrawing over point clouds.");
        ImGui::EndMenu();
    }
    {
        CadCtx ctx = app.commands.commandContext();  // the drafting switches (ORTHO, OSNAP, ...) of the command line
        ImGui::Separator();
        app.console().drawStatusToggles(ctx);
    }
    std::string status = app.shared.statusText();
    if (!status.empty()) {
        ImGui::Separator();
        // Unformatted, because a status text may hold a percent sign, which a printf-style call
        // would read as a format.
        ImGui::TextUnformatted(status.c_str());
    }
    ImGui::EndMainMenuBar();
}

void PanelHost::drawDockedPanels()
{
    const ImGuiViewport* vp = ImGui::GetMainViewport();
    float menu = ImGui::GetFrameHeight();
    ImVec2 pos(vp->WorkPos.x, vp->WorkPos.y);
    ImVec2 size(vp->WorkSize.x, vp->WorkSize.y);
    // With the viewport at 0, a menu 20 high and a window 1000 high, a work area still starting at
    // 0 becomes 20 with height 980. One that already starts at 20 is used as it is.
    if (vp->WorkPos.y < menu) {  // the main menu bar's height is not yet taken off the work area
        pos.y = vp->Pos.y + menu;
        size.y = vp->Size.y - menu;
    }
    dock.draw(pos, size, [this](const std::string& name) { return panelShown(name); },
              [this](const std::string& name) { drawPanel(name); });
}

}  // namespace zelt
