// Growing a selection of the drawing by layer, by kind, and along shared Points.
#include <gtest/gtest.h>

#include "cad/cad_select_similar.h"
#include "drawing_fixture.h"

namespace zelt::draw {
namespace {

using namespace fixture;

// Two lines on "A" joined at a Point, a loose line on "B", a circle on "B", and a line on the hidden layer "H"
// touching the first line's far end.
struct Scene : DrawingFixture {
    std::uint32_t a1 = 0, a2 = 0, b1 = 0, circle = 0, hidden = 0;
    LayerShown shown = [](std::string_view layer) { return layer != "H"; };
    Scene()
    {
        const std::uint32_t p0 = pt(0, 0), p1 = pt(1, 0), p2 = pt(2, 0);
        a1 = d.addLine(p0, p1, "A");
        a2 = d.addLine(p1, p2, "A");
        b1 = d.addLine(pt(5, 5), pt(6, 5), "B");
        circle = d.addCircle(pt(9, 9), 1.0, {0, 0, 1}, "B");
        hidden = d.addLine(p2, pt(3, 0), "H");
    }
};

TEST(SelectSimilar, SameLayerOrSameKindAmongTheShownPieces)
{
    Scene s;
    using Ids = std::vector<std::uint32_t>;
    struct Case {
        Ids selected;
        bool layer, kind;
        Ids expected;
    };
    const std::vector<Case> cases = {
        {{s.a1}, true, false, {s.a1, s.a2}},
        {{s.b1}, true, false, {s.b1, s.circle}},
        {{s.a1}, false, true, {s.a1, s.a2, s.b1}},  // lines, not the circle nor the hidden line
        {{s.circle}, false, true, {s.circle}},
        {{s.a1, s.circle}, true, true, {s.a1, s.a2, s.b1, s.circle}},
        {{}, true, true, {}},
        {{s.a1}, false, false, {}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(similarEntities(s.d, c.selected, c.layer, c.kind, s.shown), c.expected)
            << c.selected.size() << " selected, layer " << c.layer << ", kind " << c.kind;
}

TEST(SelectConnected, FollowsSharedPointsButNotIntoHiddenLayersOrLoosePieces)
{
    Scene s;
    using Ids = std::vector<std::uint32_t>;
    EXPECT_EQ(connectedEntities(s.d, {s.a2}, s.shown), (Ids{s.a1, s.a2}));
    EXPECT_EQ(connectedEntities(s.d, {s.a1}, nullptr), (Ids{s.a1, s.a2, s.hidden})) << "every layer shown";
    EXPECT_EQ(connectedEntities(s.d, {s.b1}, s.shown), (Ids{s.b1}));
    EXPECT_EQ(connectedEntities(s.d, {}, s.shown), Ids{});
}

}  // namespace
}  // namespace zelt::draw
