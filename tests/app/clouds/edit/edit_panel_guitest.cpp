// The "Point cloud edit" panel in the running program: "Save Point Cloud..." asks for a name in the file
// dialog and writes the selected cloud under that name, every point once; the Transform card opens with
// its lock. The Classification card colours the cloud by class and locks every class; the Crop points card
// arms the view's box crop. One screenshot of the panel and one of its cards are kept in the build tree.
#include "app/sample_cloud_window.h"
#include "support/test_paths.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <regex>
#include <thread>

namespace zelt {
namespace {

// The mean colour of the 3D view's part of the screen (the right side of the default layout).
bool viewColour(const std::filesystem::path& shot, double rgb[3])
{
    if (test::runShell("import -window root " + shot.string()) != 0) return false;
    const std::string mean = shot.string() + ".txt";
    if (test::runShell("convert " + shot.string() + " -crop 700x500+880+120 -resize 1x1 txt:" + mean) != 0) return false;
    std::ifstream in(mean);
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const std::size_t open = text.find("(", text.find("0,0:"));
    return open != std::string::npos && std::sscanf(text.c_str() + open, "(%lf,%lf,%lf", &rgb[0], &rgb[1], &rgb[2]) == 3;
}

double colourDistance(const double a[3], const double b[3])
{
    return std::abs(a[0] - b[0]) + std::abs(a[1] - b[1]) + std::abs(a[2] - b[2]);
}

// Reads the view's mean colour until `done` holds for it: repainted points reach the picture some frames after
// the click. At the test's deadline the last reading stays for the expectation to report. False when no picture
// could be taken.
template <class Done>
bool viewColourOnce(const std::filesystem::path& shot, double rgb[3], Done done)
{
    while (viewColour(shot, rgb)) {
        if (done(rgb) || test::pastTestDeadline()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
    }
    return false;
}

TEST(CloudEditPanelGui, SavePointCloudWritesTheSelectedCloudUnderTheNameGivenInTheDialog)
{
    ZELT_REQUIRE_DISPLAY();
    test::TempDir dir;
    test::AppProcess app;
    platform::PipeConnection ui;
    ASSERT_TRUE(test::openSampleCloud(app, ui, dir.path(), dir / "survey.las", 20000));
    // The points the cloud holds (the octree keeps one of points that share a cell).
    const std::string err = app.stderrText();
    test::DrawnView drawn;
    ASSERT_TRUE(test::drawnView(err, drawn)) << err;
    const unsigned long long points = drawn.points;
    int r[4] = {};
    ASSERT_TRUE(test::openPanelTab(ui, "Point cloud edit", "Transform", r));
    ASSERT_TRUE(test::clickShownItem(ui, "Transform"));
    EXPECT_TRUE(test::waitShownItem(ui, "Unlock to edit", r)) << "the Transform card opened";
    const auto shot = test::binaryDir() / "cloud_edit_panel.png";
    EXPECT_EQ(test::runShell("import -window root " + shot.string()), 0);

    ASSERT_TRUE(test::clickShownItem(ui, "Save Point Cloud..."));
    const auto target = dir / "edited.las";
    ASSERT_TRUE(test::answerFileDialog(ui, target.string(), "Save##fd_ok")) << app.stderrText();
    ASSERT_TRUE(app.waitForText("[cloud] Cloud saved as edited.las.")) << app.stderrText();
    // The public header's point count (offset 107) and one 26-byte record a point after the header.
    FILE* f = std::fopen(target.c_str(), "rb");
    ASSERT_NE(f, nullptr);
    unsigned char header[227] = {};
    ASSERT_EQ(std::fread(header, 1, sizeof header, f), sizeof header);
    std::fclose(f);
    const unsigned count = header[107] | header[108] << 8 | header[109] << 16 | unsigned(header[110]) << 24;
    const unsigned offset = header[96] | header[97] << 8 | header[98] << 16 | unsigned(header[99]) << 24;
    EXPECT_EQ(count, points) << "every point once";
    EXPECT_EQ(std::filesystem::file_size(target), std::uintmax_t(offset) + points * 26u);

    ui.close();
    EXPECT_EQ(test::closeApp(app, true), 0) << app.stderrText();
}

TEST(CloudEditPanelGui, TheClassificationAndCropCardsDriveTheViewsClassColoursLocksAndCropTool)
{
    ZELT_REQUIRE_DISPLAY();
    test::TempDir dir;
    test::AppProcess app;
    platform::PipeConnection ui;
    ASSERT_TRUE(test::openSampleCloud(app, ui, dir.path(), dir / "garden.las", 20000));
    auto checked = [&](const std::string& label) {
        return test::askAutomation(ui, R"({"cmd":"find","visible_only":true,"label":")" + label + R"("})")
                   .find("\"checked\":true") != std::string::npos;
    };
    int r[4] = {};
    ASSERT_TRUE(test::openPanelTab(ui, "Point cloud edit", "Colour by classification", r))
        << "the card starts open on a classified cloud";
    EXPECT_FALSE(checked("Colour by classification"));
    double before[3] = {}, after[3] = {};
    ASSERT_TRUE(viewColour(test::binaryDir() / "cloud_edit_panel_own_colours.png", before));
    for (int attempt = 0; attempt < 3 && !checked("Colour by classification"); ++attempt) {
        ASSERT_TRUE(test::clickShownItem(ui, "Colour by classification"));
        test::settleFrames(ui, 10);
    }
    EXPECT_TRUE(checked("Colour by classification"));
    EXPECT_TRUE(test::waitShownItem(ui, "##p_Class colour mix", r)) << "the mix row shows while colouring by class";
    ASSERT_TRUE(viewColourOnce(test::binaryDir() / "cloud_edit_panel_class_colours.png", after,
                               [&](const double* c) { return colourDistance(before, c) > 2.0; }));
    EXPECT_GT(std::abs(after[0] - before[0]) + std::abs(after[1] - before[1]) + std::abs(after[2] - before[2]), 2.0)
        << "the drawn cloud changed colour: " << before[0] << "," << before[1] << "," << before[2] << " -> " << after[0]
        << "," << after[1] << "," << after[2];
    EXPECT_FALSE(checked("##clock")) << "classes start unlocked";
    ASSERT_TRUE(test::clickShownItem(ui, "Lock all"));
    while (!checked("##clock") && !test::pastTestDeadline()) std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_TRUE(checked("##clock")) << "Lock all locks the first class's padlock";
    const auto shot = test::binaryDir() / "cloud_edit_panel_cards.png";
    EXPECT_EQ(test::runShell("import -window root " + shot.string()), 0);

    // The Crop points card sits below the class list: the panel is scrolled to it.
    ASSERT_TRUE(test::scrollToShownItem(ui, "Crop box (C)##cropbox", r[0] + r[2] / 2, r[1] + r[3] / 2, r))
        << app.stderrText();
    ASSERT_TRUE(test::clickShownItem(ui, "Crop box (C)##cropbox"));
    EXPECT_TRUE(test::waitShownItem(ui, "Cancel box (Esc)##cropbox", r)) << "the box crop is armed in the view";
    ASSERT_TRUE(test::clickShownItem(ui, "Cancel box (Esc)##cropbox"));
    EXPECT_TRUE(test::waitShownItem(ui, "Crop box (C)##cropbox", r)) << "and put away again";

    ui.close();
    EXPECT_EQ(test::closeApp(app, true), 0) << app.stderrText();
}

// The class eyes: unticking the ground's eye takes the ground out of the drawn picture, Hide all takes every
// class out, and Show all brings the picture back as it was.
TEST(CloudEditPanelGui, TheClassEyesHideAndShowTheirPointsInTheDrawnPicture)
{
    ZELT_REQUIRE_DISPLAY();
    test::TempDir dir;
    test::AppProcess app;
    platform::PipeConnection ui;
    ASSERT_TRUE(test::openSampleCloud(app, ui, dir.path(), dir / "garden.las", 20000));
    int r[4] = {};
    ASSERT_TRUE(test::openPanelTab(ui, "Point cloud edit", "Show all", r)) << "the Classification card starts open";
    // The class rows start at class 0: the third eye is the ground's (class 2).
    const std::string groundEye =
        test::askAutomation(ui, R"({"cmd":"find","visible_only":true,"label":"##vis","nth":2})");
    static const std::regex kRect(R"re("rect":\[(-?\d+),(-?\d+),(\d+),(\d+)\])re");
    std::smatch m;
    ASSERT_TRUE(std::regex_search(groundEye, m, kRect)) << groundEye;
    EXPECT_NE(groundEye.find("\"checked\":true"), std::string::npos) << "every class starts shown";
    const int eyeX = std::stoi(m[1]) + std::stoi(m[3]) / 2, eyeY = std::stoi(m[2]) + std::stoi(m[4]) / 2;

    double shown[3] = {}, noGround[3] = {}, none[3] = {}, back[3] = {};
    ASSERT_TRUE(viewColour(test::binaryDir() / "class_eyes_all.png", shown));
    ASSERT_EQ(test::sendInput(ui, "mousemove " + std::to_string(eyeX) + " " + std::to_string(eyeY) +
                             " click 1"), 0);
    ASSERT_TRUE(viewColourOnce(test::binaryDir() / "class_eyes_no_ground.png", noGround,
                               [&](const double* c) { return colourDistance(shown, c) > 2.0; }));
    EXPECT_GT(colourDistance(shown, noGround), 2.0) << "the ground left the picture";
    EXPECT_EQ(test::askAutomation(ui, R"({"cmd":"find","visible_only":true,"label":"##vis","nth":2})")
                  .find("\"checked\":true"), std::string::npos);

    ASSERT_TRUE(test::clickShownItem(ui, "Hide all##clshideall"));
    ASSERT_TRUE(viewColourOnce(test::binaryDir() / "class_eyes_none.png", none,
                               [&](const double* c) { return colourDistance(noGround, c) > 1.0; }));
    EXPECT_GT(colourDistance(noGround, none), 1.0) << "the other classes left too";

    ASSERT_TRUE(test::clickShownItem(ui, "Show all"));
    ASSERT_TRUE(viewColourOnce(test::binaryDir() / "class_eyes_back.png", back,
                               [&](const double* c) { return colourDistance(shown, c) < 1.5; }));
    EXPECT_LT(colourDistance(shown, back), 1.5) << "every point came back where it was";

    ui.close();
    EXPECT_EQ(test::closeApp(app, true), 0) << app.stderrText();
}

}  // namespace
}  // namespace zelt
