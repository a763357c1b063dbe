#include "registration/prepared_pair_fits.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <mutex>
#include <memory>
#include <set>
#include <thread>

#include "registration/reg_threads.h"

namespace zelt {
namespace {

// A site of w x h stations, each paired with its right and lower neighbours, listed in a scrambled order.
std::vector<CloudPairIndices> gridPairs(std::size_t w, std::size_t h)
{
    std::vector<CloudPairIndices> pairs;
    for (std::size_t y = 0; y < h; ++y)
        for (std::size_t x = 0; x < w; ++x) {
            if (x + 1 < w) pairs.push_back({y * w + x, y * w + x + 1});
            if (y + 1 < h) pairs.push_back({(y + 1) * w + x, y * w + x});
        }
    for (std::size_t k = 0; k < pairs.size(); ++k) std::swap(pairs[k], pairs[(k * 7919) % pairs.size()]);
    return pairs;
}

struct WavesCase {
    const char* name;
    std::size_t clouds;
    std::vector<CloudPairIndices> pairs;
    std::size_t waveSize;
    std::size_t mostHeld;  // clouds prepared at once, at most
};

// Every pair fitted once, each cloud prepared once before its first pair and let go in the wave of its last, and
// on a big site only a front of its clouds held at once.
TEST(PairFitWaves, PrepareEachCloudOnceAndHoldOnlyTheFrontOfTheSite)
{
    std::vector<CloudPairIndices> twoParts = gridPairs(4, 4);
    for (const CloudPairIndices& p : gridPairs(5, 3)) twoParts.push_back({p.a + 20, p.b + 20});
    const std::vector<WavesCase> cases = {
        {"grid 20 x 20", 400, gridPairs(20, 20), 8, 50},
        {"chain", 60, {{0, 1}, {1, 2}, {2, 3}, {3, 4}, {4, 5}, {5, 6}, {6, 7}, {7, 8}}, 2, 4},
        {"two parts, a cloud of none, a pair twice", 36, [&] { auto p = twoParts; p.push_back(twoParts[3]); return p; }(), 3, 16},
        {"one wave", 5, {{4, 0}, {0, 2}}, 16, 3},
    };
    for (const WavesCase& c : cases) {
        const std::vector<PairFitWave> waves = pairFitWaves(c.clouds, c.pairs, c.waveSize);
        std::vector<int> fitted(c.pairs.size(), 0), prepared(c.clouds, 0), released(c.clouds, 0);
        std::set<std::size_t> held;
        std::size_t most = 0;
        for (const PairFitWave& wave : waves) {
            EXPECT_LE(wave.pairs.size(), c.waveSize) << c.name;
            for (const std::size_t k : wave.prepare) {
                ++prepared[k];
                held.insert(k);
            }
            most = std::max(most, held.size());
            for (const std::size_t k : wave.pairs) {
                ++fitted[k];
                EXPECT_TRUE(held.count(c.pairs[k].a) && held.count(c.pairs[k].b)) << c.name << " pair " << k;
            }
            for (const std::size_t k : wave.release) {
                ++released[k];
                held.erase(k);
            }
        }
        EXPECT_TRUE(held.empty()) << c.name;
        EXPECT_EQ(fitted, std::vector<int>(c.pairs.size(), 1)) << c.name;
        std::vector<int> inAPair(c.clouds, 0);
        for (const CloudPairIndices& p : c.pairs) inAPair[p.a] = inAPair[p.b] = 1;
        EXPECT_EQ(prepared, inAPair) << c.name;
        EXPECT_EQ(released, inAPair) << c.name;
        EXPECT_LE(most, c.mostHeld) << c.name;
    }
}

// Each fit is handed its own pair's prepared clouds; a cancel set before the first wave fits nothing.
TEST(PairFitWaves, FitsEachPairOnItsOwnCloudsAndStopsOnACancel)
{
    pinHardwareThreads(3);
    const std::vector<CloudPairIndices> pairs = gridPairs(6, 5);
    std::mutex lock;
    std::vector<int> preparedTimes(30, 0), fittedTimes(pairs.size(), 0);
    const auto prepare = [&](std::size_t c, IcpCloud& out) {
        out.pointCount = c;
        out.prepared = c != 7;  // one cloud whose preparing fails is handed over as it is
        std::lock_guard hold(lock);
        ++preparedTimes[c];
    };
    const auto fit = [&](std::size_t k, const IcpCloud& a, const IcpCloud& b) {
        EXPECT_EQ(a.pointCount, pairs[k].a);
        EXPECT_EQ(b.pointCount, pairs[k].b);
        EXPECT_EQ(a.prepared && b.prepared, pairs[k].a != 7 && pairs[k].b != 7);
        std::lock_guard hold(lock);
        ++fittedTimes[k];
    };
    std::atomic<std::uint8_t> cancel{0};
    fitPairsOnPreparedClouds(30, pairs, prepare, fit, &cancel, 1);
    EXPECT_EQ(preparedTimes, std::vector<int>(30, 1));
    EXPECT_EQ(fittedTimes, std::vector<int>(pairs.size(), 1));

    cancel.store(1);
    fitPairsOnPreparedClouds(30, pairs, prepare, fit, &cancel, 1);
    EXPECT_EQ(fittedTimes, std::vector<int>(pairs.size(), 1));
    pinHardwareThreads(-1);
}

// Any prepared type: each cloud's in-turn step runs after its side-by-side one, on the calling thread, before any
// pair of the wave is fitted; and each prepared cloud is gone by the end.
TEST(PairFitWaves, TakesAnyPreparedTypeAndPreparesInTurnAfterSideBySide)
{
    pinHardwareThreads(3);
    struct Tagged {
        std::size_t cloud = 0;
        int steps = 0;
        std::shared_ptr<int> alive = std::make_shared<int>(0);
    };
    const std::vector<CloudPairIndices> pairs = gridPairs(5, 4);
    const std::thread::id caller = std::this_thread::get_id();
    std::mutex lock;
    std::vector<std::weak_ptr<int>> held;
    std::vector<int> fittedTimes(pairs.size(), 0);
    PairFitSteps<Tagged> steps;
    steps.prepare = [&](std::size_t c, Tagged& t) {
        t.cloud = c;
        t.steps = 1;
        std::lock_guard hold(lock);
        held.push_back(t.alive);
    };
    steps.prepareInTurn = [&](std::size_t, Tagged& t) {
        EXPECT_EQ(std::this_thread::get_id(), caller);
        EXPECT_EQ(t.steps, 1);
        t.steps = 2;
    };
    steps.fit = [&](std::size_t k, const Tagged& a, const Tagged& b) {
        EXPECT_EQ(a.cloud, pairs[k].a);
        EXPECT_EQ(b.cloud, pairs[k].b);
        EXPECT_EQ(a.steps + b.steps, 4);
        std::lock_guard hold(lock);
        ++fittedTimes[k];
    };
    fitPairsInWaves(20, pairs, 4, steps);
    EXPECT_EQ(fittedTimes, std::vector<int>(pairs.size(), 1));
    EXPECT_EQ(held.size(), 20u);
    for (const std::weak_ptr<int>& h : held) EXPECT_TRUE(h.expired());
    pinHardwareThreads(-1);
}

}  // namespace
}  // namespace zelt
