#pragma once
// The thread of a view cache's build made off the frame: started with its work, finished once the work has run,
// and joined by the frame that takes what it made. A build that could not have a thread is the caller's to make.
#include <atomic>
#include <functional>
#include <system_error>
#include <thread>

#include "core/thread_start.h"

namespace zelt {

class BuildThread {
public:
    BuildThread() = default;
    ~BuildThread() { join(); }
    BuildThread(const BuildThread&) = delete;
    BuildThread& operator=(const BuildThread&) = delete;

    // Runs `work` on a thread of its own; false when none could be had (or one is under way).
    bool start(std::function<void()> work)
    {
        if (thread_.joinable()) return false;
        done_.store(false);
        try {
            thread_ = startThread([this, work = std::move(work)] {
                work();
                done_.store(true);
            });
        } catch (const std::system_error&) {
            return false;
        }
        return true;
    }
    bool busy() const { return thread_.joinable(); }
    bool finished() const { return done_.load(); }
    // Waits for the work under way; what it made is then the caller's.
    void join()
    {
        if (thread_.joinable()) thread_.join();
        done_.store(false);
    }

private:
    std::thread thread_;
    std::atomic<bool> done_{false};
};

}  // namespace zelt
