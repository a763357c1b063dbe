#pragma once
// A cloud held in memory read whole, every class, as the contour engine reads a height grid.
#include <memory>

#include "analysis/box_sources.h"
#include "cloud/loaded_octree.h"

namespace zelt {

struct AllPointsSource {
    hgrid::BoxReader reader;
    hgrid::BoxHasPoints test;
    double lo[2] = {0, 0}, hi[2] = {0, 0};
    bool ok = false;
    explicit AllPointsSource(const std::shared_ptr<LoadedOctree>& cloud)
    {
        hgrid::ClassFilter all;
        all.fill(true);
        ok = hgrid::memorySource(cloud, all, {}, &reader, &test, lo, hi);
    }
};

}  // namespace zelt
