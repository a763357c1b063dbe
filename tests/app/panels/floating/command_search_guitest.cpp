// The command search in the real window: Ctrl+K opens it, typed letters list the matching entries, Enter runs
// the highlighted one and closes the window, Esc closes it without running anything.
#include "app/app_process.h"
#include "app/automation_client.h"
#include "app/panel_driver.h"
#include "support/test_paths.h"

#include <gtest/gtest.h>

#include <thread>

namespace zelt {
namespace {

bool shown(test::Ui& ui, const std::string& label, bool wanted)
{
    int r[4];
    while (!test::pastTestDeadline()) {
        if (test::findShownItem(ui.pipe, label, r) == wanted) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return false;
}

// Each key held for a moment, so the frame sees the press.
int press(test::Ui& ui, const std::string& key) { return test::sendInput(ui.pipe, "key " + key); }

TEST(CommandSearchGui, TypedLettersListTheEntryAndEnterRunsIt)
{
    ZELT_REQUIRE_DISPLAY();
    test::TempDir dir;
    test::AppProcess app;
    ASSERT_TRUE(app.start(dir.path(), {}));
    ASSERT_TRUE(app.waitForText("[app] first frame presented")) << app.stderrText();
    ASSERT_TRUE(app.settleFrames());
    test::Ui ui;
    ASSERT_TRUE(ui.connect());
    ASSERT_TRUE(shown(ui, "Browse...", true)) << "the Open panel is the front tab: " << ui.last;

    // A panel entry: found by part of its name, run by Enter; its panel comes to the front of its dock region
    // (over the Open panel) and the window closes.
    ASSERT_EQ(test::sendInput(ui.pipe, "mousemove 800 500"), 0);
    ASSERT_EQ(test::sendInput(ui.pipe, "keydown ctrl key k keyup ctrl"), 0);
    // The first request of a run without a search index reads every panel before the search opens.
    ASSERT_TRUE(shown(ui, "##q", true)) << "the search opened: " << ui.last;
    ASSERT_TRUE(test::waitTextInput(ui.pipe)) << "the search field has the keyboard";
    ASSERT_EQ(test::sendInput(ui.pipe, "type --delay 60 'panel: view vr'"), 0);
    ASSERT_TRUE(shown(ui, "Panel: View VR", true)) << "listed: " << ui.last;
    ASSERT_EQ(press(ui, "Return"), 0);
    EXPECT_TRUE(shown(ui, "##q", false)) << "the search closed";
    EXPECT_TRUE(shown(ui, "Browse...", false)) << "View VR took the front of the region";

    // A query nothing holds lists no entry, and Esc closes the window without running anything.
    ASSERT_EQ(test::sendInput(ui.pipe, "keydown ctrl key k keyup ctrl"), 0);
    ASSERT_TRUE(shown(ui, "##q", true)) << ui.last;
    ASSERT_TRUE(test::waitTextInput(ui.pipe)) << "the search field has the keyboard";
    ASSERT_EQ(test::sendInput(ui.pipe, "type --delay 60 'qqxq'"), 0);
    test::settleFrames(ui.pipe, 10);
    ui.ask(R"({"cmd":"list","labeled_only":true,"window":"Search##f3"})");
    EXPECT_EQ(ui.last.find("\"label\":\"Panel: "), std::string::npos) << ui.last;
    ASSERT_EQ(press(ui, "Escape"), 0);
    EXPECT_TRUE(shown(ui, "##q", false)) << "Esc closed it";

    // An action entry: the key reference opens from the search.
    ASSERT_EQ(test::sendInput(ui.pipe, "keydown ctrl key k keyup ctrl"), 0);
    ASSERT_TRUE(shown(ui, "##q", true)) << ui.last;
    ASSERT_TRUE(test::waitTextInput(ui.pipe)) << "the search field has the keyboard";
    ASSERT_EQ(test::sendInput(ui.pipe, "type --delay 60 'keyboard shortcuts'"), 0);
    ASSERT_TRUE(shown(ui, "Keyboard shortcuts", true)) << ui.last;
    ASSERT_EQ(press(ui, "Return"), 0);
    EXPECT_TRUE(shown(ui, "##kssearch", true)) << "the key reference opened: " << ui.last;

    ui.pipe.close();
    EXPECT_EQ(test::closeApp(app), 0) << app.stderrText();
}

}  // namespace
}  // namespace zelt
