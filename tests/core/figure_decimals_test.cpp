#include "core/figure_decimals.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

namespace zelt {
namespace {

// A figure just past its line prints past it; one well off it keeps the decimals asked for.
TEST(FigureDecimals, AFigureJustPastItsLinePrintsPastIt)
{
    struct Case {
        double value, line;
        int fewest;
        const char* printed;
    } const cases[] = {
        {2.004, 2, 1, "2.004"},  {2.04, 2, 1, "2.04"},  {2.5, 2, 1, "2.5"},  {1.97, 2, 1, "1.97"},
        {0.2004, 0.2, 2, "0.2004"}, {0.03, 0.2, 2, "0.03"}, {2, 2, 1, "2.0"},
    };
    for (const Case& c : cases) {
        char text[32];
        std::snprintf(text, sizeof text, "%.*f", decimalsPastLine(c.value, c.line, c.fewest), c.value);
        EXPECT_EQ(std::string(text), c.printed) << c.value << " against " << c.line;
    }
}

}  // namespace
}  // namespace zelt
