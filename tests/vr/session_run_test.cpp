// Whole sessions on lavapipe: against the simulated headset (its log line for line against the golden file,
// the validation layer silent), and against a scripted runtime double behind the call layer that drives every
// stop reason, the late profile report, tracking loss, hitches, the profile and format choices and every
// set-up failure sentence.
#include "cloud/loaded_octree.h"
#include "platform/environment.h"
#include "platform/file.h"
#include "scene/vr_shared.h"
#include "support/test_paths.h"
#include "vr/frame_loop.h"
#include "vr/gpu_buffers.h"
#include "vr/session_record.h"
#include "vr/session_setup.h"
#include "vr/xr_layer.h"
#include "vr/xr_viewer.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <deque>
#include <functional>
#include <iterator>
#include <optional>
#include <sstream>
#include <thread>

namespace zelt {
namespace {

// Runs whole VR sessions and judges them by status text, log file, captured output and shared
// state. Some tests start the session on its own thread through the shared state with the
// simulated headset; they wait for frames, ask for a stop and join. The others put a table of
// scripted calls in the real runtime's place and run the viewer on the test's own thread. Those
// calls find their script through one global pointer, so it must be set before a run, and the
// table must outlive the session that uses it.
std::vector<std::string> linesOf(const std::string& text)
{
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

// A failed read is not reported here; the caller notices it only when the text does not match.
std::string readText(const std::filesystem::path& path)
{
    std::string text, error;
    platform::readWholeFile(path, text, error);
    return text;
}

// A refused buffer ends the start with its label and the result, or the scene and panel groups' fixed texts; a
// refused marker mesh leaves its text and the session runs without that marker. Teardown stays clean (the
// validation layer would name a buffer left behind) and the call layer is off after a failed start.
TEST(VirtualVrSession, ARefusedBufferEndsTheStartWithItsTextAndARefusedMarkerDoesNot)
{
    struct Case {
        const char* label;
        VkResult result;
        const char* status;  // after the start; "Running" for a start that goes on
    };
    const Case cases[] = {
        {"vertex vmaCreateBuffer", VK_ERROR_OUT_OF_HOST_MEMORY, "Error: vertex vmaCreateBuffer (VkResult=-1)"},
        {"staging vmaCreateBuffer", VK_ERROR_OUT_OF_DEVICE_MEMORY, "Error: staging vmaCreateBuffer (VkResult=-2)"},
        {"point-selection buffer", VK_ERROR_OUT_OF_DEVICE_MEMORY, "Error: point-selection buffer (VkResult=-2)"},
        {"controller buffer", VK_ERROR_OUT_OF_DEVICE_MEMORY, "Error: controller buffer (VkResult=-2)"},
        {"octahedron buffer", VK_ERROR_INITIALIZATION_FAILED, "Error: octahedron buffer (VkResult=-3)"},
        {"surfaceEdgeBuffer", VK_ERROR_OUT_OF_DEVICE_MEMORY, "Error: failed to create line buffers"},
        {"toastTextBuffer", VK_ERROR_OUT_OF_HOST_MEMORY, "Error: failed to create HUD buffers"},
        {"cube marker buffer", VK_ERROR_OUT_OF_DEVICE_MEMORY, "Running"},
        {"shaded pyramid buffer", VK_ERROR_OUT_OF_HOST_MEMORY, "Running"},
    };
    // The Vulkan loader reads this variable when an instance is created, so it is set before the
    // first start. Messages from the layer are then looked for in the captured output.
    platform::ScopedEnvironmentVariable layers("VK_INSTANCE_LAYERS", std::string("VK_LAYER_KHRONOS_validation"));
    auto cloud = std::make_shared<LoadedOctree>();
    cloud->points = {OctPoint{0, 0, 0, 255, 255, 255, 255}, OctPoint{1, 1, 1, 255, 255, 255, 255}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        // Only the exact label is refused; other buffers get VK_SUCCESS and are made as usual. The
        // callback holds the loop's case by reference, so it is taken out again before the
        // iteration ends.
        setVrBufferRefusal([&](std::string_view label) { return label == c.label ? c.result : VK_SUCCESS; });
        const test::TempDir dir;
        VrShared shared;
        shared.vrLogPath = (dir.path() / "vr_runtime.txt").string();
        shared.virtualVr.store(1);
        shared.renderScale.store(0.3f);
        testing::internal::CaptureStdout();
        shared.startVr(cloud, 3.0f, 2.0f);
        // A refused start never reaches three frames, so the end flag is what lets this wait
        // finish.
        while (shared.vrFrameCount.load() < 3 && !shared.vrEnded.load())
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        // Read before the stop is asked for, because a stop turns "Running" into "Stopped".
        const std::string status = shared.statusText();
        shared.requestVrStop();
        while (!shared.vrEnded.load()) std::this_thread::sleep_for(std::chrono::milliseconds(2));
        shared.joinVrIfEnded();
        const std::string out = testing::internal::GetCapturedStdout();
        setVrBufferRefusal(nullptr);
        EXPECT_EQ(status, c.status);
        EXPECT_EQ(out.find("Validation"), std::string::npos) << out.substr(0, 2000);
        EXPECT_FALSE(xrLayer::isVirtual());
        if (std::string(c.status) == "Running") {
            // For the cube marker the line begins "[diag] cube marker buffer (VkResult=-2)".
            EXPECT_NE(out.find(std::string("[diag] ") + c.label + " (VkResult=" + std::to_string(int(c.result)) + ")"),
                      std::string::npos)
                << out.substr(0, 2000);
            EXPECT_EQ(shared.statusText(), "Stopped");
        }
    }
}

TEST(VirtualVrSession, RunsUntilStopWithTheGoldenLogAndASilentValidationLayer)
{
    platform::ScopedEnvironmentVariable layers("VK_INSTANCE_LAYERS", std::string("VK_LAYER_KHRONOS_validation"));
    const test::TempDir dir;
    VrShared shared;
    shared.vrLogPath = (dir.path() / "vr_runtime.txt").string();
    shared.virtualVr.store(1);
    shared.virtualHeadYaw.store(90);  // the drive turns the head to look along -x
    shared.renderScale.store(0.3f);   // the smallest eyes: lavapipe draws them on the CPU
    auto cloud = std::make_shared<LoadedOctree>();
    testing::internal::CaptureStdout();
    shared.startVr(cloud, 3.0f, 2.0f);
    // However busy the machine, the session runs its 300 frames (or ends early, which the checks below report).
    while (shared.vrFrameCount.load() < 300 && !shared.vrEnded.load())
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    const std::string running = shared.statusText();
    // The checks before the join do not abort the test: leaving here would destroy the shared
    // state with its session thread still running.
    EXPECT_TRUE(shared.vrRunning.load());
    shared.requestVrStop();
    while (!shared.vrEnded.load()) std::this_thread::sleep_for(std::chrono::milliseconds(2));
    shared.joinVrIfEnded();
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(running, "Running");
    EXPECT_EQ(shared.statusText(), "Stopped");
    EXPECT_FALSE(shared.vrSessionThread.joinable());
    EXPECT_GE(shared.vrFrameCount.load(), 300u);
    EXPECT_EQ(shared.vrControllerKind.load(), 2);
    // 13.89 ms is one frame at 72 Hz.
    EXPECT_NEAR(shared.vrDisplayPeriodMs.load(), 13.89f, 0.01f);
    EXPECT_EQ(out.find("Validation"), std::string::npos) << out.substr(0, 2000);
    EXPECT_NE(out.find("VIRTUAL VR session: no headset, poses/input from the GUI."), std::string::npos);
    EXPECT_NE(out.find("session state -> 8"), std::string::npos) << "the session walked through exiting";

    const std::vector<std::string> want =
        linesOf(readText(std::filesystem::path(ZELT_SOURCE_DIR) / "tests/vr/golden/virtual_vr_runtime.txt"));
    const std::vector<std::string> got = linesOf(readText(shared.vrLogPath));
    // This one aborts on failure, because the loop below indexes both lists by the golden file's
    // length.
    ASSERT_EQ(got.size(), want.size()) << readText(shared.vrLogPath);
    for (std::size_t i = 0; i < want.size(); ++i) {
        // A golden line ending in a star matches by its beginning: "abc*" accepts "abcdef". Golden
        // lines must not be empty, since their last character is read here.
        if (want[i].back() == '*')
            EXPECT_EQ(got[i].rfind(want[i].substr(0, want[i].size() - 1), 0), 0u) << got[i];
        else
            EXPECT_EQ(got[i], want[i]);
    }
    {
        std::lock_guard lock(shared.vrPoseMutex);
        EXPECT_TRUE(shared.vrPosesValid);
        // Column 3 of the pose is the position, so this element is the height.
        EXPECT_NEAR(shared.vrHeadPose[3][1], 1.7f, 1e-5f) << "the head stands at the drive's height";
        // Column 2 is the axis pointing backwards; its negative is the viewing direction, and a
        // yaw of 90 degrees turns that to -x.
        EXPECT_NEAR(-shared.vrHeadPose[2][0], -1.0f, 1e-5f) << "and looks where the drive turned it";
        EXPECT_TRUE(shared.vrRightValid);
        // Half of a right angle in radians.
        EXPECT_NEAR(shared.vrEyeFov[1], 0.7853982f, 1e-6f);
    }
}

// --- the scripted runtime double: the simulated headset with scripted events, failures and clocks ---

struct Script {
    // The scripted wait asks for the stop through this pointer. Assigning a fresh Script clears
    // it, so it has to be set again before the next run.
    VrShared* shared = nullptr;
    // Raised at the start of a wait, so the first frame is number 1, and the begin and end calls
    // that follow see the same number.
    int frame = 0;                                       // waitFrame calls so far
    std::int64_t periodNs = 10000000;                    // 10 ms frames, no sleeping
    // Only the front entry is looked at, so entries must be in rising frame order; an early frame
    // queued behind a later one waits for it.
    std::deque<std::pair<int, XrStructureType>> events;  // posted once `frame` reaches the first number
    std::deque<std::pair<int, XrSessionState>> states;
    // Frame numbers start at 1, so -1 here and in the fields below means that it does not happen.
    int stopAt = -1;          // the desktop asks for a stop at this frame
    bool neverStops = false;  // STOPPING and EXITING are swallowed
    XrResult beginSession = XR_SUCCESS;
    int failWaitAt = -1, failBeginAt = -1, failEndAt = -1;
    XrResult frameFailure = XR_ERROR_SESSION_LOST;
    // The start is included and the end is not, measured on the predicted display time. With 10 ms
    // frames, 0.5 to 0.7 covers about frames 50 to 69. Equal values make an empty range.
    double lostFrom = -1, lostUntil = -1;  // seconds of untracked position
    int stallAt = -1;                      // this frame's end takes stallMs longer
    int stallMs = 30;
    // Left hand first, then right; an empty name stands for a hand with no profile bound.
    std::vector<std::string> profiles{"/interaction_profiles/zelta/virtual_controller",
                                      "/interaction_profiles/zelta/virtual_controller"};
    std::vector<std::int64_t> formats{43, 50, 37};
    // Applied after the scripted calls are in place, so it can replace one of them as well as a
    // call of the simulated headset.
    std::function<void(xrLayer::Calls&)> patch;
};
// OpenXR calls carry no user pointer, so the plain functions below reach their test's script
// through this global. It is set for the length of one test and must not be null while the double
// is in use.
Script* script = nullptr;

// Hands out one event per call: scripted events first, then scripted state changes, then what the
// simulated headset has queued. Scripted entries that are due thus go ahead of the headset's own.
XrResult XRAPI_CALL scriptedPoll(XrInstance instance, XrEventDataBuffer* event)
{
    Script& s = *script;
    if (!s.events.empty() && s.events.front().first <= s.frame) {
        event->type = s.events.front().second;
        s.events.pop_front();
        return XR_SUCCESS;
    }
    if (!s.states.empty() && s.states.front().first <= s.frame) {
        // The caller's buffer has room for whichever event type arrives, so it is filled in place
        // as a state change.
        auto& changed = reinterpret_cast<XrEventDataSessionStateChanged&>(*event);
        changed.type = XR_TYPE_EVENT_DATA_SESSION_STATE_CHANGED;
        changed.state = s.states.front().second;
        s.states.pop_front();
        return XR_SUCCESS;
    }
    // A swallowed state must not end the caller's poll, so the next event is fetched at once. An
    // empty queue gives XR_EVENT_UNAVAILABLE, which is not XR_SUCCESS and leaves through the first
    // return.
    for (;;) {
        const XrResult r = xrLayer::virtualCalls().xrPollEvent(instance, event);
        if (r != XR_SUCCESS) return r;
        const auto state = reinterpret_cast<XrEventDataSessionStateChanged&>(*event).state;
        if (!(s.neverStops && (state == XR_SESSION_STATE_STOPPING || state == XR_SESSION_STATE_EXITING))) return r;
    }
}

XrResult XRAPI_CALL scriptedBeginSession(XrSession session, const XrSessionBeginInfo* info)
{
    // The refusal is given without telling the simulated headset, whose session therefore does not
    // begin.
    if (script->beginSession != XR_SUCCESS) return script->beginSession;
    return xrLayer::virtualCalls().xrBeginSession(session, info);
}

// Replaces the runtime's pacing: it returns at once and takes its clock from the frame number, so
// frame 50 is shown at 0.5 s however long the drawing took. The stop request comes before the
// failure check, so a script that sets both on one frame has the stop first.
XrResult XRAPI_CALL scriptedWait(XrSession, const XrFrameWaitInfo*, XrFrameState* state)
{
    Script& s = *script;
    ++s.frame;
    if (s.frame == s.stopAt) s.shared->requestVrStop();
    if (s.frame == s.failWaitAt) return s.frameFailure;
    state->predictedDisplayTime = XrTime(s.frame) * s.periodNs;
    state->predictedDisplayPeriod = s.periodNs;
    state->shouldRender = XR_TRUE;
    return XR_SUCCESS;
}

XrResult XRAPI_CALL scriptedBegin(XrSession, const XrFrameBeginInfo*)
{
    return script->frame == script->failBeginAt ? script->frameFailure : XR_SUCCESS;
}

// Accepts the frame without looking at its layers. The stall comes before the result is chosen, so
// a frame can both stall and fail.
XrResult XRAPI_CALL scriptedEnd(XrSession, const XrFrameEndInfo*)
{
    if (script->frame == script->stallAt) std::this_thread::sleep_for(std::chrono::milliseconds(script->stallMs));
    return script->frame == script->failEndAt ? script->frameFailure : XR_SUCCESS;
}

XrResult XRAPI_CALL scriptedViews(XrSession session, const XrViewLocateInfo* info, XrViewState* state,
                                  std::uint32_t capacity, std::uint32_t* count, XrView* views)
{
    // The simulated headset supplies the poses and the flags; only the tracked bit is taken away
    // afterwards. The poses and their valid bits stay as they were, which is how a runtime reports
    // an estimated position.
    const XrResult r = xrLayer::virtualCalls().xrLocateViews(session, info, state, capacity, count, views);
    const double t = double(info->displayTime) * 1e-9;
    if (t >= script->lostFrom && t < script->lostUntil) state->viewStateFlags &= ~XR_VIEW_STATE_POSITION_TRACKED_BIT;
    return r;
}

XrResult XRAPI_CALL scriptedProfile(XrSession, XrPath hand, XrInteractionProfileState* state)
{
    // A path that belongs to neither hand gives a negative index and is answered with the left
    // hand's profile.
    const int h = xrLayer::handOfPath(hand);
    const std::string& name = script->profiles[std::size_t(h < 0 ? 0 : h)];
    // The null path is OpenXR's way of saying that no profile is bound.
    state->interactionProfile = name.empty() ? XR_NULL_PATH : xrLayer::internPath(name);
    return XR_SUCCESS;
}

XrResult XRAPI_CALL scriptedFormats(XrSession, std::uint32_t capacity, std::uint32_t* count, std::int64_t* formats)
{
    *count = std::uint32_t(script->formats.size());
    // OpenXR lists are read in two calls: one with no room, which only learns the count, and one
    // that fetches the entries. Copying happens only when the caller's room is large enough.
    if (formats && capacity >= *count) std::copy(script->formats.begin(), script->formats.end(), formats);
    return XR_SUCCESS;
}

// Small eyes: the double's sessions draw every frame on lavapipe, and their timing rules need cheap frames.
XrResult XRAPI_CALL scriptedViewConfigurationViews(XrInstance, XrSystemId, XrViewConfigurationType,
                                                   std::uint32_t capacity, std::uint32_t* count,
                                                   XrViewConfigurationView* views)
{
    *count = 2;
    if (views && capacity >= 2)
        for (int i = 0; i < 2; ++i) {
            views[i].recommendedImageRectWidth = views[i].recommendedImageRectHeight = 64;
            views[i].maxImageRectWidth = views[i].maxImageRectHeight = 4096;
            views[i].recommendedSwapchainSampleCount = 1;
            views[i].maxSwapchainSampleCount = 4;
        }
    return XR_SUCCESS;
}

// Holds what one scripted run needs. The environment variable is declared first, so it is set
// before the other members are built and restored after they are gone. The script's pointers and
// the call table refer to members of this same object.
struct RuntimeDouble : ::testing::Test {
    // lavapipe draws the double's small frames on the session thread itself: no rasteriser threads to wait
    // for on a busy machine, so the frame times the hitch rule looks at stay those of the script.
    platform::ScopedEnvironmentVariable rasteriserThreads{"LP_NUM_THREADS", std::string("0")};
    test::TempDir dir;
    VrShared shared;
    Script s;
    xrLayer::Calls calls;
    LoadedOctree cloud;
    std::string error, out;
    void SetUp() override
    {
        s.shared = &shared;
        script = &s;
        // A path of its own in a temporary directory, so that the log read back is this test's.
        shared.vrLogPath = (dir.path() / "vr_runtime.txt").string();
    }
    void TearDown() override
    {
        // The layer still points at this fixture's call table, so it has to let go before the
        // fixture is destroyed.
        xrLayer::setRealRuntime(nullptr);
        script = nullptr;
    }
    // Runs one session on this thread against the double; the stop reason (or "Error: " sentence) is returned.
    bool run()
    {
        // Starting from the simulated headset's full table leaves the calls that are not scripted
        // working as usual. Copying it anew for each run also drops the patch of the run before.
        calls = xrLayer::virtualCalls();
        calls.xrPollEvent = scriptedPoll;
        calls.xrBeginSession = scriptedBeginSession;
        calls.xrWaitFrame = scriptedWait;
        calls.xrBeginFrame = scriptedBegin;
        calls.xrEndFrame = scriptedEnd;
        calls.xrLocateViews = scriptedViews;
        calls.xrGetCurrentInteractionProfile = scriptedProfile;
        calls.xrEnumerateSwapchainFormats = scriptedFormats;
        calls.xrEnumerateViewConfigurationViews = scriptedViewConfigurationViews;
        if (s.patch) s.patch(calls);
        xrLayer::setRealRuntime(&calls);
        testing::internal::CaptureStdout();
        // Returns only when the session is over. False means the set-up failed and the error holds
        // the sentence; a session that began and was then lost still gives true, with its reason
        // in the status text.
        const bool ran = runXrViewer(cloud, 3.0f, 1.0f, shared, &error);
        out = testing::internal::GetCapturedStdout();
        EXPECT_FALSE(xrLayer::isVirtual()) << "the layer is back on the real runtime";
        return ran;
    }
    std::string log() const { return readText(shared.vrLogPath); }
};

TEST_F(RuntimeDouble, EveryStopReasonAndItsFirstWriter)
{
    const XrStructureType lossPending = XR_TYPE_EVENT_DATA_INSTANCE_LOSS_PENDING;
    // Each entry arranges a way for the session to end and names the status it must leave. The two
    // entries with "then loss" script a second reason after the first and expect the first one's
    // text to stay.
    const struct {
        const char* name;
        std::function<void(Script&)> arrange;
        const char* status;
    } cases[] = {
        {"begin refused", [](Script& c) { c.beginSession = XR_ERROR_RUNTIME_FAILURE; },
         "VR could not begin its session (XR_ERROR_RUNTIME_FAILURE -2)"},
        {"loss pending",
         [](Script& c) {
             c.states.push_back({10, XR_SESSION_STATE_LOSS_PENDING});
         },
         "VR stopped: the headset's connection was lost"},
        {"exiting",
         [](Script& c) {
             c.states.push_back({10, XR_SESSION_STATE_EXITING});
         },
         "VR stopped: the headset's software ended the session"},
        {"instance loss",
         [lossPending](Script& c) {
             c.events.push_back({10, lossPending});
         },
         "VR stopped: the OpenXR runtime is closing"},
        {"wait fails", [](Script& c) { c.failWaitAt = 10; },
         "VR stopped: the headset's connection was lost (xrWaitFrame: XR_ERROR_SESSION_LOST -17)"},
        {"begin frame fails", [](Script& c) { c.failBeginAt = 10; },
         "VR stopped: the headset's connection was lost (xrBeginFrame: XR_ERROR_SESSION_LOST -17)"},
        {"end frame fails, then loss",
         [](Script& c) {
             c.failEndAt = 10;
             c.states.push_back({11, XR_SESSION_STATE_LOSS_PENDING});
         },
         "VR stopped: the headset's connection was lost (xrEndFrame: XR_ERROR_SESSION_LOST -17)"},
        {"desktop stop", [](Script& c) { c.stopAt = 10; }, "Stopped"},
        {"desktop stop, then loss",
         [](Script& c) {
             c.stopAt = 10;
             // With the runtime's answer to the stop swallowed, the session is still running at
             // frame 12 when the loss arrives.
             c.neverStops = true;
             c.states.push_back({12, XR_SESSION_STATE_LOSS_PENDING});
         },
         "Stopped"},
    };
    for (const auto& c : cases) {
        // The cases share one fixture, so the script starts afresh each time; a frame number or
        // failure left over would end the next session in the wrong way.
        s = Script{};
        s.shared = &shared;
        // The shared state outlives the run, and a stop request left from an earlier case would
        // end the next one.
        shared.vrStopRequested.store(0);
        c.arrange(s);
        EXPECT_TRUE(run()) << c.name << ": " << error;
        EXPECT_EQ(shared.statusText(), c.status) << c.name;
        EXPECT_FALSE(shared.vrRunning.load()) << c.name;
        if (std::string(c.status) != "Stopped") {
            // Sessions that end for a reason of their own write it as the log's last line; a
            // desktop stop is checked by status only.
            EXPECT_EQ(linesOf(log()).back(), c.status) << c.name << ": the reason closes the log";
        }
    }
}

TEST_F(RuntimeDouble, AStopTheRuntimeNeverAnswersEndsAfterThreeSeconds)
{
    s.stopAt = 5;
    s.neverStops = true;
    // Scripted frames take no fixed time, so the wait is measured on the real clock. Three seconds
    // is the rule being tested, and the upper bound is only slack for a slow machine.
    const auto start = std::chrono::steady_clock::now();
    EXPECT_TRUE(run()) << error;
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    EXPECT_EQ(shared.statusText(), "Stopped");
    EXPECT_GE(seconds, 3.0);
    EXPECT_LT(seconds, 30.0);
}

TEST_F(RuntimeDouble, FocusedReportsTheProfilesOnceAndOtherwiseAfterNinetyFrames)
{
    s.states.push_back({5, XR_SESSION_STATE_FOCUSED});
    // The run goes well past frame 90, so a second report made there would be counted below.
    s.stopAt = 120;
    s.profiles = {"/interaction_profiles/oculus/touch_controller", "/interaction_profiles/microsoft/motion_controller"};
    EXPECT_TRUE(run()) << error;
    std::string text = log();
    EXPECT_EQ(shared.vrControllerKind.load(), 1) << "the right hand wins";
    int reports = 0;
    // A result of 0 from rfind with position 0 means that the line starts with this text.
    for (const std::string& line : linesOf(text)) reports += line.rfind("Left controller: ", 0) == 0;
    EXPECT_EQ(reports, 1) << text;
    {
        std::lock_guard lock(shared.vrInfoMutex);
        EXPECT_EQ(shared.vrHandProfiles[0], "/interaction_profiles/oculus/touch_controller");
    }

    s = Script{};
    s.shared = &shared;
    shared.vrStopRequested.store(0);
    // No focus change is scripted this time, and the run ends just after the ninetieth frame, at
    // which the report is due.
    s.stopAt = 95;
    s.profiles = {"/interaction_profiles/oculus/touch_controller", ""};
    EXPECT_TRUE(run()) << error;
    text = log();
    EXPECT_NE(text.find("Left controller: /interaction_profiles/oculus/touch_controller\n"
                        "Right controller: no interaction profile bound\n"),
              std::string::npos)
        << text;
    EXPECT_EQ(shared.vrControllerKind.load(), 3) << "only the left is bound: its kind";
}

TEST_F(RuntimeDouble, ShortAndLongTrackingLossAndTheHitchRule)
{
    // At 10 ms a frame this loses the position from about frame 50 to frame 69.
    s.lostFrom = 0.5;
    s.lostUntil = 0.7;  // 0.2 s: counted, silent
    s.stopAt = 100;
    s.stallAt = 20;  // inside the first 30 frames
    EXPECT_TRUE(run()) << error;
    EXPECT_EQ(shared.vrTrackingDropouts.load(), 1);
    EXPECT_NEAR(shared.vrLastDropoutSec.load(), 0.2f, 1e-3f);
    EXPECT_EQ(out.find("[track]"), std::string::npos) << out;
    // The hitch rule itself, on frame times of its own (a busy machine stalls the run above's frames too): a frame
    // four times the average and over 2 ms is a hitch only after the first 30 frames.
    {
        VrShared quiet;
        // No runtime is needed here: the rule is called directly on a bare session that has only
        // its frame counter and the shared average.
        VrSession probe;
        probe.shared = &quiet;
        quiet.vrFrameMsEma.store(2.0f);
        probe.frameCounter = 20;
        testing::internal::CaptureStdout();
        EXPECT_FALSE(recordFrameTime(probe, 30.0));
        // Set again so that both calls start from an average of 2 ms. The limit is then 8 ms,
        // which 30 ms passes easily, and only the frame counter tells the two calls apart.
        quiet.vrFrameMsEma.store(2.0f);
        probe.frameCounter = 31;
        EXPECT_TRUE(recordFrameTime(probe, 30.0));
        // Four times 0.4 is 1.6 ms, which 1.9 exceeds, so only the 2 ms floor keeps this from
        // being a hitch.
        quiet.vrFrameMsEma.store(0.4f);
        EXPECT_FALSE(recordFrameTime(probe, 1.9)) << "2 ms at the least";
        const std::string said = testing::internal::GetCapturedStdout();
        // The message shows the average as it was before this frame was counted in.
        EXPECT_EQ(said.rfind("[hitch] frame 30.00 ms (ema 2.00)", 0), 0u) << said;
    }

    s = Script{};
    s.shared = &shared;
    shared.vrStopRequested.store(0);
    // Two seconds are about 200 of the 500 frames, or 40 percent, which is why the share checked
    // at the end must be over 30. Tracking is back well before the stop, so the last state is
    // tracked.
    s.lostFrom = 1.0;
    s.lostUntil = 3.0;  // 2 s
    s.stallAt = 50;
    s.stallMs = 400;  // four times the average even when a busy machine makes every frame slow
    s.stopAt = 500;
    EXPECT_TRUE(run()) << error;
    EXPECT_NE(out.find("[track] positional tracking LOST -- rendering an ESTIMATED head pose (orientation still "
                       "tracked)\n"),
              std::string::npos);
    // It says one dropout although the run before had one on the same shared state: the number
    // starts over with each session.
    EXPECT_NE(out.find("[track] positional tracking RECOVERED after 2.00 s (1 dropout(s) this session)\n"),
              std::string::npos)
        << out;
    EXPECT_NE(out.find("[hitch] frame "), std::string::npos) << "a stalled frame after frame 30";
    EXPECT_TRUE(shared.vrPositionTracked.load());
    EXPECT_GT(shared.vrUntrackedPercent.load(), 30.0f);
}

TEST_F(RuntimeDouble, SwapchainFormatsPreferSrgbAndRefuseSixteenBitOnly)
{
    // The sRGB format is offered second and still chosen, so the preference outweighs the
    // runtime's order.
    s.formats = {44, 50};
    s.stopAt = 3;
    EXPECT_TRUE(run()) << error;
    EXPECT_NE(log().find("Swapchain formats offered (VkFormat): 44 50; chosen 50\n"), std::string::npos) << log();

    s = Script{};
    s.shared = &shared;
    // Both formats have 16 bits a channel, so the set-up fails and no stop needs to be scripted.
    s.formats = {97, 91};
    EXPECT_FALSE(run());
    EXPECT_EQ(error, "the runtime offers no 8-bit RGBA swapchain format ZELTA can draw to (offered: 97 91)");
}

// The call succeeds but lists nothing, which the set-up treats like a runtime that did not answer.
XrResult XRAPI_CALL noExtensions(const char*, std::uint32_t, std::uint32_t* count, XrExtensionProperties*)
{
    *count = 0;
    return XR_SUCCESS;
}
XrResult XRAPI_CALL otherExtension(const char*, std::uint32_t capacity, std::uint32_t* count, XrExtensionProperties* p)
{
    *count = 1;
    // The counting call comes with no room, so the name is written only when there is an entry to
    // hold it.
    if (capacity && p) std::strcpy(p[0].extensionName, "XR_KHR_D3D11_enable");
    return XR_SUCCESS;
}
XrResult XRAPI_CALL refuseInstance(const XrInstanceCreateInfo*, XrInstance*) { return XR_ERROR_RUNTIME_UNAVAILABLE; }
// In OpenXR this result means that the headset is known but not available now, so it has a
// sentence of its own, unlike the general failure of the next function.
XrResult XRAPI_CALL asleep(XrInstance, const XrSystemGetInfo*, XrSystemId*) { return XR_ERROR_FORM_FACTOR_UNAVAILABLE; }
XrResult XRAPI_CALL noSystem(XrInstance, const XrSystemGetInfo*, XrSystemId*) { return XR_ERROR_RUNTIME_FAILURE; }
XrResult XRAPI_CALL noProcs(XrInstance, const char*, PFN_xrVoidFunction* f)
{
    *f = nullptr;
    return XR_ERROR_FUNCTION_UNSUPPORTED;
}
XrResult XRAPI_CALL refuseSession(XrInstance, const XrSessionCreateInfo*, XrSession*)
{
    return XR_ERROR_GRAPHICS_DEVICE_INVALID;
}
XrResult XRAPI_CALL refuseSpace(XrSession, const XrReferenceSpaceCreateInfo*, XrSpace*)
{
    return XR_ERROR_RUNTIME_FAILURE;
}
XrResult XRAPI_CALL refuseSet(XrInstance, const XrActionSetCreateInfo*, XrActionSet*) { return XR_ERROR_LIMIT_REACHED; }
XrResult XRAPI_CALL refuseAction(XrActionSet, const XrActionCreateInfo*, XrAction*) { return XR_ERROR_LIMIT_REACHED; }
XrResult XRAPI_CALL refuseAttach(XrSession, const XrSessionActionSetsAttachInfo*)
{
    return XR_ERROR_VALIDATION_FAILURE;
}
// Refuses already the call that asks for the number of views, hence the "(count)" in the expected
// sentence.
XrResult XRAPI_CALL refuseViews(XrInstance, XrSystemId, XrViewConfigurationType, std::uint32_t, std::uint32_t*,
                                XrViewConfigurationView*)
{
    return XR_ERROR_RUNTIME_FAILURE;
}
XrResult XRAPI_CALL refuseSuggestion(XrInstance, const XrInteractionProfileSuggestedBinding*)
{
    return XR_ERROR_PATH_UNSUPPORTED;
}

TEST_F(RuntimeDouble, EverySetUpFailureEndsWithItsSentence)
{
    // The validation layer names every Vulkan object still alive when its device or instance goes: a failed
    // set-up must release all it made.
    platform::ScopedEnvironmentVariable layers("VK_INSTANCE_LAYERS", std::string("VK_LAYER_KHRONOS_validation"));
    using Patch = std::function<void(xrLayer::Calls&)>;
    // A patch spoils one call and leaves the others working, so the set-up gets as far as that
    // call and then has to give back whatever it had made.
    const struct {
        Patch patch;
        const char* sentence;
    } cases[] = {
        {[](xrLayer::Calls& c) { c.xrEnumerateInstanceExtensionProperties = noExtensions; },
         "no OpenXR runtime answered. Start the headset's PC software and make it the active OpenXR runtime (Meta "
         "Quest Link for a Quest; SteamVR for a Windows Mixed Reality headset), then Start VR again."},
        {[](xrLayer::Calls& c) { c.xrEnumerateInstanceExtensionProperties = otherExtension; },
         "the active OpenXR runtime has no Vulkan support (XR_KHR_vulkan_enable2). Make the headset's own runtime "
         "the active one: Meta Quest Link for a Quest, SteamVR for a Windows Mixed Reality headset (its native "
         "runtime is Direct3D only)."},
        {[](xrLayer::Calls& c) { c.xrCreateInstance = refuseInstance; },
         "xrCreateInstance (is an OpenXR runtime active?) (XR_ERROR_RUNTIME_UNAVAILABLE -51)"},
        {[](xrLayer::Calls& c) { c.xrGetSystem = asleep; },
         "the headset is not connected. Start its link to the PC (Quest: Link / Air Link from the headset) or wake "
         "it, then press Start VR again"},
        {[](xrLayer::Calls& c) { c.xrGetSystem = noSystem; },
         "no headset found (xrGetSystem: XR_ERROR_RUNTIME_FAILURE -2)"},
        {[](xrLayer::Calls& c) { c.xrGetInstanceProcAddr = noProcs; },
         "failed to load XR_KHR_vulkan_enable2 entry points"},
        {[](xrLayer::Calls& c) { c.xrCreateSession = refuseSession; },
         "xrCreateSession (XR_ERROR_GRAPHICS_DEVICE_INVALID -38)"},
        {[](xrLayer::Calls& c) { c.xrCreateReferenceSpace = refuseSpace; },
         "xrCreateReferenceSpace (XR_ERROR_RUNTIME_FAILURE -2)"},
        {[](xrLayer::Calls& c) { c.xrCreateActionSet = refuseSet; }, "xrCreateActionSet (XR_ERROR_LIMIT_REACHED -10)"},
        {[](xrLayer::Calls& c) { c.xrCreateAction = refuseAction; }, "xrCreateAction failed"},
        {[](xrLayer::Calls& c) { c.xrAttachSessionActionSets = refuseAttach; },
         "xrAttachSessionActionSets (XR_ERROR_VALIDATION_FAILURE -1)"},
        {[](xrLayer::Calls& c) { c.xrEnumerateViewConfigurationViews = refuseViews; },
         "xrEnumerateViewConfigurationViews(count) (XR_ERROR_RUNTIME_FAILURE -2)"},
    };
    // The leak check (scripts/leak-check-vr.sh) runs each case in a process of its own: this names the one.
    const std::optional<long long> only =
        platform::environmentInteger("ZELT_VR_SETUP_FAILURE_CASE", 0, static_cast<long long>(std::size(cases)) - 1);
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        // With the variable set to 3, for example, only the fourth case runs; without it they run
        // in turn.
        if (only && std::size_t(*only) != i) continue;
        const auto& c = cases[i];
        s = Script{};
        s.shared = &shared;
        s.patch = c.patch;
        // Cleared so that the sentence of the case before cannot satisfy the check.
        error.clear();
        EXPECT_FALSE(run()) << c.sentence;
        EXPECT_EQ(error, c.sentence);
        EXPECT_EQ(xrLayer::virtualDevice(), VK_NULL_HANDLE);
        EXPECT_EQ(out.find("Validation"), std::string::npos) << c.sentence << "\n" << out.substr(0, 1500);
    }
    // When one case was asked for, the session below is left out, so the process holds that failed
    // set-up alone.
    if (only) return;
    s = Script{};
    s.shared = &shared;
    s.stopAt = 2;
    // The refusal is written to the log with the number of bindings and the result, and the
    // session goes on to its stop at frame 2.
    s.patch = [](xrLayer::Calls& c) { c.xrSuggestInteractionProfileBindings = refuseSuggestion; };
    EXPECT_TRUE(run()) << "a refused suggestion is not a failure: " << error;
    EXPECT_NE(log().find("Bindings suggested for /interaction_profiles/oculus/touch_controller (19): REFUSED "
                         "XR_ERROR_PATH_UNSUPPORTED -22\n"),
              std::string::npos)
        << log();
}

// One clean bring-up and teardown of the runtime's Vulkan instance and device, the road every session takes;
// the leak check measures what the driver itself keeps here and holds each failed set-up to that figure.
TEST_F(RuntimeDouble, ACleanBringUpAndTeardownReleasesTheDeviceAndTheInstance)
{
    platform::ScopedEnvironmentVariable layers("VK_INSTANCE_LAYERS", std::string("VK_LAYER_KHRONOS_validation"));
    calls = xrLayer::virtualCalls();
    // An unchanged copy of the simulated headset's calls sits in the real runtime's place, so the
    // bring-up takes the ordinary path.
    xrLayer::setRealRuntime(&calls);
    VrSession session;
    session.shared = &shared;
    testing::internal::CaptureStdout();
    const bool up = bringUpOpenXrAndVulkan(session, error);
    // Kept before the release sets the session's handle to null; it shows below that a device had
    // really been made.
    const VkDevice device = session.vkDevice;
    releaseSession(session);
    releaseSession(session);  // a second teardown finds nothing left to release
    out = testing::internal::GetCapturedStdout();
    EXPECT_TRUE(up) << error;
    EXPECT_NE(device, VK_NULL_HANDLE);
    EXPECT_EQ(session.vkDevice, VK_NULL_HANDLE);
    EXPECT_EQ(session.vkInstance, VK_NULL_HANDLE);
    EXPECT_EQ(session.xrInstance, XR_NULL_HANDLE);
    EXPECT_EQ(session.commandPool, VK_NULL_HANDLE);
    EXPECT_EQ(out.find("Validation"), std::string::npos) << out.substr(0, 1500);
}

TEST(VrSetupChoices, SampleCountsFormatsAndControllerKinds)
{
    // The answer is the largest supported count that is not above the wish: 8 with only 1 and 4 on
    // offer gives 4, and 3 gives 2 because 4 would be too many.
    EXPECT_EQ(chooseSampleCount(8, VK_SAMPLE_COUNT_1_BIT | VK_SAMPLE_COUNT_4_BIT), 4u);
    EXPECT_EQ(chooseSampleCount(3, VK_SAMPLE_COUNT_1_BIT | VK_SAMPLE_COUNT_2_BIT | VK_SAMPLE_COUNT_4_BIT), 2u);
    EXPECT_EQ(chooseSampleCount(64, 0x0F), 8u);
    // A wish of 0 is below the smallest count and still gives 1.
    EXPECT_EQ(chooseSampleCount(0, 0x0F), 1u);
    EXPECT_EQ(chooseSwapchainFormat({37, 44}), 37);
    // With nothing offered the result is 0, which is VK_FORMAT_UNDEFINED.
    EXPECT_EQ(chooseSwapchainFormat({}), 0);
    EXPECT_EQ(formatList({}), "none");
    EXPECT_EQ(controllerKindOfProfile("/interaction_profiles/meta/touch_controller_plus"), 3);
    EXPECT_EQ(controllerKindOfProfile("/interaction_profiles/microsoft/motion_controller"), 1);
    EXPECT_EQ(controllerKindOfProfile("/interaction_profiles/hp/mixed_reality_controller"), 2);
    EXPECT_EQ(controllerKindOfProfile(""), 0);
    EXPECT_EQ(profileBindings({"hp", true, true, true, false}).size(), 18u);
}

}  // namespace
}  // namespace zelt

namespace zelt {
namespace {

// Throws in the middle of the set-up, on the session's own thread, where an exception that nobody
// caught would end the whole program.
XrResult XRAPI_CALL throwingSystem(XrInstance, const XrSystemGetInfo*, XrSystemId*) { throw std::bad_alloc(); }

TEST(VrSessionThread, AnExceptionEndsTheSessionWithItsTextAndTheThreadIsReaped)
{
    // The table is local to this test, so the session thread must be joined before the layer lets
    // go of it and the test returns.
    xrLayer::Calls calls = xrLayer::virtualCalls();
    calls.xrGetSystem = throwingSystem;
    xrLayer::setRealRuntime(&calls);
    VrShared shared;
    testing::internal::CaptureStdout();
    shared.startVr(std::make_shared<LoadedOctree>(), 3.0f, 1.0f);
    while (!shared.vrEnded.load()) std::this_thread::sleep_for(std::chrono::milliseconds(2));
    testing::internal::GetCapturedStdout();
    shared.joinVrIfEnded();
    xrLayer::setRealRuntime(nullptr);
    // The text after the colon is what the exception says of itself.
    EXPECT_EQ(shared.statusText(), "Error: the VR session stopped: std::bad_alloc");
    EXPECT_FALSE(shared.vrSessionThread.joinable());
    EXPECT_FALSE(xrLayer::isVirtual());
}

}  // namespace
}  // namespace zelt
