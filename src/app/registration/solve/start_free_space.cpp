#include "app/registration/solve/start_free_space.h"

#include <cmath>

#include "app/app.h"
#include "app/clouds/list.h"
#include "app/registration/part.h"
#include "app/registration/station_estimate.h"
#include "cloud/cloud_bake.h"
#include "cloud/loaded_octree.h"
#include "registration/placed_free_space.h"

namespace zelt {

namespace {

// The cloud at `slot` as it stands now (its pose baked into its points), with its scanner in the scene.
bool placedNow(RegistrationPart& reg, int slot, std::vector<float>& points, PlacedScan& scan)
{
    CloudList& list = reg.app.cloudList;
    const CloudSlot& s = list.clouds[std::size_t(slot)];
    const bool recorded = list.scannerPositionWorld(slot, scan.station);
    scan.stationEstimated = !recorded;
    scan.hasStation = (recorded || reg.stationNow(s.id, scan.station)) && !std::isnan(scan.station[0]);
    if (!scan.hasStation) return false;
    points = sampleCloud(reg.app, slot, 400000);
    scan.points = &points;
    scan.placed = true;
    scan.pose = kIdentityPose;
    return !points.empty();
}

// The two boxes, widened by `margin`, overlap.
bool boundsMeet(const LoadedOctree& a, const LoadedOctree& b, float margin)
{
    for (int k = 0; k < 3; ++k)
        if (a.boundsMin[k] - margin > b.boundsMax[k] || b.boundsMin[k] - margin > a.boundsMax[k]) return false;
    return true;
}

}  // namespace

bool startPassesFreeSpace(RegistrationPart& reg, int slot, const PoseMatrix& start, const std::vector<int>& block)
{
    CloudList& list = reg.app.cloudList;
    const CloudSlot& self = list.clouds[std::size_t(slot)];
    if (!reg.settings.freeSpaceGate || !self.octree) return false;
    std::vector<float> selfPoints;
    PlacedScan candidate;
    if (!placedNow(reg, slot, selfPoints, candidate)) return false;
    // Its points stand where it is now: this carries them, and its scanner, back to where the run found it.
    candidate.pose = multiplyPoses(start, inversePose(self.pose));
    // The start lies within a few metres of where the cloud is now only when the run did not carry it far; the
    // boxes are compared with that much room.
    const PoseMatrix back = candidate.pose;
    const float carried = float(std::hypot(back[12], back[13], back[14]));
    int measured = 0;
    for (const int b : block) {
        const CloudSlot& other = list.clouds[std::size_t(b)];
        if (b == slot || !other.octree || !boundsMeet(*self.octree, *other.octree, carried + 1)) continue;
        std::vector<float> otherPoints;
        PlacedScan held;
        if (!placedNow(reg, b, otherPoints, held)) continue;
        held.reference = true;
        const PairGate gate = [&](std::int32_t, std::int32_t, double inA, double inB) {
            return reg.pairFailsFreeSpaceGate(other.id, self.id, inA, inB);
        };
        const PlacedFreeSpaceResult r = checkPlacedFreeSpace({held, candidate}, gate, 2);
        if (r.checked < 2 || r.pairs.empty()) continue;
        const PlacedPairShares& p = r.pairs.front();
        if (p.inA <= 0 && p.inB <= 0) continue;  // the boxes did not meet at the start
        if (p.fails) return false;
        ++measured;
    }
    return measured > 0;
}

}  // namespace zelt
