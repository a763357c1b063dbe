// The keyboard transforms in the running program, over a cube of points seen from the top: a line drawn and
// selected through the assistant link, G, X, 2 and Enter over the view move it 2 m along X (read back with the
// command line's LIST); Adjust Last Operation's X row typed to 5 makes it 5 m instead; the Draw / Edit panel's
// Copy with two clicks, X locked after the first, puts a copy beside it along X.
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

JsonValue callTool(const std::string& tool, const std::string& arguments)
{
    platform::PipeConnection c;
    std::string error, reply;
    JsonValue v;
    if (!platform::connectPipe(links::mcpPipeName(), 10000, c, error)) return v;
    const std::string request = R"({"jsonrpc":"2.0","id":1,"method":"tools/call","params":{"name":")" + tool +
                                R"(","arguments":)" + arguments + "}}";
    if (!c.writeMessage(request, 5000, error) || !c.readMessage(reply, links::kMcpMaxReplyBytes, 60000, error)) return v;
    JsonValue::parse(reply, v);
    JsonValue text;
    JsonValue::parse(v.get("result").get("content").at(std::uint64_t(0)).get("text").asString(), text);
    return text;
}

struct Segment {
    double a[3], b[3];
};

// Every line of the drawing, the selection emptied first so that LIST asks for them all.
std::vector<Segment> listedLines()
{
    callTool("zelta_select", R"({"what":"none"})");
    const JsonValue listed = callTool("zelta_command", R"({"lines":["LIST","ALL",""]})");
    const std::regex from(R"re(from (-?[0-9.]+), (-?[0-9.]+), (-?[0-9.]+)   to (-?[0-9.]+), (-?[0-9.]+), (-?[0-9.]+))re");
    std::vector<Segment> lines;
    for (const JsonValue& line : listed.get("printed").items) {
        const std::string text = line.asString();
        std::smatch s;
        if (!std::regex_search(text, s, from)) continue;
        Segment seg;
        for (int i = 0; i < 3; ++i) seg.a[i] = std::stod(s[i + 1]), seg.b[i] = std::stod(s[i + 4]);
        lines.push_back(seg);
    }
    return lines;
}

std::string key(const std::string& name) { return "xdotool keydown " + name + " sleep 0.15 keyup " + name + " sleep 0.35"; }

TEST(ViewTransformGui, GrabXTwoEnterMovesTheLineAndAdjustLastAndTwoPointCopyAct)
{
    ZELT_REQUIRE_DISPLAY();
    test::TempDir dir;
    const auto las = dir / "cube.las";
    std::string error;
    ASSERT_TRUE(test::writeCubeLas(las, 20000, &error)) << error;
    const std::string pipe = "zeltagrabgui" + std::to_string(::getpid());
    ::setenv("ZELTA_MCP_PIPE", pipe.c_str(), 1);
    test::AppProcess app;
    ASSERT_TRUE(app.startOnClouds(dir.path(), {las.string()}, {"ZELTA_MCP=1", "ZELTA_MCP_PIPE=" + pipe})) << app.stderrText();
    Ui ui;
    ASSERT_TRUE(ui.connect());
    Rect shown;
    ASSERT_TRUE(ui.viewRect(shown)) << ui.last;
    const Rect view = Ui::drawingArea(shown);
    ASSERT_TRUE(ui.click("Z axis"));
    ASSERT_TRUE(ui.click("ORTHO"));
    Ui::nudge();

    callTool("zelta_command", R"({"lines":["LINE","#1040,2050,0","#1060,2050,0",""]})");
    ASSERT_EQ(listedLines().size(), 1u);
    callTool("zelta_select", R"({"what":"all"})");
    auto at = [](int x, int y) { return std::to_string(x) + " " + std::to_string(y); };
    // The keys go to the view while the pointer rests on it, off the line.
    ASSERT_EQ(test::runShell("xdotool mousemove " + at(view.x + view.w / 3, view.y + view.h / 4) + " sleep 0.4"), 0);
    ASSERT_EQ(test::runShell(key("g")), 0);
    ASSERT_TRUE(ui.waitFor("MOVE LINES", 5, nullptr, 0, true)) << "the grab's prompt: " << ui.last;
    ASSERT_EQ(test::runShell(key("x") + " && " + key("2")), 0);
    ASSERT_TRUE(ui.waitFor("typed 2 m", 5, nullptr, 0, true)) << "the typed distance shows: " << ui.last;
    EXPECT_TRUE(ui.waitFor("AXIS LOCK X  (Work plane)   same key: other orientation", 2)) << ui.last;
    ASSERT_EQ(test::runShell(key("Return")), 0);
    EXPECT_TRUE(ui.gone("MOVE LINES", 5)) << "set";
    std::vector<Segment> lines = listedLines();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_NEAR(lines[0].a[0], 1042.0, 1e-6);
    EXPECT_NEAR(lines[0].b[0], 1062.0, 1e-6);
    EXPECT_NEAR(lines[0].a[1], 2050.0, 1e-6);
    EXPECT_NEAR(lines[0].a[2], 0.0, 1e-6);

    // Adjust Last Operation: the move's X typed as 5 undoes the move and makes it again 5 m long.
    ASSERT_TRUE(ui.chooseMenu("Edit", "Adjust last operation...")) << ui.last;
    ASSERT_TRUE(ui.waitFor("##X", 5)) << ui.last;
    const JsonValue typed = callTool("zelta_ui", R"({"action":"set","window":"Adjust Last Operation","label":"##X","value":5})");
    EXPECT_EQ(typed.get("status").asString(), "Move adjusted (F9)") << jsonWrite(typed);
    for (int i = 0; i < 20 && (lines = listedLines()).size() == 1 && std::fabs(lines[0].a[0] - 1045.0) > 1e-6; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_NEAR(lines[0].a[0], 1045.0, 1e-6) << "adjusted: " << lines[0].a[0];
    EXPECT_NEAR(lines[0].b[0], 1065.0, 1e-6);

    // Copy from the Draw / Edit panel: an origin, X locked, then a target 120 px to the right.
    ASSERT_TRUE(ui.bringPanelToFront("KP_3", at(view.x + 30, view.y + view.h - 30), "Copy##2ddup"));
    callTool("zelta_select", R"({"what":"all"})");
    ASSERT_TRUE(ui.click("Copy##2ddup")) << ui.last;
    const int x0 = view.x + view.w / 3, y0 = view.y + view.h * 3 / 4;
    ASSERT_EQ(test::runShell("xdotool mousemove " + at(x0, y0) + " sleep 0.4"), 0);
    ASSERT_TRUE(ui.waitFor("DUPLICATE  click the origin point   Esc: cancel", 5, nullptr, 0, true)) << ui.last;
    ASSERT_EQ(test::runShell("xdotool mousedown 1 sleep 0.15 mouseup 1 sleep 0.4 && " + key("x")), 0);
    ASSERT_EQ(test::runShell("xdotool mousemove " + at(x0 + 120, y0 + 15) + " sleep 0.4"), 0);
    ASSERT_TRUE(ui.waitFor("[X]   Esc: cancel", 5, nullptr, 0, true)) << "the X lock shows: " << ui.last;
    ASSERT_EQ(test::runShell("xdotool mousedown 1 sleep 0.15 mouseup 1 sleep 0.6"), 0);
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
    ASSERT_EQ(test::runShell("xdotool key alt+F4"), 0);
    if (!app.waitForText("[app] exit", 5)) test::answerQuitQuestion(10);
    EXPECT_EQ(app.waitForExit(30), 0) << app.stderrText();
    ::unsetenv("ZELTA_MCP_PIPE");
}

}  // namespace
}  // namespace zelt
