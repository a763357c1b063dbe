#pragma once
// The check of the block a Register and solve (or a Global register) lands, once its last pass is solved: every placed
// cloud against every other placed scanner's free space (binned no finer than that scanner's own angular step, measured
// from its points), then how closely the pairs the solve used pin each station. A cloud blamed for breaking the pairs'
// gate (named with the stations it moved together with), one whose half turn about its own scanner the free space
// cannot tell from its pose, one the solve left farther from where a pair with a station not blamed puts it than a
// solved station may lie off (unless the pairs that agree with the solve hold it with the fixed cloud), one placed only
// through blamed ones, or one pinned less closely than a solved station must lie is marked suspect instead of solved,
// and the solve's note names it with its reason (kept per cloud for the Clouds table). The scans' range stretch is
// taken out of the fits of the pairs between the clouds not blamed, for the solve that follows.
#include <cstdint>
#include <vector>

namespace zelt {

class RegistrationPart;

struct LandedCheckOutcome {
    // The clouds blamed by the free space (those breaking it, or whose half turn it cannot tell from their pose).
    std::vector<std::uint64_t> blamed;
    // The pairs whose fit the range stretch now takes farther than the solve took it (the solve is behind them).
    int stretchedPairs = 0;
};

// Appends its sentence to the solve note; marks the suspect clouds (solve state 4).
LandedCheckOutcome checkLandedBlock(RegistrationPart& reg);

}  // namespace zelt
