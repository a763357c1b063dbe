// A dimension as the Properties panel reads and writes it: headings and coordinate rows by kind, the
// association line, and a tolerance frame whose fields must fit the dimension's text (refused, never cut).
#include "scene/vr_shared.h"
#include "ui/dimension_properties.h"
#include "ui/property_edits.h"

#include <gtest/gtest.h>

#include <cstring>

namespace zelt::ui {
namespace {

TEST(DimensionProperties, HeadingsRowsAndAssociationByKind)
{
    // Kinds outside the table are clamped and not rejected: -3 reads as the first heading, and 40
    // reads the same as 11.
    EXPECT_STREQ(dimensionHeading(-3), "Dimension (aligned)") << "the nearest end of the table";
    EXPECT_STREQ(dimensionHeading(11), "Geometric tolerance");
    EXPECT_STREQ(dimensionHeading(40), "Geometric tolerance");
    // A null label means that the kind has no such row, so whoever draws the rows must test for
    // null before using the text.
    EXPECT_EQ(dimensionRowLabels(DimOrdinate).b, nullptr) << "an ordinate has no second point row";
    EXPECT_EQ(dimensionRowLabels(DimLinear).c, nullptr) << "a rotated linear one no centre row";
    EXPECT_STREQ(dimensionRowLabels(DimJogged).b, "Jog from X / Y / Z");

    // The rows fix which source wins. The disassociated flag beats an object and point refs, and
    // an object beats refs. Slots 3 and 4 hold curves, where two filled ones read as lines and one
    // as a curve. Slots 0 to 2 hold points and are counted, so a lone 5 in the middle slot is 1
    // point. Zero marks an empty slot.
    struct Case {
        std::uint8_t flags;
        std::int32_t object;
        std::array<std::int32_t, 5> refs;
        const char* reads;
    } cases[] = {
        {kDimDisassociated, 3, {1, 2, 0, 0, 0}, "no (kept free)"},
        {0, 3, {1, 0, 0, 0, 0}, "moves with its object"},
        {0, 0, {0, 0, 0, 7, 8}, "yes -- follows its two lines"},
        {0, 0, {0, 0, 0, 7, 0}, "yes -- follows its curve"},
        {0, 0, {0, 5, 0, 0, 0}, "yes -- follows 1 point"},
        {0, 0, {4, 5, 6, 0, 0}, "yes -- follows 3 points"},
        {0, 0, {0, 0, 0, 0, 0}, "no (nothing under its points)"},
    };
    for (const Case& c : cases) {
        Dimension d;
        d.flags = c.flags;
        d.object = c.object;
        d.refs = c.refs;
        EXPECT_EQ(dimensionAssociation(d), c.reads);
    }
}

TEST(DimensionProperties, TheFrameSplitsIntoFiveFieldsAndALongOneIsRefused)
{
    // An empty text still splits into five fields, all empty, and its characteristic is 0.
    ToleranceFields f = splitToleranceFields("");
    EXPECT_EQ(frameCharacteristic(f), 0);
    for (const std::string& field : f) EXPECT_TRUE(field.empty());
    // Joining writes all four separators even when the outer fields are empty, so a field keeps
    // its position when the text is split again.
    f[1] = "D0.05M";
    std::string text;
    ASSERT_TRUE(joinToleranceFields(f, text));
    EXPECT_EQ(text, "|D0.05M|||");
    // The characteristic is clamped to 0 to 13: 99 becomes 13 and -4 becomes 0.
    EXPECT_EQ(frameCharacteristic(splitToleranceFields("99|x")), 13);
    EXPECT_EQ(frameCharacteristic(splitToleranceFields("-4")), 0);
    EXPECT_EQ(splitToleranceFields("5|0.1|A|B|C").at(4), "C");

    // Fifteen characters in each datum would not fit the 39 the text holds: refused whole, the old text kept.
    f = {"13", "D0.05M", "AAAAAAAAAAAAAAA", "BBBBBBBBBBBBBBB", "CCCCCCCCCCCCCCC"};
    // The output holds a known text first, so a join that wrote part of its result before refusing
    // would show.
    text = "old";
    EXPECT_FALSE(joinToleranceFields(f, text));
    EXPECT_EQ(text, "old");
    // The lengths are now 2 + 6 + 15 + 12 + 0 = 35, and four separators make 39, exactly the
    // limit. With the three full datums it was 53 + 4 = 57.
    f[3] = "BBBBBBBBBBBB";
    f[4] = "";  // 39 with the separators
    ASSERT_TRUE(joinToleranceFields(f, text));
    EXPECT_EQ(text.size(), 39u);
}

TEST(DimensionProperties, FrameAssociationAndBreakEditsAreOneStepEach)
{
    VrShared vr;
    UndoHistory history;
    PropertyEditContext ctx{vr, history, 0};
    Dimension d;
    d.kind = DimTolerance;
    d.refs = {3, 4, 0, 0, 0};
    vr.dimensions.push_back(d);
    vr.dimStyle.breakGap = 0.25;
    // Takes a fresh copy of the record on each call, so every edit is handed the dimension as the
    // edit before it left it.
    auto now = [&] { return vr.copyDimensions().at(0); };

    ASSERT_TRUE(setDimensionFrame(ctx, now(), "5|0.1|A||"));
    EXPECT_STREQ(now().name, "5|0.1|A||");
    // Forty characters is one more than the name holds, the smallest length that must be refused.
    EXPECT_FALSE(setDimensionFrame(ctx, now(), std::string(40, 'x'))) << "a text that does not fit is refused";
    EXPECT_STREQ(now().name, "5|0.1|A||");
    // Setting the free flag also empties all five refs, so the old points 3 and 4 are not kept for
    // a later reassociation.
    ASSERT_TRUE(disassociateDimension(ctx, now()));
    EXPECT_EQ(now().refs, (std::array<std::int32_t, 5>{}));
    EXPECT_TRUE(now().flags & kDimDisassociated);
    ASSERT_TRUE(reassociateDimension(ctx, now()));
    EXPECT_FALSE(now().flags & kDimDisassociated);
    EXPECT_FALSE(now().associatedOnce) << "the next refresh looks for geometry again";
    ASSERT_TRUE(setDimensionBreak(ctx, now(), true));
    EXPECT_TRUE(now().flags & kDimAutoBreaks);
    EXPECT_DOUBLE_EQ(now().breakGap, 0.25) << "the style's gap";
    // The four steps are the frame, the disassociation, the reassociation and the break. The
    // refused frame text adds none.
    EXPECT_EQ(history.undoStack.size(), 4u);
}

}  // namespace
}  // namespace zelt::ui
