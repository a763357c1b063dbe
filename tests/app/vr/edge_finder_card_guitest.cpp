// The Edge Finder v1 card of the Beta tools panel in the real window, over a virtual session: the generated
// floor opened as a cloud, a level work plane made on it in the Work plane panel, "Start VIRTUAL VR", and the
// card's step, commit and clear buttons pressed one by one. After each step the card's count line shows what the
// session did; the committed edges are lines of the drawing, drawn over the floor in the desktop's view and
// counted in View VR; clear takes the found points and edges away while the committed lines stay.
#include "app/analysis/beta_tools_window.h"
#include "app/app_process.h"
#include "app/automation_client.h"
#include "app/panel_driver.h"
#include "cloud/formats/las_writer.h"
#include "support/test_paths.h"
#include "vr/generated_floor.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <regex>
#include <string>

namespace zelt {
namespace {

using test::Rect;
using test::Ui;

// A 0.5 m patch of points on the floor's plane, 1.5 m beyond its +x edge: in the slab, but an island of its own.
constexpr int kPatchSide = 26;

// The floor as a LAS file in world coordinates (its deleted points left out), with the patch.
bool writeFloor(const std::filesystem::path& las, std::string* error)
{
    LasFileSink sink("edge finder window test");
    if (!sink.open(las, false, error)) return false;
    sink.setOffset(0, 0, 0);
    for (const OctPoint& p : test::generatedFloor()) {
        if (!std::isfinite(p.x)) continue;
        LasPointIn in;
        in.x = p.x, in.y = p.y, in.z = p.z;
        in.red = std::uint16_t(p.r * 256), in.green = std::uint16_t(p.g * 256), in.blue = std::uint16_t(p.b * 256);
        sink.add(in);
    }
    for (int i = 0; i < kPatchSide; ++i)
        for (int j = 0; j < kPatchSide; ++j) {
            LasPointIn in;
            in.x = 4.5 + 0.02 * i, in.y = -0.25 + 0.02 * j, in.z = 0;
            in.red = in.green = in.blue = 120 * 256;
            sink.add(in);
        }
    return sink.commit() == LasFileSink::Commit::ok;
}

struct Counts {
    int projected = -1, preview = -1;
};

// The card's count line once it matches `projected` and `preview` (regular expressions of the numbers).
bool countsShown(Ui& ui, const std::string& projected, const std::string& preview, Counts& out)
{
    std::string line;
    const std::regex pattern("Projected: (" + projected + ") pts   -   Preview: (" + preview + ") edges");
    if (!test::waitForLine(ui, "Projected: ", pattern, line)) return false;
    std::smatch m;
    std::regex_match(line, m, pattern);
    out = {std::stoi(m[1]), std::stoi(m[2])};
    return true;
}

// View VR's count of the drawing's segments, once it reads a number `count` matches (a regular expression).
bool segmentsShown(Ui& ui, const std::string& count, int& segments)
{
    Rect at;
    std::string line;
    const std::regex pattern("Segments: (" + count + ")   -   .*");
    if (!ui.bringPanelToFront("View VR", "Recenter (level view)", &at) ||
        !test::waitForLine(ui, "Segments: ", pattern, line))
        return false;
    std::smatch m;
    std::regex_match(line, m, pattern);
    segments = std::stoi(m[1]);
    return true;
}

// Pixels of the spectator view in the colour of layer "0" (yellow): the drawing's lines over the floor.
std::size_t yellowPixels(const test::Image& image)
{
    std::size_t n = 0;
    for (std::size_t i = 0; i + 2 < image.rgb.size(); i += 3)
        n += image.rgb[i] > 200 && image.rgb[i + 1] > 180 && image.rgb[i + 2] < 90;
    return n;
}

TEST(EdgeFinderCardGui, TheCardsStepsCommitAndClearDriveTheVirtualSession)
{
    ZELT_REQUIRE_DISPLAY();
    test::TempDir dir;
    const auto las = dir / "floor.las";
    std::string error;
    ASSERT_TRUE(writeFloor(las, &error)) << error;
    test::AppProcess app;
    Ui ui;
    Rect view;
    ASSERT_NO_FATAL_FAILURE(test::startOnCloud(dir, las, app, ui, &view));

    // Without a session every button of the card is off. The settings of the floor's four walls: a looser
    // tolerance, no chain under half a metre, the right-angle snap.
    Rect panel;
    ASSERT_TRUE(ui.bringPanelToFront("Beta tools", "Density-aware point size", &panel)) << ui.last;
    ASSERT_TRUE(test::clickInPanel(ui, panel, "Use Edge Finder v1")) << ui.last;
    EXPECT_TRUE(test::shownOff(ui, panel, "2  Project slab onto work plane")) << ui.last;
    EXPECT_TRUE(test::shownOff(ui, panel, "Auto-run all steps + commit")) << ui.last;
    ASSERT_TRUE(test::typeIntoSlider(ui, panel, "##p_Tolerance", 0.05)) << ui.last;
    ASSERT_TRUE(test::typeIntoSlider(ui, panel, "##p_Min chain length", 0.5)) << ui.last;
    ASSERT_TRUE(test::clickInPanel(ui, panel, "Right-angle snap")) << ui.last;
    // The card's end in sight, so that its buttons stay put while the session makes the frames slow.
    Rect clear;
    ASSERT_TRUE(test::intoSight(ui, panel, "Clear projected points", clear)) << ui.last;

    // A level work plane through the origin, the floor's centre; then the virtual session, its eyes drawn small.
    Rect at;
    ASSERT_TRUE(ui.bringPanelToFront("Work plane", "New##wpnew", &at)) << ui.last;
    ASSERT_TRUE(ui.click("New##wpnew")) << ui.last;
    ASSERT_TRUE(ui.waitFor("New work plane at the origin (0, 0, 0), level.", nullptr, 0, true)) << ui.last;
    ASSERT_TRUE(ui.bringPanelToFront("View VR", "Start VIRTUAL VR (no headset)", &at)) << ui.last;
    ASSERT_TRUE(test::typeIntoSlider(ui, at, "##p_VR resolution", 30)) << ui.last;
    ASSERT_TRUE(ui.click("Off")) << ui.last;  // MSAA's, the first "Off" of the panel
    ASSERT_TRUE(ui.click("Start VIRTUAL VR (no headset)")) << ui.last;
    ASSERT_TRUE(ui.waitFor("Stop VR")) << "the session runs: " << app.stderrText();
    std::string line;
    ASSERT_TRUE(test::waitForLine(ui, "Segments: ", std::regex("Segments: 0   -   .*"), line)) << ui.last;

    ASSERT_TRUE(ui.bringPanelToFront("Beta tools", "Clear projected points", &panel)) << ui.last;
    // Step 2: the slab's points, the floor's and the patch's (not the points 1 m above).
    ASSERT_TRUE(test::clickInPanel(ui, panel, "2  Project slab onto work plane")) << ui.last;
    Counts slab, island, traced, simplified, kept;
    ASSERT_TRUE(countsShown(ui, "\\d+", "0", slab)) << ui.last;
    EXPECT_GT(slab.projected, 50000) << ui.last;
    EXPECT_LT(slab.projected, 60000) << ui.last;
    Rect counted;  // the line under the card's last button, turned into sight
    ASSERT_TRUE(test::intoSight(ui, panel, "Projected: " + std::to_string(slab.projected) + " pts   -   Preview: 0 edges",
                                counted))
        << ui.last;
    // Step 3: the island under the plane's centre, without the patch.
    ASSERT_TRUE(test::clickInPanel(ui, panel, "3  Keep the island at the plane centre")) << ui.last;
    ASSERT_TRUE(countsShown(ui, std::to_string(slab.projected - kPatchSide * kPatchSide), "0", island)) << ui.last;
    // Step 4: the raw outline, the holes of the missing points and all.
    ASSERT_TRUE(test::clickInPanel(ui, panel, "4  Trace edges (preview)")) << ui.last;
    ASSERT_TRUE(countsShown(ui, std::to_string(island.projected), "[1-9]\\d*", traced)) << ui.last;
    EXPECT_GT(traced.preview, 100) << ui.last;
    // Step 5: straightened, squared and without the short chains: the floor's four walls.
    ASSERT_TRUE(test::clickInPanel(ui, panel, "5  Simplify edges (preview)")) << ui.last;
    ASSERT_TRUE(countsShown(ui, std::to_string(island.projected), "[1-9]", simplified)) << ui.last;
    EXPECT_EQ(simplified.preview, 4) << ui.last;
    std::printf("the Edge Finder card's steps: %d points projected, %d on the island, %d edges traced, %d simplified\n",
                slab.projected, island.projected, traced.preview, simplified.preview);
    EXPECT_EQ(test::screenshot("edge_finder_card_preview.png"), 0);

    // Commit: the previewed edges become lines of the drawing, drawn over the floor in the desktop's view; the
    // preview stays until cleared.
    test::Image picture;
    const auto shot = dir / "view.ppm";
    ASSERT_TRUE(test::screenshot(shot, view, picture));
    const std::size_t before = yellowPixels(picture);
    ASSERT_TRUE(test::clickInPanel(ui, panel, "Commit edges as CAD lines")) << ui.last;
    ASSERT_TRUE(test::screenshotUntil(ui.pipe, shot, view, picture,
                                      [&](const test::Image& p) { return yellowPixels(p) > before + 150; }));
    EXPECT_GT(yellowPixels(picture), before + 150) << "the committed lines are drawn";
    ASSERT_TRUE(countsShown(ui, std::to_string(island.projected), std::to_string(simplified.preview), kept)) << ui.last;

    // Clear: the found points and edges are gone (the count line with them, the buttons that need them off);
    // the committed lines stay.
    ASSERT_TRUE(test::clickInPanel(ui, panel, "Clear projected points")) << ui.last;
    EXPECT_TRUE(test::lineGone(ui, "Projected: ")) << ui.last;
    EXPECT_TRUE(test::shownOff(ui, panel, "Commit edges as CAD lines")) << ui.last;
    EXPECT_TRUE(test::shownOff(ui, panel, "3  Keep the island at the plane centre")) << ui.last;
    ASSERT_TRUE(test::screenshot(shot, view, picture));
    EXPECT_GT(yellowPixels(picture), before + 150) << "the committed lines are still drawn";

    // The automatic run: every step (the plane refined first) and the commit in one press. The drawing holds the
    // committed walls and the run's own four.
    ASSERT_TRUE(test::clickInPanel(ui, panel, "Auto-run all steps + commit")) << ui.last;
    int segments = 0;
    ASSERT_TRUE(segmentsShown(ui, "[1-9]\\d*", segments)) << ui.last;
    while (segments == simplified.preview && !test::pastTestDeadline())
        ASSERT_TRUE(segmentsShown(ui, "[1-9]\\d*", segments)) << ui.last;
    EXPECT_EQ(segments, 2 * simplified.preview) << "the run's own four walls: " << ui.last;
    std::printf("the drawing after the commit and the automatic run: %d segments\n", segments);

    ASSERT_TRUE(ui.click("Stop VR")) << ui.last;
    EXPECT_TRUE(ui.waitFor("Start VIRTUAL VR (no headset)")) << ui.last;
    ui.pipe.close();
    EXPECT_EQ(test::closeApp(app, true), 0) << app.stderrText();  // the committed lines are not saved
}

}  // namespace
}  // namespace zelt
