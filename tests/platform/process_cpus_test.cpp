#include "platform/process_cpus.h"

#include <gtest/gtest.h>
#include <sched.h>

#include <vector>

namespace {

// The calling thread's own affinity, held to fewer processors for the case and given back after it.
class HeldAffinity : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_EQ(::sched_getaffinity(0, sizeof original, &original), 0); }
    void TearDown() override { EXPECT_EQ(::sched_setaffinity(0, sizeof original, &original), 0); }

    std::vector<int> allowed() const
    {
        std::vector<int> cpus;
        for (int c = 0; c < CPU_SETSIZE; ++c)
            if (CPU_ISSET(c, &original)) cpus.push_back(c);
        return cpus;
    }

    cpu_set_t original{};
};

// A process held to a few processors (as `taskset` or a cgroup's cpuset holds it) counts those, not the
// machine's: one, two, then all it was allowed again.
TEST_F(HeldAffinity, CountsTheProcessorsTheThreadMayRunOnNotTheMachines)
{
    const std::vector<int> cpus = allowed();
    ASSERT_FALSE(cpus.empty());
    EXPECT_EQ(zelt::platform::cpusThisProcessMayRunOn(), unsigned(cpus.size()));
    for (std::size_t held : {std::size_t(1), std::size_t(2)}) {
        if (held > cpus.size()) continue;
        cpu_set_t few;
        CPU_ZERO(&few);
        for (std::size_t k = 0; k < held; ++k) CPU_SET(cpus[k], &few);
        ASSERT_EQ(::sched_setaffinity(0, sizeof few, &few), 0);
        EXPECT_EQ(zelt::platform::cpusThisProcessMayRunOn(), unsigned(held)) << held << " allowed";
    }
    ASSERT_EQ(::sched_setaffinity(0, sizeof original, &original), 0);
    EXPECT_EQ(zelt::platform::cpusThisProcessMayRunOn(), unsigned(cpus.size()));
}

}  // namespace
