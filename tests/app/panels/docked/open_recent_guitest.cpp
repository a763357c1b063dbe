// The Open panel's recent projects in the running program: a project's picture shows on its tile, and a click
// marks it for Load (Load becomes available), a second click unmarks it.
#include "app/app_process.h"
#include "app/automation_client.h"
#include "app/panel_driver.h"
#include "platform/paths.h"
#include "render/image_codecs.h"
#include "support/test_paths.h"
#include "ui/recent_list.h"
#include "ui/thumbnail_cache.h"

#include <gtest/gtest.h>

#include <fstream>
#include <thread>

namespace zelt {
namespace {

using test::Image;
using test::Rect;
using test::Ui;

// True needs both a shown Load button and a reply carrying "disabled":true, so a button that is
// not found gives false, the same answer as an enabled one.
bool loadDisabled(Ui& ui)
{
    Rect load;
    return ui.find("Load", load) && load.reply.find("\"disabled\":true") != std::string::npos;
}

TEST(OpenRecentGui, ARecentProjectShowsItsPictureAndAClickMarksItForLoad)
{
    ZELT_REQUIRE_DISPLAY();
    test::TempDir dir;
    // The override covers the picture and the list written below and is lifted before the app
    // starts, which is given the same directory.
    platform::overrideSettingsDir(dir.path());
    const std::string project = (dir / "Harbour survey.zelta").string();
    std::ofstream(project) << "{}";
    // A magenta picture in the cache, as the reader leaves it after the project's first read.
    std::vector<std::uint8_t> rgba(32 * 32 * 4), png;
    // Four bytes a pixel, 32 * 32 * 4 = 4096 in all: red and blue full, green zero, alpha opaque.
    for (std::size_t i = 0; i < rgba.size(); i += 4) rgba[i] = 255, rgba[i + 1] = 0, rgba[i + 2] = 255, rgba[i + 3] = 255;
    ASSERT_TRUE(encodePng(32, 32, rgba.data(), &png, nullptr));
    ui::writeThumbnail(project, png);
    ui::saveRecentList(platform::besideExecutable("zelta_recent_projects.txt"), {project});
    platform::overrideSettingsDir({});

    test::AppProcess app;
    ASSERT_TRUE(app.start(dir.path(), {}, {}));
    ASSERT_TRUE(app.waitForText("[app] first frame presented")) << app.stderrText();
    ASSERT_TRUE(app.settleFrames()) << "the first frames restore the layout";
    Ui ui;
    ASSERT_TRUE(ui.connect());
    ASSERT_TRUE(test::clickShownItem(ui.pipe, "Open"));  // its tab
    Rect tile;
    ASSERT_TRUE(ui.waitFor("##thumb", &tile)) << "the tile with its picture: " << ui.last;
    Image shot;
    // Just the middle third each way is captured, which keeps the tile's edges out of the sample:
    // a tile 90 wide at x = 10 is read from 40 to 70.
    const Rect middle{tile.x + tile.w / 3, tile.y + tile.h / 3, tile.w / 3, tile.h / 3, {}};
    ASSERT_TRUE(test::screenshot(dir / "tile.ppm", middle, shot));
    // The centre pixel at three bytes each: in a 30 x 20 shot it starts at 3 * (10 * 30 + 15) =
    // 945.
    const unsigned char* p = shot.rgb.data() + 3 * (std::size_t(shot.height / 2) * std::size_t(shot.width) + std::size_t(shot.width / 2));
    // The limits leave room around the exact 255, 0, 255 for small changes in drawing.
    EXPECT_GT(p[0], 200);
    EXPECT_LT(p[1], 60);
    EXPECT_GT(p[2], 200) << "the picture is drawn on the tile";

    EXPECT_TRUE(loadDisabled(ui)) << "nothing picked yet";
    ASSERT_TRUE(test::clickShownItem(ui.pipe, "##thumb"));
    bool marked = false;
    // The click may take effect some frames later, so the button is asked again after each nudge.
    // The condition stores its last reading in marked, which stays false if the deadline ends the
    // loop.
    for (int i = 0; !(marked = !loadDisabled(ui)) && !test::pastTestDeadline(); ++i) Ui::nudge();
    EXPECT_TRUE(marked) << "a click marks the project for Load";
    ASSERT_TRUE(test::clickShownItem(ui.pipe, "##thumb"));
    bool unmarked = false;
    for (int i = 0; !(unmarked = loadDisabled(ui)) && !test::pastTestDeadline(); ++i) Ui::nudge();
    EXPECT_TRUE(unmarked) << "a second click unmarks it";

    ui.pipe.close();
    EXPECT_EQ(test::closeApp(app, true), 0) << app.stderrText();
}

}  // namespace
}  // namespace zelt
