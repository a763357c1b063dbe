// Control points in the running program: a project of a ground plot and a text survey with names (two points
// named GPS) above it; the Control points panel loads the survey's points ("GPS", "GPS_2", a second load adds
// nothing), Shift+C over the view keeps its crop use while no point is selected and arms "Pick in any visible
// cloud" with its banner once one is; a click stores the pick in the cloud in front (the survey above the
// plot), a click beside every cloud or Esc stores nothing; a pick made 3 m off its point makes the georeference
// draw red residual lines (screenshot); a click on a cross selects its point and opens the panel, a double click
// moves the orbit pivot there.
#include "app/app_process.h"
#include "scene/vr_shared.h"
#include "app/automation_client.h"
#include "app/panel_driver.h"
#include "app/project_pack.h"
#include "support/test_paths.h"

#include <gtest/gtest.h>

#include <Eigen/Dense>

#include <algorithm>
#include <fstream>

namespace zelt {
namespace {

namespace fs = std::filesystem;

// A 10 x 10 m plot of ground every 0.25 m at height 0.
void writePlot(const fs::path& path)
{
    std::ofstream out(path);
    const int side = 41;
    out << "ply\nformat ascii 1.0\nelement vertex " << side * side
        << "\nproperty float x\nproperty float y\nproperty float z\nproperty uchar red\nproperty uchar green\n"
           "property uchar blue\nend_header\n";
    for (int i = 0; i < side; ++i)
        for (int j = 0; j < side; ++j) out << i * 0.25 << ' ' << j * 0.25 << " 0 90 110 90\n";
}

struct SurveyPoint {
    const char* name;
    double x, y;
};
// Above plot points, 0.4 m up.
constexpr SurveyPoint kSurvey[] = {{"GPS", 2, 3}, {"GPS", 7, 6}, {"B", 3, 6}};

struct ControlPointsGui : ::testing::Test {
    void SetUp() override
    {
        ZELT_REQUIRE_DISPLAY();
        writePlot(plot);
        {
            std::ofstream out(survey);
            for (const SurveyPoint& p : kSurvey) out << p.name << ' ' << p.x << ' ' << p.y << " 0.4\n";
        }
        VrShared scene;
        ASSERT_EQ(test::writeProjectPack(pack, scene, {plot.string(), survey.string()}), "");
        ASSERT_TRUE(app.start(dir.path(), {}, {pack.string()}));
        ASSERT_TRUE(app.waitForText("[app] first frame presented")) << app.stderrText();
        ASSERT_TRUE(app.settleFrames());
        ASSERT_TRUE(ui.connect());
        // The survey's import dialog comes with the landing; it is clicked once it stays where it is.
        test::Rect r, before;
        while (!test::pastTestDeadline()) {
            if (ui.find("Import##ascii", r) && r.x == before.x && r.y == before.y) break;
            before = r;
            test::settleFrames(ui.pipe, 5);
        }
        ASSERT_TRUE(ui.click("Import##ascii"));
        ASSERT_TRUE(app.waitForText("[cloud] " + survey.string() + ": ")) << app.stderrText();
    }
    void TearDown() override
    {
        ui.pipe.close();
        EXPECT_EQ(test::closeApp(app, true), 0) << app.stderrText();
    }
    // The centre of a marker item of the view (a cross is "Control point NAME").
    bool marker(const std::string& label, int& x, int& y)
    {
        test::Rect r;
        if (!ui.waitFor(label, &r)) return false;
        x = r.x + r.w / 2, y = r.y + r.h / 2;
        return true;
    }
    // An item once it stays where it is (a dialog sizes itself and centres again in its first frames).
    bool settled(const std::string& label, test::Rect& r, bool contains = false)
    {
        test::Rect before;
        while (ui.waitFor(label, &r, 0, contains)) {
            if (r.x == before.x && r.y == before.y && r.w == before.w) return true;
            before = r;
            test::settleFrames(ui.pipe, 3);
        }
        return false;
    }
    std::string at(int x, int y) { return "mousemove " + std::to_string(x) + " " + std::to_string(y); }
    test::TempDir dir;
    fs::path plot = dir / "plot.ply", survey = dir / "survey.txt", pack = dir / "site.zelta";
    test::AppProcess app;
    test::Ui ui;
};

TEST_F(ControlPointsGui, LoadPickGeoreferenceAndClickTheMarkers)
{
    ASSERT_TRUE(ui.click("Z axis"));
    ASSERT_TRUE(ui.click("ORTHO"));
    ASSERT_TRUE(ui.showFromMenu("View", "Control points", "Load from cloud...##cpimp")) << ui.last;
    for (const char* added : {"(3 new, 0 already in the list, 1 with a repeated name given a number)",
                              "(0 new, 3 already in the list)"}) {
        ASSERT_TRUE(ui.click("Load from cloud...##cpimp"));
        test::Rect tick, load;
        ASSERT_TRUE(settled("survey.txt   (3 named points)", tick, true)) << ui.last;
        ASSERT_TRUE(ui.send(at(tick.x + 8, tick.y + tick.h / 2) + " click 1"));
        ASSERT_TRUE(ui.waitFor("Load##cploadok", &load) && ui.send("mousemove " + load.centre() + " click 1"));
        EXPECT_TRUE(ui.gone("Load##cploadok"));
        EXPECT_TRUE(ui.waitFor(std::string("Loaded 3 named points from survey.txt ") + added, nullptr, 0, true)) << ui.last;
    }
    for (const char* row : {"GPS", "GPS_2", "B"}) EXPECT_TRUE(ui.waitFor(row)) << row;

    // Where the survey's points are on the screen: the crosses, and the map of the ground plane they give.
    Eigen::Matrix3d world, screen;
    const char* crosses[] = {"Control point GPS", "Control point GPS_2", "Control point B"};
    for (int k = 0; k < 3; ++k) {
        int x = 0, y = 0;
        ASSERT_TRUE(marker(crosses[k], x, y));
        world.col(k) << kSurvey[k].x, kSurvey[k].y, 1;
        screen.col(k) << x, y, 1;
    }
    const Eigen::Matrix3d toScreen = screen * world.inverse();
    const auto pixel = [&](double x, double y) {
        const Eigen::Vector3d p = toScreen * Eigen::Vector3d(x, y, 1);
        return at(int(std::lround(p.x())), int(std::lround(p.y())));
    };
    const std::string banner = "PICK CONTROL POINT 'GPS'   click a point of any visible cloud   |   Esc: cancel";
    // No point selected: Shift+C over the view is the crop's key still.
    ASSERT_TRUE(ui.send(pixel(5, 1) + " key shift+c"));
    EXPECT_FALSE(ui.shownWithinFrames(banner, 20));

    struct Pick {
        const char* row;
        double x, y;
        const char* status;
    };
    const Pick picks[] = {
        {"GPS", 2, 3, "Control point 'GPS' picked in survey.txt"},        // the survey lies in front of the plot
        {"GPS_2", 7, 3, "Control point 'GPS_2' picked in plot.ply"},      // 3 m off, on the ground
        {"B", 3, 6, "Control point 'B' picked in survey.txt"},
    };
    for (const Pick& p : picks) {
        ASSERT_TRUE(ui.click(p.row)) << p.row;
        ASSERT_TRUE(ui.send(pixel(p.x, p.y) + " key shift+c"));
        const std::string armed = std::string("PICK CONTROL POINT '") + p.row + "'   click a point of any visible cloud   |   Esc: cancel";
        ASSERT_TRUE(ui.waitFor(armed)) << ui.last;
        ASSERT_TRUE(ui.send(pixel(p.x, p.y) + " click 1"));
        EXPECT_TRUE(ui.waitFor(p.status)) << ui.last;
        EXPECT_TRUE(ui.gone(armed));
        ASSERT_TRUE(ui.click(p.row)) << "selected again: off";
    }

    // A click beside every cloud, and Esc, each end the pick without storing one.
    for (const char* end : {"click 1", "key Escape"}) {
        ASSERT_TRUE(ui.click("GPS"));
        ASSERT_TRUE(ui.send(pixel(-1.5, 5) + " key shift+c"));
        ASSERT_TRUE(ui.waitFor(banner)) << ui.last;
        ASSERT_TRUE(ui.send(pixel(-1.5, 5) + " " + end));
        EXPECT_TRUE(ui.waitFor(std::string(end) == "click 1" ? "Control point: no visible cloud point under the cursor"
                                                              : "Control point: picking cancelled"))
            << ui.last;
        EXPECT_TRUE(ui.gone(banner));
        ASSERT_TRUE(ui.click("GPS"));
    }
    test::Rect geo;
    ASSERT_TRUE(ui.scrollIntoView("Georeference the block##cpgeo", geo) && ui.send("mousemove " + geo.centre() + " click 1"));
    EXPECT_TRUE(ui.waitFor("Georeferenced on 3 control points: RMS ", nullptr, 0, true)) << ui.last;
    // The residual lines at true scale, red over 5 cm.
    test::Rect view;
    ASSERT_TRUE(ui.viewRect(view));
    test::Image shot;
    std::size_t red = 0, cyan = 0;
    const auto count = [&](const test::Image& image) {
        red = cyan = 0;
        for (int y = 0; y < image.height; ++y)
            for (int x = 0; x < image.width; ++x) {
                const unsigned char* c = image.at(x, y);
                red += c[0] > 170 && c[1] < 110 && c[2] < 110;
                cyan += c[0] < 140 && c[1] > 180 && c[2] > 200;
            }
        return red > 30 && cyan > 20;
    };
    // The part of the view that shows the clouds, clear of its badges and buttons.
    ASSERT_TRUE(test::screenshotUntil(ui.pipe, dir / "markers.ppm", test::Ui::drawingArea(view), shot, count));
    EXPECT_GT(red, 30u) << "the red residual line";
    EXPECT_GT(cyan, 20u) << "the crosses";
    EXPECT_EQ(test::runShell("cp " + (dir / "markers.ppm").string() + " " + (test::binaryDir() / "control_points_markers.ppm").string()), 0);

    // A click on a cross selects its point and brings the panel back.
    ASSERT_TRUE(ui.chooseMenu("View", "Control points"));
    ASSERT_TRUE(ui.gone("Load from cloud...##cpimp"));
    int bx = 0, by = 0;
    ASSERT_TRUE(marker("Control point B", bx, by));
    ASSERT_TRUE(ui.send(at(bx, by) + " click 1"));
    EXPECT_TRUE(ui.waitFor("Control point 'B' selected -- Shift+C picks it in any visible cloud.")) << ui.last;
    EXPECT_TRUE(ui.waitFor("Load from cloud...##cpimp"));
    test::settleFrames(ui.pipe, 5);
    ASSERT_TRUE(marker("Control point B", bx, by)) << "where the view shows it beside the panel";
    bool pivoted = false;
    for (int attempt = 0; attempt < 8 && !pivoted; ++attempt) {
        ASSERT_TRUE(ui.send(at(bx, by) + " click --repeat 2 1"));
        pivoted = ui.shownWithinFrames("Camera pivot on control point 'B'.", 30);
    }
    EXPECT_TRUE(pivoted) << ui.last;
}

}  // namespace
}  // namespace zelt
