#include "platform/pack_file_io.h"

#include "platform/file_error.h"
#include "platform/file_faults.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace zelt::pack {

namespace {
constexpr std::uint64_t kPiece = 0x40000000ull;  // 1 GiB per system call

// The platform's failure seam: true (with errno set) when a test asked this operation to fail.
bool injected(platform::FileOp op)
{
    if (int e = platform::injectedFileFailure(op)) {
        errno = e;
        return true;
    }
    return false;
}

void closeQuietly(int fd)
{
    if (fd < 0) return;
    int saved = errno;
    ::close(fd);
    errno = saved;
}
}  // namespace

FileHandle::~FileHandle() { closeQuietly(fd_); }

FileHandle& FileHandle::operator=(FileHandle&& other) noexcept
{
    if (this != &other) {
        closeQuietly(fd_);
        fd_ = other.release();
    }
    return *this;
}

FileHandle openForRead(const std::string& path)
{
    if (injected(platform::FileOp::Open)) return FileHandle();
    int fd;
    do {
        fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    } while (fd < 0 && errno == EINTR);
    if (fd >= 0) ::posix_fadvise(fd, 0, 0, POSIX_FADV_RANDOM);
    return FileHandle(fd);
}

bool reopenForRead(FileHandle& slot, const std::string& path)
{
    closeHandle(slot);
    slot = openForRead(path);
    return slot.isOpen();
}

bool duplicateHandle(const FileHandle& from, FileHandle& slot)
{
    closeHandle(slot);
    if (!from.isOpen()) {
        errno = EBADF;
        return false;
    }
    slot = FileHandle(::fcntl(from.native(), F_DUPFD_CLOEXEC, 0));
    return slot.isOpen();
}

void closeHandle(FileHandle& slot) { slot = FileHandle(); }

bool readFully(const FileHandle& handle, std::uint64_t offset, void* dst, std::uint64_t length)
{
    auto* out = static_cast<unsigned char*>(dst);
    while (length > 0) {
        std::uint64_t piece = length < kPiece ? length : kPiece;
        if (injected(platform::FileOp::Read)) return false;
        ssize_t got = ::pread(handle.native(), out, piece, static_cast<off_t>(offset));
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) {
            if (got == 0) errno = EIO;  // the file ended early
            return false;
        }
        out += got;
        offset += static_cast<std::uint64_t>(got);
        length -= static_cast<std::uint64_t>(got);
    }
    return true;
}

bool readAt(const FileHandle& slot, std::uint64_t offset, void* dst, std::uint64_t length)
{
    if (!slot.isOpen()) {
        errno = EBADF;
        return false;
    }
    return readFully(slot, offset, dst, length);
}

std::uint64_t fileSize(const FileHandle& slot)
{
    if (!slot.isOpen()) return 0;
    struct stat st {};
    if (::fstat(slot.native(), &st) != 0 || st.st_size < 0) return 0;
    return static_cast<std::uint64_t>(st.st_size);
}

bool sameFile(const FileHandle& a, const FileHandle& b)
{
    struct stat sa {}, sb {};
    if (!a.isOpen() || !b.isOpen()) return false;
    if (::fstat(a.native(), &sa) != 0 || ::fstat(b.native(), &sb) != 0) return false;
    return sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

FileHandle createForWrite(const std::string& path)
{
    if (injected(platform::FileOp::Open)) return FileHandle();
    // A new file rather than the old one emptied: whoever still has the old file open keeps reading it.
    if (::unlink(path.c_str()) != 0 && errno != ENOENT) return FileHandle();
    int fd;
    do {
        fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    } while (fd < 0 && errno == EINTR);
    if (fd >= 0) ::posix_fadvise(fd, 0, 0, POSIX_FADV_SEQUENTIAL);
    return FileHandle(fd);
}

FileHandle openForWrite(const std::string& path)
{
    if (injected(platform::FileOp::Open)) return FileHandle();
    int fd;
    do {
        fd = ::open(path.c_str(), O_RDWR | O_CLOEXEC);
    } while (fd < 0 && errno == EINTR);
    return FileHandle(fd);
}

LockResult lockExclusive(const FileHandle& handle)
{
    if (injected(platform::FileOp::Lock)) return LockResult::failed;
    int rc;
    do {
        rc = ::flock(handle.native(), LOCK_EX | LOCK_NB);
    } while (rc != 0 && errno == EINTR);
    if (rc == 0) return LockResult::locked;
    return errno == EWOULDBLOCK ? LockResult::busy : LockResult::failed;
}

bool writeFully(const FileHandle& handle, std::uint64_t offset, const void* data, std::uint64_t length)
{
    auto* in = static_cast<const unsigned char*>(data);
    while (length > 0) {
        std::uint64_t piece = length < kPiece ? length : kPiece;
        if (injected(platform::FileOp::Write)) return false;
        ssize_t put = ::pwrite(handle.native(), in, piece, static_cast<off_t>(offset));
        if (put < 0 && errno == EINTR) continue;
        if (put <= 0) {
            if (put == 0) errno = EIO;
            return false;
        }
        in += put;
        offset += static_cast<std::uint64_t>(put);
        length -= static_cast<std::uint64_t>(put);
    }
    return true;
}

bool truncateFile(const FileHandle& handle, std::uint64_t length)
{
    if (injected(platform::FileOp::Write)) return false;
    int rc;
    do {
        rc = ::ftruncate(handle.native(), static_cast<off_t>(length));
    } while (rc != 0 && errno == EINTR);
    return rc == 0;
}

bool flushFile(const FileHandle& handle)
{
    if (injected(platform::FileOp::Sync)) return false;
    int rc;
    do {
        rc = ::fsync(handle.native());
    } while (rc != 0 && errno == EINTR);
    return rc == 0;
}

bool removeFile(const std::string& path) { return ::unlink(path.c_str()) == 0; }

int lastFileError() { return errno; }

std::string fileErrorText(std::string_view message, std::string_view path, int error)
{
    std::string text;
    text.append(message).append(" ").append(path);
    return text + platform::systemErrorSuffix(error);
}

}  // namespace zelt::pack
