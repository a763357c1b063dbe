#pragma once
// An open file with positioned reads and writes (pread/pwrite), sequential writes and fsync. Every failure is a
// false result with one sentence naming the file, ending with the system's reason (see file_error.h). The calls
// pass through the failure seam of file_faults.h.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

namespace zelt::platform {

enum class FileMode {
    Read,            // existing file, read only
    ReadRegular,     // existing regular file, read only; anything else (a FIFO, a device, a folder) is refused
                     // without waiting for it
    ReadWrite,       // existing file, read and write
    CreateTruncate,  // created or emptied, read and write
    CreateKeep,      // created when missing, kept otherwise, read and write
    CreateNew,       // created; fails when the name exists
};

class File {
public:
    File() = default;
    ~File();
    File(File&& other) noexcept;
    File& operator=(File&& other) noexcept;
    File(const File&) = delete;
    File& operator=(const File&) = delete;

    // New files get the mode 0666 less the umask.
    bool open(const std::filesystem::path& path, FileMode mode, std::string& error);
    bool isOpen() const { return fd_ >= 0; }
    int fd() const { return fd_; }
    const std::filesystem::path& path() const { return path_; }

    // Exactly size bytes at the offset; a file that ends sooner is an error that says where it ends.
    bool readAt(std::uint64_t offset, void* data, std::size_t size, std::string& error);
    // Up to size bytes at the offset; fewer only at the end of the file.
    bool readSomeAt(std::uint64_t offset, void* data, std::size_t size, std::size_t& got, std::string& error);
    // All size bytes at the offset (the file grows as needed); the file position is not moved.
    bool writeAt(std::uint64_t offset, const void* data, std::size_t size, std::string& error);
    // All bytes at the current position, which moves past them.
    bool write(const void* data, std::size_t size, std::string& error);
    bool write(std::string_view bytes, std::string& error) { return write(bytes.data(), bytes.size(), error); }
    // size bytes of source from its offset at the current position, which moves past them; copied inside the
    // kernel where it can (copy_file_range), else through a buffer.
    bool appendFrom(File& source, std::uint64_t offset, std::uint64_t size, std::string& error);
    // Data and metadata to the device (fsync).
    bool sync(std::string& error);
    bool size(std::uint64_t& bytes, std::string& error) const;
    bool truncate(std::uint64_t bytes, std::string& error);
    // Closing reports what a failed close says (delayed write errors on some file systems).
    bool close(std::string& error);
    void close();

private:
    int fd_ = -1;
    std::filesystem::path path_;
};

// rename(2): moves from over to, replacing to in one step.
bool renameFile(const std::filesystem::path& from, const std::filesystem::path& to, std::string& error);
// fsync of a folder, so a rename or a new name in it survives a power cut.
bool syncFolder(const std::filesystem::path& folder, std::string& error);
// The whole file into bytes.
bool readWholeFile(const std::filesystem::path& path, std::string& bytes, std::string& error);

}  // namespace zelt::platform
