// The command line in the running program: once a typed command has ended the field lets go of the keyboard,
// so Ctrl+Z and Ctrl+Y over the 3D view undo and redo it; while the field is being typed in they stay its own.
// The drawing's undo and redo are read from the Edit menu (its Redo item is enabled once a step was undone).
#include "app/app_process.h"
#include "app/gui_driving.h"
#include "app/panel_driver.h"
#include "support/test_paths.h"

#include <gtest/gtest.h>

#include <regex>

namespace zelt {
namespace {

using test::Rect;
using test::Ui;

class CommandLineKeysGui : public ::testing::Test {
protected:
    void SetUp() override
    {
        ZELT_REQUIRE_DISPLAY();
        ASSERT_TRUE(app.startBare(dir.path())) << app.stderrText();
        ASSERT_TRUE(ui.connect());
        const std::string windows = test::askAutomation(ui.pipe, R"({"cmd":"windows"})");
        std::smatch m;
        ASSERT_TRUE(std::regex_search(windows, m, std::regex(R"re("central":\[(-?\d+),(-?\d+),(\d+),(\d+)\])re"))) << windows;
        // The 3D view fills the central region (an empty view publishes no picture rectangle of its own).
        view = {std::stoi(m[1]), std::stoi(m[2]), std::stoi(m[3]), std::stoi(m[4]), {}};
        ASSERT_TRUE(ui.waitFor("##cadin", &field)) << ui.last;
    }
    void TearDown() override
    {
        ui.pipe.close();
        if (!app.exited()) {
            EXPECT_EQ(test::closeApp(app, true), 0) << app.stderrText();
        }
    }
    // Whether Edit > Redo is enabled: the menu opened, read and closed again.
    bool redoEnabled()
    {
        Rect redo;
        EXPECT_TRUE(ui.click("Edit"));
        EXPECT_TRUE(ui.waitFor("Redo", &redo)) << ui.last;
        const bool enabled = redo.reply.find("\"disabled\":false") != std::string::npos;
        ui.send("key Escape");
        EXPECT_TRUE(ui.gone("Redo"));
        return enabled;
    }
    bool overView() { return ui.send("mousemove " + view.centre()); }
    bool chord(const std::string& key) { return ui.send("key ctrl+" + key); }

    test::TempDir dir;
    test::AppProcess app;
    Ui ui;
    Rect view;
    Rect field;
};

TEST_F(CommandLineKeysGui, AfterACommandEndsCtrlZAndCtrlYOverTheViewUndoAndRedoIt)
{
    ASSERT_TRUE(ui.click("##cadin"));
    for (const char* line : {"LINE", "#0,0,0", "#1,0,0", ""}) ASSERT_TRUE(test::typeLine(ui.pipe, line));
    ASSERT_FALSE(redoEnabled()) << "nothing undone yet";

    ASSERT_TRUE(overView());
    ASSERT_TRUE(chord("z"));
    test::settleFrames(ui.pipe, 4);
    EXPECT_TRUE(redoEnabled()) << "Ctrl+Z over the view undid the line";
    ASSERT_TRUE(overView());
    ASSERT_TRUE(chord("y"));
    test::settleFrames(ui.pipe, 4);
    EXPECT_FALSE(redoEnabled()) << "Ctrl+Y over the view redid it";

    // Typing in the field: Ctrl+Z is the field's own, the drawing keeps its line.
    ASSERT_TRUE(ui.click("##cadin"));
    ASSERT_EQ(test::sendInput(ui.pipe, "type --delay 30 'abc'"), 0);
    ASSERT_TRUE(chord("z"));
    test::settleFrames(ui.pipe, 4);
    EXPECT_FALSE(redoEnabled()) << "the field's undo, not the drawing's";
}

}  // namespace
}  // namespace zelt
