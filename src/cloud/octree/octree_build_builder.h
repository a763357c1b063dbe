#pragma once
// The octree build's state and stages: bounds and conversion (octree_build_convert.cpp), the conversion that
// makes the root's split on the way (octree_build_root.cpp), splits of nodes held in memory
// (octree_build_memory.cpp), a build past its budget in subtrees built in memory one after the other
// (octree_build_chunks.cpp), splits of a build that spills to temporary files level by level
// (octree_build_spill.cpp), the point files and the tree's records (octree_build_output.cpp), and the run that
// takes them in turn (octree_builder.cpp).
#include <algorithm>
#include <atomic>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include <tbb/enumerable_thread_specific.h>

#include "cloud/formats/las_reader.h"
#include "cloud/octree/octree_build_files.h"
#include "cloud/octree/octree_build_records.h"
#include "cloud/octree/octree_builder.h"
#include "cloud/octree/octree_format.h"
#include "core/parallel.h"
#include "core/progress.h"
#include "platform/utf8_path.h"

namespace zelt::octree_build {

class Builder {
public:
    Builder(const std::string& input, const std::string& output, const OctreeBuildOptions& options,
            const ProgressFn& progress)
        : input_(input), outputText_(output), out_(pathFromUtf8(output)), opt_(options), progress_(progress)
    {
    }

    bool run(OctreeBuildStats* stats, std::string& error);
    void cleanUpFailedBuild();

private:
    bool fail(std::string& error, const std::string& text)
    {
        error = text;
        cleanUpFailedBuild();
        return false;
    }
    std::string writeFailure(const char* name) const
    {
        return std::string("cannot write ") + name + " in " + outputText_ + " (disk full?)";
    }
    struct Bounds;
    void scanBounds(LasReader& reader, std::uint64_t batchSize);
    bool scanBoundsInParallel(const LasReader& reader);
    // The intensity range mapped onto alpha (idelta_ and the table makeRecord reads), from the bounds pass's range.
    void mapIntensities();
    void makeRecord(const LasPoint& p, const std::uint8_t* normal, WorkRec& r) const;
    void placeRecord(const LasPoint& p, WorkRec& r) const
    {
        r.x = static_cast<float>(p.x - bmin_[0]);
        r.y = static_cast<float>(p.y - bmin_[1]);
        r.z = static_cast<float>(p.z - bmin_[2]);
    }
    void openNormals();
    bool readNormals(std::uint64_t at, std::uint64_t n, std::vector<std::uint8_t>& nrm);
    bool convertRounds(LasReader& reader, std::uint64_t roundRecs, float from, float to,
                       const std::function<WorkRec*(std::uint64_t start, std::uint64_t n)>& place,
                       const std::function<bool(std::uint64_t start, std::uint64_t got)>& take,
                       std::uint64_t& converted);
    bool convert(LasReader& reader, float rootEdge, std::string& error);
    bool convertSplittingRoot(const LasReader& reader, float rootEdge);
    bool openPointFiles(std::string& error);
    bool buildLevelByLevel(LasReader& reader, float rootEdge, std::string& error);
    // A build past its budget in chunks; Chunked::Unfit when the cloud does not divide into chunks that fit.
    enum class Chunked { Built, Unfit, Failed };
    Chunked buildInChunks(LasReader& reader, float rootEdge, std::string& error);
    bool planChunks(LasReader& reader, float rootEdge, std::uint64_t limit);
    bool distributeToChunks(LasReader& reader, std::string& error);
    struct ChunkUnit;
    void routeBatch(const WorkRec* recs, std::uint64_t n, std::size_t unit, int next);
    void appendToFile(ChunkUnit& unit);
    bool buildChunks(std::string& error);
    bool joinLevelFiles(std::string& error);
    bool processNode(Pending& node, std::string& error);
    // The node's record at the end of the points written so far; the tree progress starts over at a new level.
    OctNode startNodeRecord(const Pending& node);
    // Splitting several nodes of a spilling build at once.
    struct SpillScratch {
        std::vector<std::uint64_t> bits;
        std::vector<std::uint32_t> setBits;
        RecList batch;
    };
    struct SpillResult {
        bool split = false;
        bool failed = false;
        bool anyFile = false;
        std::string error;
        RecList own;             // the node's own records, unless they went to ownFile
        fs::path ownFile;
        std::uint64_t ownHeld = 0;  // bytes of own counted in the budget
        RecList child[8];        // kept lists
        fs::path childFile[8];   // or the files they went to
        std::uint64_t childCount[8] = {};
        std::uint64_t childHeld[8] = {};
    };
    bool splitsBesideOthers(const Pending& node) const
    {
        if (node.level < opt_.maxLevel && node.count > opt_.maxPointsPerNode) return node.count <= (1u << 23);
        return node.file.empty() || node.count <= (1u << 20);
    }
    bool processSpilledNodes(std::string& error);
    void splitSpilled(Pending& node, SpillScratch& s, SpillResult& out);
    bool commitSpilled(const Pending& node, SpillResult& result, std::string& error);
    // Room for a list of up to n records: large ones get it as untouched pages, so that a list never grows by
    // copying and only what is filled costs memory.
    static void makeRoom(RecList& list, std::uint64_t n)
    {
        if (n * kRecBytes >= UninitialisedAllocator<WorkRec>::kPagesFrom) list.reserve(n);
    }
    // A list grown to at least n elements, its contents dropped: a large one on pages of its own, faulted in small
    // pages like the level buffers (smallPagesForLevels).
    template <class List>
    static void growInSmallPages(List& list, std::uint64_t n)
    {
        if (list.size() >= n) return;
        List().swap(list);
        list.resize(n);
        platform::useSmallPages(list.data(), list.capacity() * sizeof(list[0]));
    }
    bool writeOwn(const WorkRec* recs, std::uint64_t n, std::string& error);
    // Records to be written in this order, kept where they lie until flushOwn writes them.
    void stageOwn(const WorkRec* recs, std::uint64_t n)
    {
        if (n == 0) return;
        staged_.push_back({recs, n, ownLevel_});
        stagedCount_ += n;
    }
    bool flushOwn(std::string& error);
    bool flushRun(std::size_t first, std::size_t last, std::string& error);
    bool writePiece(const OutputPiece& piece, std::string& error);
    // Waits for the writing thread; false with its sentence when a write failed.
    bool finishWrites(std::string& error)
    {
        if (writer_.drain()) return true;
        error = writer_.error();
        return false;
    }
    // Where a node held in memory put its records: its own first, then each octant's, at the node's place.
    struct NodeSplit {
        bool split = false;
        std::uint64_t own = 0;
        std::uint64_t child[8] = {};
    };
    // A node split in memory, waiting for its turn to go into the tree: its own records lie at `own`.
    struct BuiltNode {
        OctNode rec;
        const WorkRec* own = nullptr;
        std::uint64_t ownCount = 0;
        std::uint64_t records = 0;  // that reached it
    };
    bool buildInMemory(std::string& error);
    void reserveKeptPoints(std::uint64_t total);
    std::uint8_t* splitTargetRoom(std::uint64_t n);
    // The kept points' reserved room, untouched until the points are written, for `bytes` of scratch where it
    // holds them; null where it does not (or the build keeps no points).
    void* keptPointsRoom(std::uint64_t bytes) const;
    // The root's split when the conversion made it (convertSplittingRoot): its records already lie where the
    // split puts them, in the second level buffer.
    NodeSplit rootSplit_;
    bool rootSplitByConversion_ = false;
    void recordInMemory(const Pending& node, const NodeSplit& split, const WorkRec* own, std::vector<BuiltNode>& built,
                        std::vector<Pending>& children);
    void splitInMemory(const Pending& node, const WorkRec* records, WorkRec* dest, bool releaseSource,
                       std::vector<std::uint64_t>& bits,
                       std::vector<std::uint8_t, UninitialisedAllocator<std::uint8_t>>& targets, NodeSplit& out);
    // The chunks of a split on `threads` workers that each find their cells' first records with a bit set of their
    // own, the sets together at most 256 MiB; with 1 (a grid too fine) the split marks them in bits_, in order.
    std::uint64_t chunksWithOwnCellSets(std::uint64_t threads) const
    {
        const std::uint64_t setBytes = std::max<std::uint64_t>(bits_.size() * 8, 1);
        return std::min<std::uint64_t>(threads, std::max<std::uint64_t>(1, (256ull << 20) / setBytes));
    }
    // The split of one node on up to `threads` workers, with the node's own target bytes and at least `threads`
    // bit sets of the cells' first records (seen).
    void splitInParallel(const WorkRec* records, WorkRec* dest, bool releaseSource, const Pending& node, float scale,
                         std::uint64_t threads, std::uint8_t* target, std::vector<std::uint64_t>* seen,
                         NodeSplit& out);
    // A build held in memory keeps the records of the queued nodes in one level buffer, each node a range of it;
    // their split moves a node's records to the same range of the other buffer, and every split below them puts
    // the node's records back into its own range (own records first, then each octant's).
    WorkRec* levelRecords(const Pending& node) { return levels_[node.level & 1].data() + node.at; }
    WorkRec* nextLevelRecords(const Pending& node) { return levels_[(node.level + 1) & 1].data() + node.at; }
    // Gives back the pages of a range of a level buffer whose records a split has moved to the other buffer, or
    // that went out to the point files: nothing reads them again, so both buffers together cost about the records.
    void releaseMoved(const WorkRec* records, std::uint64_t n) const
    {
        if (!givesPagesBack_) return;
        platform::releasePages(const_cast<WorkRec*>(records), n * kRecBytes);
    }
    bool openTemp(BuildFile& file, std::uint64_t id, std::string& error);
    void report(float fraction, const std::string& text) { reportProgress(progress_, fraction, text); }
    void reportTree(int level, std::uint64_t processedInLevel);
    // A node's record joins the tree once its own points are written.
    void commitNode(const OctNode& rec, const Pending& node);
    // Queues the children a split left records in, in octant order, and marks them in the node's record;
    // give(child, o) hands child o its records.
    template <class Give>
    void queueChildren(OctNode& rec, const Pending& node, const std::uint64_t (&counts)[8], Give&& give);

    std::string input_;
    std::string outputText_;
    fs::path out_;
    fs::path tmp_;
    OctreeBuildOptions opt_;
    const ProgressFn& progress_;

    double bmin_[3] = {1e300, 1e300, 1e300};
    double bmax_[3] = {-1e300, -1e300, -1e300};
    std::uint32_t imin_ = 65535, imax_ = 0;
    std::uint32_t colorMax_ = 0;
    std::string convertWarning_;  // a source that ended early in the second pass
    double zext_ = 1e-9;    // the z extent the colour ramp spreads over
    double idelta_ = 1;     // the intensity range mapped onto alpha
    std::vector<std::uint8_t> alphaOfIntensity_;  // each intensity's alpha
    std::uint8_t classMask_ = 31;
    std::uint64_t sourceCount_ = 0;
    platform::File sidecar_;  // the normals, when their sidecar matches the source
    bool hasColor_ = false;
    bool lowByteColor_ = false;
    bool hasNormals_ = false;
    bool positionsOnly_ = false;  // records of a pass that only counts where the points lie
    std::uint64_t budget_ = 0;
    std::atomic<std::uint64_t> queuedBytes_{0};  // shared by the splits of a spilling build that run at once
    std::atomic<bool> spilled_{false};
    // With every record in memory and the budget above all of them, no list ever goes to a file, so large
    // splits can run on all cores and still give the same files.
    bool neverSpills_ = false;

    std::vector<std::uint64_t> bits_;
    // Scratch of the splits, kept from one split to the next so that no split allocates (and faults in) them.
    std::vector<std::uint32_t, UninitialisedAllocator<std::uint32_t>> splitCells_;
    std::vector<std::uint8_t, UninitialisedAllocator<std::uint8_t>> splitTargets_;
    std::vector<std::vector<std::uint64_t>> splitSeen_;
    struct SplitScratch {
        std::vector<std::uint64_t> bits;
        std::vector<std::uint8_t, UninitialisedAllocator<std::uint8_t>> targets;
    };
    tbb::enumerable_thread_specific<SplitScratch> splitScratch_;
    std::uint64_t splitScratchBytes_ = 0;  // OctreeBuildStats::splitScratchBytes
    tbb::enumerable_thread_specific<SpillScratch> spillScratch_;
    RecList ownScratch_;
    RecList readAhead_[2];  // a spilled node's batches: one split while the next is read
    RecList levels_[2];
    // A build of the whole cloud in memory gives back the pages of the records that have moved (releaseMoved).
    // With room in its budget beside the records (a quarter of it or more), the splits below the first one go
    // through scratch lists, about a quarter of the records at most, and back into the nodes' own ranges; closer
    // to its budget every split moves the records to the other buffer, and the pages left behind are given back.
    // Both buffers fault in small pages: the one the first split fills is written at many places at once, each of
    // which would otherwise take a large page, and large pages fresh from the system cost several times the CPU of
    // small ones to fault in where free memory has gone back to a host (in a virtual machine).
    bool givesPagesBack_ = false;
    bool splitsThroughScratch_ = false;
    void smallPagesForLevels()
    {
        const std::uint64_t bytes = levels_[0].capacity() * kRecBytes;
        givesPagesBack_ = bytes >= UninitialisedAllocator<WorkRec>::kPagesFrom &&
                          levels_[1].capacity() * kRecBytes >= UninitialisedAllocator<WorkRec>::kPagesFrom;
        splitsThroughScratch_ = double(bytes) * 4.0 <= double(budget_);
        if (!givesPagesBack_) return;
        platform::useSmallPages(levels_[0].data(), bytes);
        platform::useSmallPages(levels_[1].data(), levels_[1].capacity() * kRecBytes);
    }
    std::vector<std::uint32_t> setBits_;
    // Marks a cell as taken; true for the first record that reaches it (the one that stays in the node).
    bool firstOfCell(std::uint32_t bit)
    {
        std::uint64_t& word = bits_[bit >> 6];
        const std::uint64_t mask = std::uint64_t(1) << (bit & 63);
        if (word & mask) return false;
        word |= mask;
        setBits_.push_back(bit);
        return true;
    }
    std::uint64_t levelCounts_[64] = {};
    std::deque<Pending> queue_;
    std::vector<OctNode> nodes_;
    BuildFile points_, classes_, normals_;
    std::uint64_t pointCount_ = 0;
    bool dataFilesOpened_ = false;

    // progress of the tree phase
    double expectedLevels_ = 1;
    double lastTree_ = 0;
    std::uint64_t levelProcessed_ = 0;
    int currentLevel_ = -1;

    struct Staged {
        const WorkRec* recs;
        std::uint64_t n;
        int level;  // the level file it goes to, or -1 for the point files
    };
    // A build in chunks: the top of the tree, split as the source streams by, and below it the chunks, in the
    // order of a walk down the tree (each node before its children), which is the order their points take in
    // every level.
    struct ChunkUnit {
        Pending cube;                       // count: the records that reach it
        bool top = false;
        std::int32_t child[8] = {-1, -1, -1, -1, -1, -1, -1, -1};
        std::uint64_t raw = 0;              // source points in its cube on the counting grid
        std::uint64_t own = 0;              // a top node's own records
        std::vector<std::uint64_t> bits;    // a top node's cells taken
        RecList input[2];                   // a top node's batches: the one it takes, the one its parent makes
        RecList output;                     // a batch's own records of a top node, or a chunk's records
        std::string error;                  // the first failure of its file
        std::vector<std::uint32_t> cells;   // the cells and octants of a long round, found beforehand
        std::vector<std::uint8_t> octants;
        BuildFile file;                     // a top node's own records, or a chunk's records
    };
    std::deque<ChunkUnit> units_;
    std::vector<std::vector<std::size_t>> topsByLevel_;
    // The points of each level of a build in chunks, joined in level order at the end.
    struct LevelFiles {
        BuildFile points, classes, normals;
    };
    LevelFiles levelFiles_[21];
    bool chunked_ = false;
    int ownLevel_ = -1;  // where the records of the node being written go
    std::vector<Staged> staged_;
    std::uint64_t stagedCount_ = 0;
    // The point files' records as they are written, when the build keeps them (keepWrittenPoints).
    std::shared_ptr<OctreePointFiles> kept_;
    // Last, so that its thread ends before the files and buffers it writes from go.
    PieceWriter writer_{[this](const OutputPiece& piece, std::string& why) { return writePiece(piece, why); }};
};

template <class Give>
void Builder::queueChildren(OctNode& rec, const Pending& node, const std::uint64_t (&counts)[8], Give&& give)
{
    for (int o = 0; o < 8; ++o) {
        if (counts[o] == 0) continue;
        rec.childMask |= std::uint8_t(1u << o);
        Pending c = childCube(node, o);
        c.count = counts[o];
        give(c, o);
        if (c.level < 64) levelCounts_[c.level] += c.count;
        queue_.push_back(std::move(c));
    }
}

}  // namespace zelt::octree_build
