// The keyboard transforms in the running program, over a cube of points seen from the top: a line drawn and
// selected through the assistant link, G, X, 2 and Enter over the view move it 2 m along X (read back with the
// command line's LIST); Adjust Last Operation's X row typed to 5 makes it 5 m instead; the Draw / Edit panel's
// Copy with two clicks, X locked after the first, puts a copy beside it along X.
#include "app/assistant_calls.h"
#include "app/panel_driver.h"
#include "core/json_value.h"
#include "links/mcp_protocol.h"
#include "render/stream_test_cloud.h"
#include "support/test_paths.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cmath>
#include <regex>
#include <thread>

namespace zelt {
namespace {

using test::Rect;
using test::Ui;

using Segment = test::ListedSegment;

JsonValue callTool(const std::string& tool, const std::string& arguments) { return test::callAssistantTool(tool, arguments); }

// Every line of the drawing, the selection emptied first so that LIST asks for them all.
std::vector<Segment> listedLines()
{
    callTool("zelta_select", R"({"what":"none"})");
    return test::listedSegments(callTool("zelta_command", R"({"lines":["LIST","ALL",""]})"));
}

std::string key(const std::string& name) { return "key " + name; }

TEST(ViewTransformGui, GrabXTwoEnterMovesTheLineAndAdjustLastAndTwoPointCopyAct)
{
    ZELT_REQUIRE_DISPLAY();
    test::TempDir dir;
    test::AppProcess app;
    Ui ui;
    Rect view;
    ASSERT_NO_FATAL_FAILURE(
        test::startOnCubeFromTop(dir, 20000, app, ui, view, test::assistantLinkEnv("zeltagrabgui")));

    callTool("zelta_command", R"({"lines":["LINE","#1040,2050,0","#1060,2050,0",""]})");
    ASSERT_EQ(listedLines().size(), 1u);
    callTool("zelta_select", R"({"what":"all"})");
    auto at = [](int x, int y) { return std::to_string(x) + " " + std::to_string(y); };
    // The keys go to the view while the pointer rests on it, off the line.
    ASSERT_EQ(test::sendInput(ui.pipe, "mousemove " + at(view.x + view.w / 3, view.y + view.h / 4)), 0);
    ASSERT_EQ(test::sendInput(ui.pipe, key("g")), 0);
    ASSERT_TRUE(ui.waitFor("MOVE LINES", nullptr, 0, true)) << "the grab's prompt: " << ui.last;
    ASSERT_EQ(test::sendInput(ui.pipe, key("x") + " " + key("2")), 0);
    ASSERT_TRUE(ui.waitFor("typed 2 m", nullptr, 0, true)) << "the typed distance shows: " << ui.last;
    EXPECT_TRUE(ui.waitFor("AXIS LOCK X  (Work plane)   same key: other orientation")) << ui.last;
    ASSERT_EQ(test::sendInput(ui.pipe, key("Return")), 0);
    EXPECT_TRUE(ui.gone("MOVE LINES")) << "set";
    std::vector<Segment> lines = listedLines();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_NEAR(lines[0].a[0], 1042.0, 1e-6);
    EXPECT_NEAR(lines[0].b[0], 1062.0, 1e-6);
    EXPECT_NEAR(lines[0].a[1], 2050.0, 1e-6);
    EXPECT_NEAR(lines[0].a[2], 0.0, 1e-6);

    // Adjust Last Operation: the move's X typed as 5 undoes the move and makes it again 5 m long.
    ASSERT_TRUE(ui.chooseMenu("Edit", "Adjust last operation...")) << ui.last;
    ASSERT_TRUE(ui.waitFor("##X")) << ui.last;
    const JsonValue typed = callTool("zelta_ui", R"({"action":"set","window":"Adjust Last Operation","label":"##X","value":5})");
    EXPECT_EQ(typed.get("status").asString(), "Move adjusted (F9)") << jsonWrite(typed);
    while ((lines = listedLines()).size() == 1 && std::fabs(lines[0].a[0] - 1045.0) > 1e-6 && !test::pastTestDeadline())
        test::settleFrames(ui.pipe, 2);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_NEAR(lines[0].a[0], 1045.0, 1e-6) << "adjusted: " << lines[0].a[0];
    EXPECT_NEAR(lines[0].b[0], 1065.0, 1e-6);

    // Copy from the Draw / Edit panel: an origin, X locked, then a target 120 px to the right.
    ASSERT_TRUE(ui.bringPanelToFront("Draw / Edit", "Copy##2ddup"));
    callTool("zelta_select", R"({"what":"all"})");
    ASSERT_TRUE(ui.click("Copy##2ddup")) << ui.last;
    const int x0 = view.x + view.w / 3, y0 = view.y + view.h * 3 / 4;
    ASSERT_EQ(test::sendInput(ui.pipe, "mousemove " + at(x0, y0)), 0);
    ASSERT_TRUE(ui.waitFor("DUPLICATE  click the origin point   Esc: cancel", nullptr, 0, true)) << ui.last;
    ASSERT_EQ(test::sendInput(ui.pipe, "click 1 " + key("x")), 0);
    ASSERT_EQ(test::sendInput(ui.pipe, "mousemove " + at(x0 + 120, y0 + 15)), 0);
    ASSERT_TRUE(ui.waitFor("[X]   Esc: cancel", nullptr, 0, true)) << "the X lock shows: " << ui.last;
    ASSERT_EQ(test::sendInput(ui.pipe, "click 1"), 0);
    lines = listedLines();
    ASSERT_EQ(lines.size(), 2u) << "a copy";
    // The source stays at 1045; LIST prints millimetres.
    const bool sourceFirst = std::fabs(lines[0].a[0] - 1045.0) < 2e-3;
    const Segment& source = lines[sourceFirst ? 0 : 1];
    const Segment& copy = lines[sourceFirst ? 1 : 0];
    EXPECT_NEAR(source.a[0], 1045.0, 2e-3);
    const double dx = copy.a[0] - source.a[0];
    EXPECT_GT(dx, 1.0) << "to the right along X";
    EXPECT_NEAR(copy.b[0] - source.b[0], dx, 2e-3);
    EXPECT_NEAR(copy.a[1], source.a[1], 2e-3) << "X locked: no step along Y";
    EXPECT_NEAR(copy.a[2], source.a[2], 2e-3);

    ui.pipe.close();
    EXPECT_EQ(test::closeApp(app, true), 0) << app.stderrText();
    ::unsetenv("ZELTA_MCP_PIPE");
}

}  // namespace
}  // namespace zelt
