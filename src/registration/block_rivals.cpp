#include "registration/block_rivals.h"

#include <algorithm>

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
    if (start.freeSpaceA < 0 && start.freeSpaceB < 0) return -1;
    return std::max(start.freeSpaceA, start.freeSpaceB);
}

bool freeSpaceOutclassed(double share, double rivalShare)
{
    if (share < 0 || rivalShare < 0) return false;
    return std::max(share, kFreeSpaceNoise) > kRivalFreeSpaceRatio * std::max(rivalShare, kFreeSpaceNoise);
}

void dropOutclassedStarts(const BlockRounds& rounds, std::vector<std::size_t>& starts)
{
    if (!rounds.search->params.freeSpaceTest) return;
    const auto shareOf = [&](std::size_t i) { return startFreeSpaceShare(rounds.starts[starts[i]]); };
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
    const double lowest = lowestShare(placements.size(), shareOf);
    std::vector<BlockDecision> kept;
    for (std::size_t i = 0; i < placements.size(); ++i)
        if (!freeSpaceOutclassed(shareOf(i), lowest)) kept.push_back(placements[i]);
    placements.swap(kept);
}

}  // namespace zelt
