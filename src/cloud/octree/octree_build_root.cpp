#include <algorithm>
#include <array>
#include <bit>
#include <cstring>

#include "cloud/octree/octree_build_builder.h"
#include "platform/page_memory.h"

namespace zelt::octree_build {

// The conversion of an uncompressed source held whole in memory, with the root's split made on the way: a first
// read finds each point's root cell and octant, a second converts every point straight to the place the root's
// split gives it in the second level buffer. Reading the source twice costs less than writing all the records
// once more and faulting in a buffer for them. Each worker takes one block of points through both reads; a
// block's first point of a cell is the root's when no earlier block has that cell. False, with nothing decided,
// where this does not apply or a block reads short; the conversion then goes the usual way.
bool Builder::convertSplittingRoot(const LasReader& reader, float rootEdge)
{
    const std::uint64_t n = sourceCount_;
    const std::uint64_t T = parallelWorkerCount(n);
    const std::uint64_t words = bits_.size();
    // A block's cells taken, and for each of them the octant of the block's first point there: four bit sets.
    constexpr std::uint64_t kSetsPerBlock = 4;
    if (reader.header.compressed || T <= 1 || !neverSpills_ || chunked_ || opt_.maxLevel <= 0 ||
        n <= opt_.maxPointsPerNode || T * kSetsPerBlock * words * 8 > (256ull << 20))
        return false;
    Pending root;
    root.edge = rootEdge;
    const SplitGrid grid(root, opt_.gridResolution, float(opt_.gridResolution) / rootEdge);
    reserveKeptPoints(n);
    std::uint8_t* const target = splitTargetRoom(n);
    constexpr std::uint8_t kBlockFirst = 0x10;
    struct Block {
        LasReader reader;
        std::vector<LasPoint> batch;
        bool whole = false;
        std::uint64_t* seen = nullptr;
        std::uint64_t* octantBits[3] = {};
        std::array<std::uint64_t, 8> octants{};  // points of each octant, the block's firsts among them
        std::array<std::uint64_t, 9> counts{};   // where the split puts them
    };
    std::vector<Block> blocks(T);
    // The bit sets in the kept points' room where it fits (the large splits' scratch list and then the points
    // are written there afterwards, into pages in memory already), else in one list of pages of their own, given
    // back whole at the end. Each block clears its own sets as it starts, so that their pages fault in on all
    // cores, in small pages like the level buffers.
    const std::uint64_t setWords = T * kSetsPerBlock * words;
    std::vector<std::uint64_t, UninitialisedAllocator<std::uint64_t>> ownSets;
    std::uint64_t* setsAt = nullptr;
    if (void* room = keptPointsRoom(setWords * sizeof(std::uint64_t))) {
        setsAt = static_cast<std::uint64_t*>(room);
    } else {
        growInSmallPages(ownSets, setWords);
        setsAt = ownSets.data();
    }
    for (std::uint64_t k = 0; k < T; ++k) {
        std::uint64_t* const at = setsAt + k * kSetsPerBlock * words;
        blocks[k].seen = at;
        for (int a = 0; a < 3; ++a) blocks[k].octantBits[a] = at + (a + 1) * words;
    }
    parallelFor(n, T, [&](std::uint64_t k, std::uint64_t b, std::uint64_t e) {
        Block& block = blocks[k];
        std::fill(block.seen, block.seen + kSetsPerBlock * words, std::uint64_t(0));
        if (!block.reader.open(input_, nullptr) || !block.reader.seek(b)) return;
        std::vector<LasPoint>& batch = block.batch;
        WorkRec r;
        for (std::uint64_t at = b; at < e;) {
            const std::uint64_t m = block.reader.readPositions(batch, std::min<std::uint64_t>(kSourceBatch, e - at));
            if (m == 0) return;
            for (std::uint64_t i = 0; i < m; ++i) {
                placeRecord(batch[i], r);
                const std::uint32_t cell = grid.cell(r);
                const std::uint8_t o = grid.octant(r);
                ++block.octants[o];
                std::uint64_t& word = block.seen[cell >> 6];
                const std::uint64_t mask = std::uint64_t(1) << (cell & 63);
                if (word & mask) {
                    target[at + i] = o;
                    continue;
                }
                word |= mask;
                for (int a = 0; a < 3; ++a)
                    if ((o >> a) & 1) block.octantBits[a][cell >> 6] |= mask;
                target[at + i] = o | kBlockFirst;
            }
            at += m;
        }
        block.whole = true;
    });
    for (const Block& block : blocks)
        if (!block.whole) return false;
    // seen of block k becomes the cells of the blocks before it; each block's own firsts of the root are counted
    // by octant on the way.
    const std::uint64_t P = std::min<std::uint64_t>(T, std::max<std::uint64_t>(1, words / 4096));
    std::vector<std::array<std::uint64_t, 8>> firsts(P * T);
    turnIntoCellsOfEarlierChunks(
        T, words, P, [&](std::uint64_t k) { return blocks[k].seen; },
        [&](std::uint64_t p, std::uint64_t k, std::uint64_t w, std::uint64_t first) {
            if (!first) return;
            const Block& block = blocks[k];
            const std::uint64_t ox = block.octantBits[0][w], oy = block.octantBits[1][w], oz = block.octantBits[2][w];
            for (int o = 0; o < 8; ++o) {
                const std::uint64_t in = first & (o & 1 ? ox : ~ox) & (o & 2 ? oy : ~oy) & (o & 4 ? oz : ~oz);
                firsts[p * T + k][o] += std::uint64_t(std::popcount(in));
            }
        });
    std::array<std::uint64_t, 9> totals{};
    std::vector<std::array<std::uint64_t, 9>> starts(T);
    for (std::uint64_t k = 0; k < T; ++k) {
        Block& block = blocks[k];
        for (int o = 0; o < 8; ++o) {
            std::uint64_t own = 0;
            for (std::uint64_t p = 0; p < P; ++p) own += firsts[p * T + k][o];
            block.counts[8] += own;
            block.counts[o] = block.octants[o] - own;
        }
        for (int c = 0; c < 9; ++c) {
            starts[k][c] = totals[c];
            totals[c] += block.counts[c];
        }
    }
    WorkRec* to[9];
    to[8] = levels_[1].data();
    std::uint64_t next = totals[8];
    for (int o = 0; o < 8; ++o) {
        to[o] = levels_[1].data() + next;
        next += totals[o];
    }
    std::vector<char> whole(T, 0);
    parallelFor(n, T, [&](std::uint64_t k, std::uint64_t b, std::uint64_t e) {
        Block& block = blocks[k];
        if (!block.reader.seek(b)) return;
        // Where each range goes on and where it ends, in locals: the records' bytes stored could be the shared
        // lists to the compiler, which would then work the ends out again for every record.
        WorkRec* at[9];
        WorkRec* end[9];
        for (int c = 0; c < 9; ++c) {
            at[c] = to[c] + starts[k][c];
            end[c] = at[c] + block.counts[c];
        }
        const std::uint8_t* const targets = target;
        std::vector<LasPoint>& batch = block.batch;
        std::vector<std::uint8_t> nrm;
        constexpr std::uint64_t kFaultAhead = 8 * kSourceBatch;
        std::uint64_t faultedTo = b;
        for (std::uint64_t from = b; from < e;) {
            const std::uint64_t m = block.reader.read(batch, std::min<std::uint64_t>(kSourceBatch, e - from));
            if (m == 0) return;
            if (hasNormals_) readNormals(from, m, nrm);
            // The places of the next several batches faulted in a range at a time, ahead of their records: one
            // call for the pages of a range costs less CPU than a fault for each. A block's first goes to the
            // node's own records or to its octant; counted with the own ones, at most a page or two of an
            // octant's range faults by itself.
            if (from == faultedTo) {
                faultedTo = std::min(e, from + kFaultAhead);
                // Counted in four sets taken in turn: records of one range in a row would each wait for the
                // count the one before stored.
                std::uint64_t going[4][9] = {};
                for (std::uint64_t i = from; i < faultedTo; ++i) {
                    const std::uint8_t t = targets[i];
                    ++going[i & 3][t & kBlockFirst ? 8 : t];
                }
                for (int c = 0; c < 9; ++c) {
                    const std::uint64_t records = going[0][c] + going[1][c] + going[2][c] + going[3][c];
                    if (records > 0) platform::faultInPages(at[c], records * kRecBytes);
                }
            }
            for (std::uint64_t i = 0; i < m; ++i) {
                std::uint8_t t = targets[from + i];
                if (t & kBlockFirst) {
                    WorkRec placed;
                    placeRecord(batch[i], placed);
                    const std::uint32_t cell = grid.cell(placed);
                    const bool earlier = block.seen[cell >> 6] & (std::uint64_t(1) << (cell & 63));
                    t = earlier ? std::uint8_t(t & 7) : std::uint8_t(8);
                }
                // A source changed since the first read would overrun the ranges counted from it.
                if (at[t] == end[t]) return;
                // Made in its place: a record made beside it and copied there would be read back whole right
                // after its fields were stored one by one, which stalls on every record.
                makeRecord(batch[i], hasNormals_ ? &nrm[i * 4] : nullptr, *at[t]++);
            }
            from += m;
        }
        whole[k] = 1;
    });
    if (std::find(whole.begin(), whole.end(), 0) != whole.end()) {
        // The usual conversion fills the first buffer and splits into this one, giving back what it leaves.
        const std::uint64_t bytes = levels_[1].capacity() * kRecBytes;
        if (bytes >= UninitialisedAllocator<WorkRec>::kPagesFrom) platform::releasePages(levels_[1].data(), bytes);
        return false;
    }
    rootSplit_ = NodeSplit{};
    rootSplit_.split = true;
    rootSplit_.own = totals[8];
    for (int o = 0; o < 8; ++o) rootSplit_.child[o] = totals[o];
    rootSplitByConversion_ = true;
    report(0.35f, "Converting points...");
    return true;
}

}  // namespace zelt::octree_build
