// A command typed into the command line right after the click, while the program is held busy (the automation
// pipe's test-only slow frame), is not lost: the click, SELECT, ALL and the ends of the words go to the X server
// in one burst and reach the program in one batch of events, as on a loaded machine. Each word ends with Enter
// (the field lets go of the keyboard and takes it back a frame later) or with a blank (the field keeps it).
#include "app/gui_driving.h"
#include "app/panel_driver.h"
#include "app/project_pack.h"
#include "app/shell/slow_frame.h"
#include "scene/vr_shared.h"
#include "support/test_paths.h"

#include <gtest/gtest.h>

namespace zelt {
namespace {

// A pack with two lines on layer "0": SELECT's "L" (Last) alone would pick only one of them.
void writeTwoLinePack(const std::filesystem::path& pack)
{
    VrShared scene;
    for (double y : {0.0, 1.0})
        scene.editDrawing([y](draw::Drawing& d) {
            return d.addLine(d.createPoint({0, y, 0}, "0"), d.createPoint({2, y, 0}, "0"), "0") != 0;
        });
    ASSERT_EQ(test::writeProjectPack(pack, scene), "");
}

struct BurstCase {
    const char* name;
    const char* keys;  // xdotool's words after the click
};

class CommandLineBurstGui : public ::testing::TestWithParam<BurstCase> {};

TEST_P(CommandLineBurstGui, SelectAllTypedRightAfterTheClickWhileTheProgramIsBusySelectsTheDrawing)
{
    ZELT_REQUIRE_DISPLAY();
    test::TempDir dir;
    const auto pack = dir / "two_lines.zelta";
    writeTwoLinePack(pack);
    std::vector<std::string> env = test::assistantLinkEnv("zeltaburst");
    env.push_back(test::kSlowFrameAllowed);
    test::AppProcess app;
    ASSERT_TRUE(app.startOnProject(dir.path(), pack, env)) << app.stderrText();
    test::Ui ui;
    ASSERT_TRUE(ui.connect());
    while (test::selectedLineCount() < 0 && !test::pastTestDeadline()) test::settleFrames(ui.pipe, 2);
    ASSERT_EQ(test::selectedLineCount(), 0) << "the link answers, nothing is selected yet";
    test::Rect field;
    ASSERT_TRUE(ui.waitFor("##cadin", &field));
    // The slow frame begins before the burst is sent, and lasts well beyond it.
    ASSERT_TRUE(test::holdNextFrameBusy(ui));
    ASSERT_EQ(test::runShell("xdotool mousemove " + field.centre() + " click 1 " + GetParam().keys), 0);
    bool selected = false;
    // Until the test's deadline: the X server may hand the burst over late on a loaded machine.
    while (!selected && !test::pastTestDeadline()) {
        selected = test::selectedLineCount() == 2;
        test::settleFrames(ui.pipe, 2);
    }
    EXPECT_TRUE(selected) << "both lines selected; the command line said:\n" << app.stderrText();
    ui.pipe.close();
    EXPECT_EQ(test::closeApp(app, true), 0) << app.stderrText();
}

INSTANTIATE_TEST_SUITE_P(
    WordEnds, CommandLineBurstGui,
    ::testing::Values(
        BurstCase{"Enter", "type --args 1 --delay 8 SELECT key Return type --args 1 --delay 8 ALL key Return key Return"},
        BurstCase{"Blank", "type --args 1 --delay 8 'SELECT ALL ' key Return"}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace zelt
