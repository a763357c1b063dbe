#pragma once
// The checked output files of an octree build and the thread that writes the point files in order.
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <exception>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "cloud/octree/octree_build_records.h"
#include "cloud/octree/octree_builder.h"
#include "cloud/octree/octree_format.h"
#include "core/thread_start.h"
#include "platform/file.h"

namespace zelt::octree_build {

namespace fs = std::filesystem;

// An output file whose every write and the close are checked; the first failure sticks. Small writes gather
// in a buffer, so that a node's records do not cost a system call each.
class BuildFile {
public:
    bool open(const fs::path& path)
    {
        path_ = path;
        name_ = path.filename().string();
        written_ = 0;
        failed_ = false;
        buffer_.clear();
        std::string error;
        if (!out_.open(path, platform::FileMode::CreateTruncate, error)) {
            failed_ = true;
            return false;
        }
        buffer_.reserve(kBufferBytes);
        return true;
    }
    bool isOpen() const { return out_.isOpen(); }
    bool write(const void* data, std::uint64_t n)
    {
        if (failed_ || !out_.isOpen()) return false;
        const auto& hook = octreeBuildHooks().failWrite;
        if (hook && hook(name_, written_)) {
            failed_ = true;
            return false;
        }
        written_ += n;
        const char* bytes = static_cast<const char*>(data);
        if (buffer_.size() + n > kBufferBytes && !flush()) return false;
        if (n >= kBufferBytes) {
            std::string error;
            if (!out_.write(bytes, static_cast<std::size_t>(n), error)) failed_ = true;
            return !failed_;
        }
        buffer_.insert(buffer_.end(), bytes, bytes + n);
        return true;
    }
    // The first size bytes of another file at the end of this one.
    bool appendFrom(platform::File& in, std::uint64_t size)
    {
        if (failed_ || !out_.isOpen() || !flush()) return false;
        const auto& hook = octreeBuildHooks().failWrite;
        std::string error;
        if ((hook && hook(name_, written_)) || !out_.appendFrom(in, 0, size, error)) failed_ = true;
        written_ += size;
        return !failed_;
    }
    // A positioned write beside others into the same file (several workers filling their own ranges).
    bool writeAt(std::uint64_t offset, const void* data, std::uint64_t n)
    {
        if (failed_ || !out_.isOpen()) return false;
        const auto& hook = octreeBuildHooks().failWrite;
        std::string error;
        if ((hook && hook(name_, offset)) || !out_.writeAt(offset, data, static_cast<std::size_t>(n), error))
            failed_ = true;
        return !failed_;
    }
    bool close()
    {
        if (out_.isOpen()) {
            flush();
            std::string error;
            if (!out_.close(error)) failed_ = true;
        }
        return !failed_;
    }
    bool failed() const { return failed_; }
    const fs::path& path() const { return path_; }

private:
    static constexpr std::size_t kBufferBytes = 1 << 16;

    bool flush()
    {
        std::string error;
        if (!buffer_.empty() && !out_.write(buffer_.data(), buffer_.size(), error)) failed_ = true;
        buffer_.clear();
        return !failed_;
    }

    platform::File out_;
    std::vector<char> buffer_;
    fs::path path_;
    std::string name_;
    std::uint64_t written_ = 0;
    std::atomic<bool> failed_{false};
};

// Converted records of the point files, one piece at a time, in the files' own layouts. The lists are sized
// before each piece is converted and every byte is written then, so sizing them leaves the bytes as they are.
struct OutputPiece {
    using Bytes = std::vector<std::uint8_t, UninitialisedAllocator<std::uint8_t>>;
    int level = -1;  // the level file of a build in chunks, or -1 for the point files
    std::uint64_t count = 0;
    Bytes points;  // count records of sizeof(OctPoint) bytes
    Bytes classes;
    Bytes normals;  // 4 bytes a record, or none
    // The bytes written: the lists above, or the same records where the build keeps what it writes.
    const std::uint8_t* pointsAt = nullptr;
    const std::uint8_t* classesAt = nullptr;
    const std::uint8_t* normalsAt = nullptr;
};

// Writes pieces in the order given on a thread of its own, with a few pieces in rotation so that memory stays
// bounded: enough that a build in chunks goes on to read and split the next chunk while the last one's points are
// still being written. The first failure sticks: later pieces are dropped and take() answers null.
class PieceWriter {
public:
    using WriteFn = std::function<bool(const OutputPiece&, std::string& error)>;
    static constexpr int kPieces = 4;
    explicit PieceWriter(WriteFn write) : write_(std::move(write))
    {
        for (int i = 0; i < kPieces; ++i) free_.push_back(std::make_unique<OutputPiece>());
    }
    ~PieceWriter() { stop(); }

    // A piece to fill; waits while both are on their way. Null after a failed write.
    std::unique_ptr<OutputPiece> take()
    {
        std::unique_lock lock(mutex_);
        changed_.wait(lock, [&] { return failed_ || !free_.empty(); });
        if (failed_) return nullptr;
        auto piece = std::move(free_.back());
        free_.pop_back();
        return piece;
    }
    // Throws std::system_error when the system refuses the writing thread (the build then fails).
    void submit(std::unique_ptr<OutputPiece> piece)
    {
        {
            std::lock_guard lock(mutex_);
            queue_.push_back(std::move(piece));
            if (!thread_.joinable()) thread_ = startThread([this] { loop(); });
        }
        changed_.notify_all();
    }
    // Waits until everything submitted is written; false when a write failed.
    bool drain()
    {
        std::unique_lock lock(mutex_);
        changed_.wait(lock, [&] { return failed_ || (queue_.empty() && !busy_); });
        return !failed_;
    }
    std::string error()
    {
        std::lock_guard lock(mutex_);
        return error_;
    }
    // Drops what is still queued and ends the thread (a failed build closes the files next).
    void stop()
    {
        {
            std::lock_guard lock(mutex_);
            stopping_ = true;
        }
        changed_.notify_all();
        if (thread_.joinable()) thread_.join();
    }

private:
    void loop()
    {
        std::unique_lock lock(mutex_);
        for (;;) {
            changed_.wait(lock, [&] { return stopping_ || !queue_.empty(); });
            if (stopping_) return;
            auto piece = std::move(queue_.front());
            queue_.pop_front();
            busy_ = true;
            lock.unlock();
            std::string why;
            bool ok = false;
            try {
                ok = failed_ ? false : write_(*piece, why);
            } catch (const std::exception& e) {  // out of memory and the like fail the build, not the program
                why = e.what();
            }
            lock.lock();
            busy_ = false;
            if (!ok && !failed_) {
                failed_ = true;
                error_ = why;
            }
            free_.push_back(std::move(piece));
            changed_.notify_all();
        }
    }

    WriteFn write_;
    std::mutex mutex_;
    std::condition_variable changed_;
    std::deque<std::unique_ptr<OutputPiece>> queue_;
    std::vector<std::unique_ptr<OutputPiece>> free_;
    std::thread thread_;
    bool busy_ = false;
    bool failed_ = false;
    bool stopping_ = false;
    std::string error_;
};

}  // namespace zelt::octree_build
