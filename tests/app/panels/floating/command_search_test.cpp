// The command search's entry list through the App: the fixed entries in their order, the settings lines and
// the last entry, and a layer entry that checks its layer again before it acts.
#include "app/app.h"
#include "app/document/document.h"
#include "app/objects/object_panels.h"
#include "app/panels/host.h"
#include "cad/cad_console.h"
#include "scene/undo_stack.h"
#include "scene/vr_shared.h"
#include <imgui.h>
#include "app/app_fixture.h"
#include "support/headless_imgui.h"
#include "ui/settings_search.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

namespace zelt {
namespace {

// Builds the command search's entries from a running App and checks their order, their key texts
// and what their actions do. Each test prepares the state the list is made from, calls
// buildSearchEntries, then finds entries by label and runs them, reading the result from the
// document, the shared state or the status text. The list is a snapshot, so whatever it should
// contain has to be in place before the build. The settings lines live outside the App and are
// reset around each test.
struct SearchEntries : test::AppFixture {
    std::vector<ui::SearchEntry> entries;
    void SetUp() override
    {
        AppFixture::SetUp();
        // Lines read by one test would otherwise still be there when the next one builds its list.
        ui::resetSettingsSearch();
    }
    void TearDown() override
    {
        ui::resetSettingsSearch();
        AppFixture::TearDown();
    }
    // Gives the first exact match, or -1. A caller that casts the result straight to an index
    // needs the label to be present, since -1 would become a huge position.
    int indexOf(const std::string& label)
    {
        for (std::size_t i = 0; i < entries.size(); ++i)
            if (entries[i].label == label) return int(i);
        return -1;
    }
    void addLayer(const char* name, bool visible)
    {
        Layer l;
        std::strncpy(l.name, name, sizeof l.name - 1);
        l.visible = visible ? 1 : 0;
        // Held only until the function returns, so the list can be built afterwards without this
        // lock in the way.
        std::lock_guard lock(app->shared.layersMutex);
        app->shared.layers.push_back(l);
    }
};

TEST_F(SearchEntries, FixedEntriesComeInTheirOrderAndTheSettingsLinesLast)
{
    // Has to be read before the build. The second field decides how the line is shown: 1 gives the
    // key text "Controls", 3 gives "Controls  (section)".
    ui::readSearchIndexText(std::string(ui::kSearchFilePrefix) + "3.3.8\n"
                            "12\t1\tControls\tShow wrist HUD\t0\t0\t\n"
                            "13\t3\tControls\tWrist HUD\t77\t0\t\n");
    app->panelHost.buildSearchEntries(entries);
    // Only the relative order counts: other entries may stand between these, but each label has to
    // come after the one before it.
    const char* const order[] = {"View: Top", "View: Left", "View: Frame all", "View: X-ray", "Cursor to selected",
                                 "Orbit about the 3D cursor", "Transform orientation: Global",
                                 "Pivot point: Individual origins", "Save project", "Undo", "Keyboard shortcuts",
                                 "Drafting settings", "Blender navigation on / off", "Autosave now", "Show wrist HUD",
                                 "Search: read every panel again"};
    // Starts below the first index, so an entry at position 0 still passes.
    int last = -1;
    for (const char* label : order) {
        const int at = indexOf(label);
        ASSERT_GE(at, 0) << label;
        EXPECT_GT(at, last) << label;
        last = at;
    }
    // After the loop this is the position of the last label, which has to close the whole list.
    EXPECT_EQ(last, int(entries.size()) - 1);
    EXPECT_EQ(entries[std::size_t(indexOf("Show wrist HUD"))].keys, "Controls");
    EXPECT_EQ(entries[std::size_t(indexOf("Wrist HUD"))].keys, "Controls  (section)");

    // The actions are run as Enter would run them, and the console's own settings show that they
    // took effect.
    entries[std::size_t(indexOf("Pivot point: 3D cursor"))].action();
    EXPECT_EQ(app->document.console.xfPivot, 2);
    entries[std::size_t(indexOf("Transform orientation: Normal"))].action();
    EXPECT_EQ(app->document.console.xfOrient, 3);
}

TEST_F(SearchEntries, TheAddApplyOutlinerAndEditModeEntriesRunTheirOperations)
{
    // A panel's toggle asks the UI whether its window is there.
    struct HeadlessUi {
        // Owned by a local object, so the context is destroyed even when a failed ASSERT leaves
        // the test early.
        ImGuiContext* context = test::createHeadlessImGui();
        ~HeadlessUi() { ImGui::DestroyContext(context); }
    } ui;
    app->panelHost.buildSearchEntries(entries);
    const char* const order[] = {"Autosave now",
                                 "Add: Plane",
                                 "Add: Cube",
                                 "Add: Circle",
                                 "Add: UV Sphere",
                                 "Add: Cylinder",
                                 "Add: Cone",
                                 "Add: Torus",
                                 "Add: Grid",
                                 "Add: Stairs",
                                 "Panel: Outliner",
                                 "Export mesh (OBJ / glTF / STL / PLY)...",
                                 "Import mesh (OBJ / glTF / STL)...",
                                 "Panel: Blender link",
                                 "Blender link: start Blender",
                                 "Apply menu (rotation, scale, origin, modifiers)",
                                 "Edit mode: flatten to the cloud's plane",
                                 "Edit mode: flatten to their own plane",
                                 "Edit mode: vertices onto the cloud",
                                 "Edit mode: extrude to the cloud"};
    int last = -1;
    for (const char* label : order) {
        const int at = indexOf(label);
        ASSERT_GE(at, 0) << label;
        EXPECT_GT(at, last) << label;
        last = at;
    }
    // Returns a reference into the list, so the list must not be rebuilt while one is in use. The
    // local variable ui does not hide the namespace here, because a name before :: is looked up
    // among namespaces and types only.
    const auto entry = [&](const char* label) -> ui::SearchEntry& { return entries[std::size_t(indexOf(label))]; };
    EXPECT_EQ(entry("Add: Torus").keys, "Shift+A");
    EXPECT_EQ(entry("Apply menu (rotation, scale, origin, modifiers)").keys, "Ctrl+A");
    EXPECT_EQ(entry("Edit mode: vertices onto the cloud").keys, "Ctrl+V");
    EXPECT_EQ(entry("Edit mode: extrude to the cloud").keys, "Alt+E");

    const std::size_t steps = app->document.history.undoStack.size();
    entry("Add: Cube").action();
    EXPECT_EQ(app->document.history.undoStack.size(), steps + 1);
    {
        // The block ends the lock before the next action runs, as that action may need the shared
        // state itself.
        std::lock_guard lock(app->shared.stateMutex);
        ASSERT_EQ(app->shared.drawing.objects.size(), 1u);
        EXPECT_STREQ(app->shared.drawing.objects[0].nm, "Cube");
    }
    bool* outliner = nullptr;
    // Binds by reference, so the pointer reaches the panel's own flag and sees the toggle; a copy
    // would never change.
    for (auto& [name, shown] : app->panelHost.panels)
        if (name == "Outliner") outliner = &shown;
    ASSERT_NE(outliner, nullptr);
    // The test compares with the earlier value, so it holds whether the panel starts shown or
    // hidden.
    const bool wasShown = *outliner;
    entry("Panel: Outliner").action();
    EXPECT_NE(*outliner, wasShown);
    entry("Apply menu (rotation, scale, origin, modifiers)").action();
    EXPECT_TRUE(app->objectPanels.openApplyMenu);
    // Nothing is selected and no cloud is loaded, so these two actions stop with a message; that
    // message proves each entry reached its operation.
    entry("Edit mode: flatten to their own plane").action();
    EXPECT_EQ(app->shared.statusText(), "Flatten: select three vertices or more");
    entry("Edit mode: extrude to the cloud").action();
    EXPECT_EQ(app->shared.statusText(), "Extrude to the cloud: no cloud");
}

TEST_F(SearchEntries, ALayerEntryShowsAndSelectsItsLayerUnlessItChangedMeanwhile)
{
    {
        std::lock_guard lock(app->shared.layersMutex);
        // Empties the list so that "0" gets index 0 and "Walls" index 1, the numbers checked
        // below.
        app->shared.layers.clear();
    }
    addLayer("0", true);
    // Starts hidden, so the visible flag read after the action can only come from the action.
    addLayer("Walls", false);
    app->panelHost.buildSearchEntries(entries);
    const int walls = indexOf("Layer: Walls");
    ASSERT_GE(walls, 0);
    EXPECT_EQ(entries[std::size_t(walls)].keys, "make it the current layer");
    entries[std::size_t(walls)].action();
    EXPECT_EQ(app->shared.activeLayer.load(), 1);
    EXPECT_EQ(app->shared.layers[1].visible, 1);
    EXPECT_EQ(app->shared.statusText(), "Current layer: Walls");

    // Puts the current layer back to 0; if the outdated entry still acted, it would be 1 again.
    app->shared.activeLayer.store(0);
    // The index still exists and only the name differs, so the entry has to compare the name it
    // was built with and not just the position.
    std::strcpy(app->shared.layers[1].name, "Doors");
    entries[std::size_t(walls)].action();
    EXPECT_EQ(app->shared.activeLayer.load(), 0) << "renamed since the list was built: nothing happens";
}

}  // namespace
}  // namespace zelt
