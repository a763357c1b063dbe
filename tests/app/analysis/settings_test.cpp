// The analysis settings travel with the project: a project's "betaPanel" text lands in the App's values, and
// every save writes all 70 keys back.
#include "app/app.h"
#include "app/analysis/part.h"
#include "analysis/analysis_settings.h"
#include "app/clouds/list.h"
#include "app/project/flow.h"
#include "scene/vr_shared.h"
#include "app/project/machinery_frames.h"
#include "cloud/pack/pack_reader.h"
#include "cloud/scans/work_folders.h"
#include "platform/paths.h"
#include "project/project_file.h"
#include "project/project_load.h"
#include "support/test_paths.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <thread>

namespace zelt {
namespace {

namespace fs = std::filesystem;

// Drives a whole App through a project's life to see where its settings text goes: into a project
// file, through a load into the live values, out again by Save As, and into a second App. The
// settings folder and the data folder are redirected into the temp directory before the App is
// built, and put back once it is destroyed. The load and the save both finish outside the call
// that starts them, so the tests wait for each before reading results. The output-layer test
// shares the fixture for its App alone.
struct AnalysisSettingsTravel : ::testing::Test {
    test::TempDir dir;
    test::MachineryFrames frames;  // before the App: the UI outlives it
    std::unique_ptr<App> app;
    void SetUp() override
    {
        platform::overrideSettingsDir(dir / "settings");
        workFolderHooks().dataDir = dir / "ZELTA";
        app = std::make_unique<App>();
    }
    void TearDown() override
    {
        app.reset();
        workFolderHooks() = WorkFolderHooks{};
        platform::overrideSettingsDir({});
    }
    void openAndLand(const fs::path& path)
    {
        // The load is polled for at most 1000 x 5 ms, about 5 s, and landed once it reports done.
        // A failed ASSERT leaves this helper but not the test, so callers wrap the call in
        // ASSERT_NO_FATAL_FAILURE.
        app->project.startProjectLoad(path.string(), true, false, false);
        for (int i = 0; i < 1000 && !app->project.projectLoad->done.load(); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        ASSERT_TRUE(app->project.projectLoad->done.load()) << "the load ended";
        app->project.landProject();
    }
};

TEST_F(AnalysisSettingsTravel, AProjectsSettingsLandAndASaveWritesAllSeventyKeys)
{
    VrShared scene;
    ProjectSaveInputs in;
    // Two known keys and an unknown one: the unknown key must not stop the load, and must be gone
    // from the text after the save.
    in.analysisSettings = "hcMinor=2\nhgCls=2,6\nnotAKey=1\n";
    std::string error;
    ASSERT_TRUE(saveProjectJsonFile((dir / "site.json").string(), scene, in, error)) << error;
    ASSERT_NO_FATAL_FAILURE(openAndLand(dir / "site.json"));
    EXPECT_EQ(app->analysis.settings.hcMinor, 2.0f);
    EXPECT_EQ(app->analysis.settings.hgCls, classSetOf({2, 6}));
    EXPECT_EQ(app->analysis.settings.hcMajor, 5.0f) << "keys the text does not name keep their values";

    app->analysis.settings.roadRise = 0.25f;  // changed in the session: the save carries it
    const std::string target = (dir / "again").string();
    // Stands in for the file dialog and answers at once. The path has no extension; the project is
    // reopened below as again.zelta.
    app->project.pickSaveAsPath = [&](const std::string&, const std::string&, ProjectFlow::PickedPath done) { done(target); };
    app->project.saveAsRequested = true;
    frames.turn(*app);
    frames.untilSaveLands(*app);
    ASSERT_FALSE(app->project.packSave);
    EXPECT_EQ(app->project.projectMessage, "Project saved.");

    // A fresh App, so the values checked below can come from the file and not from the earlier
    // session.
    app = std::make_unique<App>();
    ASSERT_NO_FATAL_FAILURE(openAndLand(dir / "again.zelta"));
    std::string stored;
    {
        // The text is copied under its mutex, and the checks then run on the copy.
        std::lock_guard lock(app->analysis.storedMutex);
        stored = app->analysis.stored;
    }
    // Each key ends its own line, so the newlines count the keys. The searches below start with a
    // newline to match a whole key at the start of a line.
    EXPECT_EQ(std::count(stored.begin(), stored.end(), '\n'), 70) << stored;
    EXPECT_NE(stored.find("\nhcMinor=2\n"), std::string::npos);
    EXPECT_NE(stored.find("\nhgCls=2,6\n"), std::string::npos);
    EXPECT_EQ(app->analysis.settings.roadRise, 0.25f);
    EXPECT_EQ(stored.find("notAKey"), std::string::npos);
}

// The rule of the detection tools' output layers: made in their colour when missing, refused when locked (for
// the tools that say so), shown again when hidden.
TEST_F(AnalysisSettingsTravel, OutputLayersAreMadeRefusedWhenLockedAndShownAgain)
{
    CloudList& list = app->cloudList;
    EXPECT_TRUE(list.takeOutputLayers({kWaterOutput}, kWaterLockedText));
    const int water = list.findOrAddLayer("WATER");
    {
        std::lock_guard lock(app->shared.layersMutex);
        const Layer& l = app->shared.layers[std::size_t(water)];
        EXPECT_EQ((Rgba{l.r, l.g, l.b, l.a}), kWaterOutput.colour);
        app->shared.layers[std::size_t(water)].locked = 1;
    }
    EXPECT_FALSE(list.takeOutputLayers({kWaterOutput}, kWaterLockedText));
    EXPECT_EQ(app->shared.statusText(), kWaterLockedText);
    // The layer is still locked from above; the empty text is what lets the call through.
    EXPECT_TRUE(list.takeOutputLayers({kWaterOutput}, "")) << "a tool that does not look at the lock";

    const int major = list.findOrAddLayer(kContoursMajorOutput.name, kContoursMajorOutput.colour);
    {
        std::lock_guard lock(app->shared.layersMutex);
        app->shared.layers[std::size_t(major)].visible = 0;
    }
    EXPECT_TRUE(list.takeOutputLayers({kContoursOutput, kContoursMajorOutput}, ""));
    {
        std::lock_guard lock(app->shared.layersMutex);
        EXPECT_EQ(app->shared.layers[std::size_t(major)].visible, 1);
    }
    EXPECT_FALSE(list.unhideLayer("CONTOURS_MAJOR")) << "visible already";
    EXPECT_FALSE(list.unhideLayer("NO_SUCH_LAYER"));
    // Both levels read 0.00 at two decimals, so they must share one layer and not make a second
    // one for minus zero.
    EXPECT_EQ(list.findOrAddLayer(waterLevelOutput(-0.001).name), list.findOrAddLayer(waterLevelOutput(0).name));
}

}  // namespace
}  // namespace zelt
