// Draw / Edit's line edits in an App without a window: a rectangle exploded into lines that share its Points and
// joined back, each one undo step with what it made selected, their refusals, and the Trim's start refusals and
// its side step cancelled by a headset edit.
#include <gtest/gtest.h>
#include "app/document/document.h"
#include "app/drafting/command_host.h"
#include "app/panels/docked/drawing_panels.h"
#include "app/view/tools/object_tools.h"
#include "cad/cad_console.h"
#include "scene/undo_stack.h"
#include "scene/vr_shared.h"
#include <imgui.h>

#include <algorithm>
#include <mutex>

#include "app/app_fixture.h"

namespace zelt {
namespace {

// The rectangle is put in through shared.editDrawing, which adds no undo step, so steps() still
// reads 0 when a test body begins and every count below belongs to the commands under test.
struct LineEdits : test::AppFixture {
    std::vector<std::uint32_t> corners;
    // An id of 0 stands for "not made": the edit callbacks here compare the new id with 0 and
    // return the result as their success.
    std::uint32_t rectangle = 0;
    void SetUp() override
    {
        AppFixture::SetUp();
        app->shared.editDrawing([&](draw::Drawing& d) {
            for (const glm::dvec3& p : {glm::dvec3(0, 0, 0), glm::dvec3(2, 0, 0), glm::dvec3(2, 1, 0), glm::dvec3(0, 1, 0)})
                corners.push_back(d.createPoint(p, "0"));
            return (rectangle = d.addPolyline(corners, true, "0")) != 0;
        });
    }
    void select(const std::vector<std::uint32_t>& entities)
    {
        // Both helpers take editMutex before stateMutex. Keep that order in any new helper, since
        // two threads taking the pair in opposite orders can deadlock.
        std::lock_guard editLock(app->shared.editMutex);
        std::lock_guard stateLock(app->shared.stateMutex);
        app->shared.selectEntities(entities);
    }
    std::vector<std::uint32_t> selected()
    {
        std::lock_guard editLock(app->shared.editMutex);
        std::lock_guard stateLock(app->shared.stateMutex);
        return app->shared.selectedEntityIds();
    }
    std::size_t steps() { return app->document.history.undoStack.size(); }
};

TEST_F(LineEdits, ARectangleExplodesIntoFourLinesOnItsPointsAndJoinsBack)
{
    select({rectangle});
    app->drawingPanels.explodeSelectedPolylines();
    EXPECT_EQ(app->shared.statusText(), "Exploded into 4 lines");
    EXPECT_EQ(steps(), 1u);
    const std::vector<std::uint32_t> lines = selected();
    ASSERT_EQ(lines.size(), 4u) << "the new lines are selected";
    {
        // The block ends the lock before the join further down, so that command runs with
        // stateMutex free.
        std::lock_guard lock(app->shared.stateMutex);
        const draw::Drawing& d = app->shared.drawing;
        EXPECT_EQ(d.findEntity(rectangle), nullptr);
        EXPECT_EQ(d.points.size(), 4u) << "no new Points";
        for (std::uint32_t id : lines) {
            const draw::Entity* e = d.findEntity(id);
            ASSERT_NE(e, nullptr);
            EXPECT_EQ(e->k, draw::KindLine);
            // Four lines have eight ends, yet the drawing still holds 4 Points: neighbouring lines
            // share a corner by its id, not merely by equal coordinates.
            for (std::uint32_t p : e->pts) EXPECT_NE(std::find(corners.begin(), corners.end(), p), corners.end());
        }
    }

    app->drawingPanels.joinSelectedLines();
    EXPECT_EQ(app->shared.statusText(), "Joined into 1 polyline(s)");
    EXPECT_EQ(steps(), 2u);
    // The command returns no id, so the new polyline is found through the selection it leaves
    // behind.
    const std::vector<std::uint32_t> joined = selected();
    ASSERT_EQ(joined.size(), 1u) << "the polyline made is selected";
    {
        std::lock_guard lock(app->shared.stateMutex);
        const draw::Entity* polyline = app->shared.drawing.findEntity(joined[0]);
        ASSERT_NE(polyline, nullptr);
        EXPECT_EQ(polyline->k, draw::KindPolyline);
        EXPECT_TRUE(polyline->isClosed());
        // Closing is a flag on the entity: the first corner is not repeated as a fifth point.
        EXPECT_EQ(polyline->pts.size(), 4u);
    }
    // The first undo takes back the join and the second the explode. The rectangle must return
    // under its original id, and as the only entity, with neither the lines nor the joined
    // polyline left over.
    ASSERT_TRUE(app->commands.undoRedo(true));
    ASSERT_TRUE(app->commands.undoRedo(true));
    std::lock_guard lock(app->shared.stateMutex);
    ASSERT_NE(app->shared.drawing.findEntity(rectangle), nullptr) << "two undo steps bring the rectangle back";
    EXPECT_EQ(app->shared.drawing.entities.size(), 1u);
}

TEST_F(LineEdits, RefusalsChangeNothing)
{
    // This line runs from x = 5 to 6 while the rectangle ends at x = 2, so the two cannot cross;
    // the last Trim refusal depends on that gap.
    std::uint32_t loose = 0;
    app->shared.editDrawing([&](draw::Drawing& d) {
        return (loose = d.addLine(d.createPoint({5, 0, 0}, "0"), d.createPoint({6, 0, 0}, "0"), "0")) != 0;
    });
    const struct Case {
        const char* what;
        std::vector<std::uint32_t> selection;
        // A pointer to member lets one loop run different panel commands.
        void (DrawingPanels::*run)();
        const char* status;
    } cases[] = {
        {"join of one line", {loose}, &DrawingPanels::joinSelectedLines, "Join: select lines / polylines that meet end to end"},
        {"explode of a line", {loose}, &DrawingPanels::explodeSelectedPolylines, "Explode: select a polyline (or a rectangle)"},
        {"explode of nothing", {}, &DrawingPanels::explodeSelectedPolylines, "Explode: select a polyline (or a rectangle)"},
    };
    for (const Case& c : cases) {
        select(c.selection);
        (app->drawingPanels.*c.run)();
        EXPECT_EQ(app->shared.statusText(), c.status) << c.what;
        // The cases share one App, so a step pushed by an earlier case would also fail the later
        // ones.
        EXPECT_EQ(steps(), 0u) << c.what;
    }
    // Trim: one entity selected, then two that do not cross.
    select({rectangle});
    EXPECT_FALSE(app->viewObjects.trim.start());
    EXPECT_EQ(app->shared.statusText(), "Trim: select the object to trim, then the one that cuts it");
    select({rectangle, loose});
    EXPECT_FALSE(app->viewObjects.trim.start());
    // A result of 0 from rfind with start 0 means the text begins with "Trim: "; the rest of the
    // message is left open.
    EXPECT_EQ(app->shared.statusText().rfind("Trim: ", 0), 0u) << app->shared.statusText();
    EXPECT_FALSE(app->viewObjects.trim.state.running);
}

TEST_F(LineEdits, AHeadsetEditDuringTheTrimsSideStepCancelsIt)
{
    // The cutter stands at x = 1 from y = -1 to 2, so it crosses the rectangle's long sides at (1,
    // 0) and (1, 1), which gives the Trim a valid start.
    std::uint32_t cutter = 0;
    app->shared.editDrawing([&](draw::Drawing& d) {
        return (cutter = d.addLine(d.createPoint({1, -1, 0}, "0"), d.createPoint({1, 2, 0}, "0"), "0")) != 0;
    });
    // Order matters: the object to trim comes first, then the one that cuts it.
    select({rectangle, cutter});
    ASSERT_TRUE(app->viewObjects.trim.start()) << app->shared.statusText();
    EXPECT_EQ(app->shared.statusText(), "Trim: click the side to KEEP (green); the red goes. Esc / right-click cancels");
    {
        std::lock_guard lock(app->shared.stateMutex);
        // The cutter was added last, so its record is the last in lines. The change goes straight
        // into that record, and lineGeneration rises under the same lock, so a reader holding
        // stateMutex cannot see the moved end with the old count.
        app->shared.lines.back().b.y = 3.0;  // the headset drags the cutter's end
        app->shared.lineGeneration.fetch_add(1);
    }
    // One input pass after the edit has to be enough to end the side step, and a cancelled trim
    // leaves no undo step.
    app->viewObjects.trim.runInput(ImVec2(0, 0), false);
    EXPECT_FALSE(app->viewObjects.trim.state.running);
    EXPECT_EQ(app->shared.statusText(), "Trim: cancelled (the drawing changed)");
    EXPECT_EQ(steps(), 0u);
}

}  // namespace
}  // namespace zelt
