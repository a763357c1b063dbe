#pragma once
// Draw / Edit's "Guides" and "Dimensions" cards: the construction guides of the 3D view (listed, removed one by
// one or all at once, drawn with the view's guide width and colour) and the drawing's dimensions (listed,
// selected, point labels renamed, removed with one undo step each).
#include <string>
#include <vector>

#include <glm/vec3.hpp>

#include "render/line_geometry.h"
#include "ui/guide_casting.h"
#include "scene/undo_stack.h"
#include "core/length_text.h"
#include "scene/dimension.h"

namespace zelt {
class VrShared;
}  // namespace zelt

namespace zelt::ui {

inline constexpr std::size_t kGuideListLimit = 40;
inline constexpr std::size_t kDimensionListLimit = 200;

// "Guide 3  (12.5 m)" for the guide at `index`, "ft" in a project in feet.
std::string guideRowText(const GuideLine& guide, std::size_t index, const LengthText& lengths);
// A point label: "3:  [i] Name  (x, y, z)" with its point less `reference`; any other dimension
// "3:  12.000 m  (H 11.000  V +1.000)", "ft" in a project in feet.
std::string dimensionRowText(const Dimension& dimension, std::size_t index, const glm::dvec3& reference,
                             const LengthText& lengths);

// Takes the dimension at `index` out with one undo step, when the list still holds the record `seen` there
// (the VR session may have changed the list since it was read); the selection follows. False when nothing
// was removed.
bool removeDimensionAt(VrShared& shared, UndoHistory& history, std::size_t index, const Dimension& seen,
                       int& selectedDimension);
// Empties the dimension list with one undo step; false when it was empty.
bool clearDimensions(VrShared& shared, UndoHistory& history, int& selectedDimension);

struct GuideCardView {
    std::vector<GuideLine>& guides;
    float& width;          // px
    glm::vec3& colour;
    // The current cloud the cast guides span; null without one (the cast buttons are then disabled).
    const GuideSpan* span = nullptr;
    glm::dvec3 cloudOrigin{0.0};
};
void drawGuidesCard(VrShared& shared, const GuideCardView& view);
// `reference`: what point labels' coordinates are shown relative to (the project's shift).
void drawDimensionsCard(VrShared& shared, UndoHistory& history, int& selectedDimension, const glm::dvec3& reference);

}  // namespace zelt::ui
