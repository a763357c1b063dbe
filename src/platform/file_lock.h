#pragma once
// The exclusive writer lock (flock): one holder at a time across processes, and across separate opens in this
// process. The lock goes with the open file: closing it, or the process ending, releases it.
#include <filesystem>
#include <string>

namespace zelt::platform {

class ExclusiveFileLock {
public:
    ExclusiveFileLock() = default;
    ~ExclusiveFileLock() { unlock(); }
    ExclusiveFileLock(ExclusiveFileLock&& other) noexcept;
    ExclusiveFileLock& operator=(ExclusiveFileLock&& other) noexcept;
    ExclusiveFileLock(const ExclusiveFileLock&) = delete;
    ExclusiveFileLock& operator=(const ExclusiveFileLock&) = delete;

    // Opens (creating it when missing) and locks the file without waiting. When another holder has it, the
    // error says the file is in use; heldElsewhere tells that case apart from other failures.
    bool tryLock(const std::filesystem::path& path, std::string& error, bool* heldElsewhere = nullptr);
    void unlock();
    bool held() const { return fd_ >= 0; }
    // The locked file's descriptor, for a writer that keeps its data in the locked file itself.
    int fd() const { return fd_; }

private:
    int fd_ = -1;
};

}  // namespace zelt::platform
