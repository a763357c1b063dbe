// Recovery for real: a drawing autosaved after a minute without a change, the program killed, and the next
// start offering the autosave back; a clean exit leaves nothing to offer.
#include "app/app_process.h"
#include "app/gui_driving.h"
#include "app/project_pack.h"
#include "cloud/pack/pack_reader.h"
#include "links/automation_pipe.h"
#include "platform/local_pipe.h"
#include "project/autosave_text.h"
#include "support/test_files.h"
#include "support/test_paths.h"

#include <gtest/gtest.h>

#include <algorithm>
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
        ASSERT_TRUE(app.waitForText("[app] first frame presented")) << app.stderrText();
        ASSERT_TRUE(app.settleFrames()) << "the first frames restore the layout";
        platform::PipeConnection c;
        ASSERT_TRUE(platform::connectPipe(links::kAutomationPipeName, 10000, c, error)) << error;
        test::settleFrames(c);
        ASSERT_TRUE(test::drawTwoLines(c));
        c.close();
        ASSERT_TRUE(app.waitForText("[autosave] Autosaved to Untitled-")) << app.stderrText();
        ::kill(app.pid(), SIGKILL);
        EXPECT_EQ(app.waitForExit(), 128 + SIGKILL);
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
        ASSERT_TRUE(app.waitForText("[app] first frame presented")) << app.stderrText();
        ASSERT_TRUE(app.settleFrames()) << "the first frames restore the layout";
        platform::PipeConnection c;
        ASSERT_TRUE(platform::connectPipe(links::kAutomationPipeName, 10000, c, error)) << error;
        test::ItemRect recover;
        ASSERT_TRUE(test::findItem(c, "Recover##asoffer", recover)) << "Recover unsaved work? comes up";
        const std::string windows = test::askAutomation(c, R"({"cmd":"windows"})");
        EXPECT_NE(windows.find("\"modal\":{\"name\":\"Recover unsaved work?##asoffer\""), std::string::npos) << windows;
        ASSERT_TRUE(test::clickItem(c, recover));
        // The autosave opens; the program's own save of what it opened holds the two lines.
        ASSERT_TRUE(app.waitForText("_autosave.zelta: landed")) << app.stderrText();
        test::settleFrames(c, 10);
        ASSERT_TRUE(test::saveAsThroughDialog(c, (dir / "recovered").string()));
        ASSERT_TRUE(app.waitForText("[project] Project saved: recovered.zelta (")) << app.stderrText();
        EXPECT_EQ(test::savedDrawing(dir / "recovered.zelta").size(), 2u) << "the edits are back";
        c.close();
        ASSERT_EQ(test::pressCloseKeys(), 0);
        test::answerQuitQuestion(&app);
        EXPECT_EQ(app.waitForExit(), 0) << app.stderrText();
    }
    // A clean exit leaves no marker, so the next start offers nothing.
    for (const auto& e : fs::directory_iterator(folder))
        EXPECT_NE(e.path().filename().string().rfind("session_", 0), 0u) << e.path();
}


// The first item of that label in the window (or its child windows).
bool findIn(platform::PipeConnection& c, const std::string& window, const std::string& label, int r[4])
{
    std::smatch m;
    for (int i = 0; !test::pastTestDeadline(); ++i) {
        const std::string reply = test::askAutomation(
            c, R"({"cmd":"find","visible_only":true,"window":")" + window + R"(","label":")" + label + R"("})");
        if (std::regex_search(reply, m, std::regex(R"re("rect":\[(-?\d+),(-?\d+),(\d+),(\d+)\])re"))) {
            for (int k = 0; k < 4; ++k) r[k] = std::stoi(m[k + 1]);
            return true;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return false;
}

// The item of that label in the window once it stays put over a few frames (an opening or closing card moves the
// items below it for some frames), clicked there.
bool clickSettledIn(platform::PipeConnection& c, const std::string& window, const std::string& label)
{
    int before[4], r[4];
    if (!findIn(c, window, label, before)) return false;
    while (!test::pastTestDeadline()) {
        test::settleFrames(c, 4);
        if (!findIn(c, window, label, r)) return false;
        if (std::equal(r, r + 4, before)) return test::clickRect(c, r);
        std::copy(r, r + 4, before);
    }
    return false;
}

// View > Autosave.
bool showAutosavePanel(platform::PipeConnection& c) { return test::showFromMenu(c, "View", "Autosave", "Autosave the project"); }

// Load last autosave with a copy older than its project's last save: "Older autosave" asks which to open, and
// the autosave opens as the project it copies.
TEST(AutosaveGui, AnAutosaveOlderThanItsProjectAsksBeforeItOpens)
{
    ZELT_REQUIRE_DISPLAY();
    test::TempDir dir;
    const fs::path jobs = dir / "jobs", copy = jobs / "site_autosave.zelta", project = jobs / "site.zelta";
    fs::create_directories(jobs);
    ASSERT_EQ(test::writeEmptyPack(copy, true), "");
    ASSERT_EQ(test::writeEmptyPack(project, false), "");
    fs::last_write_time(copy, fs::last_write_time(project) - std::chrono::minutes(10));
    test::writeFile(dir / "zelta_autosave.txt", "idleOn 0\nageOn 0\nfocusOn 0\nlastFile " + copy.string() +
                                                    "\nlastOf " + project.string() + "\nlastTime 1700000000\n");
    const std::vector<std::string> env = {"LOCALAPPDATA=" + (dir / "local").string()};
    test::AppProcess app;
    ASSERT_TRUE(app.start(dir.path(), env));
    ASSERT_TRUE(app.waitForText("[app] first frame presented")) << app.stderrText();
    ASSERT_TRUE(app.settleFrames()) << "the first frames restore the layout";
    platform::PipeConnection c;
    std::string error;
    ASSERT_TRUE(platform::connectPipe(links::kAutomationPipeName, 10000, c, error)) << error;
    test::settleFrames(c);
    ASSERT_TRUE(showAutosavePanel(c));
    test::ItemRect item;
    ASSERT_TRUE(test::findItem(c, "Load last autosave", item) && test::clickItem(c, item));
    ASSERT_TRUE(test::findItem(c, "Open the autosave##asstale", item)) << "the older autosave asks first";
    const std::string windows = test::askAutomation(c, R"({"cmd":"windows"})");
    EXPECT_NE(windows.find("\"modal\":{\"name\":\"Older autosave##asstale\""), std::string::npos) << windows;
    test::ItemRect other;
    EXPECT_TRUE(test::findItem(c, "Open the project##asstale", other));
    EXPECT_TRUE(test::findItem(c, "Cancel##asstale", other));
    EXPECT_EQ(test::screenshot("older_autosave_question.png"), 0);
    ASSERT_TRUE(test::clickItem(c, item));
    ASSERT_TRUE(app.waitForText("site_autosave.zelta: landed")) << app.stderrText();
    c.close();
    ASSERT_EQ(test::pressCloseKeys(), 0);
    test::answerQuitQuestion(&app);  // a recovered project counts as changed
    EXPECT_EQ(app.waitForExit(), 0) << app.stderrText();
}

TEST(AutosaveGui, ThePanelListsOldAutosavesAndMovesTheTickedOnesToTheTrash)
{
    ZELT_REQUIRE_DISPLAY();
    test::TempDir dir;
    const fs::path folder = dir / "local" / "ZELTA" / "Autosave", jobs = dir / "jobs";
    fs::create_directories(folder);
    fs::create_directories(jobs);
    // An unsaved project's autosave of an earlier session (kept unticked) and one whose project is gone (ticked);
    // a line planted in the index at a user's own project of that name is neither listed nor ticked.
    test::writeFile(folder / "Untitled-999998-1_autosave.zelta", std::string(3000, 'u'));
    ASSERT_EQ(test::writeEmptyPack(jobs / "gone_autosave.zelta", true), "");
    ASSERT_EQ(test::writeEmptyPack(jobs / "planted_autosave.zelta", false), "");
    test::writeFile(folder / "autosaves.txt",
                    (jobs / "gone_autosave.zelta").string() + "\n" + (jobs / "planted_autosave.zelta").string() + "\n");
    const std::string moveOne =
        "Move 1 to the Recycle Bin (" + formatBytesShort(fs::file_size(jobs / "gone_autosave.zelta")) + ")##asoldrm";
    const std::vector<std::string> env = {"LOCALAPPDATA=" + (dir / "local").string(),
                                          "XDG_DATA_HOME=" + (dir / "share").string()};
    test::AppProcess app;
    ASSERT_TRUE(app.start(dir.path(), env));
    ASSERT_TRUE(app.waitForText("[app] first frame presented")) << app.stderrText();
    ASSERT_TRUE(app.settleFrames()) << "the first frames restore the layout";
    platform::PipeConnection c;
    std::string error;
    ASSERT_TRUE(platform::connectPipe(links::kAutomationPipeName, 10000, c, error)) << error;
    test::settleFrames(c);
    test::ItemRect item;
    ASSERT_TRUE(showAutosavePanel(c)) << "View > Autosave shows the panel";
    const std::string listing = R"({"cmd":"list","window":"Autosave","labeled_only":true})";
    for (const char* label : {"After##asidle", "##asidlemin", "When the last save is older than##asage", "##ascount"})
        EXPECT_TRUE(test::findItem(c, label, item)) << label << ": " << test::askAutomation(c, listing);
    // The first three cards are closed, as a user makes room for the ones below.
    for (const char* card : {"When", "What", "Timers"})
        ASSERT_TRUE(clickSettledIn(c, "Autosave", card)) << card << ": " << test::askAutomation(c, listing);
    EXPECT_TRUE(test::findItem(c, "Load last autosave", item)) << test::askAutomation(c, listing);
    ASSERT_TRUE(clickSettledIn(c, "Autosave", "Old autosaves")) << "the closed card opens";
    ASSERT_TRUE(clickSettledIn(c, "Autosave", "Look for old autosaves##asold")) << test::askAutomation(c, listing);
    ASSERT_TRUE(test::findItem(c, moveOne, item))
        << test::askAutomation(c, R"({"cmd":"list","window":"Autosave","labeled_only":true})");
    const std::string rows = test::askAutomation(c, R"({"cmd":"list","window":"Autosave","q":"##sel"})");
    auto count = [&rows](const std::string& what) {
        std::size_t n = 0;
        for (std::size_t at = rows.find(what); at != std::string::npos; at = rows.find(what, at + 1)) ++n;
        return n;
    };
    EXPECT_EQ(count("\"checkable\":true"), 2u) << "two rows, each with its tick: " << rows;
    EXPECT_EQ(count("\"checked\":true"), 1u) << "only the one whose project is gone is ticked: " << rows;
    EXPECT_TRUE(test::findItem(c, "Look again##asold", item));
    ASSERT_TRUE(test::findItem(c, moveOne, item) && test::clickItem(c, item));
    // The ticked file is in the Trash, where it can be put back; the other one stays listed.
    ASSERT_TRUE(test::findItem(c, "Move 0 to the Recycle Bin (0 KB)##asoldrm", item));
    EXPECT_FALSE(fs::exists(jobs / "gone_autosave.zelta"));
    EXPECT_TRUE(fs::exists(dir / "share" / "Trash" / "files" / "gone_autosave.zelta"));
    EXPECT_TRUE(fs::exists(dir / "share" / "Trash" / "info" / "gone_autosave.zelta.trashinfo"));
    EXPECT_TRUE(fs::exists(folder / "Untitled-999998-1_autosave.zelta"));
    EXPECT_TRUE(fs::exists(jobs / "planted_autosave.zelta")) << "the user's own file is left alone";
    c.close();
    ASSERT_EQ(test::pressCloseKeys(), 0);
    test::answerQuitQuestion(&app);
    EXPECT_EQ(app.waitForExit(), 0) << app.stderrText();
}

}  // namespace
}  // namespace zelt
