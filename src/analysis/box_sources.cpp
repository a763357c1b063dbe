/*
 * Builds pairs of functions that read the points of a plan rectangle and test whether it may hold
 * some, over two kinds of source. diskSource passes each request on in tiles and filters by class
 * as points arrive. memorySource filters once, up front, into a hash map of 32-unit cells from
 * which both of its functions then answer. The functions own copies or shared pointers of what
 * they capture, so they can outlive the call that made them.
 */
#include "analysis/box_sources.h"

#include "cloud/loaded_octree.h"

#include <algorithm>
#include <cmath>
#include <unordered_map>

namespace zelt::hgrid {

namespace {

bool allowsAll(const ClassFilter& f) { return std::all_of(f.begin(), f.end(), [](bool b) { return b; }); }

using CellMap = std::unordered_map<std::uint64_t, std::vector<std::uint32_t>>;

// Going through 32 bits keeps negative cells apart from positive ones: (-1, 2) becomes
// 0xFFFFFFFF00000002. Keys are unique as long as both cell numbers fit 32 bits.
std::uint64_t cellKey(std::int64_t x, std::int64_t y) { return (std::uint64_t(std::uint32_t(x)) << 32) | std::uint32_t(y); }

// Rounds down, not toward zero: -0.5 belongs to cell -1 and 40 to cell 1. Truncation would make
// cell 0 twice as wide.
std::int64_t cellOf(double v) { return std::int64_t(std::floor(v / 32.0)); }

}  // namespace

void diskSource(const water::WholeIO& io, const ClassFilter& classes, BoxReader* reader, BoxHasPoints* test,
                double boundsMin[2], double boundsMax[2])
{
    boundsMin[0] = io.boundsMin[0], boundsMin[1] = io.boundsMin[1];
    boundsMax[0] = io.boundsMax[0], boundsMax[1] = io.boundsMax[1];
    // The function is copied out of io, so the reader holds no reference to io itself.
    const water::ReadPointsWithIdsFn read = io.readPointsWithIds;
    const bool all = allowsAll(classes);
    *reader = [read, classes, all](const double* min, const double* max, std::vector<OctPoint>* out, std::string* error) {
        out->clear();
        if (!read) return true;
        const double w = max[0] - min[0], h = max[1] - min[1];
        // A width of 600 gives 3 tiles of 200. The lower limit of 1 still reads a box of zero
        // width or height.
        const int n = std::max(1, int(std::ceil(w / 256))), m = std::max(1, int(std::ceil(h / 256)));
        std::vector<OctPoint> tile;
        std::vector<std::uint8_t> tileClasses;
        std::vector<std::uint64_t> ids;
        for (int row = 0; row < m; ++row)
            for (int col = 0; col < n; ++col) {
                const double lo[2] = {min[0] + w * col / n, min[1] + h * row / m};
                // The last tile ends at max itself rather than at a computed value, so rounding
                // cannot lose points on the far edge.
                const double hi[2] = {col == n - 1 ? max[0] : min[0] + w * (col + 1) / n,
                                      row == m - 1 ? max[1] : min[1] + h * (row + 1) / m};
                // On failure out keeps the tiles read so far, so callers must not use it after
                // false.
                if (!read(lo, hi, &tile, &tileClasses, &ids, error)) return false;
                const bool present = tileClasses.size() == tile.size();
                // Without a class for each point a narrower filter cannot be applied, so the tile
                // gives nothing.
                if (!present && !all) continue;
                for (std::size_t i = 0; i < tile.size(); ++i) {
                    const OctPoint& p = tile[i];
                    if (present && !classes[tileClasses[i]]) continue;
                    if (std::isnan(p.x)) continue;
                    // A point on an edge shared by two tiles goes to the higher one: of 0 to 600
                    // in three tiles, x = 200 is dropped by the first and kept by the second. The
                    // last tile has no successor and keeps its edge.
                    if (col != n - 1 && !(double(p.x) < hi[0])) continue;
                    if (row != m - 1 && !(double(p.y) < hi[1])) continue;
                    out->push_back(p);
                }
            }
        return true;
    };
    const water::CountPointsFn count = io.countPoints;
    *test = [count](const double* min, const double* max) { return count && count(min, max) != 0; };
}

bool memorySource(std::shared_ptr<const LoadedOctree> cloud, const ClassFilter& classes, std::vector<std::uint8_t> mask,
                  BoxReader* reader, BoxHasPoints* test, double boundsMin[2], double boundsMax[2])
{
    if (!cloud) return false;
    const bool all = allowsAll(classes);
    const bool hasClasses = cloud->classes.size() == cloud->points.size();
    if (!hasClasses && !all) return false;
    auto cells = std::make_shared<CellMap>();
    double lo[2] = {1e300, 1e300}, hi[2] = {-1e300, -1e300};
    bool any = false;
    // The lists store 32-bit indices to stay small, so points past that range are not indexed.
    const std::size_t n = std::min<std::size_t>(cloud->points.size(), 0xFFFFFFFFu);
    for (std::size_t i = 0; i < n; ++i) {
        const OctPoint& p = cloud->points[i];
        if (std::isnan(p.x)) continue;
        if (hasClasses && !classes[cloud->classes[i]]) continue;
        // With a mask that is not empty, a point needs a non-zero byte of its own; one past the
        // end counts as masked out.
        if (!mask.empty() && (i >= mask.size() || mask[i] == 0)) continue;
        lo[0] = std::min(lo[0], double(p.x)), lo[1] = std::min(lo[1], double(p.y));
        hi[0] = std::max(hi[0], double(p.x)), hi[1] = std::max(hi[1], double(p.y));
        (*cells)[cellKey(cellOf(p.x), cellOf(p.y))].push_back(std::uint32_t(i));
        any = true;
    }
    mask = {};
    if (!any) return false;
    boundsMin[0] = lo[0], boundsMin[1] = lo[1], boundsMax[0] = hi[0], boundsMax[1] = hi[1];
    // From here the map is only read, and reader and test share it. The pointers to its lists
    // taken below rely on it not changing.
    std::shared_ptr<const CellMap> map = cells;
    *reader = [cloud, map](const double* min, const double* max, std::vector<OctPoint>* out, std::string*) {
        out->clear();
        // The cells' lists are found once and their sizes bound the points: room for them all before the copy.
        std::vector<const std::vector<std::uint32_t>*> lists;
        std::size_t most = 0;
        for (std::int64_t row = cellOf(min[1]); row <= cellOf(max[1]); ++row)
            for (std::int64_t col = cellOf(min[0]); col <= cellOf(max[0]); ++col) {
                // A lookup with find adds no entry for an empty cell, as operator[] would.
                const auto at = map->find(cellKey(col, row));
                if (at == map->end()) continue;
                lists.push_back(&at->second);
                most += at->second.size();
            }
        out->reserve(most);
        const OctPoint* points = cloud->points.data();
        for (const std::vector<std::uint32_t>* list : lists)
            for (const std::uint32_t i : *list) {
                const OctPoint& p = points[i];
                // The cells reach beyond the box, so each point is tested again. The upper edges
                // are open, so boxes side by side never return a point twice, but a box ending
                // exactly at boundsMax misses the points lying on that maximum.
                if (min[0] <= p.x && p.x < max[0] && min[1] <= p.y && p.y < max[1]) out->push_back(p);
            }
        return true;
    };
    *test = [map](const double* min, const double* max) {
        // Answers by whole cells: a lone point at (1, 1) makes the test true for a box from 20 to
        // 30, though the reader finds nothing there. It errs only toward true.
        for (std::int64_t row = cellOf(min[1]); row <= cellOf(max[1]); ++row)
            for (std::int64_t col = cellOf(min[0]); col <= cellOf(max[0]); ++col)
                if (map->count(cellKey(col, row))) return true;
        return false;
    };
    return true;
}

}  // namespace zelt::hgrid
