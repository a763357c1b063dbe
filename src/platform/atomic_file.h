#pragma once
// Replacing a file in one step: the new content goes to a temporary name beside the target, is flushed and
// synced, and is then renamed over the target. The target is never deleted first, so a crash or a full disk at
// any moment leaves either the old file or the new one. A writer that is not committed removes its temporary.
#include "platform/file.h"

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace zelt::platform {

class AtomicFileWriter {
public:
    // The temporary is the target's name with the suffix appended, in the target's folder.
    explicit AtomicFileWriter(std::filesystem::path target, std::string tempSuffix = ".tmp");
    ~AtomicFileWriter();  // discards an uncommitted temporary
    AtomicFileWriter(const AtomicFileWriter&) = delete;
    AtomicFileWriter& operator=(const AtomicFileWriter&) = delete;

    // Creates the temporary (a stale one of an earlier run is replaced). A new file takes over the permission
    // bits of the target it will replace.
    bool open(std::string& error);
    bool write(const void* data, std::size_t size, std::string& error) { return file_.write(data, size, error); }
    bool write(std::string_view bytes, std::string& error) { return file_.write(bytes, error); }
    // The temporary itself, for writers that fill it at offsets.
    File& file() { return file_; }

    // Sync, close, rename over the target, sync the folder. On failure the temporary is removed and the target
    // is as it was (unless only the final folder sync failed: the new content is then in place).
    bool commit(std::string& error);
    // As commit, without syncing the file or its folder: for a cache whose reader checks what it reads, where a
    // power cut may lose the new file or leave it torn but never a half-written one under the target's name
    // while the program runs.
    bool commitUnsynced(std::string& error);
    // Sync and close, keeping the temporary for moveFilesTogether (which removes it); a writer destroyed
    // before that still removes it.
    bool finish(std::string& error);
    // Closes and removes the temporary; the target is untouched.
    void discard();

    const std::filesystem::path& target() const { return target_; }
    const std::filesystem::path& tempPath() const { return temp_; }

private:
    std::filesystem::path target_;
    std::filesystem::path temp_;
    File file_;
    bool committed_ = false;
};

struct FileMove {
    std::filesystem::path from, to;
};
// Moves complete files (synced temporaries) over their targets as one change, for files that belong
// together: when a move fails, the targets moved before it get their old content back, so every target is
// either new or, on failure, as it was. Each old target is kept under a second name until all moves are done
// (on a file system without hard links an old target is replaced without that guard), named "NAME.<pid>.old";
// such names that a killed process left beside a target go with the next move onto it. The `from` files are
// gone afterwards, moved or removed.
bool moveFilesTogether(const std::vector<FileMove>& moves, std::string& error);

// A temporary suffix of this process (".<pid>.tmp"), for files that several running copies share.
std::string processTempSuffix();

// The whole content in one call.
bool replaceFileAtomically(const std::filesystem::path& target, std::string_view bytes, std::string& error,
                           const std::string& tempSuffix = ".tmp");
// The same for a file that holds a secret: the new file is readable and writable by its owner only (0600),
// whatever the mode of the file it replaces.
bool replaceOwnerOnlyFileAtomically(const std::filesystem::path& target, std::string_view bytes, std::string& error);

}  // namespace zelt::platform
