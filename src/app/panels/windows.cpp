// The panel registry and the panel windows of the shell: every panel is drawn between beginPanel and endPanel,
// docked ones as tabs of the dock space, the others floating inside the main window; the program's imgui.ini
// section is applied on the first frame and fed every frame.
#include "app/app.h"
#include "app/clouds/list.h"
#include "app/drafting/command_host.h"
#include "app/exchange/mesh_exchange.h"
#include "app/geofeat/part.h"
#include "app/objects/object_panels.h"
#include "app/panels/docked/desk_panels.h"
#include "app/panels/host.h"
#include "app/panels/overlay.h"
#include "app/project/flow.h"
#include "app/surfaces/part.h"

#include "ui/panel_window.h"
#include "ui/panels_ini.h"
#include "ui/skin.h"

#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>
#include <cstring>

namespace zelt {
namespace {

// The 24 panels of the registry, in registry order (also the order of the panel visibility text).
const char* const kRegistry[] = {"Open",          "View VR",          "View 3D",      "Draw / Edit",
                                 "Surfaces",      "Work plane",       "Point cloud edit", "Controls",
                                 "Section",       "Layers",           "Registration", "Control points",
                                 "Properties",    "Command line",     "Geometric features", "Scan grid",
                                 "Outliner",      "Autosave",         "Beta tools",   "Debug options",
                                 "Spectator 3D",  "VR mirror",        "Blender link", "Phone link"};

// Floating panels whose content asks for a first size other than the floating default (used once, when the
// settings file knows no size for them yet).
struct FirstPanelSize {
    const char* panel;
    float width, height;
};
// A height of 0 fits the window to its contents.
constexpr FirstPanelSize kFirstPanelSizes[] = {
    {"Autosave", 470, 560}, {"Surfaces", 470, 780}, {"Outliner", 360, 520}, {"Blender link", 470, 0}};

// Panels that open as a tab beside Properties the first time they are shown (no window of theirs was ever laid
// out): Surfaces' rows want the width of the dock's column, and floating it would cover the view or the tabs.
constexpr const char* kDockedOnFirstShow[] = {"Surfaces"};

bool neverLaidOut(const std::string& name)
{
    return ImGui::FindWindowByName(name.c_str()) == nullptr && ImGui::FindWindowSettings(ImHashStr(name.c_str())) == nullptr;
}

}  // namespace

void PanelHost::registerAllPanels()
{
    for (const char* name : kRegistry) {
        bool known = false;
        for (const auto& [n, shown] : panels) known |= n == name;
        if (!known) panels.emplace_back(name, false);
    }
    // The panels the parts below draw.
    panelContents["Command line"] = [this] { app.commands.drawCommandLine(); };
    panelContents["Point cloud edit"] = [this] { app.cloudList.drawPointCloudEdit(); };
    panelContents["Open"] = [this] { app.cloudList.drawOpenDialog(); };
    panelContents["Geometric features"] = [this] { app.geoFeatures.drawGeometricFeatures(); };
    panelContents["Surfaces"] = [this] { app.surfacesPanel.drawSurfaces(); };
    panelContents["Blender link"] = [this] { app.exchange.blender.drawWindow(); };
    panelContents["Autosave"] = [this] { app.project.drawAutosavePanel(); };
    panelContents["Outliner"] = [this] { app.objectPanels.drawOutliner(); };
    app.deskPanels.registerPanels();
}

void PanelHost::panelFlags(std::vector<ui::PanelRef>& out)
{
    out.clear();
    for (const char* name : kRegistry)
        for (auto& [n, shown] : panels)
            if (n == name) {
                out.push_back({name, &shown});
                break;
            }
}

std::string PanelHost::panelVisibilityString()
{
    std::vector<ui::PanelRef> rows;
    panelFlags(rows);
    std::string out;
    // A command line shown only while a command is typed is not one the user chose to keep.
    for (const ui::PanelRef& row : rows) {
        const bool kept = *row.shown && !(app.overlay.commandLineAuto && std::strcmp(row.name, "Command line") == 0);
        out += std::string(row.name) + (kept ? "=1;" : "=0;");
    }
    return out;
}

void PanelHost::applyPanelVisibility(const std::string& text)
{
    std::vector<ui::PanelRef> rows;
    panelFlags(rows);
    for (const ui::PanelRef& row : rows) {
        const std::string key = std::string(row.name) + "=";
        std::size_t at = 0;
        while ((at = text.find(key, at)) != std::string::npos) {
            if (at == 0 || text[at - 1] == ';') break;
            at += key.size();
        }
        if (at == std::string::npos) continue;
        const std::size_t value = at + key.size();
        if (value < text.size()) *row.shown = text[value] == '1';
    }
}

void PanelHost::setSkin(int skin)
{
    if (skin < ui::kSkinNewLook || skin > ui::kSkinStudio) return;
    const int before = ui::skinState().skin;
    if (before == ui::kSkinStudio && skin != before) leaveStudio();
    // Entered with the panels over the view, the studio skin later brings back the docked layout, not the
    // floating one.
    const bool enteringOverOverlay = skin == ui::kSkinStudio && skin != before && app.overlay.on;
    if (enteringOverOverlay) app.overlay.switchOffQuietly();
    ui::skinState().skin = skin;
    ui::applySkin(skin);
    if (enteringOverOverlay)
        enterStudio(workspaces.overlayIni, workspaces.overlayFlags);
    else if (skin == ui::kSkinStudio && skin != before)
        enterStudio();
    skinSaved = true;
    if (ImGui::GetCurrentContext()) ImGui::MarkIniSettingsDirty();
}

void PanelHost::applyStagedIniValues()
{
    const ui::PanelsIniValues& staged = ui::panelsIni().staged;
    if (staged.workspace >= -1 && staged.workspace <= 6 && staged.skin >= 0) currentWorkspace = staged.workspace;
    if (staged.twoColumns >= 0) twoToolColumns = staged.twoColumns != 0;
    if (staged.taskBar >= 0) taskBarShown = staged.taskBar != 0;
    if (staged.optionsBar >= 0) optionsBarShown = staged.optionsBar != 0;
    if (staged.skin >= ui::kSkinNewLook && staged.skin <= ui::kSkinStudio) {
        ui::skinState().skin = staged.skin;
        ui::applySkin(staged.skin);
        skinSaved = true;
    }
    if (staged.overlay == 1) {
        app.overlay.on = true;
        ui::panelChrome().overlay = true;
    }
    if ((ui::skinState().skin == ui::kSkinStudio || staged.overlay == 1) && !staged.panelVisibility.empty())
        applyPanelVisibility(staged.panelVisibility);
}

void PanelHost::publishStudioState()
{
    ui::PanelsIniValues& c = ui::panelsIni().current;
    c.skin = ui::skinState().skin;
    c.workspace = currentWorkspace;
    c.twoColumns = twoToolColumns ? 1 : 0;
    c.taskBar = taskBarShown ? 1 : 0;
    c.optionsBar = optionsBarShown ? 1 : 0;
    c.overlay = app.overlay.on ? 1 : 0;
    const bool keepVisibility = ui::skinState().skin == ui::kSkinStudio || app.overlay.on;
    std::string visibility = keepVisibility ? panelVisibilityString() : std::string();
    // The writer runs when the library saves; a change of the panel set alone must also reach the file.
    if (visibility != c.panelVisibility && ImGui::GetCurrentContext()) ImGui::MarkIniSettingsDirty();
    c.panelVisibility = std::move(visibility);
}

void PanelHost::drawPanel(const std::string& name)
{
    auto it = panelContents.find(name);
    bool* shown = nullptr;
    for (auto& [n, s] : panels)
        if (n == name) shown = &s;
    const char* docked = ui::dockedPanelBeingDrawn();
    const bool floating = (!shown || *shown) && !(docked && name == docked);  // a window of its own is begun
    for (const FirstPanelSize& first : kFirstPanelSizes)
        if (floating && name == first.panel)
            ImGui::SetNextWindowSize(ImVec2(first.width, first.height), ImGuiCond_FirstUseEver);
    if (ui::beginPanel(name.c_str(), shown)) {
        if (it != panelContents.end() && it->second)
            it->second();
        else
            ImGui::TextDisabled("%s", name.c_str());  // a panel whose subsystem is not built yet
    }
    ui::endPanel();
}

void PanelHost::drawFloatingPanels()
{
    // Registered panels with contents that sit in no dock region or group float inside the main window.
    for (auto& [name, shown] : panels) {
        if (!shown || dock.layout().holdsPanel(name)) continue;
        auto it = panelContents.find(name);
        if (it == panelContents.end() || !it->second) continue;
        const int beside = dock.layout().regionIndexOf("Properties");
        if (beside >= 0 && neverLaidOut(name) &&
            std::find(std::begin(kDockedOnFirstShow), std::end(kDockedOnFirstShow), name) != std::end(kDockedOnFirstShow)) {
            // Drawn from the next frame on as the region's front tab.
            dock.layout().dock(name, dock.layout().regions[std::size_t(beside)].id);
            dock.focusPanel(name);
            continue;
        }
        drawPanel(name);
    }
}

}  // namespace zelt
