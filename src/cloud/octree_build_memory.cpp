#include <algorithm>
#include <array>

#include "cloud/octree_build_builder.h"

namespace zelt::octree_build {

// The split of one node in three passes: cells and octants on all cores, the first record of each cell in
// file order on this thread, then every record copied to its place (own or child range of `dest`) on all
// cores, each chunk at offsets counted beforehand, so the ranges keep the order a single pass would give them.
void Builder::splitInParallel(const WorkRec* records, WorkRec* dest, const Pending& node, float scale,
                              NodeSplit& out)
{
    const std::int32_t R = opt_.gridResolution;
    const std::uint64_t n = node.count;
    const std::uint64_t T = std::max<std::uint64_t>(1, std::min<std::uint64_t>(hardwareThreads(), n / 65536));
    const float centre[3] = {node.min[0] + node.edge * 0.5f, node.min[1] + node.edge * 0.5f,
                             node.min[2] + node.edge * 0.5f};
    // Both are written whole by the first parallel pass.
    if (splitCells_.size() < n) splitCells_.resize(n);
    if (splitTargets_.size() < n) splitTargets_.resize(n);
    std::uint32_t* const cells = splitCells_.data();
    std::uint8_t* const target = splitTargets_.data();
    parallelFor(n, T, [&](std::uint64_t, std::uint64_t b, std::uint64_t e) {
        auto cellOf = [&](float v, float m) { return std::clamp(static_cast<int>((v - m) * scale), 0, R - 1); };
        for (std::uint64_t i = b; i < e; ++i) {
            const WorkRec& r = records[i];
            cells[i] = static_cast<std::uint32_t>(
                (std::uint64_t(cellOf(r.x, node.min[0])) * R + cellOf(r.y, node.min[1])) * R + cellOf(r.z, node.min[2]));
            target[i] = static_cast<std::uint8_t>(octantOf(r.x, r.y, r.z, centre));
        }
    });
    // The first record of each cell in file order stays in the node. Each chunk finds its own firsts with a
    // bit set of its own; a chunk's first is the node's first when no earlier chunk has that cell.
    const std::uint64_t words = bits_.size();
    const std::uint64_t Tb = std::min<std::uint64_t>(T, std::max<std::uint64_t>(1, (256ull << 20) / std::max<std::uint64_t>(words * 8, 1)));
    if (Tb <= 1) {
        for (std::uint64_t i = 0; i < n; ++i)
            if (firstOfCell(cells[i])) target[i] = 8;
    } else {
        constexpr std::uint8_t kChunkFirst = 0x10;
        std::vector<std::vector<std::uint64_t>>& seen = splitSeen_;
        if (seen.size() < Tb) seen.resize(Tb);
        parallelFor(n, Tb, [&](std::uint64_t k, std::uint64_t b, std::uint64_t e) {
            std::vector<std::uint64_t>& bits = seen[k];
            bits.assign(words, 0);
            for (std::uint64_t i = b; i < e; ++i) {
                std::uint64_t& word = bits[cells[i] >> 6];
                const std::uint64_t mask = std::uint64_t(1) << (cells[i] & 63);
                if (!(word & mask)) {
                    word |= mask;
                    target[i] |= kChunkFirst;
                }
            }
        });
        // seen[k] becomes the cells of all chunks before k.
        parallelFor(words, std::min<std::uint64_t>(T, std::max<std::uint64_t>(1, words / 4096)),
                    [&](std::uint64_t, std::uint64_t b, std::uint64_t e) {
                        for (std::uint64_t w = b; w < e; ++w) {
                            std::uint64_t before = 0;
                            for (std::uint64_t k = 0; k < Tb; ++k) {
                                const std::uint64_t own = seen[k][w];
                                seen[k][w] = before;
                                before |= own;
                            }
                        }
                    });
        parallelFor(n, Tb, [&](std::uint64_t k, std::uint64_t b, std::uint64_t e) {
            const std::vector<std::uint64_t>& before = seen[k];
            for (std::uint64_t i = b; i < e; ++i) {
                if (!(target[i] & kChunkFirst)) continue;
                const bool earlier = before[cells[i] >> 6] & (std::uint64_t(1) << (cells[i] & 63));
                target[i] = earlier ? std::uint8_t(target[i] & 7) : std::uint8_t(8);
            }
        });
    }
    // The largest splits give their cell scratch back before the records move, which keeps the peak.
    if (std::uint64_t(splitCells_.capacity()) * 4 > (64ull << 20)) splitCells_ = decltype(splitCells_)();
    std::vector<std::array<std::uint64_t, 9>> counts(T);
    parallelFor(n, T, [&](std::uint64_t k, std::uint64_t b, std::uint64_t e) {
        counts[k].fill(0);
        for (std::uint64_t i = b; i < e; ++i) ++counts[k][target[i]];
    });
    std::vector<std::array<std::uint64_t, 9>> starts(T);
    std::array<std::uint64_t, 9> totals{};
    for (std::uint64_t k = 0; k < T; ++k)
        for (int c = 0; c < 9; ++c) {
            starts[k][c] = totals[c];
            totals[c] += counts[k][c];
        }
    WorkRec* to[9];
    to[8] = dest;
    out.own = totals[8];
    std::uint64_t next = totals[8];
    for (int o = 0; o < 8; ++o) {
        to[o] = dest + next;
        out.child[o] = totals[o];
        next += totals[o];
    }
    parallelFor(n, T, [&](std::uint64_t k, std::uint64_t b, std::uint64_t e) {
        std::array<std::uint64_t, 9> at = starts[k];
        for (std::uint64_t i = b; i < e; ++i) to[target[i]][at[target[i]]++] = records[i];
    });
}

// Splits (or keeps as a leaf) one node held in memory, with the caller's bit set and target scratch. A
// first pass marks where each record goes, so that every range is counted before it is filled.
void Builder::splitInMemory(const Pending& node, std::vector<std::uint64_t>& bits,
                            std::vector<std::uint8_t, UninitialisedAllocator<std::uint8_t>>& targets,
                            NodeSplit& out)
{
    out.split = node.level < opt_.maxLevel && node.count > opt_.maxPointsPerNode;
    if (!out.split) {
        out.own = node.count;
        return;
    }
    const WorkRec* const records = levelRecords(node);
    const std::int32_t R = opt_.gridResolution;
    const float scale = float(R) / node.edge;
    const float centre[3] = {node.min[0] + node.edge * 0.5f, node.min[1] + node.edge * 0.5f,
                             node.min[2] + node.edge * 0.5f};
    auto cellOf = [&](float v, float m) { return std::clamp(static_cast<int>((v - m) * scale), 0, R - 1); };
    const std::size_t n = node.count;
    if (targets.size() < n) targets.resize(n);
    std::uint64_t counts[9] = {};
    for (std::size_t i = 0; i < n; ++i) {
        const WorkRec& r = records[i];
        const std::uint64_t bit =
            (std::uint64_t(cellOf(r.x, node.min[0])) * R + cellOf(r.y, node.min[1])) * R + cellOf(r.z, node.min[2]);
        std::uint64_t& word = bits[bit >> 6];
        const std::uint64_t mask = std::uint64_t(1) << (bit & 63);
        std::uint8_t t;
        if (!(word & mask)) {
            word |= mask;
            t = 8;
        } else {
            t = static_cast<std::uint8_t>(octantOf(r.x, r.y, r.z, centre));
        }
        targets[i] = t;
        ++counts[t];
    }
    WorkRec* dest[9];
    dest[8] = nextLevelRecords(node);
    out.own = counts[8];
    std::uint64_t next = counts[8];
    for (int o = 0; o < 8; ++o) {
        dest[o] = dest[8] + next;
        out.child[o] = counts[o];
        next += counts[o];
    }
    // Clearing the cells of the owned records leaves the bit set empty again for the next node.
    for (std::size_t i = 0; i < n; ++i) {
        const WorkRec& r = records[i];
        *dest[targets[i]]++ = r;
        if (targets[i] == 8) {
            const std::uint64_t bit = (std::uint64_t(cellOf(r.x, node.min[0])) * R + cellOf(r.y, node.min[1])) * R +
                                      cellOf(r.z, node.min[2]);
            bits[bit >> 6] &= ~(std::uint64_t(1) << (bit & 63));
        }
    }
}

// Writes a node held in memory and queues its children, exactly as processNode would.
bool Builder::commitInMemory(const Pending& node, const NodeSplit& lists, std::string& error)
{
    queuedBytes_ -= std::min<std::uint64_t>(queuedBytes_, node.count * kRecBytes);
    OctNode rec = startNodeRecord(node);
    if (lists.own > 0xFFFFFFFFull) {
        error = "cannot build the octree of " + input_ + ": one node would hold more than 4,294,967,295 points";
        return false;
    }
    // A node's own records stay where they lie until the build ends (its children's ranges follow them), so
    // they are written in pieces large enough to convert on all cores.
    stageOwn(lists.split ? nextLevelRecords(node) : levelRecords(node), lists.own);
    if (stagedCount_ >= (1u << 20) && !flushOwn(error)) return false;
    rec.count = static_cast<std::uint32_t>(lists.own);
    if (lists.split) {
        std::uint64_t at = node.at + lists.own;
        queueChildren(rec, node, lists.child, [&](Pending& c, int) {
            c.at = at;
            at += c.count;
            queuedBytes_ += c.count * kRecBytes;
        });
    }
    commitNode(rec, node);
    return true;
}

// Takes the run of small in-memory nodes at the front of the queue, splits them on all cores, and commits
// them in queue order, so the files are those of one node after the other.
bool Builder::processSmallNodes(std::string& error)
{
    std::vector<Pending> batch;
    std::uint64_t records = 0;
    while (!queue_.empty() && splitsAmongOthers(queue_.front()) && batch.size() < 512 && records < 64000000) {
        records += queue_.front().count;
        batch.push_back(std::move(queue_.front()));
        queue_.pop_front();
    }
    std::vector<NodeSplit> lists(batch.size());
    if (records < 65536 || batch.size() == 1) {
        if (workerTargets_.empty()) workerTargets_.resize(1);
        for (std::size_t i = 0; i < batch.size(); ++i) splitInMemory(batch[i], bits_, workerTargets_[0], lists[i]);
    } else {
        // Each worker thread keeps its bit set and target scratch for the whole build; a split leaves its bit
        // set clear again.
        parallelForEach(batch.size(), [&](std::uint64_t i) {
            SplitScratch& s = splitScratch_.local();
            if (s.bits.size() != bits_.size()) s.bits.assign(bits_.size(), 0);
            splitInMemory(batch[i], s.bits, s.targets, lists[i]);
        });
    }
    for (std::size_t i = 0; i < batch.size(); ++i)
        if (!commitInMemory(batch[i], lists[i], error)) return false;
    return true;
}

// A large node held in memory: split on all cores into the next level's buffer, or written as a leaf.
bool Builder::processLargeInMemory(Pending& node, std::string& error)
{
    NodeSplit split;
    split.split = node.level < opt_.maxLevel && node.count > opt_.maxPointsPerNode;
    if (split.split) {
        splitInParallel(levelRecords(node), nextLevelRecords(node), node, float(opt_.gridResolution) / node.edge,
                        split);
        for (std::uint32_t b : setBits_) bits_[b >> 6] &= ~(std::uint64_t(1) << (b & 63));
        setBits_.clear();
    } else {
        split.own = node.count;
    }
    return commitInMemory(node, split, error);
}

}  // namespace zelt::octree_build
