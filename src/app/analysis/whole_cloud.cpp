/*
 * Turns the selected cloud into a reader of its files on disk, passing through a row of checks
 * that each refuse with one sentence. The reader is assigned before the last check, so a caller
 * must go by the return value and not by whether io has changed.
 */
#include "app/analysis/whole_cloud.h"

#include "app/app.h"
#include "app/clouds/full_detail/part.h"
#include "app/clouds/list.h"
#include "app/document/document.h"
#include "cloud/loaded_octree.h"
#include "cloud/formats/las_export.h"

#include <cmath>

#include <glm/gtc/type_ptr.hpp>

namespace zelt {

bool waterIoFor(App& app, water::WholeIO& io, std::string* error)
{
    auto refuse = [error](const std::string& text) {
        if (error) *error = text;
        return false;
    };
    CloudList& list = app.cloudList;
    const int index = list.selectedCloud;
    if (!app.cloudList.current || index < 0 || std::size_t(index) >= list.clouds.size()) return refuse("no cloud is selected.");
    const CloudSlot& slot = list.clouds[std::size_t(index)];
    const LoadedOctree& c = *app.cloudList.current;
    if (!c.nodes || c.nodes->empty() || !c.source) return refuse(partialLoadMessage(c, slot.name));
    if (app.document.pointEdits.current.resampled)
        return refuse("this cloud has a resample that is not saved -- save the project first (Ctrl+S).");
    // A refusal here returns plain false because keepEditsForMove was handed the error string
    // itself.
    if (app.fullDetail.cloudHasUnsavedEdits(index) && !app.fullDetail.keepEditsForMove(index, error)) return false;
    for (int a = 0; a < 3; ++a)
        if (!std::isfinite(c.octreeOrigin[a]) || !std::isfinite(slot.shift[a]))
            return refuse("this cloud's file frame is unknown -- it cannot be read from disk.");
    // File coordinates are relative to the octree's origin; the tools work relative to the loaded cloud's origin
    // with the slot's pose.
    glm::dmat4 pose = glm::make_mat4(slot.pose.data());
    // A pure translation, applied before the slot's pose. With an origin of 1000, a shift of 5 and
    // a cloudMin of 1002, file coordinate 10 becomes 10 + 1000 + 5 - 1002 = 13.
    glm::dmat4 toCloud(1.0);
    for (int a = 0; a < 3; ++a) toCloud[3][a] = c.octreeOrigin[a] + slot.shift[a] - c.cloudMin[a];
    pose = pose * toCloud;
    io = water::octreeIO(c.nodes, c.source, c.gridResolution, app.fullDetail.editJournalFor(slot.sourcePath), pose, c.cloudMin);
    if (!io.usable()) return refuse("this cloud's octree cannot be read.");
    return true;
}

}  // namespace zelt
