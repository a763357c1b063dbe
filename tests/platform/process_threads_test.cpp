#include "platform/process_threads.h"

#include "platform/notes.h"

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

namespace {

// The threads a call started are those listed after it and not before: a thread that is still running is among
// them, one that started and ended within the call is not, and the caller's own thread never is.
TEST(ProcessThreads, ThoseStartedSinceAreTheThreadsStillRunningThatWereNotThereBefore)
{
    using zelt::platform::threadIdsOfThisProcess;
    const std::vector<std::uint32_t> before = threadIdsOfThisProcess();
    ASSERT_FALSE(before.empty());

    std::thread ended([] {});
    ended.join();
    std::mutex m;
    std::condition_variable cv;
    bool release = false;
    std::atomic<std::uint32_t> runningId{0};
    std::thread running([&] {
        runningId = zelt::currentThreadId();
        std::unique_lock<std::mutex> lock(m);
        cv.wait(lock, [&] { return release; });
    });
    while (runningId == 0) std::this_thread::yield();

    const std::vector<std::uint32_t> started = zelt::platform::threadsStartedSince(before, threadIdsOfThisProcess());
    {
        std::lock_guard<std::mutex> lock(m);
        release = true;
    }
    cv.notify_one();
    running.join();
    EXPECT_EQ(started, std::vector<std::uint32_t>{runningId.load()});
    EXPECT_TRUE(zelt::platform::threadsStartedSince(before, threadIdsOfThisProcess()).empty());
}

}  // namespace
