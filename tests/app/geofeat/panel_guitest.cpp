// The Geometric features panel in the running program: opened from the View menu on a generated cloud, normals
// computed from View 3D's Points card, the density confidence measured with its bar, its statistics read, the
// cloud coloured by it, then its planes detected and shown; screenshots are kept in the build tree.
#include "app/panel_driver.h"
#include "app/sample_cloud_window.h"
#include "support/test_paths.h"

#include <gtest/gtest.h>

#include <regex>

namespace zelt {
namespace {

// A point on the vertical scroll bar of the window that holds the item: the wheel turned there scrolls the window
// itself, never a table or a list inside it.
bool scrollBarPoint(platform::PipeConnection& c, const std::string& label, int& x, int& y)
{
    std::smatch m;
    const std::string item = test::askAutomation(c, R"({"cmd":"find","visible_only":true,"label":")" + label + R"("})");
    if (!std::regex_search(item, m, std::regex(R"re("window":"((?:[^"\\]|\\.)*)")re"))) return false;
    const std::string window = m[1];
    const std::string windows = test::askAutomation(c, R"({"cmd":"windows"})");
    const std::size_t at = windows.find("{\"name\":\"" + window + "\"");
    if (at == std::string::npos) return false;
    const std::string rest = windows.substr(at);
    if (!std::regex_search(rest, m, std::regex(R"re("rect":\[(-?\d+),(-?\d+),(\d+),(\d+)\])re"))) return false;
    x = std::stoi(m[1]) + std::stoi(m[3]) - 6;
    y = std::stoi(m[2]) + std::stoi(m[4]) / 2;
    return true;
}

TEST(GeoFeaturesGui, MeasureTheDensityConfidenceAndColourTheCloudByIt)
{
    ZELT_REQUIRE_DISPLAY();
    test::TempDir dir;
    test::AppProcess app;
    test::Ui driver;
    platform::PipeConnection& ui = driver.pipe;
    ASSERT_TRUE(test::openSampleCloud(app, ui, dir.path(), dir / "survey.las", 200000));
    // The View menu's item toggles the panel (it may be listed as shown already in its dock region's tabs) and
    // brings it to the front when it shows it.
    ASSERT_TRUE(driver.showFromMenu("View", "Geometric features", "Compute density confidence##geocalc"))
        << "the View menu opens the Geometric features panel: " << driver.last;
    // The sample has no normals: the panel offers to compute them. The cards open with an animation: the click
    // waits until the panel has settled.
    test::settleFrames(ui, 20);
    ASSERT_TRUE(test::clickShownItem(ui, "Compute normals##geonrmcalc"));
    ASSERT_TRUE(app.waitForText("[geofeat] Normals computed for survey.las")) << app.stderrText();
    {
        // View 3D's Search radius is 0: three times the spacing of the cloud's octree nodes.
        std::smatch radius;
        const std::string err = app.stderrText();
        ASSERT_TRUE(std::regex_search(err, radius, std::regex(R"(\[normals\] survey\.las: within ([0-9.]+) m)"))) << err;
        EXPECT_GE(std::stod(radius[1]), 0.01);
        EXPECT_LE(std::stod(radius[1]), 6.0);
    }

    test::settleFrames(ui, 10);
    int r[4] = {};
    ASSERT_TRUE(test::clickShownItem(ui, "Compute density confidence##geocalc"));
    // The bar and its Cancel show while the job runs (a fast machine may finish first).
    const bool sawBar = test::shownWithinFrames(ui, "Cancel##geocancel", r, 30);
    ASSERT_TRUE(app.waitForText("[geofeat] survey.las, density confidence: ")) << app.stderrText();
    std::smatch m;
    const std::string err = app.stderrText();
    ASSERT_TRUE(std::regex_search(err, m, std::regex(R"(density confidence: (\d+) points measured in [0-9.]+ s -- mean (0\.\d\d), )")))
        << err;
    EXPECT_GT(std::stoull(m[1]), 1000u);
    EXPECT_GT(std::stod(m[2]), 0.3);
    std::printf("the bar was %sseen while measuring\n", sawBar ? "" : "not ");

    ASSERT_TRUE(test::clickShownItem(ui, "Colour by density confidence##geocol"));
    test::settleFrames(ui, 5);
    EXPECT_EQ(test::runShell("import -window root " + (test::binaryDir() / "geometric_features_panel.png").string()), 0);

    // On to the planes: the normal confidence, the groups of step 1 and the planes of step 2, each through its
    // button further down the panel.
    // The wheel turns over the panel's own scroll bar: over a table it would scroll the table.
    int panelX = 0, panelY = 0;
    ASSERT_TRUE(scrollBarPoint(ui, "Compute density confidence##geocalc", panelX, panelY))
        << test::askAutomation(ui, R"({"cmd":"windows"})");
    auto press = [&](const char* button, const std::string& done) {
        // A result that lands meanwhile grows the panel (a table) and moves the button: it is scrolled to again
        // until the press is taken, which the job's line then says.
        for (int attempt = 0; attempt < 3; ++attempt) {
            int at[4];
            if (!test::scrollToShownItem(ui, button, panelX, panelY, at)) break;
            test::settleFrames(ui, 5);
            if (test::findShownItem(ui, button, at) && test::clickRect(ui, at)) return app.waitForText(done);
        }
        test::screenshot("geometric_features_missing.png");
        return false;
    };
    ASSERT_TRUE(press("Compute normal confidence##geocalc", "[geofeat] survey.las, normal confidence: ")) << app.stderrText();
    ASSERT_TRUE(press("Find normal groups##msfind", " plane groups in ")) << app.stderrText();
    ASSERT_TRUE(press("Detect planes##msplanes", "planes detected")) << app.stderrText();
    EXPECT_TRUE(app.waitForText(" Mpx")) << "the planes' images are shown: " << app.stderrText();
    test::settleFrames(ui, 5);
    EXPECT_EQ(test::runShell("import -window root " + (test::binaryDir() / "geometric_features_planes.png").string()), 0);
    ui.close();
    EXPECT_EQ(test::closeApp(app, true), 0) << app.stderrText();
}

}  // namespace
}  // namespace zelt
