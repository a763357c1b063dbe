#include "registration/voxel_hash.h"

#include <algorithm>
#include <cmath>

#include "registration/reg_threads.h"

namespace zelt {

namespace {

constexpr std::uint64_t packKey(std::int64_t cx, std::int64_t cy, std::int64_t cz)
{
    constexpr std::int64_t bias = std::int64_t(1) << 20;
    return (std::uint64_t(cx + bias) << 42) | (std::uint64_t(cy + bias) << 21) | std::uint64_t(cz + bias);
}

// The cell coordinates (x, y, z) of a packed key.
std::array<std::int64_t, 3> unpackKey(std::uint64_t key)
{
    constexpr std::int64_t bias = std::int64_t(1) << 20;
    constexpr std::uint64_t mask = (std::uint64_t(1) << 21) - 1;
    return {std::int64_t((key >> 42) & mask) - bias, std::int64_t((key >> 21) & mask) - bias,
            std::int64_t(key & mask) - bias};
}

bool inRange(std::int64_t c) { return c >= -kVoxelCellLimit && c <= kVoxelCellLimit; }

// The least distances along one axis from v, in cell c, to the cells below and above its own: the gaps to the
// own cell's lower and upper faces, shrunk by a hair so that they stay below what any point of those cells
// measures in float.
struct AxisGaps {
    double below = 0, above = 0, cell = 0;
    AxisGaps(float v, std::int64_t c, double cellSize) : cell(cellSize)
    {
        const double slack = 1e-6 * (cellSize + std::fabs(double(v)));
        below = std::max(0.0, double(v) - double(c) * cellSize - slack);
        above = std::max(0.0, double(c + 1) * cellSize - double(v) - slack);
    }
    // To the cell `offset` cells along from the own one.
    double to(std::int64_t offset) const
    {
        return offset > 0 ? above + double(offset - 1) * cell : offset < 0 ? below + double(-offset - 1) * cell : 0.0;
    }
};

// Float distances sit within a few parts in 10^7 of the true ones: a cell is passed over only when its gap,
// less a margin, is beyond the bound.
bool beyond(double gap2, double bound2) { return gap2 * (1 - 1e-5) > bound2; }

}  // namespace

std::optional<std::int64_t> voxelCell(float v, double inverseCell)
{
    const double cell = std::floor(double(v) * inverseCell);
    if (!(std::fabs(cell) <= double(kVoxelCellLimit))) return std::nullopt;  // NaN fails this too
    return std::int64_t(cell);
}

std::optional<std::uint64_t> voxelKey(float x, float y, float z, double inverseCell)
{
    const auto cx = voxelCell(x, inverseCell), cy = voxelCell(y, inverseCell), cz = voxelCell(z, inverseCell);
    if (!cx || !cy || !cz) return std::nullopt;
    return packKey(*cx, *cy, *cz);
}

std::uint64_t fmix64(std::uint64_t k)
{
    k ^= k >> 33;
    k *= 0xff51afd7ed558ccdULL;
    k ^= k >> 33;
    k *= 0xc4ceb9fe1a85ec53ULL;
    k ^= k >> 33;
    return k;
}

void VoxelHash::build(const std::vector<float>& xyz, double cell)
{
    source = &xyz;
    cellSize = cell >= 1e-4 ? cell : 1e-4;  // NaN too
    const double inverse = 1.0 / cellSize;
    const std::size_t n = xyz.size() / 3;
    std::size_t size = 1024;
    while (size < n + n / 2) size *= 2;
    keys = std::vector<std::uint64_t>(size, kEmptyVoxelKey);
    slotCount = std::vector<std::uint32_t>(size, 0);
    // The cell keys on every core first; the slots are then claimed in point order, as a single pass would, so
    // the table is the same whatever the thread count. Neighbouring points mostly share a cell: the slot found
    // for the point before is tried first.
    std::vector<std::uint64_t> keyOf(n, kEmptyVoxelKey);
    engineParallelFor(n, [&](std::size_t first, std::size_t end, unsigned) {
        for (std::size_t i = first; i < end; ++i) {
            if (std::isnan(xyz[3 * i])) continue;
            if (const auto key = voxelKey(xyz[3 * i], xyz[3 * i + 1], xyz[3 * i + 2], inverse)) keyOf[i] = *key;
        }
    });
    std::vector<std::uint32_t> slotOf(n, kNoVoxelPoint);
    const std::size_t mask = size - 1;
    std::uint64_t lastKey = kEmptyVoxelKey;
    std::size_t lastSlot = 0, cells = 0;
    cellLow = {kVoxelCellLimit + 1, kVoxelCellLimit + 1, kVoxelCellLimit + 1};
    cellHigh = {-kVoxelCellLimit - 1, -kVoxelCellLimit - 1, -kVoxelCellLimit - 1};
    for (std::size_t i = 0; i < n; ++i) {
        const std::uint64_t key = keyOf[i];
        if (key == kEmptyVoxelKey) continue;
        if (key != lastKey) {
            const std::array<std::int64_t, 3> c = unpackKey(key);
            for (int a = 0; a < 3; ++a) {
                cellLow[a] = std::min(cellLow[a], c[a]);
                cellHigh[a] = std::max(cellHigh[a], c[a]);
            }
            std::size_t slot = fmix64(key) & mask;
            while (keys[slot] != key && keys[slot] != kEmptyVoxelKey) slot = (slot + 1) & mask;
            cells += keys[slot] == kEmptyVoxelKey;
            keys[slot] = key;
            lastKey = key, lastSlot = slot;
        }
        slotOf[i] = std::uint32_t(lastSlot);
        ++slotCount[lastSlot];
    }
    keyOf = {};
    fitTableToCells(cells, slotOf);
    size = keys.size();
    slotStart = std::vector<std::uint32_t>(size, 0);
    std::uint32_t total = 0;
    for (std::size_t s = 0; s < size; ++s) {
        slotStart[s] = total;
        total += slotCount[s];
    }
    // Each point's position in point order (a cell keeps its points' source order), then the copies on every core.
    std::vector<std::uint32_t> positionOf(std::move(slotOf));
    {
        std::vector<std::uint32_t> cursor(slotStart);
        for (std::uint32_t& slot : positionOf)
            if (slot != kNoVoxelPoint) slot = cursor[slot]++;
    }
    pointIndex = std::vector<std::uint32_t>(total, 0);
    pointXyz = std::vector<float>(std::size_t(total) * 3, 0.0f);
    engineParallelFor(n, [&](std::size_t first, std::size_t end, unsigned) {
        for (std::size_t i = first; i < end; ++i) {
            const std::uint32_t position = positionOf[i];
            if (position == kNoVoxelPoint) continue;
            pointIndex[position] = std::uint32_t(i);
            std::copy_n(xyz.begin() + std::ptrdiff_t(3 * i), 3, pointXyz.begin() + std::ptrdiff_t(3 * std::size_t(position)));
        }
    });
}

void VoxelHash::fitTableToCells(std::size_t cells, std::vector<std::uint32_t>& slotOf)
{
    std::size_t size = 1024;
    while (size < cells + cells / 2) size *= 2;
    if (size >= keys.size()) return;
    // The table was sized as if every point had a cell of its own; points mostly share cells (several to a
    // cell of the ICP levels), so the cells move to a table of their own count. Each cell keeps its points in
    // source order and the queries visit cells by position, so every answer stays what it was.
    std::vector<std::uint64_t> fittedKeys(size, kEmptyVoxelKey);
    std::vector<std::uint32_t> fittedCount(size, 0), movedTo(keys.size(), kNoVoxelPoint);
    const std::size_t mask = size - 1;
    for (std::size_t s = 0; s < keys.size(); ++s) {
        if (keys[s] == kEmptyVoxelKey) continue;
        std::size_t slot = fmix64(keys[s]) & mask;
        while (fittedKeys[slot] != kEmptyVoxelKey) slot = (slot + 1) & mask;
        fittedKeys[slot] = keys[s];
        fittedCount[slot] = slotCount[s];
        movedTo[s] = std::uint32_t(slot);
    }
    for (std::uint32_t& slot : slotOf)
        if (slot != kNoVoxelPoint) slot = movedTo[slot];
    keys = std::move(fittedKeys);
    slotCount = std::move(fittedCount);
}

std::size_t VoxelHash::heldBytes() const
{
    return keys.capacity() * sizeof(std::uint64_t) +
           (slotStart.capacity() + slotCount.capacity() + pointIndex.capacity()) * sizeof(std::uint32_t) +
           pointXyz.capacity() * sizeof(float);
}

std::int64_t VoxelHash::findSlot(std::uint64_t key) const
{
    const std::size_t mask = keys.size() - 1;
    for (std::size_t slot = fmix64(key) & mask;; slot = (slot + 1) & mask) {
        if (keys[slot] == key) return std::int64_t(slot);
        if (keys[slot] == kEmptyVoxelKey) return -1;
    }
}

template <typename Visit>
void VoxelHash::visitCells(float x, float y, float z, double radius, Visit&& visit) const
{
    const double inverse = 1.0 / cellSize;
    const auto qx = voxelCell(x, inverse), qy = voxelCell(y, inverse), qz = voxelCell(z, inverse);
    const double reach = std::ceil(radius * inverse);
    if (!qx || !qy || !qz || !(reach >= 0) || reach > double(kVoxelCellLimit)) return;
    const std::int64_t r = std::int64_t(reach);
    for (std::int64_t cz = *qz - r; cz <= *qz + r; ++cz) {
        if (!inRange(cz)) continue;
        for (std::int64_t cy = *qy - r; cy <= *qy + r; ++cy) {
            if (!inRange(cy)) continue;
            for (std::int64_t cx = *qx - r; cx <= *qx + r; ++cx) {
                if (!inRange(cx)) continue;
                const std::int64_t slot = findSlot(packKey(cx, cy, cz));
                if (slot >= 0) visit(slotStart[slot], slotStart[slot] + slotCount[slot]);
            }
        }
    }
}

std::uint32_t VoxelHash::nearest(float x, float y, float z, double radius, float* outDist2) const
{
    if (!source || keys.empty()) return kNoVoxelPoint;
    float best = float(radius * radius);
    std::uint32_t bestPosition = kNoVoxelPoint;
    const double inverse = 1.0 / cellSize;
    const auto qx = voxelCell(x, inverse), qy = voxelCell(y, inverse), qz = voxelCell(z, inverse);
    const double reach = std::ceil(radius * inverse);
    if (qx && qy && qz && reach >= 0 && reach <= double(kVoxelCellLimit)) {
        // The answer is the one a visit of every cell of the cube in order (z, y, x rising) would find: the
        // least distance, among equals the one met first. The query's own cell goes first, as it mostly holds
        // the nearest point, and a cell that cannot hold a point as near as the best so far is not looked up;
        // among equals the earlier cell of that order wins. Most cells of a query are so passed over.
        const std::int64_t r = std::int64_t(reach), side = 2 * r + 1;
        std::int64_t bestRank = 0;
        auto scan = [&](std::int64_t cx, std::int64_t cy, std::int64_t cz, std::int64_t rank) {
            const std::int64_t slot = findSlot(packKey(cx, cy, cz));
            if (slot < 0) return;
            const float* p = pointXyz.data();
            for (std::uint32_t i = slotStart[slot], end = i + slotCount[slot]; i < end; ++i) {
                const float dx = p[3 * i] - x, dy = p[3 * i + 1] - y, dz = p[3 * i + 2] - z;
                const float d2 = dy * dy + dx * dx + dz * dz;
                if (d2 < best || (d2 == best && bestPosition != kNoVoxelPoint && rank < bestRank)) {
                    best = d2;
                    bestPosition = i;
                    bestRank = rank;
                }
            }
        };
        // Cells outside the indexed points' box hold none: the cube is cut to the box.
        const std::int64_t q[3] = {*qx, *qy, *qz};
        std::int64_t low[3], high[3];
        for (int a = 0; a < 3; ++a) {
            low[a] = std::max(-r, cellLow[a] - q[a]);
            high[a] = std::min(r, cellHigh[a] - q[a]);
        }
        const std::int64_t ownRank = (r * side + r) * side + r;
        if (low[0] <= 0 && high[0] >= 0 && low[1] <= 0 && high[1] >= 0 && low[2] <= 0 && high[2] >= 0)
            scan(*qx, *qy, *qz, ownRank);
        const AxisGaps gapX(x, *qx, cellSize), gapY(y, *qy, cellSize), gapZ(z, *qz, cellSize);
        for (std::int64_t oz = low[2]; oz <= high[2]; ++oz) {
            const double gz = gapZ.to(oz);
            if (beyond(gz * gz, best)) continue;
            for (std::int64_t oy = low[1]; oy <= high[1]; ++oy) {
                const double gy = gapY.to(oy);
                const double gzy2 = gz * gz + gy * gy;
                if (beyond(gzy2, best)) continue;
                for (std::int64_t ox = low[0]; ox <= high[0]; ++ox) {
                    const double gx = gapX.to(ox);
                    const std::int64_t rank = ((oz + r) * side + oy + r) * side + ox + r;
                    if (rank == ownRank || beyond(gzy2 + gx * gx, best)) continue;
                    scan(*qx + ox, *qy + oy, *qz + oz, rank);
                }
            }
        }
    }
    if (outDist2) *outDist2 = best;
    return bestPosition == kNoVoxelPoint ? kNoVoxelPoint : pointIndex[bestPosition];
}

void VoxelHash::within(float x, float y, float z, double radius, std::vector<std::uint32_t>& out) const
{
    const std::size_t first = out.size();
    withinPositions(x, y, z, radius, out);
    for (std::size_t k = first; k < out.size(); ++k) out[k] = pointIndex[out[k]];
}

void VoxelHash::withinPositions(float x, float y, float z, double radius, std::vector<std::uint32_t>& out) const
{
    if (!source || keys.empty()) return;
    const float limit = float(radius * radius);
    visitCells(x, y, z, radius, [&](std::uint32_t first, std::uint32_t end) {
        const float* p = pointXyz.data();
        for (std::uint32_t i = first; i < end; ++i) {
            const float dx = p[3 * i] - x, dy = p[3 * i + 1] - y, dz = p[3 * i + 2] - z;
            if (dy * dy + dx * dx + dz * dz <= limit) out.push_back(i);
        }
    });
}

}  // namespace zelt
