// Typed numbers, transparency and direction measures of the Properties panel.
#include "ui/property_values.h"

#include <gtest/gtest.h>

namespace zelt::ui {
namespace {

TEST(PropertyValues, OnlyFiniteNumbersAreTaken)
{
    struct Case {
        const char* text;
        std::optional<double> value;
    } cases[] = {
        {"12.5", 12.5}, {"  -3 ", -3.0}, {"+4", 4.0}, {"1e3", 1000.0}, {"", std::nullopt},
        {"abc", std::nullopt}, {"12,5", std::nullopt}, {"1.5m", std::nullopt}, {"nan", std::nullopt},
        {"inf", std::nullopt}, {"-inf", std::nullopt}, {"1e400", std::nullopt}, {"--1", std::nullopt},
    };
    // The whole text must be a number, with blanks around it allowed: "1.5m" and "12,5" fail on
    // what follows the digits. "1e400" is well formed but too large for a double, so it is refused
    // like "inf".
    for (const Case& c : cases) EXPECT_EQ(parseFiniteNumber(c.text), c.value) << c.text;
}

TEST(PropertyValues, TransparencyPercentAndAlpha)
{
    // 95 % transparent leaves 0.05 x 255 = 12.75, rounded to 13, and 50 % gives 127.5, rounded to
    // 128. Back again, 128 is 49.8 % transparent and shows as 50.
    EXPECT_EQ(alphaForPercent(95), 13);
    EXPECT_EQ(alphaForPercent(0), 255);
    EXPECT_EQ(alphaForPercent(50), 128);
    EXPECT_EQ(alphaForPercent(120), 13);  // typed above 95
    EXPECT_EQ(alphaForPercent(-5), 255);
    EXPECT_EQ(transparencyPercent(255), 0);
    EXPECT_EQ(transparencyPercent(128), 50);
}

TEST(PropertyValues, AzimuthRunsClockwiseFromNorthAndSlopeIsRiseOverRun)
{
    auto value = [](const glm::dvec3& d, const std::string& row, LengthUnit unit = LengthUnit::metre) {
        for (const auto& [label, text] : measureRows(d, LengthText{unit}))
            if (label == row) return text;
        // A row that was not produced gives this text, so a renamed label shows up clearly in the
        // failure message.
        return std::string("(none)");
    };
    EXPECT_EQ(value({1, 0, 0}, "Azimuth"), "90.000 deg");
    EXPECT_EQ(value({0, -1, 0}, "Azimuth"), "180.000 deg");
    EXPECT_EQ(value({-1, 0, 0}, "Azimuth"), "270.000 deg");
    // The horizontal length of (3, 4) is 5 and the rise is 5, hence 100 % and 45 degrees.
    EXPECT_EQ(value({3, 4, 5}, "Slope"), "100.000 %   (45.000 deg)");
    EXPECT_EQ(value({3, 4, 5}, "Horizontal length"), "5.0000 m");
    // The unit changes only the suffix; the numbers are not converted.
    EXPECT_EQ(value({3, 4, 5}, "Horizontal length", LengthUnit::foot), "5.0000 ft");
    EXPECT_EQ(value({3, 4, 5}, "Delta X / Y / Z", LengthUnit::usSurveyFoot), "3.0000   4.0000   5.0000 ft");
    EXPECT_EQ(value({3, 4, 5}, "Slope", LengthUnit::foot), "100.000 %   (45.000 deg)");
    // Without a horizontal part there is no direction and no run to divide by, so words replace
    // the numbers.
    EXPECT_EQ(value({0, 0, 2}, "Azimuth"), "-- (vertical)");
    EXPECT_EQ(value({0, 0, 2}, "Slope"), "vertical");
}

}  // namespace
}  // namespace zelt::ui
