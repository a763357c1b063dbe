#include "registration/block_rivals.h"

#include <algorithm>
#include <cmath>
#include <numeric>

#include "registration/search_params.h"
#include "registration/visibility_sphere.h"

namespace zelt {

namespace {

bool hasStation(const SearchScan& scan) { return !std::isnan(scan.station[0]); }

void refuse(BlockStart& start, const char* reason, BlockSearchReport& report)
{
    start.accepted = false;
    start.reason = reason;
    StartRow& row = report.startRows[std::size_t(start.reportRow)];
    row.accepted = false;
    row.reason = start.reason;
}

}  // namespace

std::vector<BlockDecision> keepClearPlacements(BlockRounds& rounds, const std::vector<BlockDecision>& confident,
                                               BlockSearchReport& report)
{
    const BlockSearchState& state = *rounds.search;
    const double clearance = state.params.stationClearance;
    if (clearance <= 0) return confident;
    std::vector<std::array<double, 3>> taken;
    for (std::size_t k = 0; k < state.scans.size(); ++k)
        if (rounds.placed[k] && hasStation(state.scans[k]))
            taken.push_back(transformPoint(rounds.world[k], state.scans[k].station));

    std::vector<std::size_t> byScore(confident.size());
    std::iota(byScore.begin(), byScore.end(), std::size_t(0));
    std::stable_sort(byScore.begin(), byScore.end(),
                     [&](std::size_t x, std::size_t y) { return confident[x].score > confident[y].score; });
    std::vector<std::uint8_t> keep(confident.size(), 1);
    for (const std::size_t i : byScore) {
        const BlockDecision& d = confident[i];
        const SearchScan& scan = state.scans[std::size_t(d.scan)];
        if (!hasStation(scan)) continue;
        BlockStart& start = rounds.starts[d.start];
        const auto at = transformPoint(start.refinedPose, scan.station);
        const bool crowded = std::any_of(taken.begin(), taken.end(),
                                         [&](const std::array<double, 3>& t) { return pointDistance(at, t) < clearance; });
        if (!crowded) {
            taken.push_back(at);
            continue;
        }
        keep[i] = 0;
        refuse(start, "landed on another station", report);
    }
    std::vector<BlockDecision> kept;
    for (std::size_t i = 0; i < confident.size(); ++i)
        if (keep[i]) kept.push_back(confident[i]);
    return kept;
}

double startFreeSpaceShare(const BlockRounds& rounds, const BlockStart& start)
{
    const BlockSearchState& state = *rounds.search;
    const SearchParams& p = state.params;
    const std::size_t scan = std::size_t(start.scan);
    const auto spec = rounds.specs.find(start.referenceUsed);
    if (!state.spheresBuilt || spec == rounds.specs.end() || !state.spheres[scan].reliable) return -1;
    const std::size_t cap = std::size_t(p.freeSpacePoints);
    double worst = -1;
    for (const std::int32_t member : spec->second.members) {
        const std::size_t t = std::size_t(member);
        if (!state.spheres[t].reliable) continue;
        const Pose4 intoMember = poseMultiply(poseInverse(rounds.world[t]), start.refinedPose);
        worst = std::max({worst,
                          freeSpaceViolation(state.spheres[t], *state.scans[scan].points, intoMember, p.freeSpaceMargin,
                                             p.freeSpaceRelMargin, cap).share,
                          freeSpaceViolation(state.spheres[scan], *state.scans[t].points, poseInverse(intoMember),
                                             p.freeSpaceMargin, p.freeSpaceRelMargin, cap).share});
    }
    return worst;
}

void refuseFreeSpaceRivals(BlockRounds& rounds, std::size_t scan, BlockSearchReport& report)
{
    if (!rounds.search->params.freeSpaceTest) return;
    std::vector<std::pair<std::size_t, double>> shares;
    for (const std::size_t s : rounds.scanStarts[scan])
        if (rounds.starts[s].accepted) shares.push_back({s, -1.0});
    if (shares.size() < 2) return;
    double cleanest = 1e9;
    for (auto& [s, share] : shares) {
        share = startFreeSpaceShare(rounds, rounds.starts[s]);
        if (share >= 0) cleanest = std::min(cleanest, share);
    }
    for (const auto& [s, share] : shares)
        if (share > kRivalShareFloor && share > kRivalShareFactor * cleanest) {
            rounds.search->freeSpaceRejections.fetch_add(1);
            refuse(rounds.starts[s], "free space", report);
        }
}

}  // namespace zelt
