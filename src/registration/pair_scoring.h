#pragma once
// Chooses which pairs of a set of clouds are worth registering: voxel overlap, a floor station per cloud, the best
// pairs nearby and, for clouds with too few, pairs further away.
#include <array>
#include <cstdint>
#include <vector>

namespace zelt {

struct ScoreCloud {
  std::uint64_t key = 0;             // the caller's, not read here
  const float* points = nullptr;     // x, y, z interleaved; NaN x skipped
  std::size_t count = 0;             // points
};

struct ScoreParams {
  double voxel = 0.1;
  double minOverlap = 0.1;
  double radius = 0;
  std::int32_t maxPairsPerCloud = 4;
  double radiusFactor = 0;
  std::int32_t minPairsPerCloud = 0;
  const std::vector<std::int32_t>* groups = nullptr;  // one group per cloud (< 0: none); wrong length ignored
};

struct ScoredPair {
  std::int32_t first = 0;
  std::int32_t second = 0;
  double overlap = 0;
  double distance = 0;
};

using StationEstimate = std::array<double, 3>;  // all NaN without a usable point

void scorePairs(const std::vector<ScoreCloud>& clouds, const ScoreParams& params, std::vector<ScoredPair>& pairs,
                std::vector<StationEstimate>* stations, double* radiusUsed);

// One cloud's share of the scoring, which needs no other cloud: the voxels it occupies and its floor station.
struct ScoredCloud {
  std::vector<std::uint64_t> voxels;  // the occupied voxels' keys, sorted, each once
  StationEstimate station{};
};
ScoredCloud scoreCloud(const ScoreCloud& cloud, const ScoreParams& params);
// The pairs among clouds scored one by one (`scorePairs` is `scoreCloud` of each, then this).
void choosePairs(const std::vector<ScoredCloud>& clouds, const ScoreParams& params, std::vector<ScoredPair>& pairs,
                 double* radiusUsed);

}  // namespace zelt
