#pragma once
// Water detection: from a sample of points on the water, the body of water they lie on and its shore and island
// lines, each segment with a confidence. The engine is a pure function of its inputs: a plan grid over the
// points, the ground of every cell, the water grown out of the sample's cells, and the edge of the water traced
// into lines. It keeps no state between calls.
#include "analysis/water_params.h"
#include "cloud/octree/octree_format.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace zelt::water {

// The points to search and their classes (null without classes); a point whose x is NaN is skipped. True when
// at least one line was traced; false with one sentence in the error text (which may be null).
bool detect(const std::vector<OctPoint>& sample, const OctPoint* points, std::size_t count, const Params& params,
            Result* result, std::string* error, const std::uint8_t* classes);

// Copies the message into the error text (when there is one) and returns false.
bool failWith(std::string* error, const std::string& message);

// 1 below 200,000 items, else the hardware's thread count held to 1..32.
unsigned waterThreadCount(std::size_t n);
// The body with (chunk, begin, end) over 0..n-1: inline below 200,000 items, else one thread per equal chunk,
// all joined before it returns.
void waterParallelFor(std::size_t n, const std::function<void(unsigned, std::size_t, std::size_t)>& body);

// The element at n / 2 after a partial sort (the upper middle for an even count); 0 for none.
double medianOf(std::vector<double> values);
// 1.4826 times the median of the absolute deviations from the centre.
double robustSpread(const std::vector<double>& values, double centre);

// 3-4 chamfer distances (thirds of a cell) to the nearest set cell, or to the nearest unset one; 2^29 for none.
std::vector<std::int32_t> chamferToSet(const std::vector<std::uint8_t>& grid, int columns, int rows);
std::vector<std::int32_t> chamferToUnset(const std::vector<std::uint8_t>& grid, int columns, int rows);

// An order-preserving 32-bit code of a height, and back.
std::uint32_t heightKey(float z);
float keyToHeight(std::uint32_t key);

}  // namespace zelt::water
