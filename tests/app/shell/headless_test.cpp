// An App without a window: its defaults, its command line, its shutdown order and one UI frame in a headless
// ImGui context.
#include "app/app.h"
#include "app/analysis/part.h"
#include "app/clouds/full_detail/part.h"
#include "app/clouds/list.h"
#include "app/document/document.h"
#include "app/drafting/command_host.h"
#include "cad/cad_link.h"
#include "app/panels/host.h"
#include "app/clouds/files/files.h"
#include "app/project/flow.h"
#include "app/registration/part.h"
#include "app/shell/frame_loop.h"
#include "app/view/shell.h"
#include "app/vr/bridge.h"
#include "cad/cad_console.h"
#include "cloud/cloud_loader.h"
#include "cloud/loaded_octree.h"
#include "render/stream_pool.h"
#include "scene/undo_stack.h"
#include "scene/vr_shared.h"
#include "cloud/scans/work_folders.h"
#include "core/thread_start.h"
#include "platform/paths.h"
#include "support/headless_imgui.h"
#include "support/test_paths.h"
#include "ui/imgui_glue/test_engine_hooks.h"

#include <functional>

#include <gtest/gtest.h>
#include <imgui.h>
#include <imgui_internal.h>

#include <atomic>
#include <fstream>
#include <thread>
#include <set>

namespace zelt {
namespace {

// Redirects the settings folder for one scope. The destructor passes an empty path, which lifts
// the override and does not bring back an earlier one, so two guards must not be nested. Declare
// it after the TempDir it points at and before the App: destruction then runs App, guard, folder,
// and the override never outlives the folder.
class SettingsDirGuard {
public:
    explicit SettingsDirGuard(const std::filesystem::path& dir) { platform::overrideSettingsDir(dir); }
    ~SettingsDirGuard() { platform::overrideSettingsDir({}); }
};

TEST(AppHeadless, ConstructionSetsDefaultsAndTouchesNoFile)
{
    // The order of these three lines matters. The App derives its settings paths while it is
    // constructed, as the two path checks below show, so the override has to be in place first.
    test::TempDir dir;
    SettingsDirGuard guard(dir.path());
    auto app = std::make_unique<App>();
    EXPECT_EQ(app->cloudList.selectedCloud, -1);
    EXPECT_EQ(app->cloudList.unloadCloudIndex, -1);
    EXPECT_TRUE(app->cloudList.queuedOpens.empty());
    EXPECT_EQ(app->port, 47820);
    EXPECT_FALSE(app->commands.cadAutoPush);
    // A landing counts as recent for about six seconds of UI time, which starts near zero. A start
    // value of -100 keeps a fresh App from looking as if a cloud had just landed.
    EXPECT_EQ(app->cloudList.landingTime, -100.0);
    EXPECT_EQ(app->project.recentProjectsMax, 128);
    EXPECT_EQ(app->cloudList.recentCloudsPath, dir / "zelta_recent.txt");
    EXPECT_EQ(app->panelHost.guiColoursPath, dir / "zelta_colors.txt");
    EXPECT_EQ(app->window, nullptr);
    EXPECT_TRUE(app->analysis.settings.waterVegCls[4]);
    EXPECT_TRUE(app->analysis.settings.hgCls[9]);
    // Checked last, after the App has been built and its fields read, so a file written by the
    // constructor would show up here.
    EXPECT_TRUE(std::filesystem::is_empty(dir.path())) << "the constructor reads and writes no file";
}

TEST(AppHeadless, CommandLineFileBecomesThePendingOpen)
{
    test::TempDir dir;
    SettingsDirGuard guard(dir.path());
    // The upper-case extensions are deliberate: both files must be recognised by type whatever the
    // case of their extension.
    std::ofstream(dir / "scan.LAZ") << "x";
    std::ofstream(dir / "site.ZELTA") << "x";
    {
        App app;
        app.project.openDefaultProject = true;
        // The program name and the unknown switch -x come before the file, so the file has to be
        // found by skipping both and not by a fixed position.
        app.takeCommandLine({"zelt_app", "-x", (dir / "scan.LAZ").string()});
        EXPECT_EQ(app.cloudList.pendingCloudOpen, (dir / "scan.LAZ").string());
        EXPECT_TRUE(app.cloudList.openPendingCloud);
        EXPECT_FALSE(app.project.openDefaultProject) << "a command-line file wins over the default project";
    }
    {
        // Every block builds its own App, because takeCommandLine leaves its result in fields that
        // would otherwise carry over into the next check.
        App app;
        app.takeCommandLine({"zelt_app", (dir / "site.ZELTA").string()});
        EXPECT_EQ(app.project.startupProjectPath, (dir / "site.ZELTA").string());
        EXPECT_FALSE(app.cloudList.openPendingCloud);
    }
    {
        App app;
        app.project.openDefaultProject = true;
        // The missing file comes first and an existing one follows. Nothing is opened, so the
        // first file argument decides and a later one does not step in for it.
        app.takeCommandLine({"zelt_app", (dir / "gone.las").string(), (dir / "scan.LAZ").string()});
        EXPECT_TRUE(app.cloudList.pendingCloudOpen.empty());
        EXPECT_TRUE(app.project.startupProjectPath.empty());
        EXPECT_TRUE(app.project.openDefaultProject) << "a missing file leaves the default project to open";
    }
}

TEST(AppHeadless, TheCommandLineSaysAtOnceWhatItCouldNotOpen)
{
    test::TempDir dir;
    SettingsDirGuard guard(dir.path());
    std::ofstream(dir / "scan.las") << "x";
    std::ofstream(dir / "site.zelta") << "x";
    const std::string gone = (dir / "gone.las").string(), site = (dir / "site.zelta").string();
    // One row per command line: the arguments, the exact status text expected and whether the
    // default project is still to open. Only a named file that exists turns the default project
    // off; a missing file and no file at all both leave it on.
    struct Case {
        std::vector<std::string> args;
        std::string status;
        bool defaultProjectOpens;
    } cases[] = {
        {{"zelt_app", gone}, "The file named on the command line was not found: " + gone, true},
        {{"zelt_app", site}, "", false},
        {{"zelt_app", (dir / "scan.las").string()}, "", false},
        {{"zelt_app"}, "", true},
    };
    for (const Case& c : cases) {
        App app;
        app.project.openDefaultProject = true;
        app.takeCommandLine(c.args);
        // The last argument labels a failure. In the row without a file that is the program name
        // itself.
        EXPECT_EQ(app.shared.statusText(), c.status) << c.args.back();
        EXPECT_EQ(app.project.openDefaultProject, c.defaultProjectOpens) << c.args.back();
        if (c.args.back() == site) {
            // The project waits for the first frame's machinery, and the window waits for it to land.
            EXPECT_EQ(app.project.startupProjectPath, site);
            app.frame.loop.shownCheckTurns = 2;
            app.project.projectOpening = true;
            EXPECT_FALSE(app.frame.readyToShowWindow());
        }
    }
}

TEST(AppHeadless, SettingsReadingSurvivesDamagedFilesAndFindsTheDefaultProject)
{
    test::TempDir dir;
    SettingsDirGuard guard(dir.path());
    std::ofstream(dir / "a.las") << "x";
    // One path that exists and one that does not. Reading the list must drop the second, which is
    // why exactly one recent cloud is expected further down.
    std::ofstream(dir / "zelta_recent.txt") << (dir / "a.las").string() << "\n" << (dir / "gone.las").string() << "\n";
    std::ofstream(dir / "zelta_colors.txt", std::ios::binary) << std::string("\0\xff\xfe garbage\nimgui 3 1 1 1 1\n", 30);
    // An empty JSON object is enough here: the check on openDefaultProject concerns this file
    // being found, not what it holds.
    std::ofstream(dir / "zelta_default.json") << "{}";
    // Both values are the opposite of the console's defaults (ortho off, acadFKeys on), so the
    // checks below can pass only if the file was really read.
    std::ofstream(dir / "zelta_drafting.txt") << "orthoOn 1\nacadFKeys 0\n";
    // The work folders have a root of their own, separate from the settings folder. It must be set
    // before readSettingsFiles, which begins the clean-up.
    workFolderHooks().dataDir = dir / "data";
    App app;
    app.readSettingsFiles();
    cleanWorkDirsOnce();  // waits for the clean-up that start-up began
    // The hook is global to the process, so it is cleared for later tests, and only after the wait
    // above, so that it does not change under a clean-up still at work. It also comes before the
    // first ASSERT, which could leave the test early.
    workFolderHooks().dataDir.clear();
    EXPECT_FLOAT_EQ(app.shared.gridSpacing.load(), 0.5f) << "the settings start from the program's defaults";
    // Second half of start-up. The console settings, layer hooks and callbacks are checked only
    // after this call, while the grid spacing above is already right without it.
    app.finishStartup();
    EXPECT_TRUE(app.document.console.orthoOn) << "the drafting settings are read at start-up";
    EXPECT_FALSE(app.document.console.acadFKeys);
    EXPECT_TRUE(app.document.console.layerHasCloud && app.document.console.deleteLayer) << "the layer hooks are bound";
    EXPECT_TRUE(app.onRefreshPointFilters && app.onCloudPose);
    ASSERT_EQ(app.cloudList.recentClouds.size(), 1u);
    EXPECT_EQ(app.cloudList.recentClouds[0], (dir / "a.las").string());
    EXPECT_TRUE(app.panelHost.guiColours.imgui.empty());
    EXPECT_TRUE(app.project.openDefaultProject);
    // With no cloud open, current still points at an octree, one with zero points. This pins down
    // that start-up leaves no null pointer there.
    ASSERT_TRUE(app.cloudList.current);
    EXPECT_TRUE(app.cloudList.current->points.empty());
    {
        std::lock_guard lock(app.shared.workPlanesMutex);
        ASSERT_EQ(app.shared.workPlanes.size(), 1u);
        EXPECT_EQ(app.shared.workPlanes[0].name, "ORIGIN");
        EXPECT_EQ(app.shared.activePlane, 0);
    }
    // The numbers keep the order in which they are passed and are padded to two digits: 5, 3, 2026
    // gives 05_03_2026.
    app.project.setInitialProject(5, 3, 2026);
    EXPECT_EQ(app.project.projectName, "Untitled_05_03_2026");
}

// A system out of threads at start-up: the work folder clean-up is said not to have started (it runs when the
// first work folder is asked for) and the settings are read as ever.
TEST(AppHeadless, AWorkFolderCleanUpTheSystemRefusesIsSaidAndStartUpGoesOn)
{
    test::TempDir dir;
    SettingsDirGuard guard(dir.path());
    std::ofstream(dir / "a.las") << "x";
    std::ofstream(dir / "zelta_recent.txt") << (dir / "a.las").string() << "\n";
    workFolderHooks().dataDir = dir / "data";
    App app;
    // Capturing starts before the refusal and ends after it, so the message is caught wherever in
    // readSettingsFiles it is written.
    testing::internal::CaptureStderr();
    {
        // The refusal lasts only for this block. Thread starts after it, in this test or a later
        // one, are not affected.
        ThreadStartFailureScope refused(1, 0);
        EXPECT_NO_THROW(app.readSettingsFiles());
    }
    const std::string said = testing::internal::GetCapturedStderr();
    // Cleared before the checks, since a failing ASSERT returns at once and would leave the global
    // folder set for the tests that follow.
    workFolderHooks().dataDir.clear();
    EXPECT_NE(said.find("[cloud] work folder clean-up could not start: the system could not start another thread"),
              std::string::npos) << said;
    ASSERT_EQ(app.cloudList.recentClouds.size(), 1u) << "the settings were read";
    EXPECT_EQ(app.cloudList.recentClouds[0], (dir / "a.las").string());
}

// First checks the order of the shutdown steps by name without running them, then runs the real
// shutdown with a live VR thread. The names are compared as text, so renaming a step means
// changing it here too.
TEST(AppHeadless, ThreadsThatMayUseTheDeviceStopBeforeTheDeviceIdles)
{
    App app;
    auto steps = app.shutdownSteps();
    auto indexOf = [&](const std::string& name) {
        for (std::size_t i = 0; i < steps.size(); ++i)
            if (name == steps[i].name) return int(i);
        // The recorded failure is needed: -1 is smaller than any real index, so a missing step on
        // the left of EXPECT_LT would otherwise pass as being in order.
        ADD_FAILURE() << "no step " << name;
        return -1;
    };
    // The comparisons fix only which step comes before which. Other steps may be added in between
    // without breaking the test.
    int idle = indexOf("wait for the device to idle");
    EXPECT_LT(indexOf("stop and join the VR session"), idle);
    EXPECT_LT(indexOf("stop and join the detail-streaming threads"), idle);
    EXPECT_LT(indexOf("stop and join the live CAD link thread"), idle);
    EXPECT_LT(indexOf("shut down the UI back-ends and context"), indexOf("destroy the window's Vulkan objects and the pools"));
    EXPECT_LT(indexOf("save and destroy the pipeline cache"), indexOf("destroy the device and the instance"));
    EXPECT_LT(indexOf("destroy the device and the instance"), indexOf("destroy the window and end GLFW"));
    std::atomic<bool> vrSawStop{false};
    // The thread leaves its loop only when a stop is requested. A shutdown that joined without
    // first raising vrStopRequested would hang here, and one that did not join would leave a
    // joinable std::thread, whose destructor ends the process.
    app.shared.vrSessionThread = std::thread([&] {
        while (!app.shared.vrStopRequested.load()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        vrSawStop = true;
    });
    EXPECT_EQ(app.shutdown(), 0) << "a headless App shuts down without a device";
    // Reading the flag here is meaningful because shutdown has joined the thread: its last write
    // comes before the join returns.
    EXPECT_TRUE(vrSawStop) << "the VR thread was asked to stop and joined";
    EXPECT_FALSE(app.shared.vrSessionThread.joinable());
    EXPECT_TRUE(app.view.streams.stopped()) << "the streaming threads were joined";
    EXPECT_FALSE(app.commands.cadLink->busy()) << "the CAD link's thread was stopped and joined";
    app.commands.cadLink->stopAndJoin();  // a second stop is harmless
}

// Fixture that runs real UI frames without a window or a GPU and records the label of each item
// ImGui reports. Tests declare their App as a local, so it is destroyed before TearDown takes away
// the ImGui context and the settings override.
class HeadlessUi : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Keys that save settings write into a folder of the test's own.
        settingsDir_ = std::make_unique<test::TempDir>();
        platform::overrideSettingsDir(settingsDir_->path());
        ctx_ = test::createHeadlessImGui(ImVec2(1600, 900));
        ui::ItemHooks hooks;
        // The lambda captures nothing and reaches the set through the user pointer. Items without
        // a label are passed over, as a std::string cannot be built from null.
        hooks.itemInfo = [](ImGuiContext*, ImGuiID, const char* label, int, void* user) {
            if (label) static_cast<std::set<std::string>*>(user)->insert(label);
        };
        hooks.user = &labels_;
        ui::setItemHooks(ctx_, hooks);
    }
    void TearDown() override
    {
        // The hooks hold a pointer to labels_, so they are taken off while the context still
        // exists and before it is destroyed.
        ui::setItemHooks(ctx_, ui::ItemHooks{});
        ImGui::DestroyContext(ctx_);
        // The temporary folder belongs to the fixture and outlives TearDown, so the override is
        // lifted before the folder goes.
        platform::overrideSettingsDir({});
    }
    // Runs one complete frame. The fixed time step makes ImGui's clock depend on the frame count
    // alone: 60 calls are one second, however fast the machine is.
    void frame(App& app)
    {
        ImGui::GetIO().DeltaTime = 1.0f / 60.0f;
        ImGui::NewFrame();
        app.panelHost.uiFrame();
        ImGui::Render();
    }
    // Created in SetUp and destroyed in TearDown; the fixture owns it.
    ImGuiContext* ctx_ = nullptr;
    // Grows over all frames of a test and is not cleared in between. It can show that an item was
    // drawn at some point, but not that it has since disappeared.
    std::set<std::string> labels_;
    std::unique_ptr<test::TempDir> settingsDir_;
};

TEST_F(HeadlessUi, FrameDrawsTheMenuAndEveryDockedPanelTab)
{
    App app;
    // ImGui loads saved settings in the first NewFrame, so a settings handler has to be registered
    // before the first frame.
    app.panelHost.dock.registerSettingsHandler();
    frame(app);
    frame(app);
    for (const char* name : {"File", "View", "Help", "Open", "Debug options", "Spectator 3D", "VR mirror", "Command line"})
        EXPECT_TRUE(labels_.count(name)) << name;
}

TEST_F(HeadlessUi, ARegisteredPanelDrawsInsideItsTab)
{
    App app;
    int drawn = 0;
    // The key is the panel's name, the same text that setPanelShown takes. The callback runs once
    // in each frame that shows the panel, so the counter equals the number of such frames.
    app.panelHost.panelContents["Command line"] = [&] {
        ++drawn;
        ImGui::Button("Registered##cmdline");
    };
    frame(app);
    frame(app);
    EXPECT_EQ(drawn, 2);
    // The hook reports the raw label, including the part after ## that ImGui does not display.
    EXPECT_TRUE(labels_.count("Registered##cmdline"));
    app.panelHost.setPanelShown("Command line", false);
    frame(app);
    // The count is used because labels_ still holds the button from the earlier frames and could
    // not show that it is gone.
    EXPECT_EQ(drawn, 2) << "a closed panel is not drawn";
}

TEST_F(HeadlessUi, CloseWithNothingUnsavedEndsTheLoopInTheSameTurn)
{
    App app;
    // A single frame must both consume the request and raise closeFlag; there is no second frame
    // in which the close could be completed.
    app.project.quitRequested = true;
    frame(app);
    EXPECT_TRUE(app.closeFlag);
    EXPECT_FALSE(app.project.quitRequested);
}

}  // namespace
}  // namespace zelt

namespace zelt {
namespace {

// Follows one list of planes through activating, two deletions and a bad index. A request is an
// index plus a counter: the index is stored first and the counter raised after it, so whoever sees
// the counter change finds the right index.
TEST(VrRequests, PlaneRequestsRunOnceAndVrDoesNotDropTheActivePlane)
{
    App app;
    app.cloudList.current = std::make_shared<LoadedOctree>();
    {
        // The lock sits in a block of its own so that the mutex is free again before
        // carryOutVrRequests works on the planes.
        std::lock_guard lock(app.shared.workPlanesMutex);
        for (const char* name : {"ORIGIN", "Plane 2", "Plane 3"}) {
            WorkPlane p;
            p.name = name;
            app.shared.workPlanes.push_back(p);
        }
        app.shared.activePlane = 0;
    }
    app.shared.vrRunning.store(1);
    app.shared.reqActivatePlaneIndex.store(2);
    app.shared.reqActivatePlane.fetch_add(3);  // raised three times between two turns: carried out once
    app.vr.carryOutVrRequests();
    app.vr.carryOutVrRequests();
    EXPECT_EQ(app.shared.activePlane, 2) << "the active plane stays while the VR session runs";

    // Three planes with index 2 active. Removing index 0 leaves Plane 2 and Plane 3, and the
    // active Plane 3 moves from index 2 to 1.
    app.shared.reqDeletePlaneIndex.store(0);
    app.shared.reqDeletePlane.fetch_add(1);
    app.vr.carryOutVrRequests();
    EXPECT_EQ(app.shared.activePlane, 1) << "a plane before the active one goes: the index moves down";
    EXPECT_EQ(app.shared.workPlanes.size(), 2u);

    // Index 1 is now the active Plane 3. Only Plane 2 is left afterwards, and it does not become
    // active in its place.
    app.shared.reqDeletePlaneIndex.store(1);
    app.shared.reqDeletePlane.fetch_add(1);
    app.vr.carryOutVrRequests();
    EXPECT_EQ(app.shared.activePlane, -1) << "deleting the active plane deactivates it";

    // One plane remains, so 7 is out of range. The request is dropped and the active index stays
    // at -1.
    app.shared.reqActivatePlaneIndex.store(7);
    app.shared.reqActivatePlane.fetch_add(1);
    app.vr.carryOutVrRequests();
    EXPECT_EQ(app.shared.activePlane, -1) << "an invalid index changes nothing";
    app.shared.vrRunning.store(0);
}

TEST(VrRequests, DeactivatingKeepsTheSavedPlanesAndDeletingALaterPlaneKeepsTheActiveOne)
{
    App app;
    {
        std::lock_guard lock(app.shared.workPlanesMutex);
        app.shared.workPlanes.resize(3);
        app.shared.activePlane = 1;
    }
    // Plane 2 lies behind the active plane 1, so the index needs no shift. Together with the test
    // above this covers deletion before, at and after the active plane.
    EXPECT_TRUE(app.vr.deleteWorkPlane(2));
    EXPECT_EQ(app.shared.activePlane, 1);
    // Two planes are left, with valid indices 0 and 1.
    EXPECT_FALSE(app.vr.deleteWorkPlane(5)) << "an invalid index changes nothing";
    EXPECT_EQ(app.shared.activePlane, 1);
    app.vr.deactivateWorkPlane();
    EXPECT_EQ(app.shared.activePlane, -1);
    EXPECT_EQ(app.shared.workPlanes.size(), 2u);
}

}  // namespace
}  // namespace zelt

#include <GLFW/glfw3.h>

namespace zelt {
namespace {

class HeadlessKeys : public HeadlessUi {
protected:
    // Runs two frames: one with the key down, so that it counts as newly pressed, and one with it
    // up, so that the next press of the same key is seen as new. GLFW key codes index KeysDown
    // directly. Each call moves the UI clock on by 2/60 of a second.
    void press(App& app, int glfwKey, bool ctrl = false)
    {
        ImGuiIO& io = ImGui::GetIO();
        io.KeyCtrl = ctrl;
        io.KeysDown[glfwKey] = true;
        frame(app);
        io.KeysDown[glfwKey] = false;
        io.KeyCtrl = false;
        frame(app);
    }
};

TEST_F(HeadlessKeys, FunctionKeysInTheCadModeFlipTheDraftingSwitches)
{
    App app;
    ASSERT_TRUE(app.document.console.acadFKeys);
    press(app, GLFW_KEY_F8);
    EXPECT_TRUE(app.document.console.orthoOn);
    EXPECT_EQ(app.shared.statusText(), "Ortho (F8) on");
    {
        // A fresh console that reads the file back: a true orthoOn can come only from what the key
        // press wrote to disk, not from the App's memory.
        CadConsole reread;
        ASSERT_TRUE(reread.loadSettings(app.commands.draftingPath.string())) << "the switch is saved at once";
        EXPECT_TRUE(reread.orthoOn);
    }
    press(app, GLFW_KEY_F8);
    EXPECT_FALSE(app.document.console.orthoOn);
    EXPECT_EQ(app.shared.statusText(), "Ortho (F8) off");
    press(app, GLFW_KEY_F12);
    EXPECT_EQ(app.shared.statusText(), "Dynamic input (F12) off");
    press(app, GLFW_KEY_F8, true);  // with Ctrl held the keys do nothing
    EXPECT_EQ(app.shared.statusText(), "Dynamic input (F12) off");
}

TEST_F(HeadlessKeys, SnapKeysOutsideTheCadModeAndNotWhileACommandTypes)
{
    App app;
    app.document.console.acadFKeys = false;
    app.commands.snaps = SnapState{};  // from every snap off (the App starts with the view's default set)
    press(app, GLFW_KEY_F3);
    EXPECT_EQ(app.shared.statusText(), "Intersections snap ON (F3)");
    press(app, GLFW_KEY_F10);
    EXPECT_EQ(app.shared.statusText(), "All snaps suspended (F10 restores them)");
    press(app, GLFW_KEY_F10);
    // F3 switched on the snap at index 2. The first F10 suspended it, and the second brought back
    // the same set.
    EXPECT_TRUE(app.commands.snaps.on[2]);
    EXPECT_EQ(app.commands.snaps.flash.kind, 2) << "the last snap switched from the keys flashes";
    // No more than five frames, about 0.08 seconds, have passed since the F3 key went down, so the
    // flash is still strong.
    EXPECT_GT(snapFlashLevel(app.commands.snaps.flash, 2, ImGui::GetTime()), 0.5f);
    EXPECT_EQ(snapFlashLevel(app.commands.snaps.flash, 0, ImGui::GetTime()), 0.0f) << "only its own chip";
    app.frame.loop.windowShown = true;
    // The last input and the last landing are put far into the past, so that the flash is the only
    // thing left that can make animating return true.
    app.frame.loop.lastInputTime = -10;
    app.cloudList.landingTime = -100;
    EXPECT_TRUE(app.frame.animating()) << "the loop keeps drawing while the flash fades";
    for (int i = 0; i < 60; ++i) frame(app);  // one second of frames
    EXPECT_EQ(snapFlashLevel(app.commands.snaps.flash, 2, ImGui::GetTime()), 0.0f) << "gone within a second";
    EXPECT_FALSE(app.frame.animating());
    app.commands.runCommand("LINE");
    ASSERT_TRUE(app.commandService->commandRunning());
    // An empty status makes any reaction to the next F3 visible, since switching a snap writes a
    // status text.
    app.shared.setStatus("");
    press(app, GLFW_KEY_F3);
    EXPECT_EQ(app.shared.statusText(), "") << "typed keys belong to the running command";
    EXPECT_TRUE(app.commands.snaps.on[2]);
}

TEST_F(HeadlessKeys, BusyJobsAndLandingsKeepTheLoopAwake)
{
    App app;
    frame(app);
    app.frame.loop.windowShown = true;
    app.frame.loop.lastInputTime = -10;
    double now = 100.0;
    // At time 100 the last input is 110 seconds old and no job runs, so the loop may sleep. This
    // is the baseline for the running load below, which alone turns Wait into Poll.
    EXPECT_EQ(framePacing(app.frame.pacingInput(now)).kind, PacingDecision::Kind::Wait);
    app.loader.running = true;
    EXPECT_EQ(framePacing(app.frame.pacingInput(now)).kind, PacingDecision::Kind::Poll);
    app.loader.running = false;
    app.shared.vrRunning = 1;
    EXPECT_TRUE(app.frame.hardBusy());
    app.shared.vrRunning = 0;
    app.cloudList.landingTime = ImGui::GetTime();
    EXPECT_TRUE(app.frame.animating()) << "the six seconds after a landing";
    // 6.5 seconds is just past the six-second window, so the landing no longer keeps the loop
    // drawing.
    app.cloudList.landingTime = ImGui::GetTime() - 6.5;
    EXPECT_FALSE(app.frame.animating());
}

// Switches each job flag on by itself and checks that it counts in exactly one of the two classes.
// A new kind of background job needs a row here with the class it belongs to.
TEST_F(HeadlessKeys, EachRunningJobCountsAsHardOrSoftBusy)
{
    App app;
    frame(app);
    struct Job {
        const char* name;
        // Takes the App as a parameter and captures nothing, so one table entry can both raise and
        // clear its flag.
        std::function<void(App&, bool)> set;
        bool hard;
    };
    const Job jobs[] = {
        {"octree build of the picked clouds", [](App& a, bool on) { a.cloudList.folderOpenRunning = on; }, true},
        {"cloud save", [](App& a, bool on) { a.cloudList.cloudSaveJob.busy = on; }, true},
        {"octree rebuild after a save", [](App& a, bool on) { a.cloudFiles.octreeRebuild.running = on ? 1 : 0; }, true},
        {"region move under way", [](App& a, bool on) { a.fullDetail.move.running = on; }, true},
        {"region move waiting to land", [](App& a, bool on) { a.fullDetail.move.ready = on; }, true},
        {"noise detection", [](App& a, bool on) { a.view.noise.job.running = on; }, false},
        {"refine bundle", [](App& a, bool on) { a.registrationPart.refine.running = on; }, false},
        {"global search", [](App& a, bool on) { a.registrationPart.globalJob.running = on; }, false},
        {"residual colouring", [](App& a, bool on) { a.registrationPart.residualJob.running = on; }, false},
    };
    // Both classes must start out idle; otherwise a job could seem to be counted when something
    // else was the cause.
    ASSERT_FALSE(app.frame.hardBusy());
    ASSERT_FALSE(app.frame.softBusy());
    for (const Job& job : jobs) {
        job.set(app, true);
        EXPECT_EQ(app.frame.hardBusy(), job.hard) << job.name;
        EXPECT_EQ(app.frame.softBusy(), !job.hard) << job.name;
        // Cleared before the next row, as a hard job left on would make every later soft job fail
        // its check.
        job.set(app, false);
    }
}

}  // namespace
}  // namespace zelt

namespace zelt {
namespace {

TEST_F(HeadlessKeys, EscapeClearsTheSharedLineSelectionOnceAndCtrlSAsksToSave)
{
    App app;
    {
        std::lock_guard lock(app.shared.editMutex);
        app.shared.selectedLines = {3, 4};
    }
    // Taken before the first Escape, so the checks measure only what the key presses add: one edit
    // for clearing two lines, none for an empty selection.
    std::uint64_t edits = app.shared.editCounter.load();
    press(app, GLFW_KEY_ESCAPE);
    EXPECT_TRUE(app.shared.selectedLines.empty());
    EXPECT_EQ(app.shared.editCounter.load(), edits + 1);
    press(app, GLFW_KEY_ESCAPE);
    EXPECT_EQ(app.shared.editCounter.load(), edits + 1) << "nothing selected: no edit to announce";

    app.shared.selectedLines = {1};
    app.commands.runCommand("LINE");
    press(app, GLFW_KEY_ESCAPE);
    EXPECT_EQ(app.shared.selectedLines.size(), 1u) << "Escape goes to the running command first";
    // Drops the LINE command directly, so that it is no longer there to take the next key.
    app.view.console.running.reset();

    // Ctrl+S of a project that has no file yet asks where to save it, in the same frame.
    std::vector<std::string> asked;
    // Takes the place of the file dialog and answers at once with an empty path, so no file is
    // chosen. The request must still be finished: neither save flag may stay raised afterwards.
    app.project.pickSaveAsPath = [&](const std::string& name, const std::string&, ProjectFlow::PickedPath done) {
        asked.push_back(name);
        done({});
    };
    press(app, GLFW_KEY_S, true);
    // Exactly one entry: the two frames of the key press ask only once, with the suggested name of
    // a project that has no file.
    EXPECT_EQ(asked, std::vector<std::string>{"project.zelta"});
    EXPECT_FALSE(app.project.saveRequested);
    EXPECT_FALSE(app.project.saveAsRequested);
}

TEST(VrRequests, ThePointSelectionMaskFollowsTheCurrentCloud)
{
    App app;
    app.cloudList.current = std::make_shared<LoadedOctree>();
    app.cloudList.current->points.resize(5);
    app.shared.selectedPointCount = 2;
    // Two entries against five points: the mask does not fit the current cloud. It is rebuilt as
    // five zeros, the count falls from 2 to 0 and the generation rises by one, which marks the
    // selection as changed.
    app.shared.pointSelectionMask = {1, 1};
    std::uint64_t generation = app.shared.selectionGeneration;
    app.vr.carryOutVrRequests();
    EXPECT_EQ(app.shared.pointSelectionMask, (std::vector<std::uint8_t>(5, 0)));
    EXPECT_EQ(app.shared.selectedPointCount, 0);
    EXPECT_EQ(app.shared.selectionGeneration, generation + 1);
    // The mask now has one entry per point. The second call must keep this mark, or a selection
    // would be wiped on every turn of the loop.
    app.shared.pointSelectionMask[1] = 1;
    app.vr.carryOutVrRequests();
    EXPECT_EQ(app.shared.pointSelectionMask[1], 1) << "a mask that fits is left alone";
}

}  // namespace
}  // namespace zelt
