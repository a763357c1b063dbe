// Draw mode in the running program: over a cube of points seen from the top, with the Work plane panel's level
// plane at the world origin active, D and three clicks draw two chained lines. Read back through the assistant
// link (the state report's work plane, the command line's LIST), their ends lie where the clicks were, on the
// plane: the first line runs along X, the second along Y at half its length, as the pixels did.
#include "app/assistant_calls.h"
#include "app/panel_driver.h"
#include "core/json_value.h"
#include "links/mcp_protocol.h"
#include "render/stream_test_cloud.h"
#include "support/test_paths.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <array>
#include <filesystem>
#include <regex>
#include <sstream>

namespace zelt {
namespace {

using test::Rect;
using test::Ui;

using Segment = test::ListedSegment;

JsonValue callTool(const std::string& tool, const std::string& arguments) { return test::callAssistantTool(tool, arguments); }

TEST(ViewDrawModeGui, DAndClicksDrawLinesWhoseEndsLandWhereClicked)
{
    ZELT_REQUIRE_DISPLAY();
    test::TempDir dir;
    test::AppProcess app;
    Ui ui;
    Rect view;
    ASSERT_NO_FATAL_FAILURE(
        test::startOnCubeFromTop(dir, 20000, app, ui, view, test::assistantLinkEnv("zeltadrawgui")));
    test::settleFrames(ui.pipe, 20);
    // The clicks go inside the cube's square as the picture shows it.
    test::Image top;
    ASSERT_TRUE(test::screenshot(dir / "top.ppm", view, top));
    int left = top.width, right = -1, upper = top.height, lower = -1;
    for (int y = 0; y < top.height; ++y)
        for (int x = 0; x < top.width; ++x) {
            const unsigned char* p = &top.rgb[(std::size_t(y) * std::size_t(top.width) + std::size_t(x)) * 3];
            if (std::abs(p[0] - 13) + std::abs(p[1] - 15) + std::abs(p[2] - 23) <= 30) continue;
            left = std::min(left, x), right = std::max(right, x), upper = std::min(upper, y), lower = std::max(lower, y);
        }
    ASSERT_GT(right - left, 240) << "the cube is drawn wide enough";
    ASSERT_GT(lower - upper, 140);
    // A level plane at the world origin, below the cube: the clicks snap onto it, exactly under the cursor.
    ASSERT_TRUE(ui.bringPanelToFront("Work plane", "New##wpnew"));
    ASSERT_TRUE(ui.click("New##wpnew"));
    const JsonValue state = callTool("zelta_state", "{}");
    const JsonValue& plane = state.get("work_plane");
    ASSERT_EQ(plane.get("origin").size(), 3u) << jsonWrite(state);
    for (std::uint64_t i = 0; i < 3; ++i) EXPECT_EQ(plane.get("origin").at(i).number(-1), 0.0) << "in world coordinates";
    EXPECT_EQ(plane.get("tilt_deg").number(-1), 0.0);
    const int x0 = view.x + left + (right - left - 200) / 2, y0 = view.y + upper + (lower - upper - 100) / 2;
    auto at = [](int x, int y) { return std::to_string(x) + " " + std::to_string(y); };
    ASSERT_EQ(test::sendInput(ui.pipe, "mousemove " + at(x0, y0) + " click 1 key d"), 0);
    ASSERT_TRUE(ui.waitFor("LINE  click: add point", nullptr, 0, true)) << "the draw prompt: " << ui.last;
    for (const auto& [x, y] : {std::pair{x0, y0}, std::pair{x0 + 200, y0}, std::pair{x0 + 200, y0 + 100}})
        ASSERT_EQ(test::sendInput(ui.pipe, "mousemove " + at(x, y) + " click 1"), 0);
    ASSERT_EQ(test::sendInput(ui.pipe, "key d"), 0);
    EXPECT_TRUE(ui.gone("LINE  click: add point   right-click/Esc: end   digits: length   X/Y/Z: axis lock")) << "D again ends draw mode";

    const JsonValue listed = callTool("zelta_command", R"({"lines":["LIST","ALL",""]})");
    const std::vector<Segment> lines = test::listedSegments(listed);
    ASSERT_EQ(lines.size(), 2u) << jsonWrite(listed);
    const Segment& first = lines[0];
    const Segment& second = lines[1];
    for (const Segment& s : lines)
        for (const double* p : {s.a, s.b}) {
            EXPECT_TRUE(p[0] > 999 && p[0] < 1101 && p[1] > 1999 && p[1] < 2101) << "under the cube: " << p[0] << ", " << p[1];
            EXPECT_NEAR(p[2], 0.0, 1e-3) << "on the work plane";
        }
    EXPECT_EQ(std::vector<double>(first.b, first.b + 3), std::vector<double>(second.a, second.a + 3))
        << "the chain shares the middle click's point";
    EXPECT_GT(first.dx(), 0.0) << "to the right on the screen is +X from the top";
    EXPECT_LT(std::fabs(first.dy()), 0.01 * first.length()) << "a pixel at most";
    EXPECT_LT(second.dy(), 0.0) << "down the screen is -Y";
    EXPECT_LT(std::fabs(second.dx()), 0.02 * second.length()) << "a pixel at most";
    EXPECT_NEAR(second.length() / first.length(), 0.5, 0.01) << "100 px against 200 px";

    ui.pipe.close();
    EXPECT_EQ(test::closeApp(app, true), 0) << app.stderrText();
    ::unsetenv("ZELTA_MCP_PIPE");
}

TEST(ViewDrawModeGui, TheNumberKeysAndClicksDrawARectangleAndACircleWhereClicked)
{
    ZELT_REQUIRE_DISPLAY();
    test::TempDir dir;
    test::AppProcess app;
    Ui ui;
    Rect view;
    ASSERT_NO_FATAL_FAILURE(
        test::startOnCubeFromTop(dir, 20000, app, ui, view, test::assistantLinkEnv("zeltadrawshapes")));
    ASSERT_TRUE(ui.bringPanelToFront("Work plane", "New##wpnew"));
    ASSERT_TRUE(ui.click("New##wpnew"));
    // The clicks go about the middle of the view, where the level plane under the cube catches them.
    const int x0 = view.x + view.w / 2 - 100, y0 = view.y + view.h / 2 - 50;
    auto at = [](int x, int y) { return std::to_string(x) + " " + std::to_string(y); };
    auto clickAt = [&](int x, int y) {
        return test::sendInput(ui.pipe, "mousemove " + at(x, y) + " click 1");
    };
    ASSERT_EQ(test::sendInput(ui.pipe, "mousemove " + at(x0, y0) + " click 1 key d"), 0);
    ASSERT_TRUE(ui.waitFor("LINE  click: add point", nullptr, 0, true)) << "the draw prompt: " << ui.last;
    ASSERT_EQ(test::sendInput(ui.pipe, "key 2"), 0);
    ASSERT_TRUE(ui.waitFor("RECT  click corner", nullptr, 0, true)) << "2 picks the rectangle: " << ui.last;
    // Two corners of the first side, then a point beyond the far side a little off square.
    ASSERT_EQ(clickAt(x0, y0), 0);
    ASSERT_EQ(clickAt(x0 + 200, y0), 0);
    ASSERT_EQ(clickAt(x0 + 230, y0 + 100), 0);
    ASSERT_EQ(test::sendInput(ui.pipe, "key 4"), 0);
    ASSERT_TRUE(ui.waitFor("CIRCLE C+R", nullptr, 0, true)) << "4 picks the circle once the rectangle is done: " << ui.last;
    ASSERT_EQ(clickAt(x0 + 100, y0 + 50), 0);
    ASSERT_EQ(clickAt(x0 + 160, y0 + 50), 0);
    ASSERT_EQ(test::sendInput(ui.pipe, "key d"), 0);

    // The Area tool is chosen in the Draw / Edit panel: three corners and a right-click show the outline's area.
    ASSERT_TRUE(ui.bringPanelToFront("Draw / Edit", "Draw with the mouse"));
    ASSERT_TRUE(ui.click("Draw with the mouse"));
    ASSERT_TRUE(ui.waitFor("CIRCLE C+R", nullptr, 0, true)) << "the checkbox turns draw mode on, with the tool last used";
    Rect box;
    ASSERT_TRUE(ui.waitFor("Draw with the mouse", &box));
    // The tool combo is the row under the checkbox (a combo is not listed by its label).
    ASSERT_EQ(test::sendInput(ui.pipe, "mousemove " + at(box.x + 40, box.y + box.h + box.h / 2 + 4) + " click 1"), 0);
    ASSERT_TRUE(ui.click("Area")) << ui.last;
    ASSERT_TRUE(ui.waitFor("AREA  click the corners", nullptr, 0, true)) << ui.last;
    ASSERT_EQ(clickAt(x0, y0 + 150), 0);
    ASSERT_EQ(clickAt(x0 + 200, y0 + 150), 0);
    ASSERT_EQ(clickAt(x0 + 200, y0 + 250), 0);
    ASSERT_EQ(test::sendInput(ui.pipe, "mousemove " + at(x0 + 100, y0 + 200) + " click 3"), 0);
    Rect reading;
    ASSERT_TRUE(ui.waitFor(" m2  (plan ", &reading, 0, true)) << ui.last;
    const std::regex area(R"re(([0-9.]+) m2  \(plan ([0-9.]+) m2\))re");
    std::smatch m;
    ASSERT_TRUE(std::regex_search(reading.reply, m, area)) << reading.reply;
    const double measured = std::stod(m[1]);
    EXPECT_NEAR(std::stod(m[2]), measured, 1e-3) << "level: the plan area is the area";
    EXPECT_TRUE(ui.waitFor("AREA  click the corners", nullptr, 0, true)) << "the area tool keeps running";
    ASSERT_TRUE(ui.click("Draw with the mouse"));
    EXPECT_TRUE(ui.gone("AREA  click the corners   Enter / right-click / the first point: measure"));

    // Read back through the command line: the circle as LIST gives it, then the rectangle's corners as the
    // lines it explodes into.
    const std::regex centre(R"re(centre (-?[0-9.]+), (-?[0-9.]+), (-?[0-9.]+)   radius ([0-9.]+))re");
    JsonValue listed = callTool("zelta_command", R"({"lines":["LIST","ALL",""]})");
    std::vector<std::array<double, 4>> circles;
    for (const JsonValue& line : listed.get("printed").items) {
        const std::string text = line.asString();
        std::smatch m;
        if (std::regex_search(text, m, centre)) circles.push_back({std::stod(m[1]), std::stod(m[2]), std::stod(m[3]), std::stod(m[4])});
    }
    ASSERT_EQ(circles.size(), 1u) << jsonWrite(listed);
    callTool("zelta_command", R"({"lines":["EXPLODE","ALL",""]})");
    listed = callTool("zelta_command", R"({"lines":["LIST","ALL",""]})");
    const std::vector<Segment> sides = test::listedSegments(listed);
    ASSERT_EQ(sides.size(), 4u) << jsonWrite(listed);
    double minX = 1e300, maxX = -1e300, minY = 1e300, maxY = -1e300;
    for (const Segment& seg : sides)
        for (const double* p : {seg.a, seg.b}) {
            minX = std::min(minX, p[0]), maxX = std::max(maxX, p[0]), minY = std::min(minY, p[1]), maxY = std::max(maxY, p[1]);
            EXPECT_NEAR(p[2], 0.0, 1e-3) << "on the work plane";
        }
    // From the top, right on the screen is +X and down is -Y: 200 px along X, 100 px along Y (the off-square
    // third click is squared), and every corner is a corner of that box.
    const double side = maxX - minX;
    ASSERT_GT(side, 0.0);
    const double tolerance = 0.01 * side;
    EXPECT_NEAR(maxY - minY, side / 2, tolerance);
    for (const Segment& seg : sides)
        for (const double* p : {seg.a, seg.b}) {
            EXPECT_LT(std::min(p[0] - minX, maxX - p[0]), tolerance) << "a corner: " << p[0] << ", " << p[1];
            EXPECT_LT(std::min(p[1] - minY, maxY - p[1]), tolerance) << "a corner: " << p[0] << ", " << p[1];
        }
    for (const Segment& seg : sides)
        EXPECT_TRUE(std::fabs(seg.dx()) < tolerance || std::fabs(seg.dy()) < tolerance) << "sides along the axes";
    // The circle: centred in the rectangle, 60 px of its 200 px side as radius, on the plane.
    const std::array<double, 4>& c = circles[0];
    EXPECT_NEAR(c[0], minX + side / 2, tolerance);
    EXPECT_NEAR(c[1], maxY - side / 4, tolerance);
    EXPECT_NEAR(c[2], 0.0, 1e-3);
    EXPECT_NEAR(c[3], 0.3 * side, tolerance);
    EXPECT_NEAR(measured, side * side / 4, 0.02 * side * side / 4) << "the area: half of a 200 px by 100 px box";

    // The explode, then one undo step per shape: three undos leave the drawing empty.
    callTool("zelta_undo", R"({"steps":3})");
    listed = callTool("zelta_command", R"({"lines":["LIST","ALL",""]})");
    for (const JsonValue& line : listed.get("printed").items)
        EXPECT_EQ(line.asString().find("length"), std::string::npos) << "left after the undos: " << line.asString();

    ui.pipe.close();
    EXPECT_EQ(test::closeApp(app, true), 0) << app.stderrText();
    ::unsetenv("ZELTA_MCP_PIPE");
}

}  // namespace
}  // namespace zelt
