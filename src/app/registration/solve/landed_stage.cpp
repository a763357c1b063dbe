#include "app/registration/solve/landed_stage.h"

#include <cstdio>

#include "app/registration/part.h"

namespace zelt {

void startLandedCheck(RegistrationPart& reg, int solvedApart)
{
    const double started = steadySeconds();
    LandedCheckStage& stage = reg.landedCheck;
    stage = LandedCheckStage{};
    stage.solvedApart = solvedApart;
    stage.work = std::make_shared<LandedMeasures>();
    gatherLandedBlock(reg, *stage.work);
    stage.onPool.begin(started, stage.work->toSample.size());
    stage.onPool.runsPastACancel = true;  // a cancelled run's moved clouds are judged all the same
}

bool landedCheckDone(RegistrationPart& reg)
{
    const std::shared_ptr<LandedMeasures> work = reg.landedCheck.work;
    // The measures read only what was gathered; a cancel stops only the pairs' fits for the range stretch (the
    // check then takes the stretch as not measured); the rest ends within seconds.
    if (reg.passCounter <= 0) work->cancelled.store(1);
    return reg.landedCheck.onPool.frame(
        reg, [&reg, &work](std::size_t k) { sampleLandedCloud(reg, *work, k); },
        [work](const std::atomic<std::uint8_t>&) {
            measureLandedBlock(*work, [&work](std::size_t scan) { return work->samplesAgain.take(scan); });
            decideLandedBlock(*work);
        },
        "the landed check",
        [&reg, &work] {
            work->samplesAgain.serveOne([&](std::size_t scan) { return sampleLandedScanAgain(reg, *work, scan); });
        });
}

LandedCheckOutcome endLandedCheck(RegistrationPart& reg)
{
    LandedCheckStage& stage = reg.landedCheck;
    const LandedCheckStage ended = takeEndedStage(stage, reg);
    reg.solvedUnchecked = false;
    // Cancelled or not, the clouds the solve moved are judged: a cancel must not leave them called solved unchecked.
    const PoolStage& ran = ended.onPool;
    // The thread was refused: measured (and decided) in this frame.
    if (!ran.jobStarted)
        measureLandedBlock(*ended.work, [&](std::size_t scan) { return sampleLandedScanAgain(reg, *ended.work, scan); });
    std::fprintf(stderr,
                 "[reg] landed block measured in %.1f s (%d frames, longest frame gap %.0f ms, the stage's own share "
                 "of a frame at most %.0f ms)\n",
                 ran.gaps.seconds(), ran.gaps.frames, ran.gaps.longest * 1000.0, ran.longestOwnShare * 1000.0);
    return checkLandedBlock(reg, *ended.work);
}

void landedCheckProgress(const RegistrationPart& reg, char* text, std::size_t size, float& share)
{
    const int measured = reg.landedCheck.work ? reg.landedCheck.work->measured.load() : 0;
    std::snprintf(text, size, "checking where the clouds landed: %s",
                  measured == 0 ? "their free space" : "their range stretch");
    share = float(measured) / 2.0f;
}

}  // namespace zelt
