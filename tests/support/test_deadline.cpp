#include "support/test_deadline.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <mutex>

namespace zelt::test {
namespace {

// Below ctest's own limit (600 s), so that the test itself reports what it waited for.
constexpr double kDefaultLimitSeconds = 420;

double limitSeconds()
{
    if (const char* env = std::getenv("ZELT_TEST_LIMIT"); env && *env) {
        char* end = nullptr;
        const double s = std::strtod(env, &end);
        if (end && *end == '\0' && s > 0) return s;
    }
    return kDefaultLimitSeconds;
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
