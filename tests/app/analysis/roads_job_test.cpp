// Detect roads started as the assistant's run-tool starts it (App::startRunTool) on a generated street opened
// as a cloud, landed by its finisher: the ROADS lines drawn as one undo step, old ones near the centre line
// replaced and the others kept, a locked ROADS, and the starter's refusals.
#include "app/analysis/part.h"
#include "app/analysis/run_tools.h"
#include "app/analysis/analysis_jobs.h"
#include "app/analysis/analysis_job_records.h"
#include "app/clouds/full_detail/part.h"
#include "app/document/document.h"
#include "app/drafting/command_host.h"
#include "cad/cad_console.h"
#include "cloud/loaded_octree.h"
#include "scene/undo_stack.h"
#include "scene/vr_shared.h"
#include "app/app_fixture.h"
#include "app/clouds/list.h"
#include "app/las_check.h"
#include "app/common/drawing_lines.h"
#include "cloud/formats/las_writer.h"
#include "cloud/octree/octree_builder.h"
#include "cloud/octree/octree_load.h"
#include "cloud/octree/octree_paths.h"
#include "platform/utf8_path.h"
#include "render/vr_point_dirty.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>
#include <map>
#include <regex>
#include <thread>

namespace zelt {
namespace {

namespace fs = std::filesystem;

// Builds a small street on disk for each test, loads it and drives two tools through their whole
// cycle: a start that either refuses with a status line or leaves a job, a wait until the job
// reports done, and a finisher called by hand that lands the result. Detect roads needs a line on
// ROADS_INPUT and writes lines to ROADS; the road points tool needs lines on both, so its tests
// draw or detect the edges first. Results are read back from the shared drawing, the cloud's
// classes, the edit journal, the status text and, in one test, a saved LAS.
constexpr double kX = 400000, kY = 6000000, kZ = 50;

struct RoadsOfApp : test::AppFixture {
    // The same object the cloud list and the app hold, so classes changed by a finisher show up
    // here without another load.
    std::shared_ptr<LoadedOctree> cloud;
    void SetUp() override
    {
        AppFixture::SetUp();
        // A 7 m road between 0.15 m kerbs along x, ground every 0.2 m from x -15 to 115, y -15 to 15.
        const fs::path las = dir / "street.las";
        LasFileSink sink("roads test");
        std::string error;
        ASSERT_TRUE(sink.open(las, false, &error)) << error;
        // LAS keeps coordinates as scaled 32-bit integers relative to an offset. A northing of
        // 6,000,000 m in millimetres, for instance, would be 6,000,000,000, beyond that range;
        // relative to the offset the street stays within 115 m.
        sink.setOffset(kX, kY, 0);
        for (double x = -15; x <= 115; x += 0.2)
            for (double y = -15; y <= 15; y += 0.2) {
                LasPointIn p;
                p.x = kX + x, p.y = kY + y, p.z = kZ + (std::abs(y) <= 3.5 ? 0.0 : 0.15);
                p.classification = 2;
                sink.add(p);
            }
        ASSERT_EQ(sink.commit(), LasFileSink::Commit::ok);
        OctreeBuildOptions options;
        options.maxPointsPerNode = 20000;
        const std::string folder = utf8Of(octreePathFor(las));
        ASSERT_TRUE(buildOctree(las.string(), folder, &options, nullptr, &error)) << error;
        cloud = std::make_shared<LoadedOctree>();
        // The limit is far above the roughly 98,000 points of the street, so the whole cloud fits;
        // the test of a partial load swaps in its own.
        ASSERT_TRUE(loadOctreeAt(folder, 30, 10000000, cloud.get(), &error, {}, nullptr, nullptr)) << error;
        list->addLoadedCloud(cloud, las.string());
        list->selectCloud(0);
        app->cloudList.current = cloud;
    }
    void draw(const char* layer, double x0, double y0, double x1, double y1)
    {
        LineRecord r;
        r.a = {kX + x0, kY + y0, kZ}, r.b = {kX + x1, kY + y1, kZ};
        std::strncpy(r.layer, layer, sizeof r.layer - 1);
        appendLines(app->shared, app->document.history, {r});
    }
    // Starts Detect roads, waits for it, lands it and returns the status line. A refused start
    // leaves no job, so the line returned is then the refusal; otherwise it is the finisher's
    // summary. The wait ends after two minutes (24000 times 5 ms) whether or not the job is done.
    std::string run()
    {
        app->analysis.startRunTool("roads");
        const std::shared_ptr<RoadJob> job = app->analysis.jobs.roads;
        if (!job) return app->shared.statusText();
        for (int i = 0; i < 24000 && !job->done.load(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(5));
        EXPECT_TRUE(runToolJobPresent(*app, "roads"));
        app->analysis.jobs.finishRoads();
        return app->shared.statusText();
    }
    std::vector<LineRecord> onLayer(const char* layer)
    {
        std::vector<LineRecord> out;
        std::lock_guard lock(app->shared.stateMutex);
        // Compares the whole name including its end, so ROADS does not take in ROADS_INPUT or
        // ROADS_OLD. The records are copied under the lock, and callers can use them after it is
        // released.
        for (const LineRecord& l : app->shared.lines)
            if (std::strncmp(l.layer, layer, sizeof l.layer) == 0) out.push_back(l);
        return out;
    }
};

TEST_F(RoadsOfApp, ARunWhosePointsWereEditedMeanwhileDrawsNothing)
{
    draw("ROADS_INPUT", 0, 0, 100, 0);
    app->analysis.startRunTool("roads");
    const std::shared_ptr<RoadJob> job = app->analysis.jobs.roads;
    ASSERT_TRUE(job) << app->shared.statusText();
    for (int i = 0; i < 24000 && !job->done.load(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    // The worker has finished but its result has not landed. No point is altered here; marking
    // them dirty is enough for the finisher to reject a result computed from an earlier state.
    markPointsDirty(app->shared, cloud->points.size(), {}, true);
    const std::size_t undoSteps = app->document.history.undoStack.size();
    app->analysis.jobs.finishRoads();
    EXPECT_EQ(app->shared.statusText(), "Detect roads: the cloud changed while it ran -- nothing was drawn; run it again.");
    EXPECT_TRUE(onLayer("ROADS").empty());
    EXPECT_EQ(app->document.history.undoStack.size(), undoSteps);
    // This lands only if the finisher also let go of the rejected job, since a job still held in
    // jobs.roads turns a new start away.
    const std::string again = run();
    EXPECT_NE(again.find(" segments on ROADS ("), std::string::npos) << "run again, it lands: " << again;
    EXPECT_FALSE(onLayer("ROADS").empty());
}

TEST_F(RoadsOfApp, TheEdgesReplaceTheOldLinesNearTheRoadAsOneUndoStep)
{
    EXPECT_EQ(run(), "Detect roads: draw lines along the middle of the roads on the ROADS_INPUT layer first");
    draw("ROADS_INPUT", 0, 0, 100, 0);
    draw("ROADS", 20, 3, 30, 3);   // an old edge near the road: replaced
    draw("ROADS", 20, 40, 30, 40); // far from it: kept
    draw("ROADS", 60, 2, 60, 30);  // one end near, the other far: kept
    const std::string status = run();
    EXPECT_EQ(status.rfind("Detect roads: ", 0), 0u) << status;
    EXPECT_NE(status.find(" lines, 1 drawn there before replaced; Ctrl+Z undoes) -- 1 roads, 0 junctions, 2 open ends, "),
              std::string::npos)
        << status;
    EXPECT_NE(status.find(" M points looked through ("), std::string::npos) << status;
    EXPECT_TRUE(status.ends_with(" s); from street.las")) << "the line names the cloud it read: " << status;
    const std::vector<LineRecord> edges = onLayer("ROADS");
    ASSERT_GT(edges.size(), 2u);
    int kept = 0;
    for (const LineRecord& l : edges) {
        // Picks out the two kept lines by their start: 40 m off the centre line, or at x = 60. An
        // edge segment starting exactly at x = 60 would be counted too and show up as a wrong
        // total in the check after the loop.
        if (std::abs(l.a.y - kY - 40) < 1e-6 || std::abs(l.a.x - kX - 60) < 1e-6) {
            ++kept;
            continue;
        }
        EXPECT_NEAR(std::abs(l.a.y - kY), 3.5, 0.15) << l.a.x - kX << ": within 0.15 m of the kerb";
        // The edge lies at road level: the kerb top is 0.15 m higher, well outside the 0.02 m
        // allowed.
        EXPECT_NEAR(l.a.z, kZ, 0.02);
        EXPECT_GE(l.a.x - kX, 0.3);
        EXPECT_LE(l.a.x - kX, 99.7);
    }
    EXPECT_EQ(kept, 2);
    std::string refusal;
    ASSERT_TRUE(app->commands.undoRedo(true, &refusal)) << refusal;
    // Three again: the replaced edge and the two that were kept. Were the removal and the new
    // edges two steps, with the edges added last, a single undo would leave just the two kept
    // lines.
    EXPECT_EQ(onLayer("ROADS").size(), 3u) << "one Ctrl+Z brings the old lines back and takes the edges";
}

// What the finisher leaves: a ROADS polyline near the road and a line on another layer stay, the missing ROADS layer
// is made white, and each edge is one chain of segments welded end to end.
TEST_F(RoadsOfApp, OnlyTwoPointRoadsLinesAreReplacedAndTheEdgesAreWelded)
{
    draw("ROADS_INPUT", 0, 0, 100, 0);
    // ROADS_OLD begins with the target layer's name and lies 3 m from the centre line, in reach:
    // it would go if layers were matched by prefix or by distance alone.
    draw("ROADS_OLD", 20, 3, 30, 3);
    app->shared.editDrawing([&](draw::Drawing& d) {
        std::vector<std::uint32_t> ids;
        for (double x : {20.0, 25.0, 30.0}) ids.push_back(d.createPoint({kX + x, kY - 3, kZ}, "ROADS"));
        return d.addPolyline(ids, false, "ROADS") != 0;
    });
    // A two-point ROADS line near the road, but inside an object: it is the object's, and it stays.
    std::uint32_t inObject = 0;
    app->shared.editDrawing([&](draw::Drawing& d) {
        const std::uint32_t a = d.createPoint({kX + 40, kY + 3, kZ}, "ROADS"), b = d.createPoint({kX + 45, kY + 3, kZ}, "ROADS");
        inObject = d.addLine(a, b, "ROADS");
        std::string why;
        // Once the object owns the line, the line's ob field is no longer 0; the count of the
        // run's segments below uses that to leave it out.
        return d.createObject({inObject}, {}, "Kerb", {kX + 40, kY + 3, kZ}, &why) != 0;
    });
    {
        std::lock_guard lock(app->shared.layersMutex);
        // Entities on ROADS exist by now, but naming a layer on an entity does not add it to the
        // layer list; the run has to do that.
        for (const Layer& l : app->shared.layers) ASSERT_STRNE(l.name, "ROADS") << "no ROADS layer before the run";
    }
    const std::string status = run();
    ASSERT_NE(status.find(" segments on ROADS ("), std::string::npos) << status;
    EXPECT_EQ(status.find("drawn there before replaced"), std::string::npos) << "nothing was replaced: " << status;
    {
        std::lock_guard lock(app->shared.layersMutex);
        const auto roads = std::find_if(app->shared.layers.begin(), app->shared.layers.end(),
                                        [](const Layer& l) { return std::strcmp(l.name, "ROADS") == 0; });
        ASSERT_NE(roads, app->shared.layers.end());
        EXPECT_EQ(roads->r + roads->g + roads->b, 3 * 255) << "made white";
    }
    EXPECT_EQ(onLayer("ROADS_OLD").size(), 1u);
    const std::shared_ptr<const draw::Drawing> d = app->shared.snapshotDrawing();
    std::size_t polylines = 0, segments = 0;
    std::map<std::uint32_t, int> uses;
    for (const draw::Entity& e : d->entities) {
        if (std::strcmp(e.li, "ROADS") != 0) continue;
        polylines += e.k == draw::KindPolyline;
        // Counts loose two-point lines, which are the run's own here: the polyline and the line
        // inside the object are passed over. Points are counted by id, so two points at one place
        // without a weld would stay separate.
        if (e.k != draw::KindLine || e.ob != 0) continue;
        ++segments;
        for (std::uint32_t p : e.pts) ++uses[p];
    }
    EXPECT_EQ(polylines, 1u) << "the polyline is not one of the replaced lines";
    const draw::Entity* kept = d->findEntity(inObject);
    ASSERT_TRUE(kept) << "the line inside the object is not replaced";
    EXPECT_NE(kept->ob, 0u);
    // Two open edges: their segments share every point but the four ends.
    int ends = 0;
    // A point used once is a loose end. Two open chains of, say, 3 and 4 segments have 4 + 5 = 9
    // points, which is 7 + 2, and 4 loose ends; one joint left unwelded would make that 10 points
    // and 6 ends.
    for (const auto& [point, n] : uses) ends += n == 1;
    EXPECT_EQ(ends, 4);
    EXPECT_EQ(uses.size(), segments + 2);
}

// The road's points after the edges are there: Ground between them into class 11, the rest left as they are.
TEST_F(RoadsOfApp, TheRoadsGroundPointsGoIntoClassElevenBetweenTheEdges)
{
    app->analysis.startRunTool("road_classes");
    EXPECT_EQ(app->shared.statusText(), "Classify the road's points: draw lines along the middle of the roads on the ROADS_INPUT layer first.");
    draw("ROADS_INPUT", 0, 0, 100, 0);
    app->analysis.startRunTool("road_classes");
    EXPECT_EQ(app->shared.statusText(), "Classify the road's points: there are no lines on ROADS -- run Detect Roads first (or draw the edges there).");
    // Both classes are locked and ROADS is still empty, yet the message expected is about class
    // 11: its lock is reported ahead of class 2's and ahead of the missing edges.
    app->shared.classLocks[11] = 1, app->shared.classLocks[2] = 1;
    app->analysis.startRunTool("road_classes");
    EXPECT_EQ(app->shared.statusText(), "Classify the road's points: class 11 is locked -- unlock it first (its padlock).");
    app->shared.classLocks[11] = 0, app->shared.classLocks[2] = 0;

    draw("ROADS", 0, -3.45, 100, -3.45);
    draw("ROADS", 0, 3.45, 100, 3.45);
    app->analysis.startRunTool("road_classes");
    const std::shared_ptr<RoadClsJob> job = app->analysis.jobs.roadPoints;
    ASSERT_TRUE(job) << app->shared.statusText();
    EXPECT_TRUE(runToolJobPresent(*app, "road_classes"));
    for (int i = 0; i < 24000 && !job->done.load(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    app->analysis.jobs.finishRoadPoints();
    const std::string status = app->shared.statusText();
    EXPECT_NE(status.find(" Ground (2) points into class 11; 0 were in it already, 0 in other classes left as they are; "),
              std::string::npos)
        << status;
    std::size_t inside = 0, wrong = 0;
    for (std::size_t i = 0; i < cloud->points.size(); ++i) {
        const OctPoint& p = cloud->points[i];
        const double x = p.x + cloud->cloudMin[0] - kX, y = p.y + cloud->cloudMin[1] - kY;
        const bool well = x > 0.5 && x < 99.5 && std::abs(y) < 3.2, outside = std::abs(y) > 4.0 || x < -1 || x > 101;
        if (well) inside += cloud->classes[i] == 11;
        if ((well && cloud->classes[i] != 11) || (outside && cloud->classes[i] != 2)) ++wrong;
    }
    // Columns from 0.6 to 99.4 m make 495. Rows from -3.0 to 3.0 make 31, and rounding adds one: y
    // = -3.2 is stored as the float nearest 11.8, slightly above it, and comes back just inside
    // 3.2, while y = 3.2 is stored slightly above 18.2 and comes back just outside.
    EXPECT_EQ(inside, 495u * 32u) << "every Ground point well inside the edges, 0.2 m apart";
    EXPECT_EQ(wrong, 0u);
}

// Detect roads, then the road's points: class 11 covers the Ground points of the road between its kerbs.
TEST_F(RoadsOfApp, DetectedEdgesThenTheRoadPointsCoverTheRoad)
{
    draw("ROADS_INPUT", 0, 0, 100, 0);
    const std::string detected = run();
    ASSERT_NE(detected.find(" segments on ROADS"), std::string::npos) << detected;
    app->analysis.startRunTool("road_classes");
    const std::shared_ptr<RoadClsJob> job = app->analysis.jobs.roadPoints;
    ASSERT_TRUE(job) << app->shared.statusText();
    for (int i = 0; i < 24000 && !job->done.load(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    app->analysis.jobs.finishRoadPoints();
    const std::string status = app->shared.statusText();
    EXPECT_EQ(status.rfind("Classify the road's points: ", 0), 0u) << status;
    std::size_t truth = 0, road = 0, outside = 0;
    for (std::size_t i = 0; i < cloud->points.size(); ++i) {
        const OctPoint& p = cloud->points[i];
        const double x = p.x + cloud->cloudMin[0] - kX, y = p.y + cloud->cloudMin[1] - kY;
        const bool onRoad = std::abs(y) <= 3.5 && x >= 0 && x <= 100;
        truth += onRoad;
        road += cloud->classes[i] == 11;
        outside += !onRoad && cloud->classes[i] == 11;
    }
    // The truth is about 501 x 35 = 17,535 points, so 1 % is about 175. That allows for five
    // columns of 35 points at the road's ends, but not for one row of 501 lost along its length.
    EXPECT_NEAR(double(road), double(truth), 0.01 * double(truth)) << status;
    testing::Test::RecordProperty("road_points_found_per_truth", std::to_string(double(road) / double(truth)));
    // Counted apart because extra points beyond the kerb could make up for missing ones in the
    // total above.
    EXPECT_LT(double(outside), 0.01 * double(truth)) << "class 11 stays on the road";

    // The cloud saved as LAS, read by numpy: the same class-11 points, every other point still Ground.
    const fs::path saved = dir / "classified.las";
    list->doSaveCloudLasTo(utf8Of(saved));
    for (int i = 0; i < 4000 && list->cloudSaveJob.busy.load(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    ASSERT_FALSE(list->cloudSaveJob.busy.load());
    list->cloudSavePump();
    ASSERT_EQ(list->saveMessage, "Cloud saved as classified.las.");
    std::vector<test::LasRow> rows;
    std::string skip;
    if (!test::readLasWithNumpy(saved, rows, skip)) GTEST_SKIP() << skip;
    ASSERT_EQ(rows.size(), cloud->points.size());
    std::size_t savedRoad = 0, savedOutside = 0, other = 0;
    for (const test::LasRow& row : rows) {
        // The limit of 3.5 m falls midway between the rows at 3.4 and 3.6, so a small rounding of
        // the saved coordinates cannot move a point across the kerb and the counts can be compared
        // exactly.
        const bool onRoad = std::abs(row.y - kY) <= 3.5 && row.x - kX >= 0 && row.x - kX <= 100;
        savedRoad += row.cls == 11;
        savedOutside += !onRoad && row.cls == 11;
        other += row.cls != 11 && row.cls != 2;
    }
    EXPECT_EQ(savedRoad, road);
    EXPECT_EQ(savedOutside, outside);
    EXPECT_EQ(other, 0u);
}

// A cloud loaded in part: Detect roads reads the files round the lines, the road's points go into class 11
// through the cloud's journal, the ones not loaded too.
TEST_F(RoadsOfApp, ACloudLoadedInPartIsReadFromItsFiles)
{
    // The road crosses the edge between the 64 m blocks of the run from disk, with rows of points right on it.
    const auto onBlockEdge = std::count_if(cloud->points.begin(), cloud->points.end(),
                                           [](const OctPoint& p) { return p.x == 64.0f && std::abs(p.y - 15) < 3; });
    // The cloud's frame starts at street x = -15, so 64 m there is x = 49, or 320 steps of 0.2 m.
    // As a power of two, 64 is exact in a float, which is why the count can use ==. It is taken on
    // the first load, before the partial one replaces it.
    ASSERT_GT(onBlockEdge, 0) << "points on x = 64 m of the cloud's frame";
    auto part = std::make_shared<LoadedOctree>();
    std::string error;
    ASSERT_TRUE(loadOctreeAt(utf8Of(octreePathFor(dir / "street.las")), 30, 40000, part.get(), &error, {}, nullptr, nullptr))
        << error;
    ASSERT_LT(part->points.size(), part->filePoints);
    list->clouds[0].octree = part;
    app->cloudList.current = cloud = part;
    draw("ROADS_INPUT", 0, 0, 100, 0);
    app->analysis.startRunTool("roads");
    EXPECT_NE(app->shared.statusText().find("(the cloud read from disk round them)"), std::string::npos)
        << app->shared.statusText();
    const std::string detected = run();
    EXPECT_NE(detected.find(" M points read from disk ("), std::string::npos) << detected;
    EXPECT_NE(detected.find("-- 1 roads, 0 junctions, 2 open ends"), std::string::npos) << detected;

    app->analysis.startRunTool("road_classes");
    const std::shared_ptr<RoadClsJob> job = app->analysis.jobs.roadPoints;
    ASSERT_TRUE(job) << app->shared.statusText();
    EXPECT_TRUE(job->fromDisk);
    for (int i = 0; i < 24000 && !job->done.load(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    EXPECT_GT(job->blocksTotal.load(), 0);
    EXPECT_EQ(job->blocksDone.load(), job->blocksTotal.load());
    app->analysis.jobs.finishRoadPoints();
    const std::string status = app->shared.statusText();
    EXPECT_NE(status.find(" of them loaded now; the rest are kept with the project's edits until it is saved); "), std::string::npos)
        << status;
    const auto journal = app->fullDetail.editJournalFor((dir / "street.las").string());
    ASSERT_TRUE(journal);
    const auto loadedRoad = std::size_t(std::count(part->classes.begin(), part->classes.end(), 11));
    EXPECT_GT(loadedRoad, 0u) << "the loaded ones take the class at once";
    // The loaded points account for loadedRoad entries at most, so a count over twice that has to
    // include points read from the files.
    EXPECT_GT(journal->reclassified.size(), 2 * loadedRoad) << "the points not loaded are classified too";
    // The truth: 501 columns of points from x 0 to 100 m, 35 rows between the kerbs.
    EXPECT_NEAR(double(journal->reclassified.size()), 501 * 35, 0.01 * 501 * 35) << "every Ground point of the road";
    std::smatch loadedNow;
    ASSERT_TRUE(std::regex_search(status, loadedNow, std::regex(R"(\(([\d,]+) of them loaded now)"))) << status;
    EXPECT_EQ(std::regex_replace(loadedNow[1].str(), std::regex(","), ""), std::to_string(loadedRoad)) << status;

    // Again: every point of the road is in class 11 now, each counted once though the blocks' margins overlap
    // and rows of points lie on the edge between two blocks.
    const std::size_t classified = journal->reclassified.size();
    app->analysis.startRunTool("road_classes");
    const std::shared_ptr<RoadClsJob> again = app->analysis.jobs.roadPoints;
    ASSERT_TRUE(again) << app->shared.statusText();
    for (int i = 0; i < 24000 && !again->done.load(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    ASSERT_TRUE(again->ok) << again->error;
    // The files still say Ground, as the project has not been saved; finding every point already
    // in class 11 means the run lays the journal over what it reads. A point counted twice would
    // push the number above the journal's.
    EXPECT_EQ(again->alreadyRoad, classified);
    EXPECT_TRUE(again->refs.empty());
    app->analysis.jobs.finishRoadPoints();
    EXPECT_NE(app->shared.statusText().find(": 0 Ground (2) points into class 11 (0 of them loaded now; "), std::string::npos)
        << app->shared.statusText();
    EXPECT_EQ(app->fullDetail.editJournalFor((dir / "street.las").string())->reclassified.size(), classified);
}

TEST_F(RoadsOfApp, ALockedRoadsLayerDrawsNothing)
{
    draw("ROADS_INPUT", 0, 0, 100, 0);
    const int layer = list->findOrAddLayer("ROADS", Rgba{255, 255, 255, 255});
    {
        std::lock_guard lock(app->shared.layersMutex);
        app->shared.layers[std::size_t(layer)].locked = 1;
    }
    const std::size_t steps = app->document.history.undoStack.size();
    EXPECT_EQ(run(), "Detect roads: the ROADS layer is locked -- unlock it so the roads can be drawn there");
    EXPECT_TRUE(onLayer("ROADS").empty());
    EXPECT_EQ(app->document.history.undoStack.size(), steps);
    // A job that was never started is enough for the refusal, which goes by what jobs.roads holds.
    // The layer is still locked, so a run in progress is reported ahead of the lock. No finisher
    // will clear this job, hence the reset at the end.
    app->analysis.jobs.roads = std::make_shared<RoadJob>();
    app->analysis.jobs.detectRoads();
    EXPECT_EQ(app->shared.statusText(), "Detect roads: a run is going on");
    app->analysis.jobs.roads.reset();
}

}  // namespace
}  // namespace zelt
