// The main menu bar in the running program: every menu holds its entries, disabled where their rule does not
// hold, and File > Quit goes through the quit flow.
#include "app/app_process.h"
#include "app/automation_client.h"
#include "app/panel_driver.h"
#include "links/automation_pipe.h"
#include "platform/local_pipe.h"
#include "support/test_paths.h"

#include <gtest/gtest.h>

#include <map>
#include <regex>
#include <thread>

namespace zelt {
namespace {

using test::Ui;


TEST(MainMenuGui, EveryMenuHoldsItsEntriesDisabledByTheirRules)
{
    ZELT_REQUIRE_DISPLAY();
    test::TempDir dir;
    test::AppProcess app;
    ASSERT_TRUE(app.start(dir.path(), {}));
    ASSERT_TRUE(app.waitForText("[app] first frame presented")) << app.stderrText();
    ASSERT_TRUE(app.settleFrames());
    Ui ui;
    ASSERT_TRUE(ui.connect());
    // For each menu: entries that must be there, and whether each is disabled in a fresh session (no cloud, no
    // VR, nothing to undo).
    const std::map<std::string, std::map<std::string, bool>> expected = {
        {"File", {{"New", false}, {"Open...", false}, {"Save project", false}, {"Save project as...", false},
                  {"AI assistant link (MCP)...", false}, {"Quit", false}}},
        {"Edit", {{"Undo", true}, {"Redo", true}, {"Deselect", true}, {"Delete selection", true},
                  {"Transform orientation", false}, {"Pivot point", false}, {"Project info...", false}}},
        {"VR", {{"Start VR", true}, {"Stop VR", true}, {"Recenter view", true}}},
        {"View", {{"Open", false}, {"Draw / Edit", false}, {"Properties", false}, {"Statistics", false},
                  {"X-ray", false}, {"New 3D view window (0/3)", false}, {"Layouts", false},
                  {"Generate synthetic clouds...", false}}},
        {"Help", {{"User manual...", false}, {"About ZELTA...", false}}},
    };
    for (const auto& [menu, entries] : expected) {
        ASSERT_TRUE(ui.click(menu)) << ui.last;
        std::map<std::string, bool> items;
        for (int i = 0; items.size() < entries.size() && !test::pastTestDeadline(); ++i) {
            items = ui.menuItems("##Menu_00");
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        for (const auto& [label, disabled] : entries) {
            ASSERT_TRUE(items.count(label)) << menu << " > " << label << " is missing: " << ui.last;
            EXPECT_EQ(items[label], disabled) << menu << " > " << label;
        }
        ASSERT_EQ(test::sendInput(ui.pipe, "key Escape"), 0);
    }
    // File > Quit goes through the quit flow; nothing is unsaved, so the program ends.
    ASSERT_TRUE(ui.chooseMenu("File", "Quit"));
    ui.pipe.close();
    EXPECT_EQ(app.waitForExit(), 0) << app.stderrText();
}

}  // namespace
}  // namespace zelt
