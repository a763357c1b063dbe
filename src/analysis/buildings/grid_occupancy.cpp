/*
 * Stores the footprint as bits in hashed tiles and cleans it by growing and shrinking it. index_
 * maps a tile's key to its position in tiles_ and keys_, which must stay in step. grow builds a
 * new grid from an unchanged one, working on whole 64-bit rows and borrowing bits from the
 * neighbouring tiles, and growSquare runs it along both axes. cleanOccupancy chains these into a
 * closing followed by an opening.
 */
#include "analysis/buildings/grid_occupancy.h"

#include <algorithm>
#include <bit>
#include <cmath>

namespace zelt::buildings {

namespace {

std::uint64_t tileKey(std::int32_t tx, std::int32_t ty)
{
    return std::uint64_t(std::uint32_t(tx)) << 32 | std::uint32_t(ty);
}

// Below 64, so that a shift by 64 - s stays valid and a cell never looks further than the next
// tile.
constexpr int kMaxGrow = 60;
const OccupancyGrid::Tile kEmptyTile{};

}  // namespace

OccupancyGrid::Tile& OccupancyGrid::tile(std::int32_t tx, std::int32_t ty)
{
    // The size before the insertion is the position the new tile will take. The reference returned
    // holds only until another tile is added, since tiles_ may then move.
    const auto [it, added] = index_.try_emplace(tileKey(tx, ty), std::uint32_t(tiles_.size()));
    if (added) {
        tiles_.emplace_back();
        keys_.push_back({tx, ty});
    }
    return tiles_[it->second];
}

const OccupancyGrid::Tile* OccupancyGrid::find(std::int32_t tx, std::int32_t ty) const
{
    const auto it = index_.find(tileKey(tx, ty));
    return it == index_.end() ? nullptr : &tiles_[it->second];
}

void OccupancyGrid::set(std::int32_t x, std::int32_t y)
{
    // The shift rounds down and the mask gives the rest, also below zero: x = 70 is bit 6 of tile
    // 1, and x = -1 is bit 63 of tile -1.
    tile(x >> 6, y >> 6)[std::size_t(y & 63)] |= std::uint64_t(1) << (x & 63);
}

bool OccupancyGrid::test(std::int32_t x, std::int32_t y) const
{
    const Tile* t = find(x >> 6, y >> 6);
    return t && ((*t)[std::size_t(y & 63)] >> (x & 63) & 1) != 0;
}

std::uint64_t OccupancyGrid::count() const
{
    std::uint64_t n = 0;
    for (const Tile& t : tiles_)
        for (std::uint64_t row : t) n += std::uint64_t(std::popcount(row));
    return n;
}

OccupancyGrid OccupancyGrid::grow(const OccupancyGrid& grid, int n, Axis axis, Kind kind)
{
    if (n <= 0) return grid;
    n = std::min(n, kMaxGrow);
    const bool dilate = kind == Kind::Dilate;
    const int ax = axis == Axis::X ? 1 : 0, ay = axis == Axis::Y ? 1 : 0;

    std::vector<std::array<std::int32_t, 2>> keys = grid.keys_;
    // Dilation can spill into a neighbour that does not exist yet, so those tiles are visited too.
    // Erosion only clears cells and needs no new ones.
    if (dilate)
        for (const auto& k : grid.keys_)
            for (int d : {-1, 1}) {
                const std::int32_t tx = k[0] + d * ax, ty = k[1] + d * ay;
                if (!grid.find(tx, ty)) keys.push_back({tx, ty});
            }
    // Sorting brings equal keys together for unique, as two tiles can name the same missing
    // neighbour. It also sets the tile order of the result, in which negative tile numbers follow
    // the positive ones.
    std::sort(keys.begin(), keys.end(), [](const auto& a, const auto& b) { return tileKey(a[0], a[1]) < tileKey(b[0], b[1]); });
    keys.erase(std::unique(keys.begin(), keys.end()), keys.end());

    OccupancyGrid out;
    for (const auto& k : keys) {
        const Tile* found = grid.find(k[0], k[1]);
        const Tile& c = found ? *found : kEmptyTile;
        const Tile* lowFound = grid.find(k[0] - ax, k[1] - ay);
        const Tile* highFound = grid.find(k[0] + ax, k[1] + ay);
        const Tile& low = lowFound ? *lowFound : kEmptyTile;    // tile x - 1 or tile y - 1
        const Tile& high = highFound ? *highFound : kEmptyTile;  // tile x + 1 or tile y + 1
        Tile result{};
        bool any = false;
        for (int r = 0; r < 64; ++r) {
            std::uint64_t v = c[std::size_t(r)];
            if (axis == Axis::X) {
                // Shifting right by s brings the cell at x + s to x, and the gap at the top is
                // filled from the tile on the high side. For s = 3, bit 62 looks at x = 65, which
                // is bit 1 of R moved up by 61.
                const std::uint64_t C = c[std::size_t(r)], L = low[std::size_t(r)], R = high[std::size_t(r)];
                for (int s = 1; s <= n; ++s) {
                    // Shifts of 64 would be undefined; s never reaches 64 since n is at most 60.
                    if (dilate) v |= (C >> s) | (C << s) | (R << (64 - s)) | (L >> (64 - s));
                    else v &= ((R << (64 - s)) | (C >> s)) & ((L >> (64 - s)) | (C << s));
                }
            } else {
                // The same along y with whole rows: from row 62, a step of 3 up is row 65, so row
                // 1 of the high tile. Erosion keeps a cell only if all n cells on both sides are
                // set.
                for (int k2 = 1; k2 <= n; ++k2) {
                    const int up = r + k2, down = r - k2;
                    const std::uint64_t above = up < 64 ? c[std::size_t(up)] : high[std::size_t(up - 64)];
                    const std::uint64_t below = down >= 0 ? c[std::size_t(down)] : low[std::size_t(64 + down)];
                    if (dilate) v |= above | below;
                    else v &= above & below;
                }
            }
            result[std::size_t(r)] = v;
            any = any || v != 0;
        }
        // A tile left without cells is not stored, so erosion also frees memory.
        if (any) out.tile(k[0], k[1]) = result;
    }
    return out;
}

OccupancyGrid OccupancyGrid::growSquare(const OccupancyGrid& grid, int n, Kind kind)
{
    return grow(grow(grid, n, Axis::X, kind), n, Axis::Y, kind);
}

void OccupancyGrid::dropEmptyTiles()
{
    // Rebuilt through tile() because removing entries from tiles_ would leave the positions in
    // index_ pointing at the wrong tiles.
    OccupancyGrid kept;
    for (std::size_t i = 0; i < tiles_.size(); ++i) {
        const Tile& t = tiles_[i];
        if (std::any_of(t.begin(), t.end(), [](std::uint64_t row) { return row != 0; }))
            kept.tile(keys_[i][0], keys_[i][1]) = t;
    }
    *this = std::move(kept);
}

void cleanOccupancy(OccupancyGrid& grid, const BuildingParams& params)
{
    using Kind = OccupancyGrid::Kind;
    // The floor keeps the division below from meeting a zero or negative cell size.
    const double cell = std::max(params.bldCell, 0.01);
    // Halves away from zero; settings far out of range are held to the grow limit before the conversion.
    const auto steps = [cell](double width) { return int(std::min(std::round(width / (2 * cell)), 1000.0)); };
    // A width of 2 with a cell of 0.5 gives 2 steps. Growing by n from both sides closes gaps of
    // up to 2n cells, here 4, and shrinking by n removes parts up to 2n wide.
    const int gap = steps(params.bldFillGap), width = steps(params.bldMinWidth);
    // Gaps are closed first, so that a building broken up by thin gaps is whole before narrow
    // parts are taken away.
    if (gap > 0) grid = OccupancyGrid::growSquare(OccupancyGrid::growSquare(grid, gap, Kind::Dilate), gap, Kind::Erode);
    if (width > 0)
        grid = OccupancyGrid::growSquare(OccupancyGrid::growSquare(grid, width, Kind::Erode), width, Kind::Dilate);
    // Matters when both steps are 0: grow has then not run, and tiles made by tile() but never
    // marked would remain.
    grid.dropEmptyTiles();
}

}  // namespace zelt::buildings
