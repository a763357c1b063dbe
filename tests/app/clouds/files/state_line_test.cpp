/*
 * Checks that a cloud's state survives being written to a single text line and read back, and that
 * damaged lines do no harm. cloudStateLine turns a slot and its extra inputs into text;
 * applyCloudStateLine puts the text into another slot, and places links and point filters in
 * StateLineTables. The refusal tests start from richSlot, whose values differ from those in the
 * lines, so a field that should have been left alone shows up when it is overwritten. Reading goes
 * from left to right: a bad head refuses the line, while later damage only ends the reading there.
 */
#include "app/clouds/files/state_line.h"

#include <gtest/gtest.h>

namespace zelt {
namespace {

// A slot with the awkward values a line must carry: coordinates with many digits, a non-ASCII
// pivot name, an empty one, and a cloud name with spaces and brackets. It sets no style, so the
// style stays at its defaults, which later tests compare against.
CloudSlot richSlot()
{
    CloudSlot s;
    s.sourcePath = "/data/site a.las";
    s.position[0] = 412345.678912345;  // beyond the millimetre at %.9g
    s.position[1] = 5412345.123456789;
    s.position[2] = -12.25;
    s.rotation[2] = 33.5;
    s.scale = 1.5;
    s.locked = false;
    s.layer = 3;
    s.pivots = {{"corner \xc3\xa9", 1, 2, 3}, {"", -4, 5.5, 6}};
    s.activePivot = 1;
    s.shift[0] = 400000.0001;
    s.shift[1] = 5400000.0002;
    s.bundleLinked = true;
    s.name = "North wall (scan 2)";
    s.nameSet = true;
    return s;
}

TEST(CloudStateLine, RoundTripsEveryItemExactly)
{
    CloudSlot in = richSlot();
    StateLineInputs inputs;
    inputs.visible = false;
    inputs.style.pointSize = 4;
    inputs.style.mixingMode = 3;
    inputs.style.intensityColor = true;
    inputs.hideHorizontal = true;
    inputs.flatterThanDeg = 12.5;
    inputs.colourByHeight = true;
    StateLineLink link;
    link.otherPath = "/data/other.las";
    link.quality0 = 0.25;
    link.relPose[12] = 7;
    link.relPose[1] = 0.5;
    inputs.links.push_back(link);
    const std::string line = cloudStateLine(in, inputs);
    // Items are separated by single spaces. Two in a row would mean something was written as
    // nothing, as the unnamed pivot could be, and a reader splitting at spaces would then take
    // every later value one place too early.
    EXPECT_EQ(line.find("  "), std::string::npos) << line;

    CloudSlot out;
    // The filter is looked up under this path below, so the slot needs it before the line is read.
    out.sourcePath = in.sourcePath;
    StateLineTables tables;
    // Starts as the opposite of the written value, so the check fails if the line's flag is not
    // handed out. The argument is optional; the other calls leave it out.
    bool visible = true;
    ASSERT_TRUE(applyCloudStateLine(line, out, tables, &visible)) << line;
    EXPECT_FALSE(visible);
    for (int i = 0; i < 3; ++i) {
        // Compared exactly, not within a tolerance: the line must hold enough digits to give back
        // the same double.
        EXPECT_EQ(out.position[i], in.position[i]);
        EXPECT_EQ(out.rotation[i], in.rotation[i]);
        EXPECT_EQ(out.shift[i], in.shift[i]);
    }
    EXPECT_EQ(out.scale, 1.5);
    EXPECT_FALSE(out.locked);
    EXPECT_EQ(out.layer, 3);
    EXPECT_EQ(out.activePivot, 1);
    ASSERT_EQ(out.pivots.size(), 2u);
    EXPECT_EQ(out.pivots[0].name, in.pivots[0].name);
    EXPECT_EQ(out.pivots[1].name, "");
    EXPECT_EQ(out.pivots[1].y, 5.5);
    EXPECT_TRUE(out.bundleLinked);
    EXPECT_EQ(out.name, in.name);
    EXPECT_TRUE(out.nameSet);
    EXPECT_EQ(out.style.pointSize, 4);
    EXPECT_EQ(out.style.mixingMode, 3);
    EXPECT_TRUE(out.style.intensityColor);
    const PendingPointFilter& f = tables.pendingPointFilters.at(in.sourcePath);
    EXPECT_TRUE(f.hideHorizontal);
    EXPECT_FALSE(f.colourByNormal);
    EXPECT_EQ(f.flatterThanDeg, 12.5);
    EXPECT_TRUE(f.colourByHeight);
    ASSERT_EQ(tables.pendingCloudLinks.size(), 1u);
    EXPECT_EQ(tables.pendingCloudLinks[0].sourcePathB, "/data/other.las");
    EXPECT_EQ(tables.pendingCloudLinks[0].relPose, link.relPose);

    // The same line read again keeps the link once.
    ASSERT_TRUE(applyCloudStateLine(line, out, tables));
    EXPECT_EQ(tables.pendingCloudLinks.size(), 1u);
}

TEST(CloudStateLine, ManyPivotsKeepEveryLaterItem)
{
    CloudSlot in = richSlot();
    // Layer, active pivot and pivots come before the named items such as shift and name. A limit
    // on the pivots or on the line's length would therefore lose the items checked below.
    in.pivots.assign(300, NamedPivot{"p", 1, 2, 3});
    CloudSlot out;
    StateLineTables tables;
    ASSERT_TRUE(applyCloudStateLine(cloudStateLine(in, {}), out, tables));
    EXPECT_EQ(out.pivots.size(), 300u);
    EXPECT_EQ(out.shift[1], in.shift[1]);
    EXPECT_EQ(out.name, in.name);
}

TEST(CloudStateLine, RefusesAnUnusableHeadAndLeavesTheSlot)
{
    // The head is nine values: position, rotation, scale and two flags. Each line spoils it in one
    // way: nothing there, too few values, a scale that is zero, negative, too large or not a
    // number, a position that is not finite, or a flag that is no number.
    const char* lines[] = {
        "",
        "1 2 3 0 0 0",
        "1 2 3 0 0 0 0 1 1",
        "1 2 3 0 0 0 -1 1 1",
        "1 2 3 0 0 0 2e9 1 1",
        "1 2 3 0 0 0 nan 1 1",
        "nan 2 3 0 0 0 1 1 1",
        "1 inf 3 0 0 0 1 1 1",
        "1 2 3 0 0 0 1 x 1",
    };
    for (const char* line : lines) {
        CloudSlot slot = richSlot();
        StateLineTables tables;
        EXPECT_FALSE(applyCloudStateLine(line, slot, tables)) << line;
        // Several lines have a good position before the bad scale. If values were stored as they
        // were read, position[0] would be 1 here, so the whole head has to be checked before the
        // slot is touched.
        EXPECT_EQ(slot.position[0], richSlot().position[0]) << line;
        EXPECT_EQ(slot.scale, 1.5) << line;
    }
}

TEST(CloudStateLine, ACutTailKeepsWhatCameBefore)
{
    // One line and what the slot must hold after it: the line's value for items read before the
    // damage, richSlot's value for the rest.
    struct Case {
        const char* line;
        std::size_t pivots;
        std::int32_t layer;
        double shiftX;
        bool nameSet;
        float pointSize;
    };
    // The slot starts with richSlot's 2 pivots, layer 3, shift 400000.0001, its name and point size 2.5.
    const Case cases[] = {
        {"0 0 0 0 0 0 1 1 1", 2, 3, 400000.0001, true, 2.5f},
        {"0 0 0 0 0 0 1 1 1 5 -1 1 70 1 2", 2, 3, 400000.0001, true, 2.5f},
        {"0 0 0 0 0 0 1 1 1 5 -1 0 shift 9 9 9 pstyle nan 0 8 1 1 1 0.5 0 0 0 0 20 name 6162", 0, 5, 9, true, 2.5f},
        {"0 0 0 0 0 0 1 1 1 5 -1 0 pstyle 7 0 8 1 1 1 0.5 0 0 0 0 20 shift 1 x", 0, 5, 400000.0001, true, 7.f},
        {"0 0 0 0 0 0 1 1 1 5 -1 0 regions 1 shift 1 1 1", 0, 5, 400000.0001, true, 2.5f},
    };
    // In the second line one pivot is announced but its third coordinate is missing, so layer 5 is
    // dropped with it: layer, active pivot and pivots are taken together or not at all. In the
    // third, shift 9 is taken, pstyle fails on nan, and the name after it is never reached. In the
    // fourth, the good pstyle gives size 7 and the broken shift changes nothing, not even its
    // first number.
    for (const Case& c : cases) {
        CloudSlot slot = richSlot();
        StateLineTables tables;
        ASSERT_TRUE(applyCloudStateLine(c.line, slot, tables)) << c.line;
        EXPECT_EQ(slot.pivots.size(), c.pivots) << c.line;
        EXPECT_EQ(slot.layer, c.layer) << c.line;
        EXPECT_EQ(slot.shift[0], c.shiftX) << c.line;
        EXPECT_EQ(slot.name, "North wall (scan 2)") << c.line;
        EXPECT_EQ(slot.style.pointSize, c.pointSize) << c.line;
    }
}

TEST(CloudStateLine, NumbersThatAreNotFiniteAreRefusedBeforeTheyAreUsed)
{
    // Each line's damaged item is left out whole, and the reading stops there as at any damaged item.
    const char* const lines[] = {
        "0 0 0 0 0 0 1 1 1 5 -1 0 pstyle 7 0 8 1 1 nan 0.5 0 0 0 0 20",
        "0 0 0 0 0 0 1 1 1 5 -1 0 pstyle 7 0 8 1 1 1 0.5 0 nan 0 0 20",
        "0 0 0 0 0 0 1 1 1 5 -1 0 pstyle 7 nan 8 1 1 1 0.5 0 0 0 0 20",
        "0 0 0 0 0 0 1 1 1 5 -1 0 shift nan 1 1 pstyle 7 0 8 1 1 1 0.5 0 0 0 0 20",
        "0 0 0 0 0 0 1 1 1 5 -1 0 shift 1 inf 1 pstyle 7 0 8 1 1 1 0.5 0 0 0 0 20",
        "0 0 0 0 0 0 1 1 1 5 -1 0 link 622e6c6173 nan 1 1 0 0 0 0 1 0 0 0 0 1 0 pstyle 7 0 8 1 1 1 0.5 0 0 0 0 20",
        "0 0 0 0 0 0 1 1 1 5 -1 0 link 622e6c6173 1 1 1 0 0 inf 0 1 0 0 0 0 1 0 pstyle 7 0 8 1 1 1 0.5 0 0 0 0 20",
    };
    for (const char* line : lines) {
        CloudSlot slot = richSlot();
        StateLineTables tables;
        ASSERT_TRUE(applyCloudStateLine(line, slot, tables)) << line;
        // Two shift lines have a good number beside the bad one, so both components are checked: a
        // shift is stored only when all three numbers are usable.
        EXPECT_EQ(slot.shift[0], 400000.0001) << line;
        EXPECT_EQ(slot.shift[1], 5400000.0002) << line;
        // The first three lines have a size of 7 before the bad number, the others a whole pstyle
        // after a damaged shift or link. In both cases the style must still be the default.
        EXPECT_EQ(slot.style.pointSize, CloudPointStyle{}.pointSize) << line;
        EXPECT_EQ(slot.style.mixingMode, CloudPointStyle{}.mixingMode) << line;
        EXPECT_EQ(slot.style.intensityRamp, CloudPointStyle{}.intensityRamp) << line;
        EXPECT_TRUE(tables.pendingCloudLinks.empty()) << line;
        // The point filter's values are part of the pstyle item, so a refused pstyle must not
        // leave a filter entry either.
        EXPECT_TRUE(tables.pendingPointFilters.empty()) << line;
    }
    // The same items whole are taken.
    CloudSlot slot = richSlot();
    // Without this part the loop above would also pass with a reader that never takes shift, link
    // or pstyle at all.
    StateLineTables tables;
    ASSERT_TRUE(applyCloudStateLine("0 0 0 0 0 0 1 1 1 5 -1 0 shift 1 2 3 link 622e6c6173 1 1 1 0 0 0 0 1 0 0 0 0 1 0 "
                                    "pstyle 7 0 8 1 1 2 0.5 0 3 0 0 20",
                                    slot, tables));
    EXPECT_EQ(slot.shift[1], 2.0);
    EXPECT_EQ(tables.pendingCloudLinks.size(), 1u);
    EXPECT_EQ(slot.style.pointSize, 7.f);
    EXPECT_EQ(slot.style.mixingMode, 2);
    EXPECT_EQ(slot.style.intensityRamp, 3);
}

TEST(CloudStateLine, ClampsStyleAndDropsLinksWithoutAPath)
{
    CloudSlot slot;
    slot.sourcePath = "a.las";
    StateLineTables tables;
    // Out-of-range style numbers are pulled to the nearest limit, not treated as damage: size 100
    // becomes 64, base distance 0 and opacity 0 become 0.05, mixing mode 9 becomes 5, glow 2
    // becomes 1, ramp -3 becomes 0 and the angle 95 becomes 89.
    ASSERT_TRUE(applyCloudStateLine("0 0 0 0 0 0 1 1 1 -1 -1 0 link - 1 1 1 0 0 0 0 1 0 0 0 0 1 0 "
                                    "pstyle 100 1 0 1 0 9 2 1 -3 1 0 95 hcol 1",
                                    slot, tables));
    // The link has "-" for its path and is otherwise whole. It is dropped without ending the
    // reading, as the pstyle and hcol after it still take effect.
    EXPECT_TRUE(tables.pendingCloudLinks.empty());
    EXPECT_EQ(slot.style.pointSize, 64.f);
    EXPECT_EQ(slot.style.baseDistance, 0.05f);
    EXPECT_EQ(slot.style.pointOpacity, 0.05f);
    EXPECT_EQ(slot.style.mixingMode, 5);
    EXPECT_EQ(slot.style.glowAmount, 1.f);
    EXPECT_EQ(slot.style.intensityRamp, 0);
    const PendingPointFilter& f = tables.pendingPointFilters.at("a.las");
    EXPECT_TRUE(f.colourByNormal);
    EXPECT_EQ(f.flatterThanDeg, 89.0);
    EXPECT_TRUE(f.colourByHeight);
}

}  // namespace
}  // namespace zelt
