// TRIM's Undo inside the command: its own trims only, redoable, never a step made by anything else; BREAK
// and OFFSET refusals record no undo step.
#include <gtest/gtest.h>

#include "cad/cad_curve_queries.h"
#include "cad/cmd_trim.h"
#include "cad_session.h"

namespace zelt {
namespace {

double lineEndX(test::CadSession& s, std::uint32_t id)
{
    std::lock_guard lock(s.vr.stateMutex);
    return draw::pointOrOrigin(s.vr.drawing, s.vr.drawing.findEntity(id)->pts[1]).x;
}

TEST(TrimCommand, UndoTakesBackOnlyItsOwnTrimsAndTheyAreRedoable)
{
    test::CadSession s;
    const std::uint32_t line = s.addLine({-10, 0, 0}, {10, 0, 0});
    s.addLine({0, -5, 0}, {0, 5, 0});
    s.type("TRIM");
    s.type("");
    s.click(5, 0);
    EXPECT_DOUBLE_EQ(lineEndX(s, line), 0.0);
    ASSERT_EQ(s.history.undoStack.size(), 1u);
    s.type("Undo");
    EXPECT_DOUBLE_EQ(lineEndX(s, line), 10.0);
    EXPECT_EQ(s.history.redoStack.size(), 1u);
    // Trim again, then another change lands on top (another command's step): TRIM's Undo leaves both.
    s.click(5, 0);
    ASSERT_TRUE(s.ctx.edit([](draw::Drawing& d) { return d.createPoint({50, 50, 0}) != 0; }));
    s.type("Undo");
    EXPECT_DOUBLE_EQ(lineEndX(s, line), 0.0);
    EXPECT_EQ(s.history.undoStack.size(), 2u);
    EXPECT_EQ(s.lastLine(), "Select object to trim [Exit/Undo]:");
    EXPECT_NE(std::find(s.console.history.begin(), s.console.history.end(),
                        "The last change can no longer be undone here: a later change lies on top of it."),
              s.console.history.end());
    s.type("Exit");
    EXPECT_FALSE(s.console.running);
}

TEST(TrimCommand, RefusedEditsRecordNoStep)
{
    test::CadSession s;
    s.addLine({0, 0, 0}, {10, 0, 0});
    s.type("BREAKATPOINT");
    s.click(0, 0);
    s.type("0,0");
    EXPECT_EQ(s.lastLine(), "Break: that is an end of it");
    s.type("OFFSET");
    s.type("");
    s.click(5, 0);
    s.type("5,0,3");  // straight above the line: counts as its first side (no refusal, one copy)
    EXPECT_EQ(s.history.undoStack.size(), 1u);
    EXPECT_EQ(s.entityCount(), 2u);
    resetTrimSettings();
}

}  // namespace
}  // namespace zelt
