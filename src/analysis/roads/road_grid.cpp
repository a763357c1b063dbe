/*
 * Cells are addressed by signed integer coordinates: floor division finds the tile, both tile
 * indices are packed into one hash key, and the remainder gives the place inside the tile. Reads
 * leave the map untouched, and only a cellRef call with create set adds a tile. The segment
 * joining uses the same packing on rounded end points, so equal keys become one graph vertex, and
 * then walks that graph edge by edge. The distance and line fit helpers keep no state.
 */
#include "analysis/roads/road_grid.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace zelt::roads {

// Rounds towards minus infinity for a positive b, where plain division rounds towards zero: -1 /
// 128 gives 0 with remainder -1, so the result is -1, while -128 divides evenly and stays -1.
// Without this, the cells on both sides of zero would share tile 0.
std::int32_t floorDiv(std::int32_t a, std::int32_t b)
{
    const std::int32_t q = a / b;
    return (a % b != 0 && a < 0) ? q - 1 : q;
}

std::uint64_t tileKey(std::int32_t tx, std::int32_t ty)
{
    // The cast to 32 bits unsigned comes first, since a negative ty widened directly would spread
    // its sign bits over tx's half.
    return std::uint64_t(std::uint32_t(tx)) << 32 | std::uint32_t(ty);
}

int indexInTile(std::int32_t x, std::int32_t y)
{
    // Stays within 0 .. kTileCells - 1 for negative cells too: x = -1, y = 0 lies in tile -1 and
    // gives -1 + 128 = 127.
    return (y - floorDiv(y, kTile) * kTile) * kTile + (x - floorDiv(x, kTile) * kTile);
}

namespace {

template <class Grid, class Value>
Value* refIn(Grid& grid, std::int32_t x, std::int32_t y, bool create, Value fill)
{
    const std::uint64_t key = tileKey(floorDiv(x, kTile), floorDiv(y, kTile));
    auto it = grid.tiles.find(key);
    if (it == grid.tiles.end()) {
        if (!create) return nullptr;
        auto tile = std::make_unique<std::array<Value, kTileCells>>();
        tile->fill(fill);
        it = grid.tiles.emplace(key, std::move(tile)).first;
    }
    // The tile is held by pointer, so this address survives a rehash when later tiles are added.
    return &(*it->second)[std::size_t(indexInTile(x, y))];
}

}  // namespace

std::uint8_t* cellRef(ByteTileGrid& grid, std::int32_t x, std::int32_t y, bool create)
{
    return refIn(grid, x, y, create, std::uint8_t(0));
}

float* cellRef(FloatTileGrid& grid, std::int32_t x, std::int32_t y, bool create)
{
    return refIn(grid, x, y, create, std::numeric_limits<float>::quiet_NaN());
}

std::uint8_t byteCellAt(const ByteTileGrid& grid, std::int32_t x, std::int32_t y, std::uint8_t* missing)
{
    const auto it = grid.tiles.find(tileKey(floorDiv(x, kTile), floorDiv(y, kTile)));
    if (it == grid.tiles.end()) {
        if (missing) *missing = 1;
        return 0;
    }
    return (*it->second)[std::size_t(indexInTile(x, y))];
}

float floatCellAt(const FloatTileGrid& grid, std::int32_t x, std::int32_t y)
{
    const auto it = grid.tiles.find(tileKey(floorDiv(x, kTile), floorDiv(y, kTile)));
    return it == grid.tiles.end() ? std::numeric_limits<float>::quiet_NaN() : (*it->second)[std::size_t(indexInTile(x, y))];
}

std::uint64_t millimetreKey(double x, double y)
{
    return std::uint64_t(std::uint32_t(std::int32_t(std::llround(x * 1000)))) << 32 |
           std::uint32_t(std::int32_t(std::llround(y * 1000)));
}

bool chainSegments(const std::vector<Segment>& segments, std::vector<Polyline>& polylines)
{
    polylines.clear();
    struct Entry {
        std::size_t other, edge;
    };
    std::vector<Point3> points;
    std::vector<std::vector<Entry>> entries;
    std::unordered_map<std::uint64_t, std::size_t> byKey;
    auto vertexOf = [&](double x, double y, double z) {
        // The first point seen with a key supplies the vertex's coordinates, z included; later
        // ends that share the key take them over.
        const auto [it, added] = byKey.emplace(millimetreKey(x, y), points.size());
        if (added) points.push_back({x, y, z}), entries.emplace_back();
        return it->second;
    };
    std::size_t edges = 0;
    for (const Segment& s : segments) {
        // Length is measured in plan, so a vertical segment is dropped whatever its height.
        if (std::hypot(s[3] - s[0], s[4] - s[1]) < 1e-6) continue;
        const std::size_t a = vertexOf(s[0], s[1], s[2]), b = vertexOf(s[3], s[4], s[5]);
        // Ends under a millimetre apart can round to one key, and would make an edge from a vertex
        // to itself.
        if (a == b) continue;
        entries[a].push_back({b, edges});
        entries[b].push_back({a, edges});
        ++edges;
    }
    std::vector<std::uint8_t> used(edges, 0);
    auto walkFrom = [&](std::size_t start, const Entry& first) {
        Polyline line{points[start]};
        Entry step = first;
        for (;;) {
            used[step.edge] = 1;
            const std::size_t at = step.other;
            line.push_back(points[at]);
            if (entries[at].size() != 2 || at == start) break;
            const std::vector<Entry>& e = entries[at];
            if (!used[e[0].edge]) step = e[0];
            else if (!used[e[1].edge]) step = e[1];
            else break;
        }
        polylines.push_back(std::move(line));
    };
    // Ends and branch points go first, so that open lines are walked whole; starting at a middle
    // vertex would split them. What is left for the second pass is closed loops, which may start
    // anywhere.
    for (int pass = 0; pass < 2; ++pass)
        for (std::size_t v = 0; v < points.size(); ++v) {
            const std::size_t n = entries[v].size();
            if (pass == 0 ? !(n == 1 || n >= 3) : n == 0) continue;
            for (std::size_t k = 0; k < entries[v].size(); ++k)
                if (!used[entries[v][k].edge]) walkFrom(v, entries[v][k]);
        }
    return !polylines.empty();
}

double pointSegmentDistance(double px, double py, const Point3& a, const Point3& b)
{
    const double dx = b.x - a.x, dy = b.y - a.y, len2 = dx * dx + dy * dy;
    double t = len2 > 0 ? ((px - a.x) * dx + (py - a.y) * dy) / len2 : 0;
    // Beyond an end the nearest point is that end: from (0, 0) to (10, 0), the point (13, 4) has t
    // = 1.3, held to 1, and distance 5.
    t = std::clamp(t, 0.0, 1.0);
    return std::hypot(px - (a.x + t * dx), py - (a.y + t * dy));
}

bool fitLine(const std::vector<double>& xs, const std::vector<double>& ys, int minimum, double& intercept, double& slope)
{
    double n = 0, sx = 0, sy = 0, sxx = 0, sxy = 0;
    for (std::size_t i = 0; i < xs.size() && i < ys.size(); ++i) {
        if (std::isnan(ys[i])) continue;
        n += 1, sx += xs[i], sy += ys[i], sxx += xs[i] * xs[i], sxy += xs[i] * ys[i];
    }
    // The test for zero matters when minimum is 0 or less, as the intercept divides by n.
    if (n < minimum || n == 0) return false;
    const double den = n * sxx - sx * sx;
    // With all xs equal the slope is undefined; 0 gives a level line at the mean y.
    slope = std::abs(den) >= 1e-12 ? (n * sxy - sx * sy) / den : 0;
    intercept = (sy - slope * sx) / n;
    return true;
}

}  // namespace zelt::roads
