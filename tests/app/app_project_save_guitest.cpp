// A project saved in the running program: a LAS opened from the command line, lines typed on the command line,
// Ctrl+Shift+S through the program's own save dialog, and the pack on disk holding the drawing and the points.
#include "app/app_process.h"
#include "app/gui_driving.h"
#include "cloud/pack_reader.h"
#include "links/automation_pipe.h"
#include "platform/local_pipe.h"
#include "project/project_document.h"
#include "render/stream_test_cloud.h"
#include "support/test_paths.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <regex>
#include <thread>

namespace zelt {
namespace {

namespace fs = std::filesystem;

TEST(ProjectSaveGui, ANewProjectIsSavedThroughTheSaveDialog)
{
    ZELT_REQUIRE_DISPLAY();
    test::TempDir dir;
    const auto las = dir / "site.las";
    const std::uint64_t points = 20000;
    std::string error;
    ASSERT_TRUE(test::writeCubeLas(las, points, &error)) << error;
    test::AppProcess app;
    ASSERT_TRUE(app.start(dir.path(), {}, {las.string()}));
    ASSERT_TRUE(app.waitForText("[cloud] " + las.string() + ": Loaded", 60)) << app.stderrText();
    ASSERT_TRUE(app.waitForText("[app] first frame presented", 60)) << app.stderrText();
    std::this_thread::sleep_for(std::chrono::milliseconds(800));

    platform::PipeConnection c;
    ASSERT_TRUE(platform::connectPipe(links::kAutomationPipeName, 10000, c, error)) << error;
    test::ItemRect tab, pathBox, ok;
    ASSERT_TRUE(test::drawTwoLines(c));
    // The keys of the program reach it once no text field holds the keyboard.
    // Ctrl+Shift+S asks where to save (pressed again when a frame missed it).
    bool asked = false;
    for (int attempt = 0; attempt < 3 && !asked; ++attempt) {
        ASSERT_TRUE(test::findItem(c, "Spectator 3D", tab));
        ASSERT_TRUE(test::clickItem(tab));
        ASSERT_EQ(test::runShell("xdotool keydown ctrl+shift+s sleep 0.2 keyup ctrl+shift+s sleep 0.3"), 0);
        asked = test::findItem(c, "##fd_path", pathBox, 3);
    }
    ASSERT_TRUE(asked) << "the save dialog opens";
    ASSERT_TRUE(test::clickItem(pathBox));
    const fs::path target = dir / "job.zelta";
    ASSERT_EQ(test::runShell("xdotool keydown ctrl+a sleep 0.2 keyup ctrl+a sleep 0.1 type --delay 20 '" + (dir / "job").string() + "'"), 0);
    ASSERT_TRUE(test::findItem(c, "Save##fd_ok", ok));
    ASSERT_TRUE(test::clickItem(ok));
    ASSERT_TRUE(app.waitForText("[project] Project saved: job.zelta (", 60)) << app.stderrText();
    c.close();

    // Saved: closing asks nothing.
    ASSERT_EQ(test::runShell("xdotool key alt+F4"), 0);
    EXPECT_EQ(app.waitForExit(30), 0) << app.stderrText();

    auto pack = pack::PackFile::open(target.string());
    ASSERT_TRUE(pack);
    ASSERT_EQ(pack->toc.clouds.size(), 1u);
    EXPECT_EQ(pack->toc.clouds[0].pointCount, points);
    EXPECT_EQ(test::savedDrawing(target).size(), 2u) << "the two typed lines";
}

}  // namespace
}  // namespace zelt
