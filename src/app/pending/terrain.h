#pragma once
// The water surface and the selection of water points are not built yet: no such job ever exists or finishes,
// so the frame loop's pumps for them have nothing to land and the Beta tools panel's buttons only refuse.
#include "scene/vr_shared.h"

namespace zelt::pending {

struct Terrain {
    void finishWaterSurface() {}
    void finishWaterSelect() {}
    bool waterSurfaceJobExists() const { return false; }
    bool waterSelectJobExists() const { return false; }
    void makeWaterSurface(VrShared& shared) { shared.setStatus("Water surface: not available in this build."); }
    void selectWaterPoints(VrShared& shared) { shared.setStatus("Select water points: not available in this build."); }
};

}  // namespace zelt::pending
