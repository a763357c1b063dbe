// Recovery for real: a drawing autosaved after a minute without a change, the program killed, and the next
// start offering the autosave back; a clean exit leaves nothing to offer.
#include "app/app_process.h"
#include "app/gui_driving.h"
#include "cloud/pack_reader.h"
#include "links/automation_pipe.h"
#include "platform/local_pipe.h"
#include "support/test_files.h"
#include "support/test_paths.h"

#include <gtest/gtest.h>

#include <csignal>
#include <regex>

namespace zelt {
namespace {

namespace fs = std::filesystem;

TEST(AutosaveGui, AKilledSessionsWorkIsOfferedBackAtTheNextStart)
{
    ZELT_REQUIRE_DISPLAY();
    test::TempDir dir;
    // The shortest idle time, no countdown, and mouse moves not counting as actions.
    test::writeFile(dir / "zelta_autosave.txt", "idleMin 1\ncountdown 0\ninputCounts 0\nageOn 0\nfocusOn 0\n");
    const std::vector<std::string> env = {"LOCALAPPDATA=" + (dir / "local").string()};
    const fs::path folder = dir / "local" / "ZELTA" / "Autosave";
    std::string error;
    {
        test::AppProcess app;
        ASSERT_TRUE(app.start(dir.path(), env));
        ASSERT_TRUE(app.waitForText("[app] first frame presented", 60)) << app.stderrText();
        std::this_thread::sleep_for(std::chrono::milliseconds(800));
        platform::PipeConnection c;
        ASSERT_TRUE(platform::connectPipe(links::kAutomationPipeName, 10000, c, error)) << error;
        ASSERT_TRUE(test::drawTwoLines(c));
        c.close();
        ASSERT_TRUE(app.waitForText("[autosave] Autosaved to Untitled-", 150)) << app.stderrText();
        ::kill(app.pid(), SIGKILL);
        EXPECT_EQ(app.waitForExit(10), 128 + SIGKILL);
    }
    std::vector<fs::path> autosaves, markers;
    for (const auto& e : fs::directory_iterator(folder)) {
        if (e.path().extension() == ".zelta") autosaves.push_back(e.path());
        if (e.path().filename().string().rfind("session_", 0) == 0) markers.push_back(e.path());
    }
    ASSERT_EQ(autosaves.size(), 1u);
    EXPECT_EQ(markers.size(), 1u) << "the killed session's marker stays";
    EXPECT_EQ(test::savedDrawing(autosaves[0]).size(), 2u) << "the autosave holds the drawing";

    {
        test::AppProcess app;
        ASSERT_TRUE(app.start(dir.path(), env));
        ASSERT_TRUE(app.waitForText("[app] first frame presented", 60)) << app.stderrText();
        platform::PipeConnection c;
        ASSERT_TRUE(platform::connectPipe(links::kAutomationPipeName, 10000, c, error)) << error;
        test::ItemRect recover;
        ASSERT_TRUE(test::findItem(c, "Recover##asoffer", recover, 20)) << "Recover unsaved work? comes up";
        const std::string windows = test::askAutomation(c, R"({"cmd":"windows"})");
        EXPECT_NE(windows.find("\"modal\":{\"name\":\"Recover unsaved work?##asoffer\""), std::string::npos) << windows;
        ASSERT_TRUE(test::clickItem(recover));
        // The autosave opens; the program's own save of what it opened holds the two lines.
        ASSERT_TRUE(app.waitForText("_autosave.zelta: landed", 60)) << app.stderrText();
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
        ASSERT_TRUE(test::saveAsThroughDialog(c, (dir / "recovered").string()));
        ASSERT_TRUE(app.waitForText("[project] Project saved: recovered.zelta (", 60)) << app.stderrText();
        EXPECT_EQ(test::savedDrawing(dir / "recovered.zelta").size(), 2u) << "the edits are back";
        c.close();
        ASSERT_EQ(test::runShell("xdotool key alt+F4"), 0);
        test::answerQuitQuestion(5);
        EXPECT_EQ(app.waitForExit(30), 0) << app.stderrText();
    }
    // A clean exit leaves no marker, so the next start offers nothing.
    for (const auto& e : fs::directory_iterator(folder))
        EXPECT_NE(e.path().filename().string().rfind("session_", 0), 0u) << e.path();
}

}  // namespace
}  // namespace zelt
