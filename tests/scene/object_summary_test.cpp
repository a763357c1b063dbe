// What the Properties panel reads of an object: the direct members it counts, its copies and parent, and the rules
// of its typed scales and hidden attributes.
#include "scene/object_summary.h"

#include <cmath>
#include <limits>

#include <gtest/gtest.h>

namespace zelt::draw {
namespace {

TEST(ObjectSummary, ScaleAllShowsTheMagnitudeOnlyWhenTheAxesAgreeAndKeepsMirrors)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Case {
        glm::dvec3 scale;
        bool uniform;
        double shown;
        double typed;
        bool taken;
        glm::dvec3 result;
    } cases[] = {
        {{2, -2, 2}, true, 2.0, 3.0, true, {3, -3, 3}},          // a mirrored axis is not "mixed"
        {{1, 2, 1}, false, 0.0, 0.5, true, {0.5, 0.5, 0.5}},     // mixed: one size for all
        {{-1, 1, 1}, true, 1.0, -4.0, true, {-4, 4, 4}},         // the typed sign is not a mirror
        {{0, 1, 1}, false, 0.0, 2.0, true, {2, 2, 2}},           // a component of 0 counts as positive
        {{1, 1, 1 + 1e-12}, true, 1.0, 0.0, false, {1, 1, 1}},   // within 1e-9: uniform; 0 refused
        {{1, 1, 1}, true, 1.0, 1e-10, false, {1, 1, 1}},         // too small
        {{1, 1, 1}, true, 1.0, nan, false, {1, 1, 1}},           // not a number
    };
    for (const Case& c : cases) {
        double shown = -1.0;
        EXPECT_EQ(uniformScaleValue(c.scale, shown), c.uniform) << c.scale.x << " " << c.scale.y << " " << c.scale.z;
        if (c.uniform) { EXPECT_DOUBLE_EQ(shown, c.shown); }
        glm::dvec3 out = c.scale;
        EXPECT_EQ(scaleAllFrom(c.scale, c.typed, out), c.taken) << c.typed;
        if (c.taken) { EXPECT_EQ(out, c.result) << c.typed; }
    }
}

TEST(ObjectSummary, TypedScalesNeedEveryComponentFiniteAndAtLeastANanometre)
{
    const double inf = std::numeric_limits<double>::infinity();
    const std::pair<glm::dvec3, bool> cases[] = {
        {{1, 1, 1}, true},      {{-2, 0.5, 3}, true}, {{1e-9, 1, 1}, true}, {{0, 1, 1}, false},
        {{1, -1e-10, 1}, false}, {{1, 1, inf}, false},
    };
    for (const auto& [scale, ok] : cases) EXPECT_EQ(acceptableTypedScale(scale), ok) << scale.x << " " << scale.y;
}

TEST(ObjectSummary, AttributesOfTheProgramStayHidden)
{
    const std::vector<ObjectAttribute> list = {{"_mods", "mirror"}, {"Type", "door"}, {"_modof", "7"}, {"", "x"}, {"ID", "4"}};
    EXPECT_EQ(userAttributeRows(list), (std::vector<std::size_t>{1, 3, 4}));
}

TEST(ObjectSummary, CountsWhatLiesDirectlyInItAndNamesItsParentAndCopies)
{
    Drawing d;
    auto line = [&](double x) { return d.addLine(d.createPoint({x, 0, 0}, "0"), d.createPoint({x, 1, 0}, "0"), "0"); };
    const std::uint32_t inner1 = line(0), inner2 = line(1), outer = line(5);
    const std::uint32_t child = d.createObject({inner1, inner2}, {}, "Leg", {0, 0, 0});
    ASSERT_NE(child, 0u);
    const std::uint32_t top = d.createObject({outer}, {}, "Table", {0, 0, 0}, nullptr, {child});
    ASSERT_NE(top, 0u);

    const ObjectSummary s = summariseObject(d, top);
    ASSERT_TRUE(s.found);
    EXPECT_EQ(s.lines, 1) << "the leg's two lines are not the table's own";
    EXPECT_EQ(s.points, 2);
    EXPECT_EQ(s.objects, 1);
    ASSERT_TRUE(s.hasBounds);
    EXPECT_EQ(s.min, glm::dvec3(0, 0, 0)) << "the bounds cover the whole subtree";
    EXPECT_EQ(s.max, glm::dvec3(5, 1, 0));

    const ObjectSummary leg = summariseObject(d, child);
    EXPECT_EQ(leg.lines, 2);
    EXPECT_EQ(leg.objects, 0);
    EXPECT_EQ(leg.parentName, "Table");
    EXPECT_FALSE(summariseObject(d, 9999).found);
}

}  // namespace
}  // namespace zelt::draw
