#pragma once
// Starts for the suspect clouds of a Global register run from the search's own fits: where an accepted fit of the
// search to a cloud the run placed lays each one.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "cloud/cloud_pose.h"
#include "registration/reg_pair.h"

namespace zelt {

struct GlobalSearchJob;
struct RegistrationPart;

// A place the search's fits give a cloud: its pose, and the larger share of either scanner's free space the fit
// broke in the search (-1 not measured).
struct SearchFitStart {
    PoseMatrix pose = kIdentityPose;
    double freeSpace = -1;
};

// The places the accepted fits of the search (every pair's, its verdict's and its other solutions) give scan `k`
// of `job` from the scans `placed` marks, each where it stands now (`posesNow`, by scan), the fits breaking the
// least free space first (the unmeasured last).
std::vector<SearchFitStart> searchFitStarts(const GlobalSearchJob& job, std::size_t k,
                                            const std::vector<PoseMatrix>& posesNow, const std::vector<bool>& placed);

// For each of `suspects` (slots) whose start stands on another's (see register_from_starts.h), a start from the
// search's fits that is not where the cloud stands now and fits `block` (the slots of the placed clouds, see
// start_free_space.h), by id; a cloud none fits is not listed. The three places breaking the least free space of
// each are tried.
CloudMap<PoseMatrix> startsFromTheSearchFits(RegistrationPart& reg, const std::vector<int>& suspects,
                                             const std::vector<int>& block);

}  // namespace zelt
