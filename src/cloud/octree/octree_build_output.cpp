#include <algorithm>
#include <cstdio>
#include <cstring>

#include "cloud/octree/octree_build_builder.h"
#include "platform/page_memory.h"
#include "platform/utf8_path.h"

namespace zelt::octree_build {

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
    for (LevelFiles& level : levelFiles_) {
        level.points.close();
        level.classes.close();
        level.normals.close();
    }
    for (ChunkUnit& unit : units_) unit.file.close();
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
// writing thread, so the tree goes on while the previous piece is written; a piece holds one level's records.
bool Builder::flushOwn(std::string& error)
{
    for (std::size_t first = 0; first < staged_.size();) {
        std::size_t last = first + 1;
        while (last < staged_.size() && staged_[last].level == staged_[first].level) ++last;
        if (!flushRun(first, last, error)) return false;
        first = last;
    }
    staged_.clear();
    stagedCount_ = 0;
    return true;
}

bool Builder::flushRun(std::size_t first, std::size_t last, std::string& error)
{
    constexpr std::uint64_t kPiece = 1u << 20;
    std::vector<std::uint64_t> starts(last - first + 1, 0);  // of each segment in the concatenation
    for (std::size_t s = first; s < last; ++s) starts[s - first + 1] = starts[s - first] + staged_[s].n;
    const std::uint64_t total = starts.back();
    const Staged* const segments = staged_.data() + first;
    std::vector<platform::PageRange> released;
    for (std::uint64_t from = 0; from < total; from += kPiece) {
        const std::uint64_t m = std::min(kPiece, total - from);
        std::unique_ptr<OutputPiece> piece = writer_.take();
        if (!piece) {
            error = writer_.error();
            return false;
        }
        piece->level = segments[0].level;
        piece->count = m;
        OctPoint* points = nullptr;
        std::uint8_t* classes = nullptr;
        std::uint8_t* normals = nullptr;
        if (kept_ && piece->level < 0) {
            // Converted straight into the kept arrays, and written from there (their room is reserved whole, so
            // they never move while a piece is on its way).
            const std::uint64_t at = kept_->points.size();
            // Their new room faulted in on all cores, a range a call, before growing them zeroes it here on this
            // thread: a fault for each page costs more, and one after the other.
            platform::faultInPagesSideBySide(kept_->points.data() + at, m * sizeof(OctPoint));
            kept_->points.resize(at + m);
            kept_->classes.resize(at + m);
            if (hasNormals_) kept_->normals.resize(at + m);
            points = kept_->points.data() + at;
            classes = kept_->classes.data() + at;
            normals = hasNormals_ ? reinterpret_cast<std::uint8_t*>(kept_->normals.data() + at) : nullptr;
        } else {
            // The pieces' pages fault in once a build, as small pages: a large page fresh from the system costs
            // several times as much to fault in.
            growInSmallPages(piece->points, m * sizeof(OctPoint));
            growInSmallPages(piece->classes, m);
            if (hasNormals_) growInSmallPages(piece->normals, m * 4);
            points = reinterpret_cast<OctPoint*>(piece->points.data());
            classes = piece->classes.data();
            normals = hasNormals_ ? piece->normals.data() : nullptr;
        }
        piece->pointsAt = reinterpret_cast<const std::uint8_t*>(points);
        piece->classesAt = classes;
        piece->normalsAt = normals;
        parallelFor(m, parallelWorkerCount(m), [&](std::uint64_t, std::uint64_t b, std::uint64_t e) {
            std::size_t s = std::upper_bound(starts.begin(), starts.end(), from + b) - starts.begin() - 1;
            for (std::uint64_t i = b; i < e; ++i) {
                while (from + i >= starts[s + 1]) ++s;
                const WorkRec& r = segments[s].recs[from + i - starts[s]];
                OctPoint p;
                p.x = r.x;
                p.y = r.y;
                p.z = r.z;
                p.r = r.rgba[0];
                p.g = r.rgba[1];
                p.b = r.rgba[2];
                p.a = r.rgba[3];
                std::memcpy(points + i, &p, sizeof p);
                classes[i] = r.cls;
                if (normals) std::memcpy(normals + i * 4, r.normal, 4);
            }
        });
        writer_.submit(std::move(piece));
        // The records are not read again once converted: their pages go back as the points go out, the piece's
        // all together (a giving back stops every core running the build to flush its address cache, and a piece
        // may span thousands of small nodes). Sibling nodes' records often lie one after the other, so such
        // segments go back as one range.
        if (!givesPagesBack_) continue;
        released.clear();
        const WorkRec* runStart = nullptr;
        const WorkRec* runEnd = nullptr;
        const auto endRun = [&] {
            if (!runStart) return;
            released.push_back({const_cast<WorkRec*>(runStart), std::size_t(runEnd - runStart) * kRecBytes});
        };
        for (std::size_t k = 0; k + 1 < starts.size(); ++k) {
            const std::uint64_t b = std::max(starts[k], from), e = std::min(starts[k + 1], from + m);
            if (b >= e) continue;
            const WorkRec* const at = segments[k].recs + (b - starts[k]);
            if (at != runEnd) {
                endRun();
                runStart = at;
            }
            runEnd = at + (e - b);
        }
        endRun();
        platform::releasePageRanges(released.data(), released.size());
    }
    return true;
}

// On the writing thread: one piece in writes small enough that a disk that fills up is seen near where it
// happens, to the point files or to its level's files.
bool Builder::writePiece(const OutputPiece& piece, std::string& error)
{
    BuildFile* files[3] = {&points_, &classes_, &normals_};
    if (piece.level >= 0) {
        LevelFiles& level = levelFiles_[piece.level];
        files[0] = &level.points;
        files[1] = &level.classes;
        files[2] = &level.normals;
        const std::string suffix = "." + std::to_string(piece.level) + ".bin";
        for (int f = 0; f < (hasNormals_ ? 3 : 2); ++f) {
            static const char* const kNames[3] = {"points", "class", "normals"};
            if (!files[f]->isOpen() && !files[f]->open(tmp_ / (kNames[f] + suffix))) {
                error = "cannot write temp file: " + utf8Of(files[f]->path());
                return false;
            }
        }
    }
    auto failed = [&](int f, const char* name) {
        error = piece.level < 0 ? writeFailure(name) : "cannot write temp file: " + utf8Of(files[f]->path()) + " (disk full?)";
        return false;
    };
    constexpr std::uint64_t kWrite = 4096;
    const std::uint64_t m = piece.count;
    for (std::uint64_t w = 0; w < m; w += kWrite) {
        const std::uint64_t k = std::min(kWrite, m - w);
        if (!files[0]->write(piece.pointsAt + w * sizeof(OctPoint), k * sizeof(OctPoint)))
            return failed(0, "points.bin");
        if (!files[1]->write(piece.classesAt + w, k)) return failed(1, "class.bin");
        if (hasNormals_ && !files[2]->write(piece.normalsAt + w * 4, k * 4)) return failed(2, "normals.bin");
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

void Builder::reportTree(int level, std::uint64_t processed)
{
    const std::uint64_t perLevel = level < 64 ? levelCounts_[level] : 0;
    const double levelFraction = perLevel == 0 ? 1.0 : std::min(1.0, double(processed) / double(perLevel));
    // Chunks go through the levels one after the other: their written points tell how far the build is.
    const double written = double(pointCount_) / double(std::max<std::uint64_t>(1, sourceCount_));
    double p = chunked_ ? written : std::max(written, (level + levelFraction) / std::max(expectedLevels_, double(level + 1)));
    p = std::max(std::min(p, 1.0), lastTree_);
    lastTree_ = p;
    if (!progress_) return;
    char text[96];
    if (chunked_) std::snprintf(text, sizeof text, "Building tree: %.0f %% of the points", written * 100.0);
    else std::snprintf(text, sizeof text, "Building tree: level %d, %.0f %% of it", level, levelFraction * 100.0);
    report(static_cast<float>(0.35 + 0.6 * p), text);
}

OctNode Builder::startNodeRecord(const Pending& node)
{
    if (node.level != currentLevel_) {
        currentLevel_ = node.level;
        levelProcessed_ = 0;
    }
    ownLevel_ = chunked_ ? node.level : -1;
    OctNode rec;
    rec.id = node.id;
    rec.byteOffset = pointCount_ * kPointStride;
    rec.level = static_cast<std::uint8_t>(node.level);
    std::copy(node.min, node.min + 3, rec.min);
    rec.size = node.edge;
    return rec;
}

}  // namespace zelt::octree_build
