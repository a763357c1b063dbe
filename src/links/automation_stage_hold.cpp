#include "links/automation_stage_hold.h"

#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <mutex>

namespace zelt::links {

namespace {

struct StageHold {
    std::mutex mutex;
    std::condition_variable released;
    std::string stage;           // empty: none held
    std::uint64_t releases = 0;  // a waiter goes once this moves past the count it arrived at
    int waiting = 0;
};

StageHold& hold()
{
    static StageHold h;
    return h;
}

}  // namespace

bool automationStageHoldsHonoured()
{
    static const bool honoured = [] {
        const char* v = std::getenv("ZELTA_TEST_HOLD_STAGE");
        return v && std::strcmp(v, "1") == 0;
    }();
    return honoured;
}

bool automationHoldStage(const std::string& stage)
{
    if (!automationStageHoldsHonoured() || stage.empty()) return false;
    StageHold& h = hold();
    std::lock_guard lock(h.mutex);
    h.stage = stage;
    return true;
}

int automationReleaseStage()
{
    StageHold& h = hold();
    std::lock_guard lock(h.mutex);
    h.stage.clear();
    ++h.releases;
    h.released.notify_all();
    return h.waiting;
}

int automationJobsHeld()
{
    StageHold& h = hold();
    std::lock_guard lock(h.mutex);
    return h.waiting;
}

void automationWaitAtStage(const std::string& stage, const std::atomic<std::uint8_t>& cancel)
{
    StageHold& h = hold();
    std::unique_lock lock(h.mutex);
    if (h.stage.empty() || h.stage != stage) return;
    const std::uint64_t arrived = h.releases;
    ++h.waiting;
    // The cancel flag is the run's, set without this lock: it is looked at every few milliseconds.
    while (h.releases == arrived && !cancel.load())
        h.released.wait_for(lock, std::chrono::milliseconds(5));
    --h.waiting;
}

}  // namespace zelt::links
