// The cloud named on the command line is drawn in the main window's 3D view; a start without one shows the
// view's background and leaves the 3D pipelines for the first frame that has something to draw; a site
// kilometres across is framed whole by the first picture.
#include "app/app_process.h"
#include "app/assistant_calls.h"
#include "app/automation_client.h"
#include "app/panel_driver.h"
#include "cloud/formats/las_writer.h"
#include "support/test_paths.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>

namespace zelt {
namespace {

struct Image {
    int width = 0, height = 0;
    std::vector<unsigned char> rgb;
};

// Reads a binary PPM (P6, maxval 255) as the screenshot tools write it.
bool readPpm(const std::filesystem::path& path, Image& out)
{
    std::ifstream in(path, std::ios::binary);
    std::string magic;
    int maxval = 0;
    in >> magic >> out.width >> out.height >> maxval;
    if (magic != "P6" || maxval != 255 || out.width <= 0 || out.height <= 0) return false;
    in.get();
    out.rgb.resize(std::size_t(out.width) * std::size_t(out.height) * 3);
    in.read(reinterpret_cast<char*>(out.rgb.data()), std::streamsize(out.rgb.size()));
    return bool(in);
}

// Pixels of a screen area further than `slack` (summed over the channels) from the view's background.
std::size_t notBackground(const Image& image, int slack)
{
    std::size_t n = 0;
    for (std::size_t i = 0; i + 2 < image.rgb.size(); i += 3)
        if (std::abs(image.rgb[i] - 13) + std::abs(image.rgb[i + 1] - 15) + std::abs(image.rgb[i + 2] - 23) > slack) ++n;
    return n;
}

bool grab(const std::filesystem::path& shot, int x, int y, int w, int h, Image& image)
{
    return test::runShell("import -window root -crop " + std::to_string(w) + "x" + std::to_string(h) + "+" +
                          std::to_string(x) + "+" + std::to_string(y) + " +repage -depth 8 " + shot.string()) == 0 &&
           readPpm(shot, image);
}

TEST(AppView, AStartWithoutACloudShowsTheBackgroundWithoutBuildingThe3DPipelines)
{
    ZELT_REQUIRE_DISPLAY();
    test::TempDir dir;
    test::AppProcess app;
    ASSERT_TRUE(app.start(dir.path()));
    ASSERT_TRUE(app.waitForText("[app] first frame presented")) << app.stderrText();
    ASSERT_TRUE(app.settleFrames());
    test::Ui ui;
    ASSERT_TRUE(ui.connect());
    ASSERT_TRUE(ui.click("Spectator 3D")) << ui.last;  // a first start shows another tab of its column
    test::Rect view;
    ASSERT_TRUE(ui.viewRect(view)) << ui.last;
    ASSERT_GT(view.w, 200);
    ASSERT_GT(view.h, 200);
    // The middle of the view, away from its toolbar, axis ball and status strip.
    Image middle;
    ASSERT_TRUE(grab(dir / "middle.ppm", view.x + view.w / 4, view.y + view.h / 4, view.w / 2, view.h / 2, middle));
    EXPECT_EQ(notBackground(middle, 3), 0u) << "the empty view is its background colour";
    bool oneColour = true;
    for (std::size_t i = 3; i + 2 < middle.rgb.size() && oneColour; i += 3)
        oneColour = std::equal(middle.rgb.begin() + std::ptrdiff_t(i), middle.rgb.begin() + std::ptrdiff_t(i + 3), middle.rgb.begin());
    EXPECT_TRUE(oneColour) << "and of one colour throughout";
    ASSERT_TRUE(app.settleFrames(10));
    EXPECT_EQ(app.stderrText().find("[view] the 3D pipelines"), std::string::npos) << app.stderrText();
    ASSERT_EQ(test::pressCloseKeys(), 0);
    EXPECT_EQ(app.waitForExit(), 0) << app.stderrText();
}

TEST(AppView, TheCommandLineCloudIsDrawnInThe3DView)
{
    ZELT_REQUIRE_DISPLAY();
    test::TempDir dir;
    const auto las = dir / "survey.las";
    ASSERT_TRUE(test::writeSampleLas(las, 100000));
    test::AppProcess app;
    std::vector<std::string> env;
    if (test::validationLayerInstalled()) env.push_back("VK_INSTANCE_LAYERS=VK_LAYER_KHRONOS_validation");
    ASSERT_TRUE(app.start(dir.path(), env, {las.string()}));
    ASSERT_TRUE(app.waitForText("[view] the cloud is drawn: ")) << app.stderrText();
    const std::string err = app.stderrText();
    EXPECT_LT(err.find("[view] the 3D pipelines are built"), err.find("[view] the cloud is drawn: ")) << err;
    test::DrawnView drawn;
    ASSERT_TRUE(test::drawnView(err, drawn)) << err;
    const int w = drawn.width, h = drawn.height, x = drawn.x, y = drawn.y;
    EXPECT_GT(drawn.points, 1000u);
    ASSERT_GT(w, 100);
    ASSERT_GT(h, 100);
    // The window shows once start-up settles; give the next presented frame time to reach the screen.
    ASSERT_TRUE(app.waitForText("[app] first frame presented")) << app.stderrText();
    ASSERT_TRUE(app.settleFrames());

    const auto shot = dir / "view.ppm";
    ASSERT_EQ(test::runShell("import -window root -crop " + std::to_string(w) + "x" + std::to_string(h) + "+" +
                             std::to_string(x) + "+" + std::to_string(y) + " +repage -depth 8 " + shot.string()),
              0);
    Image image;
    ASSERT_TRUE(readPpm(shot, image));
    // The view's background is (13, 15, 23); the sample survey is ground, road, walls and trees.
    std::size_t cloudPixels = 0, greenPixels = 0;
    for (std::size_t i = 0; i + 2 < image.rgb.size(); i += 3) {
        const int r = image.rgb[i], g = image.rgb[i + 1], b = image.rgb[i + 2];
        if (std::abs(r - 13) + std::abs(g - 15) + std::abs(b - 23) > 30) ++cloudPixels;
        if (g > r + 20 && g > b + 20) ++greenPixels;
    }
    const std::size_t area = std::size_t(image.width) * std::size_t(image.height);
    EXPECT_GT(cloudPixels, area / 100) << "the cloud covers part of the view";
    EXPECT_LT(cloudPixels, area * 9 / 10) << "and the background shows around it";
    EXPECT_GT(greenPixels, area / 500) << "ground and trees are green";

    ASSERT_EQ(test::pressCloseKeys(), 0);
    EXPECT_EQ(app.waitForExit(), 0) << app.stderrText();
    const std::string after = app.stderrText();
    EXPECT_EQ(after.find("validation error:"), std::string::npos) << after;
    if (test::validationLayerInstalled()) {
        EXPECT_NE(after.find("[vulkan] validation errors: 0"), std::string::npos) << after;
    }
}

// A cloud too large for one frame's share of points: the view spreads its picture over frames, and the landing
// ends (the program says it is no longer busy) once the picture is whole.
TEST(AppView, ALargeCloudsLandingEndsWithItsWholePictureDrawnOverFrames)
{
    ZELT_REQUIRE_DISPLAY();
    test::TempDir dir;
    const auto las = dir / "survey.las";
    ASSERT_TRUE(test::writeSampleLas(las, 1500000));
    constexpr unsigned long long kFramePoints = 100000;
    test::AppProcess app;
    ASSERT_TRUE(app.startOnClouds(dir.path(), {las.string()},
                                  {"ZELTA_TEST_PICTURE_POINTS=" + std::to_string(kFramePoints)}))
        << app.stderrText();
    ASSERT_TRUE(app.waitForText("[cloud] landing: ")) << app.stderrText();
    const std::string err = app.stderrText();
    const std::size_t whole = err.find("[view] the landed picture is whole: ");
    ASSERT_NE(whole, std::string::npos) << err;
    EXPECT_LT(whole, err.find("[cloud] landing: ")) << "the landing ends with the whole picture";
    unsigned long long points = 0;
    int frames = 0;
    ASSERT_EQ(std::sscanf(err.c_str() + whole, "[view] the landed picture is whole: %llu points over %d frames",
                          &points, &frames),
              2)
        << err;
    ASSERT_GT(points, 2 * kFramePoints) << "the picture needs several frames";
    EXPECT_GE(static_cast<unsigned long long>(frames), (points + kFramePoints - 1) / kFramePoints) << err;
    test::DrawnView drawn;
    ASSERT_TRUE(test::drawnView(err, drawn)) << err;
    EXPECT_LE(drawn.points, points) << "the first frame drew a part of the picture";

    // Once the picture is whole nothing keeps the program busy.
    platform::PipeConnection ui;
    std::string error;
    ASSERT_TRUE(platform::connectPipe(links::kAutomationPipeName, 5000, ui, error)) << error;
    bool busy = true;
    while (busy && !test::pastTestDeadline()) {
        busy = test::askAutomation(ui, R"({"cmd":"windows"})").find("\"busy\":false") == std::string::npos;
        if (busy) test::settleFrames(ui, 1);
    }
    EXPECT_FALSE(busy) << app.stderrText();
    ASSERT_EQ(test::pressCloseKeys(), 0);
    EXPECT_EQ(app.waitForExit(), 0) << app.stderrText();
}

// A grid of points over width x depth, rising to `height` along the width.
bool writeSiteLas(const std::filesystem::path& path, double width, double depth, double height)
{
    LasFileSink sink("ZELTA");
    if (!sink.open(path, false, nullptr)) return false;
    sink.setOffset(0, 0, 0);
    for (int i = 0; i <= 80; ++i)
        for (int j = 0; j <= 40; ++j) {
            LasPointIn p;
            p.x = width * i / 80;
            p.y = depth * j / 40;
            p.z = height * i / 80;
            p.classification = 2;
            if (sink.add(p) != LasFileSink::Add::added) return false;
        }
    return sink.commit() == LasFileSink::Commit::ok;
}

TEST(AppView, AWideSitesFirstPictureHoldsItWhole)
{
    ZELT_REQUIRE_DISPLAY();
    struct Site {
        const char* name;
        double width, depth, height;
    };
    const Site sites[] = {{"tiling-ft", 16500, 7600, 120}, {"metric", 5000, 2300, 60}};
    for (const Site& site : sites) {
        SCOPED_TRACE(site.name);
        test::TempDir dir;
        const auto las = dir / (std::string(site.name) + ".las");
        ASSERT_TRUE(writeSiteLas(las, site.width, site.depth, site.height));
        test::AppProcess app;
        ASSERT_TRUE(app.start(dir.path(), test::assistantLinkEnv("zelt-wide-site"), {las.string()}));
        ASSERT_TRUE(app.waitForText("[cloud] " + las.string() + ": Loaded")) << app.stderrText();
        ASSERT_TRUE(app.waitForText("[view] the cloud is drawn: ")) << app.stderrText();
        ASSERT_TRUE(app.waitForText("[app] first frame presented")) << app.stderrText();
        ASSERT_TRUE(app.settleFrames());
        test::DrawnView drawn;
        ASSERT_TRUE(test::drawnView(app.stderrText(), drawn));

        const JsonValue state = test::callAssistantTool("zelta_state", "{}");
        EXPECT_GT(state.get("render").get("points_drawn").number(-1), 0) << app.stderrText();

        // The camera as the assistant reads it, in the file's coordinates: project the box's corners with the
        // view's 50-degree vertical angle.
        const JsonValue camera = test::callAssistantTool("zelta_view", "{}").get("camera");
        ASSERT_EQ(camera.get("projection").asString(), "perspective");
        const double kPi = 3.14159265358979;
        const double az = camera.get("azimuth_deg").number(0) * kPi / 180;
        const double el = camera.get("elevation_deg").number(0) * kPi / 180;
        const double distance = camera.get("distance").number(0);
        const double aspect = camera.get("view_width_px").number(0) / camera.get("view_height_px").number(1);
        const JsonValue& target = camera.get("target");
        const double toEye[3] = {std::cos(el) * std::sin(az), std::cos(el) * std::cos(az), std::sin(el)};
        double eye[3], forward[3];
        for (int k = 0; k < 3; ++k) {
            eye[k] = target.at(std::uint64_t(k)).number(0) + toEye[k] * distance;
            forward[k] = -toEye[k];
        }
        // right = forward x (0, 0, 1), up = right x forward
        double right[3] = {forward[1], -forward[0], 0};
        const double rl = std::hypot(right[0], right[1]);
        ASSERT_GT(rl, 1e-6);
        right[0] /= rl;
        right[1] /= rl;
        const double up[3] = {right[1] * forward[2] - right[2] * forward[1],
                              right[2] * forward[0] - right[0] * forward[2],
                              right[0] * forward[1] - right[1] * forward[0]};
        const double tanHalf = std::tan(25 * kPi / 180);
        for (int i = 0; i < 8; ++i) {
            const double corner[3] = {i & 1 ? site.width : 0, i & 2 ? site.depth : 0, i & 4 ? site.height : 0};
            double v[3];
            for (int k = 0; k < 3; ++k) v[k] = corner[k] - eye[k];
            const double ahead = v[0] * forward[0] + v[1] * forward[1] + v[2] * forward[2];
            ASSERT_GT(ahead, 0) << "corner " << i;
            const double x = (v[0] * right[0] + v[1] * right[1] + v[2] * right[2]) / (ahead * tanHalf * aspect);
            const double y = (v[0] * up[0] + v[1] * up[1] + v[2] * up[2]) / (ahead * tanHalf);
            EXPECT_LE(std::abs(x), 1.0) << "corner " << i;
            EXPECT_LE(std::abs(y), 1.0) << "corner " << i;
            // The grid has a point on every corner where its slope starts and ends: it is drawn there, not cut
            // away by the far plane.
            if (bool(i & 1) != bool(i & 4)) continue;
            const int px = drawn.x + int((x + 1) / 2 * drawn.width), py = drawn.y + int((1 - y) / 2 * drawn.height);
            Image patch;
            ASSERT_TRUE(grab(dir / "corner.ppm", px - 6, py - 6, 13, 13, patch));
            EXPECT_GT(notBackground(patch, 30), 0u) << "corner " << i << " at " << px << ", " << py;
        }
        ASSERT_EQ(test::pressCloseKeys(), 0);
        EXPECT_EQ(app.waitForExit(), 0) << app.stderrText();
    }
}

}  // namespace
}  // namespace zelt
