// The assistant's undo through the program: a point delete (the noise card's Delete noise, the Del key) is
// taken back as the card's Undo delete button takes it back, a drawing step as Ctrl+Z does, the newest first,
// and redo puts them back in the reverse order.
#include "app/app_fixture.h"
#include "app/clouds/list.h"
#include "app/document/document.h"
#include "app/links/assistant_link.h"
#include "app/vr/bridge.h"
#include "cad/cad_console.h"
#include "cloud/loaded_octree.h"
#include "scene/undo_stack.h"
#include "scene/vr_shared.h"
#include "app/links/undo_order.h"
#include "app/registration/rooms.h"
#include "core/json_value.h"
#include "links/mcp_assistant.h"
#include "links/mcp_host.h"

#include <gtest/gtest.h>

#include <cmath>

namespace zelt {
namespace {

struct AssistantUndo : test::AppFixture {
    std::shared_ptr<LoadedOctree> cloud;
    void SetUp() override
    {
        AppFixture::SetUp();
        cloud = test::roomCloud(1, 0, 0, 0);
        list->addLoadedCloud(cloud, "/job/room.las");
        list->selectCloud(0);
        app->cloudList.current = cloud;
        frame();
    }
    // What the frame loop does of the assistant link once a frame (the link is off: no call is taken).
    void frame() { app->assistantLink.runMcpCall(); }
    void addBookmarkStep()
    {
        UndoStep step;
        step.kind = UndoBookmarks;
        step.bookmarksAfter.resize(app->document.history.undoStack.size() + 1);
        app->document.history.pushUndo(std::move(step));
        frame();
    }
    // Deletes the first n points still there as the noise card's Delete noise does (through the selection).
    void deletePoints(std::size_t n)
    {
        {
            std::lock_guard lock(app->shared.pointSelectionMutex);
            app->shared.pointSelectionMask.assign(cloud->points.size(), 0);
            std::size_t picked = 0;
            for (std::size_t i = 0; i < cloud->points.size() && picked < n; ++i)
                if (!std::isnan(cloud->points[i].x)) app->shared.pointSelectionMask[i] = 1, ++picked;
            app->shared.selectedPointCount = std::int32_t(picked);
        }
        app->shared.reqDeleteSelectedPoints.fetch_add(1);  // what the card's button raises
        app->vr.carryOutVrRequests();                        // the frame's request step deletes
        frame();
    }
    std::size_t deleted() const
    {
        std::size_t n = 0;
        for (const OctPoint& p : cloud->points) n += std::isnan(p.x) ? 1 : 0;
        return n;
    }
    std::string undo(const char* args)
    {
        links::McpAssistant assistant;
        links::McpActiveCall& c = assistant.call();
        c.active = true;
        c.tool = "zelta_undo";
        EXPECT_TRUE(JsonValue::parse(args, c.arguments));
        std::string result;
        for (int i = 0; i < 10; ++i) {
            const bool done = assistant.runMcpTool(app->assistantLink.host(), result);
            frame();
            if (done) return result;
        }
        return "no answer";
    }
};

TEST_F(AssistantUndo, TheNewestStepOfEitherHistoryIsTakenBackFirst)
{
    addBookmarkStep();
    deletePoints(5);
    addBookmarkStep();
    deletePoints(3);
    ASSERT_EQ(deleted(), 8u);
    ASSERT_EQ(app->document.history.undoStack.size(), 2u);
    EXPECT_EQ(app->assistantLink.host().undoSteps(), 4u) << "two drawing steps and two deletes";

    // The newest, a delete, as the Undo delete button takes it back.
    std::string answer = undo(R"({})");
    EXPECT_NE(answer.find("1 step(s) undone"), std::string::npos) << answer;
    EXPECT_EQ(deleted(), 5u);
    EXPECT_EQ(app->document.history.undoStack.size(), 2u) << "the drawing untouched";

    // Then a drawing step, then the first delete, then the first drawing step.
    answer = undo(R"({"steps":2})");
    EXPECT_NE(answer.find("2 step(s) undone"), std::string::npos) << answer;
    EXPECT_EQ(app->document.history.undoStack.size(), 1u);
    EXPECT_EQ(deleted(), 0u);
    answer = undo(R"({"steps":5})");
    EXPECT_NE(answer.find("1 step(s) undone (nothing more to undo, or ZELTA refused)"), std::string::npos) << answer;
    EXPECT_TRUE(app->document.history.undoStack.empty());

    // Redo in the reverse order: the drawing step, the delete of 5, the drawing step, the delete of 3.
    answer = undo(R"({"redo":true,"steps":2})");
    EXPECT_NE(answer.find("2 step(s) redone"), std::string::npos) << answer;
    EXPECT_EQ(app->document.history.undoStack.size(), 1u);
    EXPECT_EQ(deleted(), 5u);
    answer = undo(R"({"redo":true,"steps":2})");
    EXPECT_EQ(app->document.history.undoStack.size(), 2u);
    EXPECT_EQ(deleted(), 8u);
}

TEST_F(AssistantUndo, ADeleteWithNoDrawingStepAfterItIsTheOneTakenBack)
{
    // The Del key's delete while the drawing has older steps: the old behaviour took a drawing step back and
    // left the deleted points deleted.
    addBookmarkStep();
    deletePoints(4);
    undo(R"({})");
    EXPECT_EQ(deleted(), 0u);
    EXPECT_EQ(app->document.history.undoStack.size(), 1u);
}

TEST(UndoOrder, AFullStackThatDropsItsOldestStepStillCountsTheNewOne)
{
    UndoOrder order;
    UndoStackSizes s;
    s.undo = 100, s.undoTopSerial = 100, s.cloud = &order;
    order.observe(s);
    s.deletes = 1;
    order.observe(s);
    EXPECT_EQ(order.next(true, s), UndoOrder::History::PointDeletes);
    s.undoTopSerial = 101;  // a new step, the oldest dropped: the size stays 100
    order.observe(s);
    EXPECT_EQ(order.next(true, s), UndoOrder::History::Drawing);
    // Another cloud's deletes are older than everything seen.
    int other = 0;
    s.cloud = &other, s.deletes = 2;
    order.observe(s);
    EXPECT_EQ(order.next(true, s), UndoOrder::History::Drawing);
    s.undo = 0;
    EXPECT_EQ(order.next(true, s), UndoOrder::History::PointDeletes) << "the only one with a step";
}

}  // namespace
}  // namespace zelt
