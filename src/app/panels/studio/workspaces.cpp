// Workspaces of the studio skin: switching stores how the workspace being left was arranged and brings the next
// one back as it was left, else as the user's default, else as built in; the file beside the executable keeps
// all of it (temp name, then rename, so a failed write never loses the stored layouts).
#include "app/app.h"
#include "app/panels/host.h"
#include "app/panels/overlay.h"
#include "scene/vr_shared.h"
#include "platform/atomic_file.h"
#include "platform/file.h"
#include "ui/panel_window.h"
#include "ui/tool_icons.h"

#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>
#include <cstdio>
#include <system_error>

namespace zelt {
namespace {

// Carries out requests to switch, reset or redefine a workspace and keeps each one's arrangement
// as settings text plus panel flags. Picking a workspace in the menu only sets request fields;
// switchWorkspace consumes them, storing what is on screen before it brings up the next
// arrangement. A stored layout is not loaded there but left in pendingLayoutIni with a countdown,
// while a built-in one goes into the dock at once. While a named layout is on screen
// (layouts.current at 0 or above), it must not be stored as the state of a workspace. isWorkspace
// guards the index into the state arrays.
bool isWorkspace(int i) { return i >= 0 && i < ui::kWorkspaceCount; }

}  // namespace

void PanelHost::loadWorkspaces()
{
    std::error_code ec;
    if (!std::filesystem::exists(workspacesPath, ec)) return;
    std::string text, error;
    if (!platform::readWholeFile(workspacesPath, text, error)) {
        std::fprintf(stderr, "[ui] %s\n", error.c_str());
        return;
    }
    // Parsed into a copy, so a text that fails to parse leaves the live workspaces as they are,
    // and fields the parser does not set keep their present values.
    ui::WorkspacesFile read = workspaces;
    read.current = currentWorkspace;
    if (!ui::parseWorkspaces(text, read)) return;
    workspaces = std::move(read);
    currentWorkspace = workspaces.current;
}

bool PanelHost::saveWorkspaces()
{
    workspaces.current = currentWorkspace;
    std::string error;
    if (!platform::replaceFileAtomically(workspacesPath, ui::formatWorkspaces(workspaces), error,
                                         platform::processTempSuffix())) {
        std::fprintf(stderr, "[ui] %s\n", error.c_str());
        return false;
    }
    return true;
}

void PanelHost::layOutWorkspace(int index)
{
    // Starts from nothing shown, so a panel missing from the built-in layout ends up hidden.
    for (auto& [name, shown] : panels) shown = false;
    std::vector<std::string> shownPanels;
    dock.layout() = ui::workspaceDockLayout(index, shownPanels);
    for (const std::string& name : shownPanels) setPanelShown(name, true);
    dock.reselectTabs();
    dock.focusPanel("Spectator 3D");
}

// Takes a snapshot of the screen, so call it before the overlay is switched off or another layout
// is applied. An index outside the range is ignored.
void PanelHost::storeWorkspace(int index, bool asDefault)
{
    if (!isWorkspace(index)) return;
    ui::WorkspaceState& s = (asDefault ? workspaces.defaults : workspaces.states)[std::size_t(index)];
    s.ini = currentUiSettingsText();
    s.flags = panelVisibilityString();
    s.over = app.overlay.on;
    // With the panels over the view, ini describes that floating arrangement, so the docked one to
    // return to is kept beside it.
    s.docked = app.overlay.on ? workspaces.overlayIni : std::string();
}

void PanelHost::restoreWorkspace(int index, bool fromDefault)
{
    if (!isWorkspace(index)) return;
    const ui::WorkspaceState& s = (fromDefault ? workspaces.defaults : workspaces.states)[std::size_t(index)];
    // Loaded before the second frame from now, never inside a frame.
    pendingLayoutIni = s.ini;
    layoutCountdown = 2;
    if (!s.flags.empty()) applyPanelVisibility(s.flags);
    // Nothing here turns the overlay off for a state stored docked: switchWorkspace has done so
    // before the call.
    if (s.over) {
        app.overlay.switchOffQuietly();
        app.overlay.on = true;
        ui::panelChrome().overlay = true;
        workspaces.overlayIni = s.docked.empty() ? s.ini : s.docked;
        workspaces.overlayFlags = s.flags;
    }
}

void PanelHost::switchWorkspace()
{
    if (requestedWorkspace != -1) {
        const int n = std::clamp(requestedWorkspace, 0, ui::kWorkspaceMinimal);
        const bool reset = resetRequested;
        requestedWorkspace = -1;
        resetRequested = false;
        const bool named = layouts.current >= 0;
        // Picking the workspace already on screen rearranges nothing unless a named layout covers
        // it or a reset was asked for.
        if (n != currentWorkspace || named || reset) {
            // Minimal is always rebuilt from its built-in layout, so it is never stored.
            if (currentWorkspace >= 0 && currentWorkspace < ui::kWorkspaceMinimal && !named)
                storeWorkspace(currentWorkspace, false);
            app.overlay.switchOffQuietly();
            // Comes after the store above, which would otherwise fill the state again. With
            // workspace 2 and no default, both ini texts are then empty and the built-in layout is
            // used; with a default, that one comes back.
            if (reset) workspaces.states[std::size_t(n)] = {};
            if (n == ui::kWorkspaceMinimal) {
                layOutWorkspace(n);
                app.overlay.setPanelsOverlay(true);
            }
            else if (!workspaces.states[std::size_t(n)].ini.empty())
                restoreWorkspace(n, false);
            else if (!workspaces.defaults[std::size_t(n)].ini.empty())
                restoreWorkspace(n, true);
            else
                layOutWorkspace(n);
        }
        currentWorkspace = n;
        workspaces.overlaySaved.clear();
        if (named) {
            layouts.current = -1;
            saveLayouts();
        }
        saveWorkspaces();
        if (ImGui::GetCurrentContext()) ImGui::MarkIniSettingsDirty();
        app.shared.setStatus(std::string("Workspace: ") + ui::workspaceName(n) + (reset ? " (reset)" : ""));
    }
    if (isWorkspace(setDefaultRequest)) {
        const int i = setDefaultRequest;
        setDefaultRequest = -1;
        storeWorkspace(i, true);
        saveWorkspaces();
        app.shared.setStatus(std::string("This layout is now the default of ") + ui::workspaceName(i) +
                             " -- Reset puts it back");
    }
    if (isWorkspace(forgetDefaultRequest)) {
        const int i = forgetDefaultRequest;
        forgetDefaultRequest = -1;
        workspaces.defaults[std::size_t(i)] = {};
        // The switch block has already run in this call, so the reset happens in the next one;
        // with the default gone it ends in layOutWorkspace.
        requestedWorkspace = i;
        resetRequested = true;
        saveWorkspaces();
    }
    app.overlay.workspaceStep();
}

void PanelHost::enterStudio(const std::string& ini, const std::string& flags)
{
    workspaces.prevIni = ini.empty() ? currentUiSettingsText() : ini;
    // The present flags are captured only when neither text was given. An ini passed without flags
    // leaves them empty, and leaveStudio then changes no panel's visibility.
    workspaces.prevFlags = ini.empty() && flags.empty() ? panelVisibilityString() : flags;
    // The workspace the user was in comes back; with none, Minimal: the view alone, the panels over it. A first
    // run keeps the docked layout it starts with, where every panel is one click away.
    if (isWorkspace(currentWorkspace))
        requestedWorkspace = currentWorkspace;
    else if (!firstRunStudio)
        requestedWorkspace = ui::kWorkspaceMinimal;
    // The arrangement on screen still belongs to the skin being left. Marking it custom keeps
    // switchWorkspace from storing it into a workspace and makes the request count as a change.
    currentWorkspace = ui::kWorkspaceCustom;
    saveWorkspaces();
}

void PanelHost::leaveStudio()
{
    // Stored first, while the overlay state can still be read; a named layout on screen is not
    // written into the workspace.
    if (isWorkspace(currentWorkspace) && layouts.current < 0) storeWorkspace(currentWorkspace, false);
    app.overlay.switchOffQuietly();
    if (!workspaces.prevIni.empty()) {
        pendingLayoutIni = workspaces.prevIni;
        layoutCountdown = 2;
        applyPanelVisibility(workspaces.prevFlags);
    }
    saveWorkspaces();
}

float PanelHost::workspaceButtonWidth() const
{
    const ImGuiStyle& style = ImGui::GetStyle();
    const float frame = ImGui::GetFrameHeight();
    // Must match what drawWorkspaceButton draws: text 80, padding 4 and frame height 20 give 108,
    // and the fold button with its gap of 8 makes 136.
    const float button = ImGui::CalcTextSize(workspaceLabel().c_str()).x + 2 * style.FramePadding.x + frame;
    return app.overlay.on ? button : button + frame + 8;  // the fold button while the panels are docked
}

std::string PanelHost::workspaceLabel() const
{
    // An index past the end of the list falls through to the workspace name instead of reading
    // outside it.
    if (layouts.current >= 0 && std::size_t(layouts.current) < layouts.layouts.size())
        return layouts.layouts[std::size_t(layouts.current)].name;
    return ui::workspaceName(currentWorkspace);
}

void PanelHost::drawWorkspaceButton()
{
    const std::string label = workspaceLabel();
    const ImGuiStyle& style = ImGui::GetStyle();
    const float width = ImGui::CalcTextSize(label.c_str()).x + style.FramePadding.x * 2 + ImGui::GetFrameHeight();
    const std::string id = label + "##studioWsBtn";
    if (ImGui::Button(id.c_str(), ImVec2(width, 0))) ImGui::OpenPopup("##studioWs");
    // Read now, as the fold button drawn later becomes the last item, and the popup position still
    // needs this button's corner.
    const ImVec2 lo = ImGui::GetItemRectMin(), hi = ImGui::GetItemRectMax();
    {
        // The chevron that says the button opens a list.
        const float h = ImGui::GetFrameHeight();
        ui::drawToolIcon(ImGui::GetWindowDrawList(), 76, ImVec2(hi.x - 0.45f * h, lo.y + 0.5f * h), 0.5f * h,
                         ImGui::GetColorU32(ImGuiCol_Text));
    }
    if (ImGui::IsItemHovered()) ImGui::SetTooltip("Workspace: the panels laid out for one kind of work");
    if (!app.overlay.on) {
        ImGui::SameLine(0, 8);
        if (ui::toolIconButton("##studioFold", 57, ImGui::GetFrameHeight(), false,
                               "Panels over the 3D view: the view takes the whole window (Shift+Tab)", false, 0))
            app.overlay.toggleRequest = true;
    }
    // The pivot of (1, 0) lines up the popup's right edge with the button's, 4 below it, so the
    // list extends to the left.
    ImGui::SetNextWindowPos(ImVec2(hi.x, hi.y + 4), ImGuiCond_Always, ImVec2(1, 0));
    if (!ImGui::BeginPopup("##studioWs")) return;
    const bool named = layouts.current >= 0;
    ImGui::TextDisabled("Workspaces");
    for (int i : {6, 0, 1, 2, 3, 4, 5}) {
        if (ImGui::MenuItem(ui::workspaceName(i), nullptr, currentWorkspace == i && !named)) requestedWorkspace = i;
        if (i == ui::kWorkspaceMinimal && ImGui::IsItemHovered())
            ImGui::SetTooltip("The 3D view alone: every panel from the column of icons on the right");
    }
    ImGui::Separator();
    if (ImGui::MenuItem(("Reset " + label).c_str(), nullptr, false, isWorkspace(currentWorkspace) || named)) {
        if (named) {
            applyLayout(layouts.current);
        } else {
            // Asking for the current workspace alone would change nothing; the reset flag is what
            // makes switchWorkspace rebuild it.
            requestedWorkspace = currentWorkspace;
            resetRequested = true;
        }
    }
    if (ImGui::IsItemHovered())
        ImGui::SetTooltip("Puts this workspace back to its default -- yours, if you set one, else ZELTA's -- "
                          "forgetting how you left it");
    // Minimal is left out since switchWorkspace never looks up a default for it.
    if (isWorkspace(currentWorkspace) && currentWorkspace != ui::kWorkspaceMinimal && !named) {
        if (ImGui::MenuItem(("Set as the default of " + label).c_str())) setDefaultRequest = currentWorkspace;
        if (ImGui::IsItemHovered())
            ImGui::SetTooltip("What is on screen now becomes this workspace's default: Reset puts it back from then on");
        if (!workspaces.defaults[std::size_t(currentWorkspace)].ini.empty()) {
            if (ImGui::MenuItem(("Back to ZELTA's default of " + label).c_str())) forgetDefaultRequest = currentWorkspace;
            if (ImGui::IsItemHovered())
                ImGui::SetTooltip("Forgets the default you set and lays the workspace out as ZELTA has it");
        }
    }
    if (ImGui::MenuItem("Save as workspace...")) layoutNameDialog.request = true;
    if (ImGui::IsItemHovered())
        ImGui::SetTooltip("Gives what is on screen now a name of its own: it joins this list (and View > Layouts), "
                          "with a Reset that puts it back as saved");
    if (!layouts.layouts.empty()) {
        ImGui::Separator();
        ImGui::TextDisabled("Yours (View > Layouts)");
        for (std::size_t k = 0; k < layouts.layouts.size(); ++k) {
            if (!ImGui::MenuItem(layouts.layouts[k].name.c_str(), nullptr, int(k) == layouts.current)) continue;
            // applyLayout is called directly, without switchWorkspace, so the workspace being left
            // is stored here first. Minimal falls outside the range and is skipped.
            if (currentWorkspace >= 0 && currentWorkspace < ui::kWorkspaceMinimal) {
                ui::WorkspaceState& s = workspaces.states[std::size_t(currentWorkspace)];
                s.ini = currentUiSettingsText();
                s.flags = panelVisibilityString();
                saveWorkspaces();
            }
            currentWorkspace = ui::kWorkspaceCustom;
            applyLayout(int(k));
        }
    }
    ImGui::EndPopup();
}

}  // namespace zelt
