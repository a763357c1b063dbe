#pragma once
// Positioned file access for the project pack and the cloud file sources: open, read and write at explicit
// offsets, flush, cut back, an exclusive writer lock, and file error texts. Paths are UTF-8. Small handles
// that many reader threads duplicate and keep per file kind; every call passes the failure seam of
// file_faults.h.
#include <cstdint>
#include <string>
#include <string_view>

namespace zelt::pack {

// A move-only open file (closed when it goes away). An empty handle is a closed "handle slot".
class FileHandle {
public:
    FileHandle() = default;
    explicit FileHandle(int descriptor) : fd_(descriptor) {}
    ~FileHandle();
    FileHandle(FileHandle&& other) noexcept : fd_(other.release()) {}
    FileHandle& operator=(FileHandle&& other) noexcept;
    FileHandle(const FileHandle&) = delete;
    FileHandle& operator=(const FileHandle&) = delete;

    bool isOpen() const { return fd_ >= 0; }
    explicit operator bool() const { return isOpen(); }
    int native() const { return fd_; }
    int release()
    {
        int fd = fd_;
        fd_ = -1;
        return fd;
    }

private:
    int fd_ = -1;
};

// Read-only open of an existing file; an empty handle on failure (errno tells why).
FileHandle openForRead(const std::string& path);
// Closes what the slot holds, then opens the path into it.
bool reopenForRead(FileHandle& slot, const std::string& path);
// A second handle on the same open file (same file even after its path was renamed over).
bool duplicateHandle(const FileHandle& from, FileHandle& slot);
void closeHandle(FileHandle& slot);

// Positioned reads in pieces of at most 1 GiB until all bytes are read; false on an error or an early end.
bool readFully(const FileHandle& handle, std::uint64_t offset, void* dst, std::uint64_t length);
// As readFully, false when the slot is empty.
bool readAt(const FileHandle& slot, std::uint64_t offset, void* dst, std::uint64_t length);
// The open file's length, 0 when the slot is empty or the length cannot be had.
std::uint64_t fileSize(const FileHandle& slot);
// True when both handles refer to the same file on disk.
bool sameFile(const FileHandle& a, const FileHandle& b);

// Writers. createForWrite makes a new file in place of an existing one (which lives on for those who have it
// open); openForWrite opens an existing one.
FileHandle createForWrite(const std::string& path);
FileHandle openForWrite(const std::string& path);
enum class LockResult { locked, busy, failed };
// Non-blocking exclusive lock that other writers respect; released when the handle closes.
LockResult lockExclusive(const FileHandle& handle);
bool writeFully(const FileHandle& handle, std::uint64_t offset, const void* data, std::uint64_t length);
bool truncateFile(const FileHandle& handle, std::uint64_t length);
bool flushFile(const FileHandle& handle);
bool removeFile(const std::string& path);

// The thread's last file error code (errno), and the text: message, a space, the path and
// " (system error N: text)" for that code.
int lastFileError();
std::string fileErrorText(std::string_view message, std::string_view path, int error = lastFileError());

}  // namespace zelt::pack
