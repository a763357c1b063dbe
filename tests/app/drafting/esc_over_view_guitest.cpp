// Esc over the 3D view in the running program ends the typed command that runs, also while the view holds the
// mouse (a button down on it: the window then wants the keyboard, but no text field has it), and a LINE started
// from the tool palette after points were clicked in the view; Ctrl+Z right after a typed command undoes it,
// every time. Whether the command runs, and what the drawing holds, is read back through the assistant link.
#include "app/assistant_calls.h"
#include "app/gui_driving.h"
#include "app/panel_driver.h"
#include "core/json_value.h"
#include "support/test_paths.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <thread>

namespace zelt {
namespace {

using test::Rect;
using test::Ui;

// Polls the state report until the condition holds on it (false at the test's deadline).
bool stateBecomes(const std::function<bool(const JsonValue&)>& holds)
{
    while (!test::pastTestDeadline()) {
        if (holds(test::callAssistantTool("zelta_state", "{}"))) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(150));
    }
    return false;
}
bool commandRuns(const JsonValue& state) { return state.get("command_waiting").kind == JsonKind::Object; }
double drawnEntities(const JsonValue& state) { return state.get("drawing").get("entities").number(-1); }

class EscOverViewGui : public ::testing::Test {
protected:
    void SetUp() override
    {
        ZELT_REQUIRE_DISPLAY();
        ASSERT_NO_FATAL_FAILURE(test::startOnCubeFromTop(dir, 20000, app, ui, view, test::assistantLinkEnv("zeltacmdkeys")));
        ASSERT_TRUE(test::findItem(ui.pipe, "##cadin", field));
    }
    void TearDown() override
    {
        ui.pipe.close();
        if (!app.exited()) {
            EXPECT_EQ(test::closeApp(app, true), 0) << app.stderrText();
        }
        ::unsetenv("ZELTA_MCP_PIPE");
    }

    test::TempDir dir;
    test::AppProcess app;
    Ui ui;
    Rect view;
    test::ItemRect field;
};

TEST_F(EscOverViewGui, EscOverTheViewEndsTheRunningCommandWhileTheMouseHoldsTheView)
{
    ASSERT_TRUE(test::clickIntoCommandLine(ui.pipe));
    ASSERT_TRUE(test::typeLine(ui.pipe, "LINE"));
    ASSERT_TRUE(stateBecomes(commandRuns)) << "LINE waits for its first point";
    // The button held on the view (the start of an orbit) makes the window hold the mouse, not the keyboard:
    // Esc still reaches the command line.
    ASSERT_EQ(test::sendInput(ui.pipe, "mousemove " + view.centre() + " mousedown 1 key Escape"), 0);
    const bool ended = stateBecomes([](const JsonValue& s) { return !commandRuns(s); });
    ASSERT_EQ(test::sendInput(ui.pipe, "mouseup 1"), 0);
    EXPECT_TRUE(ended) << "Esc over the view cancelled LINE";
}

TEST_F(EscOverViewGui, EscOverTheViewEndsAPaletteLineAfterPointsWereClicked)
{
    const std::vector<Rect> slots = ui.rows("##slot");
    ASSERT_GE(slots.size(), 3u) << "the tools column: " << ui.last;
    ASSERT_TRUE(ui.send("mousemove " + slots[2].centre() + " click 1")) << "the palette's Line";
    ASSERT_TRUE(stateBecomes(commandRuns)) << "LINE waits for its first point";
    const int x = view.x + view.w / 2, y = view.y + view.h / 2;
    auto at = [](int px, int py) { return std::to_string(px) + " " + std::to_string(py); };
    ASSERT_TRUE(ui.send("mousemove " + at(x - 60, y) + " click 1 mousemove " + at(x + 60, y) + " click 1"));
    ASSERT_TRUE(stateBecomes([](const JsonValue& s) { return drawnEntities(s) >= 1; })) << "the clicks drew a segment";
    ASSERT_TRUE(stateBecomes(commandRuns)) << "LINE, Specify next point";
    ASSERT_TRUE(ui.send("mousemove " + at(x, y + 40) + " key Escape"));
    EXPECT_TRUE(stateBecomes([](const JsonValue& s) { return !commandRuns(s); })) << "Esc over the view ended LINE";
}

TEST_F(EscOverViewGui, CtrlZRightAfterATypedCommandUndoesItEveryTime)
{
    for (int run = 0; run < 4; ++run) {
        ASSERT_TRUE(test::clickIntoCommandLine(ui.pipe));
        for (const char* text : {"LINE", "#0,0,0", "#2,0,0", ""}) ASSERT_TRUE(test::typeLine(ui.pipe, text));
        ASSERT_TRUE(stateBecomes([](const JsonValue& s) { return drawnEntities(s) == 1 && !commandRuns(s); }))
            << "run " << run << ": one line drawn and LINE ended";
        ASSERT_EQ(test::sendInput(ui.pipe, "key ctrl+z"), 0);
        ASSERT_TRUE(stateBecomes([](const JsonValue& s) { return drawnEntities(s) == 0; }))
            << "run " << run << ": Ctrl+Z right after the command undid it";
    }
}

}  // namespace
}  // namespace zelt
