#include "platform/files_written_in_turn.h"

#include "core/thread_start.h"
#include "platform/atomic_file.h"

#include <algorithm>
#include <system_error>
#include <utility>

namespace zelt::platform {

FilesWrittenInTurn::~FilesWrittenInTurn()
{
    {
        std::lock_guard<std::mutex> lock(mutex_);
        stopping_ = true;
    }
    wake_.notify_all();
    if (thread_.joinable()) thread_.join();
}

void FilesWrittenInTurn::replaceLater(std::filesystem::path target, std::string bytes, std::string tempSuffix)
{
    Write w{std::move(target), std::move(bytes), std::move(tempSuffix)};
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (!thread_.joinable()) {
            try {
                thread_ = startThread([this] { run(); });
            } catch (const std::system_error&) {
            }
        }
        if (thread_.joinable()) {
            // The newer content goes last: a write waiting for the same file is older and would only be replaced.
            std::erase_if(waiting_, [&](const Write& old) { return old.target == w.target; });
            waiting_.push_back(std::move(w));
            wake_.notify_one();
            return;
        }
    }
    // No thread could be started, so none holds a write waiting: this one is made here.
    writeNow(w);
}

void FilesWrittenInTurn::writeNow(const Write& w)
{
    std::error_code ec;
    if (w.target.has_parent_path()) std::filesystem::create_directories(w.target.parent_path(), ec);
    std::string error;
    if (replaceFileAtomically(w.target, w.bytes, error, w.tempSuffix)) return;
    std::lock_guard<std::mutex> lock(mutex_);
    failures_.push_back({w.target, std::move(error)});
}

void FilesWrittenInTurn::run()
{
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
        wake_.wait(lock, [&] { return stopping_ || !waiting_.empty(); });
        if (waiting_.empty()) return;
        Write w = std::move(waiting_.front());
        waiting_.pop_front();
        writing_ = true;
        lock.unlock();
        writeNow(w);
        lock.lock();
        writing_ = false;
        done_.notify_all();
    }
}

void FilesWrittenInTurn::waitForAll()
{
    std::unique_lock<std::mutex> lock(mutex_);
    done_.wait(lock, [&] { return waiting_.empty() && !writing_; });
}

std::vector<FileWriteFailure> FilesWrittenInTurn::takeFailures()
{
    std::lock_guard<std::mutex> lock(mutex_);
    return std::exchange(failures_, {});
}

}  // namespace zelt::platform
