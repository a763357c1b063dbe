// The Beta tools panel drawn headless from an App without a window: its cards and their order, the start
// buttons' disabled states and reasons, the sliders' words at 0, the last run's note, the water-level button's
// label, the rows that show only with their switch, and the Point size card's shared settings. The frame's text
// (labels, slider values, tooltips) is read back through the library's text log.
#include "app/app.h"
#include "app/analysis/part.h"
#include "ui/property_rows.h"
#include "analysis/analysis_settings.h"
#include "app/analysis/analysis_jobs.h"
#include "app/analysis/analysis_job_records.h"
#include "app/analysis/beta_panel.h"
#include "app/analysis/building_tools.h"
#include "analysis/buildings/job_record.h"
#include "app/analysis/terrain_tools.h"
#include "app/analysis/terrain_job_records.h"
#include "app/analysis/water_tools.h"
#include "app/analysis/water_job_records.h"
#include "app/clouds/list.h"
#include "cloud/loaded_octree.h"
#include "scene/vr_shared.h"
#include "platform/utf8_path.h"
#include "platform/paths.h"
#include "scene/vr_settings_table.h"
#include "support/headless_imgui.h"
#include "support/imgui_items.h"
#include "support/test_paths.h"

#include <gtest/gtest.h>
#include <imgui.h>
#include <imgui_internal.h>

#include <cstdio>
#include <cstdlib>
#include <mutex>

namespace zelt {
namespace {

// Only the points, their classes (all 2) and the file's point count are set; everything else in
// the LoadedOctree keeps its default. That is enough for the panel's counts and button states.
std::shared_ptr<LoadedOctree> cloudOf(std::size_t n)
{
    auto c = std::make_shared<LoadedOctree>();
    c->points.resize(n);
    c->classes.assign(n, 2);
    c->filePoints = n;
    return c;
}

// Each test gets its own App and ImGui context. A frame leaves two things to check: text, read
// with shows(), holds the words that were written, and items holds the widgets by label, for
// finding, hovering and clicking them.
struct BetaPanel : ::testing::Test {
    test::TempDir dir;
    std::unique_ptr<App> app;
    ImGuiContext* ctx = nullptr;
    std::unique_ptr<test::ImGuiItems> items;
    std::string text;  // what the last frame wrote
    void SetUp() override
    {
        // The settings directory is redirected before the App is made, so that nothing the App
        // reads or writes from its construction on touches the user's own settings.
        platform::overrideSettingsDir(dir.path());
        ctx = test::createHeadlessImGui(ImVec2(900, 6000));
        items = std::make_unique<test::ImGuiItems>(ctx);
        app = std::make_unique<App>();
    }
    void TearDown() override
    {
        // Taken down in the reverse order of SetUp: the App and the item record go while the ImGui
        // context they were made under still exists. The settings override is lifted last.
        app.reset();
        items.reset();
        ImGui::DestroyContext(ctx);
        platform::overrideSettingsDir({});
    }
    void open(std::size_t points)
    {
        app->cloudList.addLoadedCloud(cloudOf(points), utf8Of(dir / "site.las"));
        // Index 0 is the cloud just added, as long as a test calls open once on its fresh App.
        app->cloudList.selectCloud(0);
    }
    // Stands in for a selection made by the user: mask, count and generation change together under
    // the selection's mutex. Call open first, because the current cloud is dereferenced, and keep
    // n within its point count, because fill_n does not check the mask's end.
    void selectFirst(std::int32_t n)
    {
        std::lock_guard lock(app->shared.pointSelectionMutex);
        app->shared.pointSelectionMask.assign(app->cloudList.current->points.size(), 0);
        std::fill_n(app->shared.pointSelectionMask.begin(), n, std::uint8_t(1));
        app->shared.selectedPointCount = n;
        ++app->shared.selectionGeneration;
    }
    // The function returned draws the panel and refills text each time it runs, so clicks passed
    // through it update text just as frame() does. It captures this and must not outlive the
    // fixture.
    std::function<void()> panel()
    {
        return [this] {
            ImGui::SetNextWindowPos(ImVec2(0, 0));
            // The window is tall enough to lay out all the cards without scrolling, so a widget
            // far down can be hovered or clicked by its position.
            ImGui::SetNextWindowSize(ImVec2(880, 5900));
            ImGui::Begin("Beta tools");
            // Logged to a memory file: a tooltip's window ends the log (and would clear a buffer log), so the
            // frame's text runs up to and through the first tooltip shown.
            char* buffer = nullptr;
            std::size_t length = 0;
            FILE* log = open_memstream(&buffer, &length);
            // LogBegin only turns logging on and opens no file, so the memory stream is put into
            // LogFile by hand on the next line.
            ImGui::LogBegin(ImGuiLogType_File, -1);
            GImGui->LogFile = log;
            app->betaTools.draw();
            // If a tooltip has already ended the log, the stream is closed by now. Either way it
            // is closed before buffer and length are read, which open_memstream requires, as it
            // sets them only on a flush or close.
            if (GImGui->LogEnabled) ImGui::LogFinish();  // closes the file
            text.assign(buffer, length);
            // open_memstream allocates the buffer with malloc and leaves it to the caller to free.
            std::free(buffer);
            ImGui::End();
        };
    }
    // The default mouse position lies outside the display, so no widget is hovered and no tooltip
    // cuts the text short. Since each draw replaces text, what remains is the second frame's.
    void frame(ImVec2 mouse = ImVec2(-1, -1))
    {
        items->frame(panel(), mouse);
        items->frame(panel(), mouse);  // the second frame has the first one's layout
    }
    // The label's centre comes from a frame already drawn, so a test needs a frame() before its
    // first hover. Afterwards text stops at the tooltip; check cards below it with another frame()
    // or through items.
    void hover(const std::string& label) { frame(items->centre(label)); }
    bool shows(const std::string& s) const { return text.find(s) != std::string::npos; }
};

TEST_F(BetaPanel, TheCardsComeInTheirOrderWithTheConfidenceLegend)
{
    frame();
    std::size_t at = 0;
    for (const char* card : {"Experimental tools -- behaviour may change.", "Point size", "Detect Water",
                             "Water surface and points", "Detect Roads", "Road points (class 11)",
                             "Vegetation Classifier", "Height grid", "Contours", "Water level", "Buildings",
                             "Edge Finder v1"}) {
        // Starting from the previous title makes this a check of order: a card drawn too early is
        // not found here even though its title is in the text.
        const std::size_t next = text.find(card, at);
        ASSERT_NE(next, std::string::npos) << card << " after byte " << at << " in\n" << text;
        at = next + 1;
    }
    for (const char* legend : {"sure -- ground seen rising out of the water", "the scan's edge (nothing seen beyond)",
                               "interpolated, or straight under vegetation / across a crown"})
        EXPECT_TRUE(shows(legend)) << legend;
}

TEST_F(BetaPanel, DetectWaterNeedsTenSelectedPoints)
{
    open(100);
    selectFirst(9);
    frame();
    EXPECT_TRUE(shows("Sample: 9 selected points"));
    hover("Detect water and draw its limits##waterrun");
    EXPECT_TRUE(shows("Select at least 10 points of the water first.")) << text;
    // The status text serves as the trace of a start. It must stay the same after a click with 9
    // points and begin with "Detect water: " after one with 10, so both sides of the limit are
    // covered.
    const std::string before = app->shared.statusText();
    items->click("Detect water and draw its limits##waterrun", panel());
    EXPECT_EQ(app->shared.statusText(), before) << "an off button does not start the run";

    selectFirst(10);
    hover("Detect water and draw its limits##waterrun");
    EXPECT_TRUE(shows("Sample: 10 selected points"));
    EXPECT_FALSE(shows("Select at least 10 points of the water first."));
    items->click("Detect water and draw its limits##waterrun", panel());
    // rfind with position 0 can match only at the very start, so this asks whether the status
    // begins with the prefix.
    EXPECT_EQ(app->shared.statusText().rfind("Detect water: ", 0), 0u) << app->shared.statusText();

    selectFirst(1);
    frame();
    // The singular is the beginning of the plural, so finding it proves nothing until the plural
    // is ruled out too.
    EXPECT_TRUE(shows("Sample: 1 selected point") && !shows("Sample: 1 selected points"));
}

TEST_F(BetaPanel, SlidersShowTheirWordAtZeroAndTheLastRunsValue)
{
    struct Case {
        float tol;
        const char* shown;
    };
    for (const Case& c : {Case{0, "auto"}, Case{0.2f, "0.20 m"}}) {
        app->analysis.settings.waterHeightTol = c.tol;
        app->analysis.settings.waterBridge = 0;
        frame();
        EXPECT_TRUE(shows(std::string("Height tolerance ") + c.shown) || shows(std::string("Height tolerance\t") + c.shown)
                    || shows(c.shown))
            << c.shown << " in\n" << text;
        EXPECT_TRUE(shows("never")) << "a bridge of 0 reads never";
    }
    hover("##watercell");
    EXPECT_FALSE(shows("Last run:")) << "no run yet";
    // Setting the field by hand takes the place of a finished run; the tooltip gains its last
    // sentence from this value alone.
    app->analysis.water.lastCell = 0.15;
    hover("##watercell");
    EXPECT_TRUE(shows("the spacing of the points round the sample. Last run: 0.15 m.")) << text;
}

TEST_F(BetaPanel, WaterLevelButtonAndSwitchedRows)
{
    struct Case {
        float level;
        const char* label;
    };
    // 712.504 is cut to two decimals, 712.50. Plain two-decimal printing would turn -0.004 into
    // -0.00, so the second case holds the label to a zero without its sign.
    for (const Case& c : {Case{712.504f, "Draw the shore (WATER_712.50)##wlrun"}, Case{-0.004f, "Draw the shore (WATER_0.00)##wlrun"}}) {
        app->analysis.settings.wlLevel = c.level;
        // Drops the widgets recorded by earlier frames, so that a label found afterwards was drawn
        // with this case's level. The checks below that a row is absent need it even more.
        items->forget();
        frame();
        EXPECT_TRUE(items->has(c.label)) << c.label;
    }
    // Both cards have a row called "Smooth strength", told apart by the ##hc and ##wl suffixes.
    // Setting the two switches opposite ways shows that each row follows its own.
    app->analysis.settings.hcSmooth = 0;
    app->analysis.settings.wlSmooth = 1;
    items->forget();
    frame();
    EXPECT_FALSE(items->has(ui::propControlId("Smooth strength##hc")));
    EXPECT_TRUE(items->has(ui::propControlId("Smooth strength##wl")));
    // One switch goes off and the other on: without colour matching the intensity and colour
    // tolerance rows must go, while the whole-cloud switch brings in the row for the piece size.
    app->analysis.settings.waterUseColour = false;
    app->analysis.settings.waterWhole = true;
    items->forget();
    frame();
    EXPECT_FALSE(items->has("Match intensity too##waterint"));
    EXPECT_FALSE(items->has("##watercoltol"));
    EXPECT_TRUE(items->has("##waterpiece"));
    EXPECT_TRUE(shows("auto")) << "0 M points per piece reads auto";
}

TEST_F(BetaPanel, WhileAHeightGridRunsTheContourAndWaterLevelButtonsAreOff)
{
    open(100);
    frame();
    EXPECT_TRUE(shows("  Select the height grid (the cloud on HEIGHT)."));
    // The job is only a record filled in by hand, with no worker behind it, so its numbers stand
    // still while the panel is read: 2,500,000 points show as 2.5 M, and the untouched count of
    // points made as 0.0 M.
    app->analysis.terrain.heightGrid = std::make_shared<HeightGridJob>();
    app->analysis.terrain.heightGrid->totalBlocks = 4;
    app->analysis.terrain.heightGrid->blocksDone = 1;
    app->analysis.terrain.heightGrid->pointsRead = 2500000;
    frame();
    EXPECT_TRUE(items->has("Making the height grid...##hgrun"));
    EXPECT_TRUE(shows("Blocks: 1 / 4; 2.5 M points read, 0.0 M made")) << text;
    for (const char* button : {"Make the contours (CONTOURS layers)##hcrun", "Draw the shore (WATER_0.00)##wlrun"}) {
        hover(button);
        EXPECT_TRUE(shows("A run is going on.")) << button;
        const std::string before = app->shared.statusText();
        items->click(button, panel());
        EXPECT_EQ(app->shared.statusText(), before) << button;
    }
    items->click("Cancel##hgcancel", panel());
    // The click only raises a flag. The job stays in place until it is reset below, and in between
    // the button reads "Cancelling...".
    EXPECT_TRUE(app->analysis.terrain.heightGrid->cancel.load());
    frame();
    EXPECT_TRUE(items->has("Cancelling...##hgcancel"));
    app->analysis.terrain.heightGrid.reset();
    hover("Make the contours (CONTOURS layers)##hcrun");
    EXPECT_FALSE(shows("A run is going on."));
    // With the job gone the click reaches the starter. Its message in the status shows that the
    // button is on again, though no run can start from this cloud.
    items->click("Make the contours (CONTOURS layers)##hcrun", panel());
    EXPECT_EQ(app->shared.statusText().rfind("Contours: ", 0), 0u) << "the starter refuses the scan: "
                                                                     << app->shared.statusText();
}

TEST_F(BetaPanel, AWholeCloudWaterRunShowsItsStepItsCountsAndItsCancel)
{
    open(100);
    auto job = std::make_shared<WaterJob>();
    job->whole = true;
    job->progress = std::make_shared<water::WholeProgress>();
    // The panel shows the worker's own sentence word for word, with a line made from the counters
    // under it: 8,400,000 points become 8.4 M.
    job->progress->setText("Reading piece 3 (120 m square, about 4.2 M points)...");
    job->progress->piecesDone = 2, job->progress->waiting = 5, job->progress->pointsRead = 8400000;
    // The test keeps its own pointer to the job, through which it reads the cancel flag after the
    // click.
    app->analysis.water.water = job;
    frame();
    EXPECT_TRUE(items->has("Looking for the water...##waterrun"));
    EXPECT_TRUE(shows("Reading piece 3 (120 m square, about 4.2 M points)...")) << text;
    EXPECT_TRUE(shows("2 pieces done, 5 waiting; 8.4 M points read")) << text;
    hover("Cancel##watercancel");
    EXPECT_TRUE(shows("Stop the run after the piece it is on -- nothing is drawn.")) << text;
    items->click("Cancel##watercancel", panel());
    EXPECT_TRUE(job->progress->cancel.load());
    frame();
    EXPECT_TRUE(items->has("Cancelling...##watercancel"));
    app->analysis.water.water.reset();
}

TEST_F(BetaPanel, PointSizeSwitchAndScaleAreTheSharedSettingsRows)
{
    frame();
    EXPECT_FALSE(items->has(ui::propControlId("Splat scale")));
    items->click("Density-aware point size", panel());
    double on = 0;
    // Reading the value back by its name in the settings table, not from the panel, shows that the
    // card writes the shared setting.
    ASSERT_TRUE(readVrSetting(app->shared, "splatDensity", &on));
    EXPECT_EQ(on, 1);
    frame();
    EXPECT_TRUE(items->has(ui::propControlId("Splat scale")));
    EXPECT_TRUE(shows("1.00x")) << text;
}

TEST_F(BetaPanel, TheVegetationLimitsPullEachOther)
{
    open(100);
    AnalysisSettings& s = app->analysis.settings;
    frame();
    const ImRect low = items->rect("##veglow");
    // A click at nine tenths of the slider's width sets a value near its top. That passes the
    // medium limit, which has to rise with it, because low may not be above medium.
    items->clickAt(ImVec2(low.Min.x + 0.9f * low.GetWidth(), low.GetCenter().y), panel());
    EXPECT_GT(s.vegLowMax, 4.0f);
    EXPECT_EQ(s.vegMedMax, s.vegLowMax) << "medium is pulled up to low";
    const ImRect med = items->rect("##vegmed");
    // One pixel inside the left end gives the slider's minimum, 0.5. Medium is now below low, so
    // this time low has to follow it down.
    items->clickAt(ImVec2(med.Min.x + 1, med.GetCenter().y), panel());
    EXPECT_FLOAT_EQ(s.vegMedMax, 0.5f);
    EXPECT_FLOAT_EQ(s.vegLowMax, 0.5f) << "low is pulled down to medium";
}

TEST_F(BetaPanel, TheBuildingsCardShowsItsRowsByTheirSwitchesAndItsRun)
{
    open(100);
    AnalysisSettings& s = app->analysis.settings;
    // The value is out of range on purpose. Drawing the card writes the limit back into the
    // settings, so 500 becomes 1000 and, below, 3,000,000 becomes 2,000,000.
    s.bld3DMax = 500;
    frame();
    EXPECT_EQ(s.bld3DMax, 1000) << "At most faces is held to 1000 .. 2000000";
    s.bld3DMax = 3000000;
    frame();
    EXPECT_EQ(s.bld3DMax, 2000000);
    EXPECT_TRUE(shows("Trace the buildings (BUILDINGS, BUILDINGS_3D)")) << text;
    for (const char* row : {"Turn walls within", "Roof grid", "At most faces"}) EXPECT_TRUE(shows(row)) << row;
    // With all four switches off, their rows must disappear and the run button must name only the
    // BUILDINGS layer.
    s.bld3D = s.bldSquare = s.bldRoofSplit = s.bldRoofLines = false;
    frame();
    EXPECT_TRUE(shows("Trace the buildings (BUILDINGS layer)")) << text;
    for (const char* row : {"Turn walls within", "Roof grid", "At most faces"}) EXPECT_FALSE(shows(row)) << row;

    auto job = std::make_shared<BuildingJob>();
    app->analysis.buildings.job = job;
    const char* lines[] = {"Building points: blocks 2 / 9; 1.5 M points read", "Tracing the outlines...", "Roofs: tiles 2 / 9",
                           "The ground round each building...", "The 3D models..."};
    // One set of counts serves all five stages. Stage 0 shows them as blocks 2 / 9 with 1.5 M
    // points and stage 2 as tiles 2 / 9; the other three lines have no numbers.
    job->doneCount = 2, job->total = 9, job->pointsRead = 1500000;
    for (int stage = 0; stage < 5; ++stage) {
        job->stage = stage;
        frame();
        EXPECT_TRUE(shows(lines[stage])) << stage << "\n" << text;
    }
    EXPECT_TRUE(shows("Tracing the buildings...")) << text;
    hover("Tracing the buildings...##bldrun");
    EXPECT_TRUE(shows("A run is going on.")) << text;
    hover("Cancel##bldcancel");
    EXPECT_TRUE(shows("Stop -- nothing is drawn.")) << text;
    items->click("Cancel##bldcancel", panel());
    EXPECT_TRUE(job->cancel.load());
    frame();
    EXPECT_TRUE(items->has("Cancelling...##bldcancel"));
    app->analysis.buildings.job.reset();
}

TEST_F(BetaPanel, TheRoadAndVegetationRunsShowTheirProgressAndCancel)
{
    open(100);
    auto roads = std::make_shared<RoadJob>();
    roads->progress = std::make_shared<roads::Progress>();
    // Stage 2 is the one whose line begins with "Roads:", followed by done / total, here 3 / 7.
    roads->progress->stage = 2, roads->progress->done = 3, roads->progress->total = 7, roads->progress->pointsRead = 2500000;
    app->analysis.jobs.roads = roads;
    auto veg = std::make_shared<VegJob>();
    veg->progress = std::make_shared<veg::Progress>();
    veg->progress->done = 4, veg->progress->total = 10, veg->progress->pointsRead = 1200000;
    // Both jobs are in place at once, so one frame has to show each card's own progress and each
    // its own Cancel button.
    app->analysis.jobs.vegetation = veg;
    frame();
    EXPECT_TRUE(shows("Looking for the roads...")) << text;
    EXPECT_TRUE(shows("Roads: 3 / 7; 2.5 M points")) << text;
    EXPECT_TRUE(shows("Classifying the vegetation...")) << text;
    EXPECT_TRUE(shows("Blocks of 100 m: 4 / 10; 1.2 M points read")) << text;
    items->click("Cancel##roadcancel", panel());
    EXPECT_TRUE(roads->progress->cancel.load());
    items->click("Cancel##vegcancel", panel());
    EXPECT_TRUE(veg->progress->cancel.load());
    frame();
    EXPECT_TRUE(items->has("Cancelling...##roadcancel"));
    EXPECT_TRUE(items->has("Cancelling...##vegcancel"));
    app->analysis.jobs.roads.reset();
    app->analysis.jobs.vegetation.reset();

    auto points = std::make_shared<RoadClsJob>();
    points->blocksDone = 1, points->blocksTotal = 6;
    app->analysis.jobs.roadPoints = points;
    frame();
    EXPECT_TRUE(shows("Classifying the road's points...")) << text;
    EXPECT_TRUE(shows("Reading along the roads: 1 / 6 blocks of 64 m")) << text;
    items->click("Cancel##roadclscancel", panel());
    // This job carries its cancel flag itself, while the road and vegetation jobs above keep
    // theirs in the progress record they share.
    EXPECT_TRUE(points->cancel.load());
    app->analysis.jobs.roadPoints.reset();
}

TEST_F(BetaPanel, TheEdgeFinderNeedsARunningVrSession)
{
    VrShared& shared = app->shared;
    frame();
    EXPECT_FALSE(items->has("Auto-run all steps + commit"));
    items->click("Use Edge Finder v1", panel());
    ASSERT_EQ(shared.betaEdgeFinder.load(), 1);
    frame();
    EXPECT_TRUE(shows("Needs a running VR session.")) << text;
    // A button that is on would raise one of these request counters. Taking them before the clicks
    // and comparing afterwards shows that, without a VR session, the clicks do nothing.
    const std::uint64_t autoRuns = shared.autoEdgeRequests.load(), steps = shared.edgeStepRequests.load();
    for (const char* button : {"Auto-run all steps + commit", "2  Project slab onto work plane", "Commit edges as CAD lines"})
        items->click(button, panel());
    EXPECT_EQ(shared.autoEdgeRequests.load(), autoRuns) << "every button is off";
    EXPECT_EQ(shared.edgeStepRequests.load(), steps);
    EXPECT_TRUE(shows("Shape size")) << text;
    shared.betaEdgeAlgo = 2;
    frame();
    EXPECT_FALSE(shows("Shape size")) << "hidden for the concave hull";

    // The count is taken just before switching off, so the check for one more catches a missing
    // request as well as a repeated one.
    const std::uint64_t clears = shared.edgeClearRequests.load();
    items->click("Use Edge Finder v1", panel());
    EXPECT_EQ(shared.betaEdgeFinder.load(), 0);
    EXPECT_EQ(shared.edgeClearRequests.load(), clears + 1) << "switching it off clears the projection once";
}

}  // namespace
}  // namespace zelt
