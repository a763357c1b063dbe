#include "registration/pair_scoring.h"

#include <gtest/gtest.h>

#include <cmath>

namespace zelt {
namespace {

// A dense 2 x 2 m floor patch at (x, 0) (the cloud's station) plus a sparse strip along y = 5 that every cloud of
// a test shares.
std::vector<float> stationCloud(double x, double stripFrom = 0, double stripTo = 100) {
  std::vector<float> p;
  for (int i = 0; i < 20; ++i)
    for (int j = 0; j < 20; ++j) p.insert(p.end(), {float(x - 1 + 0.1 * i + 0.05), float(-1 + 0.1 * j + 0.05), 0.02f});
  for (double s = stripFrom; s < stripTo; s += 0.05) p.insert(p.end(), {float(s), 5.05f, 0.02f});
  return p;
}

ScoreCloud view(const std::vector<float>& p) { return {0, p.data(), p.size() / 3}; }

TEST(ScorePairs, OverlapOfIdenticalAndContainedCloudsIsOne) {
  const auto big = stationCloud(10), same = stationCloud(10);
  std::vector<float> inside(big.begin(), big.begin() + 3 * 400);  // the patch alone
  ScoreParams params;
  params.minOverlap = 0.5;
  std::vector<ScoredPair> pairs;
  std::vector<StationEstimate> stations;
  scorePairs({view(big), view(same), view(inside)}, params, pairs, &stations, nullptr);
  ASSERT_EQ(pairs.size(), 3u);
  for (const auto& p : pairs) {
    EXPECT_LT(p.first, p.second);
    if (p.first == 0 && p.second == 1) {
      EXPECT_DOUBLE_EQ(p.overlap, 1.0);
    }
    if (p.second == 2) {
      EXPECT_DOUBLE_EQ(p.overlap, 1.0);  // inside the larger one, whichever comes first
    }
  }
  EXPECT_NEAR(stations[0][0], 10, 0.1);
  EXPECT_NEAR(stations[0][1], 0, 0.1);
  EXPECT_NEAR(stations[0][2], 0.02, 1e-6);

  // A cloud with a NaN point and one without any: the empty one takes part in nothing and has no station.
  std::vector<float> withNan = big;
  withNan.insert(withNan.end(), {NAN, 0, 0});
  std::vector<float> empty;
  scorePairs({view(withNan), view(empty), view(big)}, params, pairs, &stations, nullptr);
  ASSERT_EQ(pairs.size(), 1u);
  EXPECT_DOUBLE_EQ(pairs[0].overlap, 1.0);
  EXPECT_TRUE(std::isnan(stations[1][0]));
  // Fewer than 20 points near the densest cell: that cell's mean is the station.
  const std::vector<float> sparse = {3.2f, 4.4f, 1.0f, 3.4f, 4.6f, 1.2f};
  scorePairs({view(sparse)}, params, pairs, &stations, nullptr);
  EXPECT_NEAR(stations[0][0], 3.3, 1e-6);
  EXPECT_NEAR(stations[0][2], 1.1, 1e-6);
}

TEST(ScorePairs, RadiusSplitsNearFarAndUnscoredPairsAndFarPairsTopUp) {
  const auto a = stationCloud(0), b = stationCloud(50), c = stationCloud(80);
  ScoreParams params;
  params.minOverlap = 0.3;
  params.radius = 35;
  params.maxPairsPerCloud = 1000;
  double used = 0;
  std::vector<ScoredPair> pairs;
  scorePairs({view(a), view(b), view(c)}, params, pairs, nullptr, &used);
  EXPECT_EQ(used, 35);
  ASSERT_EQ(pairs.size(), 1u);  // only b-c (30 m) is near; a-b (50 m) far and not needed; a-c (80 m) not scored
  EXPECT_EQ(pairs[0].first, 1);
  EXPECT_EQ(pairs[0].second, 2);
  EXPECT_NEAR(pairs[0].distance, 30, 0.1);

  params.minPairsPerCloud = 2;
  scorePairs({view(a), view(b), view(c)}, params, pairs, nullptr, nullptr);
  ASSERT_EQ(pairs.size(), 2u);  // a takes its far pair with b; a-c stays beyond twice the radius
  EXPECT_TRUE((pairs[0].first == 0 && pairs[0].second == 1) || (pairs[1].first == 0 && pairs[1].second == 1));

  params.radius = 0;  // every pair is near
  scorePairs({view(a), view(b), view(c)}, params, pairs, nullptr, nullptr);
  EXPECT_EQ(pairs.size(), 3u);

  params.radius = 10;  // grows to 2.5 x the median nearest spacing (30 m)
  params.radiusFactor = 2.5;
  scorePairs({view(a), view(b), view(c)}, params, pairs, nullptr, &used);
  EXPECT_NEAR(used, 75, 0.5);
}

TEST(ScorePairs, EachCloudKeepsItsBestPairsAndGroupsSeparate) {
  // a-b overlap 0.58, b-c 0.6, a-c 0.2: a chooses a-b, b and c choose b-c.
  const auto a = stationCloud(0, 0, 40), b = stationCloud(10, 5, 60), c = stationCloud(20, 30, 60);
  ScoreParams params;
  params.minOverlap = 0.05;
  params.maxPairsPerCloud = 1;
  std::vector<ScoredPair> pairs;
  scorePairs({view(a), view(b), view(c)}, params, pairs, nullptr, nullptr);
  ASSERT_EQ(pairs.size(), 2u);  // b-c chosen by both, output once
  EXPECT_GE(pairs[0].overlap, pairs[1].overlap);
  EXPECT_EQ(pairs[0].first + pairs[0].second + pairs[1].first + pairs[1].second, 0 + 1 + 1 + 2);

  const std::vector<std::int32_t> groups = {1, 2, -1};
  params.maxPairsPerCloud = 10;
  params.groups = &groups;
  scorePairs({view(a), view(b), view(c)}, params, pairs, nullptr, nullptr);
  ASSERT_EQ(pairs.size(), 2u);
  for (const auto& p : pairs) EXPECT_EQ(p.second, 2);  // 0-1 differ in group; -1 pairs with any
  const std::vector<std::int32_t> wrongLength = {1, 2};
  params.groups = &wrongLength;
  scorePairs({view(a), view(b), view(c)}, params, pairs, nullptr, nullptr);
  EXPECT_EQ(pairs.size(), 3u);
}

}  // namespace
}  // namespace zelt
