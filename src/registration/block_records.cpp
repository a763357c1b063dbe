#include "registration/block_records.h"

#include <atomic>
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
    if (count == 0) return;
    const std::size_t t = std::min<std::size_t>(std::size_t(std::max(threads, 1)), count);
    if (t <= 1) {
        for (std::size_t i = 0; i < count; ++i) body(i);
        return;
    }
    std::atomic<std::size_t> next{0};
    runOnThreads(t, [&](unsigned) {
        for (std::size_t i = next.fetch_add(1); i < count; i = next.fetch_add(1)) body(i);
    });
}

}  // namespace zelt
