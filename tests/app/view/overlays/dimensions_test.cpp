// The Area readout's arithmetic (a vertical wall has no plan area, two points report nothing) and the
// measured-distance label, which reads as the one dimension formatter does, limits tolerances included; in a
// project in feet both say feet.
#include <cmath>
#include <cstring>

#include <gtest/gtest.h>

#include "app/view/overlays/dimensions.h"

namespace zelt {
namespace {

// Checks numbers and text without an app or a window. reportArea takes a list of points, empties
// it, fills an AreaResult and returns the status line, while measureLabelText turns a length and a
// DimStyle into a label. The unit reaches the first as a LengthText argument and the second
// through styleInUnit.
TEST(ViewArea, TrueAreaPlanAreaAndPerimeter)
{
    // The wall is a 3-4-5 triangle: area 4 * 3 / 2 = 6, perimeter 12, and seen from above only a
    // line. The roof has sides 1 and sqrt(2), so its area is sqrt(2) over a plan of 1 x 1.
    struct Case {
        const char* what;
        std::vector<glm::dvec3> points;
        double area, plan, perimeter;
    } cases[] = {
        {"a vertical wall", {{0, 0, 0}, {4, 0, 0}, {4, 0, 3}}, 6.0, 0.0, 12.0},
        {"a level square", {{0, 0, 5}, {2, 0, 5}, {2, 2, 5}, {0, 2, 5}}, 4.0, 4.0, 8.0},
        {"a roof pitched 45 degrees", {{0, 0, 0}, {1, 0, 0}, {1, 1, 1}, {0, 1, 1}}, std::sqrt(2.0), 1.0, 2 + 2 * std::sqrt(2.0)},
        {"clockwise counts the same", {{0, 2, 5}, {2, 2, 5}, {2, 0, 5}, {0, 0, 5}}, 4.0, 4.0, 8.0},
    };
    for (Case& c : cases) {
        AreaResult r;
        // Read before the call, because reportArea leaves the list empty.
        const std::size_t n = c.points.size();
        const std::string status = reportArea(c.points, r);
        EXPECT_TRUE(r.shown) << c.what;
        EXPECT_NEAR(r.area, c.area, 1e-12) << c.what;
        EXPECT_NEAR(r.planArea, c.plan, 1e-12) << c.what;
        EXPECT_NEAR(r.perimeter, c.perimeter, 1e-12) << c.what;
        EXPECT_TRUE(c.points.empty()) << c.what;
        EXPECT_EQ(r.outline.size(), n);
        EXPECT_NE(status.find("-- " + std::to_string(n) + " points"), std::string::npos) << status;
    }
    // Two points enclose nothing: the status is empty and nothing is shown, yet the points are
    // still used up.
    std::vector<glm::dvec3> two{{0, 0, 0}, {1, 0, 0}};
    AreaResult r;
    EXPECT_EQ(reportArea(two, r), "");
    EXPECT_FALSE(r.shown);
    EXPECT_TRUE(two.empty());
    std::vector<glm::dvec3> wall{{0, 0, 0}, {4, 0, 0}, {4, 0, 3}};
    EXPECT_EQ(reportArea(wall, r), "Area 6.000 m2 (plan 0.000 m2), perimeter 12.000 m -- 3 points");
}

TEST(ViewArea, MeasureLabelsReadAsTheDimensionFormatter)
{
    DimStyle style;
    style.decimals = 2;
    EXPECT_EQ(measureLabelText(1.0, style, ""), "1.00 m");
    EXPECT_EQ(measureLabelText(1.0, style, "d "), "d 1.00 m");
    // Mode 3 writes limits in place of the value: 1.00 + 0.05 = 1.05 over 1.00 - 0.02 = 0.98.
    style.toleranceMode = 3;
    style.upperTolerance = 0.05;
    style.lowerTolerance = 0.02;
    // Limits read upper over lower, as on paper and in the DXF.
    EXPECT_EQ(measureLabelText(1.0, style, ""), Dimension{}.formatText(1.0, style, 0));
    EXPECT_EQ(measureLabelText(1.0, style, ""), "1.05/0.98 m");
}

TEST(ViewArea, AProjectInFeetReadsItsAreaAndItsDimensionsInFeet)
{
    // The unit changes the wording only: the same coordinates still give 6.000 and 12.000, with no
    // conversion from metres.
    const LengthText feet{LengthUnit::foot};
    std::vector<glm::dvec3> wall{{0, 0, 0}, {4, 0, 0}, {4, 0, 3}};
    AreaResult r;
    EXPECT_EQ(reportArea(wall, r, feet), "Area 6.000 ft2 (plan 0.000 ft2), perimeter 12.000 ft -- 3 points");
    DimStyle style;
    style.decimals = 2;
    EXPECT_EQ(measureLabelText(1.0, styleInUnit(style, feet), ""), "1.00 ft");
    EXPECT_EQ(measureLabelText(1.0, styleInUnit(style, LengthText{}), ""), "1.00 m");
    // The space belongs to the suffix. styleInUnit may put in the project's unit only where the
    // user has not set a suffix.
    std::strcpy(style.suffix, " mm");
    EXPECT_EQ(measureLabelText(1.0, styleInUnit(style, feet), ""), "1.00 mm") << "a suffix of the user's own stays";
}

}  // namespace
}  // namespace zelt
