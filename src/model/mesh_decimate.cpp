// Decimation by vertex clusters: the cell size found by bisection over cluster counts, then one clustering pass.
#include "model/mesh_copies.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstring>
#include <limits>
#include <optional>
#include <utility>

#include <glm/common.hpp>
#include <glm/geometric.hpp>

#include "core/flat_key_table.h"
#include "model/mesh_cells.h"

namespace zelt {

using namespace mesh_cells;

namespace {

// The vertex's cell at one cell size, counted from boxMin (a vertex below it falls in cell 0).
std::uint64_t vertexCellKey(const glm::dvec3& v, const glm::dvec3& boxMin, double cell)
{
    const glm::dvec3 q = (v - boxMin) / cell;
    return cellKey(cellCoordinate(std::max(q.x, 0.0)), cellCoordinate(std::max(q.y, 0.0)),
                   cellCoordinate(std::max(q.z, 0.0)));
}

// Cell keys (63 bits) in a flat key table whose slots keep space order: a 4 x 4 x 4 group of cells shares one run
// of 64 slots (the group's place hashed), so vertices that come in space order touch few slots' cache lines.
struct CellGroupPlace {
    static constexpr int kGroupBits = 6;  // 64 slots a group
    static constexpr int kLeastBits = kGroupBits + 1;
    // The key's x, y and z lie in bits 42-62, 21-41 and 0-20 (cellKey).
    static constexpr std::uint64_t kGroupKeyBits = 0x7FFFF3FFFF9FFFFCull;  // all but the two lowest bits of each
    static constexpr std::uint64_t kWithinBits = 0x00000C0000600003ull;

    static std::size_t slot(std::uint64_t key, int bits)
    {
        const std::uint64_t within = key & kWithinBits;
        const auto inGroup = std::size_t((within >> 38) | (within >> 19 & 0xC) | (within & 0x3));
        const auto group = std::size_t(((key & kGroupKeyBits) * 0x9E3779B97F4A7C15ull) >> (64 - bits + kGroupBits));
        return group << kGroupBits | inGroup;
    }
};

using CellTable = FlatKeyTable<CellGroupPlace>;

// The cell coordinates of an offset from boxMin (v - boxMin, as vertexCellKey takes it).
struct CellCoordinates {
    std::int64_t x, y, z;
    bool operator==(const CellCoordinates&) const = default;
    std::uint64_t key() const { return cellKey(x, y, z); }
};

CellCoordinates offsetCell(const glm::dvec3& offset, double cell)
{
    const glm::dvec3 q = offset / cell;
    return {cellCoordinate(std::max(q.x, 0.0)), cellCoordinate(std::max(q.y, 0.0)), cellCoordinate(std::max(q.z, 0.0))};
}

std::uint64_t spreadBits21(std::uint64_t x)
{
    x &= 0x1FFFFF;
    x = (x | x << 32) & 0x1F00000000FFFFull;
    x = (x | x << 16) & 0x1F0000FF0000FFull;
    x = (x | x << 8) & 0x100F00F00F00F00Full;
    x = (x | x << 4) & 0x10C30C30C30C30C3ull;
    return (x | x << 2) & 0x1249249249249249ull;
}

// The vertices' offsets from boxMin grouped by the box's 64^3 blocks, the blocks in Morton order: the counting
// passes then meet a block's few cells one after another, so the cell blocks they touch stay in the caches.
// The count of distinct cells does not depend on the order the vertices come in.
std::vector<glm::dvec3> offsetsInSpaceOrder(const MeshGeom& mesh, const glm::dvec3& boxMin, const glm::dvec3& boxMax)
{
    constexpr int kSide = 64;
    const std::size_t n = mesh.verts.size();
    // The box's extent in blocks, taken as a factor: the order only steers memory use, so no division is needed.
    const glm::dvec3 toBlocks = 1.0 / glm::max(boxMax - boxMin, glm::dvec3(1e-300));
    // Any value, non-finite ones too, lands in a block.
    auto grid = [](double t) { return t > 0 ? std::uint64_t(std::min(t, 1.0) * (kSide - 1)) : std::uint64_t(0); };
    std::vector<std::uint32_t> blockOf(n);
    std::vector<std::uint32_t> start(kSide * kSide * kSide + 1, 0);
    for (std::size_t i = 0; i < n; ++i) {
        const glm::dvec3 r = (mesh.verts[i] - boxMin) * toBlocks;
        blockOf[i] = std::uint32_t(spreadBits21(grid(r.x)) | spreadBits21(grid(r.y)) << 1 | spreadBits21(grid(r.z)) << 2);
        ++start[blockOf[i] + 1];
    }
    for (std::size_t b = 1; b < start.size(); ++b) start[b] += start[b - 1];
    std::vector<glm::dvec3> offsets(n);
    for (std::size_t i = 0; i < n; ++i) offsets[start[blockOf[i]]++] = mesh.verts[i] - boxMin;
    return offsets;
}

// A set of cell keys held as bits: a key splits into its 8 x 8 x 8 block of cells (the key without each coordinate's
// three lowest bits) and the cell's bit among the block's 512. Vertices that come in space order meet a few
// neighbouring blocks many times in a row, so most keys cost a bit test in a block met lately (eight are kept at
// hand, one for each parity of the block's x, y and z), and the table holds blocks, not cells.
class CellBitSet {
public:
    CellBitSet() { recentBlock_.fill(kNoBlock); }

    // Empties the set, keeping room for about `blocks` blocks.
    void reset(std::size_t blocks)
    {
        if (blocks_.capacity() > 8 * blocks + 1024)
            blocks_ = FlatKeyTable<>(blocks);
        else
            blocks_.clear();
        bits_.clear();
        recentBlock_.fill(kNoBlock);
    }

    // True when the cell was not in the set. A block met for the first time starts with the cells `start` holds
    // in it, so their keys are not new.
    bool insert(std::uint64_t key, const CellBitSet* start = nullptr)
    {
        const std::uint64_t block = key & kBlockKeyBits;
        const auto recent = std::size_t((key >> 43 & 4) | (key >> 23 & 2) | (key >> 3 & 1));
        if (block != recentBlock_[recent]) meet(block, recent, start);
        const std::size_t bit = bitInBlock(key);
        std::uint64_t& word = bits_[recentNumber_[recent]][bit >> 6];
        const std::uint64_t mask = std::uint64_t(1) << (bit & 63);
        const bool isNew = !(word & mask);
        word |= mask;
        return isNew;
    }

    std::size_t blocks() const { return bits_.size(); }

private:
    using Bits = std::array<std::uint64_t, 8>;
    // The key's x, y and z lie in bits 42-62, 21-41 and 0-20 (cellKey); cell keys never have bit 63.
    static constexpr std::uint64_t kBlockKeyBits = ~(0x7ull | 0x7ull << 21 | 0x7ull << 42);
    static constexpr std::uint64_t kNoBlock = ~std::uint64_t(0);

    static std::size_t bitInBlock(std::uint64_t key) { return std::size_t((key >> 36 & 0x1C0) | (key >> 18 & 0x38) | (key & 0x7)); }

    [[gnu::noinline]] void meet(std::uint64_t block, std::size_t recent, const CellBitSet* start)
    {
        const auto [number, added] = blocks_.numberOf(block);
        if (added) bits_.push_back(start ? start->bitsOf(block) : Bits{});
        recentBlock_[recent] = block, recentNumber_[recent] = number;
    }

    Bits bitsOf(std::uint64_t block) const
    {
        const long number = blocks_.find(block);
        return number < 0 ? Bits{} : bits_[std::size_t(number)];
    }

    FlatKeyTable<> blocks_;
    std::vector<Bits> bits_;  // by block number
    std::array<std::uint64_t, 8> recentBlock_;
    std::array<std::uint32_t, 8> recentNumber_{};
};

// Cell keys at one cell size where every offset's cell coordinates are its quotients truncated, each below the keys'
// 21 bits, so that a key packs them as they are.
struct WholeCellKeys {
    double cell;

    std::uint64_t operator()(const glm::dvec3& offset) const
    {
        return coordinate(offset.x) << 42 | coordinate(offset.y) << 21 | coordinate(offset.z);
    }

    std::uint64_t coordinate(double offset) const { return std::uint64_t(std::int64_t(offset / cell)); }
};

// The cell coordinates of a run of offsets at one cell size where WholeCellKeys applies: each quotient truncated,
// the same as WholeCellKeys gives. Worked out for the whole run before any key is filed, so that the divisions,
// which dominate, go several at a time.
constexpr std::size_t kCoordinateRun = 256;
using RunCoordinates = std::array<std::int32_t, 3 * kCoordinateRun>;

void wholeCoordinates(const glm::dvec3* offsets, std::size_t count, double cell, RunCoordinates& out)
{
    static_assert(sizeof(glm::dvec3) == 3 * sizeof(double));
    using Pair = double __attribute__((vector_size(16)));
    using Coordinates = std::int32_t __attribute__((vector_size(8)));
    const double* in = reinterpret_cast<const double*>(offsets);
    const std::size_t values = 3 * count;
    std::size_t j = 0;
    for (; j + 2 <= values; j += 2) {
        Pair q;
        std::memcpy(&q, in + j, sizeof q);
        const Coordinates c = __builtin_convertvector(q / cell, Coordinates);
        std::memcpy(&out[j], &c, sizeof c);
    }
    for (; j < values; ++j) out[j] = std::int32_t(in[j] / cell);
}

std::uint64_t wholeKey(const RunCoordinates& c, std::size_t i)
{
    return std::uint64_t(c[3 * i]) << 42 | std::uint64_t(c[3 * i + 1]) << 21 | std::uint64_t(c[3 * i + 2]);
}

// Counts clusters for the bisection of the cell size. A vertex's cell coordinates fall as the cell grows, so a
// vertex whose cell is the same at both ends of the bisection's interval keeps that cell at every size inside
// it: such settled vertices' cells are filed once, and each count then looks only at the vertices still unsettled.
// The bisection's interval only shrinks, so a settled vertex stays settled.
class ClusterCounter {
public:
    ClusterCounter(std::vector<glm::dvec3> offsets, const glm::dvec3& extent, std::size_t limit)
        : unsettled_(std::move(offsets)), extent_(extent), limit_(limit)
    {
        finite_ = std::isfinite(extent.x + extent.y + extent.z);
        for (const auto& offset : unsettled_) finite_ = finite_ && std::isfinite(offset.x + offset.y + offset.z);
    }

    // Whether the cell size gives more than limit clusters, counted without placing them. The count stops at
    // the first cluster past the limit.
    bool moreThanLimit(double cell)
    {
        if (settled_ > limit_) return true;
        // No finite offset passes the box's extent, so no cell coordinate passes the extent's: a cell this large
        // cannot give more clusters than the box has cells.
        if (finite_) {
            double boxCells = 1;
            for (int a = 0; a < 3; ++a) boxCells *= std::floor(extent_[a] / cell) + 1;
            if (boxCells <= double(limit_)) return false;
        }
        std::size_t clusters = settled_;
        const CellBitSet* settledCells = settled_ > 0 ? &settledCells_ : nullptr;
        passCells_.reset(passCells_.blocks());
        if (wholeCells(cell)) {
            // New cells are summed without a branch and the limit looked at once a run: only whether the count
            // passes it matters, not where.
            RunCoordinates coordinates;
            for (std::size_t begin = 0; begin < unsettled_.size(); begin += kCoordinateRun) {
                const std::size_t count = std::min(kCoordinateRun, unsettled_.size() - begin);
                wholeCoordinates(unsettled_.data() + begin, count, cell, coordinates);
                for (std::size_t i = 0; i < count; ++i) clusters += passCells_.insert(wholeKey(coordinates, i), settledCells);
                if (clusters > limit_) return true;
                // Each vertex left adds at most one cluster.
                if (clusters + (unsettled_.size() - begin - count) <= limit_) return false;
            }
            return false;
        }
        for (const auto& offset : unsettled_)
            if (passCells_.insert(offsetCell(offset, cell).key(), settledCells) && ++clusters > limit_) return true;
        return false;
    }

    // Whether a look for settled vertices would find many: a vertex n cells from the box corner settles once the
    // interval is narrower than about 1/n of its ends, so from the step where that holds for most of the box's
    // extent on, looking every second step.
    bool worthSettling(double small, double large)
    {
        if (settleSteps_ == 0) {
            const double farthest = std::max({extent_.x, extent_.y, extent_.z}) / small;
            if (!(farthest * (1 - small / large) <= 1)) return false;
        }
        return settleSteps_++ % 2 == 0;
    }

    // Files the cells of the vertices whose cell is the same at both sizes, for every size between them.
    void settle(double small, double large)
    {
        std::size_t kept = 0;
        const auto file = [&](std::uint64_t key) {
            if (settled_ <= limit_ && settledCells_.insert(key)) ++settled_;
        };
        if (wholeCells(small)) {  // then also at the larger size
            RunCoordinates atSmall, atLarge;
            for (std::size_t begin = 0; begin < unsettled_.size(); begin += kCoordinateRun) {
                const std::size_t count = std::min(kCoordinateRun, unsettled_.size() - begin);
                wholeCoordinates(unsettled_.data() + begin, count, small, atSmall);
                wholeCoordinates(unsettled_.data() + begin, count, large, atLarge);
                for (std::size_t i = 0; i < count; ++i) {
                    const std::uint64_t key = wholeKey(atSmall, i);
                    if (key == wholeKey(atLarge, i))
                        file(key);
                    else
                        unsettled_[kept++] = unsettled_[begin + i];
                }
            }
        } else {
            for (const auto& offset : unsettled_) {
                const CellCoordinates c = offsetCell(offset, small);
                if (c == offsetCell(offset, large))
                    file(c.key());
                else
                    unsettled_[kept++] = offset;
            }
        }
        unsettled_.resize(kept);
    }

    // Whether at this cell size every offset's cell coordinates are its quotients truncated, each below the keys'
    // 21 bits, so that a key packs them as they are.
    bool wholeCells(double cell) const
    {
        constexpr double kKeyCells = double(1 << 21);
        return finite_ && extent_.x / cell < kKeyCells && extent_.y / cell < kKeyCells && extent_.z / cell < kKeyCells;
    }

private:
    std::vector<glm::dvec3> unsettled_;
    glm::dvec3 extent_;   // the box's, as the offsets are taken
    bool finite_ = true;  // every offset and the extent
    std::size_t limit_;
    std::size_t settled_ = 0;  // distinct settled cells, counted up to limit + 1
    int settleSteps_ = 0;      // steps since the first look for settled vertices
    CellBitSet settledCells_;
    CellBitSet passCells_;  // a count's cells, the settled ones among them
};

// Keys of whole cells (as WholeCellKeys gives them) packed into 31 bits: x above y above z, each in as many bits
// as the box's cells along it need (y and z at least 2).
struct PackedCellKeys {
    WholeCellKeys whole;
    int yBits, zBits;

    // The packing at this cell size, when the box's cells fit it.
    static std::optional<PackedCellKeys> of(const glm::dvec3& extent, double cell)
    {
        const auto bitsFor = [&](double length) { return int(std::bit_width(std::uint64_t(length / cell))); };
        const PackedCellKeys keys{{cell}, std::max(2, bitsFor(extent.y)), std::max(2, bitsFor(extent.z))};
        if (bitsFor(extent.x) + keys.yBits + keys.zBits > 31) return std::nullopt;
        return keys;
    }

    std::uint64_t operator()(const glm::dvec3& offset) const
    {
        return whole.coordinate(offset.x) << (yBits + zBits) | whole.coordinate(offset.y) << zBits | whole.coordinate(offset.z);
    }
};

// Cluster numbers of packed cell keys: key and number share one 64-bit slot, so a lookup reads one cache line,
// and the table is a third smaller than a CellTable. As there, a 4 x 4 x 4 group of cells shares a run of 64
// slots.
class PackedCellTable {
public:
    PackedCellTable(const PackedCellKeys& keys, std::size_t count) : yBits_(keys.yBits), zBits_(keys.zBits)
    {
        while ((std::size_t(1) << bits_) < 2 * count) ++bits_;
        slots_.assign(std::size_t(1) << bits_, kFree);
    }

    std::pair<std::uint32_t, bool> numberOf(std::uint64_t key)
    {
        const std::size_t mask = slots_.size() - 1;
        std::uint64_t* const slots = slots_.data();
        for (std::size_t slot = place(key);; slot = (slot + 1) & mask) {
            const std::uint64_t held = slots[slot];
            if (held == kFree) {
                slots[slot] = key << 32 | size_;
                return {size_++, true};
            }
            if (held >> 32 == key) return {std::uint32_t(held), false};
        }
    }

    void prefetch(std::uint64_t key) const { __builtin_prefetch(slots_.data() + place(key)); }

    std::size_t capacity() const { return slots_.size(); }

private:
    static constexpr std::uint64_t kFree = ~std::uint64_t(0);  // never a slot's: keys have 31 bits

    std::size_t place(std::uint64_t key) const
    {
        const std::uint64_t x = key >> (yBits_ + zBits_), y = key >> zBits_ & ((std::uint64_t(1) << yBits_) - 1),
                            z = key & ((std::uint64_t(1) << zBits_) - 1);
        const std::uint64_t group = (x >> 2) << (yBits_ + zBits_ - 4) | (y >> 2) << (zBits_ - 2) | z >> 2;
        const auto inGroup = std::size_t((x & 3) << 4 | (y & 3) << 2 | (z & 3));
        return std::size_t((group * 0x9E3779B97F4A7C15ull) >> (64 - bits_ + 6)) << 6 | inGroup;
    }

    std::vector<std::uint64_t> slots_;
    int yBits_, zBits_;
    int bits_ = 7;  // at least two groups of slots
    std::uint32_t size_ = 0;
};

// Numbers the cells in a fresh table (one sized for the clusters to come); keyOf gives a vertex's cell key.
template <class Table, class KeyOf>
std::size_t clusterVertices(const MeshGeom& mesh, Table table, const KeyOf& keyOf, std::vector<std::int32_t>& clusterOf,
                            std::vector<glm::dvec3>& positions)
{
    clusterOf.resize(mesh.verts.size());
    // Numbers first, then sums: each sweep reaches into only one large table at random, and the sums' places are
    // known ahead. Each cluster's sum still adds its vertices in their order.
    // Keys are worked out a few vertices ahead and their slots fetched meanwhile: the vertices' order need not
    // be the table's.
    constexpr std::size_t kAhead = 16;
    std::array<std::uint64_t, kAhead> ahead{};
    const std::size_t n = mesh.verts.size();
    for (std::size_t i = 0; i < std::min(n, kAhead); ++i) table.prefetch(ahead[i] = keyOf(mesh.verts[i]));
    std::size_t clusters = 0;
    for (std::size_t i = 0; i < n; ++i) {
        const std::uint64_t key = ahead[i % kAhead];
        if (i + kAhead < n) table.prefetch(ahead[i % kAhead] = keyOf(mesh.verts[i + kAhead]));
        const auto [c, added] = table.numberOf(key);
        clusters += added;
        clusterOf[i] = std::int32_t(c);
    }
    positions.assign(clusters, glm::dvec3(0.0));
    std::vector<std::uint32_t> counts(clusters, 0);
    for (std::size_t i = 0; i < n; ++i) {
        if (i + kAhead < n) {
            const auto later = std::size_t(clusterOf[i + kAhead]);
            __builtin_prefetch(&positions[later]);
            __builtin_prefetch(&counts[later]);
        }
        const auto c = std::size_t(clusterOf[i]);
        positions[c] += mesh.verts[i];
        ++counts[c];
    }
    for (std::size_t c = 0; c < positions.size(); ++c) positions[c] /= double(counts[c]);
    return positions.size();
}

// A face's clusters sorted ascending into out; false when one occurs twice.
bool sortedClusters(const std::vector<std::int32_t>& face, std::vector<std::int32_t>& out)
{
    out.assign(face.begin(), face.end());
    std::sort(out.begin(), out.end());
    return std::adjacent_find(out.begin(), out.end()) == out.end();
}

// The keys of the faces kept so far: each the hash of the face's sorted clusters. A key's probe starts in a run
// of slots given by one of the face's clusters, so faces that come near each other in the mesh, sharing clusters,
// touch few cache lines. The cluster is picked by the key, not the lowest: low cluster numbers would draw most
// faces to the table's first slots. Made for an estimate of the faces to keep; when that is passed it is filled again,
// twice as large, from the kept faces.
class FaceKeySet {
public:
    FaceKeySet(std::size_t faces, std::size_t clusters) : clusters_(std::max<std::size_t>(clusters, 1)) { make(faces); }

    bool full() const { return 2 * (keys_.size() + 1) > keys_.capacity(); }

    // True when no face with the key of these sorted clusters was filed yet (it is now).
    bool insert(const std::vector<std::int32_t>& sorted)
    {
        std::uint64_t key = 0x14650fb0739d0383ull;
        for (std::int32_t c : sorted) key = (key ^ std::uint64_t(std::int64_t(c))) * 0x100000001b3ull;
        const std::size_t anchor = std::size_t(sorted[std::size_t(key >> 32) % sorted.size()]);
        return keys_.insertFrom(key, anchor * run_ + std::size_t(key >> 40) % run_);
    }

    // Makes the set twice as large and files the kept faces' keys again (each kept face has distinct clusters).
    void refill(std::vector<std::vector<std::int32_t>>::const_iterator keptBegin,
                std::vector<std::vector<std::int32_t>>::const_iterator keptEnd)
    {
        make(keys_.capacity());
        std::vector<std::int32_t> sorted;
        for (auto face = keptBegin; face != keptEnd; ++face) {
            sortedClusters(*face, sorted);
            insert(sorted);
        }
    }

private:
    void make(std::size_t faces)
    {
        keys_ = FlatKeyTable<>(faces);
        run_ = std::max<std::size_t>(1, std::bit_floor(keys_.capacity() / clusters_));
    }

    FlatKeyTable<> keys_;
    std::size_t clusters_;
    std::size_t run_ = 1;
};

}  // namespace

std::size_t clusterVertices(const MeshGeom& mesh, const glm::dvec3& boxMin, double cell,
                            std::vector<std::int32_t>& clusterOf, std::vector<glm::dvec3>& positions)
{
    return clusterVertices(
        mesh, CellTable(mesh.verts.size()), [&](const glm::dvec3& v) { return vertexCellKey(v, boxMin, cell); }, clusterOf,
        positions);
}

void decimateMesh(MeshGeom& mesh, double ratio)
{
    ratio = std::clamp(std::isnan(ratio) ? 0.5 : ratio, 0.01, 1.0);
    if (ratio >= 0.999 || mesh.verts.size() < 8) return;
    const std::size_t target = std::max<std::size_t>(std::size_t(double(mesh.verts.size()) * ratio), 4);
    glm::dvec3 lo(std::numeric_limits<double>::infinity()), hi(-std::numeric_limits<double>::infinity());
    for (const auto& v : mesh.verts) lo = glm::min(lo, v), hi = glm::max(hi, v);
    const double diag = std::max(glm::length(hi - lo), 1e-9);
    double small = diag * 1e-6, large = diag;
    ClusterCounter counter(offsetsInSpaceOrder(mesh, lo, hi), hi - lo, target);
    bool fewerFound = false;
    for (int step = 0; step < 40; ++step) {
        const double mid = std::sqrt(small * large);
        if (counter.moreThanLimit(mid)) {
            small = mid;
        } else {
            large = mid;
            fewerFound = true;
        }
        if (counter.worthSettling(small, large)) counter.settle(small, large);
    }
    // A step that found at most target clusters bounds the final pass's; without one, any count up to the vertices'.
    std::vector<std::int32_t> clusterOf;
    std::vector<glm::dvec3> positions;
    const std::size_t clusters = fewerFound ? target + 1 : mesh.verts.size();
    const auto packed = counter.wholeCells(large) ? PackedCellKeys::of(hi - lo, large) : std::nullopt;
    if (packed) {
        clusterVertices(
            mesh, PackedCellTable(*packed, clusters), [&, keyOf = *packed](const glm::dvec3& v) { return keyOf(v - lo); },
            clusterOf, positions);
    } else if (counter.wholeCells(large)) {
        clusterVertices(
            mesh, CellTable(clusters), [&, keyOf = WholeCellKeys{large}](const glm::dvec3& v) { return keyOf(v - lo); },
            clusterOf, positions);
    } else {
        clusterVertices(
            mesh, CellTable(clusters), [&](const glm::dvec3& v) { return vertexCellKey(v, lo, large); }, clusterOf,
            positions);
    }

    // A face is dropped when it collapses or when one before it has the same clusters in any order (told by a
    // hash of its sorted clusters).
    FaceKeySet seen(std::min(mesh.faces.size(), 2 * positions.size() + 16), positions.size());
    // Kept faces move down in place, each in its own storage (a mapped face is never longer).
    std::size_t kept = 0;
    std::vector<std::int32_t> mapped, sorted;
    for (std::size_t f = 0; f < mesh.faces.size(); ++f) {
        std::vector<std::int32_t>& face = mesh.faces[f];
        mapFace(face, clusterOf, mapped);
        if (mapped.size() < 3) continue;
        if (!sortedClusters(mapped, sorted)) continue;
        if (seen.full()) seen.refill(mesh.faces.begin(), mesh.faces.begin() + std::ptrdiff_t(kept));
        if (!seen.insert(sorted)) continue;
        face.assign(mapped.begin(), mapped.end());
        if (kept != f) std::swap(mesh.faces[kept], face);
        ++kept;
    }
    mesh.faces.resize(kept);
    mesh.verts = std::move(positions);
    mapEdges(mesh, clusterOf);
}

}  // namespace zelt
