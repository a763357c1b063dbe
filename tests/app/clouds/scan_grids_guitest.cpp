// The "Scan grid" window in the running program: an E57 with its grid opened from the command line is read in the
// background, and the window shows the raster as a picture.
#include "app/app_process.h"
#include "app/automation_client.h"
#include "cloud/scans/scan_grid_scene.h"
#include "support/test_paths.h"

#include <gtest/gtest.h>

#define STB_IMAGE_STATIC
#define STB_IMAGE_IMPLEMENTATION
#include <stb/stb_image.h>

#include <regex>
#include <thread>

namespace zelt {
namespace {

std::string ask(platform::PipeConnection& c, const std::string& request) { return test::askAutomation(c, request); }

bool rectOf(const std::string& found, int r[4])
{
    std::smatch m;
    if (found.find("\"found\":true") == std::string::npos ||
        !std::regex_search(found, m, std::regex(R"re("rect":\[(-?\d+),(-?\d+),(\d+),(\d+)\])re")))
        return false;
    for (int i = 0; i < 4; ++i) r[i] = std::stoi(m[i + 1]);
    return true;
}

std::string waitForItem(platform::PipeConnection& c, const std::string& label, int tries = 50)
{
    std::string found;
    for (int i = 0; i < tries; ++i) {
        found = ask(c, R"({"cmd":"find","label":")" + label + R"(","visible_only":true})");
        if (found.find("\"found\":true") != std::string::npos) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return found;
}

bool clickItem(platform::PipeConnection& c, const std::string& label)
{
    int r[4];
    if (!rectOf(waitForItem(c, label, 20), r)) return false;
    return test::sendInput(c, "mousemove " + std::to_string(r[0] + r[2] / 2) + " " + std::to_string(r[1] + r[3] / 2) +
                                  " click 1") == 0;
}

TEST(ScanGridGui, AnOpenedE57IsReadAndItsRasterShown)
{
    ZELT_REQUIRE_DISPLAY();
    test::TempDir dir;
    const auto e57 = dir / "station.e57";
    test::scan_grid_scene::writeGriddedScan(e57);
    test::AppProcess app;
    ASSERT_TRUE(app.start(dir.path(), {}, {e57.string()}));
    ASSERT_TRUE(app.waitForText("[app] first frame presented")) << app.stderrText();
    ASSERT_TRUE(app.settleFrames()) << "the first frames restore the layout";
    platform::PipeConnection c;
    std::string error;
    ASSERT_TRUE(platform::connectPipe(links::kAutomationPipeName, 10000, c, error)) << error;

    bool menuOpen = false;
    for (int attempt = 0; attempt < 3 && !menuOpen; ++attempt) {
        ASSERT_TRUE(clickItem(c, "View"));
        menuOpen = waitForItem(c, "Scan grid", 20).find("\"found\":true") != std::string::npos;
    }
    ASSERT_TRUE(menuOpen) << "the View menu lists the Scan grid window";
    ASSERT_TRUE(clickItem(c, "Scan grid"));
    // The grid was read when the cloud landed; the window then shows its controls.
    int refresh[4];
    ASSERT_TRUE(rectOf(waitForItem(c, "Refresh", 300), refresh)) << app.stderrText();
    EXPECT_TRUE(std::filesystem::exists(dir / "station.octree" / "grid.bin") ||
                std::filesystem::exists(dir / "station.e57.octree" / "grid.bin"))
        << "the grid is kept beside the octree";
    test::sendInput(c, "mousemove 5 890");  // no tooltip over the picture
    test::settleFrames(c, 10);

    // Under the controls: the picture, coloured by range (not black, not the window's grey).
    const auto shot = dir / "scan_grid.png";
    ASSERT_EQ(test::runShell("import -window root " + shot.string()), 0);
    int w = 0, h = 0, n = 0;
    unsigned char* px = stbi_load(shot.string().c_str(), &w, &h, &n, 3);
    ASSERT_NE(px, nullptr);
    int coloured = 0;
    const int top = refresh[1] + refresh[3] + 4, left = std::max(refresh[0] - 500, 0);
    for (int y = std::max(top, 0); y < std::min(top + 300, h); ++y)
        for (int x = std::max(left, 0); x < std::min(left + 800, w); ++x) {
            const unsigned char* p = px + 3 * (y * w + x);
            const int lo = std::min({p[0], p[1], p[2]}), hi = std::max({p[0], p[1], p[2]});
            if (hi - lo > 60) ++coloured;  // a saturated range colour
        }
    stbi_image_free(px);
    EXPECT_GT(coloured, 500) << "the raster picture is drawn";
    // Kept in the test output for a look.
    std::filesystem::copy_file(shot, "scan_grid_window.png", std::filesystem::copy_options::overwrite_existing);
    c.close();

    ASSERT_EQ(test::pressCloseKeys(), 0);
    test::answerQuitQuestion(&app);
    EXPECT_EQ(app.waitForExit(), 0) << app.stderrText();
}

}  // namespace
}  // namespace zelt
