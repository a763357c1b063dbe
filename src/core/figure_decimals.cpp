#include "core/figure_decimals.h"

#include <cmath>

namespace zelt {

int decimalsPastLine(double value, double line, int fewest)
{
    int decimals = fewest;
    const auto printed = [](double x, int d) { return std::round(x * std::pow(10.0, d)); };
    while (decimals < kMostFigureDecimals && value != line && printed(value, decimals) == printed(line, decimals)) ++decimals;
    return decimals;
}

}  // namespace zelt
