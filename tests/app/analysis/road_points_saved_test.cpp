// The road's points of a cloud loaded in part, as far as the saved project: classified from its files through
// the cloud's edit journal, the project saved, and the saved cloud read whole again and written as LAS, whose
// classes numpy reads back.
#include "app/analysis/part.h"
#include "app/analysis/run_tools.h"
#include "app/analysis/analysis_jobs.h"
#include "app/analysis/analysis_job_records.h"
#include "app/clouds/full_detail/part.h"
#include "app/document/document.h"
#include "app/project/flow.h"
#include "cad/cad_console.h"
#include "cloud/loaded_octree.h"
#include "scene/undo_stack.h"
#include "scene/vr_shared.h"
#include "app/app_fixture.h"
#include "app/clouds/list.h"
#include "app/las_check.h"
#include "app/common/drawing_lines.h"
#include "app/project/machinery_frames.h"
#include "cloud/edit_journal.h"
#include "cloud/formats/las_writer.h"
#include "cloud/octree/octree_builder.h"
#include "cloud/octree/octree_load.h"
#include "cloud/octree/octree_paths.h"
#include "platform/utf8_path.h"
#include "cloud/octree/octree_source.h"
#include "cloud/pack/pack_reader.h"
#include "cloud/scans/work_folders.h"
#include "ui/property_rows.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>
#include <thread>

namespace zelt {
namespace {

namespace fs = std::filesystem;

// Writes a synthetic street as a LAS file, builds its octree and loads part of its points, then
// follows one class change to the end: the tool's worker, its finisher, the cloud's edit journal,
// the project file, and a full load from that file. The number of reclassified points in the
// journal, taken just after the finisher ran, is the figure the saved rows must match at the end.
// Each step works on what the one before it left, so their order is fixed.
constexpr double kX = 400000, kY = 6000000, kZ = 50;

struct RoadPointsSaved : test::AppFixture {
    test::MachineryFrames frames;  // made before the App (in SetUp): the UI outlives it
    fs::path las;
    void SetUp() override
    {
        AppFixture::SetUp();
        // The hook is global to the process: it points the work folders into this test's own
        // directory, and TearDown puts the default back so that the next test does not inherit the
        // path.
        workFolderHooks().dataDir = dir / "ZELTA";
        // A 7 m road between 0.15 m kerbs along x, Ground every 0.2 m from x -15 to 115, y -15 to 15.
        las = dir / "street.las";
        LasFileSink sink("road points saved test");
        std::string error;
        ASSERT_TRUE(sink.open(las, false, &error)) << error;
        sink.setOffset(kX, kY, 0);
        for (int i = 0; i <= 650; ++i)
            for (int j = 0; j <= 150; ++j) {
                // Positions come from the whole-number counters, so there are exactly 651 by 151 =
                // 98,301 points and no rounding adds up. Index j = 58 gives y = -3.4 and j = 92
                // gives 3.4, the outermost rows at road height; the rows at 3.6 m already stand
                // 0.15 m higher.
                const double x = -15 + 0.2 * i, y = -15 + 0.2 * j;
                LasPointIn p;
                p.x = kX + x, p.y = kY + y, p.z = kZ + (std::abs(y) <= 3.5 ? 0.0 : 0.15);
                p.classification = 2;
                sink.add(p);
            }
        ASSERT_EQ(sink.commit(), LasFileSink::Commit::ok);
        OctreeBuildOptions options;
        options.maxPointsPerNode = 20000;
        ASSERT_TRUE(buildOctree(las.string(), utf8Of(octreePathFor(las)), &options, nullptr, &error)) << error;
    }
    void TearDown() override
    {
        AppFixture::TearDown();
        workFolderHooks() = WorkFolderHooks{};
    }
    void draw(const char* layer, double x0, double y0, double x1, double y1)
    {
        LineRecord r;
        r.a = {kX + x0, kY + y0, kZ}, r.b = {kX + x1, kY + y1, kZ};
        std::strncpy(r.layer, layer, sizeof r.layer - 1);
        appendLines(app->shared, app->document.history, {r});
    }
};

TEST_F(RoadPointsSaved, ACloudLoadedInPartKeepsItsRoadClassesThroughTheSave)
{
    auto part = std::make_shared<LoadedOctree>();
    std::string error;
    // The limit of 40000 is well under the 98,301 points written, so some points stay on disk; the
    // next assertion stops the test if the whole cloud came in, because the case under test would
    // then not arise.
    ASSERT_TRUE(loadOctreeAt(utf8Of(octreePathFor(las)), 30, 40000, part.get(), &error, {}, nullptr, nullptr)) << error;
    ASSERT_LT(part->points.size(), part->filePoints);
    list->addLoadedCloud(part, las.string());
    list->selectCloud(0);
    app->cloudList.current = part;
    draw("ROADS_INPUT", 0, 0, 100, 0);
    // The edges run at 3.45 m, between the last road row at 3.4 and the first kerb row at 3.6, so
    // no row of points lies on an edge.
    draw("ROADS", 0, -3.45, 100, -3.45);
    draw("ROADS", 0, 3.45, 100, 3.45);

    app->analysis.startRunTool("road_classes");
    const std::shared_ptr<RoadClsJob> job = app->analysis.jobs.roadPoints;
    ASSERT_TRUE(job) << app->shared.statusText();
    ASSERT_TRUE(job->fromDisk);
    // Waits up to two minutes (24000 times 5 ms) for the worker. The test then calls the finisher
    // itself, and reads the classes and the journal after it.
    for (int i = 0; i < 24000 && !job->done.load(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    app->analysis.jobs.finishRoadPoints();
    const auto loadedNow = std::size_t(std::count(part->classes.begin(), part->classes.end(), 11));
    // The journal is looked up by the same path string the cloud was added under.
    const auto parked = app->fullDetail.editJournalFor(las.string());
    ASSERT_TRUE(parked);
    const std::size_t n = parked->reclassified.size();
    // The truth: 501 columns of points from x 0 to 100 m, the 35 rows between the kerbs.
    const std::size_t road = 501 * 35;
    EXPECT_NEAR(double(n), double(road), 0.01 * double(road)) << "the parked journal holds the road's points, loaded or not";
    char expected[200];
    std::snprintf(expected, sizeof expected, "Classify the road's points: %s Ground (2) points into class 11 (%s of them loaded now; ",
                  ui::fmtThousands(n).c_str(), ui::fmtThousands(loadedNow).c_str());
    EXPECT_EQ(app->shared.statusText().rfind(expected, 0), 0u) << app->shared.statusText();
    EXPECT_GT(loadedNow, 0u);
    EXPECT_LT(loadedNow, n / 2) << "most of the road is not loaded";

    // Saved as a project: the cloud goes into it with its journal.
    const fs::path target = dir / "street.zelta";
    // Answers the file dialog in code. The path is given without an extension and the project is
    // opened below as street.zelta, so the flow has to add it.
    app->project.pickSaveAsPath = [&](const std::string&, const std::string&, ProjectFlow::PickedPath done) {
        done((dir / "street").string());
    };
    app->project.saveAsRequested = true;
    frames.turn(*app);
    frames.untilSaveLands(*app);
    ASSERT_FALSE(app->project.packSave) << "the save landed";
    const auto pack = pack::PackFile::open(target.string(), &error);
    ASSERT_TRUE(pack && pack->toc.clouds.size() == 1) << error;

    // The saved cloud read whole and written as LAS: numpy sees the road in class 11, the rest still Ground.
    auto whole = std::make_shared<LoadedOctree>();
    // Read from the project file, not from the octree beside the LAS, so class 11 has to come from
    // what the save wrote.
    ASSERT_TRUE(loadOctree(OctreeSource::forPack(pack, pack->toc.clouds[0]), 30, 10000000, whole.get(), &error, {}, nullptr, nullptr))
        << error;
    ASSERT_EQ(whole->points.size(), whole->filePoints);
    list->addLoadedCloud(whole, (dir / "street-saved.las").string());
    list->selectCloud(int(list->clouds.size()) - 1);
    app->cloudList.current = whole;
    const fs::path saved = dir / "classified.las";
    list->doSaveCloudLasTo(utf8Of(saved));
    for (int i = 0; i < 4000 && list->cloudSaveJob.busy.load(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    ASSERT_FALSE(list->cloudSaveJob.busy.load());
    list->cloudSavePump();
    ASSERT_EQ(list->saveMessage, "Cloud saved as classified.las.");
    std::vector<test::LasRow> rows;
    std::string skip;
    if (!test::readLasWithNumpy(saved, rows, skip)) GTEST_SKIP() << skip;
    ASSERT_EQ(rows.size(), whole->points.size());
    std::size_t eleven = 0, wrong = 0;
    for (const test::LasRow& row : rows) {
        const double x = row.x - kX, y = row.y - kY;
        // Points near the limits may fall either way: a row at y = 3.4 is neither well inside nor
        // outside, so class 2 and class 11 both pass there, while a class such as 5 counts as
        // wrong at any position.
        const bool well = std::abs(y) < 3.3 && x > 0.3 && x < 99.7, outside = std::abs(y) > 3.6 || x < -0.3 || x > 100.3;
        eleven += row.cls == 11;
        wrong += (well && row.cls != 11) || (outside && row.cls != 2) || (row.cls != 11 && row.cls != 2);
    }
    EXPECT_EQ(eleven, n) << "every point of the journal, loaded or not when it ran";
    EXPECT_EQ(wrong, 0u);
}

}  // namespace
}  // namespace zelt
