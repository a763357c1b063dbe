/*
 * Scores the overlap between the generated house's stations with scorePairs and checks it against
 * a plain count made here. worldStations puts the clouds into one world frame, so equal voxel
 * indices mean the same place. The same thinned clouds go to scorePairs and to voxelSet, both at
 * 0.2 m voxels. The sets are then intersected pair by pair, and the listed pairs must agree in
 * indices, overlap and number.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <set>
#include <tuple>

#include "registration/pair_scoring.h"
#include "scan_job_pairs.h"

namespace zelt {
namespace {

// Every station of the generated house in world coordinates, thinned to about 80,000 points as the batch does.
std::vector<std::vector<float>> worldStations()
{
    std::vector<std::vector<float>> clouds;
    for (const auto& s : test::scanJob().stations) {
        // The step rounds up, so a cloud never keeps more than 80,000 points: 200,000 points give
        // step 3 and 66,667 kept.
        const std::size_t n = s.xyz.size() / 3, k = std::max<std::size_t>(1, (n + 79999) / 80000);
        std::vector<float> w;
        for (std::size_t i = 0; i < n; i += k) {
            const float* p = &s.xyz[3 * i];
            const auto& r = s.worldFromLocal.r;
            const auto& t = s.worldFromLocal.t;
            for (int row = 0; row < 3; ++row)
                w.push_back(float(r[3 * row] * p[0] + r[3 * row + 1] * p[1] + r[3 * row + 2] * p[2] + t[row]));
        }
        clouds.push_back(std::move(w));
    }
    return clouds;
}

std::set<std::tuple<long, long, long>> voxelSet(const std::vector<float>& xyz, double v)
{
    std::set<std::tuple<long, long, long>> out;
    // Floor, unlike a plain cast, keeps the cells on either side of zero apart: at v = 0.2, -0.1
    // falls in cell -1 and 0.1 in cell 0.
    for (std::size_t i = 0; i + 2 < xyz.size(); i += 3)
        out.insert({long(std::floor(xyz[i] / v)), long(std::floor(xyz[i + 1] / v)), long(std::floor(xyz[i + 2] / v))});
    return out;
}

TEST(ScorePairsScanJob, LoopClosingListsEveryNeighbourPairWithAThirdOfItsVoxelsShared)
{
    ASSERT_TRUE(test::scanJob().ok);
    const auto clouds = worldStations();
    std::vector<ScoreCloud> in;
    for (const auto& c : clouds) in.push_back({0, c.data(), c.size() / 3});
    ScoreParams params;
    params.voxel = 0.2;
    params.minOverlap = 0.3;
    params.radius = 35;
    // A high cap, no radius growth and no top-up leave the list to the overlap threshold and the
    // radius, so the plain count can match it.
    params.maxPairsPerCloud = 1000;
    params.radiusFactor = 0;
    params.minPairsPerCloud = 0;
    std::vector<ScoredPair> pairs;
    std::vector<StationEstimate> stations;
    scorePairs(in, params, pairs, &stations, nullptr);

    // The overlap measured independently: the smaller voxel set's share in the other.
    std::vector<std::set<std::tuple<long, long, long>>> sets;
    for (const auto& c : clouds) sets.push_back(voxelSet(c, 0.2));
    int expected = 0;
    for (std::size_t i = 0; i < clouds.size(); ++i) {
        // The station lands on the floor near the true scanner position (in plan).
        const auto& t = test::scanJob().stations[i].worldFromLocal.t;
        EXPECT_LT(std::hypot(stations[i][0] - t[0], stations[i][1] - t[1]), 2.5) << i;
        for (std::size_t j = i + 1; j < clouds.size(); ++j) {
            const auto& a = sets[i].size() <= sets[j].size() ? sets[i] : sets[j];
            // On equal sizes a is sets[i], so comparing addresses gives b the other set either
            // way.
            const auto& b = &a == &sets[i] ? sets[j] : sets[i];
            std::size_t shared = 0;
            for (const auto& key : a) shared += b.count(key);
            const double overlap = double(shared) / a.size();
            if (overlap < 0.3) continue;
            ++expected;
            bool listed = false;
            for (const auto& p : pairs)
                if (p.first == int(i) && p.second == int(j)) {
                    listed = true;
                    EXPECT_NEAR(p.overlap, overlap, 1e-9);
                }
            EXPECT_TRUE(listed) << i << "-" << j << " overlap " << overlap;
        }
    }
    std::printf("%zu stations, %d pairs share at least 30 %% of their voxels, %zu listed\n", clouds.size(), expected,
                pairs.size());
    EXPECT_GT(expected, 0);
    // With every expected pair found above, equal counts rule out extra or repeated entries.
    EXPECT_EQ(int(pairs.size()), expected);
}

}  // namespace
}  // namespace zelt
