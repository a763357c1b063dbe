#pragma once
// The pieces of shore tracing other parts use: the confidence classes and the line helpers.
#include <array>
#include <cstddef>
#include <vector>

namespace zelt::water {

// 2 for a confidence of at least 0.8 (sure), 1 from 0.45 (a guess up to ground seen), else 0.
int confidenceClass(float confidence);

// Each pass replaces every point by half of itself plus a quarter of each neighbour (wrapping on a ring; an
// open line keeps its ends). Fewer than 3 points are left alone.
void smoothPolyline(std::vector<std::array<double, 2>>& points, bool closed, int passes);
// Each value becomes the mean of those within the radius (wrapping on a ring; an open line counts only its own).
void movingAverage(std::vector<float>& values, bool closed, int radius);
// Marks the points between first and last that a simplification to the tolerance keeps (an explicit work
// stack, so a long shore does not run the thread's stack out).
void douglasPeucker(const std::vector<std::array<double, 2>>& points, std::size_t first, std::size_t last,
                    double tolerance, std::vector<char>& keep);

}  // namespace zelt::water
