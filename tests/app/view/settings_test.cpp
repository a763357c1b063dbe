// The view's settings and their shared copies as the program keeps them: a fresh start keeps the view's own
// start state, the view's changes reach the shared copies each frame, and an opened project's settings reach
// the view and the panels held to their ranges.
#include "app/app.h"
#include "app/project/flow.h"
#include "app/view/shell.h"
#include "app/vr/bridge.h"
#include "scene/vr_shared.h"
#include "cloud/scans/work_folders.h"
#include "platform/paths.h"
#include "project/project_file.h"
#include "project/project_load.h"
#include "support/test_paths.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

namespace zelt {
namespace {

namespace fs = std::filesystem;

// Gives each test its own App whose settings and work folders lie in that test's temporary
// directory. Both redirects are state shared by the whole process, so SetUp and TearDown have to
// stay a matching pair.
struct ViewSettingsFlow : ::testing::Test {
    test::TempDir dir;
    std::unique_ptr<App> app;
    void SetUp() override
    {
        // The redirects go in before the App exists, so its constructor already runs with them in
        // place.
        platform::overrideSettingsDir(dir / "settings");
        workFolderHooks().dataDir = dir / "ZELTA";
        app = std::make_unique<App>();
    }
    void TearDown() override
    {
        // The App is destroyed first, and the work folders are cleaned while the hooks still name
        // the test's directory; only then are the hooks and the settings folder put back for the
        // next test.
        app.reset();
        cleanWorkDirsOnce();
        workFolderHooks() = WorkFolderHooks{};
        platform::overrideSettingsDir({});
    }
    // Polls the load's done flag up to 1000 times with 5 ms between, so about five seconds at
    // least, then lands the result on the calling thread. A failed ASSERT leaves only this helper:
    // the calling test runs on and fails at its own checks.
    void openProject(const fs::path& path)
    {
        app->project.startProjectLoad(path.string(), true, false, false);
        ASSERT_TRUE(app->project.projectLoad);
        for (int i = 0; i < 1000 && !app->project.projectLoad->done.load(); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        ASSERT_TRUE(app->project.projectLoad->done.load());
        app->project.landProject();
    }
};

TEST_F(ViewSettingsFlow, AFreshStartKeepsTheViewsOwnStartStateAndMirrorsIt)
{
    // The expected values come from a default-built view, so the test follows a changed default
    // instead of repeating its number.
    const SpectatorView fresh;
    app->readSettingsFiles();
    const SpectatorView& v = app->view;
    EXPECT_FALSE(v.camera.orthographic) << "a new view looks in perspective";
    EXPECT_FLOAT_EQ(v.cloudDisplay.pointSize, fresh.cloudDisplay.pointSize);
    EXPECT_EQ(v.post.ssao, fresh.post.ssao);
    EXPECT_EQ(v.post.edl, fresh.post.edl);
    EXPECT_FLOAT_EQ(v.camera.yaw, fresh.camera.yaw);
    EXPECT_FLOAT_EQ(v.camera.pitch, fresh.camera.pitch);
    EXPECT_NEAR(v.background[2], fresh.background[2], 1.0f / 255.0f) << "a colour is shared as bytes";
    EXPECT_EQ(app->shared.spec2dOrtho.load(), 0) << "the shared copy says what the view shows";
    EXPECT_FLOAT_EQ(app->shared.spec2dPointSize.load(), fresh.cloudDisplay.pointSize);
    EXPECT_FLOAT_EQ(app->shared.pointAtten.load(), 2.6f) << "the other start values stay as the table gives them";
    EXPECT_EQ(app->shared.spec2dSnapOnLine.load(), 1);
}

TEST_F(ViewSettingsFlow, AViewChangeReachesTheSharedCopiesAndASavedProjectBringsItBack)
{
    app->readSettingsFiles();
    app->view.camera.orthographic = true;
    app->view.post.ssao = true;
    app->view.cloudDisplay.pointSize = 6.0f;
    app->view.camera.yaw = 2.0f;
    app->vr.featureFar = 55.0f;
    // The save below reads the shared copies, not the view, so without this step the file would
    // miss the changes made above.
    app->vr.publishToVr(0.016);
    EXPECT_EQ(app->shared.spec2dOrtho.load(), 1);
    EXPECT_EQ(app->shared.spec2dSsao.load(), 1);
    EXPECT_FLOAT_EQ(app->shared.specCamYaw.load(), 2.0f);

    const fs::path path = dir / "look.json";
    std::string error;
    const std::vector<std::string> none;
    ProjectSaveInputs in;
    in.cloudPaths = &none;
    in.cloudStates = &none;
    ASSERT_TRUE(saveProjectJsonFile(path.string(), app->shared, in, error)) << error;

    // The new App is built before the old one is destroyed, and both use the same settings folder.
    // The orthographic check after it shows that the change did not travel through the settings
    // files, which leaves the project file as its source.
    app = std::make_unique<App>();
    app->readSettingsFiles();
    ASSERT_FALSE(app->view.camera.orthographic);
    openProject(path);
    EXPECT_TRUE(app->view.camera.orthographic);
    EXPECT_TRUE(app->view.post.ssao);
    EXPECT_FLOAT_EQ(app->view.cloudDisplay.pointSize, 6.0f);
    EXPECT_FLOAT_EQ(app->view.camera.yaw, 2.0f);
    EXPECT_FLOAT_EQ(app->vr.featureFar, 55.0f);
}

TEST_F(ViewSettingsFlow, ApplyingHoldsEachNumberToItsRange)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    VrShared& s = app->shared;
    s.spec2dGcfFar = 20000.0f;
    s.spec2dDensK = 2;
    s.spec2dNcfK = 99;
    s.spec2dMsCxMinPts = 12.6f;
    s.spec2dMsTol = 0.0f;
    s.spec2dNrmHue = nan;
    s.spec2dHgtRamp = -4;
    s.spec2dGcfRamp = -7;
    s.specCamPitch = 1.57f;
    // A working hue is set first, so that the NaN in the shared copy has something to leave
    // untouched.
    app->vr.normalColouring.hue = 30.0f;
    app->applyViewSettings();
    EXPECT_FLOAT_EQ(app->vr.featureFar, 10000.0f);
    EXPECT_EQ(app->vr.measureColouring[0].neighbours, 3);
    EXPECT_EQ(app->vr.measureColouring[1].neighbours, 64);
    // 12.6 is rounded to 13, not cut to 12; the 3 further down shows the lower limit of 10.
    EXPECT_EQ(app->vr.surfaceGroups.smallestPatch, 13);
    EXPECT_FLOAT_EQ(app->vr.surfaceGroups.angleTolerance, 1.0f);
    EXPECT_FLOAT_EQ(app->vr.normalColouring.hue, 30.0f) << "a value that is not a number keeps the working one";
    EXPECT_EQ(app->vr.heightRamp.ramp, 0);
    EXPECT_EQ(app->vr.measureColouring[2].ramp, -1);
    // 1.57 is about 0.0008 short of a quarter turn and -1.5694 about 0.0014, and both snap to it.
    // 1.5 is 0.07 away and stays as it is.
    EXPECT_FLOAT_EQ(app->view.camera.pitch, 1.5707963f) << "straight down, not almost";
    s.specCamPitch = -1.5694f;
    s.spec2dMsCxMinPts = 3.0f;
    app->applyViewSettings();
    EXPECT_FLOAT_EQ(app->view.camera.pitch, -1.5707963f);
    EXPECT_EQ(app->vr.surfaceGroups.smallestPatch, 10);
    s.specCamPitch = 1.5f;
    app->applyViewSettings();
    EXPECT_FLOAT_EQ(app->view.camera.pitch, 1.5f);
}

}  // namespace
}  // namespace zelt
