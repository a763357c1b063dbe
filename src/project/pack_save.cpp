// The save thread's body: a fresh pack beside the target moved over it at the end, or an in-place update of
// the existing pack, with every cloud, the document and the thumbnail, committed by one table of contents.
#include "project/pack_save.h"

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <sstream>
#include <thread>

#include "core/checksum.h"
#include "scene/contour_lines.h"
#include "platform/atomic_file.h"
#include "platform/file.h"
#include "platform/pack_file_io.h"

namespace zelt {

namespace fs = std::filesystem;

namespace {

// Carries a save from the frozen request to a finished pack, and holds the small helpers around
// it. packSaveWorker opens the writer, stores each cloud, then waits for a late thumbnail, adds
// the contours to the document and commits; a fresh pack is written under a temporary name and
// renamed over the target afterwards. LaterThumbnail passes the picture between threads under its
// mutex, and cancellation travels through an atomic flag in the progress. The remaining functions
// estimate the size, compare paths, read a vector out of JSON text and format numbers for display.
void removeWorkFolder(const std::string& folder)
{
    // An empty name means no work folder was used. Removal is best effort: the error code keeps a
    // failure from throwing and is not looked at.
    if (folder.empty()) return;
    std::error_code ec;
    fs::remove_all(fs::path(folder), ec);
}

std::string fileNameOf(const std::string& path)
{
    return fs::path(path).filename().string();
}

}  // namespace

void LaterThumbnail::give(std::string png)
{
    {
        std::lock_guard lock(mutex_);
        if (given_) return;
        given_ = true;
        png_ = std::move(png);
    }
    cv_.notify_all();
}

bool LaterThumbnail::take(std::string& png, const std::atomic<std::uint8_t>& cancel)
{
    std::unique_lock lock(mutex_);
    // The flag is tested before cancel, so a picture already given is taken even after a cancel.
    // Raising cancel does not notify the condition variable, hence the wait wakes every 50 ms to
    // look at it.
    while (!given_) {
        if (cancel.load()) return false;
        cv_.wait_for(lock, std::chrono::milliseconds(50));
    }
    // Copied rather than moved, so given() and a further take() still agree with what is stored.
    png = png_;
    return true;
}

bool LaterThumbnail::given() const
{
    std::lock_guard lock(mutex_);
    return given_;
}

bool packSaveWorker(const PackSaveRequest& request, PackSaveResult& result, PackSaveProgress& progress,
                    const pack::WriteSeam& seam)
{
    result = PackSaveResult{};
    pack::PackWriter writer;
    writer.level = 3;
    // The writer keeps pointers into progress, so progress must outlive this call; other threads
    // can watch the byte count and raise cancel meanwhile.
    writer.progress = &progress.bytesWritten;
    writer.cancel = &progress.cancel;
    if (seam) writer.setWriteSeam(seam);
    const std::string temp = request.path + ".tmp~";
    std::string error;
    // A fresh save, or one with no old pack, goes to the temporary file and leaves the target
    // alone until the rename; otherwise the old pack is updated in place.
    const bool opened = request.fresh || !request.oldPack ? writer.create(temp, &error)
                                                          : writer.openForUpdate(*request.oldPack, &error);
    if (!opened) {
        result.error = error;
        return false;
    }
    // Shared exit for failures up to and including the commit: the writer is aborted before the
    // work folder goes.
    auto fail = [&](std::string text) {
        writer.abort();
        removeWorkFolder(request.workFolder);
        result.error = std::move(text);
        return false;
    };
    pack::Toc toc;
    toc.version = pack::kTocVersion;
    for (std::size_t i = 0; i < request.clouds.size(); ++i) {
        progress.currentCloud.store(std::uint32_t(i));
        const PackSaveCloud& cloud = request.clouds[i];
        pack::CloudEntry entry;
        bool pointsChanged = false, journalChanged = false;
        std::shared_ptr<const EditJournal> journal;
        // A cancel is passed on as the bare word, without the cloud's name, so it stays distinct
        // from a real error.
        if (!packCloud(writer, request, cloud, entry, error, pointsChanged, journal, journalChanged, &result.notes))
            return fail(error == "cancelled" ? error : fileNameOf(cloud.name) + ": " + error);
        // Changed points call for a reload of the cloud, which makes handing over its journal
        // needless. The name is read here because entry is moved from just below.
        if (pointsChanged) result.reloadClouds.push_back(entry.name);
        else if (journalChanged) result.journals.emplace_back(entry.name, journal);
        toc.clouds.push_back(std::move(entry));
    }
    std::string later;
    if (request.laterThumbnail && !request.laterThumbnail->take(later, progress.cancel)) return fail("cancelled");
    const std::string& thumbnail = request.laterThumbnail ? later : request.thumbnail;
    const std::string* document = &request.document;
    std::string withContours;
    if (request.laterContours.set) {
        // The request is const, so the contours go into a copy; without them the document is
        // written from the request directly.
        withContours = request.document;
        if (!putLaterContours(withContours, request.laterContours)) return fail("the contour lines could not be packed");
        document = &withContours;
    }
    const pack::FileCoding plain{};
    // The short-circuit fixes the order: document, thumbnail if there is one, then the commit,
    // which needs the toc entries the two writes fill in.
    if (!writer.putBytes(document->data(), document->size(), false, toc.document, &error, plain) ||
        (!thumbnail.empty() &&
         !writer.putBytes(thumbnail.data(), thumbnail.size(), false, toc.thumbnail, &error, plain)) ||
        !writer.commit(std::move(toc), &error))
        return fail(error);
    removeWorkFolder(request.workFolder);
    if (request.fresh || !request.oldPack) {
        std::error_code ec;
        // An existing backup is never overwritten, so the first copy kept under that name survives
        // later saves.
        if (!request.v1Backup.empty() && !fs::exists(fs::path(request.v1Backup), ec) && fs::exists(fs::path(request.path), ec)) {
            // The plain project is replaced only once its copy is safely written.
            std::string bytes, e;
            if (!platform::readWholeFile(fs::path(request.path), bytes, e) ||
                !platform::replaceFileAtomically(fs::path(request.v1Backup), bytes, e)) {
                // The target has not been touched yet, so the new pack can be dropped and the old
                // project stays as it was.
                pack::removeFile(temp);
                result.error = "the project there could not be kept as " + fileNameOf(request.v1Backup) + ": " + e;
                return false;
            }
        }
        bool moved = false;
        // Ten tries with 300 ms after each failure allow about three seconds for another program
        // to let go of the target. If all fail, the temporary file is kept, since it holds the
        // complete save.
        for (int attempt = 0; attempt < 10 && !moved; ++attempt) {
            std::string e;
            moved = platform::renameFile(fs::path(temp), fs::path(request.path), e);
            if (moved) {
                const fs::path folder = fs::path(request.path).parent_path();
                platform::syncFolder(folder.empty() ? fs::path(".") : folder, e);
            } else {
                std::this_thread::sleep_for(std::chrono::milliseconds(300));
            }
        }
        if (!moved) {
            result.error = "the project is in use and could not be replaced; the save is kept as " + fileNameOf(temp);
            return false;
        }
    } else {
        // A fresh save cut off before its rename (a kill, a crash) left its file beside the pack; the pack now
        // holds newer work than it.
        std::error_code ec;
        if (fs::exists(fs::path(temp), ec)) pack::removeFile(temp);
    }
    std::error_code ec;
    const auto size = fs::file_size(fs::path(request.path), ec);
    // The save is already in place, so an unreadable size gives -1 and not a failure.
    result.fileSize = ec ? -1 : std::int64_t(size);
    result.ok = true;
    return true;
}

std::uint64_t estimateSaveBytes(const PackSaveRequest& request)
{
    std::uint64_t total = request.document.size() + request.thumbnail.size();
    if (const auto& set = request.laterContours.set) total += 4 * set->points.size() + 12 * set->lines.size();
    for (const PackSaveCloud& c : request.clouds) {
        if (!c.source) continue;
        const OctreeSource& src = *c.source;
        const bool fromTarget = !request.fresh && src.isPack() && sameFile(src.pack->path, request.path);
        if (c.unchanged && fromTarget) continue;
        if (c.savedBefore && !request.fresh && request.oldPack && request.oldPack->toc.findCloud(c.name)) continue;
        if (c.rebuildFrom) {
            total += 22 * c.rebuildFrom->points.size();
            continue;
        }
        const std::uint64_t n = src.size(octree_file::points) / 16;
        // Deletions below a quarter of the points are priced as a journal, the rest as whole
        // files. With 1000000 points, 1000 deletions and no journal that is 16 * (1000 + 256) =
        // 20096 bytes; at 250000 deletions the full sizes are added.
        if (fromTarget && 4 * c.deleted.size() < n) {
            const std::uint64_t journalled = c.journal ? c.journal->deleted.size() + c.journal->reclassified.size() : 0;
            total += 16 * (journalled + c.deleted.size() + 256);
            for (const auto& run : c.classRuns) total += run.second.size() / 4;
            if (c.normals) total += 4 * n;
            continue;
        }
        for (int k = 0; k < octree_file::count; ++k) total += src.size(OctreeFileKind(k));
    }
    return total;
}

bool sameFile(const std::string& a, const std::string& b)
{
    std::error_code ea, eb;
    const fs::path pa = fs::path(a), pb = fs::path(b);
    // Identity on disk sees through links and differing spellings, but needs both files. Otherwise
    // the comparison is textual: a\b\..\c and a/c both become a/c, while letter case is kept.
    if (fs::exists(pa, ea) && fs::exists(pb, eb)) {
        std::error_code e;
        return fs::equivalent(pa, pb, e);
    }
    auto normal = [](std::string s) {
        for (char& c : s)
            if (c == '\\') c = '/';
        return fs::path(s).lexically_normal().generic_string();
    };
    return normal(a) == normal(b);
}

bool findJsonVec3(const std::string& text, const std::string& key, std::array<double, 3>& out)
{
    const auto at = text.find(key);
    if (at == std::string::npos) return false;
    const auto open = text.find('[', at);
    if (open == std::string::npos) return false;
    const auto close = text.find(']', open);
    if (close == std::string::npos) return false;
    std::string inner = text.substr(open + 1, close - open - 1);
    for (char& c : inner)
        if (c == ',') c = ' ';
    std::istringstream in(inner);
    // The classic locale makes the point the decimal sign whatever the global locale is; commas
    // have already become spaces.
    in.imbue(std::locale::classic());
    std::array<double, 3> v{};
    if (!(in >> v[0] >> v[1] >> v[2])) return false;
    // Assigned once all three numbers have parsed, so a failure leaves out as it was.
    out = v;
    return true;
}

std::string formatBytes(std::uint64_t n)
{
    char buf[48];
    // Units are powers of 1024: 1536 gives "1.5 KB" and 1073741824 gives "1.00 GB".
    if (n >= 1073741824ull) std::snprintf(buf, sizeof buf, "%.2f GB", double(n) / 1073741824.0);
    else if (n < 1048576ull) std::snprintf(buf, sizeof buf, "%.1f KB", double(n) / 1024.0);
    else std::snprintf(buf, sizeof buf, "%.1f MB", double(n) / 1048576.0);
    return buf;
}

std::string formatDuration(double seconds)
{
    // Negative and NaN input fail the comparison and count as 0, and fractions are cut off: 59.9
    // gives "0m 59s", 3725 gives "1h 02m 05s".
    const long s = long(std::int32_t(seconds > 0 ? seconds : 0));
    const long h = s / 3600;
    char buf[48];
    if (h >= 1) std::snprintf(buf, sizeof buf, "%ldh %02ldm %02lds", h, (s % 3600) / 60, s % 60);
    else std::snprintf(buf, sizeof buf, "%ldm %02lds", (s % 3600) / 60, s % 60);
    return buf;
}

}  // namespace zelt
