#include "cloud/octree_builder.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <filesystem>
#include <future>
#include <memory>
#include <thread>
#include <vector>

#include <tbb/enumerable_thread_specific.h>

#include "cloud/las_reader.h"
#include "cloud/octree_format.h"
#include "cloud/octree_paths.h"
#include "core/parallel.h"
#include "platform/file.h"
#include "platform/memory_info.h"
#include "platform/page_memory.h"

namespace fs = std::filesystem;

namespace zelt {

OctreeBuildHooks& octreeBuildHooks()
{
    static OctreeBuildHooks hooks;
    return hooks;
}

namespace {

#pragma pack(push, 1)
// The 21-byte record of temporary files and in-memory lists during a build.
struct WorkRec {
    float x, y, z;
    std::uint8_t rgba[4];
    std::uint8_t cls;
    std::uint8_t normal[4];
};
#pragma pack(pop)
static_assert(sizeof(WorkRec) == 21);

constexpr std::uint64_t kRecBytes = sizeof(WorkRec);

// Record lists are sized first and filled afterwards, often by several threads: growing them leaves the new
// records uninitialised instead of zeroing them on one thread first. Large lists take pages of their own, so
// lists that many workers grow and free side by side give their memory back instead of crowding the heap.
template <class T>
struct UninitialisedAllocator : std::allocator<T> {
    template <class U>
    struct rebind {
        using other = UninitialisedAllocator<U>;
    };
    UninitialisedAllocator() = default;
    template <class U>
    UninitialisedAllocator(const UninitialisedAllocator<U>&) noexcept
    {
    }
    static constexpr std::size_t kPagesFrom = 1u << 20;  // bytes
    T* allocate(std::size_t n)
    {
        if (n * sizeof(T) < kPagesFrom) return std::allocator<T>::allocate(n);
        void* p = platform::allocatePages(n * sizeof(T));
        if (!p) throw std::bad_alloc();
        return static_cast<T*>(p);
    }
    void deallocate(T* p, std::size_t n)
    {
        if (n * sizeof(T) < kPagesFrom) std::allocator<T>::deallocate(p, n);
        else platform::freePages(p, n * sizeof(T));
    }
    template <class U>
    void construct(U* p) noexcept
    {
        ::new (static_cast<void*>(p)) U;
    }
    template <class U, class... Args>
    void construct(U* p, Args&&... args)
    {
        ::new (static_cast<void*>(p)) U(std::forward<Args>(args)...);
    }
};
using RecList = std::vector<WorkRec, UninitialisedAllocator<WorkRec>>;
constexpr std::size_t kChildFlush = 65536;
constexpr std::uint64_t kReadBatch = 65536;  // source points per read of a worker: small enough to stay in cache
constexpr std::uint64_t kSplitProgressEvery = 4194304;
constexpr std::uint64_t kParallelSplitRecords = 262144;

// An output file whose every write and the close are checked; the first failure sticks. Small writes gather
// in a buffer, so that a node's records do not cost a system call each.
class BuildFile {
public:
    bool open(const fs::path& path)
    {
        path_ = path;
        name_ = path.filename().string();
        written_ = 0;
        failed_ = false;
        buffer_.clear();
        std::string error;
        if (!out_.open(path, platform::FileMode::CreateTruncate, error)) {
            failed_ = true;
            return false;
        }
        buffer_.reserve(kBufferBytes);
        return true;
    }
    bool isOpen() const { return out_.isOpen(); }
    bool write(const void* data, std::uint64_t n)
    {
        if (failed_ || !out_.isOpen()) return false;
        const auto& hook = octreeBuildHooks().failWrite;
        if (hook && hook(name_, written_)) {
            failed_ = true;
            return false;
        }
        written_ += n;
        const char* bytes = static_cast<const char*>(data);
        if (buffer_.size() + n > kBufferBytes && !flush()) return false;
        if (n >= kBufferBytes) {
            std::string error;
            if (!out_.write(bytes, static_cast<std::size_t>(n), error)) failed_ = true;
            return !failed_;
        }
        buffer_.insert(buffer_.end(), bytes, bytes + n);
        return true;
    }
    // A positioned write beside others into the same file (several workers filling their own ranges).
    bool writeAt(std::uint64_t offset, const void* data, std::uint64_t n)
    {
        if (failed_ || !out_.isOpen()) return false;
        const auto& hook = octreeBuildHooks().failWrite;
        std::string error;
        if ((hook && hook(name_, offset)) || !out_.writeAt(offset, data, static_cast<std::size_t>(n), error))
            failed_ = true;
        return !failed_;
    }
    bool close()
    {
        if (out_.isOpen()) {
            flush();
            std::string error;
            if (!out_.close(error)) failed_ = true;
        }
        return !failed_;
    }
    bool failed() const { return failed_; }
    const fs::path& path() const { return path_; }

private:
    static constexpr std::size_t kBufferBytes = 1 << 16;

    bool flush()
    {
        std::string error;
        if (!buffer_.empty() && !out_.write(buffer_.data(), buffer_.size(), error)) failed_ = true;
        buffer_.clear();
        return !failed_;
    }

    platform::File out_;
    std::vector<char> buffer_;
    fs::path path_;
    std::string name_;
    std::uint64_t written_ = 0;
    std::atomic<bool> failed_{false};
};

// Converted records of the point files, one piece at a time.
struct OutputPiece {
    std::vector<OctPoint> points;
    std::vector<std::uint8_t> classes;
    std::vector<std::uint8_t> normals;
};

// Writes pieces in the order given on a thread of its own, with two pieces in rotation so that memory stays
// bounded. The first failure sticks: later pieces are dropped and take() answers null.
class PieceWriter {
public:
    using WriteFn = std::function<bool(const OutputPiece&, std::string& error)>;
    explicit PieceWriter(WriteFn write) : write_(std::move(write))
    {
        for (int i = 0; i < 2; ++i) free_.push_back(std::make_unique<OutputPiece>());
    }
    ~PieceWriter() { stop(); }

    // A piece to fill; waits while both are on their way. Null after a failed write.
    std::unique_ptr<OutputPiece> take()
    {
        std::unique_lock lock(mutex_);
        changed_.wait(lock, [&] { return failed_ || !free_.empty(); });
        if (failed_) return nullptr;
        auto piece = std::move(free_.back());
        free_.pop_back();
        return piece;
    }
    void submit(std::unique_ptr<OutputPiece> piece)
    {
        {
            std::lock_guard lock(mutex_);
            queue_.push_back(std::move(piece));
            if (!thread_.joinable()) thread_ = std::thread([this] { loop(); });
        }
        changed_.notify_all();
    }
    // Waits until everything submitted is written; false when a write failed.
    bool drain()
    {
        std::unique_lock lock(mutex_);
        changed_.wait(lock, [&] { return failed_ || (queue_.empty() && !busy_); });
        return !failed_;
    }
    std::string error()
    {
        std::lock_guard lock(mutex_);
        return error_;
    }
    // Drops what is still queued and ends the thread (a failed build closes the files next).
    void stop()
    {
        {
            std::lock_guard lock(mutex_);
            stopping_ = true;
        }
        changed_.notify_all();
        if (thread_.joinable()) thread_.join();
    }

private:
    void loop()
    {
        std::unique_lock lock(mutex_);
        for (;;) {
            changed_.wait(lock, [&] { return stopping_ || !queue_.empty(); });
            if (stopping_) return;
            auto piece = std::move(queue_.front());
            queue_.pop_front();
            busy_ = true;
            lock.unlock();
            std::string why;
            const bool ok = failed_ ? false : write_(*piece, why);
            lock.lock();
            busy_ = false;
            if (!ok && !failed_) {
                failed_ = true;
                error_ = why;
            }
            free_.push_back(std::move(piece));
            changed_.notify_all();
        }
    }

    WriteFn write_;
    std::mutex mutex_;
    std::condition_variable changed_;
    std::deque<std::unique_ptr<OutputPiece>> queue_;
    std::vector<std::unique_ptr<OutputPiece>> free_;
    std::thread thread_;
    bool busy_ = false;
    bool failed_ = false;
    bool stopping_ = false;
    std::string error_;
};

struct Pending {
    std::uint64_t id = 1;
    std::int32_t level = 0;
    float min[3] = {0, 0, 0};
    float edge = 1;
    fs::path file;                  // empty when the records are in memory
    RecList records;                // a spilling build's records in memory
    std::uint64_t at = 0;           // a build held in memory: where its records start in its level's buffer
    std::uint64_t count = 0;
};

// The child cube o of a node (bit 0 of o the upper half in x, bit 1 in y, bit 2 in z), with no records yet.
Pending childCube(const Pending& node, int o)
{
    Pending c;
    c.id = node.id * 8 + std::uint64_t(o);
    c.level = node.level + 1;
    c.edge = node.edge * 0.5f;
    for (int a = 0; a < 3; ++a) c.min[a] = node.min[a] + ((o >> a) & 1 ? c.edge : 0.0f);
    return c;
}

std::uint8_t rampChannel(double t, double shift)
{
    const double v = std::clamp(1.5 - std::fabs(4.0 * t - shift), 0.0, 1.0);
    return static_cast<std::uint8_t>(static_cast<int>(v * 255.0 + 0.5));
}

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
    bool scanBoundsInParallel(const LasReader& reader);
    void makeRecord(const LasPoint& p, const std::uint8_t* normal, WorkRec& r) const;
    bool convert(LasReader& reader, std::string& error);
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
    bool writeOwn(const WorkRec* recs, std::uint64_t n, std::string& error);
    // Records to be written in this order, kept where they lie until flushOwn writes them.
    void stageOwn(const WorkRec* recs, std::uint64_t n)
    {
        if (n == 0) return;
        staged_.push_back({recs, n});
        stagedCount_ += n;
    }
    bool flushOwn(std::string& error);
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
    bool processSmallNodes(std::string& error);
    // Small nodes, and nodes of a level with many, are split one per worker rather than each on all cores.
    bool splitsAmongOthers(const Pending& node) const
    {
        return node.count < kParallelSplitRecords ||
               (node.count < (1u << 23) && queue_.size() >= 2 * hardwareThreads());
    }
    bool processLargeInMemory(Pending& node, std::string& error);
    void splitInMemory(const Pending& node, std::vector<std::uint64_t>& bits,
                       std::vector<std::uint8_t, UninitialisedAllocator<std::uint8_t>>& targets, NodeSplit& out);
    bool commitInMemory(const Pending& node, const NodeSplit& split, std::string& error);
    void splitInParallel(const WorkRec* records, WorkRec* dest, const Pending& node, float scale, NodeSplit& out);
    // A build held in memory keeps the records of a tree level in one buffer, each node a range of it; a
    // split moves a node's records to the same range of the other buffer. Levels are taken in order, so the
    // range of the parent there is free, and the two buffers are allocated and faulted in once for the build.
    WorkRec* levelRecords(const Pending& node) { return levels_[node.level & 1].data() + node.at; }
    WorkRec* nextLevelRecords(const Pending& node) { return levels_[(node.level + 1) & 1].data() + node.at; }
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
    std::uint8_t classMask_ = 31;
    std::uint64_t sourceCount_ = 0;
    bool hasColor_ = false;
    bool lowByteColor_ = false;
    bool hasNormals_ = false;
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
    std::vector<std::vector<std::uint8_t, UninitialisedAllocator<std::uint8_t>>> workerTargets_;
    struct SplitScratch {
        std::vector<std::uint64_t> bits;
        std::vector<std::uint8_t, UninitialisedAllocator<std::uint8_t>> targets;
    };
    tbb::enumerable_thread_specific<SplitScratch> splitScratch_;
    tbb::enumerable_thread_specific<SpillScratch> spillScratch_;
    RecList ownScratch_;
    RecList readAhead_[2];  // a spilled node's batches: one split while the next is read
    RecList levels_[2];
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
    };
    std::vector<Staged> staged_;
    std::uint64_t stagedCount_ = 0;
    // Last, so that its thread ends before the files and buffers it writes from go.
    PieceWriter writer_{[this](const OutputPiece& piece, std::string& why) { return writePiece(piece, why); }};
};

void Builder::cleanUpFailedBuild()
{
    writer_.stop();
    points_.close();
    classes_.close();
    normals_.close();
    std::error_code ec;
    fs::remove(out_ / "metadata.json", ec);
    fs::remove(out_ / "metadata.json.tmp", ec);
    fs::remove(out_ / "hierarchy.bin", ec);
    if (dataFilesOpened_) {
        fs::remove(out_ / "points.bin", ec);
        fs::remove(out_ / "class.bin", ec);
        fs::remove(out_ / "normals.bin", ec);
    }
    if (!tmp_.empty()) fs::remove_all(tmp_, ec);
}

bool Builder::openTemp(BuildFile& file, std::uint64_t id, std::string& error)
{
    const fs::path p = tmp_ / (std::to_string(id) + ".bin");
    if (!file.open(p)) {
        error = "cannot write temp file: " + utf8Of(p);
        return false;
    }
    spilled_ = true;
    return true;
}

bool Builder::writeOwn(const WorkRec* recs, std::uint64_t n, std::string& error)
{
    stageOwn(recs, n);
    return flushOwn(error);
}

// The staged records go out in pieces, each converted to the output layouts on all cores and handed to the
// writing thread, so the tree goes on while the previous piece is written.
bool Builder::flushOwn(std::string& error)
{
    constexpr std::uint64_t kPiece = 1u << 20;
    std::vector<std::uint64_t> starts(staged_.size() + 1, 0);  // of each segment in the concatenation
    for (std::size_t s = 0; s < staged_.size(); ++s) starts[s + 1] = starts[s] + staged_[s].n;
    const std::uint64_t total = starts.back();
    for (std::uint64_t from = 0; from < total; from += kPiece) {
        const std::uint64_t m = std::min(kPiece, total - from);
        std::unique_ptr<OutputPiece> piece = writer_.take();
        if (!piece) {
            error = writer_.error();
            return false;
        }
        piece->points.resize(m);
        piece->classes.resize(m);
        piece->normals.resize(hasNormals_ ? m * 4 : 0);
        OutputPiece& out = *piece;
        parallelFor(m, parallelWorkerCount(m), [&](std::uint64_t, std::uint64_t b, std::uint64_t e) {
            std::size_t s = std::upper_bound(starts.begin(), starts.end(), from + b) - starts.begin() - 1;
            for (std::uint64_t i = b; i < e; ++i) {
                while (from + i >= starts[s + 1]) ++s;
                const WorkRec& r = staged_[s].recs[from + i - starts[s]];
                OctPoint& p = out.points[i];
                p.x = r.x;
                p.y = r.y;
                p.z = r.z;
                p.r = r.rgba[0];
                p.g = r.rgba[1];
                p.b = r.rgba[2];
                p.a = r.rgba[3];
                out.classes[i] = r.cls;
                if (hasNormals_) std::memcpy(&out.normals[i * 4], r.normal, 4);
            }
        });
        writer_.submit(std::move(piece));
    }
    staged_.clear();
    stagedCount_ = 0;
    return true;
}

// On the writing thread: one piece in writes small enough that a disk that fills up is seen near where it
// happens.
bool Builder::writePiece(const OutputPiece& piece, std::string& error)
{
    constexpr std::uint64_t kWrite = 4096;
    const std::uint64_t m = piece.points.size();
    for (std::uint64_t w = 0; w < m; w += kWrite) {
        const std::uint64_t k = std::min(kWrite, m - w);
        if (!points_.write(piece.points.data() + w, k * sizeof(OctPoint))) {
            error = writeFailure("points.bin");
            return false;
        }
        if (!classes_.write(piece.classes.data() + w, k)) {
            error = writeFailure("class.bin");
            return false;
        }
        if (hasNormals_ && !normals_.write(piece.normals.data() + w * 4, k * 4)) {
            error = writeFailure("normals.bin");
            return false;
        }
    }
    return true;
}

void Builder::commitNode(const OctNode& rec, const Pending& node)
{
    pointCount_ += rec.count;
    nodes_.push_back(rec);
    levelProcessed_ += node.count;
    reportTree(node.level, levelProcessed_);
}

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

void Builder::reportTree(int level, std::uint64_t processed)
{
    const std::uint64_t perLevel = level < 64 ? levelCounts_[level] : 0;
    const double levelFraction = perLevel == 0 ? 1.0 : std::min(1.0, double(processed) / double(perLevel));
    double p = std::max(double(pointCount_) / double(std::max<std::uint64_t>(1, sourceCount_)),
                        (level + levelFraction) / std::max(expectedLevels_, double(level + 1)));
    p = std::max(std::min(p, 1.0), lastTree_);
    lastTree_ = p;
    if (!progress_) return;
    char text[96];
    std::snprintf(text, sizeof text, "Building tree: level %d, %.0f %% of it", level, levelFraction * 100.0);
    report(static_cast<float>(0.35 + 0.6 * p), text);
}

// One working record from a source point (the normal, when there is one, is its sidecar's 4 bytes).
void Builder::makeRecord(const LasPoint& p, const std::uint8_t* normal, WorkRec& r) const
{
    r.x = static_cast<float>(p.x - bmin_[0]);
    r.y = static_cast<float>(p.y - bmin_[1]);
    r.z = static_cast<float>(p.z - bmin_[2]);
    if (hasColor_) {
        if (lowByteColor_) {
            r.rgba[0] = static_cast<std::uint8_t>(p.red);
            r.rgba[1] = static_cast<std::uint8_t>(p.green);
            r.rgba[2] = static_cast<std::uint8_t>(p.blue);
        } else {
            r.rgba[0] = static_cast<std::uint8_t>(p.red >> 8);
            r.rgba[1] = static_cast<std::uint8_t>(p.green >> 8);
            r.rgba[2] = static_cast<std::uint8_t>(p.blue >> 8);
        }
    } else {
        const double t = std::clamp((p.z - bmin_[2]) / zext_, 0.0, 1.0);
        r.rgba[0] = rampChannel(t, 3.0);
        r.rgba[1] = rampChannel(t, 2.0);
        r.rgba[2] = rampChannel(t, 1.0);
    }
    float a = static_cast<float>((double(p.intensity) - double(imin_)) / idelta_ * 255.0);
    a = std::clamp(a, 0.0f, 255.0f);
    r.rgba[3] = static_cast<std::uint8_t>(a);
    r.cls = p.cls & classMask_;
    if (normal) std::memcpy(r.normal, normal, 4);
    else std::memset(r.normal, 0, 4);
}

// An uncompressed source is read on all cores, each worker through a reader of its own over its own range of
// points. The bounds are the same whichever order the points are seen in.
bool Builder::scanBoundsInParallel(const LasReader& reader)
{
    const std::uint64_t n = reader.header.pointCount;
    const std::uint64_t T = parallelWorkerCount(n);
    if (reader.header.compressed || T <= 1) return false;
    struct Part {
        double min[3] = {1e300, 1e300, 1e300}, max[3] = {-1e300, -1e300, -1e300};
        std::uint32_t imin = 65535, imax = 0, colorMax = 0;
        bool whole = false;
    };
    std::vector<Part> parts(T);
    parallelFor(n, T, [&](std::uint64_t k, std::uint64_t b, std::uint64_t e) {
        LasReader r;
        if (!r.open(input_, nullptr) || !r.seek(b)) return;
        Part& part = parts[k];
        std::vector<LasPoint> batch;
        std::uint64_t at = b;
        while (at < e) {
            const std::uint64_t m = r.read(batch, std::min<std::uint64_t>(kReadBatch, e - at));
            if (m == 0) return;
            for (const LasPoint& p : batch) {
                part.min[0] = std::min(part.min[0], p.x);
                part.min[1] = std::min(part.min[1], p.y);
                part.min[2] = std::min(part.min[2], p.z);
                part.max[0] = std::max(part.max[0], p.x);
                part.max[1] = std::max(part.max[1], p.y);
                part.max[2] = std::max(part.max[2], p.z);
                part.imin = std::min<std::uint32_t>(part.imin, p.intensity);
                part.imax = std::max<std::uint32_t>(part.imax, p.intensity);
                part.colorMax = std::max<std::uint32_t>(part.colorMax, std::max({p.red, p.green, p.blue}));
            }
            at += m;
        }
        part.whole = true;
    });
    // A range that read short (a file cut off, a read error): the pass in order finds where the points end.
    for (const Part& part : parts)
        if (!part.whole) return false;
    for (const Part& part : parts) {
        for (int a = 0; a < 3; ++a) {
            bmin_[a] = std::min(bmin_[a], part.min[a]);
            bmax_[a] = std::max(bmax_[a], part.max[a]);
        }
        imin_ = std::min(imin_, part.imin);
        imax_ = std::max(imax_, part.imax);
        colorMax_ = std::max(colorMax_, part.colorMax);
    }
    sourceCount_ = n;
    return true;
}

bool Builder::convert(LasReader& reader, std::string& error)
{
    const std::uint64_t batchSize = std::max<std::uint64_t>(4096, opt_.batchPoints);
    classMask_ = reader.header.pointFormat <= 5 ? 31 : 255;

    // Normals sidecar: used only when its magic and count match the source.
    platform::File sidecar;
    {
        const fs::path sp = pathFromUtf8(input_ + ".normals");
        std::error_code ec;
        if (fs::is_regular_file(sp, ec)) {
            char head[16] = {};
            std::string why;
            hasNormals_ = sidecar.open(sp, platform::FileMode::Read, why) && sidecar.readAt(0, head, 16, why);
            std::uint64_t count = 0;
            std::memcpy(&count, head + 8, 8);
            hasNormals_ = hasNormals_ && std::memcmp(head, "ZELTNRM1", 8) == 0 && count == sourceCount_;
            if (!hasNormals_) sidecar.close();
        }
    }
    // The normals of points [at, at + n), after the magic and the count. Points past the end of a short
    // sidecar get zero normals, as do the rest of a point whose four bytes are cut off.
    auto readNormals = [&](std::uint64_t at, std::uint64_t n, std::vector<std::uint8_t>& nrm) {
        nrm.assign(n * 4, 0);
        std::size_t got = 0;
        std::string why;
        sidecar.readSomeAt(16 + at * 4, nrm.data(), n * 4, got, why);
        if (got < n * 4) std::fill(nrm.begin() + static_cast<std::ptrdiff_t>(got - got % 4), nrm.end(), 0);
        return got == n * 4;
    };

    Pending root;
    root.id = 1;
    const bool inMemory = double(budget_) >= double(sourceCount_) * double(kRecBytes);
    BuildFile rootFile;
    if (inMemory) {
        neverSpills_ = true;
        // Uninitialised: pages are faulted in only where records are written.
        levels_[0].resize(sourceCount_);
        levels_[1].resize(sourceCount_);
    } else if (!openTemp(rootFile, 1, error)) {
        return false;
    }
    zext_ = std::max(bmax_[2] - bmin_[2], 1e-9);
    idelta_ = imax_ > imin_ ? double(imax_ - imin_) : 1.0;
    auto writeRoot = [&](const WorkRec* recs, std::uint64_t n) {
        if (rootFile.write(recs, n * kRecBytes)) return true;
        error = "cannot write temp file: " + utf8Of(rootFile.path()) + " (disk full?)";
        return false;
    };

    std::uint64_t converted = 0;
    report(0.15f, "Converting points...");
    const std::uint64_t T = parallelWorkerCount(sourceCount_);
    if (!reader.header.compressed && T > 1 && sourceCount_ == reader.header.pointCount) {
        // Rounds of one block per worker, each read through the worker's own reader into its place in the
        // root's list, or into the worker's buffer, which this thread then writes to the root's file in order.
        const std::uint64_t block =
            inMemory ? std::clamp<std::uint64_t>((sourceCount_ + T - 1) / T, kReadBatch, 1u << 22)
                     : std::clamp<std::uint64_t>(budget_ / (8 * kRecBytes * T), kReadBatch, 1u << 20);
        std::vector<LasReader> readers(T);
        std::vector<char> opened(T, 0);
        std::vector<RecList> buffers(inMemory ? 0 : T);
        std::vector<std::uint64_t> got(T);
        for (std::uint64_t start = 0; start < sourceCount_;) {
            parallelFor(T, T, [&](std::uint64_t, std::uint64_t kb, std::uint64_t ke) {
                std::vector<LasPoint> batch;
                std::vector<std::uint8_t> nrm;
                for (std::uint64_t k = kb; k < ke; ++k) {
                    got[k] = 0;
                    const std::uint64_t b = std::min(sourceCount_, start + k * block);
                    const std::uint64_t e = std::min(sourceCount_, b + block);
                    if (b == e) continue;
                    LasReader& r = readers[k];
                    if (!opened[k]) opened[k] = r.open(input_, nullptr) ? 1 : 2;
                    if (opened[k] != 1 || !r.seek(b)) continue;
                    WorkRec* out = inMemory ? levels_[0].data() + b : nullptr;
                    if (!inMemory) {
                        buffers[k].resize(e - b);
                        out = buffers[k].data();
                    }
                    for (std::uint64_t at = b; at < e;) {
                        const std::uint64_t m = r.read(batch, std::min<std::uint64_t>(kReadBatch, e - at));
                        if (m == 0) break;
                        if (hasNormals_) readNormals(at, m, nrm);
                        for (std::uint64_t i = 0; i < m; ++i)
                            makeRecord(batch[i], hasNormals_ ? &nrm[i * 4] : nullptr, out[at - b + i]);
                        at += m;
                        got[k] += m;
                    }
                    // Each block goes to its place in the root's file.
                    if (!inMemory) rootFile.writeAt(b * kRecBytes, out, got[k] * kRecBytes);
                }
            });
            bool shortBlock = false;
            for (std::uint64_t k = 0; k < T && !shortBlock; ++k) {
                const std::uint64_t b = std::min(sourceCount_, start + k * block);
                const std::uint64_t want = std::min(sourceCount_, b + block) - b;
                converted += got[k];
                shortBlock = got[k] < want;
                if (shortBlock) convertWarning_ = readers[k].warning();
            }
            if (rootFile.failed()) {
                error = "cannot write temp file: " + utf8Of(rootFile.path()) + " (disk full?)";
                return false;
            }
            start += T * block;
            report(static_cast<float>(0.15 + 0.2 * double(converted) / double(sourceCount_)), "Converting points...");
            if (shortBlock) break;  // the points end there, as a pass in order would have found
        }
    } else {
        reader.rewind();
        std::vector<LasPoint> batch;
        RecList recs;
        std::vector<std::uint8_t> nrm;
        bool sidecarInUse = hasNormals_;
        // Larger batches, so that each is worth converting on all cores (a spilling build within its budget).
        const std::uint64_t readBatch =
            inMemory ? std::max<std::uint64_t>(batchSize, 1u << 20)
                     : std::max(batchSize, std::min<std::uint64_t>(1u << 20, budget_ / (16 * kRecBytes)));
        for (;;) {
            const std::uint64_t n = reader.read(batch, readBatch);
            if (n == 0) break;
            // A failed read ends the sidecar's use: points from there on get zero normals.
            if (sidecarInUse) sidecarInUse = readNormals(converted, n, nrm);
            // In memory the records are converted straight into the root's list, on all cores.
            WorkRec* out = nullptr;
            if (inMemory) {
                if (levels_[0].size() < converted + n) {
                    levels_[0].resize(converted + n);
                    levels_[1].resize(converted + n);
                }
                out = levels_[0].data() + converted;
            } else {
                recs.resize(n);
                out = recs.data();
            }
            const bool withNormals = hasNormals_ && !nrm.empty();
            parallelFor(n, parallelWorkerCount(n), [&](std::uint64_t, std::uint64_t b, std::uint64_t e) {
                for (std::uint64_t i = b; i < e; ++i) makeRecord(batch[i], withNormals ? &nrm[i * 4] : nullptr, out[i]);
            });
            if (!inMemory && !writeRoot(recs.data(), n)) return false;
            converted += n;
            report(static_cast<float>(0.15 + 0.2 * double(converted) / double(sourceCount_)), "Converting points...");
        }
    }
    if (!inMemory) {
        if (!rootFile.close()) {
            error = "cannot write temp file: " + utf8Of(rootFile.path()) + " (disk full?)";
            return false;
        }
        root.file = rootFile.path();
    }
    if (converted == 0) {
        error = "no points in input: " + input_;
        return false;
    }
    root.count = converted;
    queue_.push_back(std::move(root));
    return true;
}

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

// A node of a spilling build split on a worker, beside other nodes of the queue's front: the same lists as
// processNode makes, with the budget shared by all the splits that run at once. The records of every list
// that goes to a file keep their order, so the files of the build stay the same.
void Builder::splitSpilled(Pending& node, SpillScratch& s, SpillResult& out)
{
    const std::int32_t R = opt_.gridResolution;
    constexpr std::uint64_t kUnit = 16384;  // records appended to a temporary file at a time
    const std::uint64_t keepLimit = budget_;
    RecList records = std::move(node.records);
    const std::uint64_t inputBytes = records.size() * kRecBytes;  // counted in the budget while queued
    platform::File in;
    std::uint64_t fromFile = 0;
    bool readFailed = false;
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
            const auto got = static_cast<std::uint64_t>(bytes) / kRecBytes;
            eachBatch(s.batch.data(), got);
            fromFile += got;
            if (got < want) {
                readFailed = true;
                return;
            }
        }
    };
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
    auto release = [&](std::uint64_t& held) {
        queuedBytes_ -= held;
        held = 0;
    };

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
        auto cellOf = [&](float v, float m) { return std::clamp(static_cast<int>((v - m) * scale), 0, R - 1); };
        BuildFile childFile[8], ownFile;
        std::uint64_t held[9] = {};  // bytes of each list held in memory and counted in the shared budget
        makeRoom(out.own, std::min<std::uint64_t>(node.count, std::uint64_t(R) * R * R));
        for (int o = 0; o < 8; ++o) makeRoom(out.child[o], node.count);
        visitBatches([&](const WorkRec* recs, std::uint64_t m) {
            std::size_t before[9];
            for (int o = 0; o < 8; ++o) before[o] = out.child[o].size();
            before[8] = out.own.size();
            for (std::uint64_t i = 0; i < m; ++i) {
                const WorkRec& r = recs[i];
                const std::uint32_t bit = static_cast<std::uint32_t>(
                    (std::uint64_t(cellOf(r.x, node.min[0])) * R + cellOf(r.y, node.min[1])) * R + cellOf(r.z, node.min[2]));
                std::uint64_t& word = s.bits[bit >> 6];
                const std::uint64_t mask = std::uint64_t(1) << (bit & 63);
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
                if (o < 8) out.childCount[o] += list.size() - before[o];
                if (file.isOpen()) {
                    if (list.size() >= kUnit) writeList(file, list);
                    continue;
                }
                const std::uint64_t added = (list.size() - before[o]) * kRecBytes;
                queuedBytes_ += added;
                held[o] += added;
                if (list.size() >= kUnit && queuedBytes_ > keepLimit) {
                    const fs::path path = o == 8 ? tmp_ / (std::to_string(node.id) + ".own.bin")
                                                 : tmp_ / (std::to_string(node.id * 8 + o) + ".bin");
                    if (!openList(file, path)) return;
                    writeList(file, list);
                    release(held[o]);
                }
            }
        });
        for (std::uint32_t b : s.setBits) s.bits[b >> 6] &= ~(std::uint64_t(1) << (b & 63));
        s.setBits.clear();
        for (int o = 0; o < 9 && !out.failed; ++o) {
            const bool own = o == 8;
            RecList& list = own ? out.own : out.child[o];
            BuildFile& file = own ? ownFile : childFile[o];
            if (!own && out.childCount[o] == 0) continue;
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
            if (!file.close()) failWith("cannot write temp file: " + utf8Of(file.path()) + " (disk full?)");
            if (own) out.ownFile = file.path();
            else out.childFile[o] = file.path();
            out.anyFile = true;
        }
        out.ownHeld = held[8];
        for (int o = 0; o < 8; ++o) out.childHeld[o] = held[o];
    }
    if (readFailed) failWith("cannot read temp file: " + utf8Of(node.file));
    // The node's input is spent: its records leave the budget, its file the disk.
    queuedBytes_ -= std::min<std::uint64_t>(queuedBytes_, inputBytes);
    RecList().swap(records);
    if (!node.file.empty()) {
        in.close();
        std::error_code ec;
        fs::remove(node.file, ec);
    }
}

// Writes a node split by splitSpilled and queues its children, in queue order on the builder's thread.
bool Builder::commitSpilled(const Pending& node, SpillResult& result, std::string& error)
{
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
    if (own > 0xFFFFFFFFull) {
        error = "cannot build the octree of " + input_ + ": one node would hold more than 4,294,967,295 points";
        return false;
    }
    rec.count = static_cast<std::uint32_t>(own);
    queuedBytes_ -= std::min<std::uint64_t>(queuedBytes_, result.ownHeld);
    RecList().swap(result.own);
    if (result.split) {
        queueChildren(rec, node, result.childCount, [&](Pending& c, int o) {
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
    const std::uint64_t most = 2 * hardwareThreads();
    while (!queue_.empty() && window.size() < most && splitsBesideOthers(queue_.front())) {
        window.push_back(std::move(queue_.front()));
        queue_.pop_front();
    }
    std::vector<SpillResult> results(window.size());
    parallelForEach(window.size(), [&](std::uint64_t i) {
        SpillScratch& s = spillScratch_.local();
        if (s.bits.size() != bits_.size()) s.bits.assign(bits_.size(), 0);
        try {
            splitSpilled(window[i], s, results[i]);
        } catch (const std::bad_alloc&) {
            results[i].failed = true;
            results[i].error = "not enough memory to build the octree of " + input_;
        }
    });
    for (std::size_t i = 0; i < window.size(); ++i)
        if (!commitSpilled(window[i], results[i], error)) return false;
    return true;
}

OctNode Builder::startNodeRecord(const Pending& node)
{
    if (node.level != currentLevel_) {
        currentLevel_ = node.level;
        levelProcessed_ = 0;
    }
    OctNode rec;
    rec.id = node.id;
    rec.byteOffset = pointCount_ * kPointStride;
    rec.level = static_cast<std::uint8_t>(node.level);
    std::copy(node.min, node.min + 3, rec.min);
    rec.size = node.edge;
    return rec;
}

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
        int current = 0;
        std::uint64_t got = readBatch(readAhead_[current], fromFile);
        while (fromFile < node.count) {
            const std::uint64_t want = std::min(readRecs, node.count - fromFile);
            std::future<std::uint64_t> next;
            if (got == want && fromFile + got < node.count)
                next = std::async(std::launch::async, readBatch, std::ref(readAhead_[1 - current]), fromFile + got);
            eachBatch(readAhead_[current].data(), got);
            fromFile += got;
            if (got < want) return false;
            if (!next.valid()) break;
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
            if (failed) return;
            // The first record of each cell in order stays in the node: a quick pass over the cells alone.
            for (std::uint64_t i = 0; i < m; ++i)
                if (firstOfCell(cells[i])) octants[i] = 8;
            // The records go to the ends of their lists on all cores, each chunk at offsets counted first, so
            // every list keeps the order of one pass.
            const std::uint64_t T = parallelWorkerCount(m);
            std::vector<std::array<std::uint64_t, 9>> at(T);
            parallelFor(m, T, [&](std::uint64_t k, std::uint64_t b, std::uint64_t e) {
                at[k].fill(0);
                for (std::uint64_t i = b; i < e; ++i) ++at[k][octants[i]];
            });
            RecList* lists[9];
            std::uint64_t added[9] = {};
            for (int o = 0; o < 9; ++o) {
                lists[o] = o == 8 ? &own : &child[o];
                std::uint64_t start = lists[o]->size();
                for (std::uint64_t k = 0; k < T; ++k) {
                    const std::uint64_t c = at[k][o];
                    at[k][o] = start;
                    start += c;
                    added[o] += c;
                }
                lists[o]->resize(start);
            }
            parallelFor(m, T, [&](std::uint64_t k, std::uint64_t b, std::uint64_t e) {
                std::array<std::uint64_t, 9> pos = at[k];
                for (std::uint64_t i = b; i < e; ++i) (*lists[octants[i]])[pos[octants[i]]++] = recs[i];
            });
            const std::uint64_t before = visited;
            visited += m;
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
                        perSplitBytes -= child[o].size() * kRecBytes;
                        if (!openTemp(childFile[o], node.id * 8 + o, error)) {
                            failed = true;
                            return;
                        }
                        due.push_back(o);
                    }
                }
            }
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
    if (!node.file.empty()) {
        in.close();
        std::error_code ec;
        fs::remove(node.file, ec);
    }
    return true;
}

bool Builder::run(OctreeBuildStats* stats, std::string& error)
{
    opt_.gridResolution = std::clamp(opt_.gridResolution, 8, 512);
    opt_.maxLevel = std::clamp(opt_.maxLevel, 0, 20);  // node ids of deeper levels would not fit 64 bits

    LasReader reader;
    if (!reader.open(input_, &error)) return false;

    report(0.01f, "Scanning bounds...");
    const std::uint64_t batchSize = std::max<std::uint64_t>(4096, opt_.batchPoints);
    std::vector<LasPoint> batch;
    for (bool inOrder = !scanBoundsInParallel(reader); inOrder;) {
        const std::uint64_t n = reader.read(batch, batchSize);
        if (n == 0) break;
        for (const LasPoint& p : batch) {
            bmin_[0] = std::min(bmin_[0], p.x);
            bmin_[1] = std::min(bmin_[1], p.y);
            bmin_[2] = std::min(bmin_[2], p.z);
            bmax_[0] = std::max(bmax_[0], p.x);
            bmax_[1] = std::max(bmax_[1], p.y);
            bmax_[2] = std::max(bmax_[2], p.z);
            imin_ = std::min<std::uint32_t>(imin_, p.intensity);
            imax_ = std::max<std::uint32_t>(imax_, p.intensity);
            colorMax_ = std::max<std::uint32_t>(colorMax_, std::max({p.red, p.green, p.blue}));
        }
        sourceCount_ += n;
    }
    const std::string shortRead = reader.warning();
    if (sourceCount_ == 0) {
        error = "no points in input: " + input_;
        if (!shortRead.empty()) error += " (" + shortRead + ")";
        return false;
    }
    double cube = std::max({bmax_[0] - bmin_[0], bmax_[1] - bmin_[1], bmax_[2] - bmin_[2]});
    if (!(cube > 0)) cube = 1.0;
    hasColor_ = lasFormatHasColor(reader.header.pointFormat);
    lowByteColor_ = colorMax_ <= 255;  // files that store 8-bit values in the 16-bit colour fields

    std::error_code ec;
    tmp_ = out_ / "tmp";
    fs::create_directories(tmp_, ec);
    if (!fs::is_directory(tmp_, ec)) {
        tmp_.clear();
        error = "cannot create output directory: " + outputText_;
        return false;
    }
    // The old description goes first: data files being rewritten must never sit beside a finished marker.
    dataFilesOpened_ = true;  // from here on a failure removes the old data files as well
    for (const char* stale : {"metadata.json", "hierarchy.bin", "normals.bin"}) {
        fs::remove(out_ / stale, ec);
        if (fs::exists(out_ / stale, ec)) {
            return fail(error, std::string("cannot remove the old ") + stale + " in " + outputText_);
        }
    }
    fs::remove(out_ / "grid.bin", ec);
    fs::remove(out_ / "grid.txt", ec);

    if (opt_.memoryBudget != 0) {
        budget_ = std::max(opt_.memoryBudget, octreeBuildHooks().budgetFloor);
    } else {
        const auto& probe = octreeBuildHooks().availableMemory;
        const std::uint64_t avail = probe ? probe() : platform::physicalMemory().availableBytes;
        budget_ = avail == 0 ? 268435456ull : std::clamp<std::uint64_t>(avail / 3, 268435456ull, 25769803776ull);
    }
    bits_.assign((std::uint64_t(opt_.gridResolution) * opt_.gridResolution * opt_.gridResolution + 63) / 64, 0);
    levelCounts_[0] = sourceCount_;

    if (!convert(reader, error)) return fail(error, error);
    const std::string conversionShortRead = !convertWarning_.empty() ? convertWarning_ : reader.warning();

    if (!points_.open(out_ / "points.bin")) return fail(error, "cannot write points.bin in " + outputText_);
    if (!classes_.open(out_ / "class.bin")) return fail(error, "cannot write class.bin in " + outputText_);
    if (hasNormals_ && !normals_.open(out_ / "normals.bin"))
        return fail(error, "cannot write normals.bin in " + outputText_);

    const double rootEdge = cube * 1.0000001;
    queue_.front().edge = static_cast<float>(rootEdge);
    expectedLevels_ = std::max(1.0, std::ceil(std::log(double(queue_.front().count) /
                                                       double(std::max<std::uint64_t>(opt_.maxPointsPerNode, 1))) /
                                              std::log(4.0)) + 1.0);
    while (!queue_.empty()) {
        if (neverSpills_ && splitsAmongOthers(queue_.front())) {
            if (!processSmallNodes(error)) return fail(error, error);
            continue;
        }
        if (!neverSpills_ && queue_.size() >= 2 && splitsBesideOthers(queue_.front())) {
            if (!processSpilledNodes(error)) return fail(error, error);
            continue;
        }
        Pending node = std::move(queue_.front());
        queue_.pop_front();
        if (!(neverSpills_ ? processLargeInMemory(node, error) : processNode(node, error))) return fail(error, error);
    }
    if (!flushOwn(error) || !finishWrites(error)) return fail(error, error);
    if (!points_.close()) return fail(error, writeFailure("points.bin"));
    if (!classes_.close()) return fail(error, writeFailure("class.bin"));
    if (hasNormals_ && !normals_.close()) return fail(error, writeFailure("normals.bin"));

    report(0.97f, "Writing metadata...");
    {
        BuildFile h;
        if (!h.open(out_ / "hierarchy.bin")) return fail(error, "cannot write hierarchy.bin in " + outputText_);
        if (!h.write(nodes_.data(), nodes_.size() * sizeof(OctNode)) || !h.close())
            return fail(error, writeFailure("hierarchy.bin"));
    }
    OctreeMetadata meta;
    meta.sourcePointCount = sourceCount_;
    meta.pointCount = pointCount_;
    meta.nodeCount = nodes_.size();
    for (const OctNode& n : nodes_) meta.maxLevel = std::max<int>(meta.maxLevel, n.level);
    meta.gridResolution = opt_.gridResolution;
    meta.hasColor = hasColor_;
    std::copy(bmin_, bmin_ + 3, meta.cloudMin);
    std::copy(bmax_, bmax_ + 3, meta.cloudMax);
    meta.cubeSize = rootEdge;
    {
        const std::string text = formatOctreeMetadata(meta);
        BuildFile m;
        if (!m.open(out_ / "metadata.json.tmp")) return fail(error, "cannot write metadata.json in " + outputText_);
        if (!m.write(text.data(), text.size()) || !m.close()) return fail(error, writeFailure("metadata.json"));
        fs::rename(out_ / "metadata.json.tmp", out_ / "metadata.json", ec);
        if (ec) return fail(error, "cannot write metadata.json in " + outputText_);
    }
    fs::remove_all(tmp_, ec);

    if (stats) {
        stats->sourcePointCount = sourceCount_;
        stats->sourceHeaderCount = reader.header.pointCount;
        stats->pointCount = pointCount_;
        stats->nodeCount = nodes_.size();
        stats->maxLevel = meta.maxLevel;
        stats->warning = !shortRead.empty() ? shortRead : conversionShortRead;
        stats->memoryBudget = budget_;
        stats->spilled = spilled_;
    }
    report(1.0f, "Conversion done");
    return true;
}

}  // namespace

bool buildOctree(const std::string& inputPath, const std::string& outputFolder, const OctreeBuildOptions* options,
                 OctreeBuildStats* stats, std::string* error, const ProgressFn& progress)
{
    std::string text;
    Builder builder(inputPath, outputFolder, options ? *options : OctreeBuildOptions{}, progress);
    bool ok = false;
    try {
        ok = builder.run(stats, text);
    } catch (const std::bad_alloc&) {
        text = "not enough memory to build the octree of " + inputPath;
        builder.cleanUpFailedBuild();
    } catch (const std::exception& e) {
        text = "cannot build the octree of " + inputPath + ": " + e.what();
        builder.cleanUpFailedBuild();
    }
    if (!ok && error) *error = text;
    return ok;
}

}  // namespace zelt
