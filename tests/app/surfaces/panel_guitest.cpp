// The Surfaces panel in the running program, on a generated terrain: the whole cloud selected, the live
// preview counts its samples, "Transform to 3D surface" makes the surface with one undo step, its LandXML passes
// xmllint, its contours show and go to a DXF, a cut and fill against a datum and the quantity report are
// written, and Ctrl+Z takes the surface away again.
#include "app/gui_driving.h"
#include "app/panel_driver.h"
#include "app/terrain_ply.h"
#include "app/box_select.h"
#include "cloud/formats/las_reader.h"
#include "synth/river/survey.h"
#include "platform/child_process.h"
#include "support/test_paths.h"

#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>

namespace zelt {
namespace {

using test::Rect;

struct SurfacesUi : test::Ui {
    Rect panel;  // where the wheel turns over the Surfaces panel
    // The item, scrolled into the panel first: two wheel steps at a time, so a short item is not passed over;
    // then a step at a time until all of it is inside the part of its window that shows. An item with a row of
    // pixels in sight already counts as shown, and a click on its middle would land beside the panel.
    bool reach(const std::string& label)
    {
        const std::string at = "mousemove " + std::to_string(panel.x) + " " + std::to_string(panel.y);
        int r[4];
        for (int round = 0; round < 60 && !test::findShownItem(pipe, label, r); ++round) {
            test::sendInput(pipe, at + " click --repeat 2 --delay 30 5");
            test::settleFrames(pipe, 2);
        }
        for (int round = 0; round < 20; ++round) {
            Rect item, shows;
            if (!find(label, item) || !windowClip(item, shows)) return false;
            if (item.y >= shows.y && item.y + item.h <= shows.y + shows.h) return true;
            test::sendInput(pipe, at + (item.y < shows.y ? " click 4" : " click 5"));
            test::settleFrames(pipe, 2);
        }
        return false;
    }
    bool press(const std::string& label)
    {
        if (reach(label) && click(label)) return true;
        test::runShell("import -window root " + (test::binaryDir() / "surfaces_panel_missed.png").string());
        return false;
    }
    // The panel scrolled back to its top first, then down two wheel steps at a time until the item shows: for
    // an item above what the panel shows now.
    bool pressFromTop(const std::string& label)
    {
        const std::string at = "mousemove " + std::to_string(panel.x) + " " + std::to_string(panel.y);
        test::sendInput(pipe, at + " click --repeat 30 --delay 30 4");
        test::settleFrames(pipe, 3);
        return press(label);
    }
    // The panel scrolled to its end first: for the last card's items, which a short window shows clipped.
    bool pressNearEnd(const std::string& label)
    {
        test::sendInput(pipe, "mousemove " + std::to_string(panel.x) + " " + std::to_string(panel.y) + " click --repeat 10 --delay 40 5");
        test::settleFrames(pipe, 3);
        return press(label);
    }
    // A click on the first shown item whose label holds the text.
    bool clickContaining(const std::string& part)
    {
        Rect r;
        if (waitFor(part, &r, 0, true)) return send("mousemove " + r.centre() + " click 1");
        test::runShell("import -window root " + (test::binaryDir() / "surfaces_panel_missed.png").string());
        return false;
    }
    // The whole label of the first item that contains the text, waiting for it.
    std::string labelOf(const std::string& part)
    {
        Rect r;
        if (!waitFor(part, &r, 0, true)) return {};
        std::smatch m;
        return std::regex_search(r.reply, m, std::regex(R"re("label":"([^"]*)")re")) ? m[1].str() : std::string();
    }
};

TEST(SurfacesPanelGui, ATerrainSelectionBecomesASurfaceWithContoursVolumeAndReport)
{
    ZELT_REQUIRE_DISPLAY();
    test::TempDir dir;
    const auto ply = dir / "terrain.ply";
    ASSERT_TRUE(test::writeTerrainPly(ply, 2.0, false));
    test::AppProcess app;
    ASSERT_TRUE(app.start(dir.path(), {}, {ply.string()}));
    ASSERT_TRUE(app.waitForText("[view] the cloud is drawn: ")) << app.stderrText();
    SurfacesUi ui;
    ASSERT_TRUE(ui.connect());

    // Every point selected: Ctrl+I over the view inverts the empty selection (a missed key is pressed again).
    Rect view;
    ASSERT_TRUE(ui.viewRect(view)) << ui.last;
    bool selected = false;
    for (int attempt = 0; attempt < 3 && !selected; ++attempt) {
        ASSERT_TRUE(ui.send("mousemove " + view.centre() + " click 1 key ctrl+i"));
        selected = attempt == 2 ? ui.waitFor("Selection inverted: 10000 visible point(s)", nullptr, 0, true)
                                : ui.shownWithinFrames("Selection inverted: 10000 visible point(s)", 30, nullptr, 0, true);
    }
    ASSERT_TRUE(selected) << ui.last;
    ASSERT_TRUE(ui.bringPanelToFront("Surfaces", "Apply optimised settings")) << ui.last;
    EXPECT_TRUE(ui.waitFor("Selected: 10000 points")) << ui.last;
    Rect first;
    ASSERT_TRUE(ui.waitFor("Apply optimised settings", &first)) << ui.last;
    // The wheel turns over the left margin of the cards, clear of the fields (which would take it).
    ui.panel = {first.x + 4, first.y + 120, 0, 0, {}};
    bool disabled = true;
    Rect resample;
    ASSERT_TRUE(ui.reach("Resample selected (10000)##resample") && ui.find("Resample selected (10000)##resample", resample))
        << ui.last;
    disabled = resample.reply.find("\"disabled\":true") != std::string::npos;
    EXPECT_FALSE(disabled) << "points are selected: " << resample.reply;
    EXPECT_FALSE(ui.shownWithinFrames("Transform to 3D surface##tosurf", 5)) << "not while Live preview is off";

    // The preview: 20 x 20 m at 0.25 m is 80 x 80 cells, red plain samples over the view.
    ASSERT_TRUE(ui.press("Live preview"));
    const std::string count = ui.labelOf("-> ");
    std::smatch m;
    ASSERT_TRUE(std::regex_search(count, m, std::regex(R"(-> (\d+) points)"))) << count << ui.last;
    const int samples = std::stoi(m[1]);
    EXPECT_GT(samples, 6000);
    EXPECT_LE(samples, 81 * 81);
    // The view draws the samples red, over the selection's cyan, from its point buffer.
    auto redPixels = [](const test::Image& image) {
        std::size_t n = 0;
        for (int y = 0; y < image.height; ++y)
            for (int x = 0; x < image.width; ++x)
                if (const unsigned char* p = image.at(x, y); p[0] > 200 && p[1] < 90 && p[2] < 90) ++n;
        return n;
    };
    test::Image shot;
    ASSERT_TRUE(test::screenshotUntil(ui.pipe, dir / "live_preview.ppm", view, shot,
                                      [&](const test::Image& i) { return redPixels(i) > 2000; }));
    EXPECT_GT(redPixels(shot), 2000u) << "the preview samples in red";
    EXPECT_EQ(test::runShell("import -window root " + (test::binaryDir() / "surfaces_live_preview.png").string()), 0);

    // The surface job: its progress texts may pass faster than a look, its result line may not.
    ASSERT_TRUE(ui.press("Transform to 3D surface##tosurf"));
    ASSERT_TRUE(ui.waitFor("3D surface created: ", nullptr, 0, true)) << ui.last;
    const std::string created = ui.labelOf("3D surface created: ");
    ASSERT_TRUE(std::regex_search(created, m, std::regex(R"(3D surface created: (\d+) points, (\d+) triangles\.)"))) << created;
    EXPECT_EQ(std::stoi(m[1]), samples);
    EXPECT_GT(std::stoi(m[2]), samples);
    EXPECT_TRUE(ui.waitFor("Selected: 0 points")) << "the selection is emptied for the job: " << ui.last;

    // The surface picked in the view, exported, and its contours switched on.
    ASSERT_TRUE(ui.send("mousemove " + view.centre() + " click 1"));
    ASSERT_TRUE(ui.waitFor("' selected", nullptr, 0, true)) << ui.last;
    // LandXML of the selected surface.
    ASSERT_TRUE(ui.pressFromTop("LandXML (TIN + break lines)..."));
    ASSERT_TRUE(test::answerFileDialog(ui.pipe, (dir / "surface.xml").string(), "Save##fd_ok")) << ui.last;
    ASSERT_TRUE(ui.waitFor("1 surface(s), ", nullptr, 0, true)) << ui.last;
    if (!platform::findExecutable("xmllint").empty()) {
        EXPECT_EQ(test::runShell("xmllint --noout " + (dir / "surface.xml").string()), 0);
    }

    ASSERT_TRUE(ui.press("Show contours"));
    const std::string lines = ui.labelOf("contour line(s)");
    ASSERT_TRUE(std::regex_search(lines, m, std::regex(R"(-> (\d+) contour line\(s\))"))) << lines;
    EXPECT_GE(std::stoi(m[1]), 1);
    const int contourLines = std::stoi(m[1]);
    ASSERT_TRUE(ui.press("Contours to DXF..."));
    ASSERT_TRUE(test::answerFileDialog(ui.pipe, (dir / "contours.dxf").string(), "Save##fd_ok")) << ui.last;
    ASSERT_TRUE(ui.waitFor(std::to_string(contourLines) + " contour polyline(s) exported to ", nullptr, 0, true)) << ui.last;
    EXPECT_TRUE(std::filesystem::exists(dir / "contours.dxf"));

    // Cut and fill of the surface against the datum plane at Z 0: the terrain rises 0 .. 2 m above it, all cut.
    ASSERT_TRUE(ui.pressNearEnd("##p_Existing (A)"));
    ASSERT_TRUE(ui.clickContaining("Surface 1 (")) << ui.last;
    ASSERT_TRUE(ui.pressNearEnd("##p_Proposed (B)"));
    ASSERT_TRUE(ui.click("Datum plane Z=0.000")) << ui.last;
    ASSERT_TRUE(ui.pressNearEnd("Compute volume"));
    const std::string cut = ui.labelOf("CUT ");
    ASSERT_TRUE(std::regex_search(cut, m, std::regex(R"(CUT +([0-9.]+) m3)"))) << cut;
    EXPECT_NEAR(std::stod(m[1]), 19.8 * 19.8 * 1.0, 20.0) << "the mean height is 1 m over the 19.8 m square";
    EXPECT_TRUE(ui.waitFor("FILL        0.000 m3", nullptr, 0, true)) << ui.last;
    EXPECT_TRUE(ui.waitFor("NET ", nullptr, 0, true));

    // The report and its CSV beside it.
    ASSERT_TRUE(ui.pressNearEnd("Export report (TXT + CSV)..."));
    ASSERT_TRUE(test::answerFileDialog(ui.pipe, (dir / "quantities.txt").string(), "Save##fd_ok")) << ui.last;
    ASSERT_TRUE(ui.waitFor("Report written: ", nullptr, 0, true)) << ui.last;
    EXPECT_TRUE(std::filesystem::exists(dir / "quantities.txt"));
    EXPECT_TRUE(std::filesystem::exists(dir / "quantities.csv"));

    // One Ctrl+Z takes the surface back out.
    ASSERT_TRUE(ui.send("mousemove " + view.centre() + " key ctrl+z"));
    EXPECT_TRUE(ui.waitFor("Create a 3D surface first (Draw / Edit > Surfaces).")) << ui.last;

    ui.pipe.close();
    EXPECT_EQ(test::closeApp(app, true), 0) << app.stderrText();
}

// The points and faces of a LandXML surface file, in (x, y) plan.
struct LandXmlTin {
    std::vector<std::array<double, 2>> points;
    std::vector<std::array<std::size_t, 3>> faces;
};

LandXmlTin readLandXmlTin(const std::filesystem::path& path)
{
    LandXmlTin tin;
    std::ifstream in(path);
    std::string line;
    const std::regex point(R"(<P id="\d+">([-0-9.]+) ([-0-9.]+) )"), face(R"(<F>(\d+) (\d+) (\d+)</F>)");
    std::smatch m;
    while (std::getline(in, line)) {
        if (std::regex_search(line, m, point)) tin.points.push_back({std::stod(m[2]), std::stod(m[1])});
        else if (std::regex_search(line, m, face))
            tin.faces.push_back({std::stoul(m[1]) - 1, std::stoul(m[2]) - 1, std::stoul(m[3]) - 1});
    }
    return tin;
}

// A river survey written by the generator, opened, viewed from the top; a box of 80 x 60 px over the middle of the
// view becomes a surface, which a click picks and LandXML writes: the surface keeps to the box.
// `diskNeeded`: the survey's LAS, its octree and the exports, with room for the tests beside it.
void boxOverARiverSurveyBecomesASurfaceOfThatBox(const synth::river::Params& survey, long long leastSelected,
                                                 std::uintmax_t diskNeeded)
{
    test::TempDir dir;
    ZELT_REQUIRE_FREE_SPACE(dir.path(), diskNeeded);
    const auto las = dir / "river.las";
    std::string summary, error;
    ASSERT_TRUE(synth::river::writeRiverSurvey(las.string(), survey, nullptr, &summary, &error)) << error;
    test::AppProcess app;
    ASSERT_TRUE(app.start(dir.path(), {}, {las.string()}));
    ASSERT_TRUE(app.waitForText("[view] the cloud is drawn: ")) << app.stderrText();
    SurfacesUi ui;
    ASSERT_TRUE(ui.connect());
    // Large coordinates may be asked about: they are kept.
    if (ui.shownWithinFrames("Global shift##cloudshift", 30)) {
        ASSERT_TRUE(ui.click("Cancel")) << ui.last;
    }

    // From the top, orthographic; a box of 80 x 60 px over the middle of the site.
    Rect view;
    ASSERT_TRUE(ui.viewRect(view)) << ui.last;
    ASSERT_TRUE(ui.click("Z axis")) << ui.last;
    ASSERT_TRUE(ui.click("ORTHO")) << ui.last;
    test::settleFrames(ui.pipe, 10);
    const int cx = view.x + view.w / 2 - 60, cy = view.y + view.h / 2 - 30;
    const long long selected = test::boxSelectPoints(ui.pipe, cx - 40, cy - 30, cx + 40, cy + 30, 3, &ui.last);
    ASSERT_GT(selected, leastSelected) << ui.last;
    // The surface's colour (its layer's yellow) beyond the box, in the view's own pixels: before and after.
    auto layerYellow = [](const unsigned char* p) { return p[0] > 200 && p[1] > 200 && p[2] < 90; };
    auto yellowBeyondTheBox = [&](const test::Image& image) {
        std::size_t n = 0;
        for (int y = 0; y < image.height; ++y)
            for (int x = 0; x < image.width; ++x)
                if ((std::abs(view.x + x - cx) > 52 || std::abs(view.y + y - cy) > 42) && layerYellow(image.at(x, y))) ++n;
        return n;
    };
    // Both pictures are taken whole: a large cloud's picture is drawn over frames, and the program is busy until
    // it is whole.
    auto waitForTheWholePicture = [&] {
        while (!test::pastTestDeadline() &&
               test::askAutomation(ui.pipe, R"({"cmd":"windows"})").find("\"busy\":false") == std::string::npos)
            test::settleFrames(ui.pipe, 1);
    };
    waitForTheWholePicture();
    test::Image before;
    ASSERT_TRUE(test::screenshotUntil(ui.pipe, dir / "before.ppm", view, before, [](const test::Image&) { return true; }));

    ASSERT_TRUE(ui.bringPanelToFront("Surfaces", "Apply optimised settings")) << ui.last;
    Rect first;
    ASSERT_TRUE(ui.waitFor("Apply optimised settings", &first)) << ui.last;
    ui.panel = {first.x + 4, first.y + 120, 0, 0, {}};
    ASSERT_TRUE(ui.press("Live preview"));
    ASSERT_FALSE(ui.labelOf("-> ").empty()) << ui.last;
    // A busy frame can miss the press: pressed again while neither the job's bar nor its result shows.
    bool made = false;
    for (int attempt = 0; attempt < 3 && !made; ++attempt) {
        ASSERT_TRUE(ui.press("Transform to 3D surface##tosurf"));
        made = attempt == 2 ? ui.waitFor("3D surface created: ", nullptr, 0, true)
                            : ui.shownWithinFrames("3D surface created: ", 120, nullptr, 0, true) ||
                                  (ui.shownWithinFrames("Cancel##tosurfcancel", 2) && ui.waitFor("3D surface created: ", nullptr, 0, true));
    }
    ASSERT_TRUE(made) << ui.last;
    std::smatch m;
    const std::string created = ui.labelOf("3D surface created: ");
    ASSERT_TRUE(std::regex_search(created, m, std::regex(R"(3D surface created: (\d+) points)"))) << created;

    // The surface is drawn over the box and nowhere else.
    EXPECT_EQ(test::runShell("import -window root " + (test::binaryDir() / "surfaces_river_box.png").string()), 0);
    waitForTheWholePicture();
    test::Image drawn;
    ASSERT_TRUE(test::screenshotUntil(ui.pipe, dir / "drawn.ppm", view, drawn, [&](const test::Image& image) {
        for (int y = 0; y < image.height; ++y)
            for (int x = 0; x < image.width; ++x)
                if (std::abs(view.x + x - cx) <= 40 && std::abs(view.y + y - cy) <= 30 && layerYellow(image.at(x, y))) return true;
        return false;
    }));
    EXPECT_LT(yellowBeyondTheBox(drawn), yellowBeyondTheBox(before) + 200) << "the surface is drawn beyond the box";

    // A click on the surface picks it: at the box's middle, else on the pixel of the surface's colour nearest it,
    // since the middle may fall in a hole and the cloud's points may stand over parts of it.
    ASSERT_TRUE(ui.send("mousemove " + std::to_string(cx) + " " + std::to_string(cy) + " click 1"));
    bool picked = ui.shownWithinFrames("' selected", 60, nullptr, 0, true);
    if (!picked) {
        test::Image shot;
        ASSERT_TRUE(test::screenshotUntil(ui.pipe, dir / "surface.ppm", view, shot, [&](const test::Image& image) {
            for (int y = 0; y < image.height; ++y)
                for (int x = 0; x < image.width; ++x)
                    if (layerYellow(image.at(x, y))) return true;
            return false;
        }));
        int px = -1, py = -1;
        double nearest = HUGE_VAL;
        for (int y = 2; y + 2 < shot.height; ++y)
            for (int x = 2; x + 2 < shot.width; ++x) {
                bool all = true;  // a pixel inside a patch of the colour, not on its edge
                for (int dy = -2; dy <= 2 && all; ++dy)
                    for (int dx = -2; dx <= 2 && all; ++dx) all = layerYellow(shot.at(x + dx, y + dy));
                const double d = std::hypot(view.x + x - cx, view.y + y - cy);
                if (all && d < nearest) nearest = d, px = view.x + x, py = view.y + y;
            }
        ASSERT_GE(px, 0) << "the surface shows in the view";
        ASSERT_TRUE(ui.send("mousemove " + std::to_string(px) + " " + std::to_string(py) + " click 1"));
        picked = ui.waitFor("' selected", nullptr, 0, true);
    }
    if (!picked) test::runShell("import -window root " + (test::binaryDir() / "surfaces_river_click.png").string());
    ASSERT_TRUE(picked) << ui.last;
    // The export's file dialog; a press a busy frame missed is made again.
    bool asked = false;
    for (int attempt = 0; attempt < 3 && !asked; ++attempt) {
        ASSERT_TRUE(ui.pressFromTop("LandXML (TIN + break lines)..."));
        asked = attempt == 2 ? ui.waitFor("##fd_path") : ui.shownWithinFrames("##fd_path", 120);
    }
    ASSERT_TRUE(asked) << ui.last;
    ASSERT_TRUE(test::answerFileDialog(ui.pipe, (dir / "box.xml").string(), "Save##fd_ok")) << ui.last;
    const std::string exported = ui.labelOf("1 surface(s), ");
    ASSERT_FALSE(exported.empty()) << ui.last;
    const LandXmlTin tin = readLandXmlTin(dir / "box.xml");
    ASSERT_GT(tin.faces.size(), 100u) << exported << "\n" << app.stderrText().substr(app.stderrText().size() > 6000 ? app.stderrText().size() - 6000 : 0);

    // The surface keeps to the box: the survey's points inside the surface's plan extent are about the box's
    // points (a sheet over the site would hold many times more), and no triangle is a long sliver.
    double x0 = HUGE_VAL, y0 = HUGE_VAL, x1 = -HUGE_VAL, y1 = -HUGE_VAL, longest = 0;
    for (const auto& p : tin.points) x0 = std::min(x0, p[0]), x1 = std::max(x1, p[0]), y0 = std::min(y0, p[1]), y1 = std::max(y1, p[1]);
    for (const auto& f : tin.faces)
        for (int k = 0; k < 3; ++k) {
            const auto& a = tin.points.at(f[std::size_t(k)]);
            const auto& b = tin.points.at(f[std::size_t((k + 1) % 3)]);
            longest = std::max(longest, std::hypot(a[0] - b[0], a[1] - b[1]));
        }
    LasReader reader;
    ASSERT_TRUE(reader.open(las.string(), &error)) << error;
    std::vector<LasPoint> batch;
    long long inside = 0;
    while (reader.read(batch, 1000000) > 0)
        for (const LasPoint& q : batch)
            if (q.x >= x0 && q.x <= x1 && q.y >= y0 && q.y <= y1) ++inside;
    std::printf("selected %lld, inside %lld, longest %.2f, %s\n", selected, inside, longest, created.c_str());
    EXPECT_LT(double(inside), 1.5 * double(selected)) << "extent " << x0 << " " << y0 << " .. " << x1 << " " << y1;
    EXPECT_GT(double(inside), 0.7 * double(selected));
    EXPECT_LT(longest, 4.0) << "metres: the resample's cells are 0.25 m";

    ui.pipe.close();
    EXPECT_EQ(test::closeApp(app, true), 0) << app.stderrText();
}

TEST(SurfacesPanelGui, ABoxOverARiverSurveyBecomesASurfaceOfThatBoxWhichAClickPicksForLandXml)
{
    ZELT_REQUIRE_DISPLAY();
    synth::river::Params survey;
    survey.siteLength = 200;
    survey.siteWidth = 150;
    survey.missions = 1;
    survey.classMode = 1;  // as usually delivered
    survey.pulseRate = 20000;
    survey.vegetation = 0;  // bare ground and crops
    survey.townDensity = 0;
    survey.writeTruth = survey.writeTrajectory = false;
    boxOverARiverSurveyBecomesASurfaceOfThatBox(survey, 1000, 1ull << 30);  // about 100 MB
}

// The generator's default survey (its whole site, two missions, town and trees) at a tenth of the pulse rate, viewed
// whole: the box holds several hundred thousand points.
TEST(SurfacesPanelGui, ABoxOverTheWholeDefaultRiverSurveyBecomesASurfaceOfThatBox)
{
    ZELT_REQUIRE_DISPLAY();
    synth::river::Params survey;
    survey.classMode = 1;  // as usually delivered
    survey.pulseRate = 20000;
    survey.writeTruth = survey.writeTrajectory = false;
    boxOverARiverSurveyBecomesASurfaceOfThatBox(survey, 100000, 3ull << 30);  // about 1.4 GB
}

}  // namespace
}  // namespace zelt
