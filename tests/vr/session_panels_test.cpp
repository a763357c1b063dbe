// The hand menu and the desktop's edit requests through the running program: a virtual session opens the
// menu with the right grip, its pointer presses ORTHO and GUIDES / EXTEND with the right trigger; an edit that
// selects every line followed by a delete removes them as one undo step.
#include "running_session.h"

#include "scene/drawing.h"

namespace zelt {
namespace {

TEST(VrSessionPanels, TheRightGripOpensTheHandMenuAndItsPointerPressesButtons)
{
    test::RunningSession v;
    v.shared.buttonHold[7].store(0);  // the grip's tap fires at the press, however slow the frames are
    v.pull(v.shared.virtualGripRight);
    v.aimAtMenu(-0.1425f, -0.084f);  // ORTHO
    v.pull(v.shared.virtualTriggerRight);
    EXPECT_EQ(v.shared.orthoMode.load(), 1);
    v.aimAtMenu(0.0025f, 0.12f);  // the GUIDES tab
    v.pull(v.shared.virtualTriggerRight);
    v.aimAtMenu(-0.144f, 0.04f);  // EXTEND
    v.pull(v.shared.virtualTriggerRight);
    EXPECT_EQ(v.shared.guideCastRequests.load(), 1u);
    EXPECT_EQ(v.shared.guideCastMode.load(), 0);
    EXPECT_EQ(v.shared.vrPlacedPointCount.load(), 0) << "trigger presses on the menu place no point";
}

TEST(VrSessionPanels, SelectingEveryLineThenDeletingIsOneUndoStep)
{
    test::RunningSession v;
    v.shared.editDrawing([](draw::Drawing& d) {
        for (double y : {0.0, 1.0, 2.0})
            draw::addShapeFromPositions(d, draw::ShapeLine, {{0, y, 0}, {1, y, 0}}, {0, 0, 1}, "0", nullptr);
        return true;
    });
    v.frames(2);  // the session takes the desktop's edit (and its empty selection) first
    v.shared.lineEditOp.store(9);
    v.shared.lineEditRequests.fetch_add(1);
    v.frames(3);
    EXPECT_EQ(v.shared.vrSelectedLineCount.load(), 3);
    v.shared.lineEditOp.store(0);
    v.shared.lineEditRequests.fetch_add(1);
    v.frames(3);
    {
        std::lock_guard lock(v.shared.stateMutex);
        EXPECT_TRUE(v.shared.drawing.entities.empty());
    }
    EXPECT_EQ(v.shared.vrSelectedLineCount.load(), 0);
    std::lock_guard lock(v.shared.vrEditMutex);
    ASSERT_EQ(v.shared.vrEdits.size(), 1u);
    EXPECT_EQ(v.shared.vrEdits[0].kind, 0);
    EXPECT_EQ(v.shared.vrEdits[0].drawingBefore->entities.size(), 3u);
}

}  // namespace
}  // namespace zelt
