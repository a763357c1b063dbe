// The command search's entries: every drafting command, the panels, a few fixed actions, the saved layouts, the
// open clouds and the settings the settings search knows, built afresh each frame the window is open.
#include "app/app.h"
#include "app/clouds/list.h"
#include "app/document/document.h"
#include "app/drafting/command_host.h"
#include "app/exchange/mesh_exchange.h"
#include "app/meshes/edit_mode.h"
#include "app/objects/object_panels.h"
#include "app/panels/floating/help_windows.h"
#include "app/panels/host.h"
#include "app/panels/floating/tool_windows.h"
#include "app/primitives/add_primitive.h"
#include "app/project/flow.h"
#include "app/view/shell.h"
#include "scene/undo_stack.h"
#include "scene/vr_shared.h"
#include <imgui.h>

#include "app/panels/keys.h"
#include "app/view/input/commands.h"
#include "cad/cad_console.h"
#include "model/primitives.h"
#include "scene/last_operation.h"
#include "ui/command_search.h"
#include "ui/panel_window.h"
#include "ui/settings_search.h"

#include <cstring>
#include <mutex>

namespace zelt {

// Offers actions from many parts of the program as one searchable list. Opening does nothing while
// a harvest is running and starts one when the index is missing. While the search is open,
// drawSearch rebuilds the entries and hands them to the search window in the same frame. An entry
// is a label, a second text and a function to be run later, so these functions carry copies of
// names and numbers, and the ones for layers and clouds look again whether their target is still
// there.
void PanelHost::openSettingsSearch()
{
    if (searchHarvestRunning()) return;
    // The first request of a run without a usable index reads the panels first; the search opens after it.
    if (searchIndexMissing()) {
        startSearchHarvest(true);
        return;
    }
    commandSearch.open();
}

void PanelHost::buildSearchEntries(std::vector<ui::SearchEntry>& out)
{
    out.clear();
    auto add = [&out](std::string label, std::string keys, std::function<void()> action) {
        out.push_back({std::move(label), std::move(keys), std::move(action)});
    };
    for (const CadCmdDef& row : cadCommandTable()) {
        // The name is copied for the function, which outlives this loop pass. Null aliases become
        // an empty text below, since a std::string cannot be built from a null pointer.
        const std::string name = row.name;
        add(name + "  " + row.help, row.aliases ? row.aliases : "", [this, name] { app.commands.runCommand(name); });
    }
    for (const NumpadPanelKey& row : numpadPanelTable()) {
        // Points at the flag inside panels, so the toggle acts on the live value; the element must
        // stay in place until the entry is run.
        bool* flag = nullptr;
        for (auto& [n, shown] : panels)
            if (n == row.panel) flag = &shown;
        if (!flag) continue;
        const char* name = row.panel;
        add(std::string("Panel: ") + name, *flag ? "shown" : "hidden", [flag, name] { ui::PanelRef::toggle(*flag, name); });
    }
    const struct {
        const char* label;
        const char* keys;
        int axis;
        bool opposite;
    } views[] = {{"View: Top", "Numpad 7", 2, false},   {"View: Bottom", "Ctrl+Numpad 7", 2, true},
                 {"View: Front", "Numpad 1", 1, false}, {"View: Back", "Ctrl+Numpad 1", 1, true},
                 {"View: Right", "Numpad 3", 0, false}, {"View: Left", "Ctrl+Numpad 3", 0, true}};
    for (const auto& v : views) {
        // Copied because views is a local array, gone once this function has returned.
        const int axis = v.axis;
        const bool opposite = v.opposite;
        add(v.label, v.keys, [this, axis, opposite] { viewAlongAxis(axis, opposite); });
    }
    add("View: Frame all", "Home", [this] { app.cloudList.frameAllClouds(); });
    add("View: Orthographic / perspective", "Numpad 5",
        [this] { toggleOrthographic(app.view.camera, app.view.cloudDisplay); });
    add("View: X-ray", "Alt+Z", [this] { app.view.lines.xray = !app.view.lines.xray; });
    // Entries that change document.console save the drafting settings straight after; X-ray is
    // kept in the view and is just flipped.
    add("View: Statistics", "", [this] {
        app.document.console.showStats = !app.document.console.showStats;
        app.commands.saveDraftingSettings();
    });
    // Just opens the window; its own draw decides what there is to adjust and whether that is
    // still possible.
    add("Adjust last operation", "F9", [this] { app.toolWindows.adjustLast.open = true; });
    const struct {
        const char* label;
        int command;
    } cursor[] = {{"Cursor to selected", 0},          {"Cursor to world origin", 1}, {"Cursor to active", 2},
                  {"Selection to cursor", 3},         {"Cursor to work-plane origin", 4},
                  {"Orbit about the 3D cursor", 5}};
    for (const auto& c : cursor) {
        const int command = c.command;
        add(c.label, "Shift+S", [this, command] { app.toolWindows.cursorCommand(command); });
    }
    static const char* const orientations[] = {"Global", "Work plane", "View", "Normal"};
    for (int i = 0; i < 4; ++i)
        add(std::string("Transform orientation: ") + orientations[i], ",", [this, i] {
            // The position in the list is the stored value: "View" is third and sets xfOrient to
            // 2. Reordering the names would change what a saved setting means; the pivots below
            // work the same way.
            app.document.console.xfOrient = i;
            app.commands.saveDraftingSettings();
        });
    static const char* const pivots[] = {"Median point", "Bounding box centre", "3D cursor", "Active element",
                                         "Individual origins"};
    for (int i = 0; i < 5; ++i)
        add(std::string("Pivot point: ") + pivots[i], ".", [this, i] {
            app.document.console.xfPivot = i;
            app.commands.saveDraftingSettings();
        });
    // Saving and opening are requested here through flags, whereas undo and redo are called
    // directly, with true meaning undo.
    add("Save project", "Ctrl+S", [this] { app.project.saveRequested = true; });
    add("Save project as...", "Ctrl+Shift+S", [this] { app.project.saveAsRequested = true; });
    add("Open project...", "", [this] { app.project.openRequested = true; });
    add("Undo", "Ctrl+Z", [this] { app.commands.undoRedo(true); });
    add("Redo", "Ctrl+Y", [this] { app.commands.undoRedo(false); });
    add("Keyboard shortcuts", "?", [this] { app.help.openKeyboardShortcuts(); });
    add("Drafting settings", "DSETTINGS", [this] { app.commands.runCommand("DSETTINGS"); });
    add("Blender keymap on / off", "", [this] {
        app.document.console.blenderKeys = !app.document.console.blenderKeys;
        app.commands.saveDraftingSettings();
    });
    add("Blender navigation on / off", "", [this] {
        app.document.console.blenderNav = !app.document.console.blenderNav;
        app.commands.saveDraftingSettings();
    });
    add("Autosave now", "", [this] { app.project.startAutosave(); });
    // Kinds 0 to 8 are the ones the Adjust Last Operation window has rows for; a new kind needs
    // this bound raised to be listed.
    for (int kind = 0; kind <= 8; ++kind)
        add(std::string("Add: ") + primitiveName(kind), "Shift+A",
            [this, kind] { app.primitives.addPrimitive(primitiveDefaults(kind)); });
    // Capturing by reference holds because this helper is called within the function. The entry it
    // makes captures the flag's address and the pointer to a string literal instead, as it runs
    // later.
    const auto addPanel = [&](const char* panel) {
        for (auto& [name, shown] : panels)
            if (name == panel) {
                bool* flag = &shown;
                add(std::string("Panel: ") + panel, "", [flag, panel] { ui::PanelRef::toggle(*flag, panel); });
            }
    };
    addPanel("Outliner");
    add("Export mesh (OBJ / glTF / STL / PLY)...", "", [this] { app.exchange.meshExportOpen = true; });
    add("Import mesh (OBJ / glTF / STL)...", "", [this] { app.exchange.importMeshPick(); });
    addPanel("Blender link");
    add("Blender link: send to Blender", "", [this] { app.exchange.blender.send(false, false); });
    // sendCloud is read when the entry runs, not when it is built.
    add("Blender link: send everything (and the cloud)", "",
        [this] { app.exchange.blender.send(true, app.exchange.blender.state.sendCloud); });
    add("Blender link: start Blender", "", [this] { app.exchange.blender.startBlender(); });
    add("Apply menu (rotation, scale, origin, modifiers)", "Ctrl+A", [this] { app.objectPanels.openApplyMenu = true; });
    const struct {
        const char* label;
        int mode;
    } flatten[] = {{"Edit mode: flatten to the cloud's plane", 0},
                   {"Edit mode: flatten to their own plane", 1},
                   {"Edit mode: vertices onto the cloud", 2}};
    for (const auto& f : flatten) {
        const int mode = f.mode;
        add(f.label, "Ctrl+V", [this, mode] { app.meshEdit.flattenSelected(mode); });
    }
    add("Edit mode: extrude to the cloud", "Alt+E", [this] { app.meshEdit.extrudeSelectionToCloud(true); });
    for (std::size_t i = 0; i < layouts.layouts.size(); ++i)
        add("Layout: " + layouts.layouts[i].name, "", [this, i] { applyLayout(int(i)); });
    // The names are copied under the layer lock and the lock let go before any entry is made; an entry checks
    // the name again, so a layer renamed or removed meanwhile is left alone.
    std::vector<std::string> layerNames;
    {
        std::lock_guard lock(app.shared.layersMutex);
        // strnlen stops at the array's size, so a name that fills it without a terminating zero is
        // read no further.
        for (const Layer& l : app.shared.layers) layerNames.emplace_back(l.name, strnlen(l.name, sizeof l.name));
    }
    for (std::size_t i = 0; i < layerNames.size(); ++i) {
        const std::string name = layerNames[i];
        // Number and name must both match. With layers A, B, C and A removed, the entry for B
        // finds C at number 1 and does nothing. The function takes the lock itself, so it must not
        // be run by a caller that holds layersMutex.
        add("Layer: " + name, "make it the current layer", [this, i, name] {
            {
                std::lock_guard lock(app.shared.layersMutex);
                auto& layers = app.shared.layers;
                if (i >= layers.size() || name != std::string(layers[i].name, strnlen(layers[i].name, sizeof layers[i].name)))
                    return;
                // A hidden layer is shown when it becomes current, and the revision goes up for
                // that change alone, not for a layer already visible.
                if (!layers[i].visible) {
                    layers[i].visible = 1;
                    ++app.shared.layerRevision;
                }
            }
            // Reached after a match: the return above leaves the whole function, not just the
            // locked block.
            app.shared.activeLayer.store(std::int32_t(i));
            app.shared.setStatus("Current layer: " + name);
        });
    }
    for (std::size_t i = 0; i < app.cloudList.clouds.size(); ++i) {
        // A slot without an octree gets no entry, but i still counts it, since the entry looks its
        // cloud up by the place in the full list.
        if (!app.cloudList.clouds[i].octree) continue;
        add("Cloud: " + app.cloudList.clouds[i].name, "select and frame it", [this, i] {
            if (i >= app.cloudList.clouds.size() || !app.cloudList.clouds[i].octree) return;  // gone meanwhile
            app.cloudList.selectCloud(int(i));
            app.shared.setStatus("Framed " + app.cloudList.clouds[i].name);
        });
    }
    for (ui::SettingsEntry& e : ui::settingsSearchEntries()) {
        const ImGuiID id = e.id;
        add(e.label, e.kind == ui::kSearchSection ? e.path + "  (section)" : e.path, [this, id] { openPanelByName(id); });
    }
    // The same call as for a missing index, offered here when there is one already.
    add("Search: read every panel again", "", [this] { startSearchHarvest(true); });
}

void PanelHost::drawSearch()
{
    if (!commandSearch.isOpen()) return;
    // Comes before draw, so the "shown" and "hidden" texts and the captured positions fit this
    // frame.
    buildSearchEntries(searchEntries);
    if (commandSearch.draw(searchEntries)) ui::flushSearchIndex();
}

void PanelHost::viewAlongAxis(int axis, bool opposite)
{
    // One pair of axis and side drives both the camera and the status text, so the two agree; axis
    // 2 with opposite false is the top view.
    lookAlongAxis(app.view.camera, axis, opposite);
    app.shared.setStatus(std::string(viewSideName(axis, opposite)) + " view");
}

}  // namespace zelt
