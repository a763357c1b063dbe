#include "registration/reg_threads.h"

#include <gtest/gtest.h>
#include <sched.h>

namespace {

// A program held to one processor (as `taskset` holds it) runs the registration's loops on one thread, not on
// the machine's count; a pinned count still wins, and the affinity given back restores the count.
TEST(RegThreads, TheCountFollowsTheProcessorsThisProcessMayRunOn)
{
    cpu_set_t original;
    ASSERT_EQ(::sched_getaffinity(0, sizeof original, &original), 0);
    const unsigned allowed = unsigned(CPU_COUNT(&original));
    EXPECT_EQ(zelt::regHardwareThreads(), allowed);
    cpu_set_t one;
    CPU_ZERO(&one);
    for (int c = 0; c < CPU_SETSIZE; ++c)
        if (CPU_ISSET(c, &original)) {
            CPU_SET(c, &one);
            break;
        }
    ASSERT_EQ(::sched_setaffinity(0, sizeof one, &one), 0);
    EXPECT_EQ(zelt::regHardwareThreads(), 1u);
    zelt::pinHardwareThreads(6);
    EXPECT_EQ(zelt::regHardwareThreads(), 6u);
    zelt::pinHardwareThreads(-1);
    ASSERT_EQ(::sched_setaffinity(0, sizeof original, &original), 0);
    EXPECT_EQ(zelt::regHardwareThreads(), allowed);
}

}  // namespace
