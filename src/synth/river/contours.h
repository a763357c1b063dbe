#pragma once
// Marching squares over a node grid with edge-keyed chaining: the lines where a node value crosses 0, through
// the squares that include admits (a square named by its lower-left node), in the order of their earliest
// square, each with its closed flag. Points in site metres.
#include <functional>
#include <vector>

#include "synth/river/geometry.h"

namespace zelt::synth::river {

void traceContours(int nx, int ny, double cell, const std::function<double(int, int)>& value,
                   const std::function<bool(int, int)>& include, std::vector<std::vector<Vec2>>& lines,
                   std::vector<bool>& closed);

}  // namespace zelt::synth::river
