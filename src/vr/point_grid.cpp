#include "vr/point_grid.h"

#include "cloud/loaded_octree.h"

#include <algorithm>
#include <cmath>

namespace zelt {
namespace {

std::uint64_t cellBits(float coordinate, float invCellSize)
{
    const double cell = std::floor(double(coordinate) * double(invCellSize));
    const bool inRange = std::isfinite(cell) && cell >= -2147483648.0 && cell <= 2147483647.0;
    const std::int64_t integer = inRange ? std::int64_t(cell) : std::int64_t(-2147483648LL);
    return std::uint64_t(integer) & 0x1FFFFFu;
}

}  // namespace

std::uint64_t pointGridKey(float x, float y, float z, float invCellSize)
{
    return cellBits(x, invCellSize) | cellBits(y, invCellSize) << 21 | cellBits(z, invCellSize) << 42;
}

std::size_t buildPointGrid(VrPointGrid& grid, const LoadedOctree& cloud, float cellSize)
{
    grid.cloud = &cloud;
    grid.cellSize = cellSize > 1e-6f ? cellSize : 1.0f;
    grid.invCellSize = 1.0f / grid.cellSize;
    grid.cells.clear();
    grid.cells.reserve(std::max(cloud.points.size(), grid.cells.bucket_count()));
    for (std::size_t i = 0; i < cloud.points.size(); ++i) {
        const OctPoint& p = cloud.points[i];
        grid.cells[pointGridKey(p.x, p.y, p.z, grid.invCellSize)].push_back(std::uint32_t(i));
    }
    return cloud.points.size();
}

}  // namespace zelt
