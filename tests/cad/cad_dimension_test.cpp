#include <cstring>

#include <gtest/gtest.h>

#include "cad/cad_console.h"
#include "cad_session.h"

namespace zelt {
namespace {

using test::CadSession;

Dimension linear(double x0, double x1)
{
    Dimension d;
    d.kind = DimLinear;
    d.a = {x0, 0, 0};
    d.b = {x1, 0, 0};
    d.off = {0, 1, 0};
    return d;
}

TEST(CadDimensions, AddLogsTheTextAndUndoRemovesTheRecord)
{
    CadSession s;
    EXPECT_EQ(s.ctx.lastDimensionIndex(), -1);
    s.ctx.addDimension(linear(0, 2));
    EXPECT_EQ(s.lastLine(), "Dimension text = 2.000 m");
    EXPECT_EQ(s.ctx.lastDimensionIndex(), 0);
    ASSERT_TRUE(s.ctx.undoRedo(false, nullptr));
    EXPECT_TRUE(s.vr.copyDimensions().empty());
    EXPECT_EQ(s.ctx.lastDimensionIndex(), -1);
    // A record that cannot be drawn is still added, without a text line.
    const std::size_t lines = s.console.history.size();
    s.ctx.addDimension(Dimension{});  // two coincident points
    EXPECT_EQ(s.vr.copyDimensions().size(), 1u);
    EXPECT_EQ(s.console.history.size(), lines);
}

TEST(CadDimensions, EditWithoutChangeIsStillOneStep)
{
    CadSession s;
    s.ctx.editDimensions([](std::vector<Dimension>&) {});
    EXPECT_EQ(s.history.undoStack.size(), 1u);
}

TEST(CadDimensions, ContinuingFollowsTheLastRecordNotItsOldIndex)
{
    CadSession s;
    s.ctx.addDimension(linear(0, 1));
    s.ctx.addDimension(linear(5, 6));  // the last one
    s.ctx.addDimension(Dimension{});   // an aligned record after it, added elsewhere
    // Someone removes the first record: the old index 1 now names the aligned record.
    s.ctx.editDimensions([](std::vector<Dimension>& d) { d.erase(d.begin()); });
    s.console.lastDimensionSerial = s.vr.copyDimensions()[0].serial;
    EXPECT_EQ(s.ctx.lastDimensionIndex(), 0);
    s.type("DIMCONTINUE");
    s.type("8,0");
    const std::vector<Dimension> dims = s.vr.copyDimensions();
    ASSERT_EQ(dims.size(), 3u);
    EXPECT_EQ(dims[2].a, glm::dvec3(6, 0, 0));  // continues from the 5..6 record
    EXPECT_NE(dims[2].serial, dims[0].serial);
    // With the record gone, DIMCONTINUE refuses instead of taking whatever sits at the index now.
    s.type("");
    s.ctx.editDimensions([](std::vector<Dimension>& d) { d.clear(); });
    s.type("DCO");
    EXPECT_EQ(s.lastLine(), "Make (or select) a linear or aligned dimension first.");
}

TEST(CadDimensions, BreakAndAssociationLists)
{
    CadSession s;
    s.ctx.addDimension(linear(0, 4));
    s.ctx.addDimension(linear(0, 4));
    s.view.selectedDimension = 1;
    s.type("DIMBREAK");
    s.type("");  // the selected dimension alone
    s.type("");  // Auto
    EXPECT_EQ(s.lastLine(), "1 broken where objects cross them");
    std::vector<Dimension> dims = s.vr.copyDimensions();
    EXPECT_EQ(dims[0].flags & kDimAutoBreaks, 0);
    EXPECT_NE(dims[1].flags & kDimAutoBreaks, 0);

    s.view.selectedDimension = -1;
    s.type("DDA");
    s.type("");  // nothing listed: ends
    EXPECT_FALSE(s.console.running);
    s.type("DDA");
    s.click(2, 1);
    s.click(2, 1);  // picked twice: listed once
    EXPECT_EQ(s.lastLine(), "Select dimensions to disassociate (Enter: done):");
    s.type("");
    EXPECT_EQ(s.lastLine(), "1 disassociated");
}

}  // namespace
}  // namespace zelt

namespace zelt {
namespace {

TEST(CadDimensions, SpaceSortsByDistanceAndSpacesEvenly)
{
    for (double value : {0.4, 0.0}) {
        test::CadSession s;
        auto at = [](double y) {
            Dimension d;
            d.kind = DimLinear;
            d.a = {0, 0, 0};
            d.b = {4, 0, 0};
            d.off = {0, y, 0};
            return d;
        };
        for (double y : {1.0, 1.1, 1.5, 1.3}) s.ctx.addDimension(at(y));  // base, then 0.1, 0.5 and 0.3 beyond
        s.type("DIMSPACE");
        s.click(2, 1.0);
        s.click(2, 1.1);
        s.click(2, 1.5);
        s.click(2, 1.3);
        s.type("");
        s.type(fmtFixed(value, 1));
        const std::vector<Dimension> dims = s.vr.copyDimensions();
        const double want[] = {1.0, 1.0 + value, 1.0 + 3 * value, 1.0 + 2 * value};
        for (int i = 0; i < 4; ++i) EXPECT_NEAR(dims[std::size_t(i)].off.y, want[i], 1e-9) << value << " " << i;
    }
}

}  // namespace
}  // namespace zelt

namespace zelt {
namespace {

TEST(CadDimensions, ToleranceWindowHandsOverACleanFrameString)
{
    test::CadSession s;
    s.type("TOLERANCE");
    EXPECT_TRUE(s.console.gdtOpen);
    s.console.gdtCharacteristic = 5;
    s.console.gdtDiameter = true;
    std::strcpy(s.console.gdtTolerance, "0.0|2");  // a bar in a field would break the format
    s.console.gdtModifier = 1;
    std::strcpy(s.console.gdtDatums[1], "B");
    EXPECT_EQ(s.console.gdtFrameString(), "5|D0.02M|A|B|");
    s.console.gdtReady = true;
    s.console.update(s.ctx);
    EXPECT_FALSE(s.console.gdtOpen);
    s.type("");
    s.type("1,1");
    const std::vector<Dimension> dims = s.vr.copyDimensions();
    ASSERT_EQ(dims.size(), 1u);
    EXPECT_STREQ(dims[0].name, "5|D0.02M|A|B|");
    EXPECT_EQ(dims[0].a, dims[0].b);
}

}  // namespace
}  // namespace zelt
