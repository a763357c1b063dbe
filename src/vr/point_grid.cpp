#include "vr/point_grid.h"

#include "cloud/loaded_octree.h"

#include <algorithm>
#include <cmath>

namespace zelt {
namespace {

constexpr std::uint64_t kAxisMask = 0x1FFFFFu;
constexpr std::int64_t kAxisCells = std::int64_t(1) << 21;

std::int64_t cellOf(float coordinate, float invCellSize)
{
    const double cell = std::floor(double(coordinate) * double(invCellSize));
    const bool inRange = std::isfinite(cell) && cell >= -2147483648.0 && cell <= 2147483647.0;
    return inRange ? std::int64_t(cell) : std::int64_t(-2147483648LL);
}

std::uint64_t cellBits(float coordinate, float invCellSize)
{
    return std::uint64_t(cellOf(coordinate, invCellSize)) & kAxisMask;
}

using SortedCells = std::vector<std::pair<std::uint64_t, const std::vector<std::uint32_t>*>>;

// A run of cell coordinates along one axis, [first, last] in the key's 21 bits.
struct AxisRun {
    std::uint64_t first, last;
};

// The cells `start`, `start` + 1, ... `start` + count - 1 of one axis in that order, as at most two runs of
// increasing key bits (the second when they pass the top of the 21 bits). More than 2^21 cells are all of them.
int axisRuns(std::int64_t start, std::int64_t count, AxisRun (&runs)[2])
{
    count = std::min(count, kAxisCells);
    const std::uint64_t first = std::uint64_t(start) & kAxisMask;
    const std::uint64_t end = first + std::uint64_t(count) - 1;
    if (end <= kAxisMask) {
        runs[0] = {first, end};
        return 1;
    }
    runs[0] = {first, kAxisMask};
    runs[1] = {0, end - std::uint64_t(kAxisCells)};
    return 2;
}

// The first position at or after `from` whose key is not below `key`, galloping forward from `from`; a key
// behind `from` (a run that passed the top of the bits comes back to 0) is searched from the start.
std::size_t seekKey(const SortedCells& cells, std::size_t from, std::uint64_t key)
{
    const auto below = [](const SortedCells::value_type& cell, std::uint64_t k) { return cell.first < k; };
    if (from > 0 && from <= cells.size() && cells[from - 1].first >= key) from = 0;
    std::size_t lo = from, bound = from, step = 1;
    while (bound < cells.size() && cells[bound].first < key) {
        lo = bound + 1;
        bound = from + step;
        step *= 2;
    }
    bound = std::min(bound, cells.size());
    return std::size_t(std::lower_bound(cells.begin() + std::ptrdiff_t(lo), cells.begin() + std::ptrdiff_t(bound), key,
                                        below) -
                       cells.begin());
}

// Visits the occupied cells of the runs' product in the runs' order (z outermost, x innermost), seeking each
// occupied plane and row instead of visiting every cell; stops when `take` returns false.
template <typename Take>
void walkSortedCells(const SortedCells& cells, const AxisRun* xs, int nx, const AxisRun* ys, int ny, const AxisRun* zs,
                     int nz, Take&& take)
{
    std::size_t at = 0;
    const std::size_t n = cells.size();
    for (int iz = 0; iz < nz; ++iz)
        for (std::uint64_t z = zs[iz].first; z <= zs[iz].last; ++z) {
            at = seekKey(cells, at, z << 42);
            if (at == n) break;
            const std::uint64_t occupiedZ = cells[at].first >> 42;
            if (occupiedZ > zs[iz].last) break;
            z = occupiedZ;
            for (int iy = 0; iy < ny; ++iy)
                for (std::uint64_t y = ys[iy].first; y <= ys[iy].last; ++y) {
                    at = seekKey(cells, at, z << 42 | y << 21);
                    if (at == n || cells[at].first >> 42 != z) break;
                    const std::uint64_t occupiedY = (cells[at].first >> 21) & kAxisMask;
                    if (occupiedY > ys[iy].last) break;
                    y = occupiedY;
                    const std::uint64_t row = z << 42 | y << 21;
                    for (int ix = 0; ix < nx; ++ix) {
                        at = seekKey(cells, at, row | xs[ix].first);
                        for (; at < n && cells[at].first <= (row | xs[ix].last); ++at)
                            if (!take(*cells[at].second)) return;
                    }
                }
        }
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
    grid.sortedCells.clear();
    grid.cells.reserve(std::max(cloud.points.size(), grid.cells.bucket_count()));
    for (std::size_t i = 0; i < cloud.points.size(); ++i) {
        const OctPoint& p = cloud.points[i];
        grid.cells[pointGridKey(p.x, p.y, p.z, grid.invCellSize)].push_back(std::uint32_t(i));
    }
    grid.sortedCells.reserve(grid.cells.size());
    for (const auto& [key, indices] : grid.cells) grid.sortedCells.emplace_back(key, &indices);
    std::sort(grid.sortedCells.begin(), grid.sortedCells.end(),
              [](const auto& a, const auto& b) { return a.first < b.first; });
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
    const std::uint64_t cx = c & kAxisMask, cy = (c >> 21) & kAxisMask, cz = (c >> 42) & kAxisMask;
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
    // A lookup is a hash probe, a seek a short search of the sorted cells: the cube is cheaper only when small.
    const bool smallCube = 2 * m + 1 <= 15 && double(2 * m + 1) * double(2 * m + 1) * double(2 * m + 1) <=
                                                  double(grid.cells.size());
    if (walk == VrGridWalk::CellCube || (walk == VrGridWalk::Automatic && smallCube)) {
        for (std::int64_t dz = -m; dz <= m; ++dz)
            for (std::int64_t dy = -m; dy <= m; ++dy)
                for (std::int64_t dx = -m; dx <= m; ++dx) {
                    const std::uint64_t key = (std::uint64_t(std::int64_t(cx) + dx) & kAxisMask) |
                                              (std::uint64_t(std::int64_t(cy) + dy) & kAxisMask) << 21 |
                                              (std::uint64_t(std::int64_t(cz) + dz) & kAxisMask) << 42;
                    const auto it = grid.cells.find(key);
                    if (it != grid.cells.end() && !takeCell(it->second)) return out.size();
                }
        return out.size();
    }
    // Offsets -m .. m from the centre's cell; past half the key's range a cell is nearer the other way round.
    const std::int64_t low = std::max(-m, -(kAxisCells / 2)), count = std::min(m, kAxisCells / 2 - 1) - low + 1;
    AxisRun xs[2], ys[2], zs[2];
    const int nx = axisRuns(std::int64_t(cx) + low, count, xs), ny = axisRuns(std::int64_t(cy) + low, count, ys),
              nz = axisRuns(std::int64_t(cz) + low, count, zs);
    walkSortedCells(grid.sortedCells, xs, nx, ys, ny, zs, nz, takeCell);
    return out.size();
}

std::size_t gridIndicesInBox(const VrPointGrid& grid, const glm::vec3& lo, const glm::vec3& hi,
                             std::vector<std::uint32_t>& out, std::size_t cap)
{
    out.clear();
    if (!grid.cloud || grid.cells.empty() || grid.cloud->points.empty() || cap == 0) return 0;
    if (!glm::all(glm::lessThanEqual(lo, hi))) return 0;  // also refuses a bound that is not a number
    const std::vector<OctPoint>& points = grid.cloud->points;
    std::shared_lock<std::shared_mutex> reading;
    if (grid.pointsMutex) reading = std::shared_lock(*grid.pointsMutex);
    const float k = grid.invCellSize;
    AxisRun runs[3][2];
    int counts[3];
    for (int axis = 0; axis < 3; ++axis) {
        // A bound beyond 32-bit cells is held at their end: the run then spans the whole axis, and the points
        // are tested against the box anyway.
        const auto boundCell = [&](float bound) {
            return std::int64_t(std::clamp(std::floor(double(bound) * double(k)), -2147483648.0, 2147483647.0));
        };
        const std::int64_t first = boundCell(lo[axis]), last = boundCell(hi[axis]);
        counts[axis] = axisRuns(first, last - first + 1, runs[axis]);
    }
    walkSortedCells(grid.sortedCells, runs[0], counts[0], runs[1], counts[1], runs[2], counts[2],
                    [&](const std::vector<std::uint32_t>& indices) {
                        for (std::uint32_t i : indices) {
                            const OctPoint& p = points[i];
                            if (p.x >= lo.x && p.y >= lo.y && p.z >= lo.z && p.x <= hi.x && p.y <= hi.y && p.z <= hi.z) {
                                out.push_back(i);
                                if (out.size() >= cap) return false;
                            }
                        }
                        return true;
                    });
    return out.size();
}

}  // namespace zelt
