/*
 * Finds which pairwise registrations of a block agree with each other and switches off the rest.
 * Random spanning trees over the enabled edges each place the clouds, every candidate edge is
 * checked against that placement, and the tree whose agreeing edges carry the most credit wins and
 * is then refined. A separate test groups clouds by their clean fits and refuses breaking fits
 * that join two such groups at several clouds. The last function alternates the two, handing edges
 * back to the consensus after each refusal. Results pass through the edges' enabled and rejected
 * flags and the report.
 */
#include "registration/pose_graph.h"

#include <algorithm>
#include <cmath>
#include <deque>
#include <map>
#include <numeric>
#include <random>
#include <set>

namespace zelt::pg {
namespace {

// Standard normal draws by the polar method; the second variate of each accepted pair is kept for the next draw.
class PolarNormal {
 public:
  // Holds the caller's generator by reference, so its draws and the caller's own come from one
  // stream and their order affects the result.
  explicit PolarNormal(std::mt19937_64& rng) : rng_(rng) {}
  double operator()() {
    if (hasSpare_) {
      hasSpare_ = false;
      return spare_;
    }
    double u, v, s;
    do {
      u = 2 * uniform_(rng_) - 1;
      v = 2 * uniform_(rng_) - 1;
      // s = 0 would break the logarithm and the division, and s >= 1 lies outside the unit disc
      // the method needs.
      s = u * u + v * v;
    } while (s >= 1 || s == 0);
    const double f = std::sqrt(-2 * std::log(s) / s);
    spare_ = v * f;
    hasSpare_ = true;
    return u * f;
  }

 private:
  std::mt19937_64& rng_;
  std::uniform_real_distribution<double> uniform_{0.0, 1.0};
  double spare_ = 0;
  bool hasSpare_ = false;
};

// Working state of one consensus run. placed[i] means something only where isPlaced[i] is set, and
// credits stay 0 for edges that are not candidates.
struct Consensus {
  const std::vector<Node>& nodes;
  const std::vector<Edge>& edges;
  const Options& options;
  std::vector<int> candidates;
  std::vector<Pose4d> placed;
  std::vector<unsigned char> isPlaced;
  std::vector<double> credits;  // per edge: what its agreement weighs

  // Kruskal's method on descending keys: an edge is taken when its ends are still in different
  // parts. If the listed edges do not join all clouds, the result is a forest.
  std::vector<int> spanningTree(const std::vector<int>& list, const std::vector<double>& keys) const {
    std::vector<int> sorted = list;
    std::sort(sorted.begin(), sorted.end(), [&](int a, int b) { return keys[a] > keys[b]; });
    std::vector<int> parent(nodes.size());
    std::iota(parent.begin(), parent.end(), 0);
    const auto find = [&](int x) {
      while (parent[x] != x) {
        parent[x] = parent[parent[x]];
        x = parent[x];
      }
      return x;
    };
    std::vector<int> tree;
    for (int e : sorted) {
      const int a = find(edges[e].from), b = find(edges[e].to);
      if (a != b) {
        parent[a] = b;
        tree.push_back(e);
      }
    }
    return tree;
  }

  void placeAlongTree(const std::vector<int>& tree) {
    const int n = static_cast<int>(nodes.size());
    std::vector<std::vector<int>> adjacent(n);
    for (int e : tree) {
      adjacent[edges[e].from].push_back(e);
      adjacent[edges[e].to].push_back(e);
    }
    std::fill(isPlaced.begin(), isPlaced.end(), 0);
    const auto grow = [&](int root) {
      placed[root] = nodes[root].pose;
      isPlaced[root] = 1;
      std::deque<int> queue{root};
      while (!queue.empty()) {
        const int u = queue.front();
        queue.pop_front();
        for (int e : adjacent[u]) {
          const Edge& edge = edges[e];
          const bool fromU = edge.from == u;
          const int v = fromU ? edge.to : edge.from;
          if (isPlaced[v]) continue;
          // relPose is the pose of `to` in the frame of `from`, so walking an edge backwards needs
          // its inverse.
          placed[v] = fromU ? Pose4d(placed[u] * edge.relPose) : Pose4d(placed[u] * edge.relPose.inverse());
          isPlaced[v] = 1;
          queue.push_back(v);
        }
      }
    };
    // Fixed clouds are the first roots. One already reached from an earlier fixed cloud keeps the
    // place the tree gave it, not its own pose.
    for (int i = 0; i < n; ++i)
      if (nodes[i].fixed && !isPlaced[i]) grow(i);
    // Parts without a fixed cloud grow from their cloud with the most tree edges, which keeps
    // chains short. Clouds without a tree edge stay unplaced.
    for (;;) {
      int best = -1;
      std::size_t bestCount = 0;
      for (int i = 0; i < n; ++i)
        if (!isPlaced[i] && adjacent[i].size() > bestCount) {
          bestCount = adjacent[i].size();
          best = i;
        }
      if (best < 0) break;
      grow(best);
    }
  }

  // The credit of the candidate edges that agree with the placed clouds (their flags written to `agree`).
  double creditAgreeing(std::vector<unsigned char>& agree) const {
    double credit = 0;
    for (int e : candidates) {
      const Edge& edge = edges[e];
      agree[e] = 0;
      if (!isPlaced[edge.from] || !isPlaced[edge.to]) continue;
      // The identity when the edge matches the placement exactly, as tree edges do up to rounding;
      // other edges show the misfit of the loop they close.
      const Pose4d misfit = edge.relPose.inverse() * placed[edge.from].inverse() * placed[edge.to];
      const double t = misfit.topRightCorner<3, 1>().norm();
      // Rounding can push the cosine slightly past 1, where acos would give NaN.
      const double angle =
          std::acos(std::max(-1.0, std::min(1.0, (misfit.topLeftCorner<3, 3>().trace() - 1) / 2))) * 180 / M_PI;
      if (t <= options.consensusTranslation && angle <= options.consensusRotationDeg) {
        agree[e] = 1;
        credit += credits[e];
      }
    }
    return credit;
  }
};

// The median credit of the measured candidates, 1 when none is measured.
double unmeasuredCredit(const std::vector<Edge>& edges, const std::vector<int>& candidates) {
  std::vector<double> measured;
  for (int e : candidates)
    if (edges[e].freeSpace >= 0) measured.push_back(freeSpaceCredit(edges[e].freeSpace, 1.0));
  if (measured.empty()) return 1.0;
  // With an even count this is the upper of the two middle values, so one credit of 0.1 and one of
  // 1 give 1.
  const auto mid = measured.begin() + static_cast<std::ptrdiff_t>(measured.size() / 2);
  std::nth_element(measured.begin(), mid, measured.end());
  return *mid;
}

}  // namespace

double freeSpaceCredit(double freeSpace, double unmeasured) {
  // Written as a negation so that NaN counts as unmeasured too.
  if (!(freeSpace >= 0)) return unmeasured;
  // Right fits on the generated houses break up to 0.6 % of a scanner's free space, a look-alike room's 0.9 % and
  // more. Beyond that the share does not rank fits: a windowless room's right fit may break more than a wrong one.
  constexpr double kCleanShare = 0.0075, kBreakingCredit = 0.1;
  return freeSpace <= kCleanShare ? 1.0 : kBreakingCredit;
}

int refuseBreakingJoins(std::vector<Edge>& edges, std::size_t nodeCount) {
  const auto breaking = [](const Edge& e) { return e.freeSpace > kBreakingFitShare; };
  std::vector<int> parent(nodeCount);
  std::iota(parent.begin(), parent.end(), 0);
  const auto find = [&](int x) {
    while (parent[x] != x) x = parent[x] = parent[parent[x]];
    return x;
  };
  const auto valid = [&](const Edge& e) {
    return e.enabled && e.from >= 0 && e.to >= 0 && std::size_t(e.from) < nodeCount && std::size_t(e.to) < nodeCount;
  };
  // Unmeasured edges (-1) are not breaking, so they help build the groups.
  for (const Edge& e : edges)
    if (valid(e) && !breaking(e)) parent[find(e.from)] = find(e.to);
  std::vector<int> size(nodeCount, 0);
  for (std::size_t i = 0; i < nodeCount; ++i) ++size[find(int(i))];
  // The two groups of at least two clouds a breaking join joins, by their roots.
  const auto joinOf = [&](const Edge& e) -> std::pair<int, int> {
    if (!valid(e) || !breaking(e)) return {-1, -1};
    const int a = find(e.from), b = find(e.to);
    if (a == b || size[a] < 2 || size[b] < 2) return {-1, -1};
    // Ordering the roots gives joins between the same two groups one key, whichever way their
    // edges point.
    return {std::min(a, b), std::max(a, b)};
  };
  // Per two groups: the clouds their breaking joins meet on the first group's side and on the second's.
  std::map<std::pair<int, int>, std::pair<std::set<int>, std::set<int>>> ends;
  for (const Edge& e : edges) {
    const auto j = joinOf(e);
    if (j.first < 0) continue;
    const bool fromFirst = find(e.from) == j.first;
    ends[j].first.insert(fromFirst ? e.from : e.to);
    ends[j].second.insert(fromFirst ? e.to : e.from);
  }
  int refused = 0;
  for (Edge& e : edges) {
    const auto j = joinOf(e);
    // With groups {0,1} and {2,3}, breaking joins 0-2 and 1-3 are both refused, while 0-2 and 0-3
    // stay because they meet only cloud 0 on one side. The groups and ends are complete before
    // this loop, so switching edges off here does not affect later ones.
    if (j.first < 0 || ends[j].first.size() < 2 || ends[j].second.size() < 2) continue;
    e.enabled = false;
    e.rejected = true;
    ++refused;
  }
  return refused;
}

void edgeConsensus(const std::vector<Node>& nodes, std::vector<Edge>& edges, const Options& options, Report& report) {
  Consensus c{nodes, edges, options, {}, std::vector<Pose4d>(nodes.size()), std::vector<unsigned char>(nodes.size()),
              std::vector<double>(edges.size(), 0.0)};
  for (int e = 0; e < static_cast<int>(edges.size()); ++e)
    if (edges[e].enabled) c.candidates.push_back(e);
  if (c.candidates.size() < 3) return;
  const double unmeasured = unmeasuredCredit(edges, c.candidates);
  for (int e : c.candidates) c.credits[e] = freeSpaceCredit(edges[e].freeSpace, unmeasured);

  // The fixed seed makes repeated runs on the same input choose the same edges.
  std::mt19937_64 rng(12345);
  std::uniform_real_distribution<double> uniform(0.0, 1.0);
  PolarNormal normal(rng);
  std::vector<double> keys(edges.size(), 0.0);
  std::vector<unsigned char> agree(edges.size(), 0), best(edges.size(), 0);
  double bestCredit = -1;
  const int trials = std::max(options.consensusTrials, 1);
  for (int k = 0; k < trials; ++k) {
    for (int e : c.candidates) {
      // Every fourth trial ignores weight and credit, so a consistent set of lightly weighted
      // edges also gets its chance.
      if (k % 4 == 3) {
        keys[e] = uniform(rng);
      } else {
        const double draw = normal();
        // The noise lets weaker edges win at times: at equal weight, credit 0.1 lies 2.3 below
        // credit 1 in the logarithm, and outranks it in about one draw in seven. The floor keeps a
        // zero weight finite.
        keys[e] = std::log(std::max(edges[e].weight * c.credits[e], 1e-12)) + 1.5 * draw;
      }
    }
    c.placeAlongTree(c.spanningTree(c.candidates, keys));
    const double credit = c.creditAgreeing(agree);
    if (credit > bestCredit) {
      bestCredit = credit;
      best = agree;
    }
  }
  // Places the clouds again along the strongest agreeing edges, as a random tree may have run
  // through a poor one. A pass counts only if it gains credit, so the result never gets worse.
  for (int pass = 0; pass < 6 && bestCredit > 0; ++pass) {
    std::vector<int> kept;
    for (int e : c.candidates)
      if (best[e]) {
        kept.push_back(e);
        keys[e] = edges[e].weight * c.credits[e];
      }
    c.placeAlongTree(c.spanningTree(kept, keys));
    const double credit = c.creditAgreeing(agree);
    if (credit <= bestCredit) break;
    bestCredit = credit;
    best = agree;
  }
  for (int e : c.candidates) {
    if (best[e]) {
      ++report.consensusKept;
    } else {
      edges[e].enabled = false;
      edges[e].rejected = true;
      ++report.consensusDropped;
    }
  }
}

void consensusAndBreakingJoins(const std::vector<Node>& nodes, std::vector<Edge>& edges, const Options& options,
                               Report& report) {
  std::vector<unsigned char> candidate(edges.size());
  for (std::size_t e = 0; e < edges.size(); ++e) candidate[e] = edges[e].enabled;
  for (;;) {
    const auto enabled = std::count(candidate.begin(), candidate.end(), 1);
    const bool consensus = options.consensus && enabled >= 3;
    if (consensus) {
      // edgeConsensus adds to these counts, so they restart for each run, while the refused joins
      // accumulate over the rounds.
      report.consensusKept = report.consensusDropped = 0;
      edgeConsensus(nodes, edges, options, report);
    }
    if (!options.refuseBreakingJoins) return;
    std::vector<unsigned char> before(edges.size());
    // Taken after the consensus: its dropped edges carry the same flags as refused ones, and only
    // this tells them apart.
    for (std::size_t e = 0; e < edges.size(); ++e) before[e] = edges[e].enabled;
    const int refused = refuseBreakingJoins(edges, nodes.size());
    report.breakingJoinsRefused += refused;
    // Without a consensus no edge was dropped on account of the refused joins, so there is nothing
    // to weigh again.
    if (refused == 0 || !consensus) return;
    // The refused joins may be what the consensus agreed on: the edges it dropped for disagreeing with them are
    // weighed again without them.
    for (std::size_t e = 0; e < edges.size(); ++e)
      if (before[e] && !edges[e].enabled) candidate[e] = 0;
    // Brings back the edges the consensus dropped, but not the refused joins. Each repeat has lost
    // at least one candidate, so the loop ends.
    for (std::size_t e = 0; e < edges.size(); ++e)
      if (candidate[e]) edges[e].enabled = true, edges[e].rejected = false;
  }
}

}  // namespace zelt::pg
