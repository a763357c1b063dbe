#pragma once
// Milliseconds on the steady clock since a time point: the 3D view's pass and frame timings.
#include <chrono>

namespace zelt {

double msSince(std::chrono::steady_clock::time_point t);

}  // namespace zelt
