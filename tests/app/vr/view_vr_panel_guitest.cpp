// The View VR panel in the real window on a machine with the OpenXR loader and no runtime: its cards and Start
// buttons, Start ending in the missing runtime's error with Start offered again, and Start VIRTUAL VR running
// the simulated headset (frames counted in the status strip's VR chip) until Stop.
#include "app/app_process.h"
#include "app/automation_client.h"
#include "app/panel_driver.h"
#include "app/sample_cloud_window.h"
#include "support/test_paths.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <vector>
#include <regex>
#include <string>
#include <thread>

namespace zelt {
namespace {

// Waits until an item of either label is shown (a card's switch is labelled by its text or its id).
bool shownAsEither(test::Ui& ui, const std::string& label, const std::string& other)
{
    int r[4];
    while (!test::findShownItem(ui.pipe, label, r) && !test::findShownItem(ui.pipe, other, r)) {
        if (test::pastTestDeadline()) return false;
        test::settleFrames(ui.pipe, 1);
    }
    return true;
}

TEST(ViewVrPanelGui, ThePanelShowsItsCardsAndStartEndsInTheMissingRuntimesError)
{
    ZELT_REQUIRE_DISPLAY();
    test::TempDir dir;
    test::AppProcess app;
    ASSERT_TRUE(app.start(dir.path(), {}));
    ASSERT_TRUE(app.waitForText("[app] first frame presented")) << app.stderrText();
    ASSERT_TRUE(app.settleFrames());
    test::Ui ui;
    ASSERT_TRUE(ui.connect());
    ASSERT_TRUE(ui.click("View VR")) << ui.last;
    int r[4];
    ASSERT_TRUE(test::waitShownItem(ui.pipe, "Start VR", r)) << ui.last;
    for (const char* label : {"Start VIRTUAL VR (no headset)", "Recenter (level view)", "Round points", "Show point cloud"})
        EXPECT_TRUE(shownAsEither(ui, label, std::string("##p_") + label)) << label << ": " << ui.last;
    ASSERT_EQ(test::screenshot("view_vr_panel.png"), 0);
    std::printf("the View VR panel without a headset: %s\n", test::outputFile("view_vr_panel.png").string().c_str());

    ASSERT_TRUE(ui.click("Start VR")) << ui.last;
    EXPECT_TRUE(test::waitShownItem(ui.pipe,
                                    "Error: no OpenXR runtime answered. Start the headset's PC software and make it "
                                    "the active OpenXR runtime (Meta Quest Link for a Quest; SteamVR for a Windows "
                                    "Mixed Reality headset), then Start VR again.",
                                    r))
        << ui.last;
    EXPECT_TRUE(test::waitShownItem(ui.pipe, "Start VR", r)) << "the ended session was reaped: " << ui.last;

    ui.pipe.close();
    EXPECT_EQ(test::closeApp(app), 0) << app.stderrText();
}

// The VR frame chip's peak frame time, or -1 while it is not shown.
double vrChipMilliseconds(platform::PipeConnection& pipe, std::string* label)
{
    const std::string found =
        test::askAutomation(pipe, R"({"cmd":"find","visible_only":true,"label":"##vrFrame","contains":true})");
    static const std::regex kChip(R"re("label":"vVR [0-9.]+ ms \(peak ([0-9.]+)\)##vrFrame")re");
    std::smatch m;
    if (label) *label = found;
    if (!std::regex_search(found, m, kChip)) return -1;
    return std::stod(m[1]);
}

// The pixels of the screen in the VR avatar's headset colour, and their mean column.
struct AvatarPixels {
    std::size_t count = 0;
    double meanX = 0;
};
bool avatarPixels(const std::filesystem::path& folder, AvatarPixels& out)
{
    const auto file = folder / "screen.ppm";
    if (test::runShell("import -window root -depth 8 " + file.string()) != 0) return false;
    std::ifstream in(file, std::ios::binary);
    std::string magic;
    int w = 0, h = 0, maxval = 0;
    in >> magic >> w >> h >> maxval;
    in.get();
    std::vector<unsigned char> rgb(std::size_t(w) * std::size_t(h) * 3);
    in.read(reinterpret_cast<char*>(rgb.data()), std::streamsize(rgb.size()));
    if (!in || magic != "P6") return false;
    out = {};
    double sumX = 0;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const unsigned char* p = &rgb[(std::size_t(y) * std::size_t(w) + std::size_t(x)) * 3];
            if (std::abs(p[0] - 120) + std::abs(p[1] - 220) + std::abs(p[2] - 255) > 24) continue;
            ++out.count;
            sumX += x;
        }
    if (out.count) out.meanX = sumX / double(out.count);
    return true;
}

// Pixels right of and below (left, top) in the controllers' green axes: the VR mirror showing the left eye.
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

TEST(ViewVrPanelGui, StartVirtualVrRunsTheSimulatedHeadsetUntilStop)
{
    ZELT_REQUIRE_DISPLAY();
    test::TempDir dir;
    test::AppProcess app;
    platform::PipeConnection pipe;
    ASSERT_TRUE(test::openSampleCloud(app, pipe, dir.path(), dir.path() / "survey.las", 20000));
    int r[4];
    ASSERT_TRUE(test::openPanelTab(pipe, "View VR", "Start VIRTUAL VR (no headset)", r));
    ASSERT_TRUE(test::clickShownItem(pipe, "Start VIRTUAL VR (no headset)"));
    ASSERT_TRUE(test::waitShownItem(pipe, "Stop VR", r)) << "the session runs: " << app.stderrText();
    EXPECT_TRUE(test::waitShownItem(pipe, "Running", r));
    std::string chip;
    while (vrChipMilliseconds(pipe, &chip) <= 0 && !test::pastTestDeadline()) test::settleFrames(pipe, 1);
    EXPECT_GT(vrChipMilliseconds(pipe, &chip), 0) << "frames are counted: " << chip;
    ASSERT_TRUE(test::clickShownItem(pipe, "Recenter (level view)"));

    // The avatar in the 3D view turns with the drive's head yaw and goes with its tick box.
    test::settleFrames(pipe, 10);
    AvatarPixels straight, turned, hidden;
    ASSERT_TRUE(avatarPixels(dir.path(), straight));
    EXPECT_GT(straight.count, 50u) << "the headset box is drawn";
    ASSERT_TRUE(test::openPanelTab(pipe, "VR mirror", "Head yaw", r)) << "the mirror shows its Virtual VR drive";
    EXPECT_GT(controllerGreenPixels(dir.path(), r[0], r[1]), 30u) << "the mirror shows the left eye";
    ASSERT_EQ(test::screenshot("view_vr_virtual_session.png"), 0);
    std::printf("a virtual VR session: %s\n", test::outputFile("view_vr_virtual_session.png").string().c_str());
    ASSERT_EQ(test::sendInput(pipe, "mousemove " + std::to_string(r[0] + r[2] * 810 / 1440) + " " +
                                        std::to_string(r[1] + r[3] / 2) + " click 1"),
              0);  // about 90 degrees of the -720 .. 720 slider
    int view[4];
    ASSERT_TRUE(test::openPanelTab(pipe, "Spectator 3D", "VR ON", view));
    // The session draws both eyes on the CPU here: the turned pose arrives some frames later.
    do {
        test::settleFrames(pipe, 2);
        ASSERT_TRUE(avatarPixels(dir.path(), turned));
    } while (turned.count == straight.count && std::abs(turned.meanX - straight.meanX) <= 1.0 &&
             !test::pastTestDeadline());
    EXPECT_GT(turned.count, 50u);
    EXPECT_TRUE(turned.count != straight.count || std::abs(turned.meanX - straight.meanX) > 1.0)
        << "the head turned: " << straight.count << " px at " << straight.meanX << ", then " << turned.count
        << " px at " << turned.meanX;
    ASSERT_TRUE(test::clickShownItem(pipe, "View 3D"));
    test::settleFrames(pipe, 3);
    ASSERT_TRUE(test::scrollToShownItem(pipe, "Show VR avatar (headset + controllers)", 350, 450, r));
    ASSERT_TRUE(test::clickShownItem(pipe, "Show VR avatar (headset + controllers)"));
    test::settleFrames(pipe, 10);
    ASSERT_TRUE(avatarPixels(dir.path(), hidden));
    EXPECT_LT(hidden.count * 10, turned.count) << "the tick box off removes the avatar";
    ASSERT_TRUE(test::openPanelTab(pipe, "View VR", "Stop VR", r));

    ASSERT_TRUE(test::clickShownItem(pipe, "Stop VR"));
    EXPECT_TRUE(test::waitShownItem(pipe, "Stopped", r));
    EXPECT_TRUE(test::waitShownItem(pipe, "Start VIRTUAL VR (no headset)", r)) << "the ended session was reaped";
    EXPECT_LT(vrChipMilliseconds(pipe, nullptr), 0) << "the chip goes with the session";

    pipe.close();
    EXPECT_EQ(test::closeApp(app), 0) << app.stderrText();
}

}  // namespace
}  // namespace zelt
