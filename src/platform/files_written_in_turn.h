#pragma once
// Files replaced on a thread of their own, in the order they were asked for: a frame that saves a settings file
// or a cache hands its bytes over and goes on, while the write (with its syncs) runs behind it. A write still
// waiting when a newer one to the same file is asked for is dropped, so the file never gets an older content
// after a newer one. Failures are kept for the caller to report on its own thread.
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace zelt::platform {

struct FileWriteFailure {
    std::filesystem::path target;
    std::string error;  // the file layer's sentence, naming the file
};

class FilesWrittenInTurn {
public:
    FilesWrittenInTurn() = default;
    ~FilesWrittenInTurn();  // writes what still waits, then ends its thread
    FilesWrittenInTurn(const FilesWrittenInTurn&) = delete;
    FilesWrittenInTurn& operator=(const FilesWrittenInTurn&) = delete;

    // Replaces target with bytes through replaceFileAtomically (its folder made first), after every write asked
    // for before. Where no thread can be had, it is written at once on the calling thread.
    void replaceLater(std::filesystem::path target, std::string bytes, std::string tempSuffix = ".tmp");
    // Returns once every write asked for so far is done.
    void waitForAll();
    // The failures since the last call, oldest first.
    std::vector<FileWriteFailure> takeFailures();

private:
    struct Write {
        std::filesystem::path target;
        std::string bytes, tempSuffix;
    };
    void run();
    void writeNow(const Write& w);

    std::mutex mutex_;
    std::condition_variable wake_, done_;
    std::deque<Write> waiting_;
    std::vector<FileWriteFailure> failures_;
    bool writing_ = false, stopping_ = false;
    std::thread thread_;
};

}  // namespace zelt::platform
