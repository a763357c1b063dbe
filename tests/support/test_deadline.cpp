#include "support/test_deadline.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <mutex>

namespace zelt::test {
namespace {

// Below ctest's own limit, so that the test itself reports what it waited for: that limit is ZELT_TEST_TIMEOUT,
// which scripts/test.sh sets from the machine's load as the run starts, or 600 s.
constexpr double kShareOfCtestLimit = 0.7;
constexpr double kCtestLimitSeconds = 600;

// The variable's positive number of seconds, or 0.
double secondsFrom(const char* name)
{
    const char* env = std::getenv(name);
    if (!env || !*env) return 0;
    char* end = nullptr;
    const double s = std::strtod(env, &end);
    return end && *end == '\0' && s > 0 ? s : 0;
}

double limitSeconds()
{
    if (const double s = secondsFrom("ZELT_TEST_LIMIT"); s > 0) return s;
    const double ctestLimit = secondsFrom("ZELT_TEST_TIMEOUT");
    return kShareOfCtestLimit * (ctestLimit > 0 ? ctestLimit : kCtestLimitSeconds);
}

}  // namespace

std::chrono::steady_clock::time_point testDeadline()
{
    static std::mutex mutex;
    static const ::testing::TestInfo* test = nullptr;
    static std::chrono::steady_clock::time_point deadline;
    std::lock_guard lock(mutex);
    const ::testing::TestInfo* now = ::testing::UnitTest::GetInstance()->current_test_info();
    if (now != test || deadline == std::chrono::steady_clock::time_point()) {
        test = now;
        deadline = std::chrono::steady_clock::now() +
                   std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                       std::chrono::duration<double>(limitSeconds()));
    }
    return deadline;
}

bool pastTestDeadline() { return std::chrono::steady_clock::now() >= testDeadline(); }

}  // namespace zelt::test
