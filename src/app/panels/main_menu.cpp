// The main menu bar: what the program offers at this moment bound to the menu tree, the drafting switches and
// the status line after the menus, then the window title and the window buttons.
#include "app/app.h"
#include "app/clouds/list.h"
#include "app/document/document.h"
#include "app/drafting/command_host.h"
#include "app/exchange/mesh_exchange.h"
#include "app/gpu/gpu_context.h"
#include "app/panels/docked/drawing_panels.h"
#include "app/panels/floating/help_windows.h"
#include "app/panels/host.h"
#include "app/panels/overlay.h"
#include "app/panels/floating/tool_windows.h"
#include "app/project/flow.h"
#include "app/synth/synthetic_data.h"
#include "app/view/shell.h"
#include "app/view/tools.h"
#include "app/view/tools/transform_tool.h"
#include "app/vr/view_vr_panel.h"
#include "cad/cad_console.h"
#include "scene/undo_stack.h"
#include "scene/vr_shared.h"
#include "app/common/services.h"
#include "app/common/text.h"
#include "ui/cad_console_panels.h"
#include "ui/main_menu.h"
#include "ui/property_rows.h"
#include "ui/skin.h"
#include "ui/text_wrap.h"
#include "vr/vram_warning.h"

#include <GLFW/glfw3.h>
#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>
#include <filesystem>
#include <system_error>

namespace zelt {

ui::MainMenuFacts PanelHost::mainMenuFacts()
{
    ui::MainMenuFacts f;
    f.undoAvailable = !app.document.history.undoStack.empty();
    f.redoAvailable = !app.document.history.redoStack.empty();
    f.vrRunning = app.shared.vrRunning.load() != 0;
    f.vrSelectedLineCount = app.shared.vrSelectedLineCount.load();
    f.cloudPresent = app.cloudList.current && !app.cloudList.current->points.empty();  // the list keeps an empty cloud when none is open
    f.vrSessionExists = app.shared.vrSessionThread.joinable();
    for (int w = 1; w <= 3; ++w) f.extraViewsOpen += app.view.windowOpen[std::size_t(w)] ? 1 : 0;
    for (const ui::SavedLayout& l : layouts.layouts) f.layoutNames.push_back(l.name);
    f.currentLayout = layouts.current;
    f.blenderKeys = app.document.console.blenderKeys;
    f.xfOrient = app.document.console.xfOrient;
    f.xfPivot = app.document.console.xfPivot;
    f.skin = ui::skinState().skin;
    f.brightness = ui::skinState().studioBright;
    f.workspaceIndex = currentWorkspace;
    f.workspaceHasUserDefault = currentWorkspace >= 0 && std::size_t(currentWorkspace) < workspaces.defaults.size() &&
                                !workspaces.defaults[std::size_t(currentWorkspace)].ini.empty();
    // Something to repeat: the view's last transform, else the command line's last command.
    f.repeatAvailable = app.viewTransform.lastTransform.kind != 0 || !app.document.console.lastCommand.empty();
    // Something of any kind at the path counts; a failed test hides the item without ending the frame.
    std::error_code ec;
    f.defaultProjectExists = std::filesystem::exists(std::filesystem::symlink_status(app.project.defaultProjectPath, ec));
    return f;
}

ui::MainMenuHooks PanelHost::mainMenuHooks()
{
    ui::MainMenuHooks h;
    h.newInstance = [] { startNewInstance(); };
    h.openPanel = [this] {
        setPanelShown("Open", true);
        dock.focusPanel("Open");
    };
    h.save = [this] { app.project.saveRequested = true; };
    h.saveAs = [this] { app.project.saveAsRequested = true; };
    h.saveDefault = [this] { app.project.saveAsDefaultRequested = true; };
    h.clearDefault = [this] {
        std::error_code ec;
        std::filesystem::remove(app.project.defaultProjectPath, ec);
        app.drawingPanels.fileMessage = ec ? "Could not clear the default." : "Default starting project cleared.";
    };
    h.quit = [this] { app.project.quitRequested = true; };
    h.assistantLinkOpen = &assistantLinkOpen;
    h.importMesh = [this] { app.exchange.importMeshPick(); };
    h.meshExportOpen = &app.exchange.meshExportOpen;
    for (auto& [name, shown] : panels) {
        if (name == "Phone link") h.phoneLinkOpen = &shown;
        if (name == "Blender link") h.blenderLinkOpen = &shown;
    }
    h.startVr = [this] { startVrFromMenu(); };
    h.stopVr = [this] { app.shared.requestVrStop(); };
    h.recenterVr = [this] { app.shared.recenterRequests.fetch_add(1); };
    h.undo = [this] { app.commands.undoRedo(true); };
    h.redo = [this] { app.commands.undoRedo(false); };
    h.search = [this] { openSettingsSearch(); };
    h.repeatLast = [this] { repeatLastOperation(app); };
    h.setOrient = [this](int i) {
        app.document.console.xfOrient = i;
        app.commands.saveDraftingSettings();
    };
    h.setPivot = [this](int i) {
        app.document.console.xfPivot = i;
        app.commands.saveDraftingSettings();
    };
    h.projectInfoOpen = &app.project.projectInfoOpen;
    h.adjustLastOpen = &app.toolWindows.adjustLast.open;
    for (auto& [name, shown] : panels) h.panels.push_back({name, &shown});
    // A panel switched on comes to the front of its dock region, where the user looks for it. One chosen while
    // its contents lay behind another tab of its region (its tab in the strip or past its end) was out of sight:
    // the user asked to see it, so it stays shown and comes to the front instead of being hidden.
    h.panelToggled = [this](const std::string& name) {
        if (!panelShown(name)) {
            const ui::DockSpace::TabState tab = dock.tabState(name);
            const int lastFrame = ImGui::GetFrameCount() - 1;
            const bool outOfSight = tab.docked && tab.tabFrame >= lastFrame && tab.drawnFrame < lastFrame;
            if (!outOfSight) return;
            setPanelShown(name, true);
        }
        dock.focusPanel(name);
    };
    for (auto& [name, shown] : panels) {
        if (name == "Status overlay") h.statusOverlay = &shown;
        if (name == "Spectator 3D") h.spectatorShown = &shown;
        if (name == "VR mirror") h.vrMirrorShown = &shown;
    }
    h.showStats = &app.document.console.showStats;
    h.statsChanged = [this] { app.commands.saveDraftingSettings(); };
    h.xray = &app.view.lines.xray;
    h.newViewWindow = [this] { app.view.openViewWindow(); };
    h.resetPanelLayout = [this] { dock.resetToDefault(); };
    h.togglePanelsOverlay = [this] { app.overlay.toggleRequest = true; };
    h.panelsOverlay = &app.overlay.on;
    h.guiColours = [this] { ui::openOrFocusWindow(guiColoursOpen, "GUI colours"); };
    h.newLayout = [this] { layoutNameDialog.request = true; };
    h.applyLayout = [this](int i) { applyLayout(i); };
    h.deleteLayout = [this](int i) { deleteLayout(i); };
    h.setSkin = [this](int skin) {
        setSkin(skin);
        app.shared.setStatus(ui::skinStatusText(skin));
    };
    h.setBrightness = [this](int step) {
        ui::skinState().studioBright = std::clamp(step, 0, 2);
        applySkin();
        if (ImGui::GetCurrentContext()) ImGui::MarkIniSettingsDirty();
    };
    h.taskBar = &taskBarShown;
    h.optionsBar = &optionsBarShown;
    h.twoToolColumns = &twoToolColumns;
    h.barsChanged = [] {
        if (ImGui::GetCurrentContext()) ImGui::MarkIniSettingsDirty();
    };
    h.requestWorkspace = [this](int index) { requestedWorkspace = index; };
    h.resetWorkspace = [this] {
        requestedWorkspace = currentWorkspace;
        resetRequested = true;
    };
    h.setWorkspaceDefault = [this] { setDefaultRequest = currentWorkspace; };
    h.dropWorkspaceDefault = [this] { forgetDefaultRequest = currentWorkspace; };
    h.compactUi = &ui::skinState().compact;
    h.compactChanged = [] {
        ui::applyCompactStyle(ui::skinState().compact);
        ui::applySkin(ui::skinState().skin);
        if (ImGui::GetCurrentContext()) ImGui::MarkIniSettingsDirty();
    };
    h.synthClouds = [this] { app.syntheticData.windows.synthOpen = true; };
    h.synthScanJob = [this] { app.syntheticData.windows.scanJobOpen = true; };
    h.userManual = [] { openUserManual(); };
    h.controllerButtons = [this] { app.help.openControllerButtons(); };
    h.keyboardShortcuts = [this] { app.help.openKeyboardShortcuts(); };
    h.about = [this] { app.help.openAbout(); };
    return h;
}

// The headset needs a copy of the cloud on its own device: say so when two copies would crowd the GPU.
void PanelHost::startVrFromMenu()
{
    if (!app.cloudList.current || app.shared.vrSessionThread.joinable()) return;
    app.shared.virtualVr.exchange(0);
    const std::string warning = vrVramWarning(app.cloudList.current->points.size(), app.gpu.largestVramHeapBytes());
    app.shared.startVr(app.cloudList.current, app.viewVr.initialSize, app.shared.pointSize.load());
    // In place of the start text; the session's own progress texts leave it standing. A start the system
    // refused keeps its own sentence.
    if (!warning.empty() && app.shared.vrSessionThread.joinable()) app.shared.setStatus(warning);
}

void PanelHost::deleteLayout(int index)
{
    if (index < 0 || std::size_t(index) >= layouts.layouts.size()) return;
    const std::string name = layouts.layouts[std::size_t(index)].name;
    layouts.layouts.erase(layouts.layouts.begin() + index);
    layouts.current = -1;
    saveLayouts();
    app.shared.setStatus("Layout \"" + name + "\" deleted -- the panels stayed put");
}

namespace {

// The height a main menu may take below the bar (called inside the bar).
float menuRoomBelowBar(GLFWwindow* window)
{
    const ImGuiViewport* viewport = ImGui::GetMainViewport();
    float bottom = viewport->Pos.y + viewport->Size.y;
    // A window taller than its screen: the screen's bottom edge is the one the user sees.
    if (window) {
        if (GLFWmonitor* monitor = glfwGetPrimaryMonitor()) {
            int windowX = 0, windowY = 0, x = 0, y = 0, w = 0, h = 0;
            glfwGetWindowPos(window, &windowX, &windowY);
            glfwGetMonitorWorkarea(monitor, &x, &y, &w, &h);
            if (h > 0) bottom = std::min(bottom, viewport->Pos.y + float(y + h - windowY));
        }
    }
    const float barBottom = ImGui::GetWindowPos().y + ImGui::GetWindowHeight();
    return std::max(160.0f, bottom - barBottom - 2.0f * ImGui::GetStyle().DisplaySafeAreaPadding.y);
}

}  // namespace

void PanelHost::drawMainMenu()
{
    if (!ImGui::BeginMainMenuBar()) return;
    const std::vector<ui::MenuEntry> menus = ui::buildMainMenu(mainMenuFacts(), mainMenuHooks());
    // A menu taller than the room below the bar scrolls inside that room, its scroll bar in sight, instead of
    // running past the bottom of the window or the screen.
    const float room = menuRoomBelowBar(app.window);
    for (const ui::MenuEntry& menu : menus) {
        ImGui::SetNextWindowSizeConstraints(ImVec2(0, 0), ImVec2(FLT_MAX, room));
        if (ImGui::BeginMenu(menu.label.c_str(), menu.enabled)) {
            ui::drawMenuEntries(menu.children);
            ImGui::EndMenu();
        }
    }
    GImGui->NextWindowData.ClearFlags();  // a menu that opens next frame leaves no limit to another window
    // With the options bar shown the workspace button sits at its right end instead.
    if (ui::skinState().skin == kStudioSkin && !optionsBarShown) drawWorkspaceButton();
    const float menusEnd = ImGui::GetCursorPosX();
    {
        CadCtx ctx = app.commands.commandContext();  // the drafting switches (ORTHO, OSNAP, ...) of the command line
        ImGui::Separator();
        drawCadStatusToggles(app.document.console, ctx);
    }
    const std::string status = app.shared.statusText();
    if (!status.empty()) {
        ImGui::Separator();
        // The line ends 8 px short of the window buttons, cut with an ellipsis; hovering it shows the whole text.
        // It is an item of its own, so the UI automation reads it like any label.
        const ImVec2 textSize = ImGui::CalcTextSize(status.c_str());
        const float room = ui::windowButtonsStart() - 8.0f - ImGui::GetCursorPosX();
        ImVec2 at = ImGui::GetCursorScreenPos();
        at.y += GImGui->CurrentWindow->DC.CurrLineTextBaseOffset;  // on the menus' baseline, as a label is
        const ImRect box(at, ImVec2(at.x + std::clamp(textSize.x, 0.0f, std::max(room, 0.0f)), at.y + textSize.y));
        const ImGuiID id = ImGui::GetID("##statusLine");
        ImGui::ItemSize(box.GetSize(), 0.0f);
        // A line that does not fit keeps its last sentence, the advice after what happened, whole at its end.
        const ui::LastSentenceCut cut = ui::cutKeepingLastSentence(status, box.GetWidth(), 16, [](std::string_view t) {
            return ImGui::CalcTextSize(t.data(), t.data() + t.size()).x;
        });
        const bool added = ImGui::ItemAdd(box, id, nullptr, ImGuiItemFlags_NoNav);
        [[maybe_unused]] ImGuiContext& g = *GImGui;  // the hook macro reads the context as g
        IMGUI_TEST_ENGINE_ITEM_INFO(id, status.c_str(), 0);
        if (added) {
            const bool cutShort = textSize.x > box.GetWidth();
            if (cutShort && ImGui::IsItemHovered()) ui::showTooltip("%s", status.c_str());
            ImDrawList* draw = ImGui::GetWindowDrawList();
            if (cut.tail.empty()) {
                ImGui::RenderTextEllipsis(draw, box.Min, box.Max, box.Max.x, box.Max.x, status.c_str(), nullptr, &textSize);
            } else {
                const char* tailEnd = cut.tail.data() + cut.tail.size();
                const float tailWidth = ImGui::CalcTextSize(cut.tail.data(), tailEnd).x;
                const ImRect tail(ImVec2(box.Max.x - tailWidth, box.Min.y), box.Max);
                const float headEnd = tail.Min.x - ImGui::CalcTextSize(" ").x;
                ImGui::RenderTextEllipsis(draw, box.Min, ImVec2(headEnd, box.Max.y), headEnd, headEnd, cut.head.data(),
                                          cut.head.data() + cut.head.size(), nullptr);
                draw->AddText(tail.Min, ImGui::GetColorU32(ImGuiCol_Text), cut.tail.data(), tailEnd);
                // The sentence kept whole is an item of its own, so the automation reads where it shows.
                const ImGuiID tailId = ImGui::GetID("##statusTail");
                if (ImGui::ItemAdd(tail, tailId, nullptr, ImGuiItemFlags_NoNav))
                    IMGUI_TEST_ENGINE_ITEM_INFO(tailId, std::string(cut.tail).c_str(), 0);
            }
        }
    }
    ui::TitleStrip strip;
    strip.title = windowTitle(app.project.projectName);
    strip.maximised = app.window && glfwGetWindowAttrib(app.window, GLFW_MAXIMIZED);
    strip.minimise = [this] {
        if (app.window) glfwIconifyWindow(app.window);
    };
    strip.maximiseOrRestore = [this] {
        if (!app.window) return;
        if (glfwGetWindowAttrib(app.window, GLFW_MAXIMIZED))
            glfwRestoreWindow(app.window);
        else
            glfwMaximizeWindow(app.window);
    };
    strip.close = [this] { app.project.quitRequested = true; };
    captionBand = ui::drawTitleStrip(strip, std::max(menusEnd, ImGui::GetCursorPosX()));
    ImGui::EndMainMenuBar();
}

}  // namespace zelt
