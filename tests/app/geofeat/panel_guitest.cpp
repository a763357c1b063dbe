// The Geometric features panel in the running program: opened from the View menu on a generated cloud, normals
// computed from View 3D's Points card, the density confidence measured with its bar, its statistics read, the
// cloud coloured by it; a screenshot of the panel is kept in the build tree.
#include "app/sample_cloud_window.h"
#include "support/test_paths.h"

#include <gtest/gtest.h>

#include <regex>
#include <thread>

namespace zelt {
namespace {

TEST(GeoFeaturesGui, MeasureTheDensityConfidenceAndColourTheCloudByIt)
{
    ZELT_REQUIRE_DISPLAY();
    test::TempDir dir;
    test::AppProcess app;
    platform::PipeConnection ui;
    ASSERT_TRUE(test::openSampleCloud(app, ui, dir.path(), dir / "survey.las", 200000));
    // The View menu's item toggles the panel (it may be listed as shown already in its dock region's tabs) and
    // brings it to the front when it shows it.
    int r[4] = {};
    bool shown = false;
    for (int attempt = 0; attempt < 4 && !shown; ++attempt) {
        ASSERT_TRUE(test::clickShownItem(ui, "View", 10));
        if (!test::waitShownItem(ui, "Geometric features", r, 5)) continue;
        ASSERT_TRUE(test::clickShownItem(ui, "Geometric features", 5));
        shown = test::waitShownItem(ui, "Compute density confidence##geocalc", r, 5);
    }
    ASSERT_TRUE(shown) << "the View menu opens the Geometric features panel";
    // The sample has no normals: the panel offers to compute them.
    // The cards open with an animation: clicks wait until the panel has settled, and a missed one is repeated.
    test::settleFrames(ui, 20);
    bool computed = false;
    for (int attempt = 0; attempt < 3 && !computed; ++attempt) {
        ASSERT_TRUE(test::clickShownItem(ui, "Compute normals##geonrmcalc", 10));
        computed = app.waitForText("[geofeat] Normals computed for survey.las", 30);
    }
    ASSERT_TRUE(computed) << app.stderrText();

    test::settleFrames(ui, 10);
    bool sawBar = false, measured = false;
    for (int attempt = 0; attempt < 3 && !measured; ++attempt) {
        ASSERT_TRUE(test::clickShownItem(ui, "Compute density confidence##geocalc", 10));
        // The bar and its Cancel show while the job runs (a fast machine may finish first).
        sawBar = sawBar || test::waitShownItem(ui, "Cancel##geocancel", r, 5);
        measured = app.waitForText("[geofeat] survey.las, density confidence: ", 60);
    }
    ASSERT_TRUE(measured) << app.stderrText();
    std::smatch m;
    const std::string err = app.stderrText();
    ASSERT_TRUE(std::regex_search(err, m, std::regex(R"(density confidence: (\d+) points measured in [0-9.]+ s -- mean (0\.\d\d), )")))
        << err;
    EXPECT_GT(std::stoull(m[1]), 1000u);
    EXPECT_GT(std::stod(m[2]), 0.3);
    std::printf("the bar was %sseen while measuring\n", sawBar ? "" : "not ");

    ASSERT_TRUE(test::clickShownItem(ui, "Colour by density confidence##geocol", 10));
    test::settleFrames(ui, 5);
    EXPECT_EQ(test::runShell("import -window root " + (test::binaryDir() / "geometric_features_panel.png").string()), 0);
    ui.close();
    EXPECT_EQ(test::closeApp(app, true, 30), 0) << app.stderrText();
}

}  // namespace
}  // namespace zelt
