// Panels over the 3D view: switching the mode on and off, the groups' places, the panels that join them, the
// stray panels docked again afterwards, the command-line strip and the margin the groups take from the view.
#include "app/panels/overlay.h"

#include "app/app.h"
#include "app/common/command_service.h"
#include "ui/keys.h"
#include "app/document/document.h"
#include "app/panels/host.h"
#include "cad/cad_console.h"
#include "scene/undo_stack.h"
#include "scene/vr_shared.h"
#include "ui/dock_space.h"
#include "ui/panel_window.h"
#include "ui/skin.h"

#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>

namespace zelt {
namespace {

// The result is in screen coordinates. Dock groups store their place relative to the main
// viewport, so callers subtract or add vp->Pos when they pass between the two.
ui::PixelRect buildWorkArea()
{
    // The bars begun this frame have already taken their part; the public work area learns of them next frame.
    const ImRect work = static_cast<ImGuiViewportP*>(ImGui::GetMainViewport())->GetBuildWorkRect();
    return {work.Min.x, work.Min.y, work.GetWidth(), work.GetHeight()};
}

// The registry rows that may join a group, in registry order.
std::vector<ui::PanelRef> groupablePanels(PanelHost& host)
{
    // Each row carries a pointer to its panel's shown flag, so *row.shown read later gives the
    // flag's value at that moment, not at the time the list was built.
    std::vector<ui::PanelRef> rows, out;
    host.panelFlags(rows);
    for (const ui::PanelRef& row : rows)
        if (!ui::staysOutOfGroups(row.name)) out.push_back(row);
    return out;
}

// A panel floating on its own (in no region and no group) drawn in the last frame.
ImGuiWindow* loneWindowDrawn(const ui::DockLayout& layout, const char* name)
{
    if (layout.holdsPanel(name)) return nullptr;
    ImGuiWindow* window = ImGui::FindWindowByName(name);
    return window && window->WasActive ? window : nullptr;
}

// Looks for the panel's section header in a settings text. The closing bracket in the key keeps
// "Layers" from matching "[Window][Layers 2]", and a hit counts only at the start of the text or
// right after a line break. A hit in mid-line moves the search on by one character.
bool iniHasWindow(const std::string& text, const std::string& name)
{
    const std::string key = "[Window][" + name + "]";
    for (std::size_t at = text.find(key); at != std::string::npos; at = text.find(key, at + 1))
        if (at == 0 || text[at - 1] == '\n') return true;
    return false;
}

}  // namespace

std::string currentUiSettingsText()
{
    if (!ImGui::GetCurrentContext()) return {};
    std::size_t size = 0;
    // ImGui owns this buffer and reuses it at the next save, so the text is copied out before
    // returning.
    const char* ini = ImGui::SaveIniSettingsToMemory(&size);
    return ini ? std::string(ini, size) : std::string();
}

// The binding lasts as long as this object. The destructor still calls app.overlayService, so that
// member has to outlive the overlay.
PanelsOverlay::PanelsOverlay(App& owner) : app(owner) { app.overlayService.bind(*this); }
PanelsOverlay::~PanelsOverlay() { app.overlayService.unbind(*this); }

// Leaves countdown and restoring as they are. A pending completion of the floating layout then
// finds the mode off in workspaceStep and does nothing.
void PanelsOverlay::switchOffQuietly()
{
    on = false;
    ui::panelChrome().overlay = false;
    nodes[0].clear();
    nodes[1].clear();
}

// railShown is true from setPanelsOverlay, where the mode has only just been set, and false from
// barsStep, where drawOverlayRail has already taken its strip out of the build work area.
void PanelsOverlay::computeOverlayRects(bool railShown)
{
    const ui::OverlayGeometry g =
        ui::overlayGeometry(buildWorkArea(), railShown, railIconFit, app.panelHost.panelShown("Command line"),
                            ImGui::GetFrameHeight(), ImGui::GetTextLineHeightWithSpacing(), bottomReserve);
    rects[0] = g.left;
    rects[1] = g.right;
    commandLineHeight = g.commandLineHeight;
}

// Records the group's fixed id and places it at its home rectangle, made relative to the viewport:
// with the viewport at x 100, a rectangle at x 110 is stored as 10. rects must be filled first by
// computeOverlayRects.
int PanelsOverlay::makeOverlayNode(int group)
{
    const ImGuiViewport* vp = ImGui::GetMainViewport();
    const ui::PixelRect& r = rects[group];
    nodes[group] = kGroupIds[group];
    return app.panelHost.dock.layout().placeGroup(nodes[group], r.x - vp->Pos.x, r.y - vp->Pos.y, r.w, r.h);
}

// Enters the mode in one of two ways. With fresh set or no saved floating layout, the groups are
// built here at once. Otherwise the saved text is handed to the frame loop, and a later fix-up
// adds the panels that text does not know.
void PanelsOverlay::setPanelsOverlay(bool fresh)
{
    PanelHost& host = app.panelHost;
    ui::WorkspacesFile& ws = host.workspaces;
    // Taken before anything below touches the layout, because dockPanelsBack loads this text to
    // restore the docks.
    ws.overlayIni = currentUiSettingsText();
    ws.overlayFlags = host.panelVisibilityString();
    on = true;
    ui::panelChrome().overlay = true;
    computeOverlayRects(true);
    nodes[0].clear();
    nodes[1].clear();
    if (fresh || ws.overlaySaved.empty()) {
        // The dock space holds the view alone; every shown panel joins its group, in registry order.
        ui::DockLayout& layout = host.dock.layout();
        layout.regions.clear();
        layout.groups.clear();
        layout.regions.push_back(ui::DockRegion{"centre", ui::DockRect{}, {"Spectator 3D", "VR mirror"}, 0});
        const std::vector<ui::PanelRef> rows = groupablePanels(host);
        for (int group = 0; group < 2; ++group) {
            bool made = false;
            for (const ui::PanelRef& row : rows) {
                if (!*row.shown || ui::isRightGroupPanel(row.name) != (group == 1)) continue;
                // The group is made when its first shown panel turns up, so a side with nothing to
                // show gets no empty group.
                if (!made) makeOverlayNode(group);
                made = true;
                layout.dockInGroup(row.name, nodes[group]);
            }
        }
        host.dock.reselectTabs();
    } else {
        loadLayoutLater(ws.overlaySaved);
        fixUpLater(true);
    }
    switched("Panels over the 3D view -- the icons on the right show and hide them; Shift+Tab puts the panels back "
             "in their docks");
}

// The guard matters: a second call with the mode already off would store the docked layout as
// overlaySaved and lose the floating one.
void PanelsOverlay::dockPanelsBack()
{
    if (!on) return;
    PanelHost& host = app.panelHost;
    ui::WorkspacesFile& ws = host.workspaces;
    // The floating layout is captured while it is still in place, for the next
    // setPanelsOverlay(false).
    ws.overlaySaved = currentUiSettingsText();
    switchOffQuietly();
    if (!ws.overlayIni.empty()) loadLayoutLater(ws.overlayIni);
    // Without a docked layout to return to the groups' panels are docked beside the view all the same: the user
    // asked for the panels in their docks.
    fixUpLater(false);
    switched("Panels back in their docks");
}

// A second call before the load replaces the waiting text and restarts the count.
void PanelsOverlay::loadLayoutLater(const std::string& text)
{
    app.panelHost.pendingLayoutIni = text;
    app.panelHost.layoutCountdown = 2;  // the frame loop loads it two frames on
}

// Started by the toggle in workspaceStep, the count drops to 3 in that same call, then to 2 and 1,
// and the fix-up runs three frames after the toggle.
void PanelsOverlay::fixUpLater(bool completeFloatingLayout)
{
    countdown = 4;  // two frames after the layout text has been loaded
    restoring = completeFloatingLayout;
}

// Call it after overlayIni or overlaySaved has been filled, so that the workspaces file is written
// with the new text.
void PanelsOverlay::switched(const std::string& status)
{
    app.panelHost.saveWorkspaces();
    ImGui::MarkIniSettingsDirty();
    app.shared.setStatus(status);
}

// Gives homeless panels a group. With a saved text, the loaded layout and that text decide who has
// a place; without one, last frame's windows and the dock model do.
void PanelsOverlay::placeOverlayPanels(const std::string* saved)
{
    PanelHost& host = app.panelHost;
    ui::DockLayout& layout = host.dock.layout();
    auto groupOf = [&](const char* name) {
        const int group = ui::isRightGroupPanel(name) ? 1 : 0;
        // The group is made again when its id is unknown here or the layout no longer has it, for
        // example after its last panel has left.
        if (nodes[group].empty() || layout.groupIndexById(nodes[group]) < 0) makeOverlayNode(group);
        return group;
    };
    for (const ui::PanelRef& row : groupablePanels(host)) {
        if (!*row.shown) continue;
        if (saved) {
            // The loaded layout knows where it put a panel; only the ones it has never seen join a group.
            // A panel in the dock space (which holds only the view now) joins its group too.
            if (layout.groupIndexOf(row.name) >= 0) continue;
            // In no group and no region, yet named in the saved text: the panel floated on its own
            // there and is left so.
            if (layout.regionIndexOf(row.name) < 0 && iniHasWindow(*saved, row.name)) continue;
        } else {
            const ui::PanelPresence presence = ui::panelPresence(row.name);
            // A panel drawn last frame already has a place, even a lone one, so one dragged out of
            // its group is not pulled back in every frame.
            if (presence.exists && presence.activeLastFrame) continue;
            if (layout.holdsPanel(row.name)) continue;
        }
        layout.dockInGroup(row.name, nodes[groupOf(row.name)]);
        ImGui::MarkIniSettingsDirty();
    }
    // Runs after the loop, since a panel just shown from the rail gets its place there. The name
    // is cleared so that the focus is given once.
    if (!focusAfterPlacing.empty()) {
        const std::string name = std::move(focusAfterPlacing);
        focusAfterPlacing.clear();
        focusPanel(name);
    }
}

// A docked panel shares a window with other tabs, so its tab is brought forward first and then the
// holding window is focused. An undocked one is a window under its own name.
void PanelsOverlay::focusPanel(const std::string& name)
{
    ui::DockSpace& dock = app.panelHost.dock;
    const ui::DockSpace::TabState tab = dock.tabState(name);
    if (tab.docked) {
        dock.focusPanel(name);
        ImGui::SetWindowFocus(tab.windowName.c_str());
    } else {
        ImGui::SetWindowFocus(name.c_str());
    }
}

// Brings groups and lone panels back into the work area, except a window being dragged at the
// moment, which is corrected once it is let go. Groups are moved in the dock model, lone panels
// through ImGui.
void PanelsOverlay::clampOverlayPanels()
{
    const ui::PixelRect work = buildWorkArea();
    const ImGuiContext& g = *GImGui;
    const ImGuiViewport* vp = ImGui::GetMainViewport();
    ui::DockLayout& layout = app.panelHost.dock.layout();
    for (ui::DockGroup& group : layout.groups) {
        const ImGuiWindow* window = ImGui::FindWindowByName(ui::dockGroupWindowName(group.id).c_str());
        if (!window || !window->WasActive || g.MovingWindow == window) continue;
        float x = vp->Pos.x + group.x, y = vp->Pos.y + group.y;
        ui::clampIntoWorkArea(x, y, group.w, work);
        group.x = x - vp->Pos.x;
        group.y = y - vp->Pos.y;
    }
    for (const ui::PanelRef& row : groupablePanels(app.panelHost)) {
        if (!*row.shown) continue;
        ImGuiWindow* window = loneWindowDrawn(layout, row.name);
        if (!window || g.MovingWindow == window) continue;
        float x = window->Pos.x, y = window->Pos.y;
        ui::clampIntoWorkArea(x, y, window->Size.x, work);
        if (x != window->Pos.x || y != window->Pos.y) ImGui::SetWindowPos(window, ImVec2(x, y));
    }
}

// Docks every shown panel that has no region into one region to the right of the view. It needs
// the view's own region and does nothing without it.
void PanelsOverlay::dockStrayPanels()
{
    ui::DockLayout& layout = app.panelHost.dock.layout();
    const int central = layout.regionIndexOf("Spectator 3D");
    if (central < 0) return;
    const ui::DockRect c = layout.regions[std::size_t(central)].rect;
    // A region counts as right of the view when its left edge lies past the view's middle: for a
    // view from 0.2 to 0.8 that is 0.5, so one starting at 0.8 qualifies and one at 0 does not.
    const float middle = (c.x0 + c.x1) / 2;
    int target = -1;
    const std::vector<ui::PanelRef> rows = groupablePanels(app.panelHost);
    for (const ui::PanelRef& row : rows) {
        if (!*row.shown) continue;
        const int r = layout.regionIndexOf(row.name);
        if (r >= 0 && r != central && layout.regions[std::size_t(r)].rect.x0 > middle) {
            target = r;
            break;
        }
    }
    bool changed = target >= 0;
    for (const ui::PanelRef& row : rows) {
        if (!*row.shown || layout.regionIndexOf(row.name) >= 0) continue;
        // The first stray splits the new region off the view, and later strays find target set and
        // join it. If "right" is taken the id becomes "right-2", then "right-3".
        if (target < 0) {
            std::string id = "right";
            for (int k = 2; layout.regionIndexById(id) >= 0; ++k) id = "right-" + std::to_string(k);
            target = layout.split(layout.regionIndexOf("Spectator 3D"), ui::SplitSide::Right, 0.24f, id);
        }
        layout.dock(row.name, layout.regions[std::size_t(target)].id);
        changed = true;
    }
    if (changed) {
        app.panelHost.dock.reselectTabs();
        ImGui::MarkIniSettingsDirty();
    }
}

// Shows the command line while it is in use, hides it again when idle, and publishes the strip as
// x, y, width and height, where width 0 means no strip. commandLineAuto is set only when this
// method did the showing, so a command line the user opened is not timed out.
void PanelsOverlay::placeCommandLine()
{
    PanelHost& host = app.panelHost;
    CadConsole& console = app.document.console;
    const double t = ImGui::GetTime();
    if (app.commandService->commandRunning() || console.inputBuffer[0] != 0 || console.focusRequest) {
        commandLineLastUse = t;
        if (!host.panelShown("Command line")) {
            host.setPanelShown("Command line", true);
            commandLineAuto = true;
        }
    }
    if (commandLineAuto) {
        const ImGuiWindow* window = ImGui::FindWindowByName("Command line");
        const ImGuiContext& g = *GImGui;
        if (window && window->WasActive) {
            const bool mouseIn = window->Rect().Contains(ImGui::GetIO().MousePos);
            const bool typing = g.NavWindow && g.NavWindow->RootWindow == window && ImGui::GetIO().WantTextInput;
            // The mouse over the strip or typing in it also counts as use. With the last use at
            // 10.0 s the strip is still there at 14.0 s and goes at the first step after that.
            if (mouseIn || typing) commandLineLastUse = t;
        }
        // Closed by other means meanwhile: the automatic state is dropped, so that a later opening
        // by hand stays.
        if (!host.panelShown("Command line")) {
            commandLineAuto = false;
        } else if (t - commandLineLastUse > 4.0) {
            host.setPanelShown("Command line", false);
            commandLineAuto = false;
        }
    }
    float* strip = ui::panelChrome().commandLine;
    if (!host.panelShown("Command line") || (!on && !commandLineAuto)) {
        strip[2] = 0;
        return;
    }
    float rect[4];
    ui::PixelRect area = buildWorkArea();
    // The strip goes inside the central view when its rectangle is known, otherwise across the
    // whole work area.
    if (ui::dockSpaceCentralRect(host.dock.id(), rect)) area = {rect[0], rect[1], rect[2], rect[3]};
    const ui::PixelRect r =
        ui::commandLinePlacement(area, ImGui::GetFrameHeight(), ImGui::GetTextLineHeightWithSpacing(), bottomReserve);
    commandLineHeight = r.h;
    strip[0] = r.x;
    strip[1] = r.y;
    strip[2] = r.w;
    strip[3] = r.h;
}

// Collects the rectangles of the groups and lone panels drawn last frame. loneWindowDrawn passes
// over panels the layout holds, so a grouped panel is not counted twice, and the two view panels
// are left out because they lie beneath.
float PanelsOverlay::overlayRightMargin(float rightEdge) const
{
    if (!on || !ImGui::GetCurrentContext()) return 0;
    std::vector<ui::PixelRect> floating;
    const ui::DockLayout& layout = app.panelHost.dock.layout();
    for (const ui::DockGroup& group : layout.groups) {
        const ImGuiWindow* window = ImGui::FindWindowByName(ui::dockGroupWindowName(group.id).c_str());
        if (window && window->WasActive) floating.push_back({window->Pos.x, window->Pos.y, window->Size.x, window->Size.y});
    }
    std::vector<ui::PanelRef> rows;
    app.panelHost.panelFlags(rows);
    for (const ui::PanelRef& row : rows) {
        if (!*row.shown || std::string_view(row.name) == "Spectator 3D" || std::string_view(row.name) == "VR mirror")
            continue;
        if (const ImGuiWindow* window = loneWindowDrawn(layout, row.name))
            floating.push_back({window->Pos.x, window->Pos.y, window->Size.x, window->Size.y});
    }
    return ui::overlayRightMargin(floating, rightEdge, ImGui::GetMainViewport()->WorkPos.y);
}

// The order matters. The rail takes its strip and may show a panel, the rectangles are then
// computed from what is left, the new panel joins its group, and the clamp comes last.
void PanelsOverlay::barsStep()
{
    const ImGuiIO& io = ImGui::GetIO();
    // Shift+Tab in a text field belongs to the field. Here the request is only noted, and
    // workspaceStep carries it out.
    if (!io.WantTextInput && io.KeyShift && !io.KeyCtrl && !io.KeyAlt && ui::isKeyPressed(ui::Key::Tab, false))
        toggleRequest = true;
    ui::panelChrome().overlay = on;
    if (!on) return;
    drawOverlayRail();
    computeOverlayRects(false);
    placeOverlayPanels(nullptr);
    clampOverlayPanels();
}

void PanelsOverlay::workspaceStep()
{
    if (toggleRequest) {
        toggleRequest = false;
        if (on)
            dockPanelsBack();
        else
            setPanelsOverlay(false);
    }
    // restoring must agree with on. If the mode was switched again while the count ran, the fix-up
    // no longer fits and is dropped.
    if (countdown > 0 && --countdown == 0) {
        if (restoring && on)
            placeOverlayPanels(&app.panelHost.workspaces.overlaySaved);
        else if (!restoring && !on)
            dockStrayPanels();
    }
    placeCommandLine();
    std::vector<std::string>& lone = app.panelHost.dock.loneTabsWithoutBar;
    lone.clear();
    if (on || ui::skinState().skin == PanelHost::kStudioSkin) lone = {"Spectator 3D", "Command line"};
}

}  // namespace zelt
