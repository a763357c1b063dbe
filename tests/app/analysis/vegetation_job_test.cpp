// The Vegetation Classifier started as the assistant's run-tool starts it (App::startRunTool), landed by its
// finisher: a generated site with a tree, a bush and grass classified in memory and from disk (a cloud loaded in
// part, through its edit journal), the starter's refusals in their order, and the finisher's checks that the
// cloud is still the one the run read.
#include "app/analysis/part.h"
#include "app/analysis/plant_crown.h"
#include "app/analysis/analysis_jobs.h"
#include "app/analysis/analysis_job_records.h"
#include "app/clouds/full_detail/part.h"
#include "app/shell/frame_loop.h"
#include "app/vr/bridge.h"
#include "cloud/cloud_loader.h"
#include "cloud/loaded_octree.h"
#include "scene/vr_shared.h"
#include "app/analysis/run_tools.h"
#include "app/app_fixture.h"
#include "app/clouds/list.h"
#include "app/las_check.h"
#include "cloud/edit_journal.h"
#include "cloud/formats/las_writer.h"
#include "cloud/octree/octree_builder.h"
#include "cloud/octree/octree_load.h"
#include "cloud/octree/octree_paths.h"
#include "platform/utf8_path.h"
#include "ui/property_rows.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <functional>
#include <map>
#include <thread>

namespace zelt {
namespace {

namespace fs = std::filesystem;

// The site's points in its order: Ground every 0.5 m; a 12 m tree (class 3 now), a 2 m bush (class 5 now) and
// a grass patch (class 4 now), so every vegetation point changes class.
struct Site {
    // The Ground comes first in this order, then the tree, the bush and the grass.
    std::vector<LasPointIn> points;
    // Counted while the points are made. The tests build their expected histograms and percentages
    // from these counters instead of fixed numbers.
    std::uint64_t tree = 0, bush = 0, grass = 0;
    // Takes coordinates local to the site and shifts them to large map-like ones: local (15, 20,
    // 0) is stored as (300015, 5000020, 200).
    void add(double x, double y, double z, std::uint8_t cls)
    {
        LasPointIn p;
        p.x = 300000 + x, p.y = 5000000 + y, p.z = 200 + z;
        p.classification = cls;
        points.push_back(p);
    }
    // The counter is passed by reference, so the number of points plantCrown reports goes straight
    // into tree or bush while the lambda appends the points themselves.
    void crown(double cx, double cy, double r, double bottom, double top, std::uint8_t cls, std::uint64_t& n)
    {
        n += test::plantCrown(cx, cy, r, bottom, top, [&](double x, double y, double z) { add(x, y, z, cls); });
    }
    Site()
    {
        // 0.5 is exact in binary, so both end values are reached: 121 by 81 steps give 9801 Ground
        // points.
        for (double x = 0; x <= 60; x += 0.5)
            for (double y = 0; y <= 40; y += 0.5) add(x, y, 0, 2);
        crown(15, 20, 3, 0.1, 12, 3, tree);
        crown(40, 20, 1, 0.1, 2, 5, bush);
        // 0.2 is not exact in binary, so whether the last step reaches 52 or 7 depends on
        // rounding. The grass is therefore counted point by point, not calculated.
        for (double x = 50; x <= 52; x += 0.2)
            for (double y = 5; y <= 7; y += 0.2) add(x, y, 0.4, 4), ++grass;
    }
    std::uint64_t vegetation() const { return tree + bush + grass; }
};

// Gives each test its own LAS file of the site and an octree built from it. A test then goes
// through load(), start() and finish(), and can change the cloud between the last two.
struct VegetationOfApp : test::AppFixture {
    Site site;
    fs::path las;
    void SetUp() override
    {
        AppFixture::SetUp();
        las = dir / "site.las";
        LasFileSink sink("vegetation test");
        std::string error;
        ASSERT_TRUE(sink.open(las, false, &error)) << error;
        // LAS stores coordinates as scaled integers relative to an offset, so the large x and y
        // need one here; z stays near 200 and needs none.
        sink.setOffset(300000, 5000000, 0);
        for (const LasPointIn& p : site.points) sink.add(p);
        ASSERT_EQ(sink.commit(), LasFileSink::Commit::ok);
        OctreeBuildOptions options;
        options.maxPointsPerNode = 20000;
        ASSERT_TRUE(buildOctree(las.string(), utf8Of(octreePathFor(las)), &options, nullptr, &error)) << error;
    }
    // The default budget is far above the site's size and loads every point; the tests of a
    // partial load pass 20000. Failures are reported with EXPECT because ASSERT cannot be used in
    // a function that returns a value.
    std::shared_ptr<LoadedOctree> load(std::uint64_t budget = 10000000)
    {
        std::string error;
        auto cloud = std::make_shared<LoadedOctree>();
        EXPECT_TRUE(loadOctreeAt(utf8Of(octreePathFor(las)), 30, budget, cloud.get(), &error, {}, nullptr, nullptr)) << error;
        list->addLoadedCloud(cloud, las.string());
        // The cloud just added is the last in the list. The selection and cloudList.current are
        // set together so that both name the same cloud.
        list->selectCloud(int(list->clouds.size()) - 1);
        app->cloudList.current = cloud;
        return cloud;
    }
    // Starts the run and waits for its worker (not for its finisher).
    std::shared_ptr<VegJob> start()
    {
        app->analysis.startRunTool("vegetation");
        // A copy of the pointer is kept, so a test can still read the job after the finisher has
        // cleared the slot.
        std::shared_ptr<VegJob> job = app->analysis.jobs.vegetation;
        EXPECT_TRUE(job) << app->shared.statusText();
        // Waits at most 24000 times 5 ms, about two minutes. A null job skips the loop, and a run
        // that takes longer is returned with done still false.
        for (int i = 0; job && i < 24000 && !job->done.load(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(5));
        return job;
    }
    std::string finish()
    {
        // Called directly, so a test decides what happens between the end of the worker and the
        // landing of its result.
        app->analysis.jobs.finishVegetation();
        return app->shared.statusText();
    }
    // The percentages are shares of all vegetation points, however many changed: a point edited by
    // hand lowers only the changed count. Grass is expected as low, the bush as medium and the
    // tree as high.
    std::string summaryStart(std::uint64_t changed) const
    {
        const double total = double(site.vegetation());
        char text[400];
        std::snprintf(text, sizeof text,
                      "Vegetation Classifier: %s vegetation points -- low (3) %.1f %%, medium (4) %.1f %%, high (5) "
                      "%.1f %%; %s changed class",
                      ui::fmtThousands(site.vegetation()).c_str(), 100.0 * double(site.grass) / total,
                      100.0 * double(site.bush) / total, 100.0 * double(site.tree) / total,
                      ui::fmtThousands(changed).c_str());
        return text;
    }
    std::map<int, std::uint64_t> histogram(const LoadedOctree& c) const
    {
        // A class without points gets no key, so comparing whole maps also shows that no
        // unexpected class has appeared.
        std::map<int, std::uint64_t> h;
        for (std::uint8_t k : c.classes) ++h[k];
        return h;
    }
};

TEST_F(VegetationOfApp, TheLoadedPointsTakeTheirPlantsClassesAndAPointEditedMeanwhileKeepsItsClass)
{
    const auto cloud = load();
    // All points must be in memory here, as this is the case in which the run does not read from
    // disk.
    ASSERT_EQ(cloud->points.size(), site.points.size());
    const auto job = start();
    ASSERT_TRUE(job && job->done.load());
    EXPECT_FALSE(job->fromDisk);
    EXPECT_TRUE(runToolJobPresent(*app, "vegetation")) << "a run exists until its finisher takes it";
    EXPECT_TRUE(app->frame.hardBusy());
    // While it ran, one vegetation point was put into class 7 by hand: the run does not overwrite it.
    std::size_t edited = 0;
    while (cloud->classes[edited] != 3) ++edited;
    // Class 3 is what the tree's points carry before the finisher runs, so the edited point is one
    // of the tree's. That is why the expected counts below have one tree point less and a single
    // point in class 7.
    cloud->classes[edited] = 7;

    const std::string status = finish();
    // rfind with position 0 tests only whether the text starts with the prefix. What follows the
    // bracket varies from run to run, so its fixed ending is looked for separately.
    EXPECT_EQ(status.rfind(summaryStart(site.vegetation() - 1) + ", 1 kept the class they were given while it ran (", 0), 0u)
        << status;
    EXPECT_NE(status.find(" s; no Ctrl+Z)"), std::string::npos) << status;
    EXPECT_FALSE(runToolJobPresent(*app, "vegetation"));
    // The old classes 3, 5 and 4 of tree, bush and grass become 5, 4 and 3, so a plant left as it
    // was would show up in these counts.
    const std::map<int, std::uint64_t> expected = {{2, site.points.size() - site.vegetation()},
                                                   {3, site.grass},
                                                   {4, site.bush},
                                                   {5, site.tree - 1},
                                                   {7, 1}};
    EXPECT_EQ(histogram(*cloud), expected);

    // Saved as LAS and read by numpy: the same classes, the Ground untouched.
    const auto saved = dir / "classified.las";
    list->doSaveCloudLasTo(utf8Of(saved));
    // The save goes on in the background, so it is given up to 20 seconds; the pump is called once
    // it is no longer busy, and the message is read after that.
    for (int i = 0; i < 4000 && list->cloudSaveJob.busy.load(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    ASSERT_FALSE(list->cloudSaveJob.busy.load());
    list->cloudSavePump();
    ASSERT_EQ(list->saveMessage, "Cloud saved as classified.las.");
    std::vector<test::LasRow> rows;
    std::string skip;
    // Without a usable numpy reader the test is skipped, not failed; the checks on the cloud in
    // memory have already run by then.
    if (!test::readLasWithNumpy(saved, rows, skip)) GTEST_SKIP() << skip;
    std::map<int, std::uint64_t> read;
    for (const test::LasRow& row : rows) ++read[row.cls];
    EXPECT_EQ(read, expected);
}

TEST_F(VegetationOfApp, ACloudLoadedInPartIsClassifiedWholeThroughItsJournal)
{
    const auto cloud = load(20000);
    ASSERT_LT(cloud->points.size(), site.points.size());
    const auto job = start();
    ASSERT_TRUE(job && job->done.load());
    EXPECT_TRUE(job->fromDisk);
    // While it ran, one tree point was put into class 7 through the journal: the run leaves it there.
    ASSERT_FALSE(job->result.ids[2].empty());
    // Index 2 of the result holds the points that become class 5, the tree's. ids and oldClasses
    // run in parallel, so the same index gives the point's old class.
    const std::uint64_t edited = job->result.ids[2][0];
    std::string error;
    ASSERT_TRUE(app->fullDetail.journalReclassify(0, {edited}, {job->result.oldClasses[2][0]}, 7, nullptr, &error)) << error;
    std::uint64_t loadedVegetation = 0;
    // Counted after the edit and before the finisher, so a loaded point that already stands in
    // class 7 is left out, just as the run leaves it alone. Each comparison adds 0 or 1.
    for (std::uint8_t k : cloud->classes) loadedVegetation += k >= 3 && k <= 5;
    const std::string status = finish();
    EXPECT_EQ(status.rfind(summaryStart(site.vegetation() - 1) + ", " + ui::fmtThousands(loadedVegetation) +
                               " of them loaded now (the rest kept with the project's edits until it is saved), 1 "
                               "kept the class they were given while it ran (",
                           0),
              0u)
        << status;
    const auto journal = app->fullDetail.editJournalFor(las.string());
    ASSERT_TRUE(journal);
    // The run adds one entry less than there are vegetation points, and the edit by hand supplies
    // the missing one.
    EXPECT_EQ(journal->reclassified.size(), site.vegetation());
    std::map<int, std::uint64_t> byNewClass;
    for (std::uint8_t k : journal->newClasses) ++byNewClass[k];
    // The extra parentheses keep the macro from splitting its arguments at the commas inside the
    // braces.
    EXPECT_EQ(byNewClass, (std::map<int, std::uint64_t>{{3, site.grass}, {4, site.bush}, {5, site.tree - 1}, {7, 1}}));
}

TEST_F(VegetationOfApp, TheFinisherWritesNothingIntoACloudThatChangedOrIsNoLongerSelected)
{
    const auto cloud = load();
    // A copy of the classes, not a reference, so that a write by the finisher would show.
    const auto before = cloud->classes;
    ASSERT_TRUE(start());
    // Another cloud selected meanwhile.
    list->addLoadedCloud(std::make_shared<LoadedOctree>(*cloud), (dir / "other.las").string());
    ASSERT_EQ(list->clouds.size(), 2u);
    list->selectCloud(1);
    app->cloudList.current = list->clouds[1].octree;
    EXPECT_EQ(finish(), "Vegetation Classifier: select the cloud again and run it again -- nothing was classified.");
    EXPECT_EQ(cloud->classes, before);

    list->selectCloud(0);
    app->cloudList.current = cloud;
    ASSERT_TRUE(start());
    // The copy has the same points and classes and sits in the same selected slot, so only the
    // identity of the octree object differs from what the run read.
    list->clouds[0].octree = std::make_shared<LoadedOctree>(*cloud);  // reloaded
    EXPECT_EQ(finish(), "Vegetation Classifier: the cloud changed while it ran -- nothing was classified; run it again.");
    EXPECT_EQ(cloud->classes, before);
}

TEST_F(VegetationOfApp, TheStarterRefusesInItsOrder)
{
    // The comma operator runs the starter before the status is read. No cloud has been loaded yet.
    EXPECT_EQ((app->analysis.startRunTool("vegetation"), app->shared.statusText()), "Vegetation Classifier: no point cloud is selected.");
    const auto cloud = load();
    CloudSlot& slot = list->clouds[0];
    {
        std::lock_guard lock(app->shared.layersMutex);
        app->shared.layers.push_back({});
        // Taken after the push, so it is the index of the new layer. The lock covers both steps.
        slot.layer = std::int32_t(app->shared.layers.size()) - 1;
    }
    // The return type must be written out: without it the lambda would return a copy, and hiding
    // or locking the layer would have no effect.
    auto layer = [&]() -> Layer& { return app->shared.layers[std::size_t(slot.layer)]; };
    struct Case {
        const char* why;
        std::function<void()> set, reset;
        const char* text;
    };
    // The cases share one app, so each reset has to undo its set; a leftover would make a later
    // case report the wrong reason. The last one sets two obstacles at once to show that VR is
    // checked before the class locks.
    const std::vector<Case> cases = {
        {"a run is going on", [&] { app->analysis.jobs.vegetation = std::make_shared<VegJob>(); },
         [&] { app->analysis.jobs.vegetation.reset(); }, "a run is going on -- wait for it."},
        {"the layer hidden", [&] { layer().visible = 0; }, [&] { layer().visible = 1; },
         "The selected cloud is hidden -- show it to edit it."},
        {"the layer locked", [&] { layer().locked = 1; }, [&] { layer().locked = 0; },
         "The selected cloud's layer is locked -- unlock the layer to edit it."},
        {"VR", [&] { app->vr.vrRunning = true; }, [&] { app->vr.vrRunning = false; }, "stop VR first."},
        {"a load", [&] { app->loader.running = true; }, [&] { app->loader.running = false; },
         "wait for the load, the save or the merge that is running."},
        {"no classes", [&] { cloud->classes.clear(); }, [&] { cloud->classes.assign(cloud->points.size(), 2); },
         "this cloud has no classification."},
        {"classes 3 and 5 locked: 3 is named",
         [&] { app->shared.classLocks[3] = 1, app->shared.classLocks[5] = 1; },
         [&] { app->shared.classLocks[3] = 0, app->shared.classLocks[5] = 0; },
         "class 3 is locked -- unlock the vegetation classes first (their padlocks)."},
        {"the first failure wins", [&] { app->vr.vrRunning = true, app->shared.classLocks[4] = 1; },
         [&] { app->vr.vrRunning = false, app->shared.classLocks[4] = 0; }, "stop VR first."},
    };
    for (const Case& c : cases) {
        c.set();
        app->analysis.jobs.classifyVegetation();
        EXPECT_EQ(app->shared.statusText(), std::string("Vegetation Classifier: ") + c.text) << c.why;
        c.reset();
        // The first case puts a job into the slot itself. In the others an empty slot shows that
        // the refusal started no run.
        if (std::string(c.why) != "a run is going on") {
            EXPECT_FALSE(app->analysis.jobs.vegetation) << c.why;
        }
    }
}

TEST_F(VegetationOfApp, APartlyLoadedCloudWithoutWholeClassesIsRefused)
{
    const auto cloud = load(20000);
    // One class byte too few for the points of the file.
    const fs::path classFile = octreePathFor(las) / "class.bin";
    ASSERT_TRUE(fs::exists(classFile));
    // Cut only after the cloud has been loaded, so the load succeeds and the starter is the one to
    // meet the short file.
    fs::resize_file(classFile, fs::file_size(classFile) - 1);
    app->analysis.startRunTool("vegetation");
    EXPECT_EQ(app->shared.statusText(), "Vegetation Classifier: the cloud's classes cannot be read from its octree.");
    EXPECT_FALSE(app->analysis.jobs.vegetation);
}

}  // namespace
}  // namespace zelt

namespace zelt {
namespace {

// The journal that governs a cloud file: the parked one first (even while the cloud is loaded with another),
// else the loaded cloud's own, else none.
TEST_F(VegetationOfApp, TheJournalOfACloudFileIsTheParkedOneThenTheLoadedOnes)
{
    EXPECT_EQ(app->fullDetail.editJournalFor("/nowhere/else.las"), nullptr);
    const auto cloud = load();
    auto own = std::make_shared<EditJournal>();
    // The loaded cloud's own journal is found through the path it was added to the list with.
    cloud->journal = own;
    EXPECT_EQ(app->fullDetail.editJournalFor(las.string()), own);
    auto parked = std::make_shared<EditJournal>();
    // Parked under the same path while the cloud keeps its own journal, so the lookup has to
    // choose between the two.
    app->fullDetail.parkedJournals[las.string()] = parked;
    EXPECT_EQ(app->fullDetail.editJournalFor(las.string()), parked);
    EXPECT_EQ(app->fullDetail.editJournalFor(las.string() + " "), nullptr) << "the path is matched byte for byte";
}

}  // namespace
}  // namespace zelt
