#include "app/clouds/cloud_reading.h"

#include "app/app.h"
#include "app/clouds/list.h"
#include "cloud/loaded_octree.h"
#include "scene/vr_shared.h"

namespace zelt {

CloudReading cloudReading(const App& app, const LoadedOctree* cloud, bool fromDisk)
{
    CloudReading r;
    for (const CloudSlot& slot : app.cloudList.clouds)
        if (cloud && slot.octree.get() == cloud) {
            r.cloud = cloud;
            r.slotId = slot.id;
            r.pose = slot.pose;
            r.cloudName = slot.name;
        }
    r.pointsGeneration = app.shared.pointsGeneration.load();
    r.fromDisk = fromDisk;
    return r;
}

bool cloudStillAsRead(const App& app, const CloudReading& reading)
{
    if (!reading.cloud) return false;
    const int index = app.cloudList.slotIndexForId(reading.slotId);
    if (index < 0) return false;
    const CloudSlot& slot = app.cloudList.clouds[std::size_t(index)];
    if (slot.octree.get() != reading.cloud || slot.pose != reading.pose) return false;
    // A run from disk read the files as they were at its start; an edit of the loaded points since does not
    // reach what it read.
    return reading.fromDisk || app.shared.pointsGeneration.load() == reading.pointsGeneration;
}

std::string readFromText(const std::string& cloudName) { return cloudName.empty() ? "" : "; from " + cloudName; }

}  // namespace zelt
