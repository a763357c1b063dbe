#pragma once
// The background jobs of the subsystems not built yet (the resample, surface and octree jobs):
// none ever runs, so none keeps the frame loop busy.
namespace zelt::pending {

struct BackgroundJobs {
    bool otherHardBusyJobs() const { return false; }
    bool softBusyJobs() const { return false; }
    void machineryPumps() {}  // the MOV scan reader
};

}  // namespace zelt::pending
