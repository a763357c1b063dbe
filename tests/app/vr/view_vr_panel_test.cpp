// The View VR panel headless through the App: its controls write the shared settings the session reads, Start
// without a runtime says why nothing starts, Start VIRTUAL runs the simulated headset until Stop, and a session
// whose thread the system refuses says so and offers Start again.
#include "app/app.h"
#include "app/clouds/list.h"
#include "app/document/document.h"
#include "app/panels/host.h"
#include "app/vr/bridge.h"
#include "app/vr/view_vr_panel.h"
#include "cad/cad_console.h"
#include "cloud/loaded_octree.h"
#include "core/thread_start.h"
#include "scene/undo_stack.h"
#include "scene/vr_shared.h"
#include "app/app_fixture.h"
#include "app/view/overlays/status_strip.h"
#include "support/headless_imgui.h"
#include "support/imgui_items.h"
#include "ui/main_menu.h"
#include "ui/section_cards.h"

#include <gtest/gtest.h>
#include <imgui.h>

#include "platform/environment.h"
#include "platform/file.h"
#include "support/test_paths.h"

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <thread>

namespace zelt {
namespace {

// Drives the app with no window: draw() builds one ImGui frame holding just the panel, items keeps
// the labels those frames showed and clicks them, and the tests read the outcome from app->shared.
// A started session runs on a real thread, so the tests wait for its flags, copy vrRunning over to
// app->vr and join the ended thread by hand.
struct ViewVrPanelApp : test::AppFixture {
    ImGuiContext* ctx = nullptr;
    std::unique_ptr<test::ImGuiItems> items;
    void SetUp() override
    {
        AppFixture::SetUp();
        ctx = test::createHeadlessImGui();
        ui::resetCards();
        // With no animation time a card is at its final size at once. The setting and the card
        // states live outside the fixture, so TearDown puts both back for the tests that follow.
        ui::setSectionAnimMs(0);
        items = std::make_unique<test::ImGuiItems>(ctx);
        // An octree with nothing loaded gives the app a current cloud without reading a file.
        app->cloudList.current = std::make_shared<LoadedOctree>();
        for (int i = 0; i < 4; ++i) items->frame(draw());  // the cards take their height from the frame before
    }
    void TearDown() override
    {
        // The item recorder was made on this context, so it goes before the context is destroyed;
        // the app itself goes last.
        items.reset();
        ui::resetCards();
        ui::setSectionAnimMs(60);
        ImGui::DestroyContext(ctx);
        AppFixture::TearDown();
    }
    // Returns a closure, because the recorder runs the drawing itself, possibly for several frames
    // per click. The window is 3000 pixels tall so the lower cards need no scrolling, and it is
    // placed anew each frame so labels stay where the recorder found them.
    std::function<void()> draw()
    {
        return [this] {
            ImGui::SetNextWindowPos(ImVec2(0, 0));
            ImGui::SetNextWindowSize(ImVec2(700, 3000));
            ImGui::Begin("View VR", nullptr, ImGuiWindowFlags_NoSavedSettings);
            app->viewVr.draw();
            ImGui::End();
        };
    }
    void click(const char* label) { items->click(label, draw()); }
};

// One shared value carries both the switch and the distance: 0 means off, anything else is the
// base distance. Here it goes 8 (on), 0 after the first click, then 5.5 after the second, since
// the panel keeps its own baseDistance while the shared value is 0.
TEST_F(ViewVrPanelApp, BiggerWhenCloserSendsTheBaseDistanceOrNothing)
{
    VrShared& s = app->shared;
    ASSERT_FLOAT_EQ(s.pointAtten.load(), 8.0f);
    click("Bigger when closer");
    EXPECT_FLOAT_EQ(s.pointAtten.load(), 0.0f);
    // Labels from earlier frames stay recorded, so without this the slider drawn before the click
    // would still be found. After it, has() answers for the next frame alone.
    items->forget();
    items->frame(draw());
    EXPECT_FALSE(items->has("##p_Base distance")) << "hidden while off";
    app->viewVr.baseDistance = 5.5f;
    click("Bigger when closer");
    EXPECT_FLOAT_EQ(s.pointAtten.load(), 5.5f) << "the kept base distance goes back";
}

TEST_F(ViewVrPanelApp, ChoicesAndTickBoxesWriteTheSharedValues)
{
    VrShared& s = app->shared;
    s.msaaSamples.store(16);  // a count of none of the four choices
    for (int i = 0; i < 2; ++i) items->frame(draw());
    click("8x");
    EXPECT_EQ(s.msaaSamples.load(), 8);
    click("2x");
    EXPECT_EQ(s.msaaSamples.load(), 2);
    s.snapMode.store(1);
    click("Line##vrsnap");
    EXPECT_EQ(s.snapMode.load(), 3) << "Vertex stays, Line joins it: the session's own snap targets";
    click("Vertex##vrsnap");
    EXPECT_EQ(s.snapMode.load(), 2);
    click("Round points");
    EXPECT_EQ(s.roundPoints.load(), 0);
    EXPECT_TRUE(items->has("##p_Initial size")) << "no session: the initial size is edited";
    EXPECT_FALSE(items->has("##p_Cloud scale"));
}

// This machine has the OpenXR loader and no runtime: the real road ends with the loader's empty answer, the log
// says what was looked for, and the next frame reaps the thread so Start is offered again.
TEST_F(ViewVrPanelApp, StartVrWithoutARuntimeEndsInItsErrorAndOffersStartAgain)
{
    const test::TempDir tmp;
    const std::filesystem::path home = tmp.path();
    // The loader looks at this variable first, then in the XDG configuration folders, then under
    // /etc. Unsetting the first and pointing the others at an empty folder hides a runtime
    // registered by the user; one under /etc cannot be hidden this way, hence the skip.
    platform::ScopedEnvironmentVariable noRuntime("XR_RUNTIME_JSON", std::nullopt);
    platform::ScopedEnvironmentVariable config("XDG_CONFIG_HOME", home.string());
    platform::ScopedEnvironmentVariable dirs("XDG_CONFIG_DIRS", home.string());
    if (std::filesystem::exists("/etc/openxr/1/active_runtime.json")) GTEST_SKIP() << "a runtime is registered";
    app->shared.vrLogPath = (home / "vr_runtime.txt").string();
    click("Start VR");
    EXPECT_EQ(app->shared.virtualVr.load(), 0);
    items->frame(draw());
    // The session thread may be done before this frame is drawn, so either the waiting button or
    // the ended flag is accepted.
    EXPECT_TRUE(items->has("Cancel (waiting for the headset)") || app->shared.vrEnded.load());
    while (!app->shared.vrEnded.load()) std::this_thread::sleep_for(std::chrono::milliseconds(2));
    EXPECT_EQ(app->shared.statusText(),
              "Error: no OpenXR runtime answered. Start the headset's PC software and make it the active OpenXR "
              "runtime (Meta Quest Link for a Quest; SteamVR for a Windows Mixed Reality headset), then Start VR "
              "again.");
    std::string log, error;
    ASSERT_TRUE(platform::readWholeFile(home / "vr_runtime.txt", log, error)) << error;
    EXPECT_EQ(log, "ZELTA VR session\n"
                   "Active OpenXR runtime file: none registered\n"
                   "Runtime extensions: 0 (XR_KHR_vulkan_enable2 NO, XR_EXT_hp_mixed_reality_controller no, "
                   "XR_META_touch_controller_plus no)\n");
    // The ended flag alone does not release the thread: a std::thread stays joinable until it is
    // joined, even when its function has returned.
    app->vr.joinFinishedVrThread();
    EXPECT_FALSE(app->shared.vrSessionThread.joinable());
    items->forget();
    items->frame(draw());
    EXPECT_TRUE(items->has("Start VR"));
}

TEST_F(ViewVrPanelApp, StartVirtualRunsTheSimulatedHeadsetUntilStop)
{
    const test::TempDir tmp;
    app->shared.vrLogPath = (tmp.path() / "vr_runtime.txt").string();
    app->shared.virtualRefreshHz.store(0);  // frames as fast as they come
    click("Start VIRTUAL VR (no headset)");
    EXPECT_EQ(app->shared.virtualVr.load(), 1);
    // Also ends when the session ends, so a session that fails early reaches the status check
    // below and shows its error instead of waiting for frames that never come.
    while (app->shared.vrFrameCount.load() < 30 && !app->shared.vrEnded.load())
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    ASSERT_EQ(app->shared.statusText(), "Running");
    app->vr.vrRunning = app->shared.vrRunning.load() != 0;
    items->frame(draw());
    EXPECT_TRUE(items->has("Stop VR"));
    {
        // The session thread is still running, so the name is read under its mutex. The inner
        // block lets go of the lock before Stop is clicked.
        std::lock_guard lock(app->shared.vrInfoMutex);
        EXPECT_EQ(app->shared.vrRuntimeName, "ZELTA virtual VR (no headset)");
    }
    click("Stop VR");
    while (!app->shared.vrEnded.load()) std::this_thread::sleep_for(std::chrono::milliseconds(2));
    EXPECT_EQ(app->shared.statusText(), "Stopped");
    app->vr.joinFinishedVrThread();
    EXPECT_FALSE(app->shared.vrSessionThread.joinable());
}

TEST_F(ViewVrPanelApp, TheStatusStripShowsTheVrFrameChipAndAClickResetsThePeak)
{
    // Draws the strip alone. No session runs in this test: the frame times, the dropouts and the
    // running flag are planted by hand.
    const auto strip = [this] {
        ImGui::SetNextWindowPos(ImVec2(0, 0));
        ImGui::SetNextWindowSize(ImVec2(1400, 800));
        ImGui::Begin("view", nullptr, ImGuiWindowFlags_NoSavedSettings);
        drawStatusStrip(*app, 0, 0, 1400, 800);
        ImGui::End();
    };
    app->vr.vrRunning = true;
    app->shared.virtualVr.store(1);
    // 3.25 is exact in binary and lies halfway between two tenths; printing with one decimal
    // rounds it to the even digit, which is why the label expects 3.2 and not 3.3.
    app->shared.vrFrameMsEma.store(3.25f);
    app->shared.vrFrameMsPeak.store(5.0f);
    for (int i = 0; i < 3; ++i) items->frame(strip);
    ASSERT_TRUE(items->has("vVR 3.2 ms (peak 5.0)##vrFrame"));
    EXPECT_FALSE(items->has("6DoF ok##vr6dof")) << "no tracking chip for the simulated headset";
    items->click("vVR 3.2 ms (peak 5.0)##vrFrame", strip);
    EXPECT_EQ(app->shared.vrFrameMsPeak.load(), 0.0f);
    app->shared.virtualVr.store(0);
    app->shared.vrTrackingDropouts.store(2);
    for (int i = 0; i < 3; ++i) items->frame(strip);
    EXPECT_TRUE(items->has("VR 3.2 ms (peak 0.0)##vrFrame"));
    EXPECT_TRUE(items->has("6DoF ok (2 drops)##vr6dof"));
    // No thread stands behind this flag, so it is cleared before the app is torn down.
    app->vr.vrRunning = false;
}

TEST_F(ViewVrPanelApp, ASessionWhoseThreadTheSystemRefusesSaysSoAndTheNextStartRuns)
{
    const test::TempDir tmp;
    app->shared.vrLogPath = (tmp.path() / "vr_runtime.txt").string();
    app->shared.virtualRefreshHz.store(0);
    const ui::MainMenuHooks hooks = app->panelHost.mainMenuHooks();
    const struct {
        const char* name;
        std::function<void()> start;
    } cases[] = {
        {"the panel's Start VIRTUAL", [&] { click("Start VIRTUAL VR (no headset)"); }},
        {"the main menu's Start VR", [&] { hooks.startVr(); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        {
            // Refuses the next thread start only. The count of 1 shows that the start was tried
            // once and not repeated, and the scope closes before the second c.start(), which must
            // get its thread.
            ThreadStartFailureScope refused(1);
            c.start();
            EXPECT_EQ(threadStartCalls(), 1u);
        }
        // The last words are the system's text for EAGAIN, the error a thread start gives when
        // resources run out.
        EXPECT_EQ(app->shared.statusText(), "Error: the VR session could not start: the system could not start another "
                                            "thread: Resource temporarily unavailable");
        EXPECT_FALSE(app->shared.vrSessionThread.joinable());
        EXPECT_FALSE(app->shared.vrCloud) << "the cloud is let go";
        app->vr.joinFinishedVrThread();
        items->forget();
        items->frame(draw());
        EXPECT_TRUE(items->has("Start VR")) << "Start is offered again";

        // Only a joinable thread is asked for, not a running session: the menu's entry takes the
        // real headset's road, which may end in an error at once, and an ended thread is still
        // joinable.
        c.start();
        EXPECT_TRUE(app->shared.vrSessionThread.joinable()) << "the next start runs a session";
        // Joins the thread before it returns, so the ended flag can be checked without a wait.
        app->shared.stopVr();
        EXPECT_TRUE(app->shared.vrEnded.load());
        app->vr.joinFinishedVrThread();
        EXPECT_FALSE(app->shared.vrSessionThread.joinable());
    }
}

TEST_F(ViewVrPanelApp, StartTwiceKeepsTheFirstSession)
{
    const auto first = std::make_shared<LoadedOctree>();
    app->shared.vrLogPath.clear();
    // The function returns at once, but the thread object stays joinable, so startVr finds a
    // session thread whatever the timing.
    app->shared.vrSessionThread = std::thread([] {});  // a session thread exists
    app->shared.startVr(first, 3, 1);
    EXPECT_NE(app->shared.vrCloud, first) << "the second start does nothing";
    // A count of 1 means the local pointer is the sole owner, so no copy of the refused cloud was
    // kept.
    EXPECT_EQ(first.use_count(), 1) << "and releases the cloud it was given";
    app->shared.stopVr();
    EXPECT_FALSE(app->shared.vrSessionThread.joinable());
    EXPECT_TRUE(app->shared.vrStopRequested.load());
}

TEST_F(ViewVrPanelApp, TheMainMenuStartsTheRealRoadAndRecentersAndStops)
{
    app->shared.vrLogPath.clear();
    // Set to virtual beforehand, so the 0 below can only come from the menu's start.
    app->shared.virtualVr.store(1);
    const ui::MainMenuHooks hooks = app->panelHost.mainMenuHooks();
    hooks.startVr();
    EXPECT_EQ(app->shared.virtualVr.load(), 0) << "the menu's entry is the real headset";
    EXPECT_TRUE(app->shared.vrSessionThread.joinable());
    hooks.stopVr();
    EXPECT_TRUE(app->shared.vrStopRequested.load());
    hooks.recenterVr();
    EXPECT_EQ(app->shared.recenterRequests.load(), 1u);
    app->shared.stopVr();
    EXPECT_TRUE(app->shared.vrEnded.load());
    // Searching backwards from position 0 can match only at the very start, so this asks whether
    // the text begins with the prefix.
    EXPECT_EQ(app->shared.statusText().rfind("Error: ", 0), 0u) << app->shared.statusText();
}

}  // namespace
}  // namespace zelt

namespace zelt {
namespace {

// Line records handed to a running headset session become one commit of the session, which the desktop's
// frame loop takes onto its undo stack as one step; the session's undo requests are one desktop undo each.
TEST_F(ViewVrPanelApp, QueuedLineRecordsBecomeOneHeadsetStepAndEachUndoRequestOneDesktopUndo)
{
    const test::TempDir tmp;
    app->shared.vrLogPath = (tmp.path() / "vr_runtime.txt").string();
    app->shared.virtualRefreshHz.store(0);
    app->shared.virtualViewWidth.store(64);
    app->shared.virtualViewHeight.store(64);
    click("Start VIRTUAL VR (no headset)");
    // Each wait ends when its state comes or the session ends; a hang is the test runner's to stop.
    auto until = [&](const std::function<bool()>& done) {
        while (!done() && !app->shared.vrEnded.load())
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        // Asked once more after the loop, since the session's end may have stopped the wait; the
        // result then tells whether the state came.
        return done();
    };
    ASSERT_TRUE(until([&] { return app->shared.vrFrameCount.load() >= 3; })) << app->shared.statusText();
    auto queuedSteps = [&] {
        std::lock_guard lock(app->shared.vrEditMutex);
        return app->shared.vrEdits.size();
    };
    auto lineCount = [&] {
        std::lock_guard lock(app->shared.stateMutex);
        return app->shared.lines.size();
    };
    // Hands over short separate lines, for three records x from 0 to 0.5, 1 to 1.5 and 2 to 2.5,
    // at a height y that differs per call. It returns with the step queue empty again, which the
    // next call's wait for exactly one step relies on.
    auto hand = [&](int records, double y) {
        {
            std::lock_guard lock(app->shared.lineQueueMutex);
            for (int i = 0; i < records; ++i) {
                LineRecord r;
                r.a = glm::dvec3(i, y, 0);
                r.b = glm::dvec3(i + 0.5, y, 0);
                app->shared.lineQueue.push_back(r);
            }
        }
        // Raised only after all records are queued and the lock is released, so a session that
        // sees the new count finds the whole batch and commits it as one step.
        app->shared.lineQueueCounter.fetch_add(1);
        EXPECT_TRUE(until([&] { return queuedSteps() == 1; })) << "the session commits them";
        app->vr.absorbVrChanges();
        EXPECT_EQ(queuedSteps(), 0u);
    };
    const std::size_t steps = app->document.history.undoStack.size();
    hand(3, 0);
    EXPECT_EQ(lineCount(), 3u);
    EXPECT_EQ(app->document.history.undoStack.size(), steps + 1) << "three records, one step";
    hand(1, 1);
    hand(1, 2);
    EXPECT_EQ(lineCount(), 5u);
    // The stack holds three steps of 3, 1 and 1 lines, so the three requests take the count from 5
    // to 4, 3 and 0. A single absorb call must serve them all, not one per frame.
    app->shared.vrUndoRequests.fetch_add(3);  // three presses of UNDO in one headset frame
    app->vr.absorbVrChanges();
    EXPECT_EQ(lineCount(), 0u);
    EXPECT_EQ(app->document.history.undoStack.size(), steps);

    app->vr.vrRunning = app->shared.vrRunning.load() != 0;
    items->frame(draw());
    click("Stop VR");
    while (!app->shared.vrEnded.load()) std::this_thread::sleep_for(std::chrono::milliseconds(2));
    app->vr.joinFinishedVrThread();
}

}  // namespace
}  // namespace zelt
