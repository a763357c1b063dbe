// The command search's entry list through the App: the fixed entries in their order, the settings lines and
// the last entry, and a layer entry that checks its layer again before it acts.
#include "app/app.h"
#include "app/app_fixture.h"
#include "ui/settings_search.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

namespace zelt {
namespace {

// Builds the command search's entry list from a headless App and checks both its order and what
// its entries do. Each test fills entries through buildSearchEntries, finds an entry by its label
// and runs its action, and the result is then read from the App's console or shared scene. The
// settings index is not held in the fixture, so it is reset on both sides of a test and lines read
// by one cannot reach the next.
struct SearchEntries : test::AppFixture {
    std::vector<ui::SearchEntry> entries;
    void SetUp() override
    {
        AppFixture::SetUp();
        ui::resetSettingsSearch();
    }
    void TearDown() override
    {
        ui::resetSettingsSearch();
        AppFixture::TearDown();
    }
    int indexOf(const std::string& label)
    {
        // The whole label has to match, so "Wrist HUD" does not find "Show wrist HUD"; with equal
        // labels the first one wins.
        for (std::size_t i = 0; i < entries.size(); ++i)
            if (entries[i].label == label) return int(i);
        return -1;
    }
    void addLayer(const char* name, bool visible)
    {
        Layer l;
        std::strncpy(l.name, name, sizeof l.name - 1);
        l.visible = visible ? 1 : 0;
        std::lock_guard lock(app->shared.layersMutex);
        app->shared.layers.push_back(l);
    }
};

TEST_F(SearchEntries, FixedEntriesComeInTheirOrderAndTheSettingsLinesLast)
{
    // The index has to be read before the list is built. The line with 3 in its second field
    // becomes the entry whose keys end in "(section)".
    ui::readSearchIndexText(std::string(ui::kSearchFilePrefix) + "3.3.8\n"
                            "12\t1\tControls\tShow wrist HUD\t0\t0\t\n"
                            "13\t3\tControls\tWrist HUD\t77\t0\t\n");
    app->panelHost.buildSearchEntries(entries);
    const char* const order[] = {"View: Top", "View: Left", "View: Frame all", "View: X-ray", "Cursor to selected",
                                 "Orbit about the 3D cursor", "Transform orientation: Global",
                                 "Pivot point: Individual origins", "Save project", "Undo", "Keyboard shortcuts",
                                 "Drafting settings", "Blender navigation on / off", "Autosave now", "Show wrist HUD",
                                 "Search: read every panel again"};
    // Starting at -1 lets the first label stand at index 0. Other entries may lie between the
    // named ones, but each label must come after the one before it.
    int last = -1;
    for (const char* label : order) {
        const int at = indexOf(label);
        ASSERT_GE(at, 0) << label;
        EXPECT_GT(at, last) << label;
        last = at;
    }
    EXPECT_EQ(last, int(entries.size()) - 1);
    EXPECT_EQ(entries[std::size_t(indexOf("Show wrist HUD"))].keys, "Controls");
    EXPECT_EQ(entries[std::size_t(indexOf("Wrist HUD"))].keys, "Controls  (section)");

    entries[std::size_t(indexOf("Pivot point: 3D cursor"))].action();
    EXPECT_EQ(app->console().xfPivot, 2);
    entries[std::size_t(indexOf("Transform orientation: Normal"))].action();
    EXPECT_EQ(app->console().xfOrient, 3);
}

TEST_F(SearchEntries, ALayerEntryShowsAndSelectsItsLayerUnlessItChangedMeanwhile)
{
    {
        // The lock ends with this block because addLayer takes the same mutex itself.
        std::lock_guard lock(app->shared.layersMutex);
        app->shared.layers.clear();
    }
    addLayer("0", true);
    addLayer("Walls", false);
    app->panelHost.buildSearchEntries(entries);
    const int walls = indexOf("Layer: Walls");
    ASSERT_GE(walls, 0);
    EXPECT_EQ(entries[std::size_t(walls)].keys, "make it the current layer");
    entries[std::size_t(walls)].action();
    EXPECT_EQ(app->shared.activeLayer.load(), 1);
    EXPECT_EQ(app->shared.layers[1].visible, 1);
    EXPECT_EQ(app->shared.statusText(), "Current layer: Walls");

    // The current layer goes back to 0 so that an action that still ran would show as 1. The
    // rename leaves index 1 valid, so only the name tells that the layer changed.
    app->shared.activeLayer.store(0);
    std::strcpy(app->shared.layers[1].name, "Doors");
    entries[std::size_t(walls)].action();
    EXPECT_EQ(app->shared.activeLayer.load(), 0) << "renamed since the list was built: nothing happens";
}

}  // namespace
}  // namespace zelt
