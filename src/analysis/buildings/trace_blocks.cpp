/*
 * Turns a tiled bit grid of marked cells into closed rings, then divides those into building
 * blocks and their courtyards. Each cell side facing an empty cell becomes a directed edge with
 * the marked cell on its left, stored under the corner it leaves. Walking these edges corner to
 * corner gives outlines a positive area and holes a negative one. The blocks must be complete
 * before the holes are placed, because a hole finds its block by testing a point against that
 * list.
 */
#include "analysis/buildings/trace_blocks.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <limits>
#include <unordered_map>

namespace zelt::buildings {

namespace {

// The edges leaving one cell corner: at most two (two where marked cells touch only at that corner).
struct Vertex {
    std::uint8_t count = 0;
    std::uint8_t dirs[2] = {0, 0};
    // Runs parallel to dirs: an edge marked here is used up, so it belongs to one ring only.
    std::uint8_t walked[2] = {0, 0};
};

std::uint64_t vertexKey(std::int64_t x, std::int64_t y)
{
    // Both coordinates wrap to 32 bits, so a negative one keeps its pattern and traceRings can
    // read it back: x = -1 is stored as 0xFFFFFFFF. Corners must fit in 32 bits or two of them
    // would share a key.
    return std::uint64_t(std::uint32_t(std::int32_t(x))) << 32 | std::uint32_t(std::int32_t(y));
}

// Directions run counter-clockwise from +x, which makes (dir + 1) % 4 a left turn.
constexpr std::int32_t kStepX[4] = {1, 0, -1, 0}, kStepY[4] = {0, 1, 0, -1};
constexpr std::uint64_t kMaxSteps = 100000000;

void addEdge(std::unordered_map<std::uint64_t, Vertex>& vertices, std::int64_t x, std::int64_t y, std::uint8_t dir)
{
    Vertex& v = vertices[vertexKey(x, y)];
    if (v.count < 2) v.dirs[v.count++] = dir;
}

TracedRing finishRing(Ring points)
{
    TracedRing r;
    r.area = signedArea(points);
    r.minX = r.minY = std::numeric_limits<double>::infinity();
    r.maxX = r.maxY = -std::numeric_limits<double>::infinity();
    for (const Point2& p : points) {
        r.minX = std::min(r.minX, p[0]), r.maxX = std::max(r.maxX, p[0]);
        r.minY = std::min(r.minY, p[1]), r.maxY = std::max(r.maxY, p[1]);
    }
    r.points = std::move(points);
    return r;
}

std::uint64_t indexKey(std::int64_t cx, std::int64_t cy) { return vertexKey(cx, cy); }

// Rounds down rather than towards zero, so -10 falls in square -1 and not in square 0 with +10.
std::int64_t indexCell(double v) { return std::int64_t(std::floor(v / 64.0)); }

}  // namespace

std::vector<TracedRing> traceRings(const OccupancyGrid& grid, double x0, double y0, double cell)
{
    std::unordered_map<std::uint64_t, Vertex> vertices;
    const auto& tiles = grid.tiles();
    const auto& keys = grid.keys();
    for (std::size_t t = 0; t < tiles.size(); ++t) {
        const std::int32_t tx = keys[t][0], ty = keys[t][1];
        const OccupancyGrid::Tile& tile = tiles[t];
        const OccupancyGrid::Tile* left = grid.find(tx - 1, ty);
        const OccupancyGrid::Tile* right = grid.find(tx + 1, ty);
        const OccupancyGrid::Tile* below = grid.find(tx, ty - 1);
        const OccupancyGrid::Tile* above = grid.find(tx, ty + 1);
        for (int r = 0; r < 64; ++r) {
            const std::uint64_t row = tile[std::size_t(r)];
            if (!row) continue;
            // At a tile's border the neighbouring row or bit comes from the next tile; a tile that
            // does not exist counts as empty.
            const std::uint64_t rowBelow = r > 0 ? tile[std::size_t(r - 1)] : below ? (*below)[63] : 0;
            const std::uint64_t rowAbove = r < 63 ? tile[std::size_t(r + 1)] : above ? (*above)[0] : 0;
            const std::uint64_t rightBit = right ? (*right)[std::size_t(r)] & 1 : 0;
            const std::uint64_t leftBit = left ? (*left)[std::size_t(r)] >> 63 : 0;
            // Bit c of each mask: cell c of the row has an empty neighbour on that side.
            const std::uint64_t sides[4] = {row & ~rowBelow, row & ~((row >> 1) | (rightBit << 63)), row & ~rowAbove,
                                            row & ~((row << 1) | leftBit)};
            const std::int64_t y = std::int64_t(ty) * 64 + r;
            for (std::uint8_t side = 0; side < 4; ++side)
                for (std::uint64_t bits = sides[side]; bits; bits &= bits - 1) {
                    const std::int64_t x = std::int64_t(tx) * 64 + std::countr_zero(bits);
                    // The starting corner and direction keep the cell on the left. Cell (5, 2)
                    // gives (5, 2) towards +x, (6, 2) towards +y, (6, 3) towards -x and (5, 3)
                    // towards -y.
                    switch (side) {
                    case 0: addEdge(vertices, x, y, 0); break;
                    case 1: addEdge(vertices, x + 1, y, 1); break;
                    case 2: addEdge(vertices, x + 1, y + 1, 2); break;
                    default: addEdge(vertices, x, y + 1, 3); break;
                    }
                }
        }
    }

    // The map's own order is unspecified; sorted keys make the order of the rings and their first
    // points repeatable.
    std::vector<std::uint64_t> order;
    order.reserve(vertices.size());
    for (const auto& [key, v] : vertices) order.push_back(key);
    std::sort(order.begin(), order.end());

    std::vector<TracedRing> rings;
    for (const std::uint64_t startKey : order) {
        Vertex& start = vertices[startKey];
        for (std::uint8_t e = 0; e < start.count; ++e) {
            if (start.walked[e]) continue;
            start.walked[e] = 1;
            const std::int32_t sx = std::int32_t(startKey >> 32), sy = std::int32_t(std::uint32_t(startKey));
            std::int64_t cx = sx, cy = sy;
            const std::uint8_t startDir = start.dirs[e];
            std::uint8_t dir = startDir;
            int previous = -1;
            std::uint64_t steps = 0;
            Ring points;
            for (;;) {
                // A point is added only where the direction changes; previous starts at -1, so the
                // first corner always goes in.
                if (dir != previous) points.push_back({x0 + double(cx) * cell, y0 + double(cy) * cell});
                cx += kStepX[dir], cy += kStepY[dir];
                if (cx == sx && cy == sy) break;
                const auto it = vertices.find(vertexKey(cx, cy));
                if (it == vertices.end() || it->second.count == 0) break;
                Vertex& v = it->second;
                int chosen = -1;
                // Where two cells touch at a corner, two edges leave it. The left turn stays on
                // the cell being followed, which keeps diagonal neighbours apart.
                for (int k = 0; k < v.count; ++k)
                    if (!v.walked[k] && v.dirs[k] == (dir + 1) % 4) chosen = k;
                for (int k = 0; k < v.count && chosen < 0; ++k)
                    if (!v.walked[k]) chosen = k;
                if (chosen < 0) break;
                v.walked[chosen] = 1;
                previous = dir;
                dir = v.dirs[chosen];
                if (++steps >= kMaxSteps) break;
            }
            // The walk may have begun in the middle of a straight side, and then the first point
            // is no corner. Keys sort as unsigned, so negative x comes last: an outline from x =
            // -2 to 3 starts at x = 0.
            if (points.size() >= 2 && dir == startDir) points.erase(points.begin());
            if (points.size() >= 4) rings.push_back(finishRing(std::move(points)));
        }
    }
    return rings;
}

std::vector<BuildingBlock> traceBlocks(const OccupancyGrid& grid, double x0, double y0, const BuildingParams& params,
                                       BuildingStats& stats)
{
    stats.cells = grid.count();
    const double cell = std::max(params.bldCell, 0.01);
    std::vector<TracedRing> rings = traceRings(grid, x0, y0, cell);

    std::vector<BuildingBlock> blocks;
    for (TracedRing& r : rings) {
        if (!(r.area > 0)) continue;
        if (r.area < params.bldMinArea) {
            ++stats.smallLeftOut;
            continue;
        }
        BuildingBlock b;
        b.outer = std::move(r.points);
        b.minX = r.minX, b.minY = r.minY, b.maxX = r.maxX, b.maxY = r.maxY;
        b.area = r.area;
        blocks.push_back(std::move(b));
    }

    // Lists each block under every 64-unit square its box touches, so a box from x = 10 to 130 is
    // in columns 0, 1 and 2. The entries are positions in blocks, which must not be reordered
    // afterwards.
    std::unordered_map<std::uint64_t, std::vector<std::size_t>> index;
    for (std::size_t i = 0; i < blocks.size(); ++i) {
        const BuildingBlock& b = blocks[i];
        for (std::int64_t cx = indexCell(b.minX); cx <= indexCell(b.maxX); ++cx)
            for (std::int64_t cy = indexCell(b.minY); cy <= indexCell(b.maxY); ++cy) index[indexKey(cx, cy)].push_back(i);
    }

    for (TracedRing& r : rings) {
        if (!(r.area < 0) || -r.area < params.bldMinCourt) continue;
        const Point2 p = r.points[0], q = r.points[1];
        const double len = std::max(std::hypot(q[0] - p[0], q[1] - p[1]), 1e-12);
        // The middle of the hole's first side, moved a quarter cell to the left of travel and so
        // into the marked cells around the hole. With cell 1, the side (2, 5) to (2, 3) gives
        // (2.25, 4).
        const Point2 probe{(p[0] + q[0]) / 2 - (q[1] - p[1]) * cell / (4 * len),
                           (p[1] + q[1]) / 2 + (q[0] - p[0]) * cell / (4 * len)};
        const auto it = index.find(indexKey(indexCell(probe[0]), indexCell(probe[1])));
        if (it == index.end()) continue;
        BuildingBlock* owner = nullptr;
        for (const std::size_t i : it->second) {
            BuildingBlock& b = blocks[i];
            if (probe[0] < b.minX || probe[0] > b.maxX || probe[1] < b.minY || probe[1] > b.maxY) continue;
            if (!pointInRing(b.outer, probe)) continue;
            // A building standing in another's courtyard lies inside both outer rings, as those
            // ignore holes. The smaller one is the direct owner: of areas 400 and 60, the 60 wins.
            if (!owner || b.area < owner->area) owner = &b;
        }
        if (owner) owner->courtyards.push_back(std::move(r.points));
    }
    return blocks;
}

}  // namespace zelt::buildings
