// Water detection started as the panel's button starts it (WaterTools::detectWater) on a generated lake held
// in memory, landed by its finisher into a real drawing: the WATER lines and their colours, the summary, one undo
// step, a second run merged with the first, a locked WATER layer, a cloud changed during the run, the refusals,
// old lines whose ids an undo gave to other entities, and a surface whose threads the system refuses.
#include "app/analysis/part.h"
#include "app/app_fixture.h"
#include "app/clouds/list.h"
#include "analysis/analysis_settings.h"
#include "app/analysis/water_tools.h"
#include "app/analysis/water_job_records.h"
#include "app/document/document.h"
#include "app/drafting/command_host.h"
#include "cad/cad_console.h"
#include "cloud/loaded_octree.h"
#include "scene/vr_shared.h"
#include "analysis/output_layers.h"
#include "analysis/water_colours.h"
#include "platform/utf8_path.h"
#include "core/thread_start.h"
#include "scene/layer_table.h"
#include "scene/undo_stack.h"
#include "platform/process_cpus.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstring>
#include <regex>
#include <set>
#include <thread>

namespace zelt {
namespace {

// The lake's points are floats counted from this corner, which goes into cloudMin, while drawn
// lines and the levels on the status line are in world coordinates. Water at local height 10
// therefore reads as 710.00 m, and a test that compares points with lines has to add or subtract
// the origin first.
constexpr double kOriginX = 500000, kOriginY = 4000000, kOriginZ = 700;

// A lake of radius 15 m at (40, 40) with an island of radius 5 m at its middle, the water 0.5 m below the shore
// ground, every 0.25 m; returns the index of a point on the water.
// `perMetre` points along each metre (a dense lake is read on several threads).
std::shared_ptr<LoadedOctree> lakeCloud(int perMetre = 4)
{
    // The default of 4 per metre gives 320 x 320 = 102,400 points; 8 per metre gives 640 x 640 =
    // 409,600. Points are pushed row by row from the south, so a lower index is never further
    // north.
    auto c = std::make_shared<LoadedOctree>();
    const double step = 1.0 / perMetre;
    for (int j = 0; j < 80 * perMetre; ++j)
        for (int i = 0; i < 80 * perMetre; ++i) {
            // Half a step of offset puts each point at the middle of its cell: at a step of 0.25 m
            // the coordinates run from 0.125 to 79.875.
            const double x = step / 2 + step * i, y = step / 2 + step * j;
            const double r = std::hypot(x - 40, y - 40);
            const bool water = r < 15 && r > 5;
            OctPoint p;
            // The island and the first metre of bank are flat at 10.5, because the max clamps the
            // slope to zero up to r = 16. Beyond that the ground climbs 0.2 m per metre, so r = 26
            // lies at 12.5.
            p.x = float(x), p.y = float(y), p.z = float(water ? 10.0 : 10.5 + std::max(0.0, r - 16) * 0.2);
            if (water) p.r = 40, p.g = 80, p.b = 160;
            else p.r = 150, p.g = 120, p.b = 60;
            p.a = 100;
            c->points.push_back(p);
            c->classes.push_back(water ? 9 : 2);
        }
    // The file's count equals the points held, so this cloud counts as loaded whole; the test that
    // ticks the whole-cloud setting starts from that.
    c->filePoints = c->points.size();
    c->cloudMin[0] = kOriginX, c->cloudMin[1] = kOriginY, c->cloudMin[2] = kOriginZ;
    return c;
}

// The tests act as the window's frame loop would: a start method puts a job in its slot of the
// water tools, the job raises `done` on its own thread, and nothing reaches the drawing, the
// surfaces or the selection until the test calls the matching finisher.
struct WaterToolsOfApp : test::AppFixture {
    std::shared_ptr<LoadedOctree> lake;
    void SetUp() override
    {
        AppFixture::SetUp();
        // The fixture keeps its own pointer to the cloud it gives to the list, so tests can alter
        // points in place. A test that adds another cloud finds it at index 1.
        lake = lakeCloud();
        list->addLoadedCloud(lake, utf8Of(dir / "lake.las"));
        list->selectCloud(0);
    }
    // Selects n points on the water, the first of them in the south-west of the lake.
    void selectWater(int n)
    {
        // The mask runs parallel to the points, one entry for each, so it is sized from `lake`;
        // that must be the cloud currently selected in the list.
        std::lock_guard lock(app->shared.pointSelectionMutex);
        app->shared.pointSelectionMask.assign(lake->points.size(), 0);
        int taken = 0;
        for (std::size_t i = 0; i < lake->points.size() && taken < n; ++i) {
            const OctPoint& p = lake->points[i];
            // The disc lies 8.5 to 11.5 m from the lake's middle, wholly on the ring of water
            // between 5 and 15. At 16 points a square metre it holds about 113 points, which
            // bounds n for the default cloud. A point whose x is NaN fails the comparison and is
            // passed over.
            if (std::hypot(p.x - 30.0, p.y - 40.0) < 1.5) app->shared.pointSelectionMask[i] = 1, ++taken;
        }
        // The count is what was really taken, which is less than n when the disc runs out of
        // points.
        app->shared.selectedPointCount = taken;
        ++app->shared.selectionGeneration;
    }
    std::string run()
    {
        app->analysis.water.detectWater();
        // The finisher empties the slot, so a copy of the pointer keeps the job alive for the
        // wait. An empty slot after the start means a refusal, whose sentence is already on the
        // status line.
        const std::shared_ptr<WaterJob> job = app->analysis.water.water;
        if (!job) return app->shared.statusText();
        // The wait is bounded at 24000 x 5 ms = 120 s, so a job that hangs fails the test and does
        // not block the whole suite.
        for (int i = 0; i < 24000 && !job->done.load(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(5));
        EXPECT_TRUE(job->done.load());
        app->analysis.water.finishWater();
        EXPECT_FALSE(app->analysis.water.water) << "the finisher empties the slot";
        return app->shared.statusText();
    }
    // End points are copied by value, so the list stays usable after the state lock is released
    // and after an undo replaces the drawing.
    struct WaterLine {
        std::array<double, 3> a, b;
        draw::Rgba colour;
        bool byLayer;
    };
    std::vector<WaterLine> waterLines()
    {
        std::vector<WaterLine> out;
        std::lock_guard lock(app->shared.stateMutex);
        const draw::Drawing& d = app->shared.drawing;
        for (const draw::Entity& e : d.entities) {
            // The comparison is bounded by the size of the name field, so it cannot read past it,
            // and it matches the whole name: a layer called WATER2 would not count.
            if (e.k != draw::KindLine || std::strncmp(e.li, "WATER", sizeof e.li) != 0) continue;
            const draw::DrawPoint* a = d.findPoint(e.pts[0]);
            const draw::DrawPoint* b = d.findPoint(e.pts[1]);
            out.push_back({{a->p.x, a->p.y, a->p.z}, {b->p.x, b->p.y, b->p.z}, e.rgba, (e.f & draw::kEntityColourByLayer) != 0});
        }
        return out;
    }
};

TEST_F(WaterToolsOfApp, TheLakesShoreAndIslandLandOnWaterColouredByConfidenceWithOneUndoStep)
{
    selectWater(50);
    const std::string status = run();
    // The groups capture the line count, the area, the cell size and the millions of water points,
    // in that order; the checks below use the first three.
    const std::regex summary(
        R"(Detect water: 1 shore line, 1 island, (\d+) lines on WATER \(Ctrl\+Z undoes\) -- level 710\.00 m, (\d+) m2 of )"
        R"(water; height tolerance 0\.10 m, cell (\d\.\d\d) m; 50 sample points, (\d+\.\d) M water points \(\d+\.\d s\); )"
        R"(from lake\.las)");
    std::smatch m;
    ASSERT_TRUE(std::regex_match(status, m, summary)) << status;
    const std::vector<WaterLine> lines = waterLines();
    EXPECT_EQ(std::to_string(lines.size()), m[1].str());
    const double area = std::stod(m[2].str());
    // The ring's true area is pi x (225 - 25), about 628 m2, and the 6 % allowance is about 38 m2
    // for a shore traced in cells.
    EXPECT_NEAR(area, M_PI * (15 * 15 - 5 * 5), 0.06 * M_PI * 200) << "the water between the shore and the island";
    std::set<std::array<std::uint8_t, 4>> allowed;
    for (float c : {1.0f, 0.6f, 0.3f, 0.15f}) allowed.insert(water::confidenceColour(c));
    std::size_t green = 0;
    for (const WaterLine& l : lines) {
        EXPECT_FALSE(l.byLayer) << "new shore is coloured by confidence, not by its layer";
        EXPECT_NEAR(l.a[2], kOriginZ + 10, 0.02) << "drawn at the water's level, in world coordinates";
        // The distance is taken from the lake's middle in local metres, so each line's first end
        // must lie within 1 m of either the shore at 15 or the island's edge at 5.
        const double r = std::hypot(l.a[0] - kOriginX - 40, l.a[1] - kOriginY - 40);
        EXPECT_TRUE(std::fabs(r - 15) < 1.0 || std::fabs(r - 5) < 1.0) << r;
        green += l.colour == water::confidenceColour(1.0f) ? 1 : 0;
    }
    // Doubling the count asks for more than half the lines without an integer division that would
    // round.
    EXPECT_GT(green * 2, lines.size()) << "ground rising out of the water all round: sure, green";
    // The summary prints the cell to two decimals, so it may differ from the stored value by up to
    // 0.005; the tolerance sits just above that.
    EXPECT_NEAR(app->analysis.water.lastCell, std::stod(m[3].str()), 0.0051);
    EXPECT_NEAR(app->analysis.water.lastHeightTol, 0.1, 1e-12);

    // A second run over the same water replaces the first run's shore and joins nothing new.
    const std::string again = run();
    EXPECT_NE(again.find("; merged with the shore drawn before ("), std::string::npos) << again;
    EXPECT_EQ(waterLines().size(), lines.size()) << "replaced, not piled on";
    app->commands.undoRedo(true);
    EXPECT_EQ(waterLines().size(), lines.size()) << "one Ctrl+Z brings back the first run's lines";
    // Each run is a step of its own: the first undo swapped the merged shore for the first run's
    // lines, and this one returns to the empty drawing.
    app->commands.undoRedo(true);
    EXPECT_TRUE(waterLines().empty());
}

TEST_F(WaterToolsOfApp, TheWaterLimitsBecomeASurfaceOnWaterWithOneUndoStep)
{
    // The comma operator runs the tool first and only then reads the status, so the sentence
    // compared is the one this call wrote.
    EXPECT_EQ((app->analysis.water.makeWaterSurface(), app->shared.statusText()),
              "Water surface: no limits -- detect the water first (its lines on WATER), or select the lines to use");
    selectWater(50);
    run();
    {  // one selected segment bounds nothing, and is never topped up from WATER
        // The edit mutex is taken before the state mutex, here and in the block that clears the
        // selection; keep one order, since two threads taking them in opposite orders can
        // deadlock.
        std::lock_guard edit(app->shared.editMutex);
        std::lock_guard state(app->shared.stateMutex);
        app->shared.selectedLines = {0};
    }
    app->analysis.water.makeWaterSurface();
    EXPECT_EQ(app->shared.statusText(),
              "Water surface: no limits -- detect the water first (its lines on WATER), or select the lines to use");
    {
        std::lock_guard edit(app->shared.editMutex);
        std::lock_guard state(app->shared.stateMutex);
        // Selected lines take precedence over the WATER layer, so leaving the single segment
        // selected would have the next call refused again.
        app->shared.selectedLines.clear();
    }
    app->analysis.settings.waterSurfSpacing = 0.5f;
    app->analysis.water.makeWaterSurface();
    const std::shared_ptr<WaterSurfJob> job = app->analysis.water.surface;
    ASSERT_TRUE(job) << app->shared.statusText();
    // Finding the text at position 0 is a prefix test; the rest of the sentence is left open.
    EXPECT_EQ(app->shared.statusText().rfind("Water surface: meshing inside ", 0), 0u);
    while (!job->done.load()) std::this_thread::yield();
    app->analysis.water.finishWaterSurface();
    const std::string status = app->shared.statusText();
    const std::regex summary(R"(Water surface: \d+ points, \d+ triangles, (\d+) m2 at 0\.50 m spacing, level 710\.00 to )"
                             R"(710\.00 m, from \d+ WATER lines \(\d+\.\d s; Ctrl\+Z undoes\))");
    std::smatch m;
    ASSERT_TRUE(std::regex_match(status, m, summary)) << status;
    EXPECT_NEAR(std::stod(m[1].str()), M_PI * (15 * 15 - 5 * 5), 0.06 * M_PI * 200);
    {
        // The block releases this lock before the undo below, which changes the same list of
        // surfaces.
        std::lock_guard lock(app->shared.surfacesMutex);
        ASSERT_EQ(app->shared.surfaces.size(), 1u);
        const Surface3d& s = app->shared.surfaces[0];
        EXPECT_EQ(s.name, "Water surface");
        EXPECT_EQ(s.rgba, kWaterOutput.colour);
        EXPECT_FALSE(s.boundaryEdges.empty());
        EXPECT_EQ(s.baseVertices.size(), s.vertices.size());
    }
    app->commands.undoRedo(true);
    std::lock_guard lock(app->shared.surfacesMutex);
    EXPECT_TRUE(app->shared.surfaces.empty()) << "Ctrl+Z takes the surface away";
}

TEST_F(WaterToolsOfApp, ASurfaceWhoseThreadsTheSystemRefusesSaysWhyAndLandsNothing)
{
    // With one processor the meshing stays on the job's own thread, no further start is asked for,
    // and there would be nothing to refuse.
    if (zelt::platform::cpusThisProcessMayRunOn() < 2)
        GTEST_SKIP() << "one hardware thread: the meshing starts no workers";
    selectWater(50);
    run();
    // About 628 m2 of water at 0.2 m spacing is some 15,700 grid points, against about 2,500 at
    // 0.5 m.
    app->analysis.settings.waterSurfSpacing = 0.2f;  // enough grid points to mesh on several threads
    const std::size_t undoBefore = app->document.history.undoStack.size();
    {
        // The job's own thread starts; every one the meshing asks for is refused.
        ThreadStartFailureScope refused(2, 0);
        app->analysis.water.makeWaterSurface();
        const std::shared_ptr<WaterSurfJob> job = app->analysis.water.surface;
        ASSERT_TRUE(job) << app->shared.statusText();
        while (!job->done.load()) std::this_thread::yield();
        // Two or more calls prove that the meshing did ask for a worker, so the failure checked
        // below comes from the refusal.
        EXPECT_GE(threadStartCalls(), 2u);
    }
    app->analysis.water.finishWaterSurface();
    // The last words are the system's own text for EAGAIN as Linux gives it, so this comparison
    // depends on the platform's wording.
    EXPECT_EQ(app->shared.statusText(), "Water surface: the surface failed: the system could not start another thread: "
                                        "Resource temporarily unavailable");
    {
        std::lock_guard lock(app->shared.surfacesMutex);
        EXPECT_TRUE(app->shared.surfaces.empty());
    }
    EXPECT_EQ(app->document.history.undoStack.size(), undoBefore);

    // The next one is made.
    app->analysis.water.makeWaterSurface();
    const std::shared_ptr<WaterSurfJob> job = app->analysis.water.surface;
    ASSERT_TRUE(job) << app->shared.statusText();
    while (!job->done.load()) std::this_thread::yield();
    app->analysis.water.finishWaterSurface();
    EXPECT_EQ(app->shared.statusText().rfind("Water surface: ", 0), 0u);
    std::lock_guard lock(app->shared.surfacesMutex);
    EXPECT_EQ(app->shared.surfaces.size(), 1u) << app->shared.statusText();
}

TEST_F(WaterToolsOfApp, ADetectionWhoseThreadsTheSystemRefusesSaysWhyAndDrawsNothing)
{
    if (zelt::platform::cpusThisProcessMayRunOn() < 2)
        GTEST_SKIP() << "one hardware thread: the detection starts no workers";
    // The member is replaced, not just a local, because selectWater and the mask's size follow
    // `lake`; the new cloud is then selected so that both speak of the same points.
    lake = lakeCloud(8);
    list->addLoadedCloud(lake, utf8Of(dir / "dense lake.las"));
    list->selectCloud(1);
    selectWater(50);
    const std::size_t undoBefore = app->document.history.undoStack.size();
    std::string status;
    {
        // The job's own thread starts; every one the detection asks for is refused.
        ThreadStartFailureScope refused(2, 0);
        // The start, the wait and the landing all happen inside the scope, so the status is kept
        // in a variable declared outside it.
        status = run();
        EXPECT_GE(threadStartCalls(), 2u);
    }
    EXPECT_NE(status.find("the system could not start another thread"), std::string::npos) << status;
    EXPECT_TRUE(waterLines().empty());
    EXPECT_EQ(app->document.history.undoStack.size(), undoBefore);
    // The next one runs.
    status = run();
    EXPECT_FALSE(waterLines().empty()) << status;
}

TEST_F(WaterToolsOfApp, SelectWaterPointsTakesThePointsInsideTheShoreWithinTheBand)
{
    // Value 2 asks for the WATER surfaces, and none exists yet; value 1, set below, asks for the
    // WATER lines.
    app->analysis.settings.waterSelUse = 2;
    app->analysis.water.selectWaterPoints();
    EXPECT_EQ(app->shared.statusText(), "Select water points: no WATER surface -- make one from the water limits first, "
                                        "or select the surfaces to use");
    app->analysis.settings.waterSelUse = 1;
    selectWater(50);
    run();
    // The points inside the drawn rings (even-odd over the WATER lines) and within the band round 10 m.
    const std::vector<WaterLine> lines = waterLines();
    std::size_t expected = 0;
    // The expected count is worked out here independently of the tool. A ray towards +x flips `in`
    // at each line crossed: from local (30, 40) it meets the island at 35 and 45 and the shore at
    // 55, three flips, inside; from the middle (40, 40) it meets 45 and 55, two flips, outside.
    // The half-open test on y counts a shared corner once and skips level lines, so the division
    // is never by zero.
    for (const OctPoint& p : lake->points) {
        const double x = p.x + kOriginX, y = p.y + kOriginY;
        bool in = false;
        for (const WaterLine& l : lines)
            if ((y < l.a[1]) != (y < l.b[1]) && x < l.a[0] + (y - l.a[1]) * (l.b[0] - l.a[0]) / (l.b[1] - l.a[1])) in = !in;
        // The band runs from 9.0 to 10.3 in local heights, which takes water at 10.0 and leaves
        // out ground at 10.5, even where a traced line strays over the bank.
        expected += in && p.z >= 10 - 1.0 && p.z <= 10 + 0.3 ? 1 : 0;
    }
    // The full ring holds about 628 x 16 = 10,050 points; this floor keeps the comparison from
    // passing on two counts that are both near zero.
    ASSERT_GT(expected, 9000u);
    app->analysis.water.selectWaterPoints();
    const std::shared_ptr<WaterSelJob> job = app->analysis.water.select;
    ASSERT_TRUE(job) << app->shared.statusText();
    EXPECT_EQ(app->shared.statusText(), "Select water points: looking through 0.1 M points on the WATER lines...");
    while (!job->done.load()) std::this_thread::yield();
    app->analysis.water.finishWaterSelect();
    const std::string status = app->shared.statusText();
    std::smatch m;
    ASSERT_TRUE(std::regex_match(status, m, std::regex(R"(Select water points: (\d+) points selected on the WATER lines, )"
                                                       R"(from 1\.00 m under to 0\.30 m over the water \(\d+\.\d s\))")))
        << status;
    const double selected = std::stod(m[1].str());
    // Half a per cent, about 50 points, allows for points lying almost on a line, where rounding
    // may settle the side differently.
    EXPECT_NEAR(selected, double(expected), 0.005 * double(expected));
    std::lock_guard lock(app->shared.pointSelectionMutex);
    EXPECT_EQ(app->shared.selectedPointCount, std::int32_t(selected));
    // The mask and the stored count are separate data, so they are checked against each other as
    // well as against the status line.
    EXPECT_EQ(std::size_t(std::count(app->shared.pointSelectionMask.begin(), app->shared.pointSelectionMask.end(), 1)),
              std::size_t(selected));
}

// Each thread a selection asks for (the job's own, the band's shares of a cloud of several hundred thousand
// points), refused in turn as a system out of threads refuses it: the job's own ends the start with a sentence
// and selects nothing; a refused share is taken on the job's thread, so the selection is the whole one.
TEST_F(WaterToolsOfApp, EachThreadOfASelectionTheSystemRefusesSaysSoOrSelectsAllTheSamePoints)
{
    app->analysis.settings.waterSelUse = 1;
    selectWater(50);
    run();
    ASSERT_FALSE(waterLines().empty());
    // Ground far from the lake makes the cloud large enough to be shared out; none of it lies in the band.
    for (int i = 0; i < 300000; ++i) {
        OctPoint p;
        // These points fill x 200 to 699 and y 200 to 799 at height 30, outside both the shore and
        // the band, so the cloud grows to 402,400 points while the right answer stays the same.
        p.x = float(200 + i % 500), p.y = float(200 + i / 500), p.z = 30;
        lake->points.push_back(p);
    }
    // Returns -1 when no job was started, which keeps a refused start apart from a selection that
    // ran and found 0 points.
    auto select = [&]() -> std::int32_t {
        {
            // The previous result is wiped before each run; otherwise a run that landed nothing
            // would hand back the last count and pass.
            std::lock_guard lock(app->shared.pointSelectionMutex);
            app->shared.pointSelectionMask.clear();
            app->shared.selectedPointCount = 0;
        }
        app->analysis.water.selectWaterPoints();
        const std::shared_ptr<WaterSelJob> job = app->analysis.water.select;
        if (!job) return -1;
        while (!job->done.load()) std::this_thread::yield();
        app->analysis.water.finishWaterSelect();
        std::lock_guard lock(app->shared.pointSelectionMutex);
        return app->shared.selectedPointCount;
    };
    clearThreadStartFailures();  // counts the starts of a whole selection
    const std::int32_t whole = select();
    ASSERT_GT(whole, 9000) << app->shared.statusText();
    const unsigned starts = threadStartCalls();
    if (starts < 2) GTEST_SKIP() << "too few hardware threads for the band to be shared out";
    // Starts are numbered from 1, and the first is the job's own thread, so it ends differently
    // from the shares that follow.
    for (unsigned refused = 1; refused <= starts; ++refused) {
        std::int32_t selected = 0;
        {
            ThreadStartFailureScope scope(refused);
            selected = select();
        }
        const std::string status = app->shared.statusText();
        if (refused == 1) {
            EXPECT_EQ(selected, -1);
            EXPECT_EQ(status.rfind("Select water points: the job could not start: ", 0), 0u) << status;
            std::lock_guard lock(app->shared.pointSelectionMutex);
            EXPECT_EQ(app->shared.selectedPointCount, 0) << "nothing is selected";
        } else {
            EXPECT_EQ(selected, whole) << "share " << refused - 1 << " of " << starts - 1 << ": " << status;
        }
    }
}

TEST_F(WaterToolsOfApp, ASelectionOverACloudThatChangedIsDropped)
{
    selectWater(50);
    run();
    app->analysis.water.selectWaterPoints();
    const std::shared_ptr<WaterSelJob> job = app->analysis.water.select;
    ASSERT_TRUE(job);
    // The second cloud has exactly as many points as the first, so comparing sizes could not
    // reveal the change; the finisher has to recognise the cloud in some other way.
    list->addLoadedCloud(lakeCloud(), utf8Of(dir / "other.las"));  // another cloud selected meanwhile
    list->selectCloud(1);
    while (!job->done.load()) std::this_thread::yield();
    app->analysis.water.finishWaterSelect();
    EXPECT_EQ(app->shared.statusText(), "Select water points: the cloud changed while it ran (another cloud selected, or "
                                        "the region moved) -- nothing was selected; run it again");
}

TEST_F(WaterToolsOfApp, ALockedWaterLayerOrAChangedCloudDrawsNothing)
{
    selectWater(50);
    {
        app->analysis.water.detectWater();
        ASSERT_TRUE(app->analysis.water.water);
        // The layer may not exist before the first landing, so it is found or added, and this is
        // done before the layers mutex is taken. The lock comes after the start, so it is the
        // finisher that must respect it.
        const int index = list->findOrAddLayer("WATER", kWaterOutput.colour);
        std::lock_guard lock(app->shared.layersMutex);
        app->shared.layers[std::size_t(index)].locked = 1;
    }
    const std::shared_ptr<WaterJob> job = app->analysis.water.water;
    while (!job->done.load()) std::this_thread::yield();
    app->analysis.water.finishWater();
    EXPECT_EQ(app->shared.statusText(), kWaterLockedText);
    EXPECT_TRUE(waterLines().empty());
    {
        std::lock_guard lock(app->shared.layersMutex);
        for (auto& l : app->shared.layers) l.locked = 0;
    }
    app->analysis.water.detectWater();
    ASSERT_TRUE(app->analysis.water.water) << "the next run is allowed at once";
    // Raising the generation is enough to stand for an edit; no point really moves, so the
    // finisher's decision rests on the counter.
    app->shared.pointsGeneration.fetch_add(1);  // points deleted or moved while it runs
    const std::shared_ptr<WaterJob> second = app->analysis.water.water;
    while (!second->done.load()) std::this_thread::yield();
    app->analysis.water.finishWater();
    EXPECT_EQ(app->shared.statusText(), "Detect water: the cloud changed while it ran -- nothing was drawn; run it again.");
    EXPECT_TRUE(waterLines().empty());
}

TEST_F(WaterToolsOfApp, TheStarterRefusesWithItsSentences)
{
    // Ten is the least the starter accepts, so losing a single point is enough to bring the
    // refusal.
    selectWater(10);
    {
        std::lock_guard lock(app->shared.pointSelectionMutex);
        for (std::size_t i = 0; i < lake->points.size(); ++i)
            if (app->shared.pointSelectionMask[i]) {
                // The mask and the selected count still say 10, so the refusal shows that the
                // starter looks at the coordinates and leaves out points that are NaN.
                lake->points[i].x = std::nanf("");  // deleted after it was selected
                break;
            }
    }
    EXPECT_EQ(run(), "Detect water: select at least 10 points of the water first (they are the sample)");
    // The selection is made afresh and passes over the NaN point, giving 12 usable ones; three
    // moved to x = 90, beyond the region's edge at 80, leave 9 inside, one too few.
    selectWater(12);
    lake->region.active = true;  // a full-detail region holding 9 of the 12
    lake->region.min[0] = 0, lake->region.min[1] = 0, lake->region.max[0] = 80, lake->region.max[1] = 80;
    {
        std::lock_guard lock(app->shared.pointSelectionMutex);
        int moved = 0;
        for (std::size_t i = 0; i < lake->points.size() && moved < 3; ++i)
            if (app->shared.pointSelectionMask[i] && !std::isnan(lake->points[i].x)) lake->points[i].x = 90, ++moved;
    }
    EXPECT_EQ(run(), "Detect water: select at least 10 points of the water INSIDE the full-detail region (only its "
                     "points are searched)");
    lake->region.active = false;
    selectWater(20);
    app->analysis.water.detectWater();
    ASSERT_TRUE(app->analysis.water.water);
    // The refused second start leaves the first job in its slot, so that job is still waited for
    // and landed below.
    app->analysis.water.detectWater();
    EXPECT_EQ(app->shared.statusText(), "Detect water: a search is running");
    while (!app->analysis.water.water->done.load()) std::this_thread::yield();
    app->analysis.water.finishWater();
    app->cloudList.current.reset();
    EXPECT_EQ(run(), "Detect water: no point cloud is loaded");
}

TEST_F(WaterToolsOfApp, ACloudLoadedWholeIsSearchedInMemoryEvenWithWholePointCloudTicked)
{
    app->analysis.settings.waterWhole = true;
    app->analysis.settings.waterCell = std::nanf("");  // from a damaged project: the default (auto) is used
    selectWater(50);
    EXPECT_EQ(run().rfind("Detect water: 1 shore line, 1 island, ", 0), 0u) << app->shared.statusText();
}

TEST_F(WaterToolsOfApp, AnOldIdNowHeldByAnotherEntityIsNotRemoved)
{
    OldWaterLines old;
    std::uint32_t waterId = 0, userId = 0;
    // The undo step is recorded from this picture, so it has to be taken before the line is added.
    const std::shared_ptr<const draw::Drawing> before = app->shared.snapshotDrawing();
    app->shared.editDrawing([&](draw::Drawing& d) {
        waterId = d.addLine(d.createPoint({0, 0, 1}, "WATER"), d.createPoint({5, 0, 1}, "WATER"), "WATER");
        return true;
    });
    recordDrawingUndo(app->shared, app->document.history, before);
    app->shared.editDrawing([&](draw::Drawing& d) {
        WaterTools::collectWaterLines(d, old);
        // Returning false tells editDrawing that nothing changed; this call only reads the lines
        // into `old`.
        return false;
    });
    app->commands.undoRedo(true);  // the drawing comes back with its id counter from before the WATER line
    app->shared.editDrawing([&](draw::Drawing& d) {
        userId = d.addLine(d.createPoint({0, 0, 1}, "WATER"), d.createPoint({5, 0, 1}, "WATER"), "WATER");
        return true;
    });
    ASSERT_EQ(userId, waterId) << "the user's new line has the old line's id";
    {
        std::lock_guard lock(app->shared.stateMutex);  // and it was moved since: not the line collected
        draw::Drawing& d = app->shared.drawing;
        // The collected line ended at x = 5 and this one ends at 6, so the same id no longer means
        // the same line, and removing by id alone would delete the user's work.
        d.findPoint(d.findEntity(userId)->pts[1])->p.x = 6;
    }
    ASSERT_EQ(old.ids.size(), 1u);
    // Starting from 9 shows that the commit itself writes the 0 expected below.
    std::size_t removed = 9;
    WaterSegment s;
    // The new segment lies at y = 1, clear of the user's line at y = 0, so adding it gives no
    // reason to touch that line.
    s.a = {0, 1, 1}, s.b = {5, 1, 1}, s.confidence = 1;
    EXPECT_EQ(app->analysis.water.commitWaterShore({s}, old, &removed), 1u);
    EXPECT_EQ(removed, 0u);
    std::lock_guard lock(app->shared.stateMutex);
    EXPECT_NE(app->shared.drawing.findEntity(waterId), nullptr) << "the user's line keeps its place";
}

}  // namespace
}  // namespace zelt
