#pragma once
// What a background job read the selected cloud as: the cloud, its slot and pose, the point generation and
// whether it read the cloud's files or the loaded points. The job's finisher lands its result only while the cloud
// is still open where it was, and, for a job over the loaded points, no point was edited meanwhile.
#include "cloud/cloud_pose.h"

#include <cstdint>
#include <string>

namespace zelt {

class App;
struct LoadedOctree;

struct CloudReading {
    const LoadedOctree* cloud = nullptr;  // compared only: the job's record holds the cloud
    std::uint64_t slotId = 0;
    PoseMatrix pose = kIdentityPose;
    std::uint64_t pointsGeneration = 0;
    bool fromDisk = false;
    std::string cloudName;  // the slot's name as the run started, for the result line
};

// The cloud as a job starting now reads it (an empty reading when no slot holds it).
CloudReading cloudReading(const App& app, const LoadedOctree* cloud, bool fromDisk);
// True while the result of that reading may land (never for an empty reading): the slot still holds the cloud in the same pose, and for a
// reading of the loaded points the point generation has not moved.
bool cloudStillAsRead(const App& app, const CloudReading& reading);
// The ending of a result line that names the cloud the run read ("; from NAME"): a run lands on whatever cloud
// was selected, which need not be the one the user had in mind.
std::string readFromText(const std::string& cloudName);
// The finishers' refusal when it may not.
inline constexpr const char* kCloudChangedText = "the cloud changed while it ran -- nothing was drawn; run it again.";

}  // namespace zelt
