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
    if (dockCountdown > 0) {
        --dockCountdown;
        if (dockCountdown == 0) dockLines.clear();
    }
    bool running = shared.vrRunning.load() != 0;
    if (running && !loop.vrWasRunning) setPanelShown("VR mirror", true);
    loop.vrWasRunning = running;
    vrRunning = running;
    // Publishing the desktop state to the VR session and landing the 3D view's own jobs: shared scene state and
    // 3D view subsystems.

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
    drawMainMenu();
    drawDockedPanels();
    takeDroppedFiles();
    drawProjectInfoDialog();
    drawGuiColoursWindow();
    drawModalDialogs();
    ui::drawMessageModals();
}

void App::handleGlobalKeys()
{
    using ui::Key;
    const ImGuiIO& io = ImGui::GetIO();
    bool ctrl = io.KeyCtrl, alt = io.KeyAlt, shift = io.KeyShift;

    if (drafting.acadFKeys && !ctrl && !alt) {
        if (ui::isKeyPressed(Key::F2)) drafting.historyOpen = !drafting.historyOpen;
        if (ui::isKeyPressed(Key::F3) && !drafting.blenderKeys) shared.setStatus(toggleObjectSnaps(snaps));
        if (ui::isKeyPressed(Key::F8)) shared.setStatus(toggleDraftingSwitch(drafting.orthoOn, "Ortho (F8)"));
        if (ui::isKeyPressed(Key::F10)) shared.setStatus(toggleDraftingSwitch(drafting.polarOn, "Polar tracking (F10)"));
        if (ui::isKeyPressed(Key::F11))
            shared.setStatus(toggleDraftingSwitch(drafting.otrackOn, "Object snap tracking (F11)"));
        if (ui::isKeyPressed(Key::F12)) shared.setStatus(toggleDraftingSwitch(drafting.dynOn, "Dynamic input (F12)"));
        // Saving "zelta_drafting.txt" after a switch belongs to the command framework.
    }

    // While a drafting command runs, typed keys belong to the command line.
    if (drafting.commandRunning && !ctrl) ImGui::GetIO().WantCaptureKeyboard = true;
    if (io.WantCaptureKeyboard) return;

    for (Key k : {Key::Up, Key::Down, Key::Left, Key::Right, Key::B, Key::A}) {
        if (!ui::isKeyPressed(k)) continue;
        if (loop.sequence.press(k, ImGui::GetTime())) {
            startSplash();
            loop.pictureUp = true;
            loop.pictureFrame = ImGui::GetFrameCount();
            shared.setStatus("Up, up, down, down, left, right, left, right, B, A -- press anything to put it away.");
        }
    }

    if (!ctrl && !alt && !drafting.acadFKeys) {
        for (int i = 0; i < kSnapKinds; ++i) {
            const SnapKind& kind = snapKinds()[std::size_t(i)];
            if (kind.key == Key::None) continue;
            if (drafting.blenderKeys && (kind.key == Key::F3 || kind.key == Key::F9)) continue;
            if (ui::isKeyPressed(kind.key)) shared.setStatus(toggleSnapKind(snaps, i));
        }
        if (ui::isKeyPressed(Key::F10)) shared.setStatus(toggleSnapSuspension(snaps));
    }
    if (ctrl && !alt && ui::isKeyPressed(Key::S)) (shift ? saveAsRequested : saveRequested) = true;
    // The section slab keys, the numpad panel keys, saved layouts, undo/redo and Delete act on the subsystems
    // that own them (section slab, UI framework, 3D view) and join here in that order.

    // Escape, left to a running command first (the 3D view's tools join this test with the view).
    if (ui::isKeyPressed(Key::Escape) && !drafting.commandRunning) {
        // The view's own selections (elements, faces, surface points, surfaces) are cleared here with the view.
        std::lock_guard lock(shared.editMutex);
        if (!shared.selectedLines.empty()) {
            shared.selectedLines.clear();
            shared.editCounter.fetch_add(1);
        }
    }
}

void App::carryOutVrRequests()
{
    if (current) {
        // One selection byte per point of the current cloud, whatever the cloud became since the last frame.
        std::lock_guard lock(shared.pointSelectionMutex);
        if (shared.pointSelectionMask.size() != current->points.size()) {
            shared.pointSelectionMask.assign(current->points.size(), 0);
            shared.selectedPointCount = 0;
            ++shared.selectionGeneration;
        }
    }
    carryOutPlaneRequests();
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

void App::drawModalDialogs()
{
    if (quitRequested) {
        quitRequested = false;
        if (!hasUnsavedChanges())
            requestClose();
        else
            ImGui::OpenPopup("Exit ZELTA?##exit");
    }
    if (ImGui::BeginPopupModal("Exit ZELTA?##exit", nullptr, ImGuiWindowFlags_AlwaysAutoResize)) {
        ImGui::TextUnformatted("Quit ZELTA? Unsaved changes will be lost.");
        if (ImGui::Button("Quit")) {
            ImGui::CloseCurrentPopup();
            requestClose();
        }
        ImGui::SameLine();
        if (ImGui::Button("Cancel")) ImGui::CloseCurrentPopup();
        ImGui::EndPopup();
    }
}

}  // namespace zelt
