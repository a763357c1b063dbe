/*
 * Runs an octree build from a point cloud file to a finished output folder. buildOctree puts the
 * run under a thread cap and turns exceptions into error text. Builder::run scans the source for
 * bounds and count, settles the budget and working state in the builder's members, then lets the
 * chunked or the level-by-level path produce the point files. hierarchy.bin is written once those
 * are closed, and metadata.json comes last because it marks the folder as finished.
 */
#include "cloud/octree/octree_builder.h"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <vector>

#include "cloud/formats/las_crs.h"
#include "cloud/octree/octree_build_builder.h"
#include "core/parallel.h"
#include "platform/memory_info.h"
#include "platform/utf8_path.h"

namespace fs = std::filesystem;

namespace zelt {

// One instance serves the whole program, created at the first call and returned by reference, so a
// hook that is set stays in force for later builds until it is set back.
OctreeBuildHooks& octreeBuildHooks()
{
    static OctreeBuildHooks hooks;
    return hooks;
}

namespace octree_build {

bool Builder::openPointFiles(std::string& error)
{
    for (auto [file, name] : {std::pair{&points_, "points.bin"}, {&classes_, "class.bin"}, {&normals_, "normals.bin"}}) {
        // Without normals the third file is not created. run has already removed an old
        // normals.bin, so one left from an earlier build cannot be paired with the new points.
        if (file == &normals_ && !hasNormals_) continue;
        if (!file->open(out_ / name)) {
            error = std::string("cannot write ") + name + " in " + outputText_;
            return false;
        }
    }
    return true;
}

// The tree a level at a time from the root's records (in memory, or through temporary files past the budget).
bool Builder::buildLevelByLevel(LasReader& reader, float rootEdge, std::string& error)
{
    // Conversion goes first: the lines below take the front of queue_ as the root without testing
    // for an empty queue.
    if (!convert(reader, rootEdge, error)) return false;
    if (!openPointFiles(error)) return false;
    queue_.front().edge = rootEdge;
    // An estimate that assumes about four times the nodes per level. With 1,000,000 points and
    // 10,000 per node the ratio is 100, its base-4 logarithm 3.32 rounds up to 4, and one more
    // gives 5. A cloud smaller than one node gives a negative logarithm, which the outer maximum
    // lifts to 1.
    expectedLevels_ = std::max(1.0, std::ceil(std::log(double(queue_.front().count) /
                                                       double(std::max<std::uint64_t>(opt_.maxPointsPerNode, 1))) /
                                              std::log(4.0)) + 1.0);
    if (neverSpills_) return buildInMemory(error) && flushOwn(error) && finishWrites(error);
    while (!queue_.empty()) {
        // The joint path needs at least one other node waiting. After it the loop starts over, so
        // the queue is tested afresh before its front is used again.
        if (queue_.size() >= 2 && splitsBesideOthers(queue_.front())) {
            if (!processSpilledNodes(error)) return false;
            continue;
        }
        // The node is moved out before the pop, which destroys the queue's own element; a
        // reference to the front would dangle during processNode.
        Pending node = std::move(queue_.front());
        queue_.pop_front();
        if (!processNode(node, error)) return false;
    }
    return flushOwn(error) && finishWrites(error);
}

bool Builder::run(OctreeBuildStats* stats, std::string& error)
{
    opt_.gridResolution = std::clamp(opt_.gridResolution, 8, 512);
    opt_.maxLevel = std::clamp(opt_.maxLevel, 0, 20);  // node ids of deeper levels would not fit 64 bits

    LasReader reader;
    if (!reader.open(input_, &error)) return false;

    report(0.01f, "Scanning bounds...");
    scanBounds(reader, std::max<std::uint64_t>(4096, opt_.batchPoints));
    // Kept as a copy because the reader is used again for the conversion. In the statistics this
    // first warning takes precedence over a later one.
    const std::string shortRead = reader.warning();
    if (sourceCount_ == 0) {
        error = "no points in input: " + input_;
        if (!shortRead.empty()) error += " (" + shortRead + ")";
        return false;
    }
    double cube = std::max({bmax_[0] - bmin_[0], bmax_[1] - bmin_[1], bmax_[2] - bmin_[2]});
    // Points that all coincide have no extent, so the cube gets an edge of 1. The negated test
    // also catches a NaN.
    if (!(cube > 0)) cube = 1.0;
    hasColor_ = lasFormatHasColor(reader.header.pointFormat);
    lowByteColor_ = colorMax_ <= 255;  // files that store 8-bit values in the 16-bit colour fields

    std::error_code ec;
    tmp_ = out_ / "tmp";
    fs::create_directories(tmp_, ec);
    // The directory itself is tested, not the error code of its creation, so a tmp folder that
    // already exists is accepted.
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
        // The automatic budget is a third of the available memory, held between 256 MiB and 24
        // GiB: 48 GiB available gives 16 GiB, 600 MiB gives 256 MiB. An unknown amount (0) takes
        // the lower bound. The hook's floor applies only to a budget set in the options.
        budget_ = avail == 0 ? 268435456ull : std::clamp<std::uint64_t>(avail / 3, 268435456ull, 25769803776ull);
    }
    // One bit per sampling cell, rounded up to whole 64-bit words. A resolution of 128 needs
    // 2,097,152 bits or 32,768 words; the clamp to 512 above limits this to 16 MiB.
    bits_.assign((std::uint64_t(opt_.gridResolution) * opt_.gridResolution * opt_.gridResolution + 63) / 64, 0);
    levelCounts_[0] = sourceCount_;
    // Point formats up to 5 keep flags in the upper three bits of the classification byte, so only
    // the lower five are the class. Later formats use the full byte.
    classMask_ = reader.header.pointFormat <= 5 ? 31 : 255;
    zext_ = std::max(bmax_[2] - bmin_[2], 1e-9);
    mapIntensities();
    openNormals();
    const double rootEdge = cube * 1.0000001;

    // Past the budget the tree is built in chunks where the cloud divides into them, else level by level.
    const bool inMemory = double(budget_) >= double(sourceCount_) * double(kRecBytes);
    const Chunked chunks = inMemory ? Chunked::Unfit : buildInChunks(reader, static_cast<float>(rootEdge), error);
    if (chunks == Chunked::Failed) return fail(error, error);
    if (chunks == Chunked::Unfit && !buildLevelByLevel(reader, static_cast<float>(rootEdge), error))
        return fail(error, error);
    const std::string conversionShortRead = !convertWarning_.empty() ? convertWarning_ : reader.warning();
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
    // The deepest level the tree really reached, which may be less than the limit in the options.
    for (const OctNode& n : nodes_) meta.maxLevel = std::max<int>(meta.maxLevel, n.level);
    meta.gridResolution = opt_.gridResolution;
    meta.hasColor = hasColor_;
    std::copy(bmin_, bmin_ + 3, meta.cloudMin);
    std::copy(bmax_, bmax_ + 3, meta.cloudMax);
    meta.cubeSize = rootEdge;
    const LasCoordinateSystem stated = readLasCoordinateSystem(pathFromUtf8(input_));
    meta.coordinateSystem = stated.system.wkt;
    if (stated.unitAlone) meta.lengthUnit = stated.unitAlone->name, meta.metresPerUnit = stated.unitAlone->metres;
    meta.coordinateNote = stated.note;
    {
        const std::string text = formatOctreeMetadata(meta);
        BuildFile m;
        if (!m.open(out_ / "metadata.json.tmp")) return fail(error, "cannot write metadata.json in " + outputText_);
        if (!m.write(text.data(), text.size()) || !m.close()) return fail(error, writeFailure("metadata.json"));
        // The text is written and closed under a temporary name first, so an interrupted write
        // never leaves a partial metadata.json.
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
        stats->coordinateNote = stated.note;
        stats->memoryBudget = budget_;
        stats->spilled = spilled_;
        stats->splitScratchBytes = splitScratchBytes_;
        // The kept records are handed over only when they cover every point written; otherwise the
        // caller gets null and has to read the files.
        stats->written = kept_ && kept_->points.size() == pointCount_ ? kept_ : nullptr;
    }
    report(1.0f, "Conversion done");
    return true;
}

}  // namespace octree_build

bool buildOctree(const std::string& inputPath, const std::string& outputFolder, const OctreeBuildOptions* options,
                 OctreeBuildStats* stats, std::string* error, const ProgressFn& progress)
{
    std::string text;
    octree_build::Builder builder(inputPath, outputFolder, options ? *options : OctreeBuildOptions{}, progress);
    bool ok = false;
    try {
        // A fifth of the cores (at least one) stays with the rest of the program: the window goes on drawing while
        // a build runs, on a renderer that may itself draw on the CPU, and the build's passes are bound by memory
        // more than by cores (on 15 cores, 12 of them build as fast for less CPU).
        const std::uint64_t cores = hardwareThreads();
        // With 4 cores, a fifth rounds down to 0 and is raised to 1, leaving 3 for the build. On a
        // single core the inner minimum is 0, so the build still gets that one.
        withAtMostThreads(cores - std::min<std::uint64_t>(cores - 1, std::max<std::uint64_t>(1, cores / 5)),
                          [&] { ok = builder.run(stats, text); });
    } catch (const std::bad_alloc&) {
        text = "not enough memory to build the octree of " + inputPath;
        builder.cleanUpFailedBuild();
    } catch (const std::exception& e) {
        text = "cannot build the octree of " + inputPath + ": " + e.what();
        builder.cleanUpFailedBuild();
    }
    // ok is assigned only when run returns, so after an exception it is still false and the text
    // from the handler reaches the caller.
    if (!ok && error) *error = text;
    return ok;
}

}  // namespace zelt
