/*
 * Turns a list of cloud pairs into waves that bound how many prepared clouds are held together.
 * Clouds get breadth-first ranks, the pairs are sorted by them and cut into runs, and each cloud's
 * first and last run become its prepare and release entries. fitPairsInWaves then walks those
 * waves in order. Cloud indices are not checked here, so both of a pair's must lie below `clouds`.
 */
#include "registration/prepared_pair_fits.h"

#include <algorithm>
#include <deque>
#include <limits>

namespace zelt {

namespace {

constexpr std::size_t kNone = std::numeric_limits<std::size_t>::max();

std::vector<std::size_t> pairsInFittingOrder(std::size_t clouds, const std::vector<CloudPairIndices>& pairs)
{
    std::vector<std::vector<std::size_t>> neighbours(clouds);
    for (const CloudPairIndices& p : pairs) {
        neighbours[p.a].push_back(p.b);
        neighbours[p.b].push_back(p.a);
    }
    std::vector<std::size_t> rank(clouds, kNone);
    std::size_t next = 0;
    for (std::size_t start = 0; start < clouds; ++start) {
        // Clouds in no pair keep kNone, which the sort key never reads.
        if (rank[start] != kNone || neighbours[start].empty()) continue;
        std::deque<std::size_t> front{start};
        // Ranked on entering the queue, so repeated pairs cannot queue a cloud twice.
        rank[start] = next++;
        while (!front.empty()) {
            const std::size_t c = front.front();
            front.pop_front();
            for (const std::size_t n : neighbours[c])
                if (rank[n] == kNone) {
                    rank[n] = next++;
                    front.push_back(n);
                }
        }
    }
    std::vector<std::size_t> order(pairs.size());
    for (std::size_t k = 0; k < order.size(); ++k) order[k] = k;
    const auto key = [&](std::size_t k) {
        const std::size_t ra = rank[pairs[k].a], rb = rank[pairs[k].b];
        // Ranks (0,2), (1,2), (0,1) give keys (2,0), (2,1), (1,0), so the third pair goes first.
        return std::make_pair(std::max(ra, rb), std::min(ra, rb));
    };
    std::stable_sort(order.begin(), order.end(), [&](std::size_t x, std::size_t y) { return key(x) < key(y); });
    return order;
}

}  // namespace

std::vector<PairFitWave> pairFitWaves(std::size_t clouds, const std::vector<CloudPairIndices>& pairs,
                                      std::size_t waveSize)
{
    const std::vector<std::size_t> order = pairsInFittingOrder(clouds, pairs);
    // A wave size of zero would divide by zero below.
    waveSize = std::max<std::size_t>(1, waveSize);
    // Rounded up: 5 pairs in waves of 2 give (5 + 1) / 2 = 3 waves, the last holding one.
    std::vector<PairFitWave> waves((order.size() + waveSize - 1) / waveSize);
    std::vector<std::size_t> first(clouds, kNone), last(clouds, kNone);
    for (std::size_t i = 0; i < order.size(); ++i) {
        waves[i / waveSize].pairs.push_back(order[i]);
        for (const std::size_t c : {pairs[order[i]].a, pairs[order[i]].b}) {
            if (first[c] == kNone) first[c] = i / waveSize;
            // Overwritten at each use; waves only ascend here, so the latest one stays.
            last[c] = i / waveSize;
        }
    }
    for (std::size_t c = 0; c < clouds; ++c)
        if (first[c] != kNone) {
            waves[first[c]].prepare.push_back(c);
            waves[last[c]].release.push_back(c);
        }
    return waves;
}

void fitPairsOnPreparedClouds(std::size_t clouds, const std::vector<CloudPairIndices>& pairs,
                              const std::function<void(std::size_t, IcpCloud&)>& prepare,
                              const std::function<void(std::size_t, const IcpCloud&, const IcpCloud&)>& fit,
                              const std::atomic<std::uint8_t>* cancel, std::size_t pairsAThread)
{
    // The empty second step makes fitPairsInWaves skip its in-turn preparation.
    fitPairsInWaves<IcpCloud>(clouds, pairs, std::max(1u, regHardwareThreads()) * std::max<std::size_t>(1, pairsAThread),
                              {prepare, {}, fit}, cancel);
}

}  // namespace zelt
