#pragma once
// The driver's checks of the pair verdicts as a whole: loops of three edges that must close, and the site check
// that withdraws edges fitting much worse than the site's best.
#include "registration/block_search.h"
#include "registration/block_verify.h"

namespace zelt {

// Every solution gains one support per loop of three edges through it that closes within loopMaxDistance and
// loopMaxAngle; each edge takes its best-supported solution, and an edge no loop confirms stays accepted only
// when its colour agreement is unknown or at least minUnconfirmedColour ("unconfirmed").
void loopCheck(BlockSearchState& state, BlockSearchReport& report);
// With five or more accepted edges, withdraws those whose RMSE exceeds siteRmseFactor x the 10th percentile
// ("rmse above the site's").
void siteCheck(BlockSearchState& state);

}  // namespace zelt
