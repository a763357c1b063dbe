// Edit mode driven from the headset through the shared state's edit channel. A fake VR thread plays the
// session's part: it rewrites the controller record under the channel's mutex, raises the request counters and
// takes the markers and the message back, while the test runs the desktop's frame step on its own thread.
#include "app/meshes/mesh_edit_fixture.h"
#include "app/view/tools/object_tools.h"
#include "app/view/tools/transform_tool.h"
#include "scene/vr_shared.h"
#include <imgui.h>

#include <condition_variable>
#include <functional>
#include <thread>

namespace zelt {
namespace {

// Runs each posted job on its own thread, one at a time, and waits for it: what the session would write in one
// of its frames. Between jobs it takes the markers and the message as the session does.
class FakeVrWriter {
public:
    explicit FakeVrWriter(VrShared& shared) : shared_(shared), thread_([this] { run(); }) {}
    ~FakeVrWriter()
    {
        {
            std::lock_guard lock(mutex_);
            stop_ = true;
        }
        wake_.notify_all();
        thread_.join();
    }
    void post(std::function<void(VrShared&)> job)
    {
        std::unique_lock lock(mutex_);
        job_ = std::move(job);
        done_.wait(lock, [&] { return !job_; });
    }
    // The controller record of one VR frame.
    void input(const VrEditInput& in)
    {
        post([in](VrShared& s) {
            std::lock_guard lock(s.editChannelMutex);
            s.vrEditInput = in;
        });
    }
    std::size_t markerPoints = 0, markerLines = 0;
    std::string message;

private:
    void run()
    {
        std::uint64_t seenMarkers = 0, seenMessage = 0;
        std::unique_lock lock(mutex_);
        while (true) {
            wake_.wait_for(lock, std::chrono::milliseconds(1), [&] { return stop_ || job_; });
            if (stop_) return;
            {
                std::lock_guard channel(shared_.editChannelMutex);
                if (shared_.editMarkerSerial.load() != seenMarkers) {
                    seenMarkers = shared_.editMarkerSerial.load();
                    markerPoints = shared_.editMarkerPoints.size();
                    markerLines = shared_.editMarkerLines.size();
                }
                if (shared_.vrMessageSerial.load() != seenMessage) {
                    seenMessage = shared_.vrMessageSerial.load();
                    message = shared_.vrMessage;
                }
            }
            if (job_) {
                job_(shared_);
                job_ = nullptr;
                done_.notify_all();
            }
        }
    }
    VrShared& shared_;
    std::mutex mutex_;
    std::condition_variable wake_, done_;
    std::function<void(VrShared&)> job_;
    bool stop_ = false;
    std::thread thread_;
};

struct MeshVrEdit : test::MeshEditFixture {
    std::unique_ptr<FakeVrWriter> vr;
    VrEditInput in;
    void SetUp() override
    {
        MeshEditFixture::SetUp();
        vr = std::make_unique<FakeVrWriter>(app->shared);
        vr->post([](VrShared& s) { s.vrLive.store(1); });
        in.tipActive = true;
        in.touchRadius = 0.05;
    }
    void TearDown() override
    {
        vr.reset();
        MeshEditFixture::TearDown();
    }
    void frame() { edit->vrEditMode(); }
    void press(const glm::dvec3& tip)
    {
        ++in.pressSerial;
        in.triggerHeld = true;
        in.rightTip = tip;
        vr->input(in);
        frame();
    }
    void moveTo(const glm::dvec3& tip)
    {
        in.rightTip = tip;
        vr->input(in);
        frame();
    }
    void release()
    {
        in.triggerHeld = false;
        vr->input(in);
        frame();
    }
    void pie(int entry)
    {
        vr->post([entry](VrShared& s) {
            s.editRadialChoice.store(entry);
            s.editRadialRequests.fetch_add(1);
        });
        frame();
    }
    std::string said()
    {
        vr->post([](VrShared&) {});  // one more turn of the session: it has read the message
        return vr->message;
    }
};

TEST_F(MeshVrEdit, ATapSelectsAndAPullPastTheThresholdMovesOneUndoStep)
{
    load(test::square());
    frame();  // the first frame takes the counters as seen
    vr->post([](VrShared& s) { s.editModeRequests.fetch_add(1); });
    frame();
    ASSERT_TRUE(edit->editMode);
    EXPECT_EQ(said(), "Edit mode: tap to select, pull to extrude / move (left grip: the Edit pie)");
    const glm::dvec3 corner = positionOf(ids[3]);
    // The threshold is max(2 mm, a quarter of the touch radius).
    struct Case {
        double touchRadius, move;
        bool pulls;
    };
    for (const Case& c : {Case{0.05, 0.0124, false}, Case{0.05, 0.0126, true}, Case{0.004, 0.0019, false},
                          Case{0.004, 0.0021, true}}) {
        SCOPED_TRACE(c.move);
        edit->selectAllMesh(0);
        in.touchRadius = c.touchRadius;
        const glm::dvec3 at = positionOf(ids[3]);
        const std::size_t before = steps();
        press(at + glm::dvec3(0.001, 0, 0));
        moveTo(at + glm::dvec3(0.001, c.move, 0));
        // A pull starts where the tip crossed the threshold, and follows it from there.
        if (c.pulls) moveTo(at + glm::dvec3(0.001, c.move, 0.1));
        release();
        EXPECT_EQ(steps(), before + (c.pulls ? 1 : 0));
        EXPECT_NEAR(positionOf(ids[3]).z - at.z, c.pulls ? 0.1 : 0.0, 1e-12);
        EXPECT_EQ(edit->selVerts, std::unordered_set<std::uint32_t>{ids[3]});  // the touched vertex alone
        EXPECT_EQ(edit->activeVertex, ids[3]);
        if (c.pulls) { EXPECT_EQ(said(), "Moved 0.100 m"); }
    }
    // A tap on the selected vertex takes it out; a tap on nothing clears.
    press(positionOf(ids[3]));
    release();
    EXPECT_TRUE(edit->selVerts.empty());
    edit->selectAllMesh(1);
    press(corner + glm::dvec3(5, 5, 5));
    release();
    EXPECT_TRUE(edit->selVerts.empty());
    // A press on nothing with nothing selected that moves far is dropped silently.
    const std::string before = state();
    press(corner + glm::dvec3(5, 5, 5));
    moveTo(corner + glm::dvec3(6, 5, 5));
    release();
    EXPECT_EQ(state(), before);
}

TEST_F(MeshVrEdit, TheEditPieEntries)
{
    load(test::square());
    edit->enterEditMode();
    frame();
    struct Case {
        int entry;
        const char* message;
        std::function<bool()> holds;
    };
    const std::vector<Case> cases = {
        {1, "Select: edges", [&] { return edit->selectMode == 1; }},
        {2, "Select: faces", [&] { return edit->selectMode == 2; }},
        {3, "Pulling a face moves it", [&] { return app->shared.pullMoves.load() == 1; }},
        {3, "Pulling a face extrudes it", [&] { return app->shared.pullMoves.load() == 0; }},
        {0, "Select: vertices", [&] { return edit->selectMode == 0 && app->shared.editSelectMode.load() == 0; }},
        {4, "Selected: all", [&] { return edit->selVerts.size() == 4; }},
        {4, "Selected: nothing", [&] { return edit->selVerts.empty(); }},
        {9, "Selected: nothing", [&] { return edit->editMode; }},  // no such entry: nothing happens
        {7, "Edit mode: off", [&] { return !edit->editMode && app->shared.vrEditMode.load() == 0; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.entry);
        pie(c.entry);
        frame();
        EXPECT_EQ(said(), c.message);
        EXPECT_TRUE(c.holds());
    }
    // Fill and Delete speak for themselves.
    edit->enterEditMode();
    edit->selectAllMesh(0);
    edit->selVerts = {ids[0], ids[3]};
    edit->refreshMeshSelection();
    pie(5);
    EXPECT_EQ(said(), app->shared.statusText());
    EXPECT_EQ(steps(), 1u);
    edit->setSelectMode(2);
    edit->selectAllMesh(1);
    pie(6);
    EXPECT_EQ(faceCount(), 0u);
    EXPECT_EQ(said(), "Deleted the selected faces");
}

TEST_F(MeshVrEdit, RequestsDuringAGrabAModalToolATrimOrAPullAreDroppedNotQueued)
{
    load(test::square());
    edit->enterEditMode();
    frame();
    struct Busy {
        const char* name;
        std::function<void()> begin, end;
    };
    const std::vector<Busy> cases = {
        {"a modal tool", [&] { edit->modalKind = 5; }, [&] { edit->modalKind = 0; }},
        {"a trim waiting for its click", [&] { app->viewObjects.trim.state.running = true; },
         [&] { app->viewObjects.trim.state.running = false; }},
        {"a grab",
         [&] {
             edit->selectAllMesh(1);
             ASSERT_TRUE(app->viewTransform.beginGrabOrExtrude(false, ImVec2(400, 300)));
         },
         [&] { endMove("", false); }},
        {"a pull",
         [&] {
             edit->selectAllMesh(1);
             press(positionOf(ids[0]));
             moveTo(positionOf(ids[0]) + glm::dvec3(0, 0, 0.1));
             ASSERT_TRUE(edit->vrPull.pulling);
         },
         [&] { release(); }},
    };
    for (const Busy& c : cases) {
        SCOPED_TRACE(c.name);
        c.begin();
        const int mode = edit->selectMode;
        pie(2);
        vr->post([](VrShared& s) { s.editModeRequests.fetch_add(1); });
        frame();
        c.end();
        frame();
        EXPECT_TRUE(edit->editMode);
        EXPECT_EQ(edit->selectMode, mode);
    }
}

TEST_F(MeshVrEdit, AnExtrudePullTakenBackByAStoppedSessionLeavesTheMeshAsItWas)
{
    load(test::box());
    edit->enterEditMode();
    edit->setSelectMode(2);
    frame();
    const std::string before = state();
    const glm::dvec3 top(0.5, 0.5, 1.0);  // the middle of the top face
    press(top);
    moveTo(top + glm::dvec3(0.0, 0.0, 0.05));  // the pull starts here and follows the tip from here
    moveTo(top + glm::dvec3(0.3, 0.0, 0.45));
    ASSERT_TRUE(edit->vrPull.pulling);
    EXPECT_EQ(edit->vrPull.mode, 1);
    EXPECT_EQ(faceCount(), 10u);
    for (std::uint32_t id : edit->vrPull.ids) EXPECT_NEAR(positionOf(id).z, 1.4, 1e-12);  // along the normal only
    vr->post([](VrShared& s) { s.vrLive.store(0); });
    frame();
    EXPECT_FALSE(edit->vrPull.pulling);
    EXPECT_EQ(state(), before);
    EXPECT_EQ(steps(), 0u);

    // With pulling set to move, the face goes freely and nothing is extruded; the release keeps it.
    vr->post([](VrShared& s) { s.vrLive.store(1); });
    app->shared.pullMoves.store(1);
    frame();
    press(top);
    moveTo(top + glm::dvec3(0.0, 0.0, 0.05));
    moveTo(top + glm::dvec3(0.3, 0.0, 0.45));
    release();
    EXPECT_EQ(faceCount(), 6u);
    EXPECT_EQ(steps(), 1u);
    EXPECT_EQ(said(), "Moved 0.500 m");
    EXPECT_NEAR(positionOf(ids[7]).x, 1.3, 1e-12);
    undo();
    EXPECT_EQ(state(), before);
}

TEST_F(MeshVrEdit, APullsSentenceGivesItsLengthInTheProjectsUnitInTheHeadsetAndOnTheStatusLine)
{
    load(test::box());
    edit->enterEditMode();
    edit->setSelectMode(2);
    frame();
    const glm::dvec3 top(0.5, 0.5, 1.0);  // the middle of the top face
    struct Case {
        LengthUnit unit;
        const char* extruded;
        const char* moved;
    } cases[] = {{LengthUnit::unstated, "Extruded 0.400 m", "Moved 0.500 m"},
                 {LengthUnit::metre, "Extruded 0.400 m", "Moved 0.500 m"},
                 {LengthUnit::usSurveyFoot, "Extruded 0.400 ft", "Moved 0.500 ft"},
                 {LengthUnit::foot, "Extruded 0.400 ft", "Moved 0.500 ft"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.moved);
        app->shared.lengthUnit.store(c.unit);
        for (const int moves : {0, 1}) {
            app->shared.pullMoves.store(moves);
            frame();
            press(top);
            moveTo(top + glm::dvec3(0.0, 0.0, 0.05));  // the pull starts here and follows the tip from here
            moveTo(top + glm::dvec3(0.3, 0.0, 0.45));
            release();
            const std::string sentence = moves ? c.moved : c.extruded;
            EXPECT_EQ(said(), sentence);
            EXPECT_EQ(app->shared.statusText(), sentence);
            undo();
        }
    }
    app->shared.lengthUnit.store(LengthUnit::unstated);
}

// A Point the desktop adds while the headset pulls is no part of the pull: the pull's undo step, and a pull
// the session abandons, take back only the pulled vertex.
TEST_F(MeshVrEdit, APullsUndoAndItsTakeBackLeaveAnEditMadeDuringIt)
{
    load(test::square());
    edit->enterEditMode();
    frame();
    const glm::dvec3 corner = positionOf(ids[3]);
    const auto desktopAddsAPoint = [&](double x) {
        std::uint32_t id = 0;
        app->shared.editDrawing([&](draw::Drawing& d) { return (id = d.createPoint({x, 9, 0}, "0", nullptr, 3)) != 0; });
        return id;
    };
    const auto exists = [&](std::uint32_t id) {
        std::lock_guard lock(app->shared.stateMutex);
        return app->shared.drawing.findPoint(id) != nullptr;
    };
    for (const bool keep : {true, false}) {
        SCOPED_TRACE(keep ? "kept, then undone" : "abandoned");
        vr->post([](VrShared& s) { s.vrLive.store(1); });
        frame();
        const std::size_t before = steps();
        press(corner + glm::dvec3(0.001, 0, 0));
        moveTo(corner + glm::dvec3(0.001, 0.05, 0));
        ASSERT_TRUE(edit->vrPull.pulling);
        const std::uint32_t added = desktopAddsAPoint(keep ? 8.0 : 9.0);
        moveTo(corner + glm::dvec3(0.001, 0.05, 0.3));
        if (keep) {
            release();
            ASSERT_EQ(steps(), before + 1);
            EXPECT_NEAR(positionOf(ids[3]).z - corner.z, 0.3, 1e-12);
            undo();
        } else {
            vr->post([](VrShared& s) { s.vrLive.store(0); });
            frame();
            EXPECT_FALSE(edit->vrPull.pulling);
            EXPECT_EQ(steps(), before);
        }
        EXPECT_EQ(positionOf(ids[3]), corner);
        EXPECT_TRUE(exists(added)) << "the desktop's Point stays";
    }
}

TEST_F(MeshVrEdit, TheTwoHandScaleAndTheProportionalRadius)
{
    load(test::grid(4));  // points (i, j, 0), unit squares
    edit->enterEditMode();
    frame();
    const glm::dvec3 centre = positionOf(ids[12]);  // (2, 2)
    press(centre);
    moveTo(centre + glm::dvec3(0, 0, 0.02));
    ASSERT_TRUE(edit->vrPull.pulling);
    // Proportional: 1.5 m takes the neighbours a metre away at weight 1 - (3t^2 - 2t^3), t = 2/3. The pull
    // follows the tip from where it started (2 cm up).
    in.requestedRadius = 1.5;
    moveTo(centre + glm::dvec3(0, 0, 1.0));
    const double t = 1.0 / 1.5, w = 1.0 - (3 * t * t - 2 * t * t * t);
    EXPECT_NEAR(positionOf(ids[12]).z, 0.98, 1e-12);
    EXPECT_NEAR(positionOf(ids[13]).z, w * 0.98, 1e-12);
    EXPECT_NEAR(positionOf(ids[14]).z, 0.0, 1e-12);  // 2 m away
    // A radius of 0 puts the neighbours back.
    in.requestedRadius = 0.0;
    moveTo(centre + glm::dvec3(0, 0, 1.0));
    EXPECT_EQ(positionOf(ids[13]).z, 0.0);
    EXPECT_EQ(edit->vrPull.ids.size(), 1u);

    // Hands together: the start distance is 1e-6, and the scale is held to 0.001 .. 1000.
    in.scaleGesture = true;
    in.leftTracked = true;
    in.leftTip = in.rightTip;
    moveTo(in.rightTip);
    EXPECT_EQ(edit->vrPull.scaleStartDistance, 1e-6);
    in.leftTip = in.rightTip + glm::dvec3(1.0, 0, 0);
    moveTo(in.rightTip);
    EXPECT_EQ(edit->vrPull.scale, 1000.0);
    in.scaleGesture = false;
    moveTo(in.rightTip);
    in.scaleGesture = true;
    in.leftTip = in.rightTip + glm::dvec3(1.0, 0, 0);
    moveTo(in.rightTip);  // a new gesture starts from the scale reached
    in.leftTip = in.rightTip + glm::dvec3(1e-9, 0, 0);
    moveTo(in.rightTip);
    EXPECT_EQ(edit->vrPull.scale, 0.001);
    release();
    EXPECT_EQ(said(), "Moved 0.980 m, scaled");
}

TEST_F(MeshVrEdit, AboveFiftyThousandVerticesOnlySelectedAndHoveredAreMarked)
{
    for (int n : {20, 224}) {  // 441 and 50,625 vertices
        SCOPED_TRACE(n);
        test::MeshFixture grid;  // faces without their Lines: quick to make at this size
        for (int j = 0; j <= n; ++j)
            for (int i = 0; i <= n; ++i) grid.point(i, j, 0);
        for (int j = 0; j < n; ++j)
            for (int i = 0; i < n; ++i) {
                const std::size_t a = std::size_t(j * (n + 1) + i);
                grid.face({a, a + 1, a + std::size_t(n) + 2, a + std::size_t(n) + 1}, false);
            }
        load(grid);
        edit->enterObjectMode();
        edit->enterEditMode();
        edit->selVerts = {ids[0], ids[1]};
        edit->refreshMeshSelection();
        in.triggerHeld = false;
        in.rightTip = positionOf(ids[5]);
        vr->input(in);
        frame();
        vr->post([](VrShared&) {});
        const std::size_t total = std::size_t(n + 1) * std::size_t(n + 1);
        EXPECT_EQ(vr->markerPoints, (n == 20 ? total - 2 : 0) + 2 + 1);  // unselected, selected, hovered
    }
}

}  // namespace
}  // namespace zelt
