/*
 * Writes a point cloud as a ReCap scan, either from points in memory (writeRcs) or from a source
 * that is run twice and sorted through temporary files (writeRcsStreamed). Both measure the extent
 * to fix the frame, count the points of each cell, build the octree from the running sums, write
 * the leaves and close with writeRcsPages. writeLeaves is the shared stage: it encodes pages in
 * parallel but appends them in leaf order, and it fills in the node table and totals, so it must
 * finish before the closing pages. Points of one cell keep their input order on both routes.
 */
#include "cloud/recap/recap_export.h"
#include "core/joined_threads.h"
#include "core/refusal.h"

#include <algorithm>
#include <condition_variable>
#include <cstring>
#include <exception>
#include <limits>
#include <memory>
#include <mutex>
#include <numeric>
#include <optional>
#include <thread>
#include <vector>

#include "cloud/pack/pack_bytes.h"
#include "cloud/recap/recap_leaf_page.h"
#include "cloud/recap/recap_rcs_format.h"
#include "platform/process_cpus.h"

namespace zelt::recap {
namespace {

namespace fs = std::filesystem;
using pack::loadU32;
using pack::storeU32;

constexpr const char* kNoPoints = "no points to export";
constexpr const char* kTooMany = "too many points for one ReCap scan";
constexpr const char* kPageTooLong =
    "one ReCap cell holds too many points for its page (4 GiB or more) -- export with a thinning spacing";
// Three 4-byte offsets, five bytes of colour, intensity and class, and a 4-byte ordinal: 12 + 5 +
// 4.
constexpr std::size_t kSpillRecord = 21;
constexpr std::size_t kSpillBuffer = 262144;
// Exactly 65536 records of 21 bytes, so a full block never ends inside a record. A change to the
// record size must change this too.
constexpr std::size_t kSpillBlock = 1376256;

unsigned hardwareThreads() { return std::max(1u, platform::cpusThisProcessMayRunOn()); }

void report(const ProgressFn& progress, float fraction, const char* phase)
{
    if (progress) progress(fraction, phase);
}

// The box starts inverted, so the first point sets both ends and merging a box that got no points
// changes nothing. Slices can be empty when there are fewer points than threads.
struct Bounds {
    std::int64_t min[3], max[3];
    Bounds()
    {
        for (int a = 0; a < 3; ++a) {
            min[a] = std::numeric_limits<std::int64_t>::max();
            max[a] = std::numeric_limits<std::int64_t>::min();
        }
    }
    void add(const WPt& p)
    {
        const std::int64_t v[3] = {p.x, p.y, p.z};
        for (int a = 0; a < 3; ++a) min[a] = std::min(min[a], v[a]), max[a] = std::max(max[a], v[a]);
    }
    void add(const Bounds& o)
    {
        for (int a = 0; a < 3; ++a) min[a] = std::min(min[a], o.min[a]), max[a] = std::max(max[a], o.max[a]);
    }
};

// Runs fn(begin, end, thread) over T slices of n items and joins.
template <class Fn>
void inSlices(std::uint64_t n, unsigned threads, Fn fn)
{
    JoinedThreads pool;
    // The slices meet without gaps: 10 items over 4 threads give 0-2, 2-5, 5-7 and 7-10, the end
    // not included.
    for (unsigned i = 0; i < threads; ++i) pool.start([&, i] { fn(i * n / threads, (i + 1) * n / threads, i); });
    pool.joinAndRethrow();
}

// One entry more than the 8^depth cells: the points of cell k are counted in entry k + 1, so that
// after runningSums entry k is where cell k begins and entry k + 1 where it ends.
std::vector<std::uint64_t> emptyCellStart(const RFrame& frame)
{
    return std::vector<std::uint64_t>((std::uint64_t(1) << (3 * frame.depth)) + 1, 0);
}

// Counts of 0, 2, 0, 3 become 0, 2, 2, 5: cell 0 holds positions 0-1, cell 1 is empty and cell 2
// holds 2-4.
void runningSums(std::vector<std::uint64_t>& cellStart)
{
    for (std::size_t k = 1; k < cellStart.size(); ++k) cellStart[k] += cellStart[k - 1];
}

// One slab's spill file while the second pass writes it.
struct SlabWriter {
    platform::File file;
    std::vector<unsigned char> buffer;
    bool failed = false;
    // Stays true after the file is closed; the reading pass uses it to pass over slabs that got no
    // points.
    bool created = false;
};

struct Spill {
    fs::path dir;
    std::uint64_t slabs = 0;
    std::vector<std::unique_ptr<SlabWriter>> writers;
    // Set when any slab fails, so the caller needs one test after closeAll instead of one for each
    // slab.
    bool error = false;

    // Writes what is left in each buffer before closing. Files already closed are passed over, so
    // remove() can call it again after the sorting pass has done so.
    void closeAll()
    {
        for (auto& w : writers)
            if (w && w->file.isOpen()) {
                std::string why;
                if (!w->buffer.empty() && !w->failed && !w->file.write(w->buffer.data(), w->buffer.size(), why))
                    w->failed = error = true;
                if (!w->file.close(why)) w->failed = error = true;
                w->buffer = {};
            }
    }
    // Deletes every slab file and then the folder when nothing else is in it.
    void remove()
    {
        closeAll();
        std::error_code ec;
        for (std::uint64_t n = 0; n < slabs; ++n) fs::remove(spillSlabPath(dir, n), ec);
        if (fs::is_directory(dir, ec) && fs::is_empty(dir, ec)) fs::remove(dir, ec);
    }
};

}  // namespace

// Writing, reading and removing all take the name from here, so they cannot drift apart.
fs::path spillSlabPath(const fs::path& tempDir, std::uint64_t slab)
{
    return tempDir / ("slab_" + std::to_string(slab) + ".bin");
}

// Workers claim leaf numbers, encode pages and put them in slots, while the calling thread takes
// the slots in order and appends them. Each leaf's first and end must be positions in `order`,
// which is why the streamed route rebases them before the call. Successive calls must pass
// successive leaf ranges, as pages are simply appended to the file.
bool writeLeaves(RcsFile& file, RTree& tree, std::size_t firstLeaf, std::size_t endLeaf, std::span<const WPt> points,
                 std::span<const std::uint32_t> order, const RFrame& frame, std::int32_t spacing,
                 const std::function<void(std::uint64_t)>& leafDone, std::string* err)
{
    if (endLeaf <= firstLeaf) return true;
    const std::size_t count = endLeaf - firstLeaf;
    const std::size_t workers = std::max<std::size_t>(1, std::min<std::size_t>(hardwareThreads(), count));
    // Caps how far encoding may run ahead of writing, and so the pages held in memory when one
    // leaf is slow. With 4 workers it is 10: leaf 10 is not started until leaf 0 has been taken
    // for writing.
    const std::size_t window = 2 * workers + 2;
    // Guards stop, nextEncode, nextWrite, the slots and workerFailed. One condition variable
    // serves both directions, hence notify_all at each change.
    std::mutex mutex;
    std::condition_variable cv;
    bool stop = false;
    std::size_t nextEncode = 0, nextWrite = 0;
    std::vector<std::unique_ptr<LeafPage>> slots(count);

    bool workerFailed = false;
    JoinedThreads pool;
    // A worker the system refuses stops those already started (they would wait for the writer for ever), then
    // the refusal goes on once they are joined.
    const auto stopStarted = [&] {
        std::lock_guard lock(mutex);
        stop = true;
        cv.notify_all();
    };
    try {
        for (std::size_t w = 0; w < workers; ++w)
            pool.start([&] {
                // A worker that throws stops the others and wakes the writer, which then rethrows it.
                struct StopOnThrow {
                    std::mutex& m;
                    std::condition_variable& c;
                    bool& stopped;
                    bool& failed;
                    ~StopOnThrow()
                    {
                        // The destructor also runs on a normal return. The count belongs to this
                        // thread, so it is above zero here only when an exception is leaving the
                        // worker.
                        if (!std::uncaught_exceptions()) return;
                        std::lock_guard lock(m);
                        stopped = failed = true;
                        c.notify_all();
                    }
                } stopOnThrow{mutex, cv, stop, workerFailed};
                LeafScratch scratch;
                for (;;) {
                    std::size_t i;
                    {
                        std::unique_lock lock(mutex);
                        cv.wait(lock, [&] { return stop || nextEncode >= count || nextEncode < nextWrite + window; });
                        if (stop || nextEncode >= count) return;
                        // Claimed under the lock, so no two workers get the same leaf; the
                        // encoding below runs with the lock released.
                        i = nextEncode++;
                    }
                    auto page = std::make_unique<LeafPage>();
                    encodeLeafPage(points, order, tree.nodes[tree.leaves[firstLeaf + i]], frame.halfSize, frame.center,
                                   spacing, scratch, *page);
                    std::lock_guard lock(mutex);
                    slots[i] = std::move(page);
                    cv.notify_all();
                }
            });
    } catch (...) {
        stopStarted();
        pool.join();
        throw;
    }

    const char* failure = nullptr;
    for (std::size_t i = 0; i < count && !failure; ++i) {
        std::unique_ptr<LeafPage> page;
        {
            std::unique_lock lock(mutex);
            cv.wait(lock, [&] { return slots[i] != nullptr || workerFailed; });
            // An empty slot after the wait means that a worker threw. The loop ends without a
            // failure text and joinAndRethrow below passes the exception on.
            if (!slots[i]) break;
            page = std::move(slots[i]);
            // Moved on before the page is written, so a waiting worker can start the next leaf
            // during the disk write.
            nextWrite = i + 1;
            cv.notify_all();
        }
        if (page->fits) file.append(page->bytes.data(), page->bytes.size());
        if (!page->fits || file.failed()) {
            failure = page->fits ? "write failed (disk full?)" : kPageTooLong;
            std::lock_guard lock(mutex);
            stop = true;
            cv.notify_all();
            break;
        }
        // This node's page is already encoded and the workers read the nodes of other leaves, so
        // the changes need no lock.
        RNode& node = tree.nodes[tree.leaves[firstLeaf + i]];
        file.payloadLength += page->bytes.size();
        // The record's place is the leaf's number in the whole tree, not in this call: in a group
        // that starts at leaf 40, the third page fills record 42.
        std::memcpy(file.nodeTable.data() + (firstLeaf + i) * kLeafRecordSize, page->record, kLeafRecordSize);
        node.pointCount = page->count;
        std::memcpy(node.average, page->average, 4);
        file.totalPoints += page->count;
        file.hasIntensity = file.hasIntensity || page->hasIntensity;
        // Reports the leaf's input points and not the count in the page, so the progress adds up
        // to the size of the cloud.
        if (leafDone) leafDone(node.end - node.first);
    }
    {
        std::lock_guard lock(mutex);
        stop = stop || failure != nullptr;
        cv.notify_all();
    }
    // Joins before the shared locals go out of scope. A worker's exception goes ahead of a failure
    // text found by the writer.
    pool.joinAndRethrow();
    return failure ? refuse(err, failure) : true;
}

bool writeRcs(const fs::path& out, std::span<const WPt> points, std::int32_t spacing, RcsInfo* info, std::string* err,
              const ProgressFn& progress, LengthUnit unit)
{
    const std::uint64_t n = points.size();
    if (n == 0) return refuse(err, kNoPoints);
    if (n > kMaxScanPoints) return refuse(err, kTooMany);
    const unsigned threads = hardwareThreads();
    // One box for each thread, merged after the join, so the threads share nothing they write.
    std::vector<Bounds> boxes(threads);
    inSlices(n, threads, [&](std::uint64_t b, std::uint64_t e, unsigned t) {
        for (std::uint64_t i = b; i < e; ++i) boxes[t].add(points[i]);
    });
    Bounds all;
    for (const Bounds& b : boxes) all.add(b);
    RFrame frame;
    if (!checkFrameExtent(all.min, all.max, frame, err, unit)) return false;
    report(progress, 0.0f, "Sorting the cloud into ReCap cells...");
    std::vector<std::uint32_t> keys(n);
    inSlices(n, threads, [&](std::uint64_t b, std::uint64_t e, unsigned) {
        for (std::uint64_t i = b; i < e; ++i) keys[i] = std::uint32_t(cellKey(frame, points[i]));
    });
    std::vector<std::uint64_t> cellStart = emptyCellStart(frame);
    for (std::uint32_t k : keys) ++cellStart[k + 1];
    runningSums(cellStart);
    std::vector<std::uint32_t> order(n);
    {
        // A copy is advanced while points are placed, because buildRTree still needs the untouched
        // starts.
        std::vector<std::uint64_t> position(cellStart.begin(), cellStart.end() - 1);
        // A counting sort that keeps the input order within a cell: keys 2, 0, 2 have starts 0, 1,
        // 1 and give the order 1, 0, 2.
        for (std::uint64_t i = 0; i < n; ++i) order[position[keys[i]]++] = std::uint32_t(i);
    }
    keys = {};
    report(progress, 0.08f, "Building the ReCap octree...");
    RTree tree;
    if (!buildRTree(cellStart, frame, tree, err)) return false;
    cellStart = {};
    RcsFile file;
    // Opened only once the extent and the octree have been accepted, so a refused cloud does not
    // touch the output path.
    if (!openRcsFile(out, tree, file, err)) return false;
    std::uint64_t written = 0;
    const auto leafDone = [&](std::uint64_t pts) {
        written += pts;
        report(progress, 0.08f + 0.9f * float(double(written) / double(n)), "Writing the ReCap scan...");
    };
    if (!writeLeaves(file, tree, 0, tree.leaves.size(), points, order, frame, spacing, leafDone, err)) return false;
    if (!writeRcsPages(file, tree, frame, info, err)) return false;
    report(progress, 1.0f, "ReCap scan written.");
    return true;
}

// The source must deliver the same points on both runs: the first fixes the frame, the second
// spills each point to the file of its slab along x and counts it in its cell. The leaves are then
// written in groups of about groupBudget points, so only one group is in memory at a time.
// expectedCount serves the progress of the first run alone; 0 means unknown.
bool writeRcsStreamed(const fs::path& out, const PointSource& source, std::int32_t spacing, RcsInfo* info,
                      std::string* err, const ProgressFn& progress, const fs::path& tempDir,
                      std::uint64_t groupBudget, std::uint64_t expectedCount, LengthUnit unit)
{
    groupBudget = std::max<std::uint64_t>(groupBudget, 1);
    report(progress, 0.0f, "Measuring the cloud for ReCap...");
    Bounds all;
    std::uint64_t measured = 0;
    const PointSink measure = [&](const WPt* pts, std::uint64_t n) {
        for (std::uint64_t i = 0; i < n; ++i) all.add(pts[i]);
        measured += n;
        if (expectedCount > 0)
            report(progress, 0.2f * float(std::min(1.0, double(measured) / double(expectedCount))),
                   "Measuring the cloud for ReCap...");
    };
    if (!source(measure, err)) return false;
    if (measured == 0) return refuse(err, kNoPoints);
    if (measured > kMaxScanPoints) return refuse(err, kTooMany);
    RFrame frame;
    if (!checkFrameExtent(all.min, all.max, frame, err, unit)) return false;

    std::error_code ec;
    // The error is not looked at here: if the folder is missing, opening the first slab file fails
    // and is reported after the pass.
    fs::create_directories(tempDir, ec);
    Spill spill;
    spill.dir = tempDir;
    spill.slabs = frame.cellsPerAxis;
    spill.writers.resize(spill.slabs);
    std::vector<std::uint64_t> cellStart = emptyCellStart(frame);
    // The lower corner of the frame. Spilled coordinates are unsigned 32-bit offsets from it, and
    // the reading loop adds the same corner back.
    const std::int64_t base[3] = {frame.center[0] - frame.halfSizeMm, frame.center[1] - frame.halfSizeMm,
                                  frame.center[2] - frame.halfSizeMm};
    report(progress, 0.2f, "Sorting the cloud into ReCap cells...");
    std::uint64_t sorted = 0;
    const PointSink sortIntoCells = [&](const WPt* pts, std::uint64_t n) {
        for (std::uint64_t i = 0; i < n; ++i) {
            const WPt& p = pts[i];
            ++cellStart[cellKey(frame, p) + 1];
            const std::uint64_t slab = cellIndex(frame, p.x, 0);
            auto& w = spill.writers[slab];
            // A slab's file is made at its first point, so empty slabs cost neither a file nor a
            // buffer.
            if (!w) {
                w = std::make_unique<SlabWriter>();
                w->created = true;
                // Room for the one record that crosses the limit: the buffer is written at 12484
                // records, which is 262164 bytes, so it never has to grow.
                w->buffer.reserve(kSpillBuffer + kSpillRecord);
                std::string why;
                if (!w->file.open(spillSlabPath(tempDir, slab), platform::FileMode::CreateTruncate, why))
                    w->failed = spill.error = true;
            }
            if (w->failed) continue;
            unsigned char rec[kSpillRecord];
            storeU32(rec, std::uint32_t(p.x - base[0]));
            storeU32(rec + 4, std::uint32_t(p.y - base[1]));
            storeU32(rec + 8, std::uint32_t(p.z - base[2]));
            rec[12] = p.r, rec[13] = p.g, rec[14] = p.b, rec[15] = p.intensity, rec[16] = p.klass;
            // The point's place in the whole stream. `sorted` moves on only after the batch, so i
            // is added here.
            storeU32(rec + 17, std::uint32_t(sorted + i));
            w->buffer.insert(w->buffer.end(), rec, rec + kSpillRecord);
            if (w->buffer.size() >= kSpillBuffer) {
                std::string why;
                if (!w->file.write(w->buffer.data(), w->buffer.size(), why)) w->failed = spill.error = true;
                w->buffer.clear();
            }
        }
        sorted += n;
        report(progress, 0.2f + 0.25f * float(std::min(1.0, double(sorted) / double(measured))),
               "Sorting the cloud into ReCap cells...");
    };
    std::string sourceText;
    const bool delivered = source(sortIntoCells, &sourceText);
    // Comes before the test of spill.error, because the last buffers are written here and can fail
    // as well.
    spill.closeAll();
    const auto failRemoving = [&](std::string text) {
        spill.remove();
        return refuse(err, std::move(text));
    };
    if (!delivered) return failRemoving(sourceText);
    if (spill.error) return failRemoving("the temporary files could not be written (disk full?)");
    // The frame and the limit check rest on the first run, so a second run with another number of
    // points is refused.
    if (sorted != measured) return failRemoving("the cloud changed while it was being written");

    runningSums(cellStart);
    report(progress, 0.45f, "Building the ReCap octree...");
    RTree tree;
    std::string why;
    if (!buildRTree(cellStart, frame, tree, &why)) return failRemoving(why);
    // Maps each cell of the finest level to its leaf's number, or -1 where there is no leaf. A
    // leaf two levels above the finest covers 64 cells: code 3 fills 192 to 255.
    std::vector<std::int32_t> leafOfCell(cellStart.size() - 1, -1);
    for (std::size_t j = 0; j < tree.leaves.size(); ++j) {
        const RNode& l = tree.nodes[tree.leaves[j]];
        const std::uint64_t span = std::uint64_t(1) << (3 * (frame.depth - l.level));
        std::fill(leafOfCell.begin() + l.code * span, leafOfCell.begin() + (l.code + 1) * span, std::int32_t(j));
    }
    cellStart = {};
    RcsFile file;
    if (!openRcsFile(out, tree, file, &why)) return failRemoving(why);
    std::vector<unsigned char> block(kSpillBlock);

    std::vector<WPt> pts;
    std::vector<std::uint32_t> keys, ordinals, perm, sortedKeys;
    std::uint64_t written = 0;
    const auto leafDone = [&](std::uint64_t n) {
        written += n;
        report(progress, 0.45f + 0.53f * float(double(written) / double(measured)), "Writing the ReCap scan...");
    };
    for (std::size_t a = 0; a < tree.leaves.size();) {
        std::size_t e = a;
        std::uint64_t total = 0, slabLo = std::numeric_limits<std::uint64_t>::max(), slabHi = 0;
        while (e < tree.leaves.size()) {
            const RNode& l = tree.nodes[tree.leaves[e]];
            // The first leaf is taken whatever its size, so a leaf above the budget forms its own
            // group. With a budget of 100, leaves of 60, 30 and 20 points give a group of 90 and
            // then one that starts with the 20.
            if (e > a && total + (l.end - l.first) > groupBudget) break;
            total += l.end - l.first;
            // The leaf's width in finest cells, which is also its number of slabs: one level above
            // the finest, ix 3 covers slabs 6 and 7.
            const std::uint64_t width = std::uint64_t(1) << (frame.depth - l.level);
            slabLo = std::min(slabLo, l.ix * width);
            slabHi = std::max(slabHi, (l.ix + 1) * width - 1);
            ++e;
        }
        pts.clear(), keys.clear(), ordinals.clear();
        pts.reserve(total), keys.reserve(total), ordinals.reserve(total);
        for (std::uint64_t slab = slabLo; slab <= slabHi && slab < spill.slabs; ++slab) {
            if (!spill.writers[slab] || !spill.writers[slab]->created) continue;
            platform::File in;
            if (!in.open(spillSlabPath(tempDir, slab), platform::FileMode::Read, why))
                return failRemoving("a temporary file could not be read");
            for (std::uint64_t at = 0;;) {
                std::size_t got = 0;
                if (!in.readSomeAt(at, block.data(), block.size(), got, why))
                    return failRemoving("a temporary file could not be read");
                at += got;
                for (std::size_t r = 0; r + kSpillRecord <= got; r += kSpillRecord) {
                    const unsigned char* rec = block.data() + r;
                    WPt p;
                    p.x = base[0] + loadU32(rec);
                    p.y = base[1] + loadU32(rec + 4);
                    p.z = base[2] + loadU32(rec + 8);
                    p.r = rec[12], p.g = rec[13], p.b = rec[14], p.intensity = rec[15], p.klass = rec[16];
                    const std::uint64_t key = cellKey(frame, p);
                    const std::int32_t leafPos = leafOfCell[key];
                    // A slab runs through the whole cloud in y and z, so it also holds points of
                    // other groups. They are dropped here and read again when their group's turn
                    // comes.
                    if (leafPos < std::int32_t(a) || leafPos >= std::int32_t(e)) continue;
                    pts.push_back(p);
                    keys.push_back(std::uint32_t(key));
                    ordinals.push_back(loadU32(rec + 17));
                }
                if (got < block.size()) break;
            }
        }
        // The ranges computed below rely on every point of the group being present, so a shortfall
        // stops the export.
        if (pts.size() != total) return failRemoving("internal: a group's points did not add up");
        perm.resize(total);
        std::iota(perm.begin(), perm.end(), 0u);
        // std::sort does not keep the order of equal keys. The ordinals restore the input order
        // within a cell, as the counting sort in writeRcs does.
        std::sort(perm.begin(), perm.end(), [&](std::uint32_t x, std::uint32_t y) {
            return keys[x] != keys[y] ? keys[x] < keys[y] : ordinals[x] < ordinals[y];
        });
        sortedKeys.resize(total);
        for (std::size_t i = 0; i < total; ++i) sortedKeys[i] = keys[perm[i]];
        // The leaves hold positions in the whole cloud, but `perm` covers only this group. Their
        // ranges are replaced for the call and put back afterwards: in a group that starts at 900,
        // a leaf of 1000-1200 becomes 100-300.
        std::vector<std::pair<std::uint64_t, std::uint64_t>> saved;
        for (std::size_t j = a; j < e; ++j) {
            RNode& l = tree.nodes[tree.leaves[j]];
            saved.emplace_back(l.first, l.end);
            const unsigned s = 3 * unsigned(frame.depth - l.level);
            const std::uint64_t lo = l.code << s, hi = (l.code + 1) << s;
            l.first = std::uint64_t(std::lower_bound(sortedKeys.begin(), sortedKeys.end(), lo) - sortedKeys.begin());
            // An upper bound of 2^32 or more lies past every 32-bit key, so the range then runs to
            // the end of the group.
            l.end = hi < (std::uint64_t(1) << 32)
                        ? std::uint64_t(std::lower_bound(sortedKeys.begin(), sortedKeys.end(), hi) - sortedKeys.begin())
                        : total;
        }
        const bool ok = writeLeaves(file, tree, a, e, pts, perm, frame, spacing, leafDone, &why);
        // Put back before `ok` is tested, so the tree holds whole-cloud ranges again whether or
        // not the write succeeded.
        for (std::size_t j = a; j < e; ++j) {
            RNode& l = tree.nodes[tree.leaves[j]];
            l.first = saved[j - a].first;
            l.end = saved[j - a].second;
        }
        if (!ok) return failRemoving(why);
        a = e;
    }
    pts = {}, keys = {}, ordinals = {}, perm = {}, sortedKeys = {};
    const bool finished = writeRcsPages(file, tree, frame, info, &why);
    // The temporary files go whether or not the closing pages were written, which is why the
    // failure below calls refuse directly.
    spill.remove();
    if (!finished) return refuse(err, why);
    report(progress, 1.0f, "ReCap scan written.");
    return true;
}

}  // namespace zelt::recap
