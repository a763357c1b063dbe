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

// A 21-bit cell coordinate as a signed offset from another, modulo the key's 21 bits.
std::int64_t keyOffset(std::uint64_t key, std::uint64_t centre)
{
    const std::int64_t d = std::int64_t((key - centre) & 0x1FFFFFu);
    return d >= (1 << 20) ? d - (1 << 21) : d;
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

std::size_t gridIndicesInRadius(const VrPointGrid& grid, const glm::vec3& centre, float r,
                                std::vector<std::uint32_t>& out, std::size_t cap, VrGridWalk walk)
{
    out.clear();
    if (!grid.cloud || grid.cells.empty() || grid.cloud->points.empty() || cap == 0) return 0;
    const std::vector<OctPoint>& points = grid.cloud->points;
    std::shared_lock<std::shared_mutex> reading;
    if (grid.pointsMutex) reading = std::shared_lock(*grid.pointsMutex);
    const float k = grid.invCellSize;
    const std::int64_t m = std::max<std::int64_t>(1, std::int64_t(std::ceil(double(k) * double(r))));
    const float r2 = r * r;
    const std::uint64_t c = pointGridKey(centre.x, centre.y, centre.z, k);
    const std::uint64_t cx = c & 0x1FFFFFu, cy = (c >> 21) & 0x1FFFFFu, cz = (c >> 42) & 0x1FFFFFu;
    // Appends the cell's points within r; false once the cap is reached.
    auto takeCell = [&](const std::vector<std::uint32_t>& indices) {
        for (std::uint32_t i : indices) {
            const OctPoint& p = points[i];
            const glm::vec3 d = glm::vec3(p.x, p.y, p.z) - centre;
            if (glm::dot(d, d) <= r2) {
                out.push_back(i);
                if (out.size() >= cap) return false;
            }
        }
        return true;
    };
    const double cubeCells = std::pow(double(2 * m + 1), 3.0);
    if (walk == VrGridWalk::CellCube || (walk == VrGridWalk::Automatic && cubeCells <= double(grid.cells.size()))) {
        for (std::int64_t dz = -m; dz <= m; ++dz)
            for (std::int64_t dy = -m; dy <= m; ++dy)
                for (std::int64_t dx = -m; dx <= m; ++dx) {
                    const std::uint64_t key = (std::uint64_t(std::int64_t(cx) + dx) & 0x1FFFFFu) |
                                              (std::uint64_t(std::int64_t(cy) + dy) & 0x1FFFFFu) << 21 |
                                              (std::uint64_t(std::int64_t(cz) + dz) & 0x1FFFFFu) << 42;
                    const auto it = grid.cells.find(key);
                    if (it != grid.cells.end() && !takeCell(it->second)) return out.size();
                }
        return out.size();
    }
    struct Hit {
        std::int64_t dz, dy, dx;
        const std::vector<std::uint32_t>* indices;
    };
    std::vector<Hit> hits;
    for (const auto& [key, indices] : grid.cells) {
        const std::int64_t dx = keyOffset(key & 0x1FFFFFu, cx), dy = keyOffset((key >> 21) & 0x1FFFFFu, cy),
                           dz = keyOffset((key >> 42) & 0x1FFFFFu, cz);
        if (std::abs(dx) <= m && std::abs(dy) <= m && std::abs(dz) <= m) hits.push_back({dz, dy, dx, &indices});
    }
    std::sort(hits.begin(), hits.end(), [](const Hit& a, const Hit& b) {
        return a.dz != b.dz ? a.dz < b.dz : a.dy != b.dy ? a.dy < b.dy : a.dx < b.dx;
    });
    for (const Hit& h : hits)
        if (!takeCell(*h.indices)) break;
    return out.size();
}

}  // namespace zelt
