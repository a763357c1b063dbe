// The VR mirror in the real window as a new user meets it: the panel is in front showing its placeholder when
// Start VIRTUAL VR is pressed in the View VR panel beside it, and the virtual session's left eye replaces the
// placeholder without another click; Stop brings the placeholder back and a second session shows its picture
// again. A picture the GPU cannot make is named in its place.
#include "app/app_process.h"
#include "app/automation_client.h"
#include "app/panel_driver.h"
#include "app/sample_cloud_window.h"
#include "support/test_paths.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace zelt {
namespace {

// Pixels right of and below (left, top) in the virtual controllers' green axes: the left eye in the mirror.
std::size_t controllerGreenPixels(const std::filesystem::path& folder, int left, int top)
{
    const auto file = folder / "mirror.ppm";
    if (test::runShell("import -window root -depth 8 " + file.string()) != 0) return 0;
    std::ifstream in(file, std::ios::binary);
    std::string magic;
    int w = 0, h = 0, maxval = 0;
    in >> magic >> w >> h >> maxval;
    in.get();
    std::vector<unsigned char> rgb(std::size_t(w) * std::size_t(h) * 3);
    in.read(reinterpret_cast<char*>(rgb.data()), std::streamsize(rgb.size()));
    if (!in || magic != "P6") return 0;
    std::size_t count = 0;
    for (int y = std::max(0, top); y < h; ++y)
        for (int x = std::max(0, left); x < w; ++x) {
            const unsigned char* p = &rgb[(std::size_t(y) * std::size_t(w) + std::size_t(x)) * 3];
            count += std::abs(p[0] - 90) + std::abs(p[1] - 220) + std::abs(p[2] - 110) < 60;
        }
    return count;
}

// Waits until the mirror shows the left eye (the session draws its eyes on the CPU: the first frame takes a while).
std::size_t waitForPicture(platform::PipeConnection& pipe, const std::filesystem::path& folder, int left, int top)
{
    std::size_t green = controllerGreenPixels(folder, left, top);
    while (green <= 30 && !test::pastTestDeadline()) {
        test::settleFrames(pipe, 5);
        green = controllerGreenPixels(folder, left, top);
    }
    return green;
}

// Waits until the mirror shows no picture any more (the placeholder); false at the test's deadline.
bool waitForPlaceholder(platform::PipeConnection& pipe, const std::filesystem::path& folder, int left, int top)
{
    while (controllerGreenPixels(folder, left, top) >= 10) {
        if (test::pastTestDeadline()) return false;
        test::settleFrames(pipe, 5);
    }
    return true;
}

// Waits for a shown item whose label holds `text`; false at the test's deadline.
bool waitShownText(platform::PipeConnection& pipe, const std::string& text)
{
    const std::string ask = R"({"cmd":"find","visible_only":true,"contains":true,"label":")" + text + "\"}";
    while (test::askAutomation(pipe, ask).find("\"found\":true") == std::string::npos) {
        if (test::pastTestDeadline()) return false;
        test::settleFrames(pipe, 3);
    }
    return true;
}

TEST(VrMirrorPictureGui, TheVirtualSessionsLeftEyeReplacesThePlaceholder)
{
    ZELT_REQUIRE_DISPLAY();
    test::TempDir dir;
    test::AppProcess app;
    platform::PipeConnection pipe;
    ASSERT_TRUE(test::openSampleCloud(app, pipe, dir.path(), dir.path() / "survey.las", 20000));
    int mirror[4], r[4];
    ASSERT_TRUE(test::openPanelTab(pipe, "View VR", "Start VIRTUAL VR (no headset)", r));
    ASSERT_TRUE(test::openPanelTab(pipe, "VR mirror", "Rate", mirror));
    test::settleFrames(pipe, 10);
    EXPECT_LT(controllerGreenPixels(dir.path(), mirror[0], mirror[1]), 10u) << "no picture before the session";

    for (int session = 0; session < 2; ++session) {
        ASSERT_TRUE(test::clickShownItem(pipe, "Start VIRTUAL VR (no headset)")) << "session " << session;
        ASSERT_TRUE(test::waitShownItem(pipe, "Stop VR", r)) << "the session runs: " << app.stderrText();
        ASSERT_TRUE(test::waitShownItem(pipe, "Head yaw", r)) << "the mirror, still in front, shows its drive";
        EXPECT_GT(waitForPicture(pipe, dir.path(), r[0], r[1]), 30u) << "the mirror shows the left eye, session " << session;
        ASSERT_TRUE(test::clickShownItem(pipe, "Stop VR"));
        ASSERT_TRUE(test::waitShownItem(pipe, "Start VIRTUAL VR (no headset)", r)) << "the ended session was reaped";
        EXPECT_TRUE(waitForPlaceholder(pipe, dir.path(), mirror[0], mirror[1]))
            << "the ended session's last picture is gone, session " << session;
    }
    ASSERT_EQ(test::screenshot("vr_mirror_after_two_sessions.png"), 0);

    pipe.close();
    EXPECT_EQ(test::closeApp(app), 0) << app.stderrText();
}

TEST(VrMirrorPictureGui, APictureTheGpuCannotMakeIsNamedInItsPlaceUntilTheSessionEnds)
{
    ZELT_REQUIRE_DISPLAY();
    test::TempDir dir;
    test::AppProcess app;
    platform::PipeConnection pipe;
    ASSERT_TRUE(test::openSampleCloud(app, pipe, dir.path(), dir.path() / "survey.las", 20000, nullptr,
                                      {"ZELTA_TEST_MIRROR_FAILS=1"}));
    int mirror[4], r[4];
    ASSERT_TRUE(test::openPanelTab(pipe, "View VR", "Start VIRTUAL VR (no headset)", r));
    ASSERT_TRUE(test::openPanelTab(pipe, "VR mirror", "Rate", mirror));
    ASSERT_TRUE(test::clickShownItem(pipe, "Start VIRTUAL VR (no headset)"));
    ASSERT_TRUE(test::waitShownItem(pipe, "Stop VR", r)) << "the session runs: " << app.stderrText();
    const std::string sentence = "The VR mirror picture could not be made: the GPU refused the image";
    EXPECT_TRUE(waitShownText(pipe, sentence)) << "the failure stands in the picture's place";
    EXPECT_LT(controllerGreenPixels(dir.path(), mirror[0], mirror[1]), 10u) << "no picture";
    ASSERT_TRUE(test::clickShownItem(pipe, "Stop VR"));
    ASSERT_TRUE(test::waitShownItem(pipe, "Start VIRTUAL VR (no headset)", r)) << "the ended session was reaped";
    EXPECT_TRUE(test::waitItemGone(pipe, sentence + " (ZELTA_TEST_MIRROR_FAILS is set).")) << "the placeholder again";

    pipe.close();
    EXPECT_EQ(test::closeApp(app), 0) << app.stderrText();
}

}  // namespace
}  // namespace zelt
