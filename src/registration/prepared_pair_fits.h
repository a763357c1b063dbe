#pragma once
// Many pairs fitted over one set of clouds, each cloud prepared once for all its pairs. Held all at once, a big
// site's prepared clouds (their hashes, normals and samples) take several times its points' own records; here a
// cloud is prepared when the first wave of pairs that needs it comes up and let go after the wave of its last pair,
// the clouds taken breadth first over the pairs so that a wave's pairs share their clouds with the next ones.
// Each pair's fit reads only its two prepared clouds, so the order the pairs are fitted in changes no fit.
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

#include "registration/icp_cloud.h"

namespace zelt {

struct CloudPairIndices {
    std::size_t a = 0, b = 0;
};

// The pairs in waves of `waveSize`, in the order they are fitted in (the clouds numbered breadth first over the
// pairs, each component from its lowest index; the pairs by the later of their clouds' numbers, then the
// earlier): each wave's clouds first needed there, and those whose last pair is in it (let go once it is fitted).
struct PairFitWave {
    std::vector<std::size_t> pairs, prepare, release;
};
std::vector<PairFitWave> pairFitWaves(std::size_t clouds, const std::vector<CloudPairIndices>& pairs,
                                      std::size_t waveSize);

// Fits every pair as `fit(k, preparedA, preparedB)`, its clouds prepared by `prepare(cloud, out)` (a cloud whose
// `prepared` stays false is handed over as it is: `fit` tells), wave by wave, a wave's clouds prepared and then its
// pairs fitted side by side, as many pairs a wave as the registration's threads times `pairsAThread`. A set
// `cancel` stops before the next wave (the callbacks read it too).
void fitPairsOnPreparedClouds(std::size_t clouds, const std::vector<CloudPairIndices>& pairs,
                              const std::function<void(std::size_t, IcpCloud&)>& prepare,
                              const std::function<void(std::size_t, const IcpCloud&, const IcpCloud&)>& fit,
                              const std::atomic<std::uint8_t>* cancel, std::size_t pairsAThread = 2);

}  // namespace zelt
