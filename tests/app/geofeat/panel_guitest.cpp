// The Geometric features panel in the running program: opened from the View menu on a generated cloud, normals
// computed from View 3D's Points card, the density confidence measured with its bar, its statistics read, the
// cloud coloured by it, then its planes detected and shown; screenshots are kept in the build tree.
#include "app/sample_cloud_window.h"
#include "support/test_paths.h"

#include <gtest/gtest.h>

#include <regex>
#include <thread>

namespace zelt {
namespace {

TEST(GeoFeaturesGui, DISABLED_MeasureTheDensityConfidenceAndColourTheCloudByIt)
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
        if (!test::menuEntryIntoView(ui, "View", "Geometric features", r)) continue;
        ASSERT_TRUE(test::clickRect(ui, r));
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

    // On to the planes: the normal confidence, the groups of step 1 and the planes of step 2, each through its
    // button further down the panel.
    // The wheel turns over the panel's own scroll bar, right of the full-width buttons and their help markers:
    // over a table it would scroll the table.
    ASSERT_TRUE(test::findShownItem(ui, "Colour by density confidence##geocol", r));
    int button[4];
    ASSERT_TRUE(test::waitShownItem(ui, "Compute density confidence##geocalc", button, 5));
    const int panelX = button[0] + button[2] + 52, panelY = button[1] + 300;
    auto press = [&](const char* button, const std::string& done, double seconds) {
        for (int attempt = 0; attempt < 3; ++attempt) {
            int at[4];
            if (!test::scrollToShownItem(ui, button, panelX, panelY, at)) return false;
            test::settleFrames(ui, 5);
            // A result that lands meanwhile grows the panel (a table) and moves the button: scroll again.
            if (!test::clickShownItem(ui, button, 2)) continue;
            if (app.waitForText(done, seconds)) return true;
        }
        return false;
    };
    ASSERT_TRUE(press("Compute normal confidence##geocalc", "[geofeat] survey.las, normal confidence: ", 60)) << app.stderrText();
    ASSERT_TRUE(press("Find normal groups##msfind", " plane groups in ", 60)) << app.stderrText();
    ASSERT_TRUE(press("Detect planes##msplanes", "planes detected", 120)) << app.stderrText();
    EXPECT_TRUE(app.waitForText(" Mpx", 5)) << "the planes' images are shown: " << app.stderrText();
    test::settleFrames(ui, 5);
    EXPECT_EQ(test::runShell("import -window root " + (test::binaryDir() / "geometric_features_planes.png").string()), 0);
    ui.close();
    EXPECT_EQ(test::closeApp(app, true, 30), 0) << app.stderrText();
}

}  // namespace
}  // namespace zelt
