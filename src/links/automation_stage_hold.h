#pragma once
// A test's hold of one stage of a registration run, set through the automation pipe: the stage's job waits on its
// own thread, before its work, until the test lets it go or the run is cancelled, so that a window test acts while
// the run is surely still going and the frames go on meanwhile. Honoured only by a program started with
// ZELTA_TEST_HOLD_STAGE=1; any other program never waits.
#include <atomic>
#include <cstdint>
#include <string>

namespace zelt::links {

// Whether this program honours the holds (ZELTA_TEST_HOLD_STAGE=1 in its environment, read once).
bool automationStageHoldsHonoured();

// The pipe's side. Holds the jobs of the stage named `stage` (the name its log gives the work) that start from now
// until the release; arming again replaces the stage. False when the holds are not honoured or `stage` is empty.
bool automationHoldStage(const std::string& stage);
// Lets every waiting job go and holds no more; how many were waiting.
int automationReleaseStage();
// How many jobs wait at the hold now.
int automationJobsHeld();

// The job's side, on its thread before its work: waits while `stage` is the one held, until the release or
// `cancel` is set.
void automationWaitAtStage(const std::string& stage, const std::atomic<std::uint8_t>& cancel);

}  // namespace zelt::links
