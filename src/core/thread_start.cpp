#include "core/thread_start.h"

#include <atomic>
#include <mutex>

namespace zelt {
namespace {

struct Plan {
    bool armed = false;
    unsigned calls = 0, first = 0, times = 0;
};

// The fast path stays a single relaxed load while no test has armed anything.
std::atomic<bool> gCounting{false};
std::mutex gMutex;
Plan gPlan;

}  // namespace

void refuseThreadStartIfArmed()
{
    if (!gCounting.load(std::memory_order_acquire)) return;
    std::lock_guard lock(gMutex);
    const unsigned n = ++gPlan.calls;
    if (!gPlan.armed || n < gPlan.first) return;
    if (gPlan.times != 0 && n >= gPlan.first + gPlan.times) return;
    throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again),
                            "the system could not start another thread");
}

void injectThreadStartFailure(unsigned nth, unsigned times)
{
    std::lock_guard lock(gMutex);
    gPlan = Plan{true, 0, nth == 0 ? 1 : nth, times};
    gCounting.store(true, std::memory_order_release);
}

void clearThreadStartFailures()
{
    std::lock_guard lock(gMutex);
    gPlan = Plan{};
    gCounting.store(true, std::memory_order_release);
}

unsigned threadStartCalls()
{
    std::lock_guard lock(gMutex);
    return gPlan.calls;
}

}  // namespace zelt
