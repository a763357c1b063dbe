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
#include <memory>
#include <vector>

#include "registration/icp_cloud.h"
#include "registration/reg_threads.h"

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

// The steps of fitting pairs wave by wave on clouds prepared as `Prepared` (default-constructed, then prepared;
// let go by its destructor after the wave of its cloud's last pair).
template <class Prepared>
struct PairFitSteps {
    // Prepares a cloud of the wave, the wave's clouds side by side.
    std::function<void(std::size_t cloud, Prepared&)> prepare;
    // Then each of the wave's clouds in turn on the calling thread, for a step whose own loop runs on every thread
    // (none when empty).
    std::function<void(std::size_t cloud, Prepared&)> prepareInTurn;
    // Fits pair k on its two prepared clouds, the wave's pairs side by side.
    std::function<void(std::size_t pair, const Prepared& a, const Prepared& b)> fit;
};

// Every pair fitted by `steps`, wave by wave as pairFitWaves lays them out in waves of `waveSize` pairs: a wave's
// clouds prepared, then its pairs fitted, then the clouds of no later pair let go. A set `cancel` stops before the
// next wave (the steps read it too).
template <class Prepared>
void fitPairsInWaves(std::size_t clouds, const std::vector<CloudPairIndices>& pairs, std::size_t waveSize,
                     const PairFitSteps<Prepared>& steps, const std::atomic<std::uint8_t>* cancel = nullptr)
{
    const auto sideBySide = [](std::size_t items, const std::function<void(std::size_t)>& body) {
        parallelForChunks(items, 1, [&](std::size_t from, std::size_t to) {
            for (std::size_t i = from; i < to; ++i) body(i);
        });
    };
    std::vector<std::unique_ptr<Prepared>> prepared(clouds);
    for (const PairFitWave& wave : pairFitWaves(clouds, pairs, waveSize)) {
        if (cancel && cancel->load()) return;
        for (const std::size_t c : wave.prepare) prepared[c] = std::make_unique<Prepared>();
        sideBySide(wave.prepare.size(), [&](std::size_t i) { steps.prepare(wave.prepare[i], *prepared[wave.prepare[i]]); });
        if (steps.prepareInTurn)
            for (const std::size_t c : wave.prepare) steps.prepareInTurn(c, *prepared[c]);
        sideBySide(wave.pairs.size(), [&](std::size_t i) {
            const CloudPairIndices& p = pairs[wave.pairs[i]];
            steps.fit(wave.pairs[i], *prepared[p.a], *prepared[p.b]);
        });
        for (const std::size_t c : wave.release) prepared[c].reset();
    }
}

// Fits every pair as `fit(k, preparedA, preparedB)`, its clouds prepared by `prepare(cloud, out)` (a cloud whose
// `prepared` stays false is handed over as it is: `fit` tells), by fitPairsInWaves, as many pairs a wave as the
// registration's threads times `pairsAThread`.
void fitPairsOnPreparedClouds(std::size_t clouds, const std::vector<CloudPairIndices>& pairs,
                              const std::function<void(std::size_t, IcpCloud&)>& prepare,
                              const std::function<void(std::size_t, const IcpCloud&, const IcpCloud&)>& fit,
                              const std::atomic<std::uint8_t>* cancel, std::size_t pairsAThread = 2);

}  // namespace zelt
