#pragma once
// Taking back one tool's edit while others edit the same drawing (the headset's line edits land at any time):
// only the records the tool changed are made as they were, everything else stays as it is now.
#include <cstdint>
#include <vector>

#include "scene/drawing.h"

namespace zelt::draw {

// Whether two records are equal in every field.
bool sameRecord(const DrawPoint& a, const DrawPoint& b);
bool sameRecord(const Entity& a, const Entity& b);
bool sameRecord(const Object& a, const Object& b);
bool sameRecord(const Def& a, const Def& b);

// The ids of the points, entities, objects and definitions that differ between the two drawings: changed, added or removed.
std::vector<std::uint32_t> changedRecordIds(const Drawing& before, const Drawing& after);

// Makes the records with these ids as they are in `before`: a changed one takes its old value, one that `before`
// lacks is removed (a point only while no remaining entity uses it), one that was removed comes back at the end
// of its list. Records not named keep their present state.
void putBackRecords(Drawing& drawing, const Drawing& before, const std::vector<std::uint32_t>& ids);

}  // namespace zelt::draw
