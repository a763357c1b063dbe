/*
 * Turns a list of octree nodes into byte ranges of the point, class and normal files and reads
 * them straight into arrays sized beforehand. loadedNodesFor lays the nodes out one after the
 * other, and readNodesParallel relies on that layout to join neighbouring nodes into longer reads,
 * which its workers take from a shared counter. loadNodeChunk sizes the arrays, reads, applies the
 * journal and then derives spacing and bounds. nodePointsReader calls it batch by batch and passes
 * each node's points to a sink.
 */
#include "cloud/octree/node_read.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <system_error>
#include <thread>

#include "cloud/edit_journal.h"
#include "cloud/octree/octree_reader.h"
#include "core/joined_threads.h"
#include "core/parallel.h"

namespace zelt {
namespace {

constexpr std::uint64_t kMaxRequestBytes = 8388608;
constexpr std::uint64_t kThreadedBytes = 4194304;
constexpr std::uint64_t kBatchPoints = 4000000;

struct Request {
    OctreeFileKind kind;
    std::uint64_t offset;
    std::uint8_t* dst;
    std::uint64_t length;
};

void addRequests(std::vector<Request>& out, OctreeFileKind kind, std::uint64_t offset, std::uint8_t* dst,
                 std::uint64_t total)
{
    // Cuts a long range into pieces that several workers can share: 20,000,000 bytes become two
    // pieces of 8,388,608 and one of 3,222,784. A total of 0 adds none.
    for (std::uint64_t o = 0; o < total; o += kMaxRequestBytes)
        out.push_back({kind, offset + o, dst + o, std::min(kMaxRequestBytes, total - o)});
}

}  // namespace

std::string octreeSourceName(const OctreeSource& source)
{
    if (source.isPack()) return source.entry.name + " (in the project)";
    return source.folder;
}

std::vector<LoadedNode> loadedNodesFor(const std::vector<const OctNode*>& nodes)
{
    std::vector<LoadedNode> out;
    out.reserve(nodes.size());
    std::uint64_t first = 0;
    for (const OctNode* n : nodes) {
        LoadedNode l;
        // The running sum is 64-bit but is stored in 32, so the caller must limit the total
        // beforehand.
        l.first = static_cast<std::uint32_t>(first);
        l.count = n->count;
        std::copy(n->min, n->min + 3, l.min);
        l.size = n->size;
        l.level = n->level;
        l.isLeaf = n->childMask == 0;
        l.spacing = 0;
        // A point record takes 16 bytes in the file, so byte offset 64 is point 4.
        l.fileFirst = n->byteOffset / 16;
        out.push_back(l);
        first += n->count;
    }
    return out;
}

bool readNodesParallel(const OctreeSource& source, const std::vector<const OctNode*>& nodes,
                       const std::vector<LoadedNode>& loaded, OctPoint* points, std::uint8_t* classes,
                       OctNormal* normals, const std::function<void(float)>& progress, OctreeFileKind* failedKind)
{
    // Runs of nodes that follow each other in "points.bin" become one read.
    std::vector<Request> requests;
    std::uint64_t total = 0;
    for (std::size_t i = 0; i < nodes.size();) {
        std::size_t j = i + 1;
        std::uint64_t count = nodes[i]->count;
        // A node continues the run when it starts where the one before ends: 100 points at byte 0
        // end at byte 1600. The run is read to loaded[i].first in one go, so the loaded records
        // must follow each other without gaps in the same order.
        while (j < nodes.size() && nodes[j]->byteOffset == nodes[j - 1]->byteOffset + 16ull * nodes[j - 1]->count) {
            count += nodes[j]->count;
            ++j;
        }
        const std::uint64_t offset = nodes[i]->byteOffset;
        const std::uint64_t first = loaded[i].first;
        auto* base = reinterpret_cast<std::uint8_t*>(points);
        // The three files hold their records in the same point order, at 16, 1 and 4 bytes a
        // point, so the class and normal offsets follow from the point's index, offset / 16.
        addRequests(requests, octree_file::points, offset, base + 16 * first, 16 * count);
        if (classes) addRequests(requests, octree_file::classes, offset / 16, classes + first, count);
        if (normals)
            addRequests(requests, octree_file::normals, 4 * (offset / 16),
                        reinterpret_cast<std::uint8_t*>(normals) + 4 * first, 4 * count);
        total += count * (16 + (classes ? 1 : 0) + (normals ? 4 : 0));
        i = j;
    }

    std::atomic<std::size_t> next{0};
    std::atomic<std::uint64_t> done{0};
    std::atomic<unsigned> finished{0};
    std::atomic<int> failed{-1};
    // Each worker has a reader of its own and takes the next unread request until none is left.
    // The ranges in the destination arrays must not overlap, as they are written without a lock.
    auto worker = [&] {
        OctreeReader reader(&source);
        for (std::size_t k; (k = next.fetch_add(1)) < requests.size();) {
            const Request& r = requests[k];
            if (r.length && !source.readRange(reader, r.kind, r.offset, r.dst, r.length)) {
                int expected = -1;
                // Succeeds only while failed is still -1, so the first failure's kind is kept.
                failed.compare_exchange_strong(expected, r.kind);
            }
            // Failed reads count as well, so the progress still reaches the end.
            done.fetch_add(r.length);
        }
        // A worker that throws never gets here, which is why the wait below also watches
        // pool.failed().
        finished.fetch_add(1);
    };
    const std::uint64_t threads = std::min<std::uint64_t>(hardwareThreads(), requests.size());
    // Small reads stay on the calling thread. This test also keeps total above 0 for the progress
    // division.
    if (total >= kThreadedBytes && threads > 1) {
        // The readers share one list of reads: a reader the system refuses only leaves more of them to the
        // readers started before it (or, with none, to this thread). What a reader throws is thrown here.
        JoinedThreads pool;
        pool.reserve(threads);
        unsigned started = 0;
        try {
            for (; started < threads; ++started) pool.start(worker);
        } catch (const std::system_error&) {
        }
        if (started == 0) worker();
        while (finished.load() < started && !pool.failed()) {
            if (progress) progress(std::min(1.0f, float(double(done.load()) / double(total))));
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        if (pool.failed()) next.store(requests.size());  // the others stop after the read they are in
        // The workers use this function's locals by reference, so they must have ended before it
        // returns.
        pool.joinAndRethrow();
    } else {
        worker();
    }
    if (failed.load() >= 0) {
        if (failedKind) *failedKind = static_cast<OctreeFileKind>(failed.load());
        return false;
    }
    return true;
}

bool loadNodeChunk(const std::shared_ptr<OctreeSource>& source, const std::vector<const OctNode*>& nodes,
                   int gridResolution, LoadedOctree* out, std::string* error, const EditJournal* journal)
{
    if (!source) {
        if (error) *error = "no source";
        return false;
    }
    const bool hasClass = source->exists(octree_file::classes);
    const bool hasNormals = source->exists(octree_file::normals);
    std::uint64_t n = 0;
    for (const OctNode* node : nodes) n += node->count;
    // Must come before loadedNodesFor, whose first indices would wrap past 32 bits.
    if (n > 0xFFFFFFFFull) {
        if (error) *error = "too many points in one chunk of " + octreeSourceName(*source);
        return false;
    }
    out->loadedNodes = loadedNodesFor(nodes);
    // Sized in full before the read, since the workers write through raw pointers that a later
    // growth would invalidate.
    out->points.assign(n, OctPoint{});
    out->classes = hasClass ? std::vector<std::uint8_t>(n, 0) : std::vector<std::uint8_t>();
    out->normals = hasNormals ? std::vector<OctNormal>(n, OctNormal{}) : std::vector<OctNormal>();
    OctreeFileKind failedKind = 0;
    if (!readNodesParallel(*source, nodes, out->loadedNodes, out->points.data(),
                           out->classes.empty() ? nullptr : out->classes.data(),
                           out->normals.empty() ? nullptr : out->normals.data(), [](float) {}, &failedKind)) {
        if (error)
            *error = "cannot read " + std::string(octreeFileName(failedKind)) + " in " + octreeSourceName(*source);
        return false;
    }
    // Edits go on after the read, or the file's bytes would overwrite them. The journal is asked
    // by the point's place in the files (fileFirst), while the data lies at its place in the chunk
    // (first).
    if (journal && !journal->empty()) {
        for (const LoadedNode& l : out->loadedNodes)
            journal->applyToRange(l.fileFirst, out->points.data() + l.first,
                                  out->classes.empty() ? nullptr : out->classes.data() + l.first, l.count);
    }
    out->gridResolution = gridResolution;
    computeNodeSpacing(out->loadedNodes, gridResolution);
    float mn[3] = {1e30f, 1e30f, 1e30f}, mx[3] = {-1e30f, -1e30f, -1e30f};
    for (const OctPoint& p : out->points) {
        // A point with a NaN x is left out whole, so that its y and z do not widen the bounds.
        // With no point counted, the minimum stays at 1e30 and the maximum at -1e30.
        if (std::isnan(p.x)) continue;
        mn[0] = std::min(mn[0], p.x), mn[1] = std::min(mn[1], p.y), mn[2] = std::min(mn[2], p.z);
        mx[0] = std::max(mx[0], p.x), mx[1] = std::max(mx[1], p.y), mx[2] = std::max(mx[2], p.z);
    }
    std::copy(mn, mn + 3, out->boundsMin);
    std::copy(mx, mx + 3, out->boundsMax);
    if (error) error->clear();
    return true;
}

NodePointsReader nodePointsReader(std::shared_ptr<OctreeSource> source, int gridResolution,
                                  std::shared_ptr<const EditJournal> journal)
{
    // The returned function shares ownership of the source and the journal, so it can outlive the
    // caller's own pointers.
    return [source = std::move(source), gridResolution, journal = std::move(journal)](
               const std::vector<const OctNode*>& nodes, const NodePointsSink& sink) -> bool {
        if (!source) return false;
        for (std::size_t start = 0; start < nodes.size();) {
            // The first node is taken whatever its size, so each batch moves forward. Counts of
            // 3,000,000, 900,000 and 200,000 give a batch of the first two; the third would make
            // 4,100,000 and starts the next.
            std::size_t end = start + 1;
            std::uint64_t sum = nodes[start]->count;
            while (end < nodes.size() && sum + nodes[end]->count <= kBatchPoints) sum += nodes[end++]->count;
            const std::vector<const OctNode*> batch(nodes.begin() + static_cast<std::ptrdiff_t>(start),
                                                    nodes.begin() + static_cast<std::ptrdiff_t>(end));
            auto chunk = std::make_shared<LoadedOctree>();
            std::string error;
            // A failure ends the stream, but the sink has already had the batches before it.
            if (!loadNodeChunk(source, batch, gridResolution, chunk.get(), &error, journal.get()) ||
                chunk->loadedNodes.size() != batch.size())
                return false;
            for (std::size_t j = 0; j < batch.size(); ++j) {
                const LoadedNode& l = chunk->loadedNodes[j];
                // The sink gets the node's index in the whole list, start + j, and a pointer into
                // the chunk. This function lets go of the chunk after the batch, so a sink that
                // needs the points later must copy them.
                if (std::uint64_t(l.first) + l.count <= chunk->points.size())
                    sink(start + j, chunk->points.data() + l.first, l.count);
            }
            start = end;
        }
        return true;
    };
}

}  // namespace zelt
