/*
 * Filters starts and placements of the growing block by how much they violate free space and by
 * how close their stations land. The free-space filters share one comparison, which takes
 * unmeasured shares as no evidence, and they only shorten the list they are given.
 * keepClearPlacements also withdraws the start itself and corrects its report row, so
 * start.reportRow must already name a valid row.
 */
#include "registration/block_rivals.h"

#include <algorithm>
#include <cmath>
#include <numeric>

namespace zelt {

namespace {

// The lowest measured share among the indices, -1 when none was measured.
template <typename ShareOf>
double lowestShare(std::size_t count, ShareOf shareOf)
{
    double lowest = -1;
    for (std::size_t i = 0; i < count; ++i) {
        const double s = shareOf(i);
        if (s >= 0 && (lowest < 0 || s < lowest)) lowest = s;
    }
    return lowest;
}

}  // namespace

double startFreeSpaceShare(const BlockStart& start)
{
    // One measured direction is enough, since an unmeasured -1 loses the maximum.
    if (start.freeSpaceA < 0 && start.freeSpaceB < 0) return -1;
    return std::max(start.freeSpaceA, start.freeSpaceB);
}

bool freeSpaceOutclassed(double share, double rivalShare)
{
    if (share < 0 || rivalShare < 0) return false;
    // Both shares are raised to the noise floor first, so differences below it count as equal and
    // a rival at zero does not make the limit zero.
    return std::max(share, kFreeSpaceNoise) > kRivalFreeSpaceRatio * std::max(rivalShare, kFreeSpaceNoise);
}

void dropOutclassedStarts(const BlockRounds& rounds, std::vector<std::size_t>& starts)
{
    if (!rounds.search->params.freeSpaceTest) return;
    const auto shareOf = [&](std::size_t i) { return startFreeSpaceShare(rounds.starts[starts[i]]); };
    // The rivals are the starts in this same list, so the yardstick is their lowest measured
    // share; unmeasured starts stay.
    const double lowest = lowestShare(starts.size(), shareOf);
    std::vector<std::size_t> kept;
    for (std::size_t i = 0; i < starts.size(); ++i)
        if (!freeSpaceOutclassed(shareOf(i), lowest)) kept.push_back(starts[i]);
    starts.swap(kept);
}

void holdBackOutclassedPlacements(const BlockRounds& rounds, std::vector<BlockDecision>& placements)
{
    if (!rounds.search->params.freeSpaceTest) return;
    const auto shareOf = [&](std::size_t i) { return startFreeSpaceShare(rounds.starts[placements[i].start]); };
    // Here the yardstick runs across the scans up for placement together, so one good fit can hold
    // back others.
    const double lowest = lowestShare(placements.size(), shareOf);
    std::vector<BlockDecision> kept;
    for (std::size_t i = 0; i < placements.size(); ++i)
        if (!freeSpaceOutclassed(shareOf(i), lowest)) kept.push_back(placements[i]);
    placements.swap(kept);
}

void holdBackPlacementsBreakingTheBlock(const BlockRounds& rounds, std::vector<BlockDecision>& placements)
{
    const BlockSearchState& state = *rounds.search;
    const SearchParams& p = state.params;
    if (!p.freeSpaceTest) return;
    // The largest share among starts that placed a scan; scans without a placing start are
    // skipped, and with no measured share nothing is held back.
    double worstPlaced = -1;
    for (std::size_t m = 0; m < rounds.placed.size(); ++m)
        if (rounds.placed[m] && rounds.placingStart[m] >= 0)
            worstPlaced = std::max(worstPlaced, startFreeSpaceShare(rounds.starts[std::size_t(rounds.placingStart[m])]));
    const bool kindsUsable = p.scanKinds.size() == state.scans.size();
    const auto kindOf = [&](std::int32_t scan) { return kindsUsable && scan >= 0 ? p.scanKinds[std::size_t(scan)] : 0; };
    std::vector<BlockDecision> kept;
    for (const BlockDecision& d : placements) {
        const BlockStart& start = rounds.starts[d.start];
        const double share = startFreeSpaceShare(start);
        const FreeSpaceGate gate = freeSpaceGate(p, p.useGateS, kindOf(start.neighbour), kindOf(start.scan));
        // A placement is held back only when it is both over the pair gate's lower limit and
        // outclassed by the worst share already placed. A negative lower limit turns this off.
        const bool breaksTheBlock = share >= 0 && worstPlaced >= 0 && gate.lower >= 0 && share > gate.lower &&
                                    freeSpaceOutclassed(share, worstPlaced);
        if (!breaksTheBlock) kept.push_back(d);
    }
    placements.swap(kept);
}

void keepClearPlacements(BlockRounds& rounds, std::vector<BlockDecision>& placements, BlockSearchReport& report)
{
    const BlockSearchState& state = *rounds.search;
    const double clearance = state.params.stationClearance;
    if (clearance <= 0) return;
    const auto hasStation = [](const SearchScan& scan) { return !std::isnan(scan.station[0]); };
    std::vector<std::array<double, 3>> taken;
    for (std::size_t k = 0; k < state.scans.size(); ++k)
        if (rounds.placed[k] && hasStation(state.scans[k]))
            taken.push_back(transformPoint(rounds.world[k], state.scans[k].station));

    // Higher scores claim their spot first. With a clearance of 1 m and two stations landing 0.4 m
    // apart, the one scoring 0.9 stays and the one scoring 0.7 goes.
    std::vector<std::size_t> byScore(placements.size());
    std::iota(byScore.begin(), byScore.end(), std::size_t(0));
    std::stable_sort(byScore.begin(), byScore.end(),
                     [&](std::size_t x, std::size_t y) { return placements[x].score > placements[y].score; });
    std::vector<std::uint8_t> keep(placements.size(), 1);
    for (const std::size_t i : byScore) {
        const SearchScan& scan = state.scans[std::size_t(placements[i].scan)];
        // Without a station there is nothing to compare, so the placement stays and claims no
        // spot.
        if (!hasStation(scan)) continue;
        BlockStart& start = rounds.starts[placements[i].start];
        const auto at = transformPoint(start.refinedPose, scan.station);
        if (std::none_of(taken.begin(), taken.end(),
                         [&](const std::array<double, 3>& t) { return pointDistance(at, t) < clearance; })) {
            taken.push_back(at);
            continue;
        }
        keep[i] = 0;
        start.accepted = false;
        start.reason = "landed on another station";
        StartRow& row = report.startRows[std::size_t(start.reportRow)];
        row.accepted = false;
        row.reason = start.reason;
    }
    // Rebuilt in the incoming order, not by score.
    std::vector<BlockDecision> kept;
    for (std::size_t i = 0; i < placements.size(); ++i)
        if (keep[i]) kept.push_back(placements[i]);
    placements.swap(kept);
}

}  // namespace zelt
