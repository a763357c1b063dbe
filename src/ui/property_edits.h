#pragma once
// The Properties panel's edits: each change of one property is one locked transaction of the shared drawing
// (or of the dimension or surface list) and exactly one undo step. Entities, points and objects are addressed
// by id, dimensions and surfaces by index, so a target that vanished in between (VR edits the same drawing) is
// skipped and leaves no step. Refusals go to the status line.
#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include <glm/vec3.hpp>

#include "scene/dimension.h"
#include "scene/drawing.h"
#include "scene/face.h"
#include "scene/layer.h"
#include "scene/surface3d.h"
#include "scene/undo_stack.h"

namespace zelt {
class VrShared;
}  // namespace zelt

namespace zelt::ui {

// What the edits work on: the shared scene, the desktop undo history and the view's selected dimension.
struct PropertyEditContext {
    VrShared& shared;
    UndoHistory& history;
    int selectedDimension = -1;
};

// The entities and points an edit writes; a target on a locked layer refuses the whole edit.
struct EditTargets {
    std::vector<std::uint32_t> entities;
    std::vector<std::uint32_t> points;
};

// Runs on the shared drawing inside the edit transaction; true when it found its target.
using DrawingEdit = std::function<bool(draw::Drawing&)>;

// The four shapes. Each returns whether it changed something and pushed its undo step.
bool propertyEdit(const PropertyEditContext& ctx, const EditTargets& targets, const DrawingEdit& edit);
// withFaces: the step keeps the face list too, for an edit whose faces follow later without a step of their own
// (a modifier stack's result is rebuilt after the stack changed): its undo and redo take those back as well.
bool objectEdit(const PropertyEditContext& ctx, std::uint32_t objectId, const DrawingEdit& edit,
                bool withFaces = false);
// The change runs on the selected dimension only while it still equals `expected` (the copy the panel showed):
// VR may have removed or replaced the dimension at that index in between.
// Dimensions have no equality of their own; the fields a user sees and edits, and the serial, tell them apart.
bool sameDimension(const Dimension& a, const Dimension& b);
bool dimensionEdit(const PropertyEditContext& ctx, const Dimension& expected,
                   const std::function<void(Dimension&)>& change);
// Surfaces and faces are written by list index only while the record there still equals the copy the panel
// showed, for the same reason.
bool sameSurface(const Surface3d& a, const Surface3d& b);
bool sameFace(const Face& a, const Face& b);
bool surfaceEdit(const PropertyEditContext& ctx, int index, const Surface3d& shown,
                 const std::function<void(Surface3d&)>& change);
// One change over the shown faces (list index and the copy shown) that are still in the list as shown, with one
// undo step; refused with a sentence when one of them lies on a locked layer. False when nothing was written.
using ShownFaces = std::vector<std::pair<int, Face>>;
bool faceEdit(const PropertyEditContext& ctx, const ShownFaces& shown, const std::function<void(Face&)>& change);
// Shown and hidden: no locked-layer test, so a locked object can still be hidden and shown again. False (and no
// undo step) when the object is missing or already so.
bool setObjectShown(const PropertyEditContext& ctx, std::uint32_t objectId, bool shown);

// The name of a locked layer the object lies on, else empty.
std::string lockedLayerOfObject(VrShared& shared, std::uint32_t objectId);

// Fixed-size text fields keep at most their size less one bytes and always end in a zero byte.
template <std::size_t N>
void copyFixedText(char (&field)[N], const std::string& text)
{
    std::size_t n = text.size() < N - 1 ? text.size() : N - 1;
    for (std::size_t i = 0; i < n; ++i) field[i] = text[i];
    for (std::size_t i = n; i < N; ++i) field[i] = 0;
}

// Colour changes as the panel's colour row reports them.
enum class ColourMode { Picked = 2, ByLayerBox = 1 };
struct ColourChange {
    ColourMode mode = ColourMode::Picked;
    bool byLayer = false;                // the box's new state (ByLayerBox)
    std::array<std::uint8_t, 3> rgb{};  // the picked colour (Picked), or the colour shown
};

// ---- entity and drawing point edits ----
bool moveEntityBy(const PropertyEditContext& ctx, std::uint32_t entityId, const glm::dvec3& delta);
bool scaleEntityAbout(const PropertyEditContext& ctx, std::uint32_t entityId, const glm::dvec3& centre,
                      double factor);
bool setEntityText(const PropertyEditContext& ctx, std::uint32_t entityId, const std::string& text);
bool setTextHeight(const PropertyEditContext& ctx, std::uint32_t entityId, double height);
bool setTextRotation(const PropertyEditContext& ctx, std::uint32_t entityId, double degrees, double referenceAngle);
bool setTextJustify(const PropertyEditContext& ctx, std::uint32_t entityId, int horizontal, int vertical);
bool setMTextVertical(const PropertyEditContext& ctx, std::uint32_t entityId, int horizontal, int row);
bool setMTextWidth(const PropertyEditContext& ctx, std::uint32_t entityId, double width);
bool setRectangleCorners(const PropertyEditContext& ctx, std::uint32_t entityId,
                         const std::array<glm::dvec3, 4>& corners);
bool setPointPosition(const PropertyEditContext& ctx, std::uint32_t pointId, const glm::dvec3& position);
bool setPointName(const PropertyEditContext& ctx, std::uint32_t pointId, const std::string& name);
bool setPointCode(const PropertyEditContext& ctx, std::uint32_t pointId, const std::string& code);
bool setCircleRadius(const PropertyEditContext& ctx, std::uint32_t entityId, double radius);
bool setCircleDiameter(const PropertyEditContext& ctx, std::uint32_t entityId, double diameter);
bool setCircleNormal(const PropertyEditContext& ctx, std::uint32_t entityId, const glm::dvec3& vector, double length);
// The note's plane and angle at once: the normal given and the angle (radians) in that plane.
bool alignTextToPlane(const PropertyEditContext& ctx, std::uint32_t entityId, const glm::dvec3& unitNormal,
                      double angle);
// The axis ratio minor / major, at most 1; whole sets start = end = 0, not whole an arc of half a turn.
bool setEllipseMinorRadius(const PropertyEditContext& ctx, std::uint32_t entityId, double minor, double major);
bool setEllipseWhole(const PropertyEditContext& ctx, std::uint32_t entityId, bool whole);
bool setEllipseStart(const PropertyEditContext& ctx, std::uint32_t entityId, double degrees);
bool setEllipseEnd(const PropertyEditContext& ctx, std::uint32_t entityId, double degrees);
bool setEntityFill(const PropertyEditContext& ctx, std::uint32_t entityId, bool fill);
bool setHatchPattern(const PropertyEditContext& ctx, std::uint32_t entityId, int pattern);  // 0 None, 1 Lines, 2 Cross
bool setHatchSpacing(const PropertyEditContext& ctx, std::uint32_t entityId, float spacing);
bool setHatchAngle(const PropertyEditContext& ctx, std::uint32_t entityId, float degrees);
bool setEntityClosed(const PropertyEditContext& ctx, std::uint32_t entityId, bool closed);
bool setEntitiesLayer(const PropertyEditContext& ctx, const std::vector<std::uint32_t>& entityIds,
                      const std::string& layer, const std::vector<std::uint32_t>& pointIds);
bool setEntitiesColour(const PropertyEditContext& ctx, const std::vector<std::uint32_t>& entityIds,
                       const std::vector<std::uint32_t>& pointIds, const ColourChange& change,
                       const std::vector<LayerInfo>& layers);
bool setEntitiesTransparency(const PropertyEditContext& ctx, const std::vector<std::uint32_t>& entityIds,
                             const std::vector<std::uint32_t>& pointIds, std::uint8_t alpha);
bool setEntitiesLineStyle(const PropertyEditContext& ctx, const std::vector<std::uint32_t>& entityIds, int style);
bool setEntitiesDashLength(const PropertyEditContext& ctx, const std::vector<std::uint32_t>& entityIds,
                           float length);

// ---- object edits ----
bool setObjectName(const PropertyEditContext& ctx, std::uint32_t objectId, const std::string& name);
// Layer and colour go to the object and everything inside it, except members on locked layers.
bool setObjectLayer(const PropertyEditContext& ctx, std::uint32_t objectId, const std::string& layer);
bool setObjectColour(const PropertyEditContext& ctx, std::uint32_t objectId, const ColourChange& change);
// The lock flag and the free attributes belong to the one object; no step when nothing changes.
bool setObjectLocked(const PropertyEditContext& ctx, std::uint32_t objectId, bool locked);
bool setObjectAttributes(const PropertyEditContext& ctx, std::uint32_t objectId,
                         const std::vector<draw::ObjectAttribute>& attributes);

// ---- dimension and surface edits ----
bool setDimensionName(const PropertyEditContext& ctx, const Dimension& expected, const std::string& text);
bool setDimensionPoint(const PropertyEditContext& ctx, const Dimension& expected, int which,
                       const glm::dvec3& position);  // 0 "a", 1 "b", 2 "dc"
// The tolerance frame's text (refused when it would not fit the dimension's text), the association and the
// dimension breaks (on takes the current style's gap).
bool setDimensionFrame(const PropertyEditContext& ctx, const Dimension& expected, const std::string& frame);
bool disassociateDimension(const PropertyEditContext& ctx, const Dimension& expected);
bool reassociateDimension(const PropertyEditContext& ctx, const Dimension& expected);
bool setDimensionBreak(const PropertyEditContext& ctx, const Dimension& expected, bool on);
// The name trimmed of white space at both ends (empty: the numbered label again).
bool setSurfaceName(const PropertyEditContext& ctx, int index, const Surface3d& shown, const std::string& name);
bool setSurfaceLayer(const PropertyEditContext& ctx, int index, const Surface3d& shown, std::int32_t layer);
bool setSurfaceShowFaces(const PropertyEditContext& ctx, int index, const Surface3d& shown, bool on);
bool setSurfaceShowContours(const PropertyEditContext& ctx, int index, const Surface3d& shown, bool on);
bool setSurfaceShowWireframe(const PropertyEditContext& ctx, int index, const Surface3d& shown, bool on);

}  // namespace zelt::ui
