#pragma once
// The one way the terrain tools read a cloud: every point inside a plan rectangle (all heights), from the whole
// cloud on disk or from a cloud wholly in memory, with a class filter, and a cheap test that a rectangle may
// hold points so that empty blocks are skipped.
#include "analysis/whole_cloud_io.h"

#include <array>
#include <functional>
#include <memory>

namespace zelt {

struct LoadedOctree;

namespace hgrid {

// Fills out (cleared first) with the points of the plan box; false with a sentence in error (may be null) only
// when the points could not be read.
using BoxReader = std::function<bool(const double* min, const double* max, std::vector<OctPoint>* out, std::string* error)>;
// False only when no point the matching reader returns can lie in the box.
using BoxHasPoints = std::function<bool(const double* min, const double* max)>;
using ClassFilter = std::array<bool, 256>;

// Over the WholeIO's reads in tiles of at most 256 x 256: every point of the closed box exactly once, in the
// WholeIO's frame. A cloud without classes passes only the filter that allows every class.
void diskSource(const water::WholeIO& io, const ClassFilter& classes, BoxReader* reader, BoxHasPoints* test,
                double boundsMin[2], double boundsMax[2]);

// Over a cloud wholly in memory (its stored coordinates, no pose), indexed once in 32 m cells: points with
// min <= x < max and min <= y < max. An empty mask takes every point; a shorter one none past its end. False
// (nothing assigned) when no point passes, or the cloud has no classes and the filter is narrower than all.
bool memorySource(std::shared_ptr<const LoadedOctree> cloud, const ClassFilter& classes, std::vector<std::uint8_t> mask,
                  BoxReader* reader, BoxHasPoints* test, double boundsMin[2], double boundsMax[2]);

}  // namespace hgrid
}  // namespace zelt
