// A build whose records pass its budget, in chunks. A count of the source's points on a coarse grid picks the
// top of the tree: the nodes with more points than a chunk holds. The source then streams by once, in order;
// each record takes its way down the top nodes (the first record of a cell stays in the node, as in every
// split) and ends in its top node's own file or in the file of the chunk below, so every node gets the records,
// in the order, that a level-by-level pass would give it. The chunks are then built in memory one after the
// other, in the order of a walk down the tree; the points of each level go to files of their own, joined in
// level order at the end, which gives the files of the level-by-level build.
#include <algorithm>
#include <array>
#include <atomic>

#include "cloud/octree/octree_build_builder.h"
#include "platform/file.h"
#include "platform/utf8_path.h"

namespace zelt::octree_build {

namespace {

// The counting grid: 64 cells along each axis of the root cube, so that each worker's counts stay in its cache.
constexpr int kCountLevels = 6;

}  // namespace

Builder::Chunked Builder::buildInChunks(LasReader& reader, float rootEdge, std::string& error)
{
    const std::uint64_t hook = octreeBuildHooks().chunkRecords;
    // Two level buffers, the split scratch and the pieces on their way take about 64 bytes a record.
    const std::uint64_t limit = hook ? hook : budget_ / 64;
    if (!hook && limit < 65536) return Chunked::Unfit;
    if (!planChunks(reader, rootEdge, limit)) {
        units_.clear();
        return Chunked::Unfit;
    }
    chunked_ = true;
    spilled_ = true;
    if (!distributeToChunks(reader, error)) return Chunked::Failed;
    // A top node must be one that splits, and a chunk must fit: the counting grid can only be near.
    bool fits = true;
    for (std::size_t u = units_.size(); u-- > 0;) {
        ChunkUnit& unit = units_[u];
        if (!unit.top) {
            fits = fits && unit.cube.count <= 2 * limit;
            continue;
        }
        unit.cube.count = unit.own;
        for (std::int32_t c : unit.child) unit.cube.count += units_[c].cube.count;
        fits = fits && unit.cube.count > opt_.maxPointsPerNode;
    }
    if (!fits) {
        for (ChunkUnit& unit : units_) unit.file.close();
        units_.clear();
        chunked_ = false;
        std::error_code ec;
        fs::remove_all(tmp_, ec);
        fs::create_directories(tmp_, ec);
        return Chunked::Unfit;
    }
    if (!openPointFiles(error)) return Chunked::Failed;
    if (!buildChunks(error) || !joinLevelFiles(error)) return Chunked::Failed;
    // The nodes in level order, each level's in the order of the walk, at their places in the joined files.
    std::stable_sort(nodes_.begin(), nodes_.end(), [](const OctNode& a, const OctNode& b) { return a.level < b.level; });
    std::uint64_t at = 0;
    for (OctNode& n : nodes_) {
        n.byteOffset = at * kPointStride;
        at += n.count;
    }
    return Chunked::Built;
}

// Counts the points on the grid, then takes the root and every node with more points than `limit` as top
// nodes, down to the grid's level. False when a cell of the grid holds more than a chunk or the top nodes'
// cell sets would not fit a quarter of the budget.
bool Builder::planChunks(LasReader& reader, float rootEdge, std::uint64_t limit)
{
    const int G = std::min(opt_.maxLevel, kCountLevels);
    const std::uint64_t S = std::uint64_t(1) << G;
    // Each worker counts its share of a round in a grid of its own.
    const std::uint64_t cells = S * S * S;
    const std::uint64_t T = parallelWorkerCount(sourceCount_);
    std::vector<std::vector<std::uint32_t>> grids(T);
    {
        const float toCell = float(S) / rootEdge;
        RecList round;
        const bool normals = hasNormals_;
        hasNormals_ = false;  // only the positions are needed to count
        positionsOnly_ = true;
        std::uint64_t converted = 0;
        convertRounds(
            reader, std::max<std::uint64_t>(65536, budget_ / (8 * kRecBytes)), 0.15f, 0.22f,
            [&](std::uint64_t, std::uint64_t n) {
                if (round.size() < n) round.resize(n);
                return round.data();
            },
            [&](std::uint64_t, std::uint64_t got) {
                parallelFor(got, std::min(T, parallelWorkerCount(got)), [&](std::uint64_t k, std::uint64_t b, std::uint64_t e) {
                    auto cellOf = [&](float v) {
                        return std::uint64_t(std::clamp(static_cast<std::int64_t>(v * toCell), std::int64_t(0),
                                                        std::int64_t(S - 1)));
                    };
                    std::vector<std::uint32_t>& grid = grids[k];
                    if (grid.empty()) grid.assign(cells, 0);
                    for (std::uint64_t i = b; i < e; ++i) {
                        const WorkRec& r = round[i];
                        ++grid[(cellOf(r.x) * S + cellOf(r.y)) * S + cellOf(r.z)];
                    }
                });
                return true;
            },
            converted);
        hasNormals_ = normals;
        positionsOnly_ = false;
        convertWarning_.clear();  // the pass that distributes the records says it again
    }
    // Counts of every level's cubes, from the grid's up to the root's.
    std::vector<std::vector<std::uint64_t>> counts(G + 1);
    counts[G].assign(cells, 0);
    parallelFor(cells, T, [&](std::uint64_t, std::uint64_t b, std::uint64_t e) {
        for (const std::vector<std::uint32_t>& grid : grids)
            if (!grid.empty())
                for (std::uint64_t i = b; i < e; ++i) counts[G][i] += grid[i];
    });
    grids.clear();
    for (int l = G - 1; l >= 0; --l) {
        const std::uint64_t s = std::uint64_t(1) << l;
        counts[l].assign(s * s * s, 0);
        for (std::uint64_t x = 0; x < 2 * s; ++x)
            for (std::uint64_t y = 0; y < 2 * s; ++y)
                for (std::uint64_t z = 0; z < 2 * s; ++z)
                    counts[l][((x / 2) * s + y / 2) * s + z / 2] += counts[l + 1][(x * 2 * s + y) * 2 * s + z];
    }
    const std::uint64_t words = bits_.size();
    const std::uint64_t room = octreeBuildHooks().chunkRecords ? ~std::uint64_t(0) : budget_ / 4;
    std::uint64_t topBytes = 0;
    units_.clear();
    topsByLevel_.assign(G + 1, {});
    // Each node before its children: the walk's order.
    struct Step {
        int level;
        std::uint64_t x, y, z;
        Pending cube;
    };
    auto plan = [&](auto&& self, const Step& at) -> bool {
        const std::uint64_t s = std::uint64_t(1) << at.level;
        const std::size_t index = units_.size();
        units_.emplace_back();
        ChunkUnit& unit = units_.back();
        unit.cube = at.cube;
        unit.cube.count = 0;
        unit.raw = counts[at.level][(at.x * s + at.y) * s + at.z];
        if (unit.raw <= limit) return true;
        if (at.level >= G) return false;
        topBytes += words * 8;
        if (topBytes > room) return false;
        unit.top = true;
        topsByLevel_[at.level].push_back(index);
        for (int o = 0; o < 8; ++o) {
            units_[index].child[o] = static_cast<std::int32_t>(units_.size());
            const Step next{at.level + 1, 2 * at.x + (o & 1), 2 * at.y + ((o >> 1) & 1), 2 * at.z + ((o >> 2) & 1),
                            childCube(units_[index].cube, o)};
            if (!self(self, next)) return false;
        }
        return true;
    };
    Pending root;
    root.edge = rootEdge;
    if (!plan(plan, Step{0, 0, 0, 0, root})) return false;
    for (ChunkUnit& unit : units_)
        if (unit.top) unit.bits.assign(words, 0);
    return true;
}

// One top node's batch of records, in order: its own stay with it, the others go to the child they fall in (the
// next batch of a top node, or a chunk's records); then its own and its chunks' records go to their files.
void Builder::routeBatch(const WorkRec* recs, std::uint64_t n, std::size_t index, int next)
{
    ChunkUnit& unit = units_[index];
    const Pending& node = unit.cube;
    const std::int32_t R = opt_.gridResolution;
    const float scale = float(R) / node.edge;
    const float centre[3] = {node.min[0] + node.edge * 0.5f, node.min[1] + node.edge * 0.5f,
                             node.min[2] + node.edge * 0.5f};
    auto cellOf = [&](float v, float m) { return std::clamp(static_cast<int>((v - m) * scale), 0, R - 1); };
    auto cellAt = [&](const WorkRec& r) {
        return static_cast<std::uint32_t>(
            (std::uint64_t(cellOf(r.x, node.min[0])) * R + cellOf(r.y, node.min[1])) * R + cellOf(r.z, node.min[2]));
    };
    RecList* to[8];
    for (int o = 0; o < 8; ++o) {
        ChunkUnit& child = units_[unit.child[o]];
        to[o] = child.top ? &child.input[next] : &child.output;
    }
    std::uint64_t* const bits = unit.bits.data();
    // Only the cells taken go in order: the cells and octants are found first (a long batch's on all cores), so
    // that the pass in order can fetch the words of the cells ahead of it.
    unit.cells.resize(n);
    unit.octants.resize(n);
    std::uint32_t* const cells = unit.cells.data();
    std::uint8_t* const octants = unit.octants.data();
    parallelFor(n, parallelWorkerCount(n), [&](std::uint64_t, std::uint64_t b, std::uint64_t e) {
        for (std::uint64_t j = b; j < e; ++j) {
            cells[j] = cellAt(recs[j]);
            octants[j] = static_cast<std::uint8_t>(octantOf(recs[j].x, recs[j].y, recs[j].z, centre));
        }
    });
    constexpr std::uint64_t kAhead = 64;
    for (std::uint64_t j = 0; j < n; ++j) {
        if (j + kAhead < n) __builtin_prefetch(bits + (cells[j + kAhead] >> 6));
        const std::uint32_t bit = cells[j];
        std::uint64_t& word = bits[bit >> 6];
        const std::uint64_t mask = std::uint64_t(1) << (bit & 63);
        if (!(word & mask)) {
            word |= mask;
            octants[j] = 8;
        }
    }
    // Then every record to its list, each chunk of the batch at offsets counted first.
    RecList* lists[9];
    for (int o = 0; o < 8; ++o) lists[o] = to[o];
    lists[8] = &unit.output;
    const std::uint64_t T = parallelWorkerCount(n);
    std::vector<std::array<std::uint64_t, 9>> at(T);
    // Counted in a local and written once: the chunks' counts share cache lines.
    parallelFor(n, T, [&](std::uint64_t k, std::uint64_t b, std::uint64_t e) {
        std::array<std::uint64_t, 9> own{};
        for (std::uint64_t j = b; j < e; ++j) ++own[octants[j]];
        at[k] = own;
    });
    for (int o = 0; o < 9; ++o) {
        std::uint64_t start = lists[o]->size();
        for (std::uint64_t k = 0; k < T; ++k) {
            const std::uint64_t c = at[k][o];
            at[k][o] = start;
            start += c;
        }
        lists[o]->resize(start);
    }
    parallelFor(n, T, [&](std::uint64_t k, std::uint64_t b, std::uint64_t e) {
        std::array<std::uint64_t, 9> pos = at[k];
        for (std::uint64_t j = b; j < e; ++j) (*lists[octants[j]])[pos[octants[j]]++] = recs[j];
    });
    appendToFile(unit);
    for (std::int32_t c : unit.child)
        if (!units_[c].top) appendToFile(units_[c]);
}

void Builder::appendToFile(ChunkUnit& unit)
{
    const std::uint64_t n = unit.output.size();
    if (n == 0 || !unit.error.empty()) return;
    if (!unit.file.isOpen()) {
        const fs::path path = tmp_ / (std::to_string(unit.cube.id) + (unit.top ? ".own.bin" : ".bin"));
        if (!unit.file.open(path)) {
            unit.error = "cannot write temp file: " + utf8Of(path);
            return;
        }
    }
    if (!unit.file.write(unit.output.data(), n * kRecBytes))
        unit.error = "cannot write temp file: " + utf8Of(unit.file.path()) + " (disk full?)";
    if (unit.top) unit.own += n;
    else unit.cube.count += n;
    unit.output.clear();
}

// The source in rounds, in order, through the top nodes as a pipeline: while the root takes a round, the nodes
// of level 1 take the batches it made of the round before, and so on down, so that every top node takes its
// batches in order and the nodes of one step work side by side.
bool Builder::distributeToChunks(LasReader& reader, std::string& error)
{
    RecList round;
    const std::size_t levels = topsByLevel_.size();
    std::vector<std::size_t> tops;
    for (const std::vector<std::size_t>& level : topsByLevel_) tops.insert(tops.end(), level.begin(), level.end());
    std::uint64_t step = 0;
    auto runStep = [&](const WorkRec* recs, std::uint64_t n) {
        const int in = int(step & 1), next = 1 - in;
        parallelForEach(tops.size(), [&](std::uint64_t t) {
            ChunkUnit& unit = units_[tops[t]];
            if (unit.cube.level == 0) {
                if (n > 0) routeBatch(recs, n, tops[t], next);
            } else {
                routeBatch(unit.input[in].data(), unit.input[in].size(), tops[t], next);
                unit.input[in].clear();
            }
        });
        ++step;
        for (const ChunkUnit& unit : units_)
            if (!unit.error.empty()) {
                error = unit.error;
                return false;
            }
        return true;
    };
    std::uint64_t converted = 0;
    const bool ok = convertRounds(
        reader, std::clamp<std::uint64_t>(budget_ / (16 * kRecBytes), 65536, 1u << 20), 0.22f, 0.35f,
        [&](std::uint64_t, std::uint64_t n) {
            if (round.size() < n) round.resize(n);
            return round.data();
        },
        [&](std::uint64_t, std::uint64_t got) { return runStep(round.data(), got); }, converted);
    if (!ok) {
        if (error.empty()) error = "cannot read " + input_;
        return false;
    }
    // The batches still on their way down.
    for (std::size_t l = 1; l < levels; ++l)
        if (!runStep(nullptr, 0)) return false;
    for (ChunkUnit& unit : units_) {
        for (RecList& list : unit.input) RecList().swap(list);
        RecList().swap(unit.output);
        if (unit.file.isOpen() && !unit.file.close()) {
            error = "cannot write temp file: " + utf8Of(unit.file.path()) + " (disk full?)";
            return false;
        }
    }
    if (converted == 0) {
        error = "no points in input: " + input_;
        if (!reader.warning().empty()) error += " (" + reader.warning() + ")";
        return false;
    }
    return true;
}

// The units in the order of the walk: a top node writes its own records, a chunk is built in memory.
bool Builder::buildChunks(std::string& error)
{
    std::uint64_t largest = 0;
    for (const ChunkUnit& unit : units_)
        if (!unit.top) largest = std::max(largest, unit.cube.count);
    // Uninitialised and kept from one chunk to the next: each page is faulted in once.
    levels_[0].resize(largest);
    levels_[1].resize(largest);
    neverSpills_ = true;
    // A unit's file in batches (into place, on all cores, when `into` is given), removed once read.
    RecList batch;
    auto readUnit = [&](ChunkUnit& unit, std::uint64_t n, WorkRec* into, auto&& take) {
        platform::File in;
        std::string why;
        const fs::path path = unit.file.path();
        bool ok = in.open(path, platform::FileMode::Read, why);
        if (ok && into) {
            // Into place: each worker reads its own range of the file.
            std::atomic<bool> failed{false};
            parallelFor(n, parallelWorkerCount(n), [&](std::uint64_t, std::uint64_t b, std::uint64_t e) {
                std::string whyNot;
                for (std::uint64_t at = b; at < e && !failed;) {
                    const std::uint64_t m = std::min<std::uint64_t>(e - at, 1u << 16);
                    if (!in.readAt(at * kRecBytes, into + at, m * kRecBytes, whyNot)) failed = true;
                    at += m;
                }
            });
            if (failed) error = "cannot read temp file: " + utf8Of(path);
            ok = !failed && take(into, n);
        }
        for (std::uint64_t at = 0; ok && !into && at < n;) {
            const std::uint64_t m = std::min<std::uint64_t>(n - at, 1u << 20);
            if (batch.size() < m) batch.resize(m);
            WorkRec* const to = batch.data();
            ok = in.readAt(at * kRecBytes, to, m * kRecBytes, why);
            if (!ok) error = "cannot read temp file: " + utf8Of(path);
            ok = ok && take(to, m);
            at += m;
        }
        if (!in.isOpen()) error = "cannot read temp file: " + utf8Of(path);
        in.close();
        std::error_code ec;
        fs::remove(path, ec);
        return ok;
    };
    for (ChunkUnit& unit : units_) {
        if (unit.top) {
            OctNode rec = startNodeRecord(unit.cube);
            if (unit.own > 0 && !readUnit(unit, unit.own, nullptr, [&](const WorkRec* recs, std::uint64_t n) {
                    return writeOwn(recs, n, error);
                }))
                return false;
            if (unit.own > 0xFFFFFFFFull) {
                error = "cannot build the octree of " + input_ + ": one node would hold more than 4,294,967,295 points";
                return false;
            }
            rec.count = static_cast<std::uint32_t>(unit.own);
            for (int o = 0; o < 8; ++o)
                if (units_[unit.child[o]].cube.count > 0) rec.childMask |= std::uint8_t(1u << o);
            commitNode(rec, unit.cube);
            continue;
        }
        if (unit.cube.count == 0) continue;
        Pending chunk = unit.cube;
        chunk.at = 0;
        if (!readUnit(unit, chunk.count, levels_[chunk.level & 1].data(), [](const WorkRec*, std::uint64_t) { return true; }))
            return false;
        queue_.push_back(std::move(chunk));
        if (!buildInMemory(error)) return false;
        // The next chunk takes the level buffers the staged records lie in.
        if (!flushOwn(error)) return false;
    }
    RecList().swap(batch);
    if (!flushOwn(error) || !finishWrites(error)) return false;
    RecList().swap(levels_[0]);
    RecList().swap(levels_[1]);
    return true;
}

// The level files one after the other into the point files, each kind on a thread of its own.
bool Builder::joinLevelFiles(std::string& error)
{
    struct Kind {
        BuildFile LevelFiles::*level;
        BuildFile* out;
        const char* name;
        std::string error;
    };
    std::vector<Kind> kinds = {{&LevelFiles::points, &points_, "points.bin", {}},
                               {&LevelFiles::classes, &classes_, "class.bin", {}}};
    if (hasNormals_) kinds.push_back({&LevelFiles::normals, &normals_, "normals.bin", {}});
    for (LevelFiles& level : levelFiles_)
        for (Kind& kind : kinds) {
            BuildFile& file = level.*kind.level;
            if (file.isOpen() && !file.close()) {
                error = "cannot write temp file: " + utf8Of(file.path()) + " (disk full?)";
                return false;
            }
        }
    parallelForEach(kinds.size(), [&](std::uint64_t k) {
        Kind& kind = kinds[k];
        for (LevelFiles& level : levelFiles_) {
            const fs::path path = (level.*kind.level).path();
            if (path.empty()) continue;
            platform::File in;
            std::string why;
            std::uint64_t size = 0;
            if (!in.open(path, platform::FileMode::Read, why) || !in.size(size, why)) {
                kind.error = "cannot read temp file: " + utf8Of(path);
                return;
            }
            if (!kind.out->appendFrom(in, size)) {
                kind.error = writeFailure(kind.name);
                return;
            }
            in.close();
            std::error_code ec;
            fs::remove(path, ec);
        }
    });
    for (const Kind& kind : kinds)
        if (!kind.error.empty()) {
            error = kind.error;
            return false;
        }
    return true;
}

}  // namespace zelt::octree_build
