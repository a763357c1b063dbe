// The Boundary card's action on the selected cloud: the loops become lines of the drawing on the active layer in
// one undo step, a selection narrows the input, and a refusal of the tracer is the card's status.
#include "app/app_fixture.h"
#include "app/document/document.h"
#include "cad/cad_console.h"
#include "cloud/loaded_octree.h"
#include "scene/undo_stack.h"
#include "scene/vr_shared.h"

#include <gtest/gtest.h>


namespace zelt {
namespace {

// Two square pads of 4 x 4 m, 10 m apart, one point each 0.25 m, at z 3 above an origin of (1000, 2000, 0).
std::shared_ptr<LoadedOctree> twoPads()
{
    auto c = std::make_shared<LoadedOctree>();
    c->cloudMin[0] = 1000, c->cloudMin[1] = 2000;
    for (float ox : {0.0f, 14.0f})
        for (int i = 0; i < 16; ++i)
            for (int j = 0; j < 16; ++j) c->points.push_back(OctPoint{ox + i * 0.25f, j * 0.25f, 3.0f, 100, 100, 100, 0});
    c->filePoints = c->points.size();
    return c;
}

struct BoundaryCard : test::AppFixture {
    void SetUp() override
    {
        test::AppFixture::SetUp();
        list->addLoadedCloud(twoPads(), "/d/pads.las");
        list->selectedCloud = 0;
    }
    std::size_t lines()
    {
        std::lock_guard lock(app->shared.stateMutex);
        std::size_t n = 0;
        for (const draw::Entity& e : app->shared.drawing.entities) n += e.k == draw::KindLine;
        return n;
    }
};

TEST_F(BoundaryCard, LoopsBecomeLinesOfTheActiveLayerInOneUndoStep)
{
    const std::size_t before = lines();
    list->traceSelectedBoundary();
    ASSERT_EQ(list->boundaryStatus.rfind("Boundary: 2 loops, ", 0), 0u) << list->boundaryStatus;
    const std::size_t added = lines() - before;
    EXPECT_NE(list->boundaryStatus.find("-> " + std::to_string(added) + " lines"), std::string::npos) << list->boundaryStatus;
    EXPECT_GE(added, 8u);
    EXPECT_EQ(app->shared.statusText(), list->boundaryStatus);
    UndoHistory& history = app->document.history;
    EXPECT_TRUE(history.undo([&](const UndoStep& step, bool u) { applyUndoStep(app->shared, history, step, u); }));
    EXPECT_EQ(lines(), before) << "one Ctrl+Z takes them all";
}

TEST_F(BoundaryCard, ASelectionNarrowsTheInputAndRefusalsAreTheStatus)
{
    {
        std::lock_guard lock(app->shared.pointSelectionMutex);
        app->shared.pointSelectionMask.assign(list->clouds[0].octree->points.size(), 0);
        for (std::size_t i = 0; i < 256; ++i) app->shared.pointSelectionMask[i] = 1;  // the first pad
        app->shared.selectedPointCount = 256;
    }
    list->traceSelectedBoundary();
    EXPECT_EQ(list->boundaryStatus.rfind("Boundary: 1 loop, ", 0), 0u) << list->boundaryStatus;
    list->boundarySampleLength = 0;
    list->traceSelectedBoundary();
    EXPECT_EQ(list->boundaryStatus, "Boundary: sample length must be greater than zero");
}

}  // namespace
}  // namespace zelt
