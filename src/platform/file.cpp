#include "platform/file.h"

#include "core/plural.h"
#include "platform/file_error.h"
#include "platform/file_faults.h"

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace zelt::platform {
namespace {

const char* modeWords(FileMode mode)
{
    switch (mode) {
    case FileMode::Read:
    case FileMode::ReadRegular: return "for reading";
    case FileMode::ReadWrite: return "for writing";
    default: return "for writing";
    }
}

int openFlags(FileMode mode)
{
    switch (mode) {
    case FileMode::Read: return O_RDONLY;
    case FileMode::ReadRegular: return O_RDONLY | O_NONBLOCK;  // a FIFO opens at once instead of waiting
    case FileMode::ReadWrite: return O_RDWR;
    case FileMode::CreateTruncate: return O_RDWR | O_CREAT | O_TRUNC;
    case FileMode::CreateKeep: return O_RDWR | O_CREAT;
    case FileMode::CreateNew: return O_RDWR | O_CREAT | O_EXCL;
    }
    return O_RDONLY;
}

std::string bytesText(std::size_t n) { return std::to_string(n) + " byte" + plural(n); }

std::string at(std::uint64_t offset) { return " at byte " + std::to_string(offset); }

}  // namespace

File::~File() { close(); }

File::File(File&& other) noexcept : fd_(std::exchange(other.fd_, -1)), path_(std::move(other.path_)) {}

File& File::operator=(File&& other) noexcept
{
    if (this != &other) {
        close();
        fd_ = std::exchange(other.fd_, -1);
        path_ = std::move(other.path_);
    }
    return *this;
}

bool File::open(const std::filesystem::path& path, FileMode mode, std::string& error)
{
    close();
    path_ = path;
    int injected = injectedFileFailure(FileOp::Open);
    int fd = injected ? -1 : ::open(path.c_str(), openFlags(mode) | O_CLOEXEC, 0666);
    if (fd < 0) {
        int err = injected ? injected : errno;
        error = fileErrorText("Could not open " + path.string() + " " + modeWords(mode) + ".", err);
        return false;
    }
    if (mode == FileMode::ReadRegular) {
        // Checked on the open descriptor, so the name cannot change between the check and the reads.
        struct stat st {};
        if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
            ::close(fd);
            error = "Could not open " + path.string() + " for reading: it is not a regular file.";
            return false;
        }
        ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    }
    fd_ = fd;
    return true;
}

bool File::readSomeAt(std::uint64_t offset, void* data, std::size_t size, std::size_t& got, std::string& error)
{
    got = 0;
    auto* out = static_cast<char*>(data);
    while (got < size) {
        int injected = injectedFileFailure(FileOp::Read);
        ssize_t n = injected ? -1 : ::pread(fd_, out + got, size - got, static_cast<off_t>(offset + got));
        if (n < 0) {
            int err = injected ? injected : errno;
            if (err == EINTR) continue;
            error = fileErrorText("Could not read " + bytesText(size) + " of " + path_.string() +
                                      at(offset) + ".",
                                  err);
            return false;
        }
        if (n == 0) break;
        got += static_cast<std::size_t>(n);
    }
    return true;
}

bool File::readAt(std::uint64_t offset, void* data, std::size_t size, std::string& error)
{
    std::size_t got = 0;
    if (!readSomeAt(offset, data, size, got, error)) return false;
    if (got < size) {
        error = path_.string() + " ends at byte " + std::to_string(offset + got) + ", before the " +
                bytesText(size) + at(offset) + " that were to be read.";
        return false;
    }
    return true;
}

bool File::writeAt(std::uint64_t offset, const void* data, std::size_t size, std::string& error)
{
    auto* in = static_cast<const char*>(data);
    std::size_t done = 0;
    while (done < size) {
        int injected = injectedFileFailure(FileOp::Write);
        ssize_t n = injected ? -1 : ::pwrite(fd_, in + done, size - done, static_cast<off_t>(offset + done));
        if (n < 0) {
            int err = injected ? injected : errno;
            if (err == EINTR) continue;
            error = fileErrorText("Could not write " + bytesText(size) + " to " + path_.string() +
                                      at(offset) + ".",
                                  err);
            return false;
        }
        done += static_cast<std::size_t>(n);
    }
    return true;
}

bool File::write(const void* data, std::size_t size, std::string& error)
{
    auto* in = static_cast<const char*>(data);
    std::size_t done = 0;
    while (done < size) {
        int injected = injectedFileFailure(FileOp::Write);
        ssize_t n = injected ? -1 : ::write(fd_, in + done, size - done);
        if (n < 0) {
            int err = injected ? injected : errno;
            if (err == EINTR) continue;
            error = fileErrorText("Could not write " + bytesText(size) + " to " + path_.string() + ".",
                                  err);
            return false;
        }
        done += static_cast<std::size_t>(n);
    }
    return true;
}

bool File::appendFrom(File& source, std::uint64_t offset, std::uint64_t size, std::string& error)
{
    std::uint64_t done = 0;
    while (done < size) {
        if (injectedFileFailure(FileOp::Write)) break;  // the buffered copy below says why
        loff_t from = static_cast<loff_t>(offset + done);
        const ssize_t n = ::copy_file_range(source.fd_, &from, fd_, nullptr, static_cast<std::size_t>(size - done), 0);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;  // not supported between these files, or the source ends: the buffer finds which
        done += static_cast<std::uint64_t>(n);
    }
    std::string buffer(std::size_t(std::min<std::uint64_t>(size - done, 8u << 20)), '\0');
    while (done < size) {
        const std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(buffer.size(), size - done));
        if (!source.readAt(offset + done, buffer.data(), n, error) || !write(buffer.data(), n, error)) return false;
        done += n;
    }
    return true;
}

bool File::sync(std::string& error)
{
    int injected = injectedFileFailure(FileOp::Sync);
    if (injected || ::fsync(fd_) != 0) {
        error = fileErrorText("Could not flush " + path_.string() + " to the disk.", injected ? injected : errno);
        return false;
    }
    return true;
}

bool File::size(std::uint64_t& bytes, std::string& error) const
{
    struct stat st {};
    if (::fstat(fd_, &st) != 0) {
        error = fileErrorText("Could not read the size of " + path_.string() + ".", errno);
        return false;
    }
    bytes = static_cast<std::uint64_t>(st.st_size);
    return true;
}

bool File::truncate(std::uint64_t bytes, std::string& error)
{
    int injected = injectedFileFailure(FileOp::Write);
    if (injected || ::ftruncate(fd_, static_cast<off_t>(bytes)) != 0) {
        error = fileErrorText("Could not set the size of " + path_.string() + " to " + std::to_string(bytes) +
                                  " bytes.",
                              injected ? injected : errno);
        return false;
    }
    return true;
}

bool File::close(std::string& error)
{
    if (fd_ < 0) return true;
    int rc = ::close(std::exchange(fd_, -1));
    if (rc != 0 && errno != EINTR) {
        error = fileErrorText("Could not finish writing " + path_.string() + ".", errno);
        return false;
    }
    return true;
}

void File::close()
{
    if (fd_ >= 0) ::close(std::exchange(fd_, -1));
}

bool renameFile(const std::filesystem::path& from, const std::filesystem::path& to, std::string& error)
{
    int injected = injectedFileFailure(FileOp::Rename);
    if (injected || ::rename(from.c_str(), to.c_str()) != 0) {
        error = fileErrorText("Could not move " + from.string() + " to " + to.string() + ".",
                              injected ? injected : errno);
        return false;
    }
    return true;
}

bool syncFolder(const std::filesystem::path& folder, std::string& error)
{
    const std::filesystem::path dir = folder.empty() ? std::filesystem::path(".") : folder;
    int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) {
        error = fileErrorText("Could not open the folder " + dir.string() + " to flush it.", errno);
        return false;
    }
    int injected = injectedFileFailure(FileOp::Sync);
    int rc = injected ? -1 : ::fsync(fd);
    int err = injected ? injected : errno;
    ::close(fd);
    // Some file systems cannot sync a folder at all (EINVAL); the rename is then as safe as they allow.
    if (rc != 0 && err != EINVAL) {
        error = fileErrorText("Could not flush the folder " + dir.string() + " to the disk.", err);
        return false;
    }
    return true;
}

bool readWholeFile(const std::filesystem::path& path, std::string& bytes, std::string& error)
{
    File f;
    if (!f.open(path, FileMode::Read, error)) return false;
    std::uint64_t n = 0;
    if (!f.size(n, error)) return false;
    // The size is a first guess: files of /proc and /sys report 0, and a file may grow while it is read.
    bytes.resize(n + 1);
    std::size_t total = 0;
    for (;;) {
        std::size_t got = 0;
        if (!f.readSomeAt(total, bytes.data() + total, bytes.size() - total, got, error)) return false;
        total += got;
        if (total < bytes.size()) break;
        bytes.resize(bytes.size() * 2 + 65536);
    }
    bytes.resize(total);
    return true;
}

}  // namespace zelt::platform
