// The thread-start seam: an armed start is refused as a system out of threads refuses it, the starts around it
// run, and a pool whose later start is refused has joined the ones it started when the refusal reaches the caller.
#include "core/joined_threads.h"
#include "core/thread_start.h"

#include <gtest/gtest.h>

#include <atomic>
#include <system_error>
#include <vector>

namespace zelt {
namespace {

TEST(ThreadStart, TheArmedStartsAreRefusedAndTheOthersRun)
{
    struct Case {
        const char* name;
        unsigned nth, times;
        std::vector<bool> refused;  // of five starts
    } cases[] = {
        {"the second", 2, 1, {false, true, false, false, false}},
        {"two from the third", 3, 2, {false, false, true, true, false}},
        {"every one from the fourth", 4, 0, {false, false, false, true, true}},
    };
    for (const Case& c : cases) {
        ThreadStartFailureScope scope(c.nth, c.times);
        for (std::size_t i = 0; i < c.refused.size(); ++i) {
            std::atomic<bool> ran{false};
            try {
                std::thread t = startThread([&ran] { ran = true; });
                t.join();
                EXPECT_FALSE(c.refused[i]) << c.name << ", start " << i + 1;
                EXPECT_TRUE(ran.load());
            } catch (const std::system_error& e) {
                EXPECT_TRUE(c.refused[i]) << c.name << ", start " << i + 1;
                EXPECT_EQ(e.code(), std::errc::resource_unavailable_try_again);
                EXPECT_FALSE(ran.load());
            }
        }
        EXPECT_EQ(threadStartCalls(), 5u) << c.name;
    }
    std::thread free = startThread([] {});
    free.join();  // the scope cleared the plan
}

TEST(JoinedThreads, AStartTheSystemRefusesReachesTheCallerWithTheStartedOnesJoined)
{
    std::atomic<int> ran{0};
    {
        ThreadStartFailureScope scope(3);
        JoinedThreads pool;
        pool.start([&] { ++ran; });
        pool.start([&] { ++ran; });
        EXPECT_THROW(pool.start([&] { ++ran; }), std::system_error);
        EXPECT_EQ(pool.size(), 2u);
        EXPECT_NO_THROW(pool.joinAndRethrow());
    }
    EXPECT_EQ(ran.load(), 2);
}

}  // namespace
}  // namespace zelt
