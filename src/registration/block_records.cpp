/*
 * Supplies the position used for a scan and the index loop that spreads the search's work over
 * threads.
 */
#include "registration/block_records.h"

#include <algorithm>
#include <cmath>

#include "registration/reg_threads.h"

namespace zelt {

std::array<double, 3> stationPosition(const SearchScan& scan, const WallMap& map)
{
    if (!std::isnan(scan.station[0])) return scan.station;
    return {map.centreX, map.centreY, 0};
}

void searchParallelFor(std::size_t count, int threads, const std::function<void(std::size_t)>& body)
{
    // Chunks of one index let uneven bodies balance; the clamp never asks for more threads than
    // indices.
    parallelForSharedCounter(count, 1, std::min<std::size_t>(std::size_t(std::max(threads, 1)), count),
                             [&](std::size_t begin, std::size_t end) {
                                 for (std::size_t i = begin; i < end; ++i) body(i);
                             });
}

}  // namespace zelt
