#pragma once
// What the registration's jobs remember between their start and their landing, kept beside the part: the poses
// the clouds had when a job read them (a result is a change from those poses, so a cloud moved meanwhile would be
// carried off by it), where the last solve left the clouds (a cloud moved since, an undo of the solve among
// others, is no longer "solved"), a refine result that waits for the user's answer, a
// Register and solve that waits behind the locked-clouds question, and the faults tests inject into the workers.
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "cloud/cloud_pose.h"

namespace zelt {

struct CloudList;
struct RegistrationPart;

// The poses of some clouds at one moment, by id.
struct StartPoses {
    std::map<std::uint64_t, PoseMatrix> poses;
    void clear() { poses.clear(); }
    // Keeps the pose the open cloud with this id has now (nothing for a cloud that is not open).
    void take(const CloudList& list, std::uint64_t id);
    // Whether the cloud was taken and still has the pose taken.
    bool holds(const CloudList& list, std::uint64_t id) const;
    // The names of the taken clouds, still open, whose pose is no longer the one taken.
    std::vector<std::string> movedSince(const CloudList& list) const;
};

struct RegistrationJobRecords {
    StartPoses alignmentStart;  // the running alignment's two clouds
    StartPoses refineStart;     // every cloud the running refine read
    // Where the last solve left its clouds, then where each refine after it put the solved clouds it corrected:
    // a cloud at one of these poses is solved (an undo of the refine brings it back to the solve's).
    std::vector<StartPoses> solvedPlaces;
    bool solvedHere(const CloudList& list, std::uint64_t id) const;
    // The clouds the last run parked beside the block: where each stood before it was first parked, and where
    // the parking left it (a cloud moved since is no longer where it was parked).
    std::map<std::uint64_t, PoseMatrix> parkedFrom;
    StartPoses parkedAt;
    bool refineAnswerWaits = false;   // a refine that made the fit worse waits for Apply anyway or Keep the poses
    bool lockedSolveWarning = false;  // Register and solve waits behind the locked-clouds question
    // Tests: the next refine or residual run throws as an exhausted allocator would.
    bool refineRunThrows = false, residualRunThrows = false;
    // Window tests (ZELTA_TEST_REFINE_WORSE=1): every refine's outcome reads as a fit made worse than it found
    // the clouds, so the window's question waits for its answer; the corrections themselves are the engine's.
    bool refineComesOutWorse = false;
};

RegistrationJobRecords& jobRecords(const RegistrationPart& part);
void forgetJobRecords(const RegistrationPart& part);

// "a.las" / "a.las and b.las" / "a.las, b.las and 2 more": the moved clouds a refused landing names.
std::string movedCloudsText(const std::vector<std::string>& names);

}  // namespace zelt
