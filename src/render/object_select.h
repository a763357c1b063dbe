#pragma once
// Selecting one object standing on the ground (a tree, a car, a person) among the visible points: the ground is
// found as a plane (the active work plane, or a seeded random search), modelled as a height grid that follows
// slopes and mounds, and every point clearly above it is taken, grown down to the surface through connected
// voxels so the object's foot comes along but the ground stays. While the result is still the selection, a
// change of the band or the height re-runs it in place of the previous run.
#include <cstdint>
#include <string>
#include <vector>

#include "render/screen_selection.h"

namespace zelt {

struct LoadedOctree;
class VrShared;

struct ObjectSelectSettings {
    float groundBand = 0.08f;  // "Ground band": points this near the ground are ground
    float minHeight = 0.12f;   // "Min height": points this far above the ground are surely object
};

// What the last run left for a live re-run.
struct ObjectSelectLive {
    std::vector<std::uint32_t> changes;  // the mask bytes the last add, subtract or intersect changed
    int mode = kSelectReplace;
    bool live = false;
    bool redetectRequest = false;        // raised when a setting changes
    std::uint64_t liveGeneration = 0;    // the selection generation right after the last run
    double lastRunTime = -1e9;           // UI seconds
    double lastRunDuration = 0.0;        // seconds
};

// Runs the detection over the cloud's visible points (inside the section) and combines the object with the
// selection by the mode. `now` is the UI clock. Returns the status text; on failure the selection is untouched.
std::string objectSelect(VrShared& shared, const LoadedOctree& cloud, const PointSection& section,
                         const ObjectSelectSettings& settings, int mode, ObjectSelectLive& live, double now);

// Once a frame: re-runs the last detection when a setting changed while its result is still the selection (the
// last run's own changes are put back first). Returns the run's status text, empty when nothing ran.
std::string redetectObject(VrShared& shared, const LoadedOctree& cloud, const PointSection& section,
                           const ObjectSelectSettings& settings, ObjectSelectLive& live, double now);

// The packed key of a voxel: each index plus 2^20, 21 bits, x in the high bits (indices beyond +-2^20 alias).
std::uint64_t objectVoxelKey(std::int32_t ix, std::int32_t iy, std::int32_t iz);

}  // namespace zelt
