#include <gtest/gtest.h>
#include "scene/drawing.h"
#include "scene/layer.h"

#include <algorithm>
#include <cstring>

#include "cad_session.h"
#include "scene/layer_table.h"

namespace zelt {
namespace {

struct PurgeSession : test::CadSession {
    explicit PurgeSession(std::vector<const char*> names)
    {
        std::lock_guard lock(vr.layersMutex);
        for (const char* n : names) {
            Layer l;
            draw::setFixedText(l.name, n);
            vr.layers.push_back(l);
        }
        // As the application does it: by name, with surfaces, the current layer and the clouds following.
        console.deleteLayer = [this](const std::string& name) {
            const std::vector<std::int32_t> map = editLayerTable(vr, [&](std::vector<Layer>& table) {
                for (std::size_t i = 0; i < table.size(); ++i)
                    if (name == table[i].name && table.size() > 1) {
                        table.erase(table.begin() + std::ptrdiff_t(i));
                        return true;
                    }
                return false;
            });
            moveClouds(map);
            return !map.empty();
        };
        console.layerHasCloud = [this](int i) {
            return std::find(cloudLayers.begin(), cloudLayers.end(), i) != cloudLayers.end();
        };
        history.followLayerIndices = [this](const std::vector<std::int32_t>& map) { moveClouds(map); };
    }
    void moveClouds(const std::vector<std::int32_t>& map)
    {
        for (int& c : cloudLayers)
            if (c >= 0 && std::size_t(c) < map.size()) c = map[std::size_t(c)];
    }
    std::vector<int> cloudLayers;  // the layers of open clouds, by index
    std::vector<std::string> layerNames()
    {
        std::vector<std::string> out;
        for (const LayerInfo& l : vr.copyLayers()) out.push_back(l.name);
        return out;
    }
};

TEST(CadPurge, RemovesEmptyLayersHighestFirstButNeverZeroOrTheCurrentOne)
{
    PurgeSession s({"A", "B", "C"});
    s.vr.activeLayer = 1;  // A
    s.type("PURGE");
    EXPECT_EQ(s.lastLine(), "Purged: 0 unused definition(s), 2 empty layer(s) (C, B)");
    EXPECT_EQ(s.layerNames(), (std::vector<std::string>{"0", "A"}));
    EXPECT_EQ(s.history.undoStack.size(), 1u) << "the removal can be undone";
}

TEST(CadPurge, KeepsLayersThatCloudsSitOnAndUndoingBringsALayerBackBeforeItsErasedEntities)
{
    PurgeSession s({"A", "B", "C"});
    s.cloudLayers = {3};  // C
    // An entity on B that was drawn and erased again: the purge removes B, and undoing the erase afterwards
    // first undoes the purge, so the line comes back onto an existing B.
    s.type("LINE");
    s.vr.activeLayer = 2;
    s.type("0,0");
    s.type("1,0");
    s.type("");
    s.vr.activeLayer = 0;
    ASSERT_TRUE(s.ctx.edit([](draw::Drawing& d) {
        d.removeEntities({d.entities.front().id});
        d.dropUnusedPoints();
        return true;
    }));
    const std::size_t depth = s.undoDepth();
    s.type("PU");
    EXPECT_EQ(s.lastLine(), "Purged: 0 unused definition(s), 2 empty layer(s) (B, A)");
    EXPECT_EQ(s.layerNames(), (std::vector<std::string>{"0", "C"}));
    EXPECT_EQ(s.cloudLayers, (std::vector<int>{1}));
    EXPECT_EQ(s.undoDepth(), depth + 1) << "the layer removal is one undo step";
    s.type("UNDO");
    EXPECT_EQ(s.layerNames(), (std::vector<std::string>{"0", "A", "B", "C"}));
    EXPECT_EQ(s.entityCount(), 0u);
    s.type("UNDO");
    ASSERT_EQ(s.entityCount(), 1u);
    {
        std::lock_guard lock(s.vr.stateMutex);
        EXPECT_EQ(s.vr.drawing.entities.front().li, std::string("B"));
    }
    EXPECT_EQ(s.cloudLayers, (std::vector<int>{3}));
}

TEST(CadPurge, UndoRestoresTheLayerTableAndTheIndexHoldersAndRedoRemovesTheLayersAgain)
{
    PurgeSession s({"A", "B", "C", "D"});
    {
        std::lock_guard lock(s.vr.layersMutex);
        auto& t = s.vr.layers;
        t[1].r = 200, t[1].g = 10, t[1].b = 20, t[1].locked = 1;  // A
        t[2].visible = 0, t[2].collapsed = 1;                     // B
    }
    {
        std::lock_guard lock(s.vr.surfacesMutex);
        s.vr.surfaces.resize(2);
        s.vr.surfaces[0].layer = 3;  // C
        s.vr.surfaces[1].layer = 0;
    }
    s.cloudLayers = {4, 0};  // D, 0
    s.vr.activeLayer = 3;    // C
    std::vector<Layer> original;
    {
        std::lock_guard lock(s.vr.layersMutex);
        original = s.vr.layers;
    }
    auto surfaceLayers = [&] {
        std::lock_guard lock(s.vr.surfacesMutex);
        return std::vector<std::int32_t>{s.vr.surfaces[0].layer, s.vr.surfaces[1].layer};
    };
    auto expectAfterPurge = [&](const char* when) {
        SCOPED_TRACE(when);
        EXPECT_EQ(s.layerNames(), (std::vector<std::string>{"0", "C", "D"}));
        EXPECT_EQ(s.vr.activeLayer.load(), 1);
        EXPECT_EQ(surfaceLayers(), (std::vector<std::int32_t>{1, 0}));
        EXPECT_EQ(s.cloudLayers, (std::vector<int>{2, 0}));
    };

    s.type("PURGE");
    EXPECT_EQ(s.lastLine(), "Purged: 0 unused definition(s), 2 empty layer(s) (B, A)");
    expectAfterPurge("purged");
    ASSERT_EQ(s.history.undoStack.size(), 1u);
    const std::uint64_t revision = s.vr.layerRevision;

    s.type("UNDO");
    {
        std::lock_guard lock(s.vr.layersMutex);
        ASSERT_EQ(s.vr.layers.size(), original.size());
        for (std::size_t i = 0; i < original.size(); ++i)
            EXPECT_EQ(std::memcmp(&s.vr.layers[i], &original[i], sizeof(Layer)), 0) << "layer " << i;
        EXPECT_GT(s.vr.layerRevision, revision);
    }
    EXPECT_EQ(s.vr.activeLayer.load(), 3);
    EXPECT_EQ(surfaceLayers(), (std::vector<std::int32_t>{3, 0}));
    EXPECT_EQ(s.cloudLayers, (std::vector<int>{4, 0}));

    s.type("REDO");
    expectAfterPurge("redone");
}

TEST(CadPurge, UndoKeepsALayerAddedSinceAndRedoOfARestoredLayerMovesItsHoldersToZero)
{
    PurgeSession s({"A", "B"});
    s.vr.activeLayer = 1;  // A
    s.type("PURGE");
    ASSERT_EQ(s.layerNames(), (std::vector<std::string>{"0", "A"}));
    {
        // A layer that arrives without an undo step (a joined project's table).
        std::lock_guard lock(s.vr.layersMutex);
        Layer l;
        draw::setFixedText(l.name, "J");
        s.vr.layers.push_back(l);
    }
    s.type("UNDO");
    EXPECT_EQ(s.layerNames(), (std::vector<std::string>{"0", "A", "B", "J"}));
    s.vr.activeLayer = 2;  // B, brought back
    s.cloudLayers = {3};   // J
    s.type("REDO");
    EXPECT_EQ(s.layerNames(), (std::vector<std::string>{"0", "A", "J"}));
    EXPECT_EQ(s.vr.activeLayer.load(), 0) << "the current layer went with the redo";
    EXPECT_EQ(s.cloudLayers, (std::vector<int>{2}));
}

TEST(CadPurge, NothingToRemoveStillReportsAndRecordsNoStep)
{
    // (The drawing itself drops definitions no object uses when it is published, so an unused one cannot
    // be set up from outside here.)
    PurgeSession s({});
    s.type("PURGE");
    EXPECT_EQ(s.lastLine(), "Purged: 0 unused definition(s), 0 empty layer(s)");
    EXPECT_EQ(s.history.undoStack.size(), 0u);
}

}  // namespace
}  // namespace zelt
