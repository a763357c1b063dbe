#pragma once
// One scan checked against scans already placed together, as the growing block checks a start: a reference merged
// from the placed scans nearest it, the same registration from where it stands and the same gates. Over several
// scans the structure it matches adds up where each pair alone has too little of it.
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "registration/block_records.h"
#include "registration/search_params.h"

namespace zelt {

// `scans`: every scan's points and station in one frame, where they stand; `placed`: the scans placed together;
// `neighbours`: placed scans known to see it (its pairs), which its reference takes first, as a start's proposers.
// The start of `scan` is where it stands (the identity): an accepted result's refinedPose carries it onto them.
// Not verified when no placed scan is a neighbour or lies within the search's reference reach of its station.
BlockStart checkAgainstPlacedScans(const std::vector<SearchScan>& scans, const SearchParams& params,
                                   const std::vector<std::uint8_t>& placed, std::size_t scan,
                                   const std::vector<std::int32_t>& neighbours = {},
                                   const std::atomic<std::uint8_t>* cancel = nullptr);

}  // namespace zelt
