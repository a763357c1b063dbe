#include "registration/block_tie.h"

#include <cmath>

#include "registration/block_grow.h"
#include "registration/block_reference.h"
#include "registration/block_starts.h"

namespace zelt {

BlockStart checkAgainstPlacedScans(const std::vector<SearchScan>& scans, const SearchParams& params,
                                   const std::vector<std::uint8_t>& placed, std::size_t scan,
                                   const std::vector<std::int32_t>& neighbours, const std::atomic<std::uint8_t>* cancel)
{
    BlockSearchState state;
    state.scans = scans;
    state.params = params;
    state.cancel = cancel;
    state.resizeSlots();
    BlockStart start;
    start.scan = std::int32_t(scan);
    start.neighbour = -1;  // without a neighbour its reference is the nearest placed scans
    start.kind = 0;        // no pair's solution: the start meets the free-space gate itself
    start.startPose = kIdentityPose;
    if (scan >= scans.size() || !scans[scan].points || std::isnan(scans[scan].station[0])) return start;
    // Only the scan and the placed scans its reference takes are prepared; each counts as mapped (the walls of a
    // map only choose which scans a search prepares).
    const auto prepare = [&state](std::size_t i) {
        state.maps[i].hasWalls = true;
        prepareSearchScan(state, i);
    };
    prepare(scan);
    state.spheresBuilt = true;
    BlockRounds rounds;
    rounds.reset(state);
    for (std::size_t i = 0; i < scans.size() && i < placed.size(); ++i) rounds.placed[i] = placed[i] && i != scan;
    rounds.reach[scan] = scanReach(rounds, scan);
    // One start where it stands from each neighbour: the reference takes them all first.
    std::vector<std::size_t> starts;
    for (const std::int32_t n : neighbours) {
        if (n < 0 || std::size_t(n) >= rounds.placed.size() || !rounds.placed[std::size_t(n)]) continue;
        start.neighbour = n;
        starts.push_back(rounds.starts.size());
        rounds.starts.push_back(start);
    }
    if (starts.empty()) {
        starts.push_back(0);
        rounds.starts.push_back(start);
    }
    const std::string key = fileClusterReference(rounds, scan, starts);
    const std::vector<std::int32_t>& members = rounds.specs.at(key).members;
    if (members.empty()) return start;
    for (const std::int32_t m : members) prepare(std::size_t(m));
    rounds.references[key];
    buildBlockReference(rounds, key);
    BlockStart& checked = rounds.starts[0];
    verifyBlockStart(rounds, checked);
    return checked;
}

}  // namespace zelt
