/*
 * Raises a landing's point budget from one frame to the next, using what the last frame left out.
 */
#include "render/landing_budget.h"

#include "render/node_culling.h"

#include <algorithm>

namespace zelt {

std::uint64_t nextLandingBudget(std::uint64_t budget, const BudgetOutcome& outcome)
{
    if (outcome.withNextLevel == 0) return 0;
    // Above a quarter of the maximum, multiplying by four would wrap around, so the budget is
    // kept.
    const std::uint64_t next = std::max(budget > kNoPointLimit / 4 ? budget : 4 * budget, outcome.withNextLevel);
    // Half of the points in view, rounded up: 5 gives 3.
    return next >= outcome.inView - outcome.inView / 2 ? kNoPointLimit : next;
}

void LandingRefinement::afterFrame(const BudgetOutcome& outcome, bool uploading)
{
    if (budget_ == 0 || uploading) return;
    ++framesAfterUpload_;
    budget_ = nextLandingBudget(budget_, outcome);
    if (budget_ > 0 && framesAfterUpload_ >= kLandingRefineFrames) budget_ = kNoPointLimit;
}

}  // namespace zelt
