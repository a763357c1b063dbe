#include <gtest/gtest.h>

#include "cad_session.h"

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
        console.deleteLayer = [this](const std::string& name) {
            std::lock_guard lock(vr.layersMutex);
            for (std::size_t i = 0; i < vr.layers.size(); ++i)
                if (name == vr.layers[i].name) {
                    vr.layers.erase(vr.layers.begin() + std::ptrdiff_t(i));
                    return true;
                }
            return false;
        };
    }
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
    EXPECT_EQ(s.history.undoStack.size(), 0u);
}

TEST(CadPurge, KeepsLayersThatCloudsOrTheUndoHistoryStillUse)
{
    PurgeSession s({"A", "B", "C"});
    s.console.layerHasCloud = [](int i) { return i == 3; };  // C
    // An entity on B that was drawn and erased again: undoing would bring it back onto B.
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
    s.type("PU");
    EXPECT_EQ(s.lastLine(), "Purged: 0 unused definition(s), 1 empty layer(s) (A)");
    EXPECT_EQ(s.layerNames(), (std::vector<std::string>{"0", "B", "C"}));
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
