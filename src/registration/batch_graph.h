#pragma once
// The small graph work of a batch job: the survey order of its setups (by scan time, else by the numbers that
// end the file names), how many pairs lie between two clouds along the used pairs, and the pairs a block hangs
// on (bridges: no other pair joins their two sides).
#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "registration/reg_pair.h"

namespace zelt {

struct SetupCloud {
    std::uint64_t id = 0;
    bool hasTime = false;
    double time = 0;
    std::string stem;  // the source file's name without folders and extension
};

// Each cloud's setup number from 0: by time when every cloud has one (true), else by the trailing digits of
// the stems (stem, then number of digits, then value; clouds without digits get none) (false).
bool surveySetupNumbers(const std::vector<SetupCloud>& clouds, CloudMap<std::int32_t>& numbers);

using CloudEdge = std::pair<std::uint64_t, std::uint64_t>;

// The number of edges on the shortest path from a to b, -1 when b cannot be reached.
int pairHops(const std::vector<CloudEdge>& edges, std::uint64_t a, std::uint64_t b);

struct BlockBridge {
    std::uint64_t a = 0, b = 0;
    int behind = 0;  // the clouds on the smaller side
};

// Every edge without which its two ends fall apart, in edge order.
std::vector<BlockBridge> blockBridges(const std::vector<CloudEdge>& edges);

// "  m pair(s) the block hangs on (...): A - B (n scans behind it), ... ." (empty without bridges).
std::string bridgeSentence(const std::vector<BlockBridge>& bridges, const std::function<std::string(std::uint64_t)>& nameOf);

}  // namespace zelt
