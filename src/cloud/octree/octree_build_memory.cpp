#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>
#include <mutex>

#include "cloud/octree/octree_build_builder.h"

namespace zelt::octree_build {
namespace {

// Copies the records [b, e) each to the place its target names and moves that place on, a record at a time:
// most runs of records going to one place are short, and finding where each ends costs more than the copies.
void scatterToPlaces(const WorkRec* records, const std::uint8_t* targets, std::uint64_t b, std::uint64_t e,
                     WorkRec** places)
{
    // The places in a local list: a record copied could be them to the compiler, which would read them again.
    WorkRec* next[9];
    std::copy(places, places + 9, next);
    for (std::uint64_t i = b; i < e; ++i) *next[targets[i]]++ = records[i];
    std::copy(next, next + 9, places);
}

}  // namespace

// The split of one node on all cores: each chunk finds its records' octants and the first record of each cell
// in one pass over the records, the chunks' firsts are settled against the chunks before them, and every record
// is copied to its place (own or child range of `dest`), each chunk at offsets counted beforehand, so the ranges
// keep the order a single pass would give them.
void Builder::splitInParallel(const WorkRec* records, WorkRec* dest, bool releaseSource, const Pending& node,
                              float scale, std::uint64_t threads, std::uint8_t* const target,
                              std::vector<std::uint64_t>* const seen, NodeSplit& out)
{
    const std::int32_t R = opt_.gridResolution;
    const std::uint64_t n = node.count;
    const std::uint64_t T = std::max<std::uint64_t>(1, std::min<std::uint64_t>(threads, n / 65536));
    // A record's cell is worked out again where it is needed rather than kept: a list of them would cost 4 bytes
    // a record beside the two level buffers.
    const SplitGrid grid(node, R, scale);
    const auto cellAt = [&](std::uint64_t i) { return grid.cell(records[i]); };
    // target is written whole by the first pass: a record's octant, or 8 for the first record of its cell.
    const auto octantAt = [&](std::uint64_t i) { return grid.octant(records[i]); };
    // The first record of each cell in file order stays in the node. Each chunk finds its own firsts with a
    // bit set of its own; a chunk's first is the node's first when no earlier chunk has that cell.
    const std::uint64_t words = bits_.size();
    const std::uint64_t Tb = chunksWithOwnCellSets(T);
    if (Tb <= 1) {
        for (std::uint64_t i = 0; i < n; ++i) target[i] = firstOfCell(cellAt(i)) ? std::uint8_t(8) : octantAt(i);
    } else {
        constexpr std::uint8_t kChunkFirst = 0x10;
        parallelFor(n, Tb, [&](std::uint64_t k, std::uint64_t b, std::uint64_t e) {
            seen[k].assign(words, 0);
            // The grid and the lists in locals: a target byte written could be any of them to the compiler,
            // which would read them all again for every record.
            const SplitGrid g = grid;
            const WorkRec* const from = records;
            std::uint8_t* const to = target;
            std::uint64_t* const bits = seen[k].data();
            for (std::uint64_t i = b; i < e; ++i) {
                const WorkRec& r = from[i];
                const std::uint32_t cell = g.cell(r);
                std::uint64_t& word = bits[cell >> 6];
                const std::uint64_t mask = std::uint64_t(1) << (cell & 63);
                const bool first = !(word & mask);
                word |= mask;
                to[i] = std::uint8_t(g.octant(r) | (first ? kChunkFirst : 0));
            }
        });
        // seen[k] becomes the cells of all chunks before k.
        turnIntoCellsOfEarlierChunks(
            Tb, words, std::min<std::uint64_t>(T, std::max<std::uint64_t>(1, words / 4096)),
            [&](std::uint64_t k) { return seen[k].data(); }, [](std::uint64_t, std::uint64_t, std::uint64_t, std::uint64_t) {});
        parallelFor(n, Tb, [&](std::uint64_t k, std::uint64_t b, std::uint64_t e) {
            const SplitGrid g = grid;
            const WorkRec* const from = records;
            std::uint8_t* const to = target;
            const std::uint64_t* const before = seen[k].data();
            for (std::uint64_t i = b; i < e; ++i) {
                if (!(to[i] & kChunkFirst)) continue;
                const std::uint32_t cell = g.cell(from[i]);
                const bool earlier = before[cell >> 6] & (std::uint64_t(1) << (cell & 63));
                to[i] = earlier ? std::uint8_t(to[i] & 7) : std::uint8_t(8);
            }
        });
    }
    std::vector<std::array<std::uint64_t, 9>> counts(T);
    // Counted in a local and written once: the chunks' counts share cache lines.
    parallelFor(n, T, [&](std::uint64_t k, std::uint64_t b, std::uint64_t e) {
        std::array<std::uint64_t, 9> own{};
        for (std::uint64_t i = b; i < e; ++i) ++own[target[i]];
        counts[k] = own;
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
    // The records that have moved give their pages back as the pass goes, so that the two level buffers together
    // hold little more than the records themselves.
    parallelFor(n, T, [&](std::uint64_t k, std::uint64_t b, std::uint64_t e) {
        WorkRec* at[9];
        for (int c = 0; c < 9; ++c) at[c] = to[c] + starts[k][c];
        constexpr std::uint64_t kStep = 1u << 16;
        for (std::uint64_t from = b; from < e; from += kStep) {
            const std::uint64_t end = std::min(e, from + kStep);
            scatterToPlaces(records, target, from, end, at);
            if (releaseSource) releaseMoved(records + from, end - from);
        }
    });
}

// Room for every record written, untouched, where the build keeps them: its pages fault in as the pieces are
// converted into it, while the pages of the records written go back.
void Builder::reserveKeptPoints(std::uint64_t total)
{
    if (!opt_.keepWrittenPoints || (kept_ && kept_->points.capacity() >= total)) return;
    kept_ = std::make_shared<OctreePointFiles>();
    const auto reserve = [&](auto& list) {
        list.reserve(total);
        platform::useSmallPages(list.data(), list.capacity() * sizeof(list[0]));
    };
    reserve(kept_->points);
    reserve(kept_->classes);
    if (hasNormals_) reserve(kept_->normals);
}

// The large splits' target bytes lie in the kept classes' room where it fits: the classes are written there once
// the splits are done, into pages in memory already.
std::uint8_t* Builder::splitTargetRoom(std::uint64_t n)
{
    if (kept_ && kept_->classes.capacity() >= n) return kept_->classes.data();
    growInSmallPages(splitTargets_, n);
    return splitTargets_.data();
}

void* Builder::keptPointsRoom(std::uint64_t bytes) const
{
    return kept_ && bytes <= kept_->points.capacity() * sizeof(OctPoint) ? kept_->points.data() : nullptr;
}

// Splits (or keeps as a leaf) one node held in memory from `records` into `dest`, with the caller's bit set and
// target scratch. A first pass marks where each record goes, so that every range is counted before it is filled.
// With releaseSource the pages of the records moved are given back (in a build that gives pages back).
void Builder::splitInMemory(const Pending& node, const WorkRec* records, WorkRec* dest, bool releaseSource,
                            std::vector<std::uint64_t>& bits,
                            std::vector<std::uint8_t, UninitialisedAllocator<std::uint8_t>>& targets, NodeSplit& out)
{
    out.split = node.level < opt_.maxLevel && node.count > opt_.maxPointsPerNode;
    if (!out.split) {
        out.own = node.count;
        return;
    }
    const SplitGrid grid(node, opt_.gridResolution, float(opt_.gridResolution) / node.edge);
    const std::size_t n = node.count;
    if (targets.size() < n) targets.resize(n);
    std::uint64_t counts[9] = {};
    // The lists' data in locals: a target byte written could be their own pointers to the compiler, which would
    // then read them again for every record. The octant is worked out for every record and chosen without a
    // branch: whether a record's cell is taken already follows no pattern.
    std::uint64_t* const words = bits.data();
    std::uint8_t* const target = targets.data();
    for (std::size_t i = 0; i < n; ++i) {
        const WorkRec& r = records[i];
        const std::uint32_t bit = grid.cell(r);
        std::uint64_t& word = words[bit >> 6];
        const std::uint64_t mask = std::uint64_t(1) << (bit & 63);
        const bool taken = word & mask;
        word |= mask;
        const std::uint8_t octant = grid.octant(r);
        const std::uint8_t keep = std::uint8_t(0u - std::uint8_t(taken));  // all ones when the cell is taken
        const std::uint8_t t = std::uint8_t((octant & keep) | (8 & ~keep));
        target[i] = t;
        ++counts[t];
    }
    WorkRec* to[9];
    to[8] = dest;
    out.own = counts[8];
    std::uint64_t next = counts[8];
    for (int o = 0; o < 8; ++o) {
        to[o] = dest + next;
        out.child[o] = counts[o];
        next += counts[o];
    }
    // The bit set must be empty again for the next node: when the owned records are many beside its words it is
    // zeroed whole after the pass, else the cells of the owned records are cleared one by one as they are copied
    // (working a cell out again costs about as much as zeroing a few words). The records that have moved give
    // their pages back as the pass goes.
    const bool zeroWhole = counts[8] * 8 >= bits.size();
    constexpr std::size_t kStep = 1u << 16;
    for (std::size_t from = 0; from < n; from += kStep) {
        const std::size_t end = std::min(n, from + kStep);
        if (zeroWhole) {
            scatterToPlaces(records, target, from, end, to);
        } else {
            for (std::size_t i = from; i < end; ++i) {
                const WorkRec& r = records[i];
                *to[target[i]]++ = r;
                if (target[i] == 8) {
                    const std::uint32_t bit = grid.cell(r);
                    words[bit >> 6] &= ~(std::uint64_t(1) << (bit & 63));
                }
            }
        }
        if (releaseSource) releaseMoved(records + from, end - from);
    }
    if (zeroWhole) std::fill(bits.begin(), bits.end(), std::uint64_t(0));
}

// The split of one node held in memory (or its keeping as a leaf): its record in the tree, its own records at
// `own`, and its children, their records at their places after those.
void Builder::recordInMemory(const Pending& node, const NodeSplit& split, const WorkRec* own,
                             std::vector<BuiltNode>& built, std::vector<Pending>& children)
{
    BuiltNode b;
    b.rec.id = node.id;
    b.rec.level = static_cast<std::uint8_t>(node.level);
    std::copy(node.min, node.min + 3, b.rec.min);
    b.rec.size = node.edge;
    b.own = own;
    b.ownCount = split.own;
    b.records = node.count;
    if (split.split) {
        std::uint64_t at = node.at + split.own;
        for (int o = 0; o < 8; ++o) {
            if (split.child[o] == 0) continue;
            b.rec.childMask |= std::uint8_t(1u << o);
            Pending c = childCube(node, o);
            c.count = split.child[o];
            c.at = at;
            at += c.count;
            children.push_back(std::move(c));
        }
    }
    built.push_back(b);
}

// The tree below the queued nodes, all held in memory. Nodes with a large share of the records are split on all
// cores, a level at a time; below them each subtree is built whole by one worker, in its cache. The queued
// nodes' split moves their records to the other level buffer (giving back the pages they leave); with room in
// the budget the splits below them go through a scratch list of at most a quarter of the records and back into
// the node's own range (a large node's back by its large children's splits, where it was split alone), else (and
// a node the scratch cannot take at that moment) they move the records to the other buffer again, so the records
// are never held twice. Each node's own records stay where its split left them;
// once every node is split, the nodes go into the tree and their records to the files level by level, each
// level's in the order of its nodes' ids: the order of a pass level by level.
bool Builder::buildInMemory(std::string& error)
{
    std::uint64_t total = 0;
    for (const Pending& node : queue_) total += node.count;
    const std::uint64_t T = hardwareThreads();
    // Small enough that the subtrees outnumber the workers several times over, so that they share out evenly.
    const std::uint64_t subtreeFrom = std::max<std::uint64_t>(65536, total / (4 * T));
    std::vector<BuiltNode> built;
    // A node with the start of the range its records lie in (its records are at base + at).
    struct Placed {
        Pending node;
        WorkRec* base = nullptr;
        WorkRec* records() const { return base + node.at; }
    };
    std::vector<Placed> subtrees;
    std::vector<Placed> level;
    for (Pending& node : queue_) {
        WorkRec* const base = levelRecords(node) - node.at;
        level.push_back({std::move(node), base});
    }
    queue_.clear();
    const auto otherBuffer = [&](const WorkRec* base) {
        return base == levels_[0].data() ? levels_[1].data() : levels_[0].data();
    };
    const bool throughScratch = splitsThroughScratch_ && !chunked_;
    bool queued = true;  // the nodes of the first pass
    if (!chunked_) reserveKeptPoints(total);
    // The large splits below the first pass go through the scratch list and back, then the subtrees through
    // slices of it. It lies in the kept points' room where it fits: the points are written there once the splits
    // are done, into pages in memory already, and the list's pages need not go back. It holds at most a quarter
    // of the records: a node with more (a cloud that fills two of the root's octants has two of half the records
    // each), or one that finds no slice free, moves to the other buffer instead, giving back the pages it leaves.
    const std::uint64_t scratchLimit = total / 4;
    RecList ownScratch;
    WorkRec* scratch = nullptr;
    std::uint64_t scratchRecords = 0;
    const auto growScratch = [&](std::uint64_t n) {
        if (scratchRecords >= n) return;
        if (void* room = keptPointsRoom(n * kRecBytes)) {
            scratch = static_cast<WorkRec*>(room);
        } else {
            growInSmallPages(ownScratch, n);
            scratch = ownScratch.data();
        }
        scratchRecords = n;
    };
    std::uint64_t splitRecords = 0;
    // The splits take the first half of the tree's progress, the records going out the rest; a build in chunks
    // tells how many points are written instead.
    auto reportSplits = [&](double f, int atLevel, double ofLevel) {
        if (chunked_ || !progress_) return;
        lastTree_ = std::max(lastTree_, 0.5 * std::min(f, 1.0));
        char text[96];
        std::snprintf(text, sizeof text, "Building tree: level %d, %.0f %% of it", atLevel, ofLevel * 100.0);
        report(static_cast<float>(0.35 + 0.6 * lastTree_), text);
    };
    const auto copyBackTo = [](WorkRec* to, const WorkRec* from, std::uint64_t n, std::uint64_t threads) {
        parallelFor(n, std::min(threads, parallelWorkerCount(n)), [&](std::uint64_t, std::uint64_t b, std::uint64_t e) {
            std::memcpy(static_cast<void*>(to + b), from + b, (e - b) * kRecBytes);
        });
    };
    // Large nodes split a few at a time, each on a share of the cores (at least four): how many at once (at most
    // `room`) and on how many cores each, or one at a time on all cores where their chunks would be too small to
    // find their cells' firsts in bit sets of their own.
    struct AtOnce {
        std::uint64_t nodes = 1;
        std::uint64_t threadsEach = 1;
    };
    const auto planAtOnce = [&](std::uint64_t nodes, std::uint64_t smallest, std::uint64_t room) {
        constexpr std::uint64_t kCoresPerSplit = 4;
        AtOnce plan{std::min<std::uint64_t>({nodes, T / kCoresPerSplit, room}), T};
        if (plan.nodes > 1) plan.threadsEach = (T + plan.nodes - 1) / plan.nodes;
        if (plan.nodes <= 1 || chunksWithOwnCellSets(std::min<std::uint64_t>(plan.threadsEach, smallest / 65536)) <= 1)
            plan = {1, T};
        if (splitSeen_.size() < plan.nodes * plan.threadsEach) splitSeen_.resize(plan.nodes * plan.threadsEach);
        return plan;
    };
    // A split one at a time may mark its cells' firsts in bits_, cleared before the next.
    const auto clearFirstsOfCells = [&] {
        for (std::uint32_t b : setBits_) bits_[b >> 6] &= ~(std::uint64_t(1) << (b & 63));
        setBits_.clear();
    };
    // Runs split(i, slot) for every node i, plan.nodes at once.
    const auto splitAtOnce = [&](std::uint64_t n, const AtOnce& plan, const auto& split) {
        if (plan.nodes == 1) {
            for (std::size_t i = 0; i < n; ++i) {
                split(i, 0);
                clearFirstsOfCells();
            }
            return;
        }
        std::atomic<std::size_t> nextNode{0};
        parallelForEach(plan.nodes, [&](std::uint64_t slot) {
            for (std::size_t i; (i = nextNode++) < n;) split(i, slot);
        });
    };
    while (!level.empty()) {
        std::vector<Placed> next;
        std::vector<Placed> large;
        for (Placed& placed : level) {
            if (placed.node.count < subtreeFrom) subtrees.push_back(std::move(placed));
            else large.push_back(std::move(placed));
        }
        // Where each split leaves its records: their own range when it goes through a scratch list, else the
        // other level buffer.
        const bool moves = queued || !throughScratch;
        std::uint64_t largest = 0, largestThrough = 0, smallest = ~std::uint64_t(0), targetBytes = 0;
        for (const Placed& placed : large) {
            largest = std::max(largest, placed.node.count);
            smallest = std::min(smallest, placed.node.count);
            targetBytes = std::max(targetBytes, placed.node.at + placed.node.count);
            if (placed.node.count <= scratchLimit) largestThrough = std::max(largestThrough, placed.node.count);
        }
        std::vector<WorkRec*> bases(large.size());
        const auto moveTo = [&](std::size_t i) { bases[i] = otherBuffer(large[i].base); };
        for (std::size_t i = 0; i < large.size(); ++i)
            bases[i] = moves || large[i].node.count > scratchLimit ? otherBuffer(large[i].base) : large[i].base;
        // Many large nodes are split side by side, one per worker; fewer each on all cores, through one scratch
        // list sized for the largest of them at once, so that its pages are faulted in only once.
        std::vector<NodeSplit> splits(large.size());
        // A node split alone through the scratch has its large children split straight from there back into its
        // range, several at once on a share of the cores each (as below), so that the records are not copied back;
        // only its own records and its small children's go back. The children's nodes and their children join the
        // tree and the next level from here.
        std::vector<std::vector<BuiltNode>> builtBelow(large.size());
        std::vector<std::vector<Placed>> nextBelow(large.size());
        std::vector<char> splitBelow(large.size(), 0);
        const auto splitBackFromSlice = [&](std::size_t i, const WorkRec* slice, std::uint8_t* target) {
            const Pending& parent = large[i].node;
            WorkRec* const base = large[i].base;
            std::vector<Pending> children;
            recordInMemory(parent, splits[i], base + parent.at, builtBelow[i], children);
            std::vector<Pending> big;
            const auto back = [&](std::uint64_t at, std::uint64_t n) {
                copyBackTo(base + at, slice + (at - parent.at), n, T);
            };
            back(parent.at, splits[i].own);
            for (Pending& c : children) {
                if (c.count >= subtreeFrom) big.push_back(std::move(c));
                else {
                    back(c.at, c.count);
                    nextBelow[i].push_back({std::move(c), base});
                }
            }
            std::uint64_t smallest = ~std::uint64_t(0);
            for (const Pending& c : big) smallest = std::min(smallest, c.count);
            // The children's target bytes lie in the node's, at the same offsets as their records.
            clearFirstsOfCells();
            const AtOnce plan = planAtOnce(big.size(), smallest, big.size());
            std::vector<NodeSplit> below(big.size());
            const auto splitChild = [&](std::size_t c, std::uint64_t slot) {
                const Pending& child = big[c];
                NodeSplit& split = below[c];
                split.split = child.level < opt_.maxLevel && child.count > opt_.maxPointsPerNode;
                if (!split.split) {
                    split.own = child.count;
                    back(child.at, child.count);
                    return;
                }
                splitInParallel(slice + (child.at - parent.at), base + child.at, false, child,
                                float(opt_.gridResolution) / child.edge, plan.threadsEach,
                                target + (child.at - parent.at), splitSeen_.data() + slot * plan.threadsEach, split);
            };
            splitAtOnce(big.size(), plan, splitChild);
            for (std::size_t c = 0; c < big.size(); ++c) {
                std::vector<Pending> grandchildren;
                recordInMemory(big[c], below[c], base + big[c].at, builtBelow[i], grandchildren);
                for (Pending& g : grandchildren) nextBelow[i].push_back({std::move(g), base});
            }
            splitBelow[i] = 1;
        };
        const bool oneAtATime = large.size() < 2 * T;
        if (oneAtATime && !moves) growScratch(largestThrough);
        if (!oneAtATime) {
            // A slice of the scratch for each worker where it holds them (the largest node's size each); a node
            // that finds none free moves to the other buffer.
            std::vector<WorkRec*> freeSlices;
            if (!moves && largest > 0) {
                const std::uint64_t slices = std::min(T, scratchLimit / largest);
                if (slices > 0) growScratch(slices * largest);
                for (std::uint64_t k = 0; k < slices; ++k) freeSlices.push_back(scratch + k * largest);
            }
            std::mutex slicesMutex;
            parallelForEach(large.size(), [&](std::uint64_t i) {
                SplitScratch& s = splitScratch_.local();
                if (s.bits.size() != bits_.size()) s.bits.assign(bits_.size(), 0);
                const Pending& node = large[i].node;
                WorkRec* slice = nullptr;
                if (!moves) {
                    std::lock_guard<std::mutex> lock(slicesMutex);
                    if (!freeSlices.empty()) {
                        slice = freeSlices.back();
                        freeSlices.pop_back();
                    }
                }
                if (!slice) {
                    moveTo(i);
                    splitInMemory(node, large[i].records(), bases[i] + node.at, true, s.bits, s.targets, splits[i]);
                    return;
                }
                splitInMemory(node, large[i].records(), slice, false, s.bits, s.targets, splits[i]);
                if (splits[i].split)
                    std::memcpy(static_cast<void*>(large[i].records()), slice, node.count * kRecBytes);
                std::lock_guard<std::mutex> lock(slicesMutex);
                freeSlices.push_back(slice);
            });
        } else {
            // Several large nodes split a few at a time, each on a share of the cores, where the scratch list
            // holds a slice for each: a split makes several passes, each ending when its slowest chunk does, and
            // a node of a few hundred thousand records a core keeps many cores waiting (spinning) between them.
            // Each split at once has its own slice, its own range of the target bytes and bit sets of its own,
            // so its chunks must find their cells' firsts in those sets (bits_ is one for all).
            const AtOnce plan = planAtOnce(large.size(), smallest,
                                           moves ? large.size() : scratchRecords / std::max<std::uint64_t>(largestThrough, 1));
            const std::uint64_t atOnce = plan.nodes, threadsEach = plan.threadsEach;
            std::uint8_t* const targets = splitTargetRoom(atOnce == 1 ? largest : targetBytes);
            const auto splitOne = [&](std::size_t i, std::uint64_t slot) {
                const Pending& node = large[i].node;
                NodeSplit& split = splits[i];
                split.split = node.level < opt_.maxLevel && node.count > opt_.maxPointsPerNode;
                if (!split.split) {
                    split.own = node.count;
                    return;
                }
                const float scale = float(opt_.gridResolution) / node.edge;
                std::uint8_t* const target = targets + (atOnce == 1 ? 0 : node.at);
                std::vector<std::uint64_t>* const seen = splitSeen_.data() + slot * threadsEach;
                if (queued && rootSplitByConversion_ && node.id == 1) {
                    split = rootSplit_;
                } else if (bases[i] != large[i].base) {
                    splitInParallel(large[i].records(), bases[i] + node.at, true, node, scale, threadsEach, target,
                                    seen, split);
                } else {
                    WorkRec* const into = scratch + slot * largestThrough;
                    splitInParallel(large[i].records(), into, false, node, scale, threadsEach, target, seen, split);
                    if (atOnce == 1 && std::any_of(split.child, split.child + 8,
                                                   [&](std::uint64_t c) { return c >= subtreeFrom; }))
                        splitBackFromSlice(i, into, target);
                    else
                        copyBackTo(large[i].records(), into, node.count, threadsEach);
                }
            };
            splitAtOnce(large.size(), plan, splitOne);
        }
        for (std::size_t i = 0; i < large.size(); ++i) {
            const Pending& node = large[i].node;
            if (splitBelow[i]) {
                for (const BuiltNode& b : builtBelow[i]) splitRecords += b.records;
                built.insert(built.end(), builtBelow[i].begin(), builtBelow[i].end());
                for (Placed& placed : nextBelow[i]) next.push_back(std::move(placed));
                continue;
            }
            std::vector<Pending> children;
            WorkRec* const base = splits[i].split ? bases[i] : large[i].base;
            recordInMemory(node, splits[i], base + node.at, built, children);
            for (Pending& c : children) next.push_back({std::move(c), base});
            splitRecords += node.count;
        }
        if (!large.empty())
            reportSplits(0.25 * double(splitRecords) / (2.0 * double(std::max<std::uint64_t>(total, 1))),
                         large[0].node.level, 1.0);
        level = std::move(next);
        queued = false;
    }
    // The targets of the large splits are not used below them; a build held whole in memory gives them back.
    if (givesPagesBack_) splitTargets_ = decltype(splitTargets_)();
    // The largest subtrees first, so that no worker is left with a large one at the end.
    std::stable_sort(subtrees.begin(), subtrees.end(),
                     [](const Placed& a, const Placed& b) { return a.node.count > b.node.count; });
    // The subtrees go through slices of the scratch list (grown to a slice a worker within its limit), as many at
    // a time as it holds; a subtree that finds none free moves between the level buffers.
    const std::uint64_t sliceRecords = subtrees.empty() ? 0 : subtrees.front().node.count;
    std::vector<WorkRec*> freeSlices;
    if (throughScratch && sliceRecords > 0) growScratch(std::min(T, scratchLimit / sliceRecords) * sliceRecords);
    if (throughScratch && sliceRecords > 0)
        for (std::uint64_t k = 0; k < T && (k + 1) * sliceRecords <= scratchRecords; ++k)
            freeSlices.push_back(scratch + k * sliceRecords);
    std::mutex slicesMutex;
    std::vector<std::vector<BuiltNode>> subtreeNodes(subtrees.size());
    std::uint64_t inSubtrees = 0;
    int firstSubtreeLevel = 64;
    for (const Placed& placed : subtrees) {
        inSubtrees += placed.node.count;
        firstSubtreeLevel = std::min(firstSubtreeLevel, placed.node.level);
    }
    std::atomic<std::uint64_t> subtreeRecords{0};
    const std::thread::id caller = std::this_thread::get_id();
    parallelForEach(subtrees.size(), [&](std::uint64_t i) {
        SplitScratch& s = splitScratch_.local();
        if (s.bits.size() != bits_.size()) s.bits.assign(bits_.size(), 0);
        const std::uint64_t records = subtrees[i].node.count;
        // The subtree's records go back and forth between its root's range and a slice of the scratch (or the
        // other level buffer), a level at a time, at the same offsets. Through the scratch, the own records of a
        // split that went there are copied back, so that every node's own records end in its range; through the
        // other buffer they stay where the split put them.
        WorkRec* const base = subtrees[i].base;
        WorkRec* other = otherBuffer(base);
        WorkRec* slice = nullptr;
        if (throughScratch) {
            std::lock_guard<std::mutex> lock(slicesMutex);
            if (!freeSlices.empty()) {
                slice = freeSlices.back();
                freeSlices.pop_back();
            }
        }
        const bool through = slice != nullptr;
        if (through) other = slice - subtrees[i].node.at;
        std::vector<Pending> stack, children;
        std::vector<bool> inOther;
        stack.push_back(std::move(subtrees[i].node));
        inOther.push_back(false);
        std::vector<BuiltNode>& nodes = subtreeNodes[i];
        while (!stack.empty()) {
            Pending node = std::move(stack.back());
            const bool fromOther = inOther.back();
            stack.pop_back();
            inOther.pop_back();
            WorkRec* const from = (fromOther ? other : base) + node.at;
            WorkRec* const to = (fromOther ? base : other) + node.at;
            NodeSplit split;
            splitInMemory(node, from, to, !through, s.bits, s.targets, split);
            const WorkRec* ownAt = split.split ? to : from;
            if (through && ownAt != base + node.at) {
                std::memcpy(static_cast<void*>(base + node.at), ownAt, split.own * kRecBytes);
                ownAt = base + node.at;
            }
            children.clear();
            recordInMemory(node, split, ownAt, nodes, children);
            for (Pending& c : children) {
                stack.push_back(std::move(c));
                inOther.push_back(split.split ? !fromOther : fromOther);
            }
        }
        if (slice) {
            std::lock_guard<std::mutex> lock(slicesMutex);
            freeSlices.push_back(slice);
        }
        const std::uint64_t done = subtreeRecords += records;
        // Progress is told on the thread that asked for the build.
        if (std::this_thread::get_id() == caller) {
            const double share = double(done) / double(std::max<std::uint64_t>(inSubtrees, 1));
            reportSplits(0.25 + 0.75 * share, firstSubtreeLevel, share);
        }
    });
    // The scratch only grows (and gives its old pages back first when it does): what it holds now is the most it
    // held.
    splitScratchBytes_ = std::max(splitScratchBytes_, scratchRecords * kRecBytes);
    RecList().swap(ownScratch);
    for (std::vector<BuiltNode>& nodes : subtreeNodes) {
        built.insert(built.end(), nodes.begin(), nodes.end());
        std::vector<BuiltNode>().swap(nodes);
    }
    std::sort(built.begin(), built.end(), [](const BuiltNode& a, const BuiltNode& b) {
        return a.rec.level != b.rec.level ? a.rec.level < b.rec.level : a.rec.id < b.rec.id;
    });
    for (const BuiltNode& b : built)
        if (b.rec.level > 0 && b.rec.level < 64) levelCounts_[b.rec.level] += b.records;
    for (const BuiltNode& b : built) {
        if (b.rec.level != currentLevel_) {
            currentLevel_ = b.rec.level;
            levelProcessed_ = 0;
        }
        ownLevel_ = chunked_ ? b.rec.level : -1;
        if (b.ownCount > 0xFFFFFFFFull) {
            error = "cannot build the octree of " + input_ + ": one node would hold more than 4,294,967,295 points";
            return false;
        }
        OctNode rec = b.rec;
        rec.byteOffset = pointCount_ * kPointStride;
        rec.count = static_cast<std::uint32_t>(b.ownCount);
        // A node's own records stay where they lie until the build ends, so they are written in pieces large
        // enough to convert on all cores.
        stageOwn(b.own, b.ownCount);
        if (stagedCount_ >= (1u << 20) && !flushOwn(error)) return false;
        pointCount_ += rec.count;
        nodes_.push_back(rec);
        levelProcessed_ += b.records;
        reportTree(b.rec.level, levelProcessed_);
    }
    return true;
}

}  // namespace zelt::octree_build
