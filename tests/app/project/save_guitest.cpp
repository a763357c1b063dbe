// A project saved in the running program: a LAS opened from the command line, lines typed on the command line,
// Ctrl+Shift+S through the program's own save dialog, and the pack on disk holding the drawing and the points.
#include "app/app_process.h"
#include "scene/vr_shared.h"
#include "app/box_select.h"
#include "app/gui_driving.h"
#include "cloud/octree/octree_builder.h"
#include "cloud/octree/octree_paths.h"
#include "platform/utf8_path.h"
#include "cloud/pack/pack_reader.h"
#include "links/automation_pipe.h"
#include "platform/local_pipe.h"
#include "project/project_document.h"
#include "project/project_file.h"
#include "render/stream_test_cloud.h"
#include "support/test_files.h"
#include "support/test_paths.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <regex>
#include <thread>

namespace zelt {
namespace {

namespace fs = std::filesystem;

// Seen from the top, X and a box drag over the middle of the view select points; Delete removes them. Returns
// how many were selected (0 when the selection failed).
long long deletePointsInView(platform::PipeConnection& c, const std::string& stderrText)
{
    test::DrawnView drawn;
    if (!test::drawnView(stderrText, drawn)) return 0;
    test::ItemRect item;
    for (const char* label : {"Z axis", "ORTHO"}) {
        if (!test::findItem(c, label, item) || !test::clickItem(c, item)) return 0;
        test::settleFrames(c);
    }
    const int cx = drawn.x + (drawn.width - 140) / 2, cy = drawn.y + drawn.height / 2;
    const long long selected = test::boxSelectPoints(c, cx - 60, cy - 60, cx + 60, cy + 60);
    if (selected <= 0) return 0;
    if (test::sendInput(c, "key Delete") != 0) return 0;
    test::settleFrames(c, 4);
    return selected;
}

// The program started on the LAS, two lines typed on its command line, and the view drawing the cloud.
void startAndDrawTwoLines(const fs::path& settingsDir, const fs::path& las, const std::vector<std::string>& env,
                          test::AppProcess& app, platform::PipeConnection& c)
{
    ASSERT_TRUE(app.start(settingsDir, env, {las.string()}));
    ASSERT_TRUE(app.waitForText("[cloud] " + las.string() + ": Loaded")) << app.stderrText();
    ASSERT_TRUE(app.waitForText("[app] first frame presented")) << app.stderrText();
    ASSERT_TRUE(app.settleFrames()) << "the first frames restore the layout";
    std::string error;
    ASSERT_TRUE(platform::connectPipe(links::kAutomationPipeName, 10000, c, error)) << error;
    test::settleFrames(c);
    ASSERT_TRUE(test::drawTwoLines(c));
    // The view says where it drew the cloud once it has drawn it.
    ASSERT_TRUE(app.waitForText("[view] the cloud is drawn: ")) << app.stderrText();
}

TEST(ProjectSaveGui, ANewProjectIsSavedThroughTheSaveDialog)
{
    ZELT_REQUIRE_DISPLAY();
    test::TempDir dir;
    const auto las = dir / "site.las";
    const std::uint64_t points = 20000;
    std::string error;
    ASSERT_TRUE(test::writeCubeLas(las, points, &error)) << error;
    test::AppProcess app;
    platform::PipeConnection c;
    ASSERT_NO_FATAL_FAILURE(startAndDrawTwoLines(dir.path(), las, {}, app, c));
    const long long deleted = deletePointsInView(c, app.stderrText());
    ASSERT_GT(deleted, 50) << "points selected in the view and deleted";
    ASSERT_LT(deleted, 15000);
    const fs::path target = dir / "job.zelta";
    ASSERT_TRUE(test::saveAsThroughDialog(c, (dir / "job").string())) << "the save dialog opens";
    ASSERT_TRUE(app.waitForText("[project] Project saved: job.zelta (")) << app.stderrText();
    c.close();

    // Saved: closing asks nothing.
    ASSERT_EQ(test::pressCloseKeys(), 0);
    EXPECT_EQ(app.waitForExit(), 0) << app.stderrText();

    auto pack = pack::PackFile::open(target.string());
    ASSERT_TRUE(pack);
    ASSERT_EQ(pack->toc.clouds.size(), 1u);
    EXPECT_EQ(pack->toc.clouds[0].pointCount, points - std::uint64_t(deleted)) << "the LAS's points less the deleted ones";
    const auto drawing = test::savedDrawing(target);
    EXPECT_EQ(drawing.size(), 2u) << "the two typed lines";

    // The pack on the command line at the next start: the same points, and the same drawing entity for entity
    // (the program's own save of what it opened).
    test::AppProcess again;
    ASSERT_TRUE(again.start(dir.path(), {}, {target.string()}));
    ASSERT_TRUE(again.waitForText(": Loaded ")) << again.stderrText();
    ASSERT_TRUE(again.waitForText("[app] first frame presented")) << again.stderrText();
    ASSERT_TRUE(again.settleFrames()) << "the first frames restore the layout";
    ASSERT_TRUE(platform::connectPipe(links::kAutomationPipeName, 10000, c, error)) << error;
    test::settleFrames(c);
    ASSERT_TRUE(test::saveAsThroughDialog(c, (dir / "again").string()));
    ASSERT_TRUE(again.waitForText("[project] Project saved: again.zelta (")) << again.stderrText();
    c.close();
    ASSERT_EQ(test::pressCloseKeys(), 0);
    EXPECT_EQ(again.waitForExit(), 0) << again.stderrText();
    EXPECT_EQ(test::savedDrawing(dir / "again.zelta"), drawing);
    auto second = pack::PackFile::open((dir / "again.zelta").string());
    ASSERT_TRUE(second);
    ASSERT_EQ(second->toc.clouds.size(), 1u);
    EXPECT_EQ(second->toc.clouds[0].pointCount, points - std::uint64_t(deleted)) << "the deleted points stay gone";
}

// An autosave of the drawing only (its setting on), started from its countdown window: the copy holds the
// lines and no cloud, and its line in the status says whose deleted points it lacks.
TEST(ProjectSaveGui, ADrawingOnlyAutosaveSaysWhosePointEditsItLacks)
{
    ZELT_REQUIRE_DISPLAY();
    test::TempDir dir;
    const auto las = dir / "site.las";
    std::string error;
    ASSERT_TRUE(test::writeCubeLas(las, 20000, &error)) << error;
    // The shortest idle time, a countdown long enough to be seen, mouse moves not counting as actions.
    test::writeFile(dir / "zelta_autosave.txt",
                    "idleMin 1\ncountdown 60\ninputCounts 0\nageOn 0\nfocusOn 0\ndrawingOnly 1\n");
    const std::vector<std::string> env = {"LOCALAPPDATA=" + (dir / "local").string()};
    test::AppProcess app;
    platform::PipeConnection c;
    ASSERT_NO_FATAL_FAILURE(startAndDrawTwoLines(dir.path(), las, env, app, c));
    // A loaded machine can lose a step of the box drag: the selection is made again then.
    long long deleted = 0;
    for (int attempt = 0; attempt < 3 && deleted == 0; ++attempt) deleted = deletePointsInView(c, app.stderrText());
    ASSERT_GT(deleted, 50) << "points selected in the view and deleted";
    // A minute later the countdown window comes up with its three buttons.
    int rect[4];
    ASSERT_TRUE(test::waitShownItem(c, "Auto save now", rect)) << app.stderrText();
    int other[4];
    EXPECT_TRUE(test::findShownItem(c, "Cancel auto save", other));
    EXPECT_TRUE(test::findShownItem(c, "Auto save options", other));
    EXPECT_EQ(test::screenshot("autosave_countdown.png"), 0);
    ASSERT_TRUE(test::clickShownItem(c, "Auto save now"));
    ASSERT_TRUE(app.waitForText("[autosave] Autosaved to Untitled-")) << app.stderrText();
    const std::string text = app.stderrText();
    std::smatch m;
    ASSERT_TRUE(std::regex_search(text, m, std::regex(R"re(\[autosave\] Autosaved to (Untitled-[0-9-]+_autosave\.zelta) at [^\n]*)re")))
        << text;
    EXPECT_NE(m[0].str().find("; the drawing only -- the clouds as last saved (the point edits of site"), std::string::npos)
        << m[0].str();
    EXPECT_NE(m[0].str().find(" are not in it)"), std::string::npos) << m[0].str();
    const fs::path copy = dir / "local" / "ZELTA" / "Autosave" / m[1].str();
    auto pack = pack::PackFile::open(copy.string());
    ASSERT_TRUE(pack);
    EXPECT_TRUE(pack->toc.clouds.empty()) << "the cloud stays as its file holds it";
    EXPECT_EQ(test::savedDrawing(copy).size(), 2u) << "the drawing is in the copy";
    c.close();
    ASSERT_EQ(test::pressCloseKeys(), 0);
    test::answerQuitQuestion(&app);
    EXPECT_EQ(app.waitForExit(), 0) << app.stderrText();
}

// A cloud big enough that its save takes a while: the "Saving project" window shows while it writes, then the
// report of the saved project with its counts.
TEST(ProjectSaveGui, TheSavingWindowShowsWhileItWritesAndTheReportFollows)
{
    ZELT_REQUIRE_DISPLAY();
    test::TempDir dir;
    // The LAS, its octree and the pack take about 1 GB.
    ZELT_REQUIRE_FREE_SPACE(dir.path(), 3ull << 30);
    const auto las = dir / "big.las";
    std::string error;
    ASSERT_TRUE(test::writeCubeLas(las, 16000000, &error)) << error;
    // Small nodes, so that an overview of a million points can be taken from it.
    OctreeBuildOptions options;
    options.maxPointsPerNode = 5000;
    options.gridResolution = 16;
    ASSERT_TRUE(buildOctree(utf8Of(las), utf8Of(octreePathFor(las)), &options, nullptr, &error)) << error;
    // A project that opens the cloud with the smallest point budget: the view draws an overview and keeps its
    // frames short, while the save still writes every point.
    {
        VrShared scene;
        const std::vector<std::string> clouds = {las.string()};
        ProjectSaveInputs in;
        in.cloudPaths = &clouds;
        in.panels = "budget:1";
        ASSERT_TRUE(saveProjectJsonFile((dir / "start.json").string(), scene, in, error)) << error;
    }
    test::AppProcess app;
    ASSERT_TRUE(app.start(dir.path(), {}, {(dir / "start.json").string()}));
    ASSERT_TRUE(app.waitForText("[cloud] " + las.string() + ": Loaded")) << app.stderrText();
    ASSERT_TRUE(app.waitForText("[app] first frame presented")) << app.stderrText();
    ASSERT_TRUE(app.settleFrames());
    platform::PipeConnection c;
    // Once the view holds the cloud the frames are short again and the keys reach the program.
    ASSERT_TRUE(app.waitForText("[cloud] landing: ")) << app.stderrText();
    ASSERT_TRUE(platform::connectPipe(links::kAutomationPipeName, 10000, c, error)) << error;
    test::settleFrames(c, 30);
    ASSERT_TRUE(test::saveAsThroughDialog(c, (dir / "big").string())) << "the save dialog opens";

    // The window shows while the pack is written, from the first frame 0.3 s of the UI clock into the save. An
    // idle machine can write these 155 MB within a second, before the window reaches the automation snapshot; a
    // loaded one can draw so few frames meanwhile that the window opens only in the frame that lands the save and
    // never shows. So the program's own line says whether it opened the window, and the landing line how long
    // the save took by that clock.
    int rect[4];
    bool seen = false;
    // Until the window shows or the save has landed without it.
    while (!test::pastTestDeadline()) {
        seen = test::findShownItem(c, "Cancel##packsavecancel", rect);
        if (seen || app.stderrText().find("[project] pack save landed: ") != std::string::npos) break;
        test::settleFrames(c, 1);
    }
    if (seen) {
        const auto saving = test::binaryDir() / "project_saving.png";
        EXPECT_EQ(test::runShell("import -window root " + saving.string()), 0);
    }
    ASSERT_TRUE(app.waitForText("[project] Project saved: big.zelta (")) << app.stderrText();
    {
        const std::string text = app.stderrText();
        const std::size_t at = text.find("[project] pack save landed: ");
        unsigned long long bytes = 0;
        double seconds = 1e9;
        ASSERT_NE(at, std::string::npos) << text;
        ASSERT_EQ(std::sscanf(text.c_str() + at, "[project] pack save landed: %llu bytes in %lf s", &bytes, &seconds), 2);
        const bool opened = text.rfind("[project] the Saving project window opens ", at) != std::string::npos;
        EXPECT_TRUE(opened || !seen) << text;
        // The landing line rounds to a hundredth of a second.
        if (opened)
            EXPECT_GE(seconds, 0.3) << "a quicker save opens no window\n" << text;
        else
            EXPECT_LE(seconds, 0.31) << "a save that long opens the Saving project window\n" << text;
    }
    ASSERT_TRUE(test::waitShownItem(c, "OK", rect)) << "the report window";
    ASSERT_TRUE(app.waitForText("[project] report: Saved to: big.zelta\nFile size: ")) << app.stderrText();
    // The report counts what the saved drawing holds.
    const std::size_t entities = test::savedDrawing(dir / "big.zelta").size();
    EXPECT_TRUE(app.waitForText(" (the project and its 1 point cloud, 16.0 M points)\n\nGeometry: " +
                                    std::to_string(entities) + " lines, 0 faces, 0 surfaces, 0 dimensions\n\nProject worktime: "))
        << app.stderrText();
    const auto saved = test::binaryDir() / "project_saved_report.png";
    EXPECT_EQ(test::runShell("import -window root " + saved.string()), 0);
    EXPECT_TRUE(test::clickShownItem(c, "OK"));
    c.close();

    auto pack = pack::PackFile::open((dir / "big.zelta").string());
    ASSERT_TRUE(pack);
    std::string thumbnail;
    EXPECT_TRUE(pack->readBlob(pack->toc.thumbnail, thumbnail));
    EXPECT_EQ(thumbnail.substr(0, 8), std::string("\x89PNG\r\n\x1a\n", 8)) << "the view's picture went into the pack";
    ASSERT_EQ(test::pressCloseKeys(), 0);
    EXPECT_EQ(app.waitForExit(), 0) << app.stderrText();
}

}  // namespace
}  // namespace zelt
