/*
 * Describes the main menu as a tree of plain entries, built from the program's facts and hooks,
 * and draws that tree with ImGui. buildMainMenu makes the tree without drawing anything, so
 * findMenuEntry can look up an entry by its path and drawMenuEntries can show the same one. A
 * missing hook or flag greys its entry instead of failing. Entries hold pointers to the caller's
 * flags, which must therefore outlive the tree. The title strip shares the menu bar: it comes
 * after the menus and needs to know where they end.
 */
#include "ui/main_menu.h"

#include <imgui.h>

#include <algorithm>
#include <cstdio>
#include <sstream>
#include <tuple>

namespace zelt::ui {
namespace {

using Kind = MenuEntry::Kind;

// An entry can be chosen when its rule holds and there is something to call, so callers pass a
// hook without checking it first.
MenuEntry item(std::string label, std::function<void()> act, bool rule = true, std::string shortcut = {},
               std::string tooltip = {})
{
    MenuEntry e;
    e.label = std::move(label);
    e.shortcut = std::move(shortcut);
    e.tooltip = std::move(tooltip);
    // Has to come before act is moved from on the next line, or the test would look at an emptied
    // function.
    e.enabled = rule && bool(act);
    e.act = std::move(act);
    return e;
}

// The tick lives in the caller's bool, which ImGui flips on a click; the function given as after
// then runs and sees the new value. It may be empty, as the flag alone decides whether the entry
// is enabled.
MenuEntry checkItem(std::string label, bool* flag, std::function<void()> after = {}, std::string shortcut = {},
                    std::string tooltip = {})
{
    MenuEntry e;
    e.label = std::move(label);
    e.shortcut = std::move(shortcut);
    e.tooltip = std::move(tooltip);
    e.check = flag;
    e.enabled = flag != nullptr;
    e.act = std::move(after);
    return e;
}

MenuEntry separator()
{
    MenuEntry e;
    e.kind = Kind::Separator;
    return e;
}

MenuEntry section(std::string title)
{
    MenuEntry e;
    e.kind = Kind::Section;
    e.label = std::move(title);
    return e;
}

MenuEntry submenu(std::string label, std::vector<MenuEntry> children, std::string tooltip = {})
{
    MenuEntry e;
    e.kind = Kind::Submenu;
    e.label = std::move(label);
    e.tooltip = std::move(tooltip);
    e.children = std::move(children);
    return e;
}

// A choice among indexes: checked when it is the current one; choosing calls `set` with it.
MenuEntry choice(std::string label, int index, int current, const std::function<void(int)>& set,
                 std::string shortcut = {})
{
    // An empty hook must be passed on as an empty function. Wrapped in the lambda it would look
    // callable, item() would enable the entry, and choosing it would throw.
    MenuEntry e = item(std::move(label), set ? std::function<void()>([set, index] { set(index); }) : nullptr, true,
                       std::move(shortcut));
    // A copy of the state, not a pointer: clicking does not move the tick, which follows when the
    // tree is built again with the new current index.
    e.checked = index == current;
    return e;
}

// Fixes the index of a hook that takes one, and keeps an empty hook empty so that item() can still
// grey the entry.
std::function<void()> bound(const std::function<void(int)>& f, int index)
{
    if (!f) return nullptr;
    return [f, index] { f(index); };
}

// The order of the pushes is the order on screen. The entries that open a window carry that
// window's flag and no action, so choosing one again closes it.
std::vector<MenuEntry> fileMenu(const MainMenuFacts& f, const MainMenuHooks& h)
{
    std::vector<MenuEntry> m;
    m.push_back(item("New", h.newInstance, true, {},
                     "Opens a new ZELTA window (a separate instance). This one keeps running -- work on two clouds "
                     "side by side."));
    m.push_back(separator());
    m.push_back(item("Open...", h.openPanel, true, {},
                     "Opens the Open panel: point clouds, projects and drawings, as many at a time as you like."));
    m.push_back(separator());
    m.push_back(item("Save project", h.save, true, "Ctrl+S",
                     "Saves straight over the project you have open. A project that has never been saved asks "
                     "where, the first time."));
    m.push_back(item("Save project as...", h.saveAs, true, "Ctrl+Shift+S",
                     "Asks where to write it, and carries on in the new file."));
    m.push_back(separator());
    m.push_back(item("Import mesh (OBJ / glTF / STL)...", h.importMesh, true, {},
                     "Meshes from other modelling programs and from photogrammetry come in as editable objects: one "
                     "object per mesh, a layer per material."));
    m.push_back(checkItem("Export mesh (OBJ / glTF / STL / PLY)...", h.meshExportOpen, {}, {},
                          "The objects (all shown, or the selected) as a mesh file, materials by layer."));
    m.push_back(checkItem("Blender link...", h.blenderLinkOpen, {}, {},
                          "Objects (and a thinned cloud) to a running Blender and back, live."));
    m.push_back(checkItem("AI assistant link (MCP)...", h.assistantLinkOpen, {}, {},
                          "Lets an AI assistant (Claude Code, the Claude desktop app) read and drive this ZELTA. Off "
                          "until you switch it on in the window."));
    m.push_back(checkItem("Phone link...", h.phoneLinkOpen, {}, {},
                          "An Android phone on the same Wi-Fi running the ZELTA Phone app becomes a 3D input device: "
                          "touchpad, tilt, aiming the cursor. Off until you switch it on in the window."));
    m.push_back(separator());
    m.push_back(item("Save as default starting project", h.saveDefault, true, {},
                     "Save the current project (drawing, planes, layers, layout) as\nthe project loaded "
                     "automatically on the next launch."));
    // Left out, not greyed, while there is no default project, so a lookup by path finds it only
    // when one exists.
    if (f.defaultProjectExists) m.push_back(item("Clear default starting project", h.clearDefault));
    m.push_back(separator());
    m.push_back(item("Quit", h.quit));
    return m;
}

// The shortcuts given here are text for the right-hand column: ImGui's MenuItem shows them but
// binds no key, so a key changed elsewhere has to be changed here as well.
std::vector<MenuEntry> editMenu(const MainMenuFacts& f, const MainMenuHooks& h)
{
    std::vector<MenuEntry> m;
    m.push_back(item("Undo", h.undo, f.undoAvailable, "Ctrl+Z"));
    m.push_back(item("Redo", h.redo, f.redoAvailable, "Ctrl+Y"));
    m.push_back(separator());
    m.push_back(item("Deselect", h.vrDeselect, f.vrRunning));
    // Needs both a running VR view and at least one selected line; Deselect above asks for the
    // running view alone.
    m.push_back(item("Delete selection", h.vrDeleteSelection, f.vrRunning && f.vrSelectedLineCount > 0, "Del"));
    m.push_back(separator());
    m.push_back(item("Search...", h.search, true, f.blenderKeys ? "Ctrl+K / F3" : "Ctrl+K",
                     "Every command, action and panel, every setting of the panels, the layers and the clouds, found "
                     "by typing part of its name. Enter runs a command or goes to a setting: its panel opens on it."));
    m.push_back(checkItem("Adjust last operation...", h.adjustLastOpen, {}, f.blenderKeys ? "F9" : "",
                          "Change the last move, rotate, scale or extrude after the fact: its distance, angle or "
                          "factor."));
    m.push_back(item("Repeat last", h.repeatLast, f.repeatAvailable, "Shift+R",
                     "The last move, rotate, scale or extrude again, on what is selected now."));
    // The numbers are what setOrient receives and what xfOrient is compared with, so they must
    // keep their meaning if the entries are reordered; the pivot list below works the same way.
    m.push_back(submenu("Transform orientation", {choice("Global", 0, f.xfOrient, h.setOrient, ","),
                                                  choice("Work plane", 1, f.xfOrient, h.setOrient),
                                                  choice("View", 2, f.xfOrient, h.setOrient),
                                                  choice("Normal", 3, f.xfOrient, h.setOrient)}));
    m.push_back(submenu("Pivot point", {choice("Median point", 0, f.xfPivot, h.setPivot, "."),
                                        choice("Bounding box centre", 1, f.xfPivot, h.setPivot),
                                        choice("3D cursor", 2, f.xfPivot, h.setPivot),
                                        choice("Active element", 3, f.xfPivot, h.setPivot),
                                        choice("Individual origins", 4, f.xfPivot, h.setPivot)}));
    m.push_back(separator());
    m.push_back(checkItem("Project info...", h.projectInfoOpen, {}, {},
                          "Client, site, job number, surveyor and notes -- saved inside the project file and stamped "
                          "on every report and drawing title block."));
    return m;
}

// Start and Stop are never enabled together, since they test the same fact in opposite ways;
// Recenter waits for the separate fact that VR is running.
std::vector<MenuEntry> vrMenu(const MainMenuFacts& f, const MainMenuHooks& h)
{
    return {item("Start VR", h.startVr, f.cloudPresent && !f.vrSessionExists),
            item("Stop VR", h.stopVr, f.vrSessionExists), separator(),
            item("Recenter view", h.recenterVr, f.vrRunning)};
}

// A null shortcut or tooltip means none. The name is the label and also the key by which the
// panel's flag is found and its toggle reported.
struct PanelRow {
    const char* name;
    const char* shortcut;
    const char* tooltip;
};

// Each name has to match the one in the panels hook letter for letter, or its entry is greyed. In
// the first row the string is split after \xa7 on purpose: joined, the "5f" behind it would be
// read as more digits of the hex escape.
constexpr PanelRow kPanelRows[] = {
    {"Open", "Ctrl+Num 0",
     "Opening a cloud, a project or a drawing: Browse and Load, the clouds that are open, the project, and the recent "
     "projects as pictures. File > Open... raises it too. (It replaced Open/Save, \xc2\xa7" "5fs.)"},
    {"View VR", "Ctrl+Num 1", nullptr},
    {"View 3D", "Ctrl+Num 2", nullptr},
    {"Draw / Edit", "Ctrl+Num 3", nullptr},
    {"Surfaces", "Ctrl+Num 4", nullptr},
    {"Work plane", "Ctrl+Num 5", nullptr},
    {"Point cloud edit", "Ctrl+Num 6", nullptr},
    {"Controls", "Ctrl+Num 7", nullptr},
    {"Section", "Ctrl+Num 8", nullptr},
    {"Layers", "Ctrl+Num +", nullptr},
    {"Registration", "Ctrl+Num *", nullptr},
    {"Control points", nullptr, nullptr},
    {"Properties", nullptr, "What is selected in the 3D view, every property of it, changed in place."},
    {"Command line", nullptr, "Commands typed by name, their prompts and options, and the history of what ran."},
    {"Geometric features", nullptr, "Planes, cylinders and edges found in the cloud, and their fits."},
    {"Scan grid", nullptr, "The scans of a job as a grid of stations, with their links and pictures."},
    {"Outliner", nullptr, "Every object as a tree: eye, lock, linked copies, modifiers; click selects, double-click edits."},
    {"Autosave", nullptr, "When the project was last written to its autosave copy, and the autosave's settings."},
};

// The first panel of that name wins. A null result is expected for a panel the host does not
// offer, and checkItem greys the entry for it.
bool* panelFlag(const MainMenuHooks& h, const std::string& name)
{
    for (const PanelToggle& p : h.panels)
        if (p.name == name) return p.shown;
    return nullptr;
}

// Lists the saved layouts under the two entries that add and delete one. Applying and deleting go
// by index, so the entries are good only for the list they were built from.
std::vector<MenuEntry> layoutsMenu(const MainMenuFacts& f, const MainMenuHooks& h)
{
    std::vector<MenuEntry> m;
    m.push_back(item("New layout from current...", h.newLayout, true, {},
                     "Saves the arrangement on screen -- open panels, docking, sizes, the Compact-UI preset, the main "
                     "window's position, size and maximised state -- under a name. Saving under an existing name "
                     "updates that layout. Layouts live beside the program in \"zelta_layouts.txt\", not in the "
                     "project."));
    const bool current = f.currentLayout >= 0 && std::size_t(f.currentLayout) < f.layoutNames.size();
    // The current layout's name becomes part of the label, so the entry's path changes with it.
    // Without a valid current layout the label is plain and the entry greyed.
    m.push_back(item(current ? "Delete current layout (\"" + f.layoutNames[std::size_t(f.currentLayout)] + "\")"
                             : std::string("Delete current layout"),
                     current ? bound(h.deleteLayout, f.currentLayout) : nullptr, current, {},
                     "Drops the enabled layout from the list. Nothing on screen moves: only the saved copy goes, and "
                     "the shortcuts below it shuffle up."));
    m.push_back(separator());
    if (f.layoutNames.empty()) {
        // A line of text with no action, so that an empty list does not look like a fault.
        MenuEntry none;
        none.kind = Kind::Text;
        none.label = "No layouts saved yet";
        m.push_back(none);
    }
    for (std::size_t i = 0; i < f.layoutNames.size(); ++i) {
        // Indexes 0 to 8 get the keys 1 to 9, index 9 gets 0, and later ones get an empty text.
        // layoutNameNote promises keys by the same rule, so the two must change together.
        std::string key;
        if (i < 9) key = "Ctrl+Alt+Num " + std::to_string(i + 1);
        if (i == 9) key = "Ctrl+Alt+Num 0";
        MenuEntry e = item(f.layoutNames[i], bound(h.applyLayout, int(i)), true, key);
        e.checked = int(i) == f.currentLayout;
        m.push_back(e);
    }
    return m;
}

// The skins are shown in the order 2, 0, 1, so the position in the menu says nothing about the
// number setSkin gets.
std::vector<MenuEntry> skinsMenu(const MainMenuFacts& f, const MainMenuHooks& h)
{
    std::vector<MenuEntry> m;
    MenuEntry studio = choice("Studio (after the big modelling suites)", 2, f.skin, h.setSkin);
    studio.tooltip = "Neutral greys with one blue accent, a column of tool icons on the left, the tool's options in "
                     "a bar along the top, ready-made workspaces (Essentials, Drafting, Point cloud, Registration, "
                     "Surfaces, Review), panels that fold to a column of icons, a task bar under the selection, and "
                     "numbers changed by dragging their label.";
    m.push_back(studio);
    // These entries are in the tree only while Studio is the skin; under another skin a path to
    // them finds nothing.
    if (f.skin == 2) {
        m.push_back(submenu("Brightness", {choice("Darkest", 0, f.brightness, h.setBrightness),
                                           choice("Dark", 1, f.brightness, h.setBrightness),
                                           choice("Medium", 2, f.brightness, h.setBrightness)}));
        m.push_back(checkItem("Task bar", h.taskBar, h.barsChanged, {},
                              "The small floating bar near the bottom of the 3D view with the next steps for what is "
                              "selected."));
        m.push_back(checkItem("Options bar", h.optionsBar, h.barsChanged, {},
                              "Without the bar the workspace and panels-over-the-view buttons move to the title bar, "
                              "the layer and the drafting aids to the status overlay, and a command's options to the "
                              "command line."));
        m.push_back(checkItem("Two columns of tools", h.twoToolColumns, h.barsChanged));
        static const char* const names[] = {"Minimal", "Essentials", "Drafting", "Point cloud",
                                            "Registration", "Surfaces", "Review"};
        // Runs in step with names: names[i] is the label and indexes[i] the number handed to
        // requestWorkspace. "Minimal" is shown first but is 6, and "Essentials" at i = 1 is 0. A
        // workspace added to one array must be added to the other and to the loop's count of 7.
        static const int indexes[] = {6, 0, 1, 2, 3, 4, 5};
        std::vector<MenuEntry> ws;
        for (int i = 0; i < 7; ++i) ws.push_back(choice(names[i], indexes[i], f.workspaceIndex, h.requestWorkspace));
        ws.push_back(separator());
        ws.push_back(item("Reset the workspace", h.resetWorkspace, f.workspaceIndex >= 0, {},
                          "Back to its default -- yours, if you set one, else ZELTA's"));
        // Needs an active workspace and no current saved layout; a negative index stands for none
        // in both facts.
        ws.push_back(item("Set the layout as the workspace's default", h.setWorkspaceDefault,
                          f.workspaceIndex >= 0 && f.currentLayout < 0));
        if (f.workspaceIndex >= 0 && f.workspaceHasUserDefault)
            ws.push_back(item("Back to ZELTA's default of the workspace", h.dropWorkspaceDefault));
        m.push_back(submenu("Workspace", std::move(ws)));
        m.push_back(separator());
    }
    MenuEntry fresh = choice("New look", 0, f.skin, h.setSkin);
    fresh.tooltip = "Tells a docked panel from what is inside it: the tab strip is dark chrome with the accent along "
                    "its edge, section headers are neutral (their colour moves to the rail beside them), the panel "
                    "body is darker than the cards in it, and every docked panel carries its own colour down its left "
                    "edge.";
    m.push_back(fresh);
    MenuEntry old = choice("Old look", 1, f.skin, h.setSkin);
    old.tooltip = "The colours ZELTA used up to 2.7.4, with the more readable label, hint and progress-bar colours "
                  "both skins share.";
    m.push_back(old);
    return m;
}

// Gathers the panels, the view's overlays, the windows and the looks under section titles. Section
// titles are not part of a path, so an entry of this menu is found directly below "View".
std::vector<MenuEntry> viewMenu(const MainMenuFacts& f, const MainMenuHooks& h)
{
    std::vector<MenuEntry> m;
    m.push_back(section("Panels"));
    for (const PanelRow& row : kPanelRows) {
        std::function<void()> toggled;
        // The hook and the name are copied into the lambda, so the entry does not depend on h
        // staying alive. The action runs after ImGui has flipped the panel's flag, so the hook is
        // told of a change already made.
        if (h.panelToggled) toggled = [f = h.panelToggled, name = std::string(row.name)] { f(name); };
        m.push_back(checkItem(row.name, panelFlag(h, row.name), toggled, row.shortcut ? row.shortcut : "",
                              row.tooltip ? row.tooltip : ""));
    }
    m.push_back(section("Over the 3D view"));
    m.push_back(checkItem("Status overlay", h.statusOverlay, {}, "Ctrl+Num /"));
    m.push_back(checkItem("Statistics", h.showStats, h.statsChanged, {},
                          "Counts over the 3D view: objects, Points, lines, faces, surfaces, dimensions -- selected / "
                          "all -- and the cloud points loaded."));
    m.push_back(checkItem("X-ray", h.xray, {}, "Alt+Z",
                          "Faces and surfaces see-through, and never hiding the lines behind them."));
    m.push_back(section("Windows"));
    // The two windows of the view's dock region come to its front as the panels above do.
    for (const auto& [name, shown, keys] : {std::tuple{"Spectator 3D", h.spectatorShown, "Ctrl+Num ."},
                                            std::tuple{"VR mirror", h.vrMirrorShown, "Ctrl+Num 9"}}) {
        std::function<void()> toggled;
        if (h.panelToggled) toggled = [f = h.panelToggled, window = std::string(name)] { f(window); };
        m.push_back(checkItem(name, shown, toggled, keys));
    }
    char label[64];
    // The count is part of the label, so "New 3D view window (1/3)" changes its path as windows
    // open; at 3 the entry is greyed.
    std::snprintf(label, sizeof label, "New 3D view window (%d/%d)", f.extraViewsOpen, 3);
    m.push_back(item(label, h.newViewWindow, f.extraViewsOpen < 3, {},
                     "Each window has its own camera; all of them show the same cloud, drawing and selection, and the "
                     "tools follow the window under the mouse. First-person and follow-headset stay with the main "
                     "window, whose camera is the one projects save."));
    m.push_back(section("Appearance"));
    m.push_back(submenu("Layouts", layoutsMenu(f, h)));
    m.push_back(submenu("Skins", skinsMenu(f, h)));
    m.push_back(item("Reset panel layout", h.resetPanelLayout, true, {},
                     "Every panel back in its own dock region, as on the first start."));
    m.push_back(item("GUI colours...", h.guiColours, true, {},
                     "Every colour the GUI draws with, changed live and kept in zelta_colors.txt beside the exe."));
    // An item with a copied tick instead of a checkItem, because the hook does the switching
    // itself. Passing the flag would have ImGui flip it first, and the hook would then find it
    // already changed.
    MenuEntry overlay = item("Panels over the 3D view", h.togglePanelsOverlay, true, "Shift+Tab",
                             "The 3D view takes the whole window and the panels float over it in a left and a right "
                             "group, shown and hidden from a column of icons on the right; the command line becomes a "
                             "strip along the bottom. Choose it again (or Shift+Tab) to dock every panel again.");
    overlay.checked = h.panelsOverlay && *h.panelsOverlay;
    m.push_back(overlay);
    m.push_back(checkItem("Compact UI", h.compactUi, h.compactChanged));
    MenuEntry viewports = item("Panels can leave the window", h.toggleViewports, true, {},
                               "A panel dragged out of the main window becomes a window of its own (for a second "
                               "monitor); dragging it back docks it. Positions are kept with the layout; unticking "
                               "gathers every panel back into the main window.");
    viewports.checked = f.viewportsOn;
    m.push_back(viewports);
    m.push_back(section("Testing"));
    // Looked up and reported like the rows of kPanelRows, but kept in a section of their own and
    // without shortcuts.
    for (const char* name : {"Beta tools", "Debug options"}) {
        std::function<void()> toggled;
        if (h.panelToggled) toggled = [f = h.panelToggled, panel = std::string(name)] { f(panel); };
        m.push_back(checkItem(name, panelFlag(h, name), toggled));
    }
    m.push_back(item("Generate synthetic clouds...", h.synthClouds));
    m.push_back(item("Generate a synthetic scan job...", h.synthScanJob));
    return m;
}

std::vector<MenuEntry> helpMenu(const MainMenuHooks& h)
{
    return {item("User manual...", h.userManual), separator(),
            item("Controller buttons...", h.controllerButtons),
            item("Keyboard shortcuts...", h.keyboardShortcuts, true, "?"), separator(),
            item("About ZELTA...", h.about)};
}

// Asks about the widget drawn last, so it must follow that widget directly. Greyed entries show
// their tooltip too, and "%s" keeps a percent sign in the text from being read as a format.
void showTooltip(const MenuEntry& e)
{
    if (!e.tooltip.empty() && ImGui::IsItemHovered(ImGuiHoveredFlags_AllowWhenDisabled))
        ImGui::SetTooltip("%s", e.tooltip.c_str());
}

}  // namespace

// Uses the same numbers as the skin choices in the menu; 0 and unknown numbers get the text for
// the new look.
std::string skinStatusText(int skin)
{
    switch (skin) {
    case 2:
        return "Skin: Studio -- tools on the left, their options along the top, workspaces at the top right. Your "
               "layout from the other skin comes back when you leave Studio.";
    case 1: return "Skin: Old look -- the palette ZELTA shipped up to 2.7.4.";
    default:
        return "Skin: New look -- the panel's own tab strip, neutral section headers, a colour rail down each docked "
               "panel.";
    }
}

// Labels, enabled states and copied ticks are a snapshot of the facts, so the tree has to be built
// again when they change. Entries with a flag pointer show the live value.
std::vector<MenuEntry> buildMainMenu(const MainMenuFacts& facts, const MainMenuHooks& hooks)
{
    return {submenu("File", fileMenu(facts, hooks)), submenu("Edit", editMenu(facts, hooks)),
            submenu("VR", vrMenu(facts, hooks)), submenu("View", viewMenu(facts, hooks)),
            submenu("Help", helpMenu(hooks))};
}

// The path is labels joined by slashes. For "View/Draw / Edit", "View" ends at the slash at 4, the
// search goes on from 5, and "Draw / Edit" reaches the end at 16. The result points into menus and
// is valid only as long as that tree is; null means no such entry.
const MenuEntry* findMenuEntry(const std::vector<MenuEntry>& menus, const std::string& path)
{
    const std::vector<MenuEntry>* level = &menus;
    const MenuEntry* found = nullptr;
    std::size_t start = 0;
    while (start <= path.size()) {
        // A label may hold a slash of its own ("Draw / Edit"): take the longest label that matches.
        found = nullptr;
        std::size_t next = std::string::npos;
        for (const MenuEntry& e : *level) {
            // Separators and section titles cannot be chosen and are no steps of a path.
            if (e.kind == Kind::Separator || e.kind == Kind::Section) continue;
            if (path.compare(start, e.label.size(), e.label) != 0) continue;
            const std::size_t end = start + e.label.size();
            // A label counts only when it ends at a slash or at the end of the path, so "Save
            // project" is not taken for the start of "Save project as...".
            if (end != path.size() && path[end] != '/') continue;
            if (!found || e.label.size() > found->label.size()) {
                found = &e;
                next = end;
            }
        }
        if (!found) return nullptr;
        if (next == path.size()) return found;
        // Stepping below an entry without children leaves an empty level, and the next round
        // returns null. The same happens after a trailing slash, where start equals the path's
        // size and no label fits.
        level = &found->children;
        start = next + 1;
    }
    return nullptr;
}

// Calls itself for each open submenu, and has to run inside an open menu or menu bar. The position
// is pushed as an id, so two entries with the same label, such as two layouts of one name, do not
// clash.
void drawMenuEntries(const std::vector<MenuEntry>& entries)
{
    int index = 0;
    for (const MenuEntry& e : entries) {
        ImGui::PushID(index++);
        switch (e.kind) {
        case Kind::Separator: ImGui::Separator(); break;
        case Kind::Section:
            ImGui::Separator();
            ImGui::TextDisabled("%s", e.label.c_str());
            break;
        case Kind::Text: ImGui::TextDisabled("%s", e.label.c_str()); break;
        case Kind::Submenu:
            // EndMenu belongs only to a BeginMenu that returned true; calling it for a closed
            // submenu would upset ImGui's stack.
            if (ImGui::BeginMenu(e.label.c_str(), e.enabled)) {
                drawMenuEntries(e.children);
                ImGui::EndMenu();
            }
            showTooltip(e);
            break;
        case Kind::Item: {
            const char* shortcut = e.shortcut.empty() ? nullptr : e.shortcut.c_str();
            // The two overloads differ in who changes the state: with a pointer ImGui flips the
            // flag before act runs, otherwise the tick is just shown and act has to do the change.
            if (e.check) {
                if (ImGui::MenuItem(e.label.c_str(), shortcut, e.check, e.enabled) && e.act) e.act();
            } else if (ImGui::MenuItem(e.label.c_str(), shortcut, e.checked, e.enabled) && e.act) {
                e.act();
            }
            showTooltip(e);
            break;
        }
        }
        ImGui::PopID();
    }
}

// Room for three buttons of 1.35 frame heights and a gap of 8. In a bar 1000 wide with a frame
// height of 20 that is 3 * 27 + 8 = 89, so the buttons start at 911. It measures the current
// window, so it must be called inside the bar.
float windowButtonsStart() { return ImGui::GetWindowWidth() - (3.0f * 1.35f * ImGui::GetFrameHeight() + 8.0f); }

// Draws the title and the window buttons into the current bar and returns the free stretch between
// menus and buttons. menusEnd is the x at which the menus stop, so the menus have to be laid out
// first.
CaptionBand drawTitleStrip(const TitleStrip& strip, float menusEnd)
{
    CaptionBand band;
    const float barWidth = ImGui::GetWindowWidth();
    const float h = ImGui::GetFrameHeight();
    const float b = 1.35f * h;
    const float s = barWidth - windowButtonsStart();
    const float r = 0.0f;
    const ImVec2 titleSize = ImGui::CalcTextSize(strip.title.c_str());
    const float titleX = (barWidth - titleSize.x) / 2.0f;
    // The title is centred on the whole bar, not on the free part, and left out when it would come
    // within 8 of the menus or the buttons. A title 200 wide in a bar of 1000 starts at 400, so it
    // shows while the menus end before 392.
    if (titleX > menusEnd + 8.0f && titleX + titleSize.x < barWidth - s - r - 8.0f) {
        ImGui::SetCursorPosX(titleX);
        ImGui::TextUnformatted(strip.title.c_str());
    }
    ImGui::SetCursorPosX(barWidth - s);
    // No spacing or rounding, so that the three buttons touch and leave no dead gaps between them.
    ImGui::PushStyleVar(ImGuiStyleVar_FrameRounding, 0.0f);
    ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(0, 0));
    ImGui::PushStyleColor(ImGuiCol_Button, ImVec4(0, 0, 0, 0));
    ImGui::PushStyleColor(ImGuiCol_ButtonHovered, ImVec4(0.30f, 0.34f, 0.42f, 1));
    ImGui::PushStyleColor(ImGuiCol_ButtonActive, ImVec4(0.38f, 0.43f, 0.52f, 1));
    // The part of the label from ## on is not shown; it gives each button an id of its own. An
    // empty action still draws the button, and a click on it then does nothing.
    auto button = [&](const char* symbol, const char* plain, const char* id, const char* tip,
                      const std::function<void()>& act) {
        const std::string label = std::string(strip.symbols ? symbol : plain) + id;
        if (ImGui::Button(label.c_str(), ImVec2(b, h)) && act) act();
        if (ImGui::IsItemHovered()) ImGui::SetTooltip("%s", tip);
    };
    button("\xe2\x88\x92", "_", "##winmin", "Minimise ZELTA", strip.minimise);
    // Both states call the same action; just the symbol and the tooltip follow the window.
    if (strip.maximised)
        button("\xe2\x9d\x90", "><", "##winmax", "Restore ZELTA's window", strip.maximiseOrRestore);
    else
        button("\xe2\x96\xa1", "[]", "##winmax", "Maximise ZELTA", strip.maximiseOrRestore);
    // Pushed on top of the grey pair so that the close button alone turns red. These two and the
    // three colours above make the five popped below, and a colour added here must be added to
    // that count.
    ImGui::PushStyleColor(ImGuiCol_ButtonHovered, ImVec4(0.78f, 0.24f, 0.24f, 1));
    ImGui::PushStyleColor(ImGuiCol_ButtonActive, ImVec4(0.90f, 0.32f, 0.32f, 1));
    button("\xe2\x9c\x95", "X", "##winclose", "Close ZELTA", strip.close);
    ImGui::PopStyleColor(5);
    ImGui::PopStyleVar(2);
    band.height = h;
    band.left = menusEnd;
    // When the menus reach under the buttons, right is held at left, so the band has no width
    // instead of a negative one.
    band.right = std::max(barWidth - s - r, menusEnd);
    return band;
}

}  // namespace zelt::ui
