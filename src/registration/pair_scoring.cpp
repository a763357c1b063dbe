/*
 * Picks which clouds of a set are worth registering with each other, from the voxels they share
 * and the distance between their estimated stations. scoreCloud reduces a cloud to a sorted key
 * list and a station, needing no other cloud; choosePairs then compares the reduced clouds two by
 * two, and scorePairs runs both in turn. Near pairs are chosen first, and far ones only fill up
 * clouds left with too few. Pairs name clouds by their position in the input.
 */
#include "registration/pair_scoring.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <unordered_map>

namespace zelt {
namespace {

// Adding this makes a cell index non-negative and below 2^21, so three of them fill 63 bits
// without overlapping. Index -1 becomes 1048575.
constexpr std::int64_t kHalfRange = std::int64_t{1} << 20;

// Packs three cell indices into one key; false when an index lies outside [-2^20, 2^20).
bool packCell(double fx, double fy, double fz, std::uint64_t& key) {
  const double i = std::floor(fx), j = std::floor(fy), k = std::floor(fz);
  const double lo = -static_cast<double>(kHalfRange), hi = static_cast<double>(kHalfRange);
  // Written as a negated range test so that NaN fails it too. It has to precede the casts, since
  // converting a double that does not fit the integer is undefined.
  if (!(i >= lo && i < hi && j >= lo && j < hi && k >= lo && k < hi)) return false;
  key = (static_cast<std::uint64_t>(static_cast<std::int64_t>(i) + kHalfRange) << 42) |
        (static_cast<std::uint64_t>(static_cast<std::int64_t>(j) + kHalfRange) << 21) |
        static_cast<std::uint64_t>(static_cast<std::int64_t>(k) + kHalfRange);
  return true;
}

struct Cell {
  std::size_t count = 0;
  double sx = 0, sy = 0, sz = 0;
};

// Starts at the centroid of the fullest unit cell and recentres up to three times on the points
// within 2 units horizontally, using only a thin band of heights near the bottom of that column.
// The result is NaN when no point fell in a cell, which choosePairs reads as no station.
StationEstimate estimateStation(const ScoreCloud& cloud, const std::unordered_map<std::uint64_t, Cell>& cells) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  if (cells.empty()) return {nan, nan, nan};
  const Cell* densest = nullptr;
  for (const auto& [key, cell] : cells)
    if (!densest || cell.count > densest->count) densest = &cell;
  double mx = densest->sx / densest->count, my = densest->sy / densest->count, mz = densest->sz / densest->count;
  for (int repeat = 0; repeat < 3; ++repeat) {
    std::vector<double> zs;
    for (std::size_t p = 0; p < cloud.count; ++p) {
      const float* q = cloud.points + 3 * p;
      if (std::isnan(q[0])) continue;
      if (std::hypot(q[0] - mx, q[1] - my) <= 2.0) zs.push_back(q[2]);
    }
    if (zs.size() < 20) break;
    std::sort(zs.begin(), zs.end());
    // The tenth-percentile height, which a few stray low points do not drag down as they would the
    // minimum: of 200 sorted heights it is the 21st.
    const double u = zs[zs.size() / 10];
    double sx = 0, sy = 0;
    std::size_t n = 0;
    for (std::size_t p = 0; p < cloud.count; ++p) {
      const float* q = cloud.points + 3 * p;
      if (std::isnan(q[0]) || std::hypot(q[0] - mx, q[1] - my) > 2.0) continue;
      if (q[2] >= u - 0.2 && q[2] <= u + 0.6) {
        sx += q[0];
        sy += q[1];
        ++n;
      }
    }
    // Leaving before the assignments keeps x, y and height from the same round; a thin band must
    // not move only some of them.
    if (n < 20) break;
    mz = u;
    mx = sx / n;
    my = sy / n;
  }
  return {mx, my, mz};
}

}  // namespace

ScoredCloud scoreCloud(const ScoreCloud& cloud, const ScoreParams& params) {
  const double v = std::max(params.voxel, 0.05);
  ScoredCloud scored;
  std::unordered_map<std::uint64_t, Cell> cells;
  for (std::size_t p = 0; p < cloud.count; ++p) {
    const float* q = cloud.points + 3 * p;
    if (std::isnan(q[0])) continue;
    std::uint64_t key;
    // The two grids are independent: at a voxel of 0.05 the key reaches about 52,428 units from
    // the origin, so a point beyond that adds no voxel but still counts towards the station.
    if (packCell(q[0] / v, q[1] / v, q[2] / v, key)) scored.voxels.push_back(key);
    if (packCell(q[0], q[1], q[2], key)) {
      Cell& cell = cells[key];
      ++cell.count;
      cell.sx += q[0];
      cell.sy += q[1];
      cell.sz += q[2];
    }
  }
  // Sorted and free of duplicates is what the walk in choosePairs relies on: a repeated key would
  // inflate the voxel count the overlap is divided by.
  std::sort(scored.voxels.begin(), scored.voxels.end());
  scored.voxels.erase(std::unique(scored.voxels.begin(), scored.voxels.end()), scored.voxels.end());
  scored.voxels.shrink_to_fit();  // every cloud's list is held until the last cloud is scored
  scored.station = estimateStation(cloud, cells);
  return scored;
}

void scorePairs(const std::vector<ScoreCloud>& clouds, const ScoreParams& params, std::vector<ScoredPair>& pairs,
                std::vector<StationEstimate>* stationsOut, double* radiusUsed) {
  std::vector<ScoredCloud> scored;
  scored.reserve(clouds.size());
  for (const ScoreCloud& c : clouds) scored.push_back(scoreCloud(c, params));
  choosePairs(scored, params, pairs, radiusUsed);
  if (stationsOut) {
    stationsOut->clear();
    for (const ScoredCloud& c : scored) stationsOut->push_back(c.station);
  }
}

void choosePairs(const std::vector<ScoredCloud>& clouds, const ScoreParams& params, std::vector<ScoredPair>& pairs,
                 double* radiusUsed) {
  pairs.clear();
  const int n = static_cast<int>(clouds.size());
  const auto voxels = [&](int c) -> const std::vector<std::uint64_t>& { return clouds[c].voxels; };
  std::vector<StationEstimate> stations(n);
  for (int c = 0; c < n; ++c) stations[c] = clouds[c].station;
  const auto hasStation = [&](int c) { return !std::isnan(stations[c][0]); };
  // A cloud without a station is at distance 0 from the others, so its pairs are never far or
  // dropped for distance and rest on overlap alone.
  const auto stationDistance = [&](int a, int b) {
    if (!hasStation(a) || !hasStation(b)) return 0.0;
    return std::hypot(stations[a][0] - stations[b][0], std::hypot(stations[a][1] - stations[b][1], stations[a][2] - stations[b][2]));
  };

  double r = params.radius;
  if (params.radius > 0 && params.radiusFactor > 0) {
    std::vector<double> nearest;
    for (int a = 0; a < n; ++a) {
      if (!hasStation(a)) continue;
      double best = std::numeric_limits<double>::infinity();
      for (int b = 0; b < n; ++b)
        if (b != a && hasStation(b)) best = std::min(best, stationDistance(a, b));
      if (std::isfinite(best)) nearest.push_back(best);
    }
    if (!nearest.empty()) {
      std::sort(nearest.begin(), nearest.end());
      // The radius grows with the typical station spacing but never shrinks. With radius 10,
      // factor 2 and nearest distances 4, 6 and 9, the median 6 gives 12.
      r = std::max(r, nearest[nearest.size() / 2] * params.radiusFactor);
    }
  }
  if (radiusUsed) *radiusUsed = r;

  // Groups count only when there is one entry per cloud. A negative entry leaves its cloud free to
  // pair with any group.
  const bool useGroups = params.groups && static_cast<int>(params.groups->size()) == n;
  std::vector<ScoredPair> nearList, farList;
  for (int i = 0; i < n; ++i) {
    for (int j = i + 1; j < n; ++j) {
      if (useGroups && (*params.groups)[i] >= 0 && (*params.groups)[j] >= 0 && (*params.groups)[i] != (*params.groups)[j])
        continue;
      // The overlap is a share of the smaller list, so a small cloud lying inside a large one
      // still scores high: 300 shared voxels of 1000 and 5000 give 0.3. Skipping an empty smaller
      // list also avoids dividing by zero.
      const int a = voxels(j).size() < voxels(i).size() ? j : i;
      const int b = a == i ? j : i;
      if (voxels(a).empty()) continue;
      const double d = stationDistance(i, j);
      bool far = false;
      // With r = 12, a pair 12 apart is near, one at 20 is far and one at 25 is dropped. A radius
      // of zero or less turns the distance test off.
      if (r > 0 && d > r) {
        if (d > 2 * r) continue;
        far = true;
      }
      // Both key lists are sorted: one walk along the two counts the voxels they share.
      std::size_t shared = 0;
      for (auto x = voxels(a).begin(), y = voxels(b).begin(); x != voxels(a).end() && y != voxels(b).end();) {
        if (*x < *y) ++x;
        else if (*y < *x) ++y;
        else ++shared, ++x, ++y;
      }
      const double overlap = static_cast<double>(shared) / voxels(a).size();
      if (overlap >= params.minOverlap) (far ? farList : nearList).push_back({i, j, overlap, d});
    }
  }

  // Each cloud's pairs in list order, so that a cloud's choice walks its own pairs only.
  const auto pairsOfEachCloud = [n](const std::vector<ScoredPair>& list) {
    std::vector<std::vector<std::size_t>> of(static_cast<std::size_t>(n));
    for (std::size_t p = 0; p < list.size(); ++p) {
      of[static_cast<std::size_t>(list[p].first)].push_back(p);
      of[static_cast<std::size_t>(list[p].second)].push_back(p);
    }
    return of;
  };
  std::vector<unsigned char> nearChosen(nearList.size(), 0);
  std::vector<int> degree(n, 0);
  const int keep = std::max(params.maxPairsPerCloud, 1);
  std::vector<std::vector<std::size_t>> nearOf = pairsOfEachCloud(nearList);
  for (int c = 0; c < n; ++c) {
    std::vector<std::size_t>& mine = nearOf[static_cast<std::size_t>(c)];
    std::stable_sort(mine.begin(), mine.end(), [&](std::size_t x, std::size_t y) { return nearList[x].overlap > nearList[y].overlap; });
    // One of its two clouds ranking a pair among its best is enough to choose it, so a cloud can
    // end up with more than keep pairs.
    for (std::size_t k = 0; k < mine.size() && k < static_cast<std::size_t>(keep); ++k) nearChosen[mine[k]] = 1;
  }
  // Degrees are counted after all the choices, so a pair picked by both its clouds counts once for
  // each.
  for (std::size_t p = 0; p < nearList.size(); ++p)
    if (nearChosen[p]) {
      ++degree[nearList[p].first];
      ++degree[nearList[p].second];
    }
  // This sort must come before the per-cloud lists are built: they hold positions in farList, and
  // their list order is what makes each cloud try its best overlap first.
  std::stable_sort(farList.begin(), farList.end(), [](const ScoredPair& x, const ScoredPair& y) { return x.overlap > y.overlap; });
  std::vector<unsigned char> farChosen(farList.size(), 0);
  const std::vector<std::vector<std::size_t>> farOf = pairsOfEachCloud(farList);
  for (int c = 0; c < n; ++c) {
    // Each far pair taken raises the degree of both ends, so a later cloud may already have
    // enough. With a minimum of 2 and one near pair, a cloud takes one far pair at most by its own
    // choice.
    for (std::size_t k = 0; k < farOf[static_cast<std::size_t>(c)].size() && degree[c] < params.minPairsPerCloud; ++k) {
      const std::size_t p = farOf[static_cast<std::size_t>(c)][k];
      if (farChosen[p]) continue;
      farChosen[p] = 1;
      ++degree[farList[p].first];
      ++degree[farList[p].second];
    }
  }
  for (std::size_t p = 0; p < nearList.size(); ++p)
    if (nearChosen[p]) pairs.push_back(nearList[p]);
  for (std::size_t p = 0; p < farList.size(); ++p)
    if (farChosen[p]) pairs.push_back(farList[p]);
  // The sort is stable and near pairs were added first, so at equal overlap they stay ahead of far
  // ones.
  std::stable_sort(pairs.begin(), pairs.end(), [](const ScoredPair& x, const ScoredPair& y) { return x.overlap > y.overlap; });
}

}  // namespace zelt
