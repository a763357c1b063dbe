/*
 * Works through the queue of an octree build that may outgrow its memory budget, dividing a node's
 * records between the node itself and its eight octants. processSpilledNodes takes nodes from the
 * front of the queue, splitSpilled splits them side by side on workers, and commitSpilled writes
 * the results one after another in queue order. processNode instead handles a single node from
 * input to commit and shares its batches among the cores. Both ways count records held in memory
 * in queuedBytes_ and move lists to temporary files when budget_ is exceeded.
 */
#include <algorithm>
#include <array>
#include <future>

#include "cloud/octree/octree_build_builder.h"
#include "core/thread_start.h"
#include "platform/file.h"
#include "platform/utf8_path.h"

namespace zelt::octree_build {

// A node of a spilling build split on a worker, beside other nodes of the queue's front: the same lists as
// processNode makes, with the budget shared by all the splits that run at once. The records of every list
// that goes to a file keep their order, so the files of the build stay the same.
void Builder::splitSpilled(Pending& node, SpillScratch& s, SpillResult& out)
{
    const std::int32_t R = opt_.gridResolution;
    constexpr std::uint64_t kUnit = 16384;  // records appended to a temporary file at a time
    const std::uint64_t keepLimit = budget_;
    RecList records = std::move(node.records);
    // Zero for a node whose records are in a file, since then the list is empty and nothing was
    // counted for it.
    const std::uint64_t inputBytes = records.size() * kRecBytes;  // counted in the budget while queued
    platform::File in;
    std::uint64_t fromFile = 0;
    bool readFailed = false;
    // Hands over an in-memory list in one call, a file in batches of up to kReadBatch records. The
    // batch buffer belongs to the scratch and is reused for the next node. A failed write inside
    // the callback sets out.failed, which ends the loop before the next read.
    auto visitBatches = [&](auto&& eachBatch) {
        if (node.file.empty()) {
            eachBatch(records.data(), std::uint64_t(records.size()));
            return;
        }
        std::string why;
        if (!in.open(node.file, platform::FileMode::Read, why)) {
            readFailed = true;
            return;
        }
        if (s.batch.size() < kReadBatch) s.batch.resize(kReadBatch);
        while (fromFile < node.count && !out.failed) {
            const std::uint64_t want = std::min(kReadBatch, node.count - fromFile);
            std::size_t bytes = 0;
            in.readSomeAt(fromFile * kRecBytes, s.batch.data(), static_cast<std::size_t>(want * kRecBytes), bytes, why);
            // The byte count decides how far the read got, and a partial record at the end is
            // dropped. A batch shorter than asked for is still passed on, then marks the read as
            // failed.
            const auto got = static_cast<std::uint64_t>(bytes) / kRecBytes;
            eachBatch(s.batch.data(), got);
            fromFile += got;
            if (got < want) {
                readFailed = true;
                return;
            }
        }
    };
    // Keeps the first error only, so a later failure that follows from it does not hide the cause.
    auto failWith = [&](std::string text) {
        if (!out.failed) out.error = std::move(text);
        out.failed = true;
    };
    // Lists beyond the budget go to files of their own: the children's as processNode names them, the
    // node's own records to one that commitSpilled reads back.
    auto openList = [&](BuildFile& file, const fs::path& path) {
        if (file.open(path)) return true;
        failWith("cannot write temp file: " + utf8Of(path));
        return false;
    };
    auto writeList = [&](BuildFile& file, RecList& list) {
        if (!file.write(list.data(), list.size() * kRecBytes))
            failWith("cannot write temp file: " + utf8Of(file.path()) + " (disk full?)");
        list.clear();
    };
    // Zeroing the list's share after subtracting it makes a second call harmless: the closing pass
    // releases again lists that already went to a file during the batches.
    auto release = [&](std::uint64_t& held) {
        queuedBytes_ -= held;
        held = 0;
    };

    // A node with exactly maxPointsPerNode records stays a leaf, and so does any node at maxLevel,
    // however many records it has. processNode uses the same test, so the way a node is handled
    // does not change the tree.
    out.split = node.level < opt_.maxLevel && node.count > opt_.maxPointsPerNode;
    if (!out.split) {
        // A leaf: all its records, in order (only leaves small enough to hold come here).
        if (node.file.empty()) {
            out.own = std::move(records);
        } else {
            out.own.reserve(node.count);
            visitBatches([&](const WorkRec* recs, std::uint64_t m) { out.own.insert(out.own.end(), recs, recs + m); });
        }
    } else {
        const float scale = float(R) / node.edge;
        const float centre[3] = {node.min[0] + node.edge * 0.5f, node.min[1] + node.edge * 0.5f,
                                 node.min[2] + node.edge * 0.5f};
        // With R = 128 and an edge of 2, scale is 64: a point 0.5 from the minimum falls in cell
        // 32. A point on the far face gives 128, one past the grid, and is clamped to 127, as
        // rounding just below the minimum is clamped to 0.
        auto cellOf = [&](float v, float m) { return std::clamp(static_cast<int>((v - m) * scale), 0, R - 1); };
        BuildFile childFile[8], ownFile;
        std::uint64_t held[9] = {};  // bytes of each list held in memory and counted in the shared budget
        // A cell keeps at most one record in the node, so its own list can exceed neither the
        // node's count nor the number of cells. No such limit holds for a child: one octant may
        // receive nearly everything.
        makeRoom(out.own, std::min<std::uint64_t>(node.count, std::uint64_t(R) * R * R));
        for (int o = 0; o < 8; ++o) makeRoom(out.child[o], node.count);
        visitBatches([&](const WorkRec* recs, std::uint64_t m) {
            // Sizes at the start of the batch, from which the records added by it are worked out
            // below. Index 8 stands for the node's own list here and in the loops that follow.
            std::size_t before[9];
            for (int o = 0; o < 8; ++o) before[o] = out.child[o].size();
            before[8] = out.own.size();
            for (std::uint64_t i = 0; i < m; ++i) {
                const WorkRec& r = recs[i];
                // Cells are numbered with z running fastest. With R = 4, cell (1, 2, 3) becomes (1
                // * 4 + 2) * 4 + 3 = 27, which is bit 27 of word 0. The product is formed in 64
                // bits before it is narrowed.
                const std::uint32_t bit = static_cast<std::uint32_t>(
                    (std::uint64_t(cellOf(r.x, node.min[0])) * R + cellOf(r.y, node.min[1])) * R + cellOf(r.z, node.min[2]));
                std::uint64_t& word = s.bits[bit >> 6];
                const std::uint64_t mask = std::uint64_t(1) << (bit & 63);
                // The first record to reach a cell stays in the node and later ones go down to
                // their octant, so the outcome depends on the order of the records. That is why
                // batches and files must preserve it.
                if (!(word & mask)) {
                    word |= mask;
                    s.setBits.push_back(bit);
                    out.own.push_back(r);
                } else {
                    out.child[octantOf(r.x, r.y, r.z, centre)].push_back(r);
                }
            }
            for (int o = 0; o < 9 && !out.failed; ++o) {
                RecList& list = o == 8 ? out.own : out.child[o];
                BuildFile& file = o == 8 ? ownFile : childFile[o];
                // Has to be counted before writeList empties the list. The total includes records
                // already written to the child's file, so it can be larger than the list at the
                // end.
                if (o < 8) out.childCount[o] += list.size() - before[o];
                // Once a list has a file, its few waiting records are no longer counted in the
                // budget; they are appended whenever kUnit of them have gathered.
                if (file.isOpen()) {
                    if (list.size() >= kUnit) writeList(file, list);
                    continue;
                }
                const std::uint64_t added = (list.size() - before[o]) * kRecBytes;
                queuedBytes_ += added;
                held[o] += added;
                // The counter also holds what other running splits have added, so a list may have
                // to leave memory because of its neighbours. Lists under 16384 records, 344,064
                // bytes, stay for now, which avoids opening files for tiny pieces.
                if (list.size() >= kUnit && queuedBytes_ > keepLimit) {
                    // A child's file carries the id that childCube gives the child: octant 3 of
                    // node 1 goes to 11.bin. The extra .own keeps the node's own list from
                    // clashing with a node's file.
                    const fs::path path = o == 8 ? tmp_ / (std::to_string(node.id) + ".own.bin")
                                                 : tmp_ / (std::to_string(node.id * 8 + o) + ".bin");
                    if (!openList(file, path)) return;
                    writeList(file, list);
                    release(held[o]);
                }
            }
        });
        // The next node on this thread expects an all-zero set. Clearing just the cells taken
        // costs time by records kept rather than by the size of the whole grid.
        for (std::uint32_t b : s.setBits) s.bits[b >> 6] &= ~(std::uint64_t(1) << (b & 63));
        s.setBits.clear();
        for (int o = 0; o < 9 && !out.failed; ++o) {
            const bool own = o == 8;
            RecList& list = own ? out.own : out.child[o];
            BuildFile& file = own ? ownFile : childFile[o];
            if (!own && out.childCount[o] == 0) continue;
            // Here the size of a list no longer matters: over the budget, even a short one goes to
            // a file. A list that already has a file must send its remainder there too, because a
            // child is later read either from its file or from memory, never from both.
            if (!file.isOpen() && !(queuedBytes_ > keepLimit && !list.empty())) {
                continue;  // kept in memory while the node waits its turn
            }
            if (!file.isOpen()) {
                const fs::path path = own ? tmp_ / (std::to_string(node.id) + ".own.bin")
                                          : tmp_ / (std::to_string(node.id * 8 + o) + ".bin");
                if (!openList(file, path)) break;
            }
            if (!list.empty()) writeList(file, list);
            release(held[o]);
            // Closing can still report a failed write, so the path is used as a result only by a
            // build that checks out.failed first, as commitSpilled does.
            if (!file.close()) failWith("cannot write temp file: " + utf8Of(file.path()) + " (disk full?)");
            if (own) out.ownFile = file.path();
            else out.childFile[o] = file.path();
            out.anyFile = true;
        }
        // Lists left in memory stay counted after this method returns. The node's own share is
        // taken off in commitSpilled once written, a child's when that child is itself processed.
        out.ownHeld = held[8];
        for (int o = 0; o < 8; ++o) out.childHeld[o] = held[o];
    }
    if (readFailed) failWith("cannot read temp file: " + utf8Of(node.file));
    // The node's input is spent: its records leave the budget, its file the disk.
    queuedBytes_ -= std::min<std::uint64_t>(queuedBytes_, inputBytes);
    // Swapping with an empty list frees the buffer at once, where clear() would keep its capacity.
    RecList().swap(records);
    if (!node.file.empty()) {
        // The file is closed first because some platforms refuse to remove an open one. A failed
        // removal is ignored, as the records have been read by then.
        in.close();
        std::error_code ec;
        fs::remove(node.file, ec);
    }
}

// Writes a node split by splitSpilled and queues its children, in queue order on the builder's thread.
bool Builder::commitSpilled(const Pending& node, SpillResult& result, std::string& error)
{
    // Results are committed in queue order, so of several failed nodes the earliest in the queue
    // supplies the build's error, whichever worker finished first.
    if (result.failed) {
        error = result.error;
        return false;
    }
    if (result.anyFile) spilled_ = true;
    OctNode rec = startNodeRecord(node);
    std::uint64_t own = result.own.size();
    if (!result.ownFile.empty()) {
        platform::File in;
        std::string why;
        RecList batch(kReadBatch);
        std::uint64_t size = 0;
        if (!in.open(result.ownFile, platform::FileMode::Read, why) || !in.size(size, why)) {
            error = "cannot read temp file: " + utf8Of(result.ownFile);
            return false;
        }
        // The file's size gives the number of records, because result.own was emptied into it and
        // no longer tells how many the node keeps.
        own = size / kRecBytes;
        for (std::uint64_t at = 0; at < own; at += kReadBatch) {
            const std::uint64_t m = std::min(kReadBatch, own - at);
            if (!in.readAt(at * kRecBytes, batch.data(), static_cast<std::size_t>(m * kRecBytes), why)) {
                error = "cannot read temp file: " + utf8Of(result.ownFile);
                return false;
            }
            if (!writeOwn(batch.data(), m, error)) return false;
        }
        in.close();
        std::error_code ec;
        fs::remove(result.ownFile, ec);
    } else if (!writeOwn(result.own.data(), own, error)) {
        return false;
    }
    // The node's record stores its count in 32 bits. Without this test 4,294,967,296 records would
    // be narrowed to 0.
    if (own > 0xFFFFFFFFull) {
        error = "cannot build the octree of " + input_ + ": one node would hold more than 4,294,967,295 points";
        return false;
    }
    rec.count = static_cast<std::uint32_t>(own);
    queuedBytes_ -= std::min<std::uint64_t>(queuedBytes_, result.ownHeld);
    RecList().swap(result.own);
    if (result.split) {
        queueChildren(rec, node, result.childCount, [&](Pending& c, int o) {
            // A path means the child's records are all in that file; otherwise its list is moved
            // into the queue entry without copying the records.
            if (!result.childFile[o].empty())
                c.file = result.childFile[o];
            else
                c.records = std::move(result.child[o]);
        });
    }
    commitNode(rec, node);
    return true;
}

// The front of a spilling build's queue, split several nodes at once and committed in order. Nodes too large
// to hold a worker's share of the budget are left to processNode, which splits one node on all cores.
bool Builder::processSpilledNodes(std::string& error)
{
    std::vector<Pending> window;
    // With 8 hardware threads up to 16 nodes are taken, so a worker that finishes a small node
    // early finds another. Taking stops at the first node that does not qualify rather than
    // skipping it, which keeps the queue's order. If the front node does not qualify, nothing is
    // taken and the method returns true.
    const std::uint64_t most = 2 * hardwareThreads();
    while (!queue_.empty() && window.size() < most && splitsBesideOthers(queue_.front())) {
        window.push_back(std::move(queue_.front()));
        queue_.pop_front();
    }
    std::vector<SpillResult> results(window.size());
    parallelForEach(window.size(), [&](std::uint64_t i) {
        SpillScratch& s = spillScratch_.local();
        // Zeroed only when the size differs, so from then on the set relies on splitSpilled
        // clearing the bits it took.
        if (s.bits.size() != bits_.size()) s.bits.assign(bits_.size(), 0);
        try {
            splitSpilled(window[i], s, results[i]);
        } catch (const std::bad_alloc&) {
            // Running out of memory becomes this node's own failure and is reported when its turn
            // to be committed comes.
            results[i].failed = true;
            results[i].error = "not enough memory to build the octree of " + input_;
        }
    });
    for (std::size_t i = 0; i < window.size(); ++i)
        if (!commitSpilled(window[i], results[i], error)) return false;
    return true;
}

// Splits one node, or writes it whole if it is a leaf, and returns false with the reason in error.
// Children's files get the same names, and lists the same record order, as in splitSpilled, so
// either method can handle a node.
bool Builder::processNode(Pending& node, std::string& error)
{
    const std::int32_t R = opt_.gridResolution;
    const std::uint64_t batchRecs = std::max<std::uint64_t>(4096, opt_.batchPoints);

    RecList records = std::move(node.records);
    if (node.file.empty()) {
        queuedBytes_ -= std::min<std::uint64_t>(queuedBytes_, records.size() * kRecBytes);
    }

    OctNode rec = startNodeRecord(node);

    // Visits the node's records in order, from memory or from its temporary file in batches (larger ones for a
    // split, so that each batch is worth sharing out among the cores).
    platform::File in;
    std::uint64_t fromFile = 0;
    auto visitBatches = [&](std::uint64_t readRecs, auto&& eachBatch) -> bool {
        if (node.file.empty()) {
            eachBatch(records.data(), std::uint64_t(records.size()));
            return true;
        }
        std::string why;
        // An open file means the records were visited before; a second visit is refused, since
        // fromFile would already stand at the end.
        if (in.isOpen() || !in.open(node.file, platform::FileMode::Read, why)) return false;
        // The next batch is read while this one is split.
        auto readBatch = [&](RecList& into, std::uint64_t at) {
            into.resize(readRecs);
            const std::uint64_t want = std::min(readRecs, node.count - at);
            std::size_t bytes = 0;
            std::string readWhy;
            in.readSomeAt(at * kRecBytes, into.data(), static_cast<std::size_t>(want * kRecBytes), bytes, readWhy);
            return static_cast<std::uint64_t>(bytes) / kRecBytes;
        };
        // The two buffers alternate: while batch 0 is split from the first, batch 1 is read into
        // the second, then they change places. Reading into the buffer being split would overwrite
        // its records.
        int current = 0;
        std::uint64_t got = readBatch(readAhead_[current], fromFile);
        while (fromFile < node.count) {
            const std::uint64_t want = std::min(readRecs, node.count - fromFile);
            std::future<std::uint64_t> next;
            // Reads ahead only after a full batch with more to come. After a short one no read is
            // started, and the loop returns false once the records obtained have been handed over.
            if (got == want && fromFile + got < node.count) {
                refuseThreadStartIfArmed();  // a refused read-ahead fails the build with its reason
                // std::ref is needed because std::async copies its arguments, and the records
                // would land in a copy. If the split throws, the future's destructor waits for the
                // read, so the buffer and file are not left in use.
                next = std::async(std::launch::async, readBatch, std::ref(readAhead_[1 - current]), fromFile + got);
            }
            eachBatch(readAhead_[current].data(), got);
            fromFile += got;
            if (got < want) return false;
            if (!next.valid()) break;
            // Also rethrows an exception from the reading thread, such as a failed allocation when
            // the buffer is resized.
            got = next.get();
            current = 1 - current;
        }
        return true;
    };
    auto visit = [&](auto&& each) -> bool {
        return visitBatches(batchRecs, [&](const WorkRec* recs, std::uint64_t n) {
            for (std::uint64_t i = 0; i < n; ++i) each(recs[i]);
        });
    };
    const std::string tempReadFailure = "cannot read temp file: " + utf8Of(node.file);

    const bool split = node.level < opt_.maxLevel && node.count > opt_.maxPointsPerNode;
    if (split) {
        const float scale = float(R) / node.edge;
        const float centre[3] = {node.min[0] + node.edge * 0.5f, node.min[1] + node.edge * 0.5f,
                                 node.min[2] + node.edge * 0.5f};
        // Bytes of the child lists held during this split. They join queuedBytes_ only at the end,
        // so until then the budget test adds the two.
        std::uint64_t perSplitBytes = 0;
        RecList& own = ownScratch_;  // written out below; its buffer serves the next split again
        own.clear();
        RecList child[8];
        for (RecList& list : child) makeRoom(list, node.count);
        std::uint64_t childCount[8] = {};
        BuildFile childFile[8];
        bool failed = false;
        std::uint64_t visited = 0;
        auto cellOf = [&](float v, float m) {
            int c = static_cast<int>((v - m) * scale);
            return std::clamp(c, 0, R - 1);
        };
        auto writeList = [&](int o) {
            if (!childFile[o].write(child[o].data(), child[o].size() * kRecBytes)) {
                error = "cannot write temp file: " + utf8Of(childFile[o].path()) + " (disk full?)";
                failed = true;
            }
            child[o].clear();
        };
        bool ok = true;
        {
          // Cells and octants of a batch on all cores, then each record to its list.
          const std::uint64_t splitRecs =
              std::max(batchRecs, std::min<std::uint64_t>(1u << 20, budget_ / (16 * kRecBytes)));
          // A budget of 268,435,456 bytes allows 268,435,456 / (16 * 21) = 798,915 records a
          // batch, unless batchRecs is larger. Records already in memory come as one batch of any
          // size.
          ok = visitBatches(splitRecs, [&](const WorkRec* recs, std::uint64_t m) {
            if (splitCells_.size() < m) splitCells_.resize(m);
            if (splitTargets_.size() < m) splitTargets_.resize(m);
            std::uint32_t* const cells = splitCells_.data();
            std::uint8_t* const octants = splitTargets_.data();
            parallelFor(m, parallelWorkerCount(m), [&](std::uint64_t, std::uint64_t b, std::uint64_t e) {
                for (std::uint64_t i = b; i < e; ++i) {
                    const WorkRec& r = recs[i];
                    cells[i] = static_cast<std::uint32_t>(
                        (std::uint64_t(cellOf(r.x, node.min[0])) * R + cellOf(r.y, node.min[1])) * R +
                        cellOf(r.z, node.min[2]));
                    octants[i] = static_cast<std::uint8_t>(octantOf(r.x, r.y, r.z, centre));
                }
            });
            // visitBatches does not look at failed, so after an error the remaining batches still
            // arrive and are passed over here.
            if (failed) return;
            // The first record of each cell in order stays in the node: a quick pass over the cells alone.
            for (std::uint64_t i = 0; i < m; ++i)
                if (firstOfCell(cells[i])) octants[i] = 8;
            // The records go to the ends of their lists on all cores, each chunk at offsets counted first, so
            // every list keeps the order of one pass.
            const std::uint64_t T = parallelWorkerCount(m);
            // Holds each chunk's count per list at first, then is turned in place into the
            // position where that chunk starts writing.
            std::vector<std::array<std::uint64_t, 9>> at(T);
            // Counted in a local and written once: the chunks' counts share cache lines.
            parallelFor(m, T, [&](std::uint64_t k, std::uint64_t b, std::uint64_t e) {
                std::array<std::uint64_t, 9> own{};
                for (std::uint64_t i = b; i < e; ++i) ++own[octants[i]];
                at[k] = own;
            });
            RecList* lists[9];
            std::uint64_t added[9] = {};
            for (int o = 0; o < 9; ++o) {
                lists[o] = o == 8 ? &own : &child[o];
                std::uint64_t start = lists[o]->size();
                // For a list of 100 records and two chunks adding 30 and 20, the chunks start at
                // 100 and 130 and the list grows to 150. The ranges do not overlap, so the threads
                // need no lock.
                for (std::uint64_t k = 0; k < T; ++k) {
                    const std::uint64_t c = at[k][o];
                    at[k][o] = start;
                    start += c;
                    added[o] += c;
                }
                // Growing may move the buffer, so all lists get their final size before any thread
                // writes. The new records are uninitialised until the next pass fills them.
                lists[o]->resize(start);
            }
            // Must divide the batch exactly as the counting pass did, with the same m and T, or
            // chunks would write outside the ranges counted for them.
            parallelFor(m, T, [&](std::uint64_t k, std::uint64_t b, std::uint64_t e) {
                std::array<std::uint64_t, 9> pos = at[k];
                for (std::uint64_t i = b; i < e; ++i) (*lists[octants[i]])[pos[octants[i]]++] = recs[i];
            });
            const std::uint64_t before = visited;
            visited += m;
            // Reports when a multiple of 4,194,304 is crossed: going from 4,000,000 to 5,000,000
            // records does, going on to 6,000,000 does not.
            if (visited / kSplitProgressEvery != before / kSplitProgressEvery)
                reportTree(node.level, levelProcessed_ + visited);
            // A child goes to its temporary file once its list is large and the records held pass the budget;
            // the children's files are written at once.
            std::vector<int> due;
            for (int o = 0; o < 8 && !failed; ++o) {
                childCount[o] += added[o];
                if (childFile[o].isOpen()) {
                    if (child[o].size() >= kChildFlush) due.push_back(o);
                } else {
                    perSplitBytes += added[o] * kRecBytes;
                    if (child[o].size() >= kChildFlush && queuedBytes_ + perSplitBytes > budget_) {
                        // The whole list is about to be written, so it leaves the count. Records
                        // added to this child later are not counted, as its file is open by then.
                        perSplitBytes -= child[o].size() * kRecBytes;
                        if (!openTemp(childFile[o], node.id * 8 + o, error)) {
                            failed = true;
                            return;
                        }
                        due.push_back(o);
                    }
                }
            }
            // One message per child, so the writing threads share no string. The lowest failing
            // octant's message is the one kept.
            std::string dueError[8];
            parallelForEach(due.size(), [&](std::uint64_t i) {
                const int o = due[i];
                if (!childFile[o].write(child[o].data(), child[o].size() * kRecBytes))
                    dueError[o] = "cannot write temp file: " + utf8Of(childFile[o].path()) + " (disk full?)";
                child[o].clear();
            });
            for (int o : due)
                if (!dueError[o].empty() && !failed) {
                    error = dueError[o];
                    failed = true;
                }
          });
        }
        // Done before the error checks, so the shared set is zero again for the next node on the
        // failing paths too.
        for (std::uint32_t b : setBits_) bits_[b >> 6] &= ~(std::uint64_t(1) << (b & 63));
        setBits_.clear();
        if (failed) return false;
        if (!ok) {
            error = tempReadFailure;
            return false;
        }
        records.clear();
        records.shrink_to_fit();

        bool spilledChild[8] = {};
        for (int o = 0; o < 8; ++o) {
            if (childCount[o] == 0) continue;
            const std::uint64_t bytes = child[o].size() * kRecBytes;
            // Children are placed in octant order, each seeing the bytes of those kept before it.
            // With room for 10 MB and children of 6, 6 and 3 MB, the first stays in memory, the
            // second goes to a file, and the third still fits.
            if (childFile[o].isOpen() || queuedBytes_ + bytes > budget_) {
                if (!childFile[o].isOpen() && !openTemp(childFile[o], node.id * 8 + o, error)) return false;
                if (!child[o].empty()) writeList(o);
                if (failed) return false;
                spilledChild[o] = true;
                child[o] = RecList();
            } else {
                queuedBytes_ += bytes;
            }
            if (!childFile[o].close()) {
                error = "cannot write temp file: " + utf8Of(childFile[o].path()) + " (disk full?)";
                return false;
            }
        }
        if (!writeOwn(own.data(), own.size(), error)) return false;
        rec.count = static_cast<std::uint32_t>(own.size());
        if (own.capacity() * kRecBytes > budget_ / 8) own = RecList();  // not held past the budget's share
        queueChildren(rec, node, childCount, [&](Pending& c, int o) {
            if (spilledChild[o])
                c.file = childFile[o].path();
            else
                c.records = std::move(child[o]);
        });
    } else {
        std::uint64_t written = 0;
        if (node.file.empty()) {
            if (!writeOwn(records.data(), records.size(), error)) return false;
            written = records.size();
        } else {
            bool failed = false;
            RecList pending;
            pending.reserve(std::min<std::uint64_t>(node.count, 65536));
            // Gathers single records into blocks of 65536 so that writeOwn is not called for each
            // one. What is left over is written after the visit, once both kinds of failure are
            // ruled out.
            const bool ok = visit([&](const WorkRec& r) {
                if (failed) return;
                pending.push_back(r);
                if (pending.size() >= 65536) {
                    if (!writeOwn(pending.data(), pending.size(), error)) failed = true;
                    written += pending.size();
                    pending.clear();
                }
            });
            if (failed) return false;
            if (!ok) {
                error = tempReadFailure;
                return false;
            }
            if (!writeOwn(pending.data(), pending.size(), error)) return false;
            written += pending.size();
        }
        if (written > 0xFFFFFFFFull) {
            error = "cannot build the octree of " + input_ + ": one node would hold more than 4,294,967,295 points";
            return false;
        }
        rec.count = static_cast<std::uint32_t>(written);
    }

    commitNode(rec, node);
    // The input file goes only after the node is committed; the error returns above leave it in
    // place.
    if (!node.file.empty()) {
        in.close();
        std::error_code ec;
        fs::remove(node.file, ec);
    }
    return true;
}

}  // namespace zelt::octree_build
