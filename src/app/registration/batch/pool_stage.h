#pragma once
// The shape of a batch run's stage that works on a job of the batch's pool: the UI thread samples the stage's
// clouds, one a frame, then the stage's work runs on a job while the frames go on. The job is taken when the work
// is ready for it: a free one that frame, else the first one free in a later frame. The UI thread never runs the
// work itself: a frame that held it would be as long as the work.
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <utility>

#include "core/frame_gaps.h"
#include "registration/reg_records.h"

namespace zelt {

struct RegistrationPart;

struct PoolStage {
    using Work = std::function<void(const std::atomic<std::uint8_t>& cancel)>;

    std::size_t toSample = 0;  // clouds the stage samples
    std::size_t sampled = 0;   // clouds sampled so far
    std::size_t job = 0;       // the pool's job that runs the work, once started
    bool jobStarted = false;
    bool startRefused = false;  // the system refused the job's thread: the work does not run
    bool runsPastACancel = false;  // a cancel of the run neither stops the sampling nor keeps the work from its job
    FrameGaps gaps;
    double longestOwnShare = 0;  // the stage's own share of a frame: its time in the frame's batch step (seconds)

    // Counts the stage's frames from `started`; it samples `clouds` clouds before its work starts.
    void begin(double started, std::size_t clouds);
    // Once a frame of the run: samples the next cloud (`sampleNext` with its index), or starts `work` on a job of
    // the batch's pool free now (one is added to an empty pool), or serves what the running job asks of the UI
    // thread (`serveJob`, when given) and looks whether the job is done. True once it is, or when a cancel (unless
    // the stage runs past one) or a thread the system refused (`what` names the work in the log) leaves nothing to
    // wait for. In a test's program the job may wait before the work while a test holds the stage named `what`
    // (links/automation_stage_hold.h).
    bool frame(RegistrationPart& reg, const std::function<void(std::size_t)>& sampleNext, const Work& work,
               const char* what, const std::function<void()>& serveJob = {});
    // Ends the stage's job: its result taken (empty when it did not start) and its thread joined.
    PairResult end(RegistrationPart& reg);
    // How the stage ran over the frames, for its log line: "(N frames, longest frame gap G ms, the stage's own
    // share of a frame at most S ms)".
    std::string framesText() const;
};

// What a stage's end says when its job did not do the stage's work.
struct StageEndSentences {
    const char* cancelled;   // the run was cancelled
    const char* notStarted;  // the system refused the job's thread
    const char* failed;      // the job failed: its error follows in brackets when it gave one
};
// The sentence of a stage that ended cancelled, whose job did not start, or whose job failed (it gave an error, or
// left its work `incomplete`); empty when the work was done.
std::string stageEndFailure(bool cancelled, const PoolStage& ran, const PairResult& result, bool incomplete,
                            const StageEndSentences& sentences);

// Ends a stage's job (its `onPool`) and hands the ended stage over, the stage left empty for the next run; the
// job's result in `result` when given.
template <class Stage>
Stage takeEndedStage(Stage& stage, RegistrationPart& reg, PairResult* result = nullptr)
{
    PairResult outcome = stage.onPool.end(reg);
    if (result) *result = std::move(outcome);
    Stage ended = std::move(stage);
    stage = Stage{};
    return ended;
}

}  // namespace zelt
