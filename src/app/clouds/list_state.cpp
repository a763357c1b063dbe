#include "app/app.h"
#include "app/clouds/full_detail/part.h"
#include "app/clouds/list.h"

namespace zelt {

std::string CloudList::cloudStateLine(const CloudSlot& slot, bool visible) const
{
    StateLineInputs inputs;
    inputs.visible = visible;
    inputs.style = slot.style;
    const int index = slotIndexForId(slot.id);
    if (slot.octree && index >= 0) {
        inputs.hideHorizontal = slot.octree->hideFlat;
        inputs.flatterThanDeg = slot.octree->flatAngle;
        inputs.colourByNormal = cloudColouredByNormal(index);
        inputs.colourByHeight = cloudColouredByHeight(index);
    }
    if (guidedStateLine) guidedStateLine(slot.id, inputs);
    // The full-detail region and the listed regions come back when the project opens again.
    inputs.regionText = stateRegionText(app.fullDetail.requestedRegionFor(slot.id));
    const auto listed = app.fullDetail.regionLists.find(slot.id);
    return zelt::cloudStateLine(slot, inputs) +
           (listed == app.fullDetail.regionLists.end() ? std::string() : stateRegionsText(listed->second));
}

bool CloudList::applyCloudStateLine(const std::string& line, CloudSlot& slot, bool* visible)
{
    return zelt::applyCloudStateLine(line, slot, stateLineTables, visible);
}

}  // namespace zelt
