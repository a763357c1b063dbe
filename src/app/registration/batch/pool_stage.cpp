/*
 * Each call of frame takes at most one step towards the work: it samples a cloud, or looks for a
 * free job in the registration's pool and starts the work there. Once the job runs, the calls
 * serve it and look for its result. The index of the job taken is kept, so that end collects from
 * that same job; begin therefore comes first and end last.
 */
#include "app/registration/batch/pool_stage.h"

#include <algorithm>
#include <cstdio>
#include <exception>

#include "app/registration/part.h"
#include "links/automation_stage_hold.h"
#include "registration/reg_job.h"

namespace zelt {

namespace {

// The work after a test's hold of its stage, if one is set for it (a test's program only).
PoolStage::Work heldFirst(const PoolStage::Work& work, const char* what)
{
    // Captured by value, because the lambda runs later on the job's thread, when the caller's
    // arguments may be gone.
    return [work, stage = std::string(what)](const std::atomic<std::uint8_t>& cancel) {
        links::automationWaitAtStage(stage, cancel);
        work(cancel);
    };
}

}  // namespace

void PoolStage::begin(double started, std::size_t clouds)
{
    *this = PoolStage{};
    toSample = clouds;
    gaps.begin(started);
}

bool PoolStage::frame(RegistrationPart& reg, const std::function<void(std::size_t)>& sampleNext, const Work& work,
                      const char* what, const std::function<void()>& serveJob)
{
    const double now = steadySeconds();
    gaps.frame(now);
    const bool cancelled = reg.passCounter <= 0 && !runsPastACancel;
    // With three clouds the first three frames sample and the fourth is the earliest to start the
    // job; with none the first frame may.
    if (!jobStarted && !cancelled && sampled < toSample) {
        sampleNext(sampled);
        ++sampled;
    } else if (!jobStarted && !cancelled && !startRefused) {
        if (reg.pool.empty()) {
            reg.pool.push_back(std::make_unique<RegJob>());
            reg.poolPair.push_back(-1);
        }
        // When every job is busy nothing starts and the call returns false, so the next frame
        // looks again.
        const auto free = std::find_if(reg.pool.begin(), reg.pool.end(), [](const auto& j) { return !j->isRunning(); });
        if (free != reg.pool.end()) {
            job = std::size_t(free - reg.pool.begin());
            try {
                jobStarted = reg.pool[job]->startWork(links::automationStageHoldsHonoured() ? heldFirst(work, what) : work);
            } catch (const std::exception& e) {
                std::fprintf(stderr, "[reg] %s could not start: %s\n", what, e.what());
                startRefused = true;
            }
        }
    }
    if (jobStarted && serveJob) serveJob();
    longestOwnShare = std::max(longestOwnShare, steadySeconds() - now);
    // A cancel ends the wait only before the start; a running job is waited for until it has a
    // result.
    if (!jobStarted) return cancelled || startRefused;
    return reg.pool[job]->hasResult();
}

PairResult PoolStage::end(RegistrationPart& reg)
{
    // Without a start the index still reads 0, which may be a job doing other work.
    if (!jobStarted) return PairResult{};
    RegJob& j = *reg.pool[job];
    PairResult result = j.takeResult();
    j.reap();
    return result;
}

std::string stageEndFailure(bool cancelled, const PoolStage& ran, const PairResult& result, bool incomplete,
                            const StageEndSentences& sentences)
{
    // Asked first, since a cancelled stage may also have no job started.
    if (cancelled) return sentences.cancelled;
    if (!ran.jobStarted) return sentences.notStarted;
    if (result.error.empty() && !incomplete) return {};
    std::string failure = sentences.failed;
    if (!result.error.empty()) failure += " (" + result.error + ")";
    return failure;
}

std::string PoolStage::framesText() const
{
    char text[160];
    std::snprintf(text, sizeof text,
                  "(%d frames, longest frame gap %.0f ms, the stage's own share of a frame at most %.0f ms)",
                  gaps.frames, gaps.longest * 1000.0, longestOwnShare * 1000.0);
    return text;
}

}  // namespace zelt
