/*
 * Thins a cloud either by a plain stride over its points or, with a scan grid, by keeping raster
 * cells whose two indices are multiples of one step. The grid path appends to `xyz` and `cells`
 * together, so entry i of `cells` belongs to the i-th point. Both paths drop points whose x is
 * NaN.
 */
#include "registration/range_image_sample.h"

#include <algorithm>
#include <cmath>

#include "cloud/loaded_octree.h"
#include "cloud/scans/scan_grid_raster.h"

namespace zelt::sg {

void sampleRangeImage(const LoadedOctree& cloud, std::int64_t target, RangeImageSample& out)
{
    out.xyz.clear();
    out.cells.clear();
    out.width = out.height = 0;
    const std::int64_t t = std::max<std::int64_t>(target, 1000);
    const std::size_t count = cloud.points.size();
    if (!hasScanGrid(cloud)) {
        // Rounded up: 2500 points at a target of 1000 give stride 3 and at most 834 points. The
        // lower bound of 1 covers an empty cloud.
        const std::size_t stride = std::max<std::size_t>(1, (count + std::size_t(t) - 1) / std::size_t(t));
        out.xyz.reserve(3 * std::min(count, 2 * std::size_t(t)));
        for (std::size_t i = 0; i < count; i += stride) {
            const OctPoint& p = cloud.points[i];
            if (std::isnan(p.x)) continue;
            out.xyz.insert(out.xyz.end(), {p.x, p.y, p.z});
        }
        return;
    }
    const GridInfo& g = cloud.gridInfo;
    std::int64_t n = 0;
    for (const OctPoint& p : cloud.points) n += !std::isnan(p.x);
    std::int64_t c = 1;
    // Thinning by c acts on both axes, hence the root: 5000 points for 1000 give c = 3, about one
    // in nine.
    if (1.5 * double(t) < double(n)) c = std::max<std::int64_t>(1, std::int64_t(std::ceil(std::sqrt(double(n) / double(t)))));
    const std::int64_t azimuths = g.azimuthAlongRows ? g.rows : g.cols;
    const std::int64_t elevations = g.azimuthAlongRows ? g.cols : g.rows;
    const std::int64_t width = (azimuths + c - 1) / c, height = (elevations + c - 1) / c;
    out.width = std::uint32_t(width);
    out.height = std::uint32_t(height);
    const std::size_t room = std::min<std::size_t>(2 * std::size_t(t), std::size_t(n));
    out.xyz.reserve(3 * room);
    out.cells.reserve(room);
    for (std::size_t i = 0; i < count; ++i) {
        const OctPoint& p = cloud.points[i];
        if (std::isnan(p.x)) continue;
        const std::uint32_t entry = std::uint32_t(cloud.gridCells[i]);
        // Row in the low 16 bits, column in the high; a row of 0xFFFF is skipped whatever the
        // grid's size.
        const std::uint32_t row = entry & 0xFFFF, col = entry >> 16;
        if (row == 0xFFFF || row >= std::uint32_t(g.rows) || col >= std::uint32_t(g.cols)) continue;
        const std::int64_t a = g.azimuthAlongRows ? row : col, e = g.azimuthAlongRows ? col : row;
        if (a % c || e % c) continue;
        out.xyz.insert(out.xyz.end(), {p.x, p.y, p.z});
        // With c = 3 and width 4, cell a = 6, e = 3 becomes 2 + 1 * 4 = 6.
        out.cells.push_back(std::int32_t(a / c + (e / c) * width));
    }
}

}  // namespace zelt::sg
