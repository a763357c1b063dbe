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
    ASSERT_TRUE(test::drawTwoLines(c));
    const fs::path target = dir / "job.zelta";
    ASSERT_TRUE(test::saveAsThroughDialog(c, (dir / "job").string())) << "the save dialog opens";
    ASSERT_TRUE(app.waitForText("[project] Project saved: job.zelta (", 60)) << app.stderrText();
    c.close();

    // Saved: closing asks nothing.
    ASSERT_EQ(test::runShell("xdotool key alt+F4"), 0);
    EXPECT_EQ(app.waitForExit(30), 0) << app.stderrText();

    auto pack = pack::PackFile::open(target.string());
    ASSERT_TRUE(pack);
    ASSERT_EQ(pack->toc.clouds.size(), 1u);
    EXPECT_EQ(pack->toc.clouds[0].pointCount, points);
    const auto drawing = test::savedDrawing(target);
    EXPECT_EQ(drawing.size(), 2u) << "the two typed lines";

    // The pack on the command line at the next start: the same points, and the same drawing entity for entity
    // (the program's own save of what it opened).
    test::AppProcess again;
    ASSERT_TRUE(again.start(dir.path(), {}, {target.string()}));
    ASSERT_TRUE(again.waitForText(": Loaded " + std::to_string(points) + " points", 60)) << again.stderrText();
    ASSERT_TRUE(again.waitForText("[app] first frame presented", 60)) << again.stderrText();
    std::this_thread::sleep_for(std::chrono::milliseconds(800));
    ASSERT_TRUE(platform::connectPipe(links::kAutomationPipeName, 10000, c, error)) << error;
    ASSERT_TRUE(test::saveAsThroughDialog(c, (dir / "again").string()));
    ASSERT_TRUE(again.waitForText("[project] Project saved: again.zelta (", 60)) << again.stderrText();
    c.close();
    ASSERT_EQ(test::runShell("xdotool key alt+F4"), 0);
    EXPECT_EQ(again.waitForExit(30), 0) << again.stderrText();
    EXPECT_EQ(test::savedDrawing(dir / "again.zelta"), drawing);
    auto second = pack::PackFile::open((dir / "again.zelta").string());
    ASSERT_TRUE(second);
    ASSERT_EQ(second->toc.clouds.size(), 1u);
    EXPECT_EQ(second->toc.clouds[0].pointCount, points);
}

}  // namespace
}  // namespace zelt
