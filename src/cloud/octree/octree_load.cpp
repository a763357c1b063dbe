#include "cloud/octree/octree_load.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <limits>

#include <emmintrin.h>

#include "cloud/edit_journal.h"
#include "cloud/octree/node_read.h"
#include "cloud/octree/octree_metadata.h"
#include "cloud/octree/octree_reader.h"
#include "cloud/scans/scan_grid.h"
#include "core/parallel.h"
#include "platform/page_memory.h"
#include "platform/utf8_path.h"

namespace zelt {
namespace {

using Clock = std::chrono::steady_clock;

double secondsSince(Clock::time_point t) { return std::chrono::duration<double>(Clock::now() - t).count(); }

// Threads for a pass that reads each of `bytes` once and does little per byte: a thread per 64 MiB. A few threads
// take nearly all the memory speed there is; each one past them waits on the same memory, adding CPU for a fraction
// of a millisecond off the wall (20 M points' bounds: 4 threads 5 ms and 18 ms of CPU, 15 threads 3.4 ms and 21 ms).
std::uint64_t memoryBoundPassThreads(std::uint64_t bytes)
{
    constexpr std::uint64_t kBytesPerThread = std::uint64_t(64) << 20;
    return std::max<std::uint64_t>(1, std::min<std::uint64_t>(hardwareThreads(), bytes / kBytesPerThread));
}

// Chooses whole levels from the root down within b, and spreads the first level that does not fit evenly.
std::uint64_t chooseByLevel(const std::vector<OctNode>& nodes, const std::vector<char>& eligible, std::uint64_t b,
                            std::vector<char>& chosen)
{
    chosen.assign(nodes.size(), 0);
    std::uint64_t perLevel[64] = {};
    for (std::size_t i = 0; i < nodes.size(); ++i)
        if (eligible[i]) perLevel[nodes[i].level] += nodes[i].count;
    int k = -1;
    std::uint64_t P = 0;
    for (int l = 0; l < 64; ++l) {
        if (P + perLevel[l] > b) break;
        P += perLevel[l];
        k = l;
    }
    const bool partial = k < 63 && perLevel[k + 1] > 0 && P < b;
    const std::uint64_t room = b - P;
    const double c = partial ? double(perLevel[k + 1]) : 1.0;
    std::uint64_t r = 0;
    double f = 0;
    for (std::size_t i = 0; i < nodes.size(); ++i) {
        if (!eligible[i]) continue;
        const int level = nodes[i].level;
        if (level <= k) {
            chosen[i] = 1;
        } else if (partial && level == k + 1) {
            const std::uint64_t e = nodes[i].count;
            f += double(e) * double(room) / c;
            if (r + e <= room && double(r) + double(e) / 2.0 <= f) {
                chosen[i] = 1;
                r += e;
            }
        }
    }
    return partial ? P + r : P;
}

bool nodeMeets(const OctNode& n, const LoadRegion& box)
{
    for (int a = 0; a < 3; ++a)
        if (n.min[a] > box.max[a] || box.min[a] > n.min[a] + n.size) return false;
    return true;
}

std::string fileMtimeText(const std::string& path)
{
    std::error_code ec;
    const auto t = std::filesystem::last_write_time(pathFromUtf8(path), ec);
    if (ec) return "-";
    return std::to_string(t.time_since_epoch().count());
}

// True when the chosen nodes are every point of the files in file order, and `written` holds exactly the files'
// records: the loaded arrays are then the files' records as they stand.
bool holdsChosenNodes(const OctreePointFiles& written, const NodeChoice& choice, std::uint64_t filePoints,
                      bool hasClass, bool hasNormals)
{
    if (choice.points != filePoints || written.points.size() != filePoints) return false;
    if (written.classes.size() != (hasClass ? filePoints : 0)) return false;
    if (written.normals.size() != (hasNormals ? filePoints : 0)) return false;
    std::uint64_t next = 0;
    for (const OctNode* n : choice.nodes) {
        if (n->byteOffset != next * kPointStride) return false;
        next += n->count;
    }
    return next == filePoints;
}

}  // namespace

std::string octreeReuseKey(const OctreeSource& source)
{
    std::string key = source.describe();
    if (source.isPack()) {
        key += "|rev " + std::to_string(source.entry.revision) + "." + std::to_string(source.entry.pointsRevision);
    } else {
        for (OctreeFileKind kind : {octree_file::hierarchy, octree_file::points}) {
            key += "|" + std::to_string(source.size(kind)) + "@" + fileMtimeText(source.filePath(kind));
        }
    }
    return key;
}

NodeChoice chooseNodes(const std::vector<OctNode>& nodes, int maxLevel, std::uint64_t B, const LoadRegion* region)
{
    NodeChoice out;
    const int L = std::min(maxLevel, 63);
    std::vector<char> eligible(nodes.size(), 0);
    std::uint64_t S = 0;
    for (std::size_t i = 0; i < nodes.size(); ++i) {
        if (nodes[i].count != 0 && int(nodes[i].level) <= L) {
            eligible[i] = 1;
            S += nodes[i].count;
        }
    }
    const bool activeRegion = region && region->active;
    std::vector<char> inRegion;
    if (activeRegion) {
        inRegion.assign(nodes.size(), 0);
        for (std::size_t i = 0; i < nodes.size(); ++i)
            if (eligible[i] && nodeMeets(nodes[i], *region)) {
                inRegion[i] = 1;
                out.regionPoints += nodes[i].count;
            }
    }
    std::vector<char> overview;
    if (activeRegion && B < S) {
        const std::uint64_t R = out.regionPoints;
        const std::uint64_t share = region->points != 0 ? std::min(B, std::max({B / 20, R, region->points}))
                                                        : std::min(B, std::max(B / 20, R + R / 2));
        out.overviewPoints = chooseByLevel(nodes, eligible, B - share, overview);
        std::vector<char> extra(nodes.size(), 0);
        for (std::size_t i = 0; i < nodes.size(); ++i) {
            if (!inRegion[i]) continue;
            if (overview[i]) out.regionLoadedPoints += nodes[i].count;
            else extra[i] = 1;
        }
        std::vector<char> detail;
        const std::uint64_t detailPoints = chooseByLevel(nodes, extra, B - out.overviewPoints, detail);
        out.regionLoadedPoints += detailPoints;
        out.regionBudget = B - out.overviewPoints;
        for (std::size_t i = 0; i < nodes.size(); ++i)
            if (overview[i]) out.nodes.push_back(&nodes[i]);
        out.overviewNodeCount = out.nodes.size();
        for (std::size_t i = 0; i < nodes.size(); ++i)
            if (detail[i]) out.nodes.push_back(&nodes[i]);
        out.points = out.overviewPoints + detailPoints;
    } else {
        out.points = chooseByLevel(nodes, eligible, B, overview);
        for (std::size_t i = 0; i < nodes.size(); ++i) {
            if (!overview[i]) continue;
            out.nodes.push_back(&nodes[i]);
            if (activeRegion && inRegion[i]) out.regionLoadedPoints += nodes[i].count;
        }
    }
    for (const OctNode* n : out.nodes) out.deepest = std::max<int>(out.deepest, n->level);
    return out;
}

void countCloudClasses(const std::vector<std::uint8_t>& classes, std::vector<std::uint64_t>* counts)
{
    const std::uint64_t n = classes.size();
    const std::uint64_t T = std::max<std::uint64_t>(1, std::min<std::uint64_t>(hardwareThreads(), n / 4194304));
    std::vector<std::array<std::uint64_t, 256>> hist(T);
    for (auto& h : hist) h.fill(0);
    parallelFor(n, T, [&](std::uint64_t k, std::uint64_t b, std::uint64_t e) {
        for (std::uint64_t i = b; i < e; ++i) ++hist[k][classes[i]];
    });
    counts->assign(256, 0);
    for (const auto& h : hist)
        for (int c = 0; c < 256; ++c) (*counts)[c] += h[c];
}

bool loadOctree(std::shared_ptr<OctreeSource> source, int maxLevel, std::uint64_t pointBudget, LoadedOctree* out,
                std::string* error, LoadProgress progress, const LoadRegion* region, const LoadReuse* reuse)
{
    auto failWith = [&](const std::string& text) {
        if (error) *error = text;
        return false;
    };
    if (!source || !out) return failWith("no octree to load");
    try {
        const auto start = Clock::now();
        const std::string name = octreeSourceName(*source);

        // 2. the node array, taken over from an earlier load of the same build when possible
        const std::uint64_t hierarchyBytes = source->size(octree_file::hierarchy);
        const std::string key = reuse && !reuse->sourceKey.empty() ? octreeReuseKey(*source) : std::string();
        const bool keyMatches = reuse && !reuse->sourceKey.empty() && reuse->sourceKey == key;
        std::shared_ptr<const std::vector<OctNode>> nodes;
        if (keyMatches && reuse->nodes && !reuse->nodes->empty() && hierarchyBytes == 40 * reuse->nodes->size()) {
            nodes = reuse->nodes;
        } else {
            std::string bytes;
            if (!source->readAll(octree_file::hierarchy, bytes))
                return failWith("cannot open hierarchy.bin in " + name);
            if (bytes.empty() || bytes.size() % 40 != 0)
                return failWith("hierarchy.bin has an invalid size in " + name);
            auto fresh = std::make_shared<std::vector<OctNode>>(bytes.size() / 40);
            std::memcpy(fresh->data(), bytes.data(), bytes.size());
            nodes = std::move(fresh);
        }
        const auto& all = *nodes;
        out->nodes = nodes;
        out->timings.nodes = secondsSince(start);
        out->nodeCount = all.size();
        out->rootSize = all.empty() ? 1.0f : all[0].size;
        out->filePoints = 0;
        for (const OctNode& n : all) out->filePoints += n.count;

        // 4. the point files, and the origin without which no point has a world position
        if (!source->exists(octree_file::points)) return failWith("cannot open points.bin in " + name);
        const bool hasClass = source->exists(octree_file::classes);
        const bool hasNormals = source->exists(octree_file::normals);
        std::string metadata;
        if (!source->readAll(octree_file::metadata, metadata))
            return failWith("the octree has no metadata.json: " + name);
        double origin[3] = {std::nan(""), std::nan(""), std::nan("")};
        int gridResolution = out->gridResolution;
        readOctreeMetadata(metadata, origin, &gridResolution);
        if (!std::isfinite(origin[0]) || !std::isfinite(origin[1]) || !std::isfinite(origin[2]))
            return failWith("the metadata.json of " + name + " has no readable cloudMin");

        // 5. empty what this load refills
        out->points.clear();
        out->classes.clear();
        out->normals.clear();
        out->gridCells.clear();
        out->gridInfo = sg::GridInfo{};
        out->savedColours.clear();
        out->colouring = 0;
        for (auto& a : out->analysis) a.clear();
        out->confidenceHidden.clear();
        out->loadedNodes.clear();
        out->maxLoadedLevel = 0;
        out->sourcePath = source->folder;
        out->source = source;

        // 6. choose
        const auto chooseStart = Clock::now();
        out->pointBudgetClamped = pointBudget > kMaxLoadPoints;
        if (out->pointBudgetClamped) {
            std::fprintf(stderr, "[cloud] point budget of %llu lowered to %llu, the most one load can address\n",
                         static_cast<unsigned long long>(pointBudget), static_cast<unsigned long long>(kMaxLoadPoints));
            pointBudget = kMaxLoadPoints;
        }
        NodeChoice choice = chooseNodes(all, std::min(maxLevel, 63), pointBudget, region);
        out->timings.choose = secondsSince(chooseStart);
        out->maxLoadedLevel = choice.deepest;
        out->region = region ? *region : LoadRegion{};
        out->regionPoints = choice.regionPoints;
        out->regionLoadedPoints = choice.regionLoadedPoints;
        out->maxLevel = maxLevel;
        out->overviewNodeCount = choice.overviewNodeCount;
        out->overviewPoints = choice.overviewPoints;
        out->regionBudget = choice.regionBudget;
        if (choice.nodes.empty()) return failWith("no points loaded (empty octree or budget too small)");

        const std::uint64_t filePointCount = source->size(octree_file::points) / 16;
        for (const OctNode* n : choice.nodes)
            if (n->byteOffset % 16 != 0 || n->byteOffset / 16 > filePointCount ||
                n->count > filePointCount - n->byteOffset / 16)
                return failWith("hierarchy.bin does not match points.bin in " + name);

        // 7-9. size the arrays and read straight into them, or take over what the build just wrote
        const auto readStart = Clock::now();
        const std::shared_ptr<OctreePointFiles> written = reuse ? reuse->written : nullptr;
        const bool takesWritten = written && holdsChosenNodes(*written, choice, filePointCount, hasClass, hasNormals);
        if (written && !takesWritten) *written = OctreePointFiles{};  // its memory goes before the arrays are sized
        if (out->regionBudget != 0) {
            const std::uint64_t cap = out->overviewPoints + out->regionBudget;
            out->points.reserve(cap);
            if (hasClass) out->classes.reserve(cap);
            if (hasNormals) out->normals.reserve(cap);
        }
        // The arrays of a large load fault in small pages, as the octree build's buffers do: large pages fresh
        // from the system cost several times the CPU of small ones to fault in where free memory has gone back to
        // a host (in a virtual machine).
        // A new array's pages are faulted in ahead, in parts side by side: sized on the loading thread alone,
        // they would each take their fault there in turn.
        const auto roomInSmallPages = [&](auto& list) {
            const bool fresh = list.capacity() < choice.points;
            if (fresh) list.reserve(choice.points);
            const std::uint64_t bytes = list.capacity() * sizeof(list[0]);
            platform::useSmallPages(list.data(), bytes);
            if (fresh) platform::faultInPagesSideBySide(list.data(), bytes);
        };
        out->loadedNodes = loadedNodesFor(choice.nodes);
        if (takesWritten) {
            out->points = std::move(written->points);
            out->classes = std::move(written->classes);
            out->normals = std::move(written->normals);
            *written = OctreePointFiles{};
        } else {
            roomInSmallPages(out->points);
            out->points.resize(choice.points);
            if (hasClass) {
                roomInSmallPages(out->classes);
                out->classes.assign(choice.points, 0);
            }
            if (hasNormals) {
                roomInSmallPages(out->normals);
                out->normals.assign(choice.points, OctNormal{});
            }
            OctreeFileKind failedKind = 0;
            const bool read = readNodesParallel(
                *source, choice.nodes, out->loadedNodes, out->points.data(), hasClass ? out->classes.data() : nullptr,
                hasNormals ? out->normals.data() : nullptr,
                [&](float f) {
                    if (progress) progress(f, "Loading octree...");
                },
                &failedKind);
            if (!read) return failWith("cannot read " + std::string(octreeFileName(failedKind)) + " in " + name);
        }

        // 10. the edit journal
        out->journal.reset();
        std::shared_ptr<const EditJournal> journal =
            reuse && reuse->journal ? reuse->journal : loadEditJournal(*source);
        if (journal && !journal->empty()) {
            out->journal = journal;
            const std::uint64_t n = out->loadedNodes.size();
            const std::uint64_t T = std::max<std::uint64_t>(1, std::min<std::uint64_t>(hardwareThreads(), n / 256));
            parallelFor(n, T, [&](std::uint64_t, std::uint64_t b, std::uint64_t e) {
                for (std::uint64_t i = b; i < e; ++i) {
                    const LoadedNode& l = out->loadedNodes[i];
                    journal->applyToRange(l.fileFirst, out->points.data() + l.first,
                                          out->classes.empty() ? nullptr : out->classes.data() + l.first, l.count);
                }
            });
        }
        if (progress) progress(1.0f, "Loading octree...");
        out->timings.points = secondsSince(readStart);
        if (!out->classes.empty() && out->classes.size() != out->points.size()) out->classes.clear();

        // 12. scan grid
        const auto gridStart = Clock::now();
        loadScanGrid(out, nullptr);
        out->timings.grid = secondsSince(gridStart);

        // 13. class counts of a partial load
        const auto classStart = Clock::now();
        out->classCounts.clear();
        out->loadedClassCounts.clear();
        const bool partial = out->points.size() < out->filePoints;
        const bool classFileWhole = hasClass && source->size(octree_file::classes) == out->filePoints;
        if (partial && !out->classes.empty() && classFileWhole) {
            if (keyMatches && reuse->classCounts.size() == 256) {
                countCloudClasses(out->classes, &out->loadedClassCounts);
                out->classCounts = reuse->classCounts;
            } else {
                if (progress) progress(1.0f, "Counting the cloud's classes...");
                countCloudClasses(out->classes, &out->loadedClassCounts);
                const std::uint64_t N = out->filePoints;
                const std::uint64_t T = std::min<std::uint64_t>(N / 67108864 + 1, hardwareThreads());
                std::vector<std::array<std::uint64_t, 256>> hist(T);
                std::atomic<bool> failed{false};
                auto count = [&](std::uint64_t k) {
                    hist[k].fill(0);
                    OctreeReader reader(source.get());
                    std::vector<std::uint8_t> buffer(std::min<std::uint64_t>(8388608, N));
                    for (std::uint64_t at = k * N / T, end = (k + 1) * N / T; at < end && !failed.load();) {
                        const std::uint64_t len = std::min<std::uint64_t>(buffer.size(), end - at);
                        if (!reader.read(octree_file::classes, at, buffer.data(), len)) {
                            failed.store(true);
                            return;
                        }
                        for (std::uint64_t i = 0; i < len; ++i) ++hist[k][buffer[i]];
                        at += len;
                    }
                };
                parallelFor(T, T, [&](std::uint64_t, std::uint64_t kb, std::uint64_t ke) {
                    for (std::uint64_t k = kb; k < ke; ++k) count(k);
                });
                if (!failed.load()) {
                    out->classCounts.assign(256, 0);
                    for (const auto& h : hist)
                        for (int c = 0; c < 256; ++c) out->classCounts[c] += h[c];
                    if (out->journal) out->journal->adjustCounts(out->classCounts);
                } else {
                    out->loadedClassCounts.clear();
                }
            }
        }
        out->timings.classes = secondsSince(classStart);

        // 14. bounds of the points that are not deleted
        const auto boundsStart = Clock::now();
        {
            const std::uint64_t n = out->points.size();
            const std::uint64_t T = memoryBoundPassThreads(n * sizeof(OctPoint));
            struct Box {
                float mn[3] = {1e30f, 1e30f, 1e30f};
                float mx[3] = {-1e30f, -1e30f, -1e30f};
            };
            std::vector<Box> boxes(T);
            // Each worker keeps its box in registers and writes it once: the boxes share cache lines, and a write
            // a point to them had every core wait on the others' lines. A point's x, y, z and its colour word go
            // through one SSE min and max (the colour lane is dropped): with six float bounds the compiler packed
            // them into vector registers and shuffled them every point, at over three times the CPU. min_ps(p, m)
            // is p < m ? p : m and max_ps(p, m) is p > m ? p : m, as std::min(m, p) and std::max(m, p) are, a NaN
            // coordinate included.
            parallelFor(n, T, [&](std::uint64_t k, std::uint64_t b, std::uint64_t e) {
                const Box start;
                __m128 mn = _mm_setr_ps(start.mn[0], start.mn[1], start.mn[2], 0.0f);
                __m128 mx = _mm_setr_ps(start.mx[0], start.mx[1], start.mx[2], 0.0f);
                const OctPoint* const points = out->points.data();
                for (std::uint64_t i = b; i < e; ++i) {
                    if (std::isnan(points[i].x)) continue;
                    const __m128 p = _mm_loadu_ps(&points[i].x);
                    mn = _mm_min_ps(p, mn);
                    mx = _mm_max_ps(p, mx);
                }
                alignas(16) float lows[4], highs[4];
                _mm_store_ps(lows, mn);
                _mm_store_ps(highs, mx);
                Box& box = boxes[k];
                std::copy(lows, lows + 3, box.mn);
                std::copy(highs, highs + 3, box.mx);
            });
            Box all;
            for (const Box& b : boxes)
                for (int a = 0; a < 3; ++a) all.mn[a] = std::min(all.mn[a], b.mn[a]), all.mx[a] = std::max(all.mx[a], b.mx[a]);
            for (int a = 0; a < 3; ++a) {
                out->boundsMin[a] = all.mn[a];
                out->boundsMax[a] = all.mx[a];
                out->centre[a] = (all.mn[a] + all.mx[a]) / 2;
            }
        }
        out->timings.bounds = secondsSince(boundsStart);

        // 15-17.
        std::copy(origin, origin + 3, out->cloudMin);
        std::copy(origin, origin + 3, out->octreeOrigin);
        out->gridResolution = gridResolution;
        // A reload of the same cloud keeps its description; PROJ reads the WKT only when it changes.
        if (const std::string wkt = readOctreeCoordinateSystem(metadata); wkt != out->coordinateSystem.wkt) {
            std::string why;
            if (wkt.empty() || !coordinateSystemFromText(wkt, out->coordinateSystem, why))
                out->coordinateSystem = CoordinateSystem{};
            // PROJ's database pages would stay beside the points through their upload, the open's highest point.
            if (!wkt.empty()) releaseCoordinateSystemCaches();
        }
        out->coordinateNote = readOctreeCoordinateNote(metadata);
        if (out->coordinateSystem.empty()) {
            // A source may state the unit of its coordinates without a system.
            std::string unit;
            double metres = 0;
            readOctreeLengthUnit(metadata, unit, metres);
            out->coordinateSystem.horizontalUnit = unit;
            out->coordinateSystem.horizontal = unit.empty() ? LengthUnit::unstated : lengthUnitOfFactor(metres);
        }
        computeNodeSpacing(out->loadedNodes, out->gridResolution);
        out->timings.total = secondsSince(start);
        return true;
    } catch (const std::bad_alloc&) {
        return failWith("not enough memory to load " + (source ? octreeSourceName(*source) : std::string("the octree")));
    } catch (const std::exception& e) {
        return failWith("cannot load " + octreeSourceName(*source) + ": " + e.what());
    }
}

bool loadOctreeAt(const std::string& folder, int maxLevel, std::uint64_t pointBudget, LoadedOctree* out,
                  std::string* error, LoadProgress progress, const LoadRegion* region, const LoadReuse* reuse)
{
    return loadOctree(OctreeSource::forFolder(folder), maxLevel, pointBudget, out, error, std::move(progress),
                      region, reuse);
}

}  // namespace zelt
