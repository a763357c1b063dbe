#pragma once
// The pictures of the Open panel's recent projects. One background reader takes up to 16 projects at a time:
// the thumbnail cache first, else the project's own picture (cached afterwards, also when there is none), then
// decodes it; the UI thread absorbs a finished batch, uploads each picture once and keeps it as a texture until
// its project leaves the recent list or its file changes (a save gives it a new picture: it is read again). The
// UI thread looks at the projects' files at most once a second (a long list on a slow disk costs no frame).
#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "ui/thumbnail_cache.h"
#include "ui/ui_image.h"

namespace zelt {

// A project's thumbnail as pixels (4 bytes each, rows from the top); empty when it has none.
struct ThumbResult {
    std::string path;
    std::vector<std::uint8_t> rgba;
    int width = 0, height = 0;
};

// One project's picture, through the cache; a picture the cache's checks do not pass (too large, not PNG or
// JPEG, sides over 512) is not decoded: outside files must not steer big allocations.
ThumbResult readRecentThumbnail(const std::string& projectPath);

class RecentThumbnails {
public:
    // How a picture becomes a texture and is freed (the UI renderer's, or a test's), and how the device is
    // waited idle before textures are freed.
    struct Gpu {
        std::function<bool(const std::uint8_t* rgba, int width, int height, ui::UiImage& out, std::string& error)> create;
        std::function<void(ui::UiImage&)> destroy;
        std::function<void()> waitIdle;
    };
    struct Tile {
        std::string path;
        ui::UiImage image;
        bool hasPicture = false;
        // The project file's last-write time and size as they were before it was read.
        std::uint64_t writeTime = 0, size = 0;
    };
    static constexpr std::size_t kBatch = 16;
    static constexpr std::chrono::milliseconds kRecheck{1000};

    explicit RecentThumbnails(Gpu gpu);
    ~RecentThumbnails();
    RecentThumbnails(const RecentThumbnails&) = delete;
    RecentThumbnails& operator=(const RecentThumbnails&) = delete;

    // Once a frame the panel is drawn: takes a finished batch, drops the tiles of projects no longer listed or
    // whose file changed since it was read, and starts the next batch. A reader that cannot be started leaves a
    // sentence in startError. The files are looked at when a project joins the list and then every kRecheck
    // (so at once when the panel shows again after a while).
    void update(const std::vector<std::string>& recentProjects);
    // The tile of a project, or null while its picture has not been read.
    const Tile* tileFor(const std::string& path) const;
    // Whether a listed project's file was there when last looked at (true for a path update has not seen).
    bool onDisk(const std::string& path) const;
    bool reading() const { return running_.load() || done_.load(); }
    // At shutdown, the device idle: the reader joined, every texture freed.
    void release();
    std::string startError;
    // What the reader does with each path (tests put a stand-in here).
    std::function<ThumbResult(const std::string&)> read = readRecentThumbnail;
    // How a project file's last-write time and size are taken (0 and 0 when it is missing), and the clock of
    // the rechecks (tests put stand-ins here).
    std::function<void(const std::string&, std::uint64_t&, std::uint64_t&)> sourceKey = ui::thumbnailSourceKey;
    std::function<std::chrono::steady_clock::time_point()> now = std::chrono::steady_clock::now;

private:
    struct FileKey {
        std::string path;
        std::uint64_t writeTime = 0, size = 0;
    };
    void absorb();
    void readerMain();
    void lookAtFiles(const std::vector<std::string>& recentProjects);
    const FileKey* fileKeyOf(const std::string& path) const;

    Gpu gpu_;
    std::vector<Tile> tiles_;
    std::thread thread_;
    std::vector<std::string> todo_;
    std::mutex mutex_;
    struct Read {
        ThumbResult result;
        std::uint64_t writeTime = 0, size = 0;
    };
    std::vector<Read> results_;
    std::vector<FileKey> files_;  // the listed projects as last looked at
    std::chrono::steady_clock::time_point lookedAt_{};
    bool lookedOnce_ = false;
    std::atomic<bool> running_{false}, done_{false};
};

class App;
// The UI renderer's textures, the device waited idle before any is freed.
RecentThumbnails::Gpu recentThumbnailGpu(App& app);

}  // namespace zelt
