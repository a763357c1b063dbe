#pragma once
// A thinned sample of a scan read through its scan grid: every c-th raster cell along both axes, with each
// kept point's cell in the coarser raster, so that about the asked number of points remains. A cloud without a
// grid gives every n-th point and no raster.
#include <cstdint>
#include <vector>

namespace zelt {
struct LoadedOctree;
}

namespace zelt::sg {

struct RangeImageSample {
    std::vector<float> xyz;            // the loaded coordinates, three floats a point
    std::vector<std::int32_t> cells;   // per point: column + row x width of the coarse raster; empty without a grid
    std::uint32_t width = 0, height = 0;
};

// The target is raised to at least 1000 points.
void sampleRangeImage(const LoadedOctree& cloud, std::int64_t target, RangeImageSample& out);

}  // namespace zelt::sg
