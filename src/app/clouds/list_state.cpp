#include "app/app.h"
#include "app/clouds/full_detail/part.h"
#include "app/clouds/list.h"
#include "app/clouds/files/state_line.h"
#include "scene/contour_lines.h"
#include "scene/vr_shared.h"

#include <map>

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
    // The slot id goes last, where a reader that does not know it has read everything else.
    return zelt::cloudStateLine(slot, inputs) +
           (listed == app.fullDetail.regionLists.end() ? std::string() : stateRegionsText(listed->second)) +
           savedSlotIdText(slot.id);
}

void CloudList::renumberSavedSources(const std::vector<std::string>& paths, const std::vector<std::string>& states)
{
    // Each listed cloud is given its id now, so that the results made from it name it before it lands; an id
    // the project does not list (an older project's, another's) names no cloud.
    std::map<std::uint64_t, std::uint64_t> renumbered;
    reservedIds.clear();
    for (std::size_t i = 0; i < paths.size() && i < states.size(); ++i) {
        const std::uint64_t saved = savedSlotIdOf(states[i]);
        if (saved == 0 || paths[i].empty() || reservedIds.count(paths[i])) continue;
        reservedIds[paths[i]] = nextCloudId;
        renumbered[saved] = nextCloudId++;
    }
    const auto renumber = [&](std::uint64_t& id) {
        const auto found = renumbered.find(id);
        id = found == renumbered.end() ? 0 : found->second;
    };
    {
        std::lock_guard lock(app.shared.surfacesMutex);
        for (Surface3d& s : app.shared.surfaces) renumber(s.sourceCloud);
    }
    {
        std::lock_guard lock(app.shared.stateMutex);
        for (draw::Object& o : app.shared.drawing.objects) renumber(o.sourceCloud);
    }
    std::shared_ptr<const ContourLines> contours;
    {
        std::lock_guard lock(app.shared.contoursMutex);
        contours = app.shared.contours;
    }
    if (contours && contours->sourceCloud != 0) {
        auto renumberedSet = std::make_shared<ContourLines>(*contours);
        renumber(renumberedSet->sourceCloud);
        app.shared.setContourLines(std::move(renumberedSet));
    }
}

bool CloudList::applyCloudStateLine(const std::string& line, CloudSlot& slot, bool* visible)
{
    return zelt::applyCloudStateLine(line, slot, stateLineTables, visible);
}

}  // namespace zelt
