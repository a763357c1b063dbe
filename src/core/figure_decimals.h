#pragma once
// How many decimals a figure needs so that, printed, it reads on the right side of a line it is judged by: a
// length of 2.004 cm against a line of 2 cm printed "2.0" reads as on the line, not over it.
namespace zelt {

// At least `fewest` decimals, more (up to kMostFigureDecimals) while `value` and `line` print alike though the
// value lies beyond the line (or short of it).
int decimalsPastLine(double value, double line, int fewest);

constexpr int kMostFigureDecimals = 4;

}  // namespace zelt
