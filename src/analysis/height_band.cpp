/*
 * Prepares triangles so that one can be tested against a point with a few multiplications, files
 * them in a flat grid of cells, and picks the points whose z lies in a band around a triangle's
 * plane. Records from makeGridTriangle go into buildTriangleGrid, and selectInBand cuts the cloud
 * into chunks that look up one cell per point. The grid is only read during selection and each
 * chunk fills its own list, so the threads need no lock. The lists are joined in chunk order after
 * the threads have ended.
 */
#include "analysis/height_band.h"

#include <algorithm>
#include <cmath>
#include <system_error>
#include <thread>

#include "core/joined_threads.h"
#include "platform/process_cpus.h"

namespace zelt {

bool makeGridTriangle(const float a[3], const float b[3], const float c[3], GridTriangle& t)
{
    // Twice the signed area in xy. Its sign cancels in the weights, so either winding works. With
    // a = (0, 0), b = (2, 0), c = (0, 4), d is 8, ux 0.5 and vy 0.25, and the point (1, 1) gets
    // the weights u = 0.5 and v = 0.25.
    const float d = (b[0] - a[0]) * (c[1] - a[1]) - (b[1] - a[1]) * (c[0] - a[0]);
    // Negated so that a NaN area is refused along with a zero one; a vertical triangle has no area
    // in xy and would divide by zero below.
    if (!(std::fabs(d) > 0.0f)) return false;
    t.x0 = a[0], t.y0 = a[1];
    t.ux = (c[1] - a[1]) / d;
    t.uy = -(c[0] - a[0]) / d;
    t.vx = -(b[1] - a[1]) / d;
    t.vy = (b[0] - a[0]) / d;
    t.z0 = a[2], t.dz1 = b[2] - a[2], t.dz2 = c[2] - a[2];
    t.minX = std::min({a[0], b[0], c[0]}), t.maxX = std::max({a[0], b[0], c[0]});
    t.minY = std::min({a[1], b[1], c[1]}), t.maxY = std::max({a[1], b[1], c[1]});
    return true;
}

TriangleGrid buildTriangleGrid(std::vector<GridTriangle> triangles, float cellSize)
{
    TriangleGrid g;
    g.triangles = std::move(triangles);
    // This early return leaves cellStarts empty, which selectInBandChunk checks before it touches
    // a cell.
    if (g.triangles.empty() || !(cellSize > 0.0f)) return g;
    g.cellSize = cellSize;
    g.minX = g.minY = 3e38f, g.maxX = g.maxY = -3e38f;
    for (const GridTriangle& t : g.triangles) {
        g.minX = std::min(g.minX, t.minX), g.minY = std::min(g.minY, t.minY);
        g.maxX = std::max(g.maxX, t.maxX), g.maxY = std::max(g.maxY, t.maxY);
    }
    // The added cell takes in the upper edge: an extent of 10 with cells of 5 gives 3 columns, and
    // an extent of 0 still gives one.
    g.columns = std::max(1, std::int32_t((g.maxX - g.minX) / cellSize) + 1);
    g.rows = std::max(1, std::int32_t((g.maxY - g.minY) / cellSize) + 1);
    const auto cellOf = [&](float v, float lo, std::int32_t n) {
        return std::min(n - 1, std::max(0, std::int32_t((v - lo) / cellSize)));
    };
    std::vector<std::vector<std::uint32_t>> cells(std::size_t(g.columns) * std::size_t(g.rows));
    for (std::uint32_t i = 0; i < g.triangles.size(); ++i) {
        const GridTriangle& t = g.triangles[i];
        // Listing by bounding box means a point has to look in its own cell only. Some listed
        // triangles miss the cell altogether; the weights rule those out later.
        for (std::int32_t r = cellOf(t.minY, g.minY, g.rows); r <= cellOf(t.maxY, g.minY, g.rows); ++r)
            for (std::int32_t c = cellOf(t.minX, g.minX, g.columns); c <= cellOf(t.maxX, g.minX, g.columns); ++c)
                cells[std::size_t(r) * std::size_t(g.columns) + std::size_t(c)].push_back(i);
    }
    // Flattens the lists: cells holding 2, 0 and 1 triangles give the starts 0, 2, 2, 3. The
    // closing entry lets the last cell read its end at k + 1 like the others.
    g.cellStarts.reserve(cells.size() + 1);
    for (const auto& cell : cells) {
        g.cellStarts.push_back(std::uint32_t(g.cellTriangles.size()));
        g.cellTriangles.insert(g.cellTriangles.end(), cell.begin(), cell.end());
    }
    g.cellStarts.push_back(std::uint32_t(g.cellTriangles.size()));
    return g;
}

void selectInBandChunk(std::uint64_t chunk, std::uint64_t chunkSize, std::uint64_t pointCount,
                       std::vector<std::vector<std::uint32_t>>& chunkLists, const OctPoint* points,
                       const TriangleGrid& grid, float bandOver, float bandUnder)
{
    const std::uint64_t start = chunk * chunkSize;
    const std::uint64_t end = std::min(start + chunkSize, pointCount);
    if (start >= end || grid.cellStarts.empty() || grid.columns <= 0 || grid.rows <= 0) return;
    std::vector<std::uint32_t>& out = chunkLists[std::size_t(chunk)];
    // Slack on the weights, so that rounding does not drop a point on an edge shared by two
    // triangles from both of them.
    constexpr float kBelow = -0.00001f, kAbove = 1.00001f;
    for (std::uint64_t i = start; i < end; ++i) {
        const float x = points[i].x, y = points[i].y, z = points[i].z;
        if (std::isnan(x)) continue;
        // Written so that a NaN y fails too.
        if (!(x >= grid.minX && x <= grid.maxX && y >= grid.minY && y <= grid.maxY)) continue;
        const std::int32_t column = std::min(std::int32_t((x - grid.minX) / grid.cellSize), grid.columns - 1);
        const std::int32_t row = std::min(std::int32_t((y - grid.minY) / grid.cellSize), grid.rows - 1);
        const std::size_t k = std::size_t(row) * std::size_t(grid.columns) + std::size_t(column);
        if (k + 1 >= grid.cellStarts.size()) continue;
        for (std::uint32_t e = grid.cellStarts[k]; e < grid.cellStarts[k + 1] && e < grid.cellTriangles.size(); ++e) {
            const std::uint32_t ti = grid.cellTriangles[e];
            if (ti >= grid.triangles.size()) continue;
            const GridTriangle& t = grid.triangles[ti];
            if (x < t.minX || x > t.maxX || y < t.minY || y > t.maxY) continue;
            const float dx = x - t.x0, dy = y - t.y0;
            const float u = t.ux * dx + t.uy * dy;
            if (u < kBelow) continue;
            const float v = t.vx * dx + t.vy * dy;
            if (v < kBelow) continue;
            if (u + v > kAbove) continue;
            // Height of the triangle's plane at the point. With z0 = 10, dz1 = 2, dz2 = 4 and the
            // weights 0.5 and 0.25, h is 12; a bandUnder of 0.5 and a bandOver of 1 then keep z
            // from 11.5 to 13, both ends included.
            const float h = (u * t.dz1 + t.z0) + v * t.dz2;
            if (z < h - bandUnder) continue;
            if (z <= h + bandOver) {
                out.push_back(std::uint32_t(i));
                // One hit is enough; going on would list the point again for each further
                // triangle. A miss in z moves on to the next triangle instead, as surfaces may lie
                // above one another.
                break;
            }
        }
    }
}

std::vector<std::uint32_t> selectInBand(const std::vector<OctPoint>& points, const TriangleGrid& grid, float bandOver,
                                        float bandUnder)
{
    std::vector<std::uint32_t> result;
    const std::uint64_t n = points.size();
    if (grid.triangles.empty() || n == 0) return result;
    const std::uint64_t hardware = std::max(1u, platform::cpusThisProcessMayRunOn());
    // 200,000 points on four processors give 3 chunks of 66,667, the last one point shorter. The
    // hardware count is at least 1 because clamp needs its upper limit no lower than its lower
    // one.
    const std::uint64_t chunks = std::clamp<std::uint64_t>(n / 65536, 1, hardware);
    const std::uint64_t size = (n + chunks - 1) / chunks;
    std::vector<std::vector<std::uint32_t>> lists(chunks);
    auto run = [&](std::uint64_t c) { selectInBandChunk(c, size, n, lists, points.data(), grid, bandOver, bandUnder); };
    if (chunks == 1) {
        run(0);
    } else {
        // What a chunk throws is thrown here once every thread has ended.
        JoinedThreads threads;
        threads.reserve(chunks);
        for (std::uint64_t c = 0; c < chunks; ++c) {
            try {
                // c is captured by value because the loop changes it while the thread runs.
                threads.start([&run, c] { run(c); });
            } catch (const std::system_error&) {
                run(c);  // no thread to be had: this chunk runs here
            }
        }
        // Has to come before the lists are read, since the threads write to them until then.
        threads.joinAndRethrow();
    }
    std::size_t total = 0;
    for (const auto& l : lists) total += l.size();
    result.reserve(total);
    for (const auto& l : lists) result.insert(result.end(), l.begin(), l.end());
    return result;
}

}  // namespace zelt
