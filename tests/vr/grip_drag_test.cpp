// Dragging grips with the right trigger: a point grip puts its point at the pointer, faces on it follow at the
// release within 1 mm, the drag is one undo step; Cancel puts the drawing and the selection back and the release
// then records nothing.
#include "scene/drawing.h"
#include "scene/vr_shared.h"
#include "vr/grip_drag.h"
#include "vr/session_record.h"
#include "vr/tool_actions.h"

#include <gtest/gtest.h>

namespace zelt {
namespace {

// Plays whole drags through runGripDrag one frame at a time and reads the results back from the
// shared drawing, faces and undo list. The setup makes a three-point polyline, selects its lines
// and adds two faces whose first corners lie 0.5 mm and 2 mm from the first point, on either side
// of the 1 mm follow distance. Each kind of shared data has its own mutex, which the small readers
// take and release for a single look.
struct DragFixture : ::testing::Test {
    VrShared shared;
    VrSession s;
    // The point is remembered by its id, since its position changes during a drag.
    std::uint32_t corner = 0;
    void SetUp() override
    {
        s.shared = &shared;
        s.handValid = {true, true};
        s.frameScale = 1.0f;
        shared.editDrawing([&](draw::Drawing& d) {
            corner = d.createPoint({0, 0, 0});
            d.addPolyline({corner, d.createPoint({0.01, 0, 0}), d.createPoint({0.01, 0.01, 0})}, false, "0");
            return true;
        });
        {
            std::lock_guard lock(shared.facesMutex);
            Face near, far;
            near.vertices = {{0.0005, 0, 0}, {1, 0, 0}, {1, 1, 0}};
            far.vertices = {{0.002, 0, 0}, {1, 0, 0}, {1, 1, 0}};
            shared.faces = {near, far};
        }
        s.vrLineSel = {0, 1};
    }
    void frame(bool trigger, const glm::vec3& tip)
    {
        // The old state has to be saved before the new one is set, because a press or release is
        // the difference between the two.
        s.buttons.prev = s.buttons.now;
        s.buttons.now.trigger[1] = trigger;
        s.tipWorld[1] = tip;
        runGripDrag(s);
    }
    glm::dvec3 cornerAt()
    {
        // The position is copied out while the lock is held, so no pointer into the drawing
        // outlives it.
        std::lock_guard lock(shared.stateMutex);
        return shared.drawing.findPoint(corner)->p;
    }
    std::size_t steps()
    {
        std::lock_guard lock(shared.vrEditMutex);
        return shared.vrEdits.size();
    }
};

TEST_F(DragFixture, APointGripDragMovesItsPointAndTheNearFaceCornerAsOneStep)
{
    // The tip is about 0.58 mm from the point, so the jump on the next frame shows that this
    // offset is not carried along.
    frame(true, {0.0005f, 0.0003f, 0});  // inside the 2.4 mm grip of the first point, off its centre
    ASSERT_TRUE(s.gripDrag.active);
    EXPECT_FALSE(s.gripDrag.wholeEntity);
    frame(true, {0.0, 0.0, 0.05f});
    EXPECT_NEAR(cornerAt().z, 0.05, 1e-6) << "the point jumps to the pointer on the first move";
    EXPECT_EQ(s.vrLineSel.size(), 2u) << "the selection survives the publication";
    EXPECT_EQ(steps(), 0u) << "nothing is recorded while the trigger is held";
    frame(false, {0.0, 0.0, 0.05f});
    EXPECT_FALSE(s.gripDrag.active);
    EXPECT_EQ(steps(), 1u);
    std::lock_guard lock(shared.facesMutex);
    EXPECT_NEAR(shared.faces[0].vertices[0].z, 0.05, 1e-6) << "0.5 mm off: follows";
    EXPECT_NEAR(shared.faces[1].vertices[0].z, 0.0, 1e-12) << "2 mm off: stays";
    // Taken only after the steps() calls above, since steps() locks the same mutex itself.
    std::lock_guard edits(shared.vrEditMutex);
    EXPECT_TRUE(shared.vrEdits[0].hasFaces);
    // The undo entry keeps the faces as they were before the drag, so undoing it can bring back
    // the moved corner.
    EXPECT_NEAR(shared.vrEdits[0].facesBefore[0].vertices[0].z, 0.0, 1e-12);
}

TEST_F(DragFixture, CancelRestoresTheDrawingAndTheReleaseRecordsNothing)
{
    shared.orthoMode.store(2);
    frame(true, {0, 0, 0});
    frame(true, {0, 0, 0.05f});
    // Action 15 steps ortho on from world mode to off while the drag is still running.
    vrToolStep(s, 15, 1);
    EXPECT_EQ(shared.orthoMode.load(), 0);
    EXPECT_EQ(s.hudToast, "Ortho: OFF");
    // Action 11 cancels with the trigger still down, so the frames after it test a held trigger
    // with no drag behind it.
    vrToolStep(s, 11, 1);
    EXPECT_EQ(s.hudToast, "Move cancelled");
    EXPECT_NEAR(cornerAt().z, 0.0, 1e-12);
    EXPECT_EQ(s.vrLineSel.size(), 2u);
    frame(true, {0, 0, 0.1f});
    EXPECT_NEAR(cornerAt().z, 0.0, 1e-12) << "a cancelled drag moves no more";
    frame(false, {0, 0, 0.1f});
    EXPECT_EQ(steps(), 0u);

    // The release just before makes this a fresh press, so it is the distance that stops the grab
    // and not the cancelled drag.
    frame(true, {5, 5, 5});
    EXPECT_FALSE(s.gripDrag.active) << "a press away from every grip grabs nothing";
}

}  // namespace
}  // namespace zelt
