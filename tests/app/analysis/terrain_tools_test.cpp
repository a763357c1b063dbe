// The height grid, contour and water-level tools started as the assistant's run-tool starts them
// (App::startRunTool) on a generated classified terrain, landed by their finishers: the new "<stem>_height" cloud
// checked by an independent numpy LAS reader, the contour set with its undo steps and its DXF (ezdxf), the
// water level's layers, replacements, locks and hectares (shapely), and the starters' refusals; and an outside
// airborne tile in feet contoured every foot.
#include "app/analysis/part.h"
#include "app/analysis/cloud_reading.h"
#include "analysis/analysis_settings.h"
#include "app/analysis/terrain_tools.h"
#include "app/analysis/terrain_job_records.h"
#include "app/document/document.h"
#include "app/drafting/command_host.h"
#include "app/links/assistant_link.h"
#include "app/project/flow.h"
#include "app/shell/frame_loop.h"
#include "app/surfaces/view_surfaces.h"
#include "cad/cad_console.h"
#include "cloud/cloud_loader.h"
#include "cloud/loaded_octree.h"
#include "scene/undo_stack.h"
#include "scene/vr_shared.h"
#include "app/analysis/run_tools.h"
#include "app/app_fixture.h"
#include "app/clouds/list.h"
#include "analysis/output_layers.h"
#include "cloud/formats/las_writer.h"
#include "cloud/octree/octree_builder.h"
#include "cloud/octree/octree_load.h"
#include "cloud/octree/octree_paths.h"
#include "platform/utf8_path.h"
#include "core/json_value.h"
#include "core/thread_start.h"
#include "links/mcp_host.h"
#include "platform/child_process.h"
#include "project/pack_save.h"
#include "render/vr_point_dirty.h"
#include "scene/layer_table.h"
#include "ui/property_rows.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <fstream>
#include <functional>
#include <random>
#include <regex>
#include <set>
#include <thread>

namespace zelt {
namespace {

namespace fs = std::filesystem;

// Ground rising 0.2 m per metre east from 700 m, a hill of 15 m at (30, 40), a flat terrace round a dry pond at
// (70, 30); shrubs (classes 3 to 5) over a fifth of the ground.
double groundAt(double x, double y)
{
    // The terrace is 16 m square and returns early, so the slope does not tilt it. It meets the
    // slope at x = 70 (700 + 0.2 * 70 = 714) and stands 1.6 m above it at the west edge, 1.6 m
    // below it at the east edge.
    if (x > 62 && x < 78 && y > 22 && y < 38) return 714;
    // The hill is a cone falling 2 m per metre, so it ends 7.5 m from its centre. Its top is 700 +
    // 6 + 15 = 721 m, just above the 720 m the slope reaches at x = 100; several levels in the
    // tests are chosen against these figures.
    return 700 + 0.2 * x + std::max(0.0, 15.0 - 2.0 * std::hypot(x - 30, y - 40));
}

// Runs a script and parses what it prints as JSON. False comes back with a reason in why for each
// of three cases: the process could not be run, it ended without success (its output and errors
// joined), or its output is not JSON. A script must therefore print nothing but its one JSON
// value.
bool runPython(const std::vector<std::string>& args, JsonValue& out, std::string& why)
{
    platform::ChildRun run;
    run.argv = {"/usr/bin/python3"};
    run.argv.insert(run.argv.end(), args.begin(), args.end());
    run.timeoutMs = 120000;
    platform::ChildResult result;
    if (!platform::runProcess(run, result, why)) return false;
    if (!result.succeeded()) {
        why = result.output + result.errors;
        return false;
    }
    return JsonValue::parse(result.output, out, &why);
}

// A LAS file of points at random spots of the box (x from x0 to x1, y from y0 to y1, in metres from (500000,
// 4000000)); `place` gives a spot's height and class, or false to leave it out, and may draw more from rng.
void writeScan(const fs::path& las, unsigned seed, int spots, std::array<double, 4> box,
               const std::function<bool(std::mt19937& rng, int i, double x, double y, LasPointIn& p)>& place)
{
    LasFileSink sink("terrain tools test");
    std::string error;
    ASSERT_TRUE(sink.open(las, false, &error)) << error;
    // LAS stores coordinates as scaled integers relative to an offset, so an offset near the site
    // keeps those integers small.
    sink.setOffset(500000, 4000000, 0);
    // A fixed seed repeats the same scan on each run. What `place` draws comes from the same
    // generator, so changing its draws also moves all the spots after it.
    std::mt19937 rng(seed);
    std::uniform_real_distribution<double> ux(box[0], box[1]), uy(box[2], box[3]);
    for (int i = 0; i < spots; ++i) {
        const double x = ux(rng), y = uy(rng);
        LasPointIn p;
        // The position is filled in before `place` is called, so `place` may overwrite it; the
        // sparse scans below do so to put their points on a regular lattice.
        p.x = 500000 + x, p.y = 4000000 + y;
        if (place(rng, i, x, y, p)) sink.add(p);
    }
    // The file counts as written only when the commit succeeds. A failure here ends just this
    // helper, which is why callers check with ASSERT_NO_FATAL_FAILURE.
    ASSERT_EQ(sink.commit(), LasFileSink::Commit::ok);
}

// An App with one classified scan loaded and selected, and helpers that run a tool from start to
// landing. A tool runs in three steps: startRunTool checks the settings and makes a job, the job's
// body works until it sets done, and a finisher called from the test puts the result in the scene.
// The helpers join these steps; tests that need to act between them call the steps themselves.
struct TerrainToolsOfApp : test::AppFixture {
    std::shared_ptr<LoadedOctree> scan;
    std::uint64_t groundPoints = 0;
    void SetUp() override
    {
        // The base goes first: the directory, the App and the cloud list used below come from it.
        AppFixture::SetUp();
        const auto las = dir / "site.las";
        const auto place = [&](std::mt19937& rng, int i, double x, double y, LasPointIn& p) {
            // The dry pond is a hole in the scan, 5 m across, inside the terrace. It leaves cells
            // with no points for the fill to work on.
            if (std::hypot(x - 70, y - 30) < 2.5) return false;
            const bool plant = i % 5 == 0;
            p.z = groundAt(x, y) + (plant ? std::uniform_real_distribution<double>(0.3, 4)(rng) : 0.0);
            // Plants have i divisible by 5, and i % 3 spreads them over three classes: i = 0 gives
            // 3, i = 5 gives 5, i = 10 gives 4. Everything else is ground, class 2.
            p.classification = plant ? std::uint8_t(3 + i % 3) : std::uint8_t(2);
            // Counted while writing, so a test can compare a tool's point count with the file and
            // not with what was loaded.
            groundPoints += plant ? 0 : 1;
            return true;
        };
        ASSERT_NO_FATAL_FAILURE(writeScan(las, 5, 80000, {0, 100, 0, 80}, place));
        scan = landCloud(las, "Site 3/North");
        ResParams& rp = app->viewSurfaces.settings;
        rp.spacing = 0.5f;
        rp.interpolateEmpty = true;
        // Farther than the pond is wide, so its empty cells are within reach of the fill.
        rp.maxFillDistance = 8;
        rp.detectWater = true;
        AnalysisSettings& s = app->analysis.settings;
        // Smoothing and thinning are set to zero so that the tests can compare lines with the
        // terrain's own geometry. Tests that change other settings do so after this.
        s.hcSmooth = 0, s.hcThin = 0, s.wlSmooth = 0, s.wlThin = 0;
    }
    // Opens a LAS file through its octree and makes it the selected and current cloud. Pass
    // buildIt = false when the octree folder is already there, as it is for a height grid or for a
    // second load of the same file. A budget below the file's point count gives a cloud loaded in
    // part. Failures are reported with EXPECT because the function returns a value, so a test goes
    // on after them.
    std::shared_ptr<LoadedOctree> landCloud(const fs::path& las, const std::string& name, bool buildIt = true,
                                            std::uint64_t budget = 10000000)
    {
        std::string error;
        const std::string folder = utf8Of(octreePathFor(las));
        if (buildIt) {
            OctreeBuildOptions options;
            options.maxPointsPerNode = 20000;
            EXPECT_TRUE(buildOctree(las.string(), folder, &options, nullptr, &error)) << error;
        }
        auto cloud = std::make_shared<LoadedOctree>();
        EXPECT_TRUE(loadOctreeAt(folder, 30, budget, cloud.get(), &error, {}, nullptr, nullptr)) << error;
        list->addLoadedCloud(cloud, las.string());
        // The new cloud is taken to be the last in the list, so the index is worked out after
        // adding it.
        const int index = int(list->clouds.size()) - 1;
        list->clouds[std::size_t(index)].name = name;
        list->selectCloud(index);
        app->cloudList.current = cloud;
        return cloud;
    }
    // Waits for the job the start made, then lets its finisher land it; the status line.
    template <class Job>
    std::string finish(const std::shared_ptr<Job>& job, void (TerrainTools::*finisher)())
    {
        EXPECT_TRUE(job) << app->shared.statusText();
        // A null job means the start was refused; the status line then holds the refusal, and
        // callers can compare it like a result.
        if (!job) return app->shared.statusText();
        // At most 24000 x 5 ms, two minutes. The loop sleeps between looks, and the finisher is
        // called even if the time runs out, after the failed check is recorded.
        for (int i = 0; i < 24000 && !job->done.load(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(5));
        EXPECT_TRUE(job->done.load());
        (app->analysis.terrain.*finisher)();
        return app->shared.statusText();
    }
    std::string heightGrid()
    {
        app->analysis.startRunTool("height_grid");
        // The job is passed as a reference to the App's own pointer, which the finisher lets go
        // of. So finish must not read the job after calling the finisher, and a test that needs a
        // job's fields later has to copy the pointer or the field first.
        return finish(app->analysis.terrain.heightGrid, &TerrainTools::finishHeightGrid);
    }
    std::string contours()
    {
        app->analysis.startRunTool("contours");
        // A copy of the pointer, since the job's set is compared after the finisher has dropped
        // the job from the App.
        const std::shared_ptr<ContourJob> job = app->analysis.terrain.contours;
        const std::string status = finish(job, &TerrainTools::finishContours);
        std::lock_guard lock(app->shared.contoursMutex);
        // A set that lands is the one the job's thread made: the landing frame makes none.
        if (job && job->success && app->shared.contours) {
            // Compares pointers, not contents: an equal set built again on landing would fail.
            EXPECT_EQ(app->shared.contours, job->set);
        }
        return status;
    }
    std::string waterLevel(float level)
    {
        // The level is set before the start, because the job works from the settings as they stand
        // then.
        app->analysis.settings.wlLevel = level;
        app->analysis.startRunTool("water_level");
        return finish(app->analysis.terrain.waterLevel, &TerrainTools::finishWaterLevel);
    }
    // The height grid made and opened on HEIGHT, selected.
    void selectHeightGrid()
    {
        const std::string status = heightGrid();
        ASSERT_EQ(list->queuedOpens.size(), 1u) << status;
        // The path is copied out before the queue is cleared. Clearing it also lets later checks
        // see only what their own run queued.
        const fs::path las = pathFromUtf8(list->queuedOpens.back());
        list->queuedOpens.clear();
        // The tool has already written the octree next to its LAS file, so it is loaded without
        // building it again.
        landCloud(las, "Site 3/North_height", false);
        // The water level refuses a cloud that is not on this layer.
        list->clouds.back().layer = list->findOrAddLayer(kHeightLayer);
    }
    std::vector<std::vector<std::array<double, 3>>> polylinesOn(const std::string& layer)
    {
        // Collects the point positions of each polyline on a layer. Entities hold point ids, which
        // are looked up in the drawing; an id with no point is left out, so a ring may come back
        // shorter than its entity. The state lock is held throughout and the result is a copy.
        std::vector<std::vector<std::array<double, 3>>> out;
        std::lock_guard lock(app->shared.stateMutex);
        const draw::Drawing& d = app->shared.drawing;
        for (const draw::Entity& e : d.entities) {
            if (layer != e.li || e.k != draw::KindPolyline) continue;
            out.emplace_back();
            for (std::uint32_t id : e.pts)
                if (const draw::DrawPoint* p = d.findPoint(id)) out.back().push_back({p->p.x, p->p.y, p->p.z});
        }
        return out;
    }
};

TEST_F(TerrainToolsOfApp, TheHeightGridBecomesANewCloudOnHeightWithItsOctree)
{
    const std::string status = heightGrid();
    // rfind with position 0 can match only at the start, so this tests a prefix without searching
    // the whole line. The tests below use the same form.
    ASSERT_EQ(status.rfind("Height grid: ", 0), 0u) << status;
    ASSERT_NE(status.find("of the chosen classes (0.5 m) -- measured "), std::string::npos) << status;
    ASSERT_EQ(list->queuedOpens.size(), 1u) << status;
    const std::string las = list->queuedOpens[0];
    // The space and the slash of "Site 3/North" both become underscores, so the name cannot turn
    // into a subfolder.
    EXPECT_EQ(pathFromUtf8(las).filename().string(), "Site_3_North_height.las");
    EXPECT_NE(status.find("a new cloud (Site_3_North_height.las) on the HEIGHT layer"), std::string::npos) << status;
    EXPECT_TRUE(status.ends_with(" s); from Site 3/North")) << "the line names the cloud it read: " << status;
    // The layer waits under the file's path until the queued cloud is opened.
    EXPECT_EQ(list->pendingLayers[las], "HEIGHT");
    // The octree must exist before anyone opens the cloud; selectHeightGrid relies on it.
    EXPECT_TRUE(fs::exists(octreePathFor(pathFromUtf8(las)) / "metadata.json"));

    JsonValue read;
    std::string why;
    ASSERT_TRUE(runPython({(test::sourceDir() / "tests/app/analysis/data/outside/las_summary.py").string(), las}, read, why))
        << why;
    const std::uint64_t count = std::uint64_t(read.get("count").number(0));
    // The site is 100 x 80 m, which makes 200 x 160 = 32000 cells of 0.5 m. The bound is looser
    // than that, to leave room for cells without a point.
    EXPECT_GT(count, 25000u);
    EXPECT_NE(status.find(ui::fmtThousands(count) + " points from "), std::string::npos) << "thousands with commas";
    std::uint64_t perClass = 0;
    for (const auto& [cls, n] : read.get("classes").members) {
        EXPECT_TRUE(cls == "2" || cls == "9") << "class " << cls;
        perClass += std::uint64_t(n.number(0));
    }
    // The sum over classes 2 and 9 must reach the whole count, so no point has another class.
    EXPECT_EQ(perClass, count);
    // Each point must carry one of these five colours. The checks below tie two of them to a
    // meaning: 60,150,255 marks water and 255,165,40 marks filled cells.
    const std::set<std::string> palette = {"60,150,255", "255,165,40", "235,60,235", "255,255,255", "255,40,30"};
    std::uint64_t water = 0;
    for (const auto& [rgb, n] : read.get("colours").members) {
        EXPECT_TRUE(palette.count(rgb)) << rgb;
        if (rgb == "60,150,255") water = std::uint64_t(n.number(0));
    }
    EXPECT_EQ(water, std::uint64_t(read.get("classes").get("9").number(0))) << "water points are class 9";
    EXPECT_GT(read.get("colours").get("255,165,40").number(0), 0) << "the dry pond is filled";
    // The scan begins at x = 500000, so a file written in a shifted local frame would miss this by
    // far.
    EXPECT_NEAR(read.get("x").at(0).number(0), 500000, 1.0) << "written in the cloud's real frame";
}

TEST_F(TerrainToolsOfApp, TheClosedLinesOnHeightLimitTheGrid)
{
    list->findOrAddLayer(kHeightLayer);
    app->shared.editDrawing([&](draw::Drawing& d) {
        auto at = [&](double x, double y) { return d.createPoint({500000 + x, 4000000 + y, 710}, kHeightLayer); };
        // Four points and the closed flag: the fourth side comes from the flag, and the status
        // line counts 4 lines.
        d.addPolyline({at(20, 20), at(60, 20), at(60, 50), at(20, 50)}, true, kHeightLayer);
        return true;
    });
    const std::string status = heightGrid();
    EXPECT_NE(status.find("(0.5 m, inside the boundary of 4 lines)"), std::string::npos) << status;
    ASSERT_EQ(list->queuedOpens.size(), 1u) << status;
    JsonValue read;
    std::string why;
    ASSERT_TRUE(runPython({(test::sourceDir() / "tests/app/analysis/data/outside/las_summary.py").string(),
                           list->queuedOpens[0]},
                          read, why))
        << why;
    // The four bounds must match the 40 x 30 m rectangle to within one cell of 0.5 m, while the
    // scan itself is 100 x 80 m.
    EXPECT_NEAR(read.get("x").at(0).number(0), 500020, 0.5);
    EXPECT_NEAR(read.get("x").at(1).number(0), 500060, 0.5);
    EXPECT_NEAR(read.get("y").at(0).number(0), 4000020, 0.5);
    EXPECT_NEAR(read.get("y").at(1).number(0), 4000050, 0.5);
    // The outline is 140 m long, and its points have a colour of their own. The bound asks for a
    // good number of them, not an exact count.
    EXPECT_GT(read.get("colours").get("255,255,255").number(0), 100) << "the outline's own points";
}

TEST_F(TerrainToolsOfApp, ACloudLoadedInPartIsReadFromDiskWhole)
{
    // The same file is loaded again with room for 45000 of its nearly 80000 points. The next line
    // makes sure that the load really was partial, without which the test would show nothing.
    const auto partial = landCloud(dir / "site.las", "site (part)", false, 45000);
    ASSERT_LT(partial->points.size(), partial->filePoints);
    app->analysis.startRunTool("height_grid");
    // Read between the start and the finisher, whose own line replaces this one.
    EXPECT_EQ(app->shared.statusText(), "Height grid: resampling the whole cloud, read from disk block by block at 0.5 m...");
    const std::string status = finish(app->analysis.terrain.heightGrid, &TerrainTools::finishHeightGrid);
    EXPECT_NE(status.find(" points from " + ui::fmtThousands(groundPoints) + " of the chosen classes"), std::string::npos)
        << "every ground point of the file, not only the " << partial->points.size() << " loaded: " << status;
}

TEST_F(TerrainToolsOfApp, TheHeightGridsSummaryStaysTheLastLineOnceItsCloudIsOpen)
{
    const std::string summary = heightGrid();
    ASSERT_EQ(summary.rfind("Height grid: ", 0), 0u) << summary;
    ASSERT_EQ(list->queuedOpens.size(), 1u) << summary;
    // Reports 16 GiB free (16 << 30 bytes), so that opening the cloud does not depend on the
    // machine running the test.
    app->loader.freeRamBytes = [] { return std::uint64_t(16) << 30; };
    // Here the queued cloud goes through the loader itself and not through landCloud, since the
    // status lines written on the way are what is tested. The calls after the wait stand in for
    // the frames that land the cloud and report it.
    list->startQueuedOpen();
    for (int i = 0; i < 4000 && !app->loader.done.load(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    ASSERT_TRUE(app->loader.done.load()) << app->shared.statusText();
    list->landLoadedCloud();
    list->startQueuedOpen();
    list->reportOpenedClouds();
    ASSERT_EQ(list->clouds.size(), 2u);
    EXPECT_EQ(app->shared.statusText(), summary) << "the open line of the HEIGHT cloud does not replace it";
}

TEST_F(TerrainToolsOfApp, ARunWhoseCloudChangedMeanwhileLandsNothing)
{
    // Waits for the body to end but does not land the job. That leaves the moment in which a test
    // can change the cloud between the work and the landing. A null job gives false at once.
    const auto waitDone = [](const auto& job) {
        for (int i = 0; job && i < 24000 && !job->done.load(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(5));
        return job && job->done.load();
    };
    // Marks all points as changed without moving one: the mark alone must be enough to refuse the
    // landing.
    const auto editPoints = [&] { markPointsDirty(app->shared, app->cloudList.current->points.size(), {}, true); };
    const auto moveCloud = [&] { list->clouds[std::size_t(list->selectedCloud)].pose[12] += 2; };

    // The height grid over the loaded points: a point edit meanwhile, and no cloud opens; its files go.
    app->analysis.startRunTool("height_grid");
    // The copy keeps the job alive past its finisher, because its file path is needed to check
    // that the LAS file and the octree are gone.
    const std::shared_ptr<HeightGridJob> grid = app->analysis.terrain.heightGrid;
    ASSERT_TRUE(waitDone(grid)) << app->shared.statusText();
    editPoints();
    EXPECT_EQ(finish(grid, &TerrainTools::finishHeightGrid),
              "Height grid: the cloud changed while it ran -- nothing was drawn; run it again.");
    EXPECT_TRUE(list->queuedOpens.empty());
    EXPECT_FALSE(fs::exists(pathFromUtf8(grid->lasPath)));
    EXPECT_FALSE(fs::exists(octreePathFor(pathFromUtf8(grid->lasPath))));

    ASSERT_NO_FATAL_FAILURE(selectHeightGrid());
    // Counted after the height grid is in place, so that the cases below are measured against a
    // drawing that already has its input.
    const std::size_t undoSteps = app->document.history.undoStack.size();
    struct Case {
        const char* tool;
        bool move;  // else the points are edited
        const char* status;
    } cases[] = {
        {"contours", false, "Contours: the cloud changed while it ran -- nothing was drawn; run it again."},
        {"contours", true, "Contours: the cloud changed while it ran -- nothing was drawn; run it again."},
        {"water_level", false, "Water level: the cloud changed while it ran -- nothing was drawn; run it again."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.tool);
        // Nearly all of the ground lies below 720 m, so this run would have an area to draw if the
        // cloud had not changed. For the contours the value has no part in the case.
        app->analysis.settings.wlLevel = 720;
        app->analysis.startRunTool(c.tool);
        const bool contours = std::string(c.tool) == "contours";
        // Contours and water level use the same job type and differ in the slot that holds the
        // job, so one variable serves both.
        const std::shared_ptr<ContourJob> job = contours ? app->analysis.terrain.contours : app->analysis.terrain.waterLevel;
        ASSERT_TRUE(waitDone(job)) << app->shared.statusText();
        c.move ? moveCloud() : editPoints();
        EXPECT_EQ(finish(job, contours ? &TerrainTools::finishContours : &TerrainTools::finishWaterLevel), c.status);
        EXPECT_FALSE(app->shared.contours);
        EXPECT_EQ(app->document.history.undoStack.size(), undoSteps) << "nothing was drawn";
    }
    // The same run untouched lands.
    EXPECT_EQ(contours().rfind("Contours: ", 0), 0u);
    // Shows that the refusals came from the changes and not from the setup. The refused runs leave
    // nothing behind that blocks this one.
    EXPECT_TRUE(app->shared.contours);
}

TEST_F(TerrainToolsOfApp, AProjectSaveWaitsForARunThatReadsTheCloudsFiles)
{
    const auto partial = landCloud(dir / "site.las", "site (part)", false, 45000);
    ASSERT_LT(partial->points.size(), partial->filePoints);
    app->analysis.startRunTool("height_grid");
    // Makes sure the run reads from disk; the refusal to save below depends on that.
    ASSERT_TRUE(app->analysis.terrain.heightGrid && app->analysis.terrain.heightGrid->fromDisk);
    // The save is turned down at once and not queued. No file may appear at the target path, not
    // even a partial one.
    EXPECT_FALSE(app->project.startPackSave((dir / "site.zelta").string(), int(PackSaveMode::Report)));
    EXPECT_EQ(app->shared.statusText(), "Not saved: the height grid is reading the cloud from its files -- save once it is done.");
    EXPECT_FALSE(fs::exists(dir / "site.zelta"));
    // A point edit of the loaded part does not reach what a run from disk read: it lands.
    for (int i = 0; i < 24000 && !app->analysis.terrain.heightGrid->done.load(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    // The edit is made after the body is done and before the landing. The same edit drops a run
    // over loaded points, as the test before this one shows.
    markPointsDirty(app->shared, partial->points.size(), {}, true);
    const std::string status = finish(app->analysis.terrain.heightGrid, &TerrainTools::finishHeightGrid);
    EXPECT_NE(status.find(" points from "), std::string::npos) << status;
    // With the job landed, nothing holds the files any more, so the reason for refusing a save is
    // gone.
    EXPECT_EQ(jobReadingCloudFiles(*app), nullptr);
}

TEST_F(TerrainToolsOfApp, TheContoursSayHowMuchLengthTheGapRuleLeftOut)
{
    // A scan with a hole of 4 m radius on the slope, gridded every 3 m and not filled: the default gap of 5 m is
    // under two cells, so the hole's edge triangles are dropped, and the line says how much that left out.
    const auto las = dir / "holed.las";
    const auto place = [](std::mt19937&, int, double x, double y, LasPointIn& p) {
        p.z = 700 + 0.2 * x, p.classification = 2;
        return std::hypot(x - 20, y - 65) >= 4;
    };
    ASSERT_NO_FATAL_FAILURE(writeScan(las, 9, 60000, {0, 100, 0, 80}, place));
    landCloud(las, "holed");
    app->viewSurfaces.settings.spacing = 3;
    // With filling on, the grid would cover the hole and there would be no gap to leave out.
    app->viewSurfaces.settings.interpolateEmpty = false;
    ASSERT_NO_FATAL_FAILURE(selectHeightGrid());
    AnalysisSettings& s = app->analysis.settings;
    // Short lines are kept and the boundary is off, so the gap rule is the one thing that differs
    // between the two runs.
    s.hcMinor = 0.5f, s.hcMinLen = 0, s.hcUseBoundary = false;
    // Adds up the horizontal length of the set in place. A closed line has one piece more than an
    // open one: with 4 points, i runs from 1 to 4, and at i = 4 the index i % count is 0, joining
    // the last point to the first. An open line of 4 points stops at i = 3. With no set the length
    // is 0.
    const auto drawnLength = [&] {
        double length = 0;
        const std::shared_ptr<const ContourLines> set = app->shared.contours;
        if (!set) return length;
        for (const ContourLine& l : set->lines)
            for (std::uint32_t i = 1; i < l.count + (l.closed ? 1u : 0u); ++i) {
                const ContourPoint& a = set->points[l.first + i - 1], &b = set->points[l.first + i % l.count];
                length += std::hypot(double(b.x) - a.x, double(b.y) - a.y);
            }
        return length;
    };

    // The expected sentence below names 5 m, so a changed default must stop the test here.
    ASSERT_EQ(s.hcMaxEdge, 5) << "the default gap";
    const std::string withGaps = contours();
    std::smatch note;
    ASSERT_TRUE(std::regex_search(withGaps, note,
                                  std::regex(R"(\. Leave gaps wider than 5 m \(under two grid cells of 3 m: one empty )"
                                             R"(cell is a gap\) left out ([0-9.]+) km more$)")))
        << withGaps;
    // The line gives kilometres and drawnLength works in metres.
    const double leftOut = std::stod(note[1]) * 1000;
    // Measured before the second run, which replaces the set that drawnLength reads.
    const double kept = drawnLength();
    EXPECT_GT(leftOut, 5) << withGaps;

    s.hcMaxEdge = 0;  // no gap rule
    const std::string without = contours();
    EXPECT_EQ(without.find("Leave gaps"), std::string::npos) << without;
    // The length in the status line must be the real difference between the two runs, within 1 m.
    EXPECT_NEAR(drawnLength(), kept + leftOut, 1.0) << "what the rule left out is what the run without it draws more";
}

TEST_F(TerrainToolsOfApp, AnEmptyContourRunSaysWhatTheGapRuleLeftOut)
{
    // Ground points 20 m apart on a slope, gridded every 5 m and not filled: every triangle spans a gap wider than
    // the default 5 m, so with the rule no line is drawn, and without it the levels are.
    const auto las = dir / "sparse.las";
    const auto place = [](std::mt19937&, int i, double, double, LasPointIn& p) {
        // A lattice of 6 columns and 5 rows, 20 m apart, that replaces the random spot: i = 13
        // gives x = 20 and y = 40, using the integer division i / 6. The height then follows the
        // new x, here 704 m.
        const double x = (i % 6) * 20.0, y = (i / 6) * 20.0;
        p.x = 500000 + x, p.y = 4000000 + y, p.z = 700 + 0.2 * x, p.classification = 2;
        return i < 30;
    };
    ASSERT_NO_FATAL_FAILURE(writeScan(las, 3, 30, {0, 100, 0, 80}, place));
    landCloud(las, "sparse");
    app->viewSurfaces.settings.spacing = 5;
    app->viewSurfaces.settings.interpolateEmpty = false;
    ASSERT_NO_FATAL_FAILURE(selectHeightGrid());
    AnalysisSettings& s = app->analysis.settings;
    s.hcMinor = 0.5f, s.hcMinLen = 0, s.hcUseBoundary = false;
    ASSERT_EQ(s.hcMaxEdge, 5) << "the default gap";
    const std::string held = contours();
    // regex_match has to cover the whole line, so the sentence on the gap rule must be the last
    // thing in it.
    EXPECT_TRUE(std::regex_match(
        held, std::regex(R"(Contours: no level crosses the height grid \(check the intervals and Start at Z\)\. Leave )"
                         R"(gaps wider than 5 m \(under two grid cells of 5 m: one empty cell is a gap\) left out )"
                         R"([0-9.]+ km more)")))
        << held;
    // Zero turns the rule off, so the same grid must now give lines.
    s.hcMaxEdge = 0;
    const std::string drawn = contours();
    EXPECT_EQ(drawn.find("no level"), std::string::npos) << "without the rule the levels are drawn: " << drawn;
}

TEST_F(TerrainToolsOfApp, AnEmptyWaterLevelRunSaysHowMuchShoreTheGapRuleLeftOut)
{
    // The sparse slope of the contour case (700 to 720 m): at 710 m every triangle the shore would cross spans a gap
    // wider than the default 5 m, so with the rule nothing is water, and without it the water is drawn.
    const auto las = dir / "sparse.las";
    const auto place = [](std::mt19937&, int i, double, double, LasPointIn& p) {
        const double x = (i % 6) * 20.0, y = (i / 6) * 20.0;
        p.x = 500000 + x, p.y = 4000000 + y, p.z = 700 + 0.2 * x, p.classification = 2;
        return i < 30;
    };
    ASSERT_NO_FATAL_FAILURE(writeScan(las, 3, 30, {0, 100, 0, 80}, place));
    landCloud(las, "sparse");
    app->viewSurfaces.settings.spacing = 5;
    app->viewSurfaces.settings.interpolateEmpty = false;
    ASSERT_NO_FATAL_FAILURE(selectHeightGrid());
    AnalysisSettings& s = app->analysis.settings;
    s.wlUseBoundary = false;
    ASSERT_EQ(s.wlMaxEdge, 5) << "the default gap";
    // The slope reaches 710 m at x = 50, halfway between the columns of points at 40 and 60, so
    // the whole shore falls inside gaps of 20 m.
    const std::string held = waterLevel(710);
    std::smatch m;
    ASSERT_TRUE(std::regex_match(
        held, m,
        std::regex(R"(Water level: no part of the height grid is lower than 710\.00 m \(or every part is smaller than )"
                   R"(1 m2\)\. Leave gaps wider than 5 m \(under two grid cells of 5 m: one empty cell is a gap\) left )"
                   R"(out ([0-9.]+) km of shore)")))
        << held;
    const double leftOut = std::stod(m[1]);
    // The shore runs across the slope at x = 50 m, the site's 80 m deep.
    EXPECT_GT(leftOut, 0.05) << held;
    EXPECT_LT(leftOut, 0.2) << held;
    s.wlMaxEdge = 0;
    const std::string drawn = waterLevel(710);
    EXPECT_EQ(drawn.rfind("Water level 710.00 m: ", 0), 0u) << "without the rule the water is drawn: " << drawn;
}

TEST_F(TerrainToolsOfApp, CancelledAndFailedRunsSayWhyAndChangeNothing)
{
    struct Case {
        const char* tool;
        const char* error;
        const char* status;
    };
    // The word "cancelled" gets a sentence of its own for each tool, while another error text is
    // shown as it is after the tool's name.
    const Case cases[] = {
        {"height_grid", "cancelled", "Height grid: cancelled -- no cloud was made."},
        {"contours", "cancelled", "Contours: cancelled -- nothing was drawn."},
        {"water_level", "cancelled", "Water level: cancelled -- nothing was drawn."},
        {"height_grid", "std::bad_alloc", "Height grid: std::bad_alloc"},
        {"contours", "more than 60 million contour pieces -- widen the interval",
         "Contours: more than 60 million contour pieces -- widen the interval"},
    };
    TerrainTools& t = app->analysis.terrain;
    for (const Case& c : cases) {
        const std::string tool = c.tool;
        if (tool == "height_grid") {
            // These jobs are made by hand and have no thread behind them. The test sets the error
            // and later done itself, so it controls each state in turn.
            t.heightGrid = std::make_shared<HeightGridJob>();
            t.heightGrid->error = c.error;
        } else {
            auto job = std::make_shared<ContourJob>();
            job->error = c.error;
            (tool == "contours" ? t.contours : t.waterLevel) = job;
        }
        // One job must be visible in three places: to the App, to the assistant's host by name,
        // and in the host's list of busy tasks.
        EXPECT_TRUE(runToolJobPresent(*app, tool));
        links::McpHost& host = app->assistantLink.host();
        EXPECT_TRUE(host.runToolJobPresent(tool));
        const std::vector<std::string> busy = host.busyTaskNames();
        EXPECT_NE(std::find(busy.begin(), busy.end(), tool), busy.end()) << "the assistant sees the job running";
        EXPECT_TRUE(app->frame.hardBusy()) << "and the frame loop keeps polling";
        host.cancelRunToolJob(tool);
        // Cancelling raises a flag that the body is meant to notice. The job stays in its slot
        // until it is done and its finisher runs.
        EXPECT_TRUE(tool == "height_grid" ? t.heightGrid->cancel.load()
                                          : (tool == "contours" ? t.contours : t.waterLevel)->cancel.load());
        // All three finishers are called for each case, as those without a job must do nothing.
        // The one with a job must also leave it alone while done is false.
        t.finishHeightGrid();
        t.finishContours();
        t.finishWaterLevel();
        EXPECT_TRUE(runToolJobPresent(*app, tool)) << "nothing lands before the body is done";
        (tool == "height_grid" ? t.heightGrid->done : (tool == "contours" ? t.contours : t.waterLevel)->done) = true;
        t.finishHeightGrid();
        t.finishContours();
        t.finishWaterLevel();
        // Once done is set, the finisher clears the slot even though the run failed; otherwise the
        // tool would look busy for good.
        EXPECT_FALSE(t.anyJob());
        EXPECT_EQ(app->shared.statusText(), c.status);
    }
    EXPECT_TRUE(list->queuedOpens.empty());
    EXPECT_FALSE(app->shared.contours);
    // Checked after all the cases, so no cancelled or failed run may have left an undo step.
    EXPECT_EQ(app->document.history.undoStack.size(), 0u);
}

TEST_F(TerrainToolsOfApp, AThreadTheSystemRefusesEndsTheStartWithASentenceAndLeavesNothing)
{
    struct Case {
        const char* tool;
        const char* status;
    };
    const Case cases[] = {
        {"height_grid", "Height grid: the job could not start: the system could not start another thread"},
        {"contours", "Contours: the job could not start: the system could not start another thread"},
        {"water_level", "Water level: the job could not start: the system could not start another thread"},
    };
    TerrainTools& t = app->analysis.terrain;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.tool);
        const std::string tool = c.tool;
        // The grid is made outside the scope that refuses threads, since making it needs a thread
        // too. The water level pass uses the grid made here.
        if (tool == "contours") selectHeightGrid();  // the contours and the water level read the height grid
        // The counts are taken after the grid is in place, so that it does not count as something
        // the refused start left behind.
        const std::size_t undoSteps = app->document.history.undoStack.size();
        const std::size_t clouds = list->clouds.size();
        {
            // The inner block ends the refusal before the checks, and before the next pass starts
            // its own jobs.
            ThreadStartFailureScope refused(1);
            app->analysis.startRunTool(tool);
        }
        // A prefix is compared because the line may go on with the system's own reason.
        EXPECT_EQ(app->shared.statusText().rfind(c.status, 0), 0u) << app->shared.statusText();
        EXPECT_FALSE(t.anyJob());
        EXPECT_FALSE(runToolJobPresent(*app, tool)) << "the assistant waits for no job";
        EXPECT_TRUE(list->queuedOpens.empty());
        EXPECT_EQ(list->clouds.size(), clouds);
        EXPECT_EQ(app->document.history.undoStack.size(), undoSteps);
        // Looked for in this pass alone: from the contour pass on, the directory rightly holds a
        // height grid.
        if (tool == "height_grid") {
            for (const fs::directory_entry& e : fs::recursive_directory_iterator(dir.path()))
                EXPECT_FALSE(e.path().extension() == ".las" && e.path().stem().string().ends_with("_height"))
                    << "no grid is left half-written: " << e.path();
        }
    }
    EXPECT_FALSE(app->shared.contours);
    // The same tool that was refused above starts again, so the refusal must not have left its
    // slot taken.
    contours();
    EXPECT_TRUE(app->shared.contours) << "the next start runs: " << app->shared.statusText();
}

TEST_F(TerrainToolsOfApp, TheHeightGridsRefusals)
{
    // Nothing is selected yet, so the start must refuse instead of running over zero points.
    app->analysis.settings.hgSelOnly = true;
    app->analysis.startRunTool("height_grid");
    EXPECT_EQ(app->shared.statusText(), "Height grid: select some points first (or untick Only the selected points).");
    app->analysis.settings.hgSelOnly = false;
    app->analysis.settings.hgCls.fill(false);
    app->analysis.startRunTool("height_grid");
    EXPECT_EQ(app->shared.statusText(), "Height grid: tick at least one class.");
    // A ticked class passes the check in the starter. That the cloud has no such point comes out
    // in the job, so this refusal arrives through the finisher and the job has a file to clean up.
    app->analysis.settings.hgCls[7] = true;  // ticked, but no point is of it
    app->analysis.startRunTool("height_grid");
    ASSERT_TRUE(app->analysis.terrain.heightGrid);
    // Copied now, because the finisher lets go of the job that holds the path.
    const std::string las = app->analysis.terrain.heightGrid->lasPath;
    EXPECT_EQ(finish(app->analysis.terrain.heightGrid, &TerrainTools::finishHeightGrid),
              "Height grid: the cloud has no points of the chosen classes");
    EXPECT_FALSE(fs::exists(pathFromUtf8(las))) << "no file is left";
    EXPECT_TRUE(list->queuedOpens.empty());
    // Class 2 is ticked again so that the next refusals come from the boundary and from the
    // missing classes, not from this check.
    app->analysis.settings.hgCls[7] = false;
    app->analysis.settings.hgCls[2] = true;

    // Two selected lines on HEIGHT that do not close; an unselected closed square there too.
    list->findOrAddLayer(kHeightLayer);
    // The lines are placed relative to the scan's lowest corner, so they fall inside it.
    const double* o = scan->cloudMin;
    app->shared.editDrawing([&](draw::Drawing& d) {
        auto at = [&](double x, double y) { return d.createPoint({o[0] + x, o[1] + y, 710}, kHeightLayer); };
        // The two lines meet at (20, 10), which is made by two separate calls and still counts as
        // joined. The loose ends are (10, 10) and (20, 20), the 2 in the message.
        d.addLine(at(10, 10), at(20, 10), kHeightLayer);
        d.addLine(at(20, 10.0), at(20, 20), kHeightLayer);
        d.addPolyline({at(40, 40), at(50, 40), at(50, 50), at(40, 50)}, true, kHeightLayer);
        return true;
    });
    {
        std::lock_guard edit(app->shared.editMutex);
        // The two lines are the first entities, 0 and 1. With a selection the tool judges those
        // lines and does not fall back on the closed square beside them.
        app->shared.selectedLines = {0, 1};
    }
    app->analysis.startRunTool("height_grid");
    EXPECT_EQ(app->shared.statusText(),
              "Height grid: the selected lines on HEIGHT do not close -- 2 loose ends (a boundary must be closed; weld "
              "its ends, or untick Use the boundary on HEIGHT).");
    // A refused start must leave no job, or the assistant would wait for one.
    EXPECT_FALSE(app->analysis.terrain.heightGrid);

    // Comes last, because it strips the scan that the other checks rely on.
    scan->classes.clear();
    app->analysis.startRunTool("height_grid");
    EXPECT_EQ(app->shared.statusText(), "Height grid: this cloud has no classification.");
}

TEST_F(TerrainToolsOfApp, ContoursReplaceTheSetWithUndoStepsAndGoToDxf)
{
    ASSERT_NO_FATAL_FAILURE(selectHeightGrid());
    EXPECT_EQ(list->clouds.size(), 2u);

    // 0.005 m is half a centimetre, under the 1 cm limit. The starter refuses it before any
    // meshing.
    app->analysis.settings.hcMinor = 0.005f;
    app->analysis.startRunTool("contours");
    EXPECT_EQ(app->shared.statusText(), "Contours: an interval under 1 cm -- widen it.");
    app->analysis.settings.hcMinor = 1;
    const std::string first = contours();
    ASSERT_EQ(first.rfind("Contours: ", 0), 0u) << first;
    ASSERT_NE(first.find(" major on CONTOURS_MAJOR, "), std::string::npos) << first;
    EXPECT_NE(first.find(" points of Site 3/North_height meshed into "), std::string::npos) << "the cloud it read: " << first;
    EXPECT_TRUE(std::regex_search(first, std::regex(R"( s\); from Site 3/North_height(\. Leave gaps |$))")))
        << "the line ends with the cloud it read: " << first;
    // The test holds on to the first set, so that after an undo it can check that the very same
    // object is back.
    std::shared_ptr<const ContourLines> firstSet = app->shared.contours;
    ASSERT_TRUE(firstSet);
    EXPECT_GT(firstSet->lines.size(), 15u);
    for (const ContourLine& l : firstSet->lines) {
        // Elevations are stored relative to the set's origin, so the origin's height is added back
        // before comparing with real levels.
        const double real = double(l.elevation) + firstSet->origin[2];
        EXPECT_NEAR(real, std::round(real), 1e-3) << "every metre";
        // Every fifth metre is a major line: 705 is major, 706 to 709 are not.
        EXPECT_EQ(l.major != 0, std::lround(real) % 5 == 0) << real;
    }

    // Old contour polylines in the drawing, then a second run every 2 m.
    app->shared.editDrawing([&](draw::Drawing& d) {
        d.addPolyline({d.createPoint({0, 0, 0}, "CONTOURS"), d.createPoint({1, 0, 0}, "CONTOURS")}, false, "CONTOURS");
        return true;
    });
    app->analysis.settings.hcMinor = 2;
    // This run makes two changes, and each has an undo step: the old polylines are taken out of
    // the drawing and the set is replaced. Undo takes back the set first, so the polylines are
    // still missing after one step and return with the second.
    const std::string second = contours();
    EXPECT_NE(second.find("; 1 old contour polylines taken out of the drawing"), std::string::npos) << second;
    EXPECT_NE(app->shared.contours, firstSet);
    EXPECT_TRUE(polylinesOn("CONTOURS").empty());
    app->commands.undoRedo(true);
    EXPECT_EQ(app->shared.contours, firstSet) << "one Ctrl+Z brings the first set back";
    EXPECT_TRUE(polylinesOn("CONTOURS").empty());
    app->commands.undoRedo(true);
    EXPECT_EQ(polylinesOn("CONTOURS").size(), 1u) << "a second one the removed old polylines";

    // A set whose levels miss the grid keeps the set in place.
    app->analysis.settings.hcMinor = 0;
    app->analysis.settings.hcMajor = 50;
    // Levels run at 25.5 + 50 * n, so the nearest ones are 675.5 and 725.5 m. The ground lies
    // between 700 and 721 m, so none crosses it.
    app->analysis.settings.hcDatum = 25.5f;
    EXPECT_EQ(contours(), "Contours: no level crosses the height grid (check the intervals and Start at Z)");
    // An empty result must not clear what is shown; the DXF export below writes this same set.
    EXPECT_EQ(app->shared.contours, firstSet);

    const fs::path dxf = dir / "contours.dxf";
    app->analysis.terrain.contoursToDxf(dxf.string());
    EXPECT_EQ(app->shared.statusText(),
              "Contours to DXF: " + std::to_string(firstSet->lines.size()) + " polylines -> " + dxf.string());
    // The script reads the file with ezdxf, independent of the code that wrote it. It reports
    // audit errors, polylines per layer, how many are closed 3D polylines, and whether each vertex
    // height is a whole metre to within 1 mm.
    const char* check = R"(
import ezdxf, json, sys
doc = ezdxf.readfile(sys.argv[1])
auditor = doc.audit()
out = {"errors": len(auditor.errors), "layers": {}, "closed": 0, "z_levels": True}
for e in doc.modelspace().query("POLYLINE"):
    v = [tuple(x.dxf.location) for x in e.vertices]
    out["layers"][e.dxf.layer] = out["layers"].get(e.dxf.layer, 0) + 1
    out["closed"] += 1 if e.is_3d_polyline and e.is_closed else 0
    if any(abs(p[2] - round(p[2])) > 1e-3 for p in v):
        out["z_levels"] = False
print(json.dumps(out))
)";
    JsonValue read;
    std::string why;
    ASSERT_TRUE(runPython({"-c", check, dxf.string()}, read, why)) << why;
    // The default of -1 makes a missing key fail, where a default of 0 would pass.
    EXPECT_EQ(read.get("errors").number(-1), 0);
    EXPECT_GT(read.get("layers").get("CONTOURS").number(0), 0);
    EXPECT_GT(read.get("layers").get("CONTOURS_MAJOR").number(0), 0);
    std::size_t closed = 0;
    for (const ContourLine& l : firstSet->lines) closed += l.closed;
    // Without at least one closed line, the comparison that follows would hold trivially.
    EXPECT_GT(closed, 0u);
    EXPECT_EQ(std::size_t(read.get("closed").number(-1)), closed) << "closed lines are closed 3D polylines";
    EXPECT_TRUE(read.get("z_levels").boolValue) << "z is the real level";

    app->analysis.terrain.deleteContours();
    // Deleting covers both kinds: the set, and the one old polyline that the second undo put back.
    EXPECT_EQ(app->shared.statusText(), "Contours: " + std::to_string(firstSet->lines.size()) +
                                            " lines deleted, and 1 old contour polylines -- Ctrl+Z puts them back.");
    EXPECT_FALSE(app->shared.contours);
    app->analysis.terrain.deleteContours();
    EXPECT_EQ(app->shared.statusText(), "Contours: there are none to delete.");

    // The cloud is still a height grid by content and name; moving it to another layer is enough
    // for the refusal.
    list->clouds.back().layer = list->findOrAddLayer("SCAN");
    app->analysis.startRunTool("water_level");
    EXPECT_EQ(app->shared.statusText(),
              "Water level: the selected cloud is not on the HEIGHT layer -- select the height grid (Beta tools > "
              "Height grid makes it), not the scan.");
}

TEST_F(TerrainToolsOfApp, TheWaterLevelDrawsEachLevelOnItsOwnLayer)
{
    ASSERT_NO_FATAL_FAILURE(selectHeightGrid());
    // 712.504 becomes 712.50, in the text, in the layer name and in the drawn heights. The slope
    // is dry from x = 62.5 on and the terrace stands at 714 m. The hill rises from 706 m through
    // the water, which makes the one island.
    const std::string first = waterLevel(712.504f);
    ASSERT_EQ(first.rfind("Water level 712.50 m: 1 water area and 1 island on WATER_712.50 (Ctrl+Z undoes) -- ", 0), 0u)
        << first;
    EXPECT_TRUE(first.ends_with(" s); from Site 3/North_height")) << "the line names the cloud it read: " << first;
    const auto rings = polylinesOn("WATER_712.50");
    // One ring is the shore and the other the island; they are separate polylines on the same
    // layer.
    ASSERT_EQ(rings.size(), 2u);
    for (const auto& ring : rings)
        for (const auto& p : ring) ASSERT_NEAR(p[2], 712.50, 1e-6) << "at the real level";

    // The hectares against shapely's areas of the drawn rings (water less the island).
    std::string coords = "[";
    for (const auto& ring : rings) {
        // coords holds just "[" before the first ring, so a longer text means that a comma is
        // needed.
        coords += coords.size() > 1 ? ",[" : "[";
        for (std::size_t i = 0; i < ring.size(); ++i)
            coords += (i ? "," : "") + std::string("[") + std::to_string(ring[i][0] - 500000) + "," +
                      std::to_string(ring[i][1] - 4000000) + "]";
        coords += "]";
    }
    coords += "]";
    const fs::path ringsFile = dir / "rings.json";
    // The stream is a temporary, closed at the end of this statement, so the file is complete
    // before the script opens it.
    std::ofstream(ringsFile) << coords;
    // Counterclockwise rings count as positive and clockwise ones as negative. The island is
    // subtracted only if it is drawn the other way round from the shore, so the sum checks the
    // direction of the rings as well as their area.
    const char* shapely = R"(
import json, sys
from shapely.geometry import LinearRing, Polygon
total = 0.0
for ring in json.load(open(sys.argv[1])):
    r = LinearRing(ring)
    total += Polygon(r).area * (1 if r.is_ccw else -1)
print(json.dumps({"ha": total / 10000}))
)";
    JsonValue read;
    std::string why;
    ASSERT_TRUE(runPython({"-c", shapely, ringsFile.string()}, read, why)) << why;
    double ha = -1;
    // The number starts 4 characters after the place found, past " -- ". The prefix checked above
    // already contains that separator.
    ASSERT_EQ(std::sscanf(first.c_str() + first.find(" -- ") + 4, "%lf ha", &ha), 1) << first;
    // Half a hundredth of a hectare for a number written with two decimals, and a little over.
    EXPECT_NEAR(ha, read.get("ha").number(0), 0.0051);

    // The level reads the same at two decimals, so its layer is the same. The two old rings are
    // replaced and the count stays at two.
    const std::string again = waterLevel(712.5f);
    EXPECT_NE(again.find("(Ctrl+Z undoes, 2 from before replaced)"), std::string::npos) << again;
    EXPECT_EQ(polylinesOn("WATER_712.50").size(), 2u);
    const std::string other = waterLevel(708);
    EXPECT_EQ(other.rfind("Water level 708.00 m: ", 0), 0u) << other;
    EXPECT_EQ(polylinesOn("WATER_712.50").size(), 2u) << "two levels side by side";
    EXPECT_FALSE(polylinesOn("WATER_708.00").empty());

    {
        std::lock_guard lock(app->shared.layersMutex);
        for (Layer& l : app->shared.layers)
            if (layerName(l) == "WATER_712.50") l.locked = true;
    }
    EXPECT_EQ(waterLevel(712.5f), "Water level: the WATER_712.50 layer is locked -- unlock it so the shore can be drawn there");
    EXPECT_EQ(waterLevel(708).rfind("Water level 708.00 m: ", 0), 0u) << "another level's lock does not block";
    // The lowest ground is 700 m, so at 600 m there is nothing to flood.
    EXPECT_EQ(waterLevel(600), "Water level: no part of the height grid is lower than 600.00 m (or every part is smaller "
                               "than 1 m2)");
    EXPECT_EQ(waterLevel(-0.004f), "Water level: no part of the height grid is lower than 0.00 m (or every part is "
                                   "smaller than 1 m2)")
        << "a level just below zero is the level 0.00, not -0.00";
}


TEST_F(TerrainToolsOfApp, AHeightGridWithEveryCellFilledIsCutIntoOneStraightLinePerLevelOfAPlane)
{
    // Ground on a plane rising 0.25 m per metre east, scanned densely enough that every 2 m cell has points, its
    // grid points placed at the cell centres: the height grid is complete, so the contour job cuts it cell by cell.
    const auto las = dir / "plane.las";
    const auto place = [](std::mt19937&, int, double x, double, LasPointIn& p) {
        // Each metre of height is 4 m of ground, so the contours should be straight north-south
        // lines.
        p.z = 700 + 0.25 * x, p.classification = 2;
        return true;
    };
    // 60 x 40 m in 2 m cells is 600 cells, about 50 points each on average, which makes an empty
    // cell very unlikely.
    ASSERT_NO_FATAL_FAILURE(writeScan(las, 21, 30000, {0.5, 59.5, 0.5, 39.5}, place));  // no point in a cell outside
    landCloud(las, "plane");
    app->viewSurfaces.settings.spacing = 2;
    app->viewSurfaces.settings.placeAt = kPlaceCellCentre;
    // The plane has no water in it, so the detection is left out of the case.
    app->viewSurfaces.settings.detectWater = false;
    ASSERT_NO_FATAL_FAILURE(selectHeightGrid());
    AnalysisSettings& s = app->analysis.settings;
    s.hcMinor = 1, s.hcMinLen = 0, s.hcUseBoundary = false;
    const std::string status = contours();
    ASSERT_EQ(status.rfind("Contours: ", 0), 0u) << status;
    const std::shared_ptr<const ContourLines> set = app->shared.contours;
    ASSERT_TRUE(set);
    // Cell centres run from x = 1 to x = 59, or 700.25 to 714.75 m, which holds the 14 whole
    // levels from 701 to 714.
    ASSERT_GE(set->lines.size(), 12u) << status;
    std::set<float> levels;
    for (const ContourLine& l : set->lines) {
        // insert reports false for a level seen before, so a level broken into two lines fails
        // here.
        EXPECT_TRUE(levels.insert(l.elevation).second) << "one line per level";
        EXPECT_FALSE(l.closed);
        const double real = double(l.elevation) + set->origin[2];
        // The plane solved for x: the 705 m line should stand at x = 20.
        const double east = 4 * (real - 700);  // where the plane stands at that level
        double south = 1e9, north = -1e9;
        for (std::uint32_t i = 0; i < l.count; ++i) {
            const ContourPoint& p = set->points[l.first + i];
            EXPECT_NEAR(set->origin[0] + p.x - 500000, east, 0.3) << real;
            south = std::min(south, set->origin[1] + p.y - 4000000), north = std::max(north, set->origin[1] + p.y - 4000000);
        }
        // The outermost cell centres are at y = 1 and y = 39. A line that reaches past 3 and 37
        // therefore crosses the grid from its first row to its last.
        EXPECT_LT(south, 3) << "from the southern row of cells";
        EXPECT_GT(north, 37) << "to the northern one";
    }
}

TEST_F(TerrainToolsOfApp, AnOutsideTileInFeetIsContouredEveryFootOfItsOwnNumbers)
{
    ZELT_REQUIRE_FIXTURES();
    const fs::path source = test::fixturesDir() / "outside" / "autzen_trim.las";
    if (!fs::exists(source)) GTEST_SKIP() << source << " is not present";
    const fs::path las = dir / "autzen_trim.las";
    // The tile is copied so that its octree and height grid are written in the temp directory and
    // not among the fixtures.
    fs::copy_file(source, las, fs::copy_options::overwrite_existing);
    // The tile alone in the project: it sets the float frame, as the first cloud a user opens does.
    list->clouds.clear();
    app->cloudList.current.reset();
    landCloud(las, "autzen_trim");
    ASSERT_EQ(app->cloudList.current->coordinateSystem.horizontal, LengthUnit::foot) << "the tile states international feet";
    app->viewSurfaces.settings.spacing = 5;  // feet, as every length of the file
    ASSERT_NO_FATAL_FAILURE(selectHeightGrid());
    AnalysisSettings& s = app->analysis.settings;
    // The settings are plain numbers in the project's unit: here 1 and 5 mean feet.
    s.hcMinor = 1, s.hcMajor = 5, s.hcDatum = 0, s.hcMinLen = 0, s.hcUseBoundary = false;
    app->analysis.startRunTool("contours");
    // This line is there while the job runs, so it is checked before finish replaces it.
    EXPECT_NE(app->shared.statusText().find(" and cutting it every 1 ft..."), std::string::npos)
        << app->shared.statusText();
    const std::string status = finish(app->analysis.terrain.contours, &TerrainTools::finishContours);
    ASSERT_EQ(status.rfind("Contours: ", 0), 0u) << status;
    // The tile is in feet: the result line's length is in miles, not the kilometres of a metric site.
    EXPECT_TRUE(std::regex_search(status, std::regex(R"(Ctrl\+Z undoes\) -- [0-9]+\.[0-9] mi, )"))) << status;
    const std::shared_ptr<const ContourLines> set = app->shared.contours;
    ASSERT_TRUE(set);
    std::set<long> levels;
    for (const ContourLine& l : set->lines) {
        const double real = double(l.elevation) + set->origin[2];
        ASSERT_NEAR(real, std::round(real), 1e-3) << "a whole foot of the file: " << real;
        EXPECT_EQ(l.major != 0, std::lround(real) % 5 == 0) << real;
        levels.insert(std::lround(real));
    }
    // The tile's ground points lie between 406.26 and 434.06 ft: a line on every foot between, in those numbers.
    ASSERT_GT(levels.size(), 20u) << status;
    EXPECT_GE(*levels.begin(), 406) << status;
    EXPECT_LE(*levels.rbegin(), 435) << status;
    // With no foot missing, last - first + 1 equals the number of levels: 407 to 434 would be 28.
    EXPECT_EQ(std::size_t(*levels.rbegin() - *levels.begin() + 1), levels.size()) << "no foot is skipped";
}

// A project whose first cloud stating a system states feet: the tools take their settings as feet and say "ft"
// (miles for the contours' length); the same runs on the metric site before it say "m" and "km" as they always did.
TEST_F(TerrainToolsOfApp, AProjectInFeetSaysFeetAndAMetreProjectKeepsItsTexts)
{
    ZELT_REQUIRE_FIXTURES();
    const fs::path tile = test::fixturesDir() / "outside" / "4_6_crop.las";
    if (!fs::exists(tile)) GTEST_SKIP() << "the outside tiles are not in " << tile.parent_path();
    AnalysisSettings& s = app->analysis.settings;
    // The same numbers are used for both halves of the test; their unit changes with the project.
    s.hcMinor = 1, s.hcMajor = 5, s.hcDatum = 0;
    ASSERT_NO_FATAL_FAILURE(selectHeightGrid());
    EXPECT_FALSE(app->shared.lengthText().feet()) << "a cloud that states no system leaves the texts metric";
    app->analysis.startRunTool("contours");
    EXPECT_NE(app->shared.statusText().find(" and cutting it every 1 m..."), std::string::npos)
        << app->shared.statusText();
    const std::string metric = finish(app->analysis.terrain.contours, &TerrainTools::finishContours);
    EXPECT_TRUE(std::regex_search(metric, std::regex(R"(Ctrl\+Z undoes\) -- [0-9]+\.[0-9] km, )"))) << metric;

    // The tile in US survey feet comes in alone: the metric site far from it would share its float frame.
    while (!list->clouds.empty()) list->removeCloud(0);
    const fs::path las = dir / "4_6_crop.las";
    fs::copy_file(tile, las);
    landCloud(las, "4_6_crop");
    // The unit comes from the tile and reaches the shared state on landing; the texts below depend
    // on it.
    ASSERT_EQ(app->shared.lengthUnit.load(), LengthUnit::usSurveyFoot);
    app->viewSurfaces.settings.spacing = 3;
    app->analysis.startRunTool("height_grid");
    EXPECT_NE(app->shared.statusText().find(" at 3 ft..."), std::string::npos) << app->shared.statusText();
    const std::string grid = finish(app->analysis.terrain.heightGrid, &TerrainTools::finishHeightGrid);
    EXPECT_NE(grid.find(" of the chosen classes (3 ft) -- measured "), std::string::npos) << grid;
    ASSERT_EQ(list->queuedOpens.size(), 1u) << grid;
    // The path is read from the queue before the queue is cleared.
    landCloud(pathFromUtf8(list->queuedOpens.back()), "4_6_crop_height", false);
    list->queuedOpens.clear();
    // The same number that is refused as under 1 cm on a metric site: the limit is 0.01 of the
    // project's unit, and the text names that unit.
    s.hcMinor = 0.005f;
    app->analysis.startRunTool("contours");
    EXPECT_EQ(app->shared.statusText(), "Contours: an interval under 0.01 ft -- widen it.");
    s.hcMinor = 1;
    app->analysis.startRunTool("contours");
    EXPECT_NE(app->shared.statusText().find(" and cutting it every 1 ft..."), std::string::npos)
        << app->shared.statusText();
    const std::string feet = finish(app->analysis.terrain.contours, &TerrainTools::finishContours);
    EXPECT_TRUE(std::regex_search(feet, std::regex(R"(Ctrl\+Z undoes\) -- [0-9]+\.[0-9] mi, )"))) << feet;
    std::shared_ptr<const ContourLines> set = app->shared.contours;
    ASSERT_TRUE(set);
    for (const ContourLine& l : set->lines) {
        const double real = double(l.elevation) + set->origin[2];
        EXPECT_NEAR(real, std::round(real), 1e-3) << "every foot, in the file's own numbers";
    }
    // The result line for an empty level changes its unit in both places, the height and the
    // smallest area.
    EXPECT_EQ(waterLevel(0), "Water level: no part of the height grid is lower than 0.00 ft (or every part is smaller "
                             "than 1 ft2)");
}

}  // namespace
}  // namespace zelt
