#include "scene/layer_table.h"
#include "scene/vr_shared.h"

#include <gtest/gtest.h>

namespace zelt {
namespace {

std::vector<Layer> table(const std::string& names)
{
    std::vector<Layer> out;
    for (char c : names) {
        Layer l;
        l.name[0] = c;
        out.push_back(l);
    }
    return out;
}

std::string names(const std::vector<Layer>& t)
{
    std::string out;
    for (const Layer& l : t) out += layerName(l);
    return out;
}

TEST(LayerTable, ATableMovesTowardsOneSideChangingOnlyWhatTheStepChanged)
{
    struct Case {
        const char *current, *chosen, *other, *expected;
    } cases[] = {
        {"0C", "0ABC", "0C", "0ABC"},    // undo of a purge of A and B
        {"0ABC", "0C", "0ABC", "0C"},    // its redo
        {"0CJ", "0ABC", "0C", "0ABCJ"},  // a layer added since stays
        {"0", "0ABC", "0C", "0AB"},      // C deleted since, outside the history: not brought back
        {"0ABC", "0ABC", "0C", "0ABC"},  // already there: nothing doubles
        {"AB", "0", "0AB", ""},          // an emptied table: the caller refuses it
    };
    for (const Case& c : cases)
        EXPECT_EQ(names(layerTableTowards(table(c.current), table(c.chosen), table(c.other))), c.expected)
            << c.current << " towards " << c.chosen;
}

TEST(LayerTable, AnEditMovesTheActiveLayerAndTheSurfacesByName)
{
    VrShared vr;
    {
        std::lock_guard lock(vr.layersMutex);
        vr.layers = table("0ABC");
    }
    vr.activeLayer = 3;
    vr.surfaces.resize(3);
    vr.surfaces[0].layer = 1;
    vr.surfaces[1].layer = 2;
    vr.surfaces[2].layer = 3;
    const std::uint64_t revision = vr.layerRevision;
    const auto map = editLayerTable(vr, [](std::vector<Layer>& t) {
        t.erase(t.begin() + 1);  // A
        return true;
    });
    EXPECT_EQ(map, (std::vector<std::int32_t>{0, 0, 1, 2}));
    EXPECT_EQ(vr.activeLayer.load(), 2);
    EXPECT_EQ(vr.surfaces[0].layer, 0) << "its layer is gone";
    EXPECT_EQ(vr.surfaces[1].layer, 1);
    EXPECT_EQ(vr.surfaces[2].layer, 2);
    EXPECT_EQ(vr.layerRevision, revision + 1);
    EXPECT_TRUE(editLayerTable(vr, [](std::vector<Layer>&) { return false; }).empty());
    EXPECT_EQ(vr.layerRevision, revision + 1) << "no change, no new revision";
}

}  // namespace
}  // namespace zelt
