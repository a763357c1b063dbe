#pragma once
// Water detection is not built yet: no water, water-surface or water-selection job ever exists or finishes, so
// the frame loop's pumps for them have nothing to land and the Beta tools panel's water buttons only refuse.
#include "scene/vr_shared.h"

namespace zelt::pending {

struct Terrain {
    void finishWater() {}
    void finishWaterSurface() {}
    void finishWaterSelect() {}
    bool waterJobExists() const { return false; }
    bool waterSurfaceJobExists() const { return false; }
    bool waterSelectJobExists() const { return false; }
    // The height tolerance and the cell the last water run used (below 0: no run yet).
    double lastWaterHeightTol = -1, lastWaterCell = -1;
    void detectWater(VrShared& shared) { shared.setStatus("Detect water: not available in this build."); }
    void makeWaterSurface(VrShared& shared) { shared.setStatus("Water surface: not available in this build."); }
    void selectWaterPoints(VrShared& shared) { shared.setStatus("Select water points: not available in this build."); }
};

}  // namespace zelt::pending
