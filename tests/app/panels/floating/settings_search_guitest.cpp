// The settings search in the real window: the first search request reads every panel once (the harvest) and
// then opens the search; a setting typed by name is listed with its panel and section, and choosing it shows
// its panel with the folded section open and says where it is. The index survives a restart.
#include "app/app_process.h"
#include "app/automation_client.h"
#include "app/panel_driver.h"
#include "support/test_paths.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <sstream>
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

// Whether the status line's text (as the automation socket lists it: labels of the main menu bar) holds the
// part, waiting until frame `lastFrame` (-1: until the test's deadline).
bool statusHolds(test::Ui& ui, const std::string& part, int lastFrame = -1)
{
    while (!test::pastTestDeadline() && (lastFrame < 0 || test::frameNumber(ui.pipe) < lastFrame)) {
        ui.ask(R"({"cmd":"list","labeled_only":true})");
        if (ui.last.find(part) != std::string::npos) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return false;
}

int press(test::Ui& ui, const std::string& key) { return test::sendInput(ui.pipe, "key " + key); }
int ctrlK(test::Ui& ui) { return test::sendInput(ui.pipe, "key ctrl+k"); }

std::string fileText(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

TEST(SettingsSearchGui, FirstSearchReadsThePanelsAndAChosenSettingIsShownInItsSection)
{
    ZELT_REQUIRE_DISPLAY();
    test::TempDir dir;
    {
        test::AppProcess app;
        ASSERT_TRUE(app.start(dir.path(), {}));
        ASSERT_TRUE(app.waitForText("[app] first frame presented")) << app.stderrText();
        ASSERT_TRUE(app.settleFrames());
        test::Ui ui;
        ASSERT_TRUE(ui.connect());
        ASSERT_TRUE(shown(ui, "Browse...", true)) << "the Open panel is the front tab: " << ui.last;
        ASSERT_FALSE(ui.shownWithinFrames("Faces hide lines behind them", 20)) << "its card is folded and its panel behind";

        // No index yet: the request reads every panel first, puts the front tab back and then opens the search.
        ASSERT_EQ(test::sendInput(ui.pipe, "mousemove 800 500"), 0);
        ASSERT_EQ(ctrlK(ui), 0);
        ASSERT_TRUE(shown(ui, "##q", true)) << "the search opened after the harvest: " << ui.last;
        EXPECT_TRUE(statusHolds(ui, " controls and sections of ")) << ui.last;
        EXPECT_TRUE(shown(ui, "Browse...", true)) << "the Open panel is in front again";
        const std::string cache = fileText(dir.path() / "zelta_search.txt");
        EXPECT_EQ(cache.rfind("ZELTA search index 1 3.3.8\n", 0), 0u) << cache.substr(0, 80);
        EXPECT_NE(cache.find("\tView 3D\tFaces hide lines behind them\t"), std::string::npos);
        EXPECT_EQ(cache.find("\tPhone link\t"), std::string::npos) << "the phone link's panel is never read";

        ASSERT_TRUE(test::waitTextInput(ui.pipe)) << "the search field has the keyboard";
        ASSERT_EQ(test::sendInput(ui.pipe, "type --delay 60 'faces hide lines'"), 0);
        ASSERT_TRUE(shown(ui, "Faces hide lines behind them", true)) << "listed: " << ui.last;
        ASSERT_EQ(press(ui, "Return"), 0);
        EXPECT_TRUE(shown(ui, "##q", false)) << "the search closed";
        EXPECT_TRUE(statusHolds(ui, "Search: Faces hide lines behind them -- View 3D > Faces"))
            << ui.last;
        EXPECT_TRUE(shown(ui, "Faces hide lines behind them", true)) << "the control is on screen: " << ui.last;
        EXPECT_FALSE(ui.shownWithinFrames("Browse...", 20)) << "View 3D took the front of the region";
        const auto out = std::filesystem::path(ZELT_BINARY_DIR) / "test-output";
        std::filesystem::create_directories(out);
        const auto shot = out / "settings_search_jump.png";
        ASSERT_EQ(test::runShell("import -window root " + shot.string()), 0);
        std::printf("the setting found by the search, flashing: %s\n", shot.string().c_str());

        ui.pipe.close();
        EXPECT_EQ(test::closeApp(app), 0) << app.stderrText();
    }
    {
        // The next run reads the index from the file: the search opens at once, without a harvest.
        test::AppProcess app;
        ASSERT_TRUE(app.start(dir.path(), {}));
        ASSERT_TRUE(app.waitForText("[app] first frame presented")) << app.stderrText();
        ASSERT_TRUE(app.settleFrames());
        test::Ui ui;
        ASSERT_TRUE(ui.connect());
        ASSERT_EQ(test::sendInput(ui.pipe, "mousemove 800 500"), 0);
        ASSERT_EQ(ctrlK(ui), 0);
        ASSERT_TRUE(shown(ui, "##q", true)) << ui.last;
        EXPECT_FALSE(statusHolds(ui, " controls and sections of ", test::frameNumber(ui.pipe) + 30)) << "no harvest ran";
        ASSERT_TRUE(test::waitTextInput(ui.pipe)) << "the search field has the keyboard";
        ASSERT_EQ(test::sendInput(ui.pipe, "type --delay 60 'faces hide lines'"), 0);
        EXPECT_TRUE(shown(ui, "Faces hide lines behind them", true)) << "listed from the file: " << ui.last;
        ASSERT_EQ(press(ui, "Escape"), 0);
        ui.pipe.close();
        EXPECT_EQ(test::closeApp(app), 0) << app.stderrText();
    }
}

}  // namespace
}  // namespace zelt
