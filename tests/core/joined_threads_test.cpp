// Threads joined by their caller: every body runs, what one throws comes out on the caller's thread after all are
// joined, and a caller that watches their progress sees the failure.
#include "core/joined_threads.h"

#include <gtest/gtest.h>

#include <atomic>
#include <new>
#include <stdexcept>

namespace zelt {
namespace {

TEST(JoinedThreads, WhatABodyThrowsComesOutOnTheCallerAfterEveryThreadRan)
{
    std::atomic<int> ran{0};
    JoinedThreads pool;
    for (int i = 0; i < 4; ++i)
        pool.start([&, i] {
            ++ran;
            if (i == 2) throw std::bad_alloc();
        });
    EXPECT_THROW(pool.joinAndRethrow(), std::bad_alloc);
    EXPECT_EQ(ran.load(), 4);
    EXPECT_TRUE(pool.failed());

    JoinedThreads quiet;
    quiet.start([&] { ++ran; });
    EXPECT_NO_THROW(quiet.joinAndRethrow());
    EXPECT_FALSE(quiet.failed());
    EXPECT_EQ(ran.load(), 5);
}

}  // namespace
}  // namespace zelt
