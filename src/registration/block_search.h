#pragma once
// The global search over scans without starting poses: wall maps of every scan, map matching of every pair,
// ICP verification of each pair's best hypotheses with strict gates, and a list of pair verdicts.
#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

#include "registration/block_records.h"
#include "registration/search_params.h"

namespace zelt {

struct StartRow {
    std::int32_t scan = 0, neighbour = 0, hypothesis = 0, kind = 0, support = 0, memberCount = 0, round = 0;
    Pose4 refinedPose = kIdentityPose;
    bool accepted = false, placed = false, placedAmbiguous = false;
    double matchedFraction = 0, structureFraction = 0, memberRmse = 0, memberColour = -2;
    double decisiveRatio = 0, rmse = 0;
    double freeSpaceA = -1, freeSpaceB = -1;
    std::int32_t matched = 0, strongMembers = 0;
    std::string reason;
};

struct BlockSearchReport {
    std::uint32_t scans = 0;
    std::int32_t scansWithWalls = 0;
    std::uint32_t candidatePairs = 0;
    std::uint32_t edges = 0;
    std::uint32_t icpRuns = 0;
    std::uint32_t acceptedEdges = 0;
    std::int32_t secondPassPairs = 0;
    std::uint32_t farRefusals = 0, nearRefusals = 0, freeSpaceRefusals = 0;
    std::uint32_t loops = 0;
    std::int32_t loopConfirmed = 0, acceptedUnlooped = 0, unconfirmed = 0;
    double mapSeconds = 0, matchSeconds = 0, prepareSeconds = 0, verifySeconds = 0;
    std::int32_t anchor = -1;
    std::uint32_t placed = 0, forced = 0, unplaced = 0, startsVerified = 0, referencesBuilt = 0, rounds = 0;
    double blockSeconds = 0;
    std::vector<StartRow> startRows;
    std::vector<std::int32_t> placementOrder;
    std::string error;
};

// True when the search ran to its end (also with nothing accepted); false with the report's error "fewer than
// two clouds", "fewer than two clouds with walls in their map" or "cancelled". Edges are written only on success.
// The log, when given, gets the block rounds' lines.
bool blockSearch(const std::vector<SearchScan>& scans, const SearchParams& params,
                 const std::atomic<std::uint8_t>* cancel, std::atomic<float>* progress, std::vector<PairEdge>* edges,
                 BlockSearchReport* report, const SearchLog& log = {});

}  // namespace zelt
