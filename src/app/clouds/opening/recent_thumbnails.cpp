#include "app/clouds/opening/recent_thumbnails.h"
#include "core/thread_start.h"

#include <algorithm>
#include <system_error>

#include "project/project_file.h"
#include "render/image_codecs.h"
#include "ui/thumbnail_cache.h"

namespace zelt {

ThumbResult readRecentThumbnail(const std::string& projectPath)
{
    ThumbResult result;
    result.path = projectPath;
    std::vector<std::uint8_t> bytes;
    if (!ui::readThumbnail(projectPath, bytes)) {
        // The key of the file the picture comes from: a save landing during the read makes the entry stale.
        std::uint64_t writeTime = 0, size = 0;
        ui::thumbnailSourceKey(projectPath, writeTime, size);
        std::string error;
        if (!readProjectThumbnail(projectPath, bytes, error)) bytes.clear();
        // Kept also when empty, so that a project without a picture is not opened again.
        ui::writeThumbnail(projectPath, bytes, writeTime, size);
    }
    if (bytes.empty() || !ui::thumbnailDecodable(bytes)) return result;
    if (!decodeImageRgba(bytes.data(), bytes.size(), &result.rgba, &result.width, &result.height, nullptr)) {
        result.rgba.clear();
        result.width = result.height = 0;
    }
    return result;
}

RecentThumbnails::RecentThumbnails(Gpu gpu) : gpu_(std::move(gpu)) {}

RecentThumbnails::~RecentThumbnails()
{
    if (thread_.joinable()) thread_.join();
}

void RecentThumbnails::readerMain()
{
    std::vector<Read> found;
    for (const std::string& path : todo_) {
        // Taken before the read: a save landing meanwhile leaves a key that no longer matches, and a new read.
        Read r;
        sourceKey(path, r.writeTime, r.size);
        try {
            r.result = read(path);
        } catch (const std::exception&) {
            r.result = ThumbResult{path, {}, 0, 0};  // shown as a plain tile
        }
        found.push_back(std::move(r));
    }
    {
        std::lock_guard lock(mutex_);
        results_ = std::move(found);
    }
    done_ = true;
    running_ = false;
}

void RecentThumbnails::absorb()
{
    if (!done_.load() || running_.load()) return;
    if (thread_.joinable()) thread_.join();
    done_ = false;
    std::vector<Read> results;
    {
        std::lock_guard lock(mutex_);
        results.swap(results_);
    }
    for (Read& read : results) {
        ThumbResult& r = read.result;
        Tile tile;
        tile.path = r.path;
        tile.writeTime = read.writeTime;
        tile.size = read.size;
        // The reader looked later than the last recheck: its key stands, else the tile would be read again.
        for (FileKey& f : files_)
            if (f.path == r.path) {
                f.writeTime = read.writeTime;
                f.size = read.size;
            }
        if (r.width > 0 && r.height > 0 && r.rgba.size() >= std::size_t(r.width) * std::size_t(r.height) * 4 && gpu_.create) {
            std::string error;
            tile.hasPicture = gpu_.create(r.rgba.data(), r.width, r.height, tile.image, error);
        }
        tiles_.push_back(std::move(tile));
    }
}

void RecentThumbnails::lookAtFiles(const std::vector<std::string>& recentProjects)
{
    const std::chrono::steady_clock::time_point t = now();
    const bool due = !lookedOnce_ || t - lookedAt_ >= kRecheck;
    std::vector<FileKey> next;
    next.reserve(recentProjects.size());
    for (const std::string& path : recentProjects) {
        const FileKey* known = fileKeyOf(path);
        if (known && !due) {
            next.push_back(*known);
            continue;
        }
        FileKey f{path};
        sourceKey(path, f.writeTime, f.size);
        next.push_back(std::move(f));
    }
    files_ = std::move(next);
    if (due) {
        lookedAt_ = t;
        lookedOnce_ = true;
    }
}

const RecentThumbnails::FileKey* RecentThumbnails::fileKeyOf(const std::string& path) const
{
    for (const FileKey& f : files_)
        if (f.path == path) return &f;
    return nullptr;
}

bool RecentThumbnails::onDisk(const std::string& path) const
{
    const FileKey* f = fileKeyOf(path);
    return !f || f->writeTime != 0;
}

void RecentThumbnails::update(const std::vector<std::string>& recentProjects)
{
    lookAtFiles(recentProjects);
    absorb();
    if (running_.load() || done_.load()) return;
    bool waited = false;
    for (std::size_t i = tiles_.size(); i-- > 0;) {
        // A project saved again since its read (the first save of a new project has no cloud to picture).
        if (const FileKey* f = fileKeyOf(tiles_[i].path);
            f && f->writeTime == tiles_[i].writeTime && f->size == tiles_[i].size)
            continue;
        if (tiles_[i].image) {
            // A frame in flight may still draw the texture.
            if (!waited && gpu_.waitIdle) gpu_.waitIdle();
            waited = true;
            if (gpu_.destroy) gpu_.destroy(tiles_[i].image);
        }
        tiles_.erase(tiles_.begin() + std::ptrdiff_t(i));
    }
    std::vector<std::string> next;
    for (const std::string& path : recentProjects) {
        if (next.size() >= kBatch) break;
        if (!tileFor(path) && std::find(next.begin(), next.end(), path) == next.end()) next.push_back(path);
    }
    if (next.empty()) return;
    if (thread_.joinable()) thread_.join();
    todo_ = std::move(next);
    running_ = true;
    try {
        thread_ = startThread([this] { readerMain(); });
        startError.clear();
    } catch (const std::system_error& e) {
        // No reader now: the tiles stay "..." and the next frame tries again.
        running_ = false;
        startError = std::string("The recent projects' pictures cannot be read now: ") + e.what();
    }
}

const RecentThumbnails::Tile* RecentThumbnails::tileFor(const std::string& path) const
{
    for (const Tile& t : tiles_)
        if (t.path == path) return &t;
    return nullptr;
}

void RecentThumbnails::release()
{
    if (thread_.joinable()) thread_.join();
    running_ = done_ = false;
    for (Tile& t : tiles_)
        if (t.image && gpu_.destroy) gpu_.destroy(t.image);
    tiles_.clear();
}

}  // namespace zelt
