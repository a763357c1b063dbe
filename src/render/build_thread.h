#pragma once
// The thread of a view cache's build made off the frame: started with its work, finished once the work has run,
// and joined by the frame that takes what it made. A build that could not have a thread is the caller's to make.
#include <algorithm>
#include <atomic>
#include <cstddef>
#include <functional>
#include <system_error>
#include <thread>
#include <vector>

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
    // Waits for the work under way (what it made is then the caller's, if it takes it).
    void join()
    {
        if (thread_.joinable()) thread_.join();
        done_.store(false);
    }

private:
    std::thread thread_;
    std::atomic<bool> done_{false};
};

// The shared list a build reads, and how to read it: `locked` calls its argument while it holds the list's locks,
// and `same` (asked under them) says the list is still the one the build was started for.
template <class T>
struct SharedSource {
    const std::vector<T>* list = nullptr;
    std::function<void(const std::function<void()>&)> locked;
    std::function<bool()> same;
};

// Copies the source's list into `to` a run of items at a time, each run under the list's locks, so that the frame
// and the list's writers wait for one run at most; false (the copy part-made) when the list changed between runs.
template <class T>
bool copyInRuns(const SharedSource<T>& source, std::vector<T>& to)
{
    constexpr std::size_t kRun = 32768;
    std::size_t count = 0;
    bool same = true;
    source.locked([&] {
        count = source.list->size();
        same = source.same();
    });
    if (!same) return false;
    to.resize(count);
    for (std::size_t begin = 0; begin < count && same; begin += kRun)
        source.locked([&] {
            same = source.list->size() == count && source.same();
            if (!same) return;
            const std::size_t end = std::min(count, begin + kRun);
            std::copy(source.list->begin() + std::ptrdiff_t(begin), source.list->begin() + std::ptrdiff_t(end),
                      to.begin() + std::ptrdiff_t(begin));
        });
    return same;
}

}  // namespace zelt
