#include "analysis/roads/ground_grid.h"
#include "analysis/roads/upper_median.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace zelt::roads {

namespace {

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
// Road markings (paint, studs) are the brightest ground there is, far brighter than asphalt or its verges: a
// marking beside a verge would read as the verge, so markings tell nothing of the surface and are left out of it
// (the lowest points' own intensities keep them, for the painted lines to be found).
constexpr std::uint8_t kMarking = 180;
// A cell's lowest point this far over the lowest within kStandingReach cells stands on the ground, not in it:
// higher than any kerb, lower than a car's sill.
constexpr float kStandingHeight = 0.5f;
constexpr int kStandingReach = 2;

std::int32_t tileX(std::uint64_t key) { return std::int32_t(std::uint32_t(key >> 32)); }
std::int32_t tileY(std::uint64_t key) { return std::int32_t(std::uint32_t(key & 0xffffffffu)); }

HeightTile& makeTile(HeightGrid& grid, std::uint64_t key)
{
    auto& slot = grid.tiles[key];
    if (!slot) slot = std::make_unique<HeightTile>();
    return *slot;
}

}  // namespace

HeightTile::HeightTile()
{
    lowest.fill(kNaN);
    upper.fill(kNaN);
    lowestIntensity.fill(kNaN);
}

void HeightTile::addPoint(int cell, float z, float gap, float pointIntensity)
{
    if (!(z >= lowest[std::size_t(cell)])) lowestIntensity[std::size_t(cell)] = pointIntensity;
    addPoint(cell, z, gap);
}

void HeightTile::addPoint(int cell, float z, float gap)
{
    float& low = lowest[std::size_t(cell)];
    float& up = upper[std::size_t(cell)];
    if (z >= low) {
        if (z > low + gap && (std::isnan(up) || z < up)) up = z;
        return;
    }
    if (!std::isnan(low) && low > z + gap && (std::isnan(up) || low < up)) up = low;
    low = z;
}

HeightGrid::Sample HeightGrid::sample(double x, double y) const
{
    const std::int32_t cx = cellX(x), cy = cellY(y);
    const HeightTile* t = heightTileAt(*this, floorDiv(cx, kTile), floorDiv(cy, kTile));
    if (!t) return {kNaN, kNaN, kNaN, kNaN};
    const std::size_t i = std::size_t(indexInTile(cx, cy));
    return {t->ground.empty() ? kNaN : t->ground[i], t->upper[i], t->roughness.empty() ? kNaN : t->roughness[i],
            t->intensity.empty() ? kNaN : t->intensity[i]};
}

const HeightTile* heightTileAt(const HeightGrid& grid, std::int32_t tx, std::int32_t ty)
{
    const auto it = grid.tiles.find(tileKey(tx, ty));
    return it == grid.tiles.end() ? nullptr : it->second.get();
}

float heightAt(const HeightGrid& grid, std::int32_t x, std::int32_t y)
{
    const HeightTile* t = heightTileAt(grid, floorDiv(x, kTile), floorDiv(y, kTile));
    return t && !t->ground.empty() ? t->ground[std::size_t(indexInTile(x, y))] : kNaN;
}

void buildGroundLayers(HeightGrid& grid)
{
    constexpr int kW = kTile + 6;  // the tile with three cells of its neighbours round it
    std::vector<float> window(std::size_t(kW) * kW), filled(std::size_t(kW) * kW);
    std::vector<float> values;
    for (auto& [key, tile] : grid.tiles) {
        const std::int32_t tx = tileX(key), ty = tileY(key);
        for (int r = 0; r < kW; ++r)
            for (int c = 0; c < kW; ++c) {
                const std::int32_t x = tx * kTile - 3 + c, y = ty * kTile - 3 + r;
                const HeightTile* t = heightTileAt(grid, floorDiv(x, kTile), floorDiv(y, kTile));
                window[std::size_t(r) * kW + std::size_t(c)] = t ? t->lowest[std::size_t(indexInTile(x, y))] : kNaN;
            }
        std::fill(filled.begin(), filled.end(), kNaN);
        for (int r = 1; r < kW - 1; ++r)
            for (int c = 1; c < kW - 1; ++c) {
                const float v = window[std::size_t(r) * kW + std::size_t(c)];
                if (!std::isnan(v)) {
                    filled[std::size_t(r) * kW + std::size_t(c)] = v;
                    continue;
                }
                double sum = 0;
                int n = 0;
                for (int dr = -1; dr <= 1; ++dr)
                    for (int dc = -1; dc <= 1; ++dc) {
                        const float w = window[std::size_t(r + dr) * kW + std::size_t(c + dc)];
                        if (!std::isnan(w)) sum += w, ++n;
                    }
                if (n) filled[std::size_t(r) * kW + std::size_t(c)] = float(sum / n);
            }
        tile->ground.assign(kTileCells, kNaN);
        tile->roughness.assign(kTileCells, kNaN);
        for (int r = 3; r < kW - 3; ++r)
            for (int c = 3; c < kW - 3; ++c) {
                const std::size_t cell = std::size_t(r - 3) * kTile + std::size_t(c - 3);
                const float g = filled[std::size_t(r) * kW + std::size_t(c)];
                if (!std::isnan(g)) {
                    values.clear();
                    for (int dr = -1; dr <= 1; ++dr)
                        for (int dc = -1; dc <= 1; ++dc) {
                            const float v = filled[std::size_t(r + dr) * kW + std::size_t(c + dc)];
                            if (!std::isnan(v)) values.push_back(v);
                        }
                    tile->ground[cell] = upperMedian(values);
                }
                double sum = 0, sum2 = 0;
                int k = 0;
                const double g0 = std::isnan(g) ? 0.0 : double(g);
                for (int dr = -2; dr <= 2; ++dr)
                    for (int dc = -2; dc <= 2; ++dc) {
                        const float v = filled[std::size_t(r + dr) * kW + std::size_t(c + dc)];
                        if (std::isnan(v)) continue;
                        const double d = double(v) - g0;
                        sum += d, sum2 += d * d, ++k;
                    }
                if (k >= 8) tile->roughness[cell] = float(std::sqrt(std::max(0.0, sum2 / k - (sum / k) * (sum / k))));
            }
    }
}

void buildIntensityLayer(HeightGrid& grid)
{
    // Gap-filled, then opened (the least over 5 x 5 cells, then the greatest of those): painted lines and other
    // bright strips up to a metre wide vanish into the surface round them, while the border between the road and
    // a wider verge stays where it is. The window holds the margin the three steps need.
    // Margin for weighing each cell's lowest point against its neighbours', and those against theirs.
    constexpr int m = 5 + 2 * kStandingReach, W = kTile + 2 * m;
    std::vector<float> raw(std::size_t(W) * W), lowest(std::size_t(W) * W), filled(std::size_t(W) * W), low(std::size_t(W) * W);
    std::vector<std::int8_t> standing(std::size_t(W) * W);
    auto at = [](auto& v, int r, int c) -> auto& { return v[std::size_t(r) * W + std::size_t(c)]; };
    for (auto& [key, tile] : grid.tiles) {
        const std::int32_t tx = tileX(key), ty = tileY(key);
        for (int r = 0; r < W; ++r)
            for (int c = 0; c < W; ++c) {
                const std::int32_t x = tx * kTile - m + c, y = ty * kTile - m + r;
                const HeightTile* t = heightTileAt(grid, floorDiv(x, kTile), floorDiv(y, kTile));
                const float a = t ? t->lowestIntensity[std::size_t(indexInTile(x, y))] : kNaN;
                at(raw, r, c) = a > kMarking ? kNaN : a;
                at(lowest, r, c) = t ? t->lowest[std::size_t(indexInTile(x, y))] : kNaN;
            }
        // 1 where a cell's lowest point stands well over the ground beside it (it saw only a trunk, a car or a
        // crown), 0 where it lies on the ground, -1 where the cell is empty or too near the window's border.
        std::fill(standing.begin(), standing.end(), std::int8_t(-1));
        for (int r = kStandingReach; r < W - kStandingReach; ++r)
            for (int c = kStandingReach; c < W - kStandingReach; ++c) {
                if (std::isnan(at(lowest, r, c))) continue;
                float beside = kNaN;
                for (int dr = -kStandingReach; dr <= kStandingReach; ++dr)
                    for (int dc = -kStandingReach; dc <= kStandingReach; ++dc)
                        if (const float v = at(lowest, r + dr, c + dc); !std::isnan(v) && !(v >= beside)) beside = v;
                at(standing, r, c) = at(lowest, r, c) - beside > kStandingHeight ? 1 : 0;
            }
        // Such a point's intensity is no surface's: a dark trunk on the verge would read as asphalt. It is left
        // to the ground round it where most of the cells round it saw ground; under a canopy that hides most of
        // it the few cells seen would stand for all, and the crowns are kept.
        for (int r = 2 * kStandingReach; r < W - 2 * kStandingReach; ++r)
            for (int c = 2 * kStandingReach; c < W - 2 * kStandingReach; ++c) {
                if (at(standing, r, c) != 1) continue;
                int up = 0, seen = 0;
                for (int dr = -kStandingReach; dr <= kStandingReach; ++dr)
                    for (int dc = -kStandingReach; dc <= kStandingReach; ++dc)
                        if (const std::int8_t v = at(standing, r + dr, c + dc); v >= 0) up += v, ++seen;
                if (2 * up < seen) at(raw, r, c) = kNaN;
            }
        std::fill(filled.begin(), filled.end(), kNaN);
        for (int r = 1; r < W - 1; ++r)
            for (int c = 1; c < W - 1; ++c) {
                if (!std::isnan(at(raw, r, c))) {
                    at(filled, r, c) = at(raw, r, c);
                    continue;
                }
                double sum = 0;
                int n = 0;
                for (int dr = -1; dr <= 1; ++dr)
                    for (int dc = -1; dc <= 1; ++dc)
                        if (const float v = at(raw, r + dr, c + dc); !std::isnan(v)) sum += v, ++n;
                if (n) at(filled, r, c) = float(sum / n);
            }
        auto extreme = [&](std::vector<float>& from, int r, int c, bool least) {
            float e = kNaN;
            for (int dr = -2; dr <= 2; ++dr)
                for (int dc = -2; dc <= 2; ++dc)
                    if (const float v = at(from, r + dr, c + dc); !std::isnan(v) && (std::isnan(e) || (least ? v < e : v > e))) e = v;
            return e;
        };
        std::fill(low.begin(), low.end(), kNaN);
        for (int r = 3; r < W - 3; ++r)
            for (int c = 3; c < W - 3; ++c) at(low, r, c) = extreme(filled, r, c, true);
        tile->intensity.assign(kTileCells, kNaN);
        for (int r = m; r < W - m; ++r)
            for (int c = m; c < W - m; ++c)
                if (!std::isnan(at(filled, r, c))) tile->intensity[std::size_t(r - m) * kTile + std::size_t(c - m)] = extreme(low, r, c, false);
    }
}

bool sampleGround(const CentreNetwork& net, const Params& p, const hgrid::BoxReader& readBox, const OctPoint* points,
                  std::size_t pointCount, HeightGrid& grid, Result& result, Progress* progress, std::string& error)
{
    const float T = float(kTile) * p.cellSize;
    double minX = 1e300, minY = 1e300;
    for (const CentreChain& c : net.chains)
        for (const Point3& q : c.points) minX = std::min(minX, q.x), minY = std::min(minY, q.y);
    grid.cellSize = p.cellSize;
    grid.originX = T * std::floor((minX - p.maxHalfWidth - T) / T);
    grid.originY = T * std::floor((minY - p.maxHalfWidth - T) / T);
    grid.tiles.clear();

    const double R = 6.0 * p.cellSize + p.maxHalfWidth + p.stationStep;
    std::vector<std::uint64_t> needed;
    for (const auto& stations : net.stations)
        for (const Station& s : stations)
            for (std::int32_t tx = floorDiv(grid.cellX(s.x - R), kTile); tx <= floorDiv(grid.cellX(s.x + R), kTile); ++tx)
                for (std::int32_t ty = floorDiv(grid.cellY(s.y - R), kTile); ty <= floorDiv(grid.cellY(s.y + R), kTile); ++ty)
                    needed.push_back(tileKey(tx, ty));
    std::sort(needed.begin(), needed.end());
    needed.erase(std::unique(needed.begin(), needed.end()), needed.end());
    struct Block {
        std::int32_t bx, by;
        std::vector<std::uint64_t> tiles;
    };
    std::vector<Block> blocks;
    std::unordered_map<std::uint64_t, std::size_t> blockIndex;
    for (std::uint64_t key : needed) {
        const std::int32_t bx = floorDiv(tileX(key), 2), by = floorDiv(tileY(key), 2);
        const auto [it, added] = blockIndex.emplace(tileKey(bx, by), blocks.size());
        if (added) blocks.push_back({bx, by, {}});
        blocks[it->second].tiles.push_back(key);
    }
    if (progress) {
        progress->stage.store(1);
        progress->total.store(points ? 100 : std::int32_t(blocks.size()));
        progress->done.store(0);
    }
    const float gap = p.layerGap;
    int intensityLow = 256, intensityHigh = -1;
    auto take = [&](const OctPoint& q, HeightTile*& last, std::uint64_t& lastKey) {
        const std::int32_t cx = grid.cellX(q.x), cy = grid.cellY(q.y);
        const std::uint64_t key = tileKey(floorDiv(cx, kTile), floorDiv(cy, kTile));
        if (key != lastKey || !last) {
            const auto it = grid.tiles.find(key);
            last = it == grid.tiles.end() ? nullptr : it->second.get();
            lastKey = key;
        }
        if (!last) return;
        last->addPoint(indexInTile(cx, cy), q.z, gap, float(q.a));
        intensityLow = std::min(intensityLow, int(q.a)), intensityHigh = std::max(intensityHigh, int(q.a));
    };
    if (points) {
        for (std::uint64_t key : needed) makeTile(grid, key);
        const std::size_t q = std::max<std::size_t>(1, pointCount / 100);
        HeightTile* last = nullptr;
        std::uint64_t lastKey = 0;
        for (std::size_t i = 0; i < pointCount; ++i) {
            if (i % q == 0) {
                if (cancelRequested(progress)) return result.cancelled = true;
                if (progress) progress->done.store(std::int32_t(i / q));
            }
            if (!std::isnan(points[i].x)) take(points[i], last, lastKey);
        }
        if (progress) progress->pointsRead.store(pointCount);
    } else {
        std::vector<OctPoint> read;
        for (const Block& b : blocks) {
            if (cancelRequested(progress)) return result.cancelled = true;
            const double lo[2] = {grid.originX + 2.0 * b.bx * T, grid.originY + 2.0 * b.by * T};
            const double hi[2] = {lo[0] + 2.0 * T, lo[1] + 2.0 * T};
            read.clear();
            std::string why;
            if (!readBox(lo, hi, &read, &why)) {
                error = "reading the points: " + why;
                return false;
            }
            if (progress) progress->pointsRead.fetch_add(read.size()), progress->done.fetch_add(1);
            for (std::uint64_t key : b.tiles) makeTile(grid, key);
            // Only the tiles of this block are taken into: a point beyond it is left to its own block.
            HeightTile* last = nullptr;
            std::uint64_t lastKey = 0;
            for (const OctPoint& q : read) {
                if (std::isnan(q.x)) continue;
                const std::int32_t cx = grid.cellX(q.x), cy = grid.cellY(q.y);
                const std::int32_t tx = floorDiv(cx, kTile), ty = floorDiv(cy, kTile);
                if (floorDiv(tx, 2) != b.bx || floorDiv(ty, 2) != b.by) continue;
                take(q, last, lastKey);
            }
        }
    }
    for (auto it = grid.tiles.begin(); it != grid.tiles.end();) {
        const auto& low = it->second->lowest;
        if (std::none_of(low.begin(), low.end(), [](float v) { return !std::isnan(v); })) it = grid.tiles.erase(it);
        else ++it;
    }
    if (grid.tiles.empty()) {
        error = "the cloud has no points along the centre lines";
        return false;
    }
    buildGroundLayers(grid);
    // A cloud without intensities (all alike) leaves the road's edges to the ground's heights alone.
    grid.hasIntensity = intensityHigh > intensityLow;
    if (grid.hasIntensity) buildIntensityLayer(grid);
    return true;
}

}  // namespace zelt::roads
