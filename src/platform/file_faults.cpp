#include "platform/file_faults.h"

#include <atomic>
#include <mutex>

namespace zelt::platform {
namespace {

struct Plan {
    bool armed = false;
    unsigned calls = 0;
    unsigned first = 0;
    unsigned times = 0;
    int errorNumber = 0;
};

// The fast path stays a single relaxed load while no test has armed anything.
std::atomic<bool> gAnyArmed{false};
std::mutex gMutex;
Plan gPlans[kFileOpCount];

}  // namespace

void injectFileFailure(FileOp op, unsigned nth, int errorNumber, unsigned times)
{
    std::lock_guard lock(gMutex);
    Plan& p = gPlans[static_cast<int>(op)];
    p.armed = true;
    p.calls = 0;
    p.first = nth == 0 ? 1 : nth;
    p.times = times;
    p.errorNumber = errorNumber;
    gAnyArmed.store(true, std::memory_order_release);
}

void clearFileFailures()
{
    std::lock_guard lock(gMutex);
    for (Plan& p : gPlans) p = Plan{};
    // Counting stays on so fileOpCalls() works after a clear.
    gAnyArmed.store(true, std::memory_order_release);
}

unsigned fileOpCalls(FileOp op)
{
    std::lock_guard lock(gMutex);
    return gPlans[static_cast<int>(op)].calls;
}

int injectedFileFailure(FileOp op)
{
    if (!gAnyArmed.load(std::memory_order_acquire)) return 0;
    std::lock_guard lock(gMutex);
    Plan& p = gPlans[static_cast<int>(op)];
    unsigned n = ++p.calls;
    if (!p.armed || n < p.first) return 0;
    if (p.times != 0 && n >= p.first + p.times) return 0;
    return p.errorNumber;
}

}  // namespace zelt::platform
