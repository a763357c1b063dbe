#include "scene/dimension.h"

#include <gtest/gtest.h>

#include <glm/geometric.hpp>

namespace {

using glm::dvec3;
using zelt::Dimension;
using zelt::DimGeometry;
using zelt::DimStyle;

Dimension make(int kind, dvec3 a, dvec3 b, dvec3 off = {}, dvec3 c = {})
{
    Dimension d;
    d.kind = kind;
    d.a = a;
    d.b = b;
    d.off = off;
    d.c = c;
    return d;
}

TEST(DimensionRecord, NewRecordsAndGrips)
{
    Dimension d;
    EXPECT_EQ(d.refs, (std::array<std::int32_t, 5>{}));
    EXPECT_EQ(d.flags, 0);
    EXPECT_TRUE(d.breaks.empty());
    EXPECT_EQ(d.breakGap, 0.1);
    d.kind = zelt::DimCentreMark;
    EXPECT_FALSE(d.hasGrip(0) || d.hasGrip(1) || d.hasGrip(2));
    d.kind = zelt::DimPointLabel;
    EXPECT_TRUE(!d.hasGrip(0) && d.hasGrip(1) && !d.hasGrip(2));
    d.kind = zelt::DimRadius;
    EXPECT_TRUE(d.hasGrip(0) && !d.hasGrip(1) && d.hasGrip(2));
    DimStyle s;
    s.decimals = 12;
    s.angleDecimals = -2;
    EXPECT_EQ(s.lengthDecimals(), 8);
    EXPECT_EQ(s.angleDecimalsUsed(), 0);
}

TEST(DimensionGeometry, ValuesAndShapesPerKind)
{
    struct Case {
        const char* what;
        Dimension dim;
        bool builds;
        double value;
        std::size_t segments;
        std::size_t arrows;
    };
    Dimension linear = make(zelt::DimLinear, {0, 0, 0}, {3, 4, 0}, {0, 1, 0});
    linear.dir = {1, 0, 0};
    Dimension ordinate = make(zelt::DimOrdinate, {5, 2, 0}, {}, {0, 1, 0}, {1, 0, 0});
    ordinate.dir = {1, 0, 0};
    Dimension arc = make(zelt::DimArc, {1, 0, 0}, {0, 1, 0}, {}, {0, 0, 0});
    arc.extra = {0.7071, 0.7071, 0};
    Dimension arcLong = arc;
    arcLong.extra = {-0.7071, -0.7071, 0};
    const Case cases[] = {
        {"aligned without offset", make(0, {0, 0, 0}, {3, 4, 0}), true, 5, 1, 2},
        {"aligned with offset", make(0, {0, 0, 0}, {3, 4, 0}, {-0.8, 0.6, 0}), true, 5, 3, 2},
        {"aligned degenerate", make(0, {1, 1, 1}, {1, 1, 1}), false, 0, 0, 0},
        {"linear along x", linear, true, 3, 3, 2},
        {"radius", make(zelt::DimRadius, {2, 0, 0}, {}, {}, {0, 0, 0}), true, 2, 1, 1},
        {"diameter", make(zelt::DimDiameter, {2, 0, 0}, {}, {1, 1, 0}, {0, 0, 0}), true, 4, 2, 2},
        {"ordinate", ordinate, true, 4, 1, 0},
        {"arc the short way", arc, true, 3.14159265358979 / 2, 0, 2},
        {"arc the long way", arcLong, true, 3 * 3.14159265358979 / 2, 0, 2},
        {"point label", make(zelt::DimPointLabel, {0, 0, 0}, {1, 1, 0}), false, 0, 0, 0},
        {"unknown kind", make(42, {0, 0, 0}, {1, 1, 0}), false, 0, 0, 0},
    };
    for (const Case& c : cases) {
        DimGeometry g;
        EXPECT_EQ(c.dim.buildRawGeometry(g), c.builds) << c.what;
        if (!c.builds) continue;
        EXPECT_NEAR(g.value, c.value, 1e-4) << c.what;
        if (c.segments) {
            EXPECT_EQ(g.segments.size(), c.segments) << c.what;
        }
        EXPECT_EQ(g.arrows.size(), c.arrows) << c.what;
        for (const auto& arrow : g.arrows) EXPECT_NEAR(glm::length(arrow.dir), 1.0, 1e-12) << c.what;
    }
}

TEST(DimensionGeometry, TheFourAnglesOfTwoArmsAddUpTo360)
{
    // Arms at 0 and 60 degrees; offsets point into each of the four angles the two lines form.
    const dvec3 offsets[4] = {{0.8, 0.3, 0}, {-0.8, -0.3, 0}, {-0.2, 0.9, 0}, {0.3, -0.9, 0}};
    const double expected[4] = {60, 60, 120, 120};
    double sum = 0;
    for (int i = 0; i < 4; ++i) {
        Dimension d = make(zelt::DimAngular, {1, 0, 0}, {0.5, 0.8660254037844386, 0}, offsets[i], {0, 0, 0});
        DimGeometry g;
        ASSERT_TRUE(d.buildRawGeometry(g));
        EXPECT_NEAR(g.value, expected[i], 1e-9) << i;
        sum += g.value;
    }
    EXPECT_NEAR(sum, 360, 1e-9);
    Dimension straight = make(zelt::DimAngular, {1, 0, 0}, {-1, 0, 0}, {0, -1, 0}, {0, 0, 0});
    DimGeometry g;
    ASSERT_TRUE(straight.buildRawGeometry(g));
    EXPECT_NEAR(g.value, 180, 1e-9);
}

TEST(DimensionGeometry, CentreMarksCentreLinesAndBreaks)
{
    Dimension mark = make(zelt::DimCentreMark, {0.1, 0, 0}, {}, {}, {0, 0, 0});
    mark.dir = {0, 0, 1};
    mark.extra = {0.1, 0, 0};
    DimGeometry g;
    ASSERT_TRUE(mark.buildRawGeometry(g));
    EXPECT_EQ(g.segments.size(), 2u) << "a circle smaller than 1.5 marks: just the cross";

    Dimension line = make(zelt::DimCentreLine, {0, 0, 0}, {0.08, 0, 0});
    ASSERT_TRUE(line.buildRawGeometry(g));
    EXPECT_NEAR(glm::length(g.segments[0].b - g.segments[0].a), 0.008, 1e-12);
    line.b = {0.02, 0, 0};
    ASSERT_TRUE(line.buildRawGeometry(g));
    EXPECT_NEAR(glm::length(g.segments[0].b - g.segments[0].a), 0.004, 1e-12);

    Dimension d = make(0, {0, 0, 0}, {10, 0, 0});
    d.breakGap = 1.0;
    d.breaks = {{5, 0.5, 0}};
    ASSERT_TRUE(d.buildGeometry(g));
    EXPECT_EQ(g.segments.size(), 1u) << "a break point off the line is ignored";
    d.breaks = {{4.8, 0, 0}, {5.2, 0, 0}};
    ASSERT_TRUE(d.buildGeometry(g));
    ASSERT_EQ(g.segments.size(), 2u) << "two close break points merge into one gap";
    EXPECT_NEAR(g.segments[0].b.x, 4.3, 1e-12);
    EXPECT_NEAR(g.segments[1].a.x, 5.7, 1e-12);
    EXPECT_EQ(g.segments[1].b.x, 10.0);
}

TEST(DimensionGeometry, AnchorsAndPlacement)
{
    Dimension label = make(zelt::DimPointLabel, {0, 0, 0}, {2, 3, 0});
    EXPECT_EQ(label.textAnchor(), dvec3(2, 3, 0));
    Dimension d = make(0, {0, 0, 0}, {4, 0, 0});
    d.placeAt({1, 2, 0});
    EXPECT_EQ(d.off, dvec3(0, 2, 0));
    EXPECT_EQ(d.textAnchor(), dvec3(2, 2, 0));
}

TEST(DimensionText, ModesSymbolsAndTolerances)
{
    DimStyle style;
    Dimension aligned = make(0, {}, {});
    Dimension diameter = make(zelt::DimDiameter, {}, {});
    Dimension angular = make(zelt::DimAngular, {}, {});
    const std::string expectAligned[3] = {"2.500 m", "2.500 m", "2.500 m"};
    const std::string expectDiameter[3] = {"\u00D80.10 m", "%%c0.10 m", "DIA 0.10 m"};
    const std::string expectAngle[3] = {"90.0\u00B0", "90.0%%d", "90.0 DEG"};
    for (int mode = 0; mode < 3; ++mode) {
        EXPECT_EQ(aligned.formatText(2.5, style, mode), expectAligned[mode]);
        DimStyle two = style;
        two.decimals = 2;
        EXPECT_EQ(diameter.formatText(0.1, two, mode), expectDiameter[mode]);
        EXPECT_EQ(angular.formatText(90, style, mode), expectAngle[mode]);
    }
    DimStyle tol = style;
    tol.toleranceMode = 1;
    tol.upperTolerance = -0.02;
    EXPECT_EQ(aligned.formatText(1, tol, 0), "1.000 m \u00B10.020");
    EXPECT_EQ(aligned.formatText(1, tol, 1), "1.000 m %%p0.020");
    tol.toleranceMode = 2;
    tol.upperTolerance = 0.02;
    tol.lowerTolerance = 0.01;
    EXPECT_EQ(aligned.formatText(1, tol, 2), "1.000 m +0.020/-0.010");
    tol.toleranceMode = 3;
    EXPECT_EQ(aligned.formatText(1, tol, 0), "1.020/0.990 m");
    EXPECT_EQ(make(zelt::DimCentreMark, {}, {}).formatText(1, style, 0), "");
}

TEST(DimensionText, ToleranceFrames)
{
    EXPECT_EQ(zelt::formatGdtFrame("0|D0.05M|A|B", 0), "\u2316 | \u23000.05 \u24C2 | A | B");
    EXPECT_EQ(zelt::formatGdtFrame("0|D0.05M|A|B", 2), "POS | DIA 0.05 (M) | A | B");
    EXPECT_EQ(zelt::formatGdtFrame("20|0.1", 0), "? | 0.1");
    EXPECT_EQ(zelt::formatGdtFrame("", 0), "\u2316");
    EXPECT_EQ(zelt::formatGdtFrame("7|0.02L||C", 1), "FLAT | 0.02 (L) | C");
    EXPECT_STREQ(zelt::gdtCharacteristicName(13), "Total runout");
    EXPECT_STREQ(zelt::gdtCharacteristicSymbol(14), "?");
    Dimension frame = make(zelt::DimTolerance, {}, {});
    std::snprintf(frame.name, sizeof frame.name, "%s", "3|0.1|A");
    EXPECT_EQ(frame.formatText(0, DimStyle{}, 2), "PAR | 0.1 | A");
}

}  // namespace
