// Clouds added to a saved project, their coordinates kept: the note the user must read (the far cloud's precision,
// the sentence on a coordinate system record that could not be read) outlasts the open report and the messages
// of the save that follows, in the notes notice (until OK) and in the history.
#include "app/app_process.h"
#include "app/assistant_calls.h"
#include "app/automation_client.h"
#include "app/panel_driver.h"
#include "app/project_pack.h"
#include "core/json_value.h"
#include "scene/vr_shared.h"
#include "support/fixture_copy.h"
#include "support/test_paths.h"

#include <gtest/gtest.h>

#include <fstream>

namespace zelt {
namespace {

TEST(FarCloudNoteGui, TheNoteOfACloudAddedToAProjectStaysInTheNoticeAndTheHistory)
{
    ZELT_REQUIRE_DISPLAY();
    test::TempDir dir;
    const auto first = test::copiedFixture("outside/autzen_trim.las", dir.path());
    const auto far = test::copiedFixture("outside/sample_c.las", dir.path());
    const auto damaged = test::copiedFixture("las/test1_4.las", dir.path());
    if (first.empty() || far.empty() || damaged.empty())
        GTEST_SKIP() << "the shared sample files hold no outside/autzen_trim.las, outside/sample_c.las and las/test1_4.las";
    {
        // Its WKT record made unreadable: the first letters of "PROJCS[" overwritten (the record's text starts
        // at byte 375 + 54).
        std::fstream f(damaged, std::ios::in | std::ios::out | std::ios::binary);
        f.seekp(375 + 54);
        f.write("XXXXXX", 6);
        ASSERT_TRUE(f.good());
    }
    const auto pack = dir / "site.zelta";
    VrShared scene;
    ASSERT_EQ(test::writeProjectPack(pack, scene, {first.string()}), "");
    test::AppProcess app;
    ASSERT_TRUE(app.start(dir.path(), test::assistantLinkEnv("zeltafarnote"), {pack.string()}));
    ASSERT_TRUE(app.waitForText("[cloud] " + first.string() + ": Loaded")) << app.stderrText();
    ASSERT_TRUE(app.waitForText("[app] first frame presented")) << app.stderrText();
    test::Ui ui;
    ASSERT_TRUE(ui.connect());
    // The history is read in its window, as the user reads it: a line printed between two assistant calls is in no
    // call's printed lines.
    test::callAssistantTool("zelta_command", R"({"lines":["HISTORY"]})");

    const struct {
        std::filesystem::path file;
        std::string note;  // how the note starts
        bool shiftAskedFirst;  // the far cloud's question comes before the note (a note from the landing comes first)
    } cases[] = {
        {far, "'sample_c.las' sits ", true},
        {damaged, damaged.string() + ": its WKT coordinate system cannot be read: ", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file.filename().string());
        JsonValue opened;
        while (opened.get("result").asString().empty() && !test::pastTestDeadline())
            opened = test::callAssistantTool("zelta_open", R"({"path":")" + c.file.string() + R"("})");
        ASSERT_FALSE(opened.get("result").asString().empty()) << jsonWrite(opened);
        // The questions as they come, answered through the assistant.
        const std::size_t from = app.stderrText().size();
        bool keptCoordinates = false;
        test::Rect r;
        while (!test::pastTestDeadline() && !ui.find("OK##keptnotes", r)) {
            if (ui.find("Build octree", r)) {
                test::callAssistantTool("zelta_ui", R"({"action":"press","label":"Build octree"})");
                test::callAssistantTool("zelta_wait", "{}");
            } else if (!keptCoordinates && ui.find("Keep coordinates", r)) {
                test::callAssistantTool("zelta_ui", R"({"action":"press","label":"Keep coordinates"})");
                keptCoordinates = true;
            }
            test::settleFrames(ui.pipe, 2);
        }
        EXPECT_EQ(keptCoordinates, c.shiftAskedFirst);
        ASSERT_TRUE(ui.find("OK##keptnotes", r)) << "the notes notice: " << ui.last << app.stderrText();
        JsonValue found;
        ASSERT_TRUE(JsonValue::parse(ui.ask(R"({"cmd":"find","visible_only":true,"contains":true,"label":")" + c.note +
                                            R"(","window":"Notes##keptnotes"})"),
                                     found))
            << ui.last;
        const std::string sentence = found.get("item").get("label").asString();
        ASSERT_EQ(sentence.rfind(c.note, 0), 0u) << "the notice holds the note: " << ui.last;
        EXPECT_NE(ui.ask(R"({"cmd":"find","label":")" + sentence + R"(","window":"Command history##cadhist"})").find("\"found\":true"),
                  std::string::npos)
            << "the history took it: " << ui.last;

        // The new cloud is saved into the project once it is in: the save's messages replace the status line,
        // the notice stays.
        const std::size_t landed = app.stderrText().find("[cloud] " + c.file.string() + ": Loaded", from);
        ASSERT_NE(landed, std::string::npos) << app.stderrText();
        ASSERT_TRUE(app.waitForText("[project] Project saved: ", landed)) << app.stderrText();
        test::settleFrames(ui.pipe, 10);
        EXPECT_NE(ui.ask(R"({"cmd":"find","visible_only":true,"label":")" + sentence + R"("})").find("\"found\":true"),
                  std::string::npos)
            << "the notice stays until dismissed: " << ui.last;
        ASSERT_TRUE(ui.clickIn("Notes##keptnotes", "OK##keptnotes")) << ui.last;
        EXPECT_TRUE(ui.gone("OK##keptnotes"));
    }

    ui.pipe.close();
    EXPECT_EQ(test::closeApp(app, true), 0) << app.stderrText();
}

}  // namespace
}  // namespace zelt
