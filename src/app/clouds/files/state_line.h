#pragma once
// The per-cloud state line of a project: one ASCII line per open cloud holding what its octree files do not
// (placement, visibility, layer, named pivots, global shift, bundle flag, links, name, point style and
// filters). Free text is hex-encoded so no token holds a space. The writer never fails; the reader refuses
// an unreadable head and otherwise keeps what it read before the first unreadable item.
#include "app/clouds/slot.h"

#include <array>
#include <map>
#include <string>
#include <vector>

namespace zelt {

// A cloud's point filters and colour wishes waiting for the cloud to land.
struct PendingPointFilter {
    bool colourByNormal = false;
    bool hideHorizontal = false;
    double flatterThanDeg = 0;
    bool colourByHeight = false;
};

// A registration link read from a line, turned into a live link once both clouds are open.
struct PendingCloudLink {
    std::string sourcePathA, sourcePathB;
    PoseMatrix relPose = kIdentityPose;  // column-major
    double quality0 = 0, quality1 = 0;
};

// One link written on a cloud's line: the other cloud's source path and the link's pose and qualities.
struct StateLineLink {
    std::string otherPath;
    double quality0 = 0, quality1 = 0;
    PoseMatrix relPose = kIdentityPose;  // column-major; its top three rows are written
};

// What the writer takes beside the slot: the visibility to write, the point style to write (the live
// settings for the selected cloud), the guided-registration text, the links and the octree's filters.
struct StateLineInputs {
    bool visible = true;
    CloudPointStyle style;
    std::string guidedText;
    std::vector<StateLineLink> links;
    bool colourByNormal = false;
    bool hideHorizontal = false;
    double flatterThanDeg = 20.0;
    bool colourByHeight = false;
    std::string regionText;  // the region items, written as given (each starting with a space)
};

// The App tables the reader fills, keyed by source path.
struct StateLineTables {
    std::map<std::string, PendingPointFilter> pendingPointFilters;
    std::vector<PendingCloudLink> pendingCloudLinks;
    std::map<std::string, std::string> guidedCloudTexts;
};

std::string hexText(const std::string& text);
std::string unhexText(const std::string& token);

std::string cloudStateLine(const CloudSlot& slot, const StateLineInputs& inputs);
// Fills the slot and the tables from a line; false (slot untouched) when the head is unreadable, holds a
// non-finite value or its scale is out of range.
bool applyCloudStateLine(const std::string& line, CloudSlot& slot, StateLineTables& tables,
                         bool* visible = nullptr);
// The slot id a cloud had when its line was written (its line's last item), 0 for a line without one.
std::string savedSlotIdText(std::uint64_t id);
std::uint64_t savedSlotIdOf(const std::string& line);
// The line with `id` as its slot id in place of the one it has (none: appended).
std::string withSavedSlotId(const std::string& line, std::uint64_t id);

}  // namespace zelt
