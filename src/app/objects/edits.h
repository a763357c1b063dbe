#pragma once
// The objects part: what the desktop does to drawing objects and object files. It calls no other part.
//
// What the desktop does to a drawing object as a whole: which object the selection is, its placement, pivot and
// axes, linked copies, exploding it, and object edit mode. Each change of the drawing is one transaction and one
// undo step; a locked object, or one on a locked layer, refuses with a sentence in the status line.
#include <cstdint>
#include <string>
#include <vector>

#include <glm/vec3.hpp>
#include <imgui.h>

#include "ui/property_edits.h"

namespace zelt {

class App;

struct ObjectEdits {
    explicit ObjectEdits(App& owner);
    ObjectEdits(const ObjectEdits&) = delete;
    ObjectEdits& operator=(const ObjectEdits&) = delete;
    App& app;

    ui::PropertyEditContext editContext();

    // The objects the selection touches (the ones directly inside the open object), each once.
    std::vector<std::uint32_t> selectedObjects();
    // The one object the whole selection lies in; 0 for none, several, or anything loose beside it.
    std::uint32_t singleSelectedObject();
    // Replaces the selection by the whole object: its lines and curves and its standalone Points.
    void selectObject(std::uint32_t objectId);

    // The placement: the object and everything in it move. True when it changed (one undo step).
    bool setObjectXform(std::uint32_t objectId, const glm::dvec3& position, const glm::dvec3& rotationDeg,
                        const glm::dvec3& scale);
    // Only the pivot moves; the geometry stays. True when it moved (one undo step).
    bool setObjectOrigin(std::uint32_t objectId, const glm::dvec3& pivot);
    // The object reads that rotation and scale from now on, nothing moving (linked copies re-framed too).
    bool applyObjectRotScale(std::uint32_t objectId, const glm::dvec3& rotationDeg, const glm::dvec3& scale);
    // Its axes in the active work plane's (X along the plane's level direction, Z its normal); false with a
    // sentence when no work plane is set.
    bool workPlaneActive();
    bool alignObjectToWorkPlane(std::uint32_t objectId);
    // Its X axis along the direction, its Z kept as near as it can be; nothing moves.
    bool alignObjectX(std::uint32_t objectId, const glm::dvec3& direction);

    // Linked copies: a definition of its own for this one (one undo step), or all of them selected.
    bool makeSingleUser(std::uint32_t objectId);
    void selectLinkedCopies(std::uint32_t objectId);

    // Writes the object to an object file; `message` says where, or why not.
    bool saveObjectFile(std::uint32_t objectId, const std::string& path, std::string& message);
    // The object goes; what was in it stays selected, one level up (one undo step).
    bool explodeObject(std::uint32_t objectId);
    // Object edit mode: everything else hidden, what is drawn joins it. Leaving goes one level up and selects
    // the object again (one left empty is gone).
    void editObject(std::uint32_t objectId);
    void leaveObjectEdit();

    // The two picks that the Properties panel starts: the next click in the 3D view places the object's pivot
    // (snapped) or aligns its X axis to the clicked line; Esc or a right click leaves it.
    std::uint32_t pivotPickObject = 0, alignXPickObject = 0;
    void startPivotPick(std::uint32_t objectId);
    void startAlignXPick(std::uint32_t objectId);
    void cancelPicks();
    // Over the 3D view each frame; true when an armed pick took the frame's mouse.
    bool viewPickInput(const ImVec2& imageMin, bool hovered);
    // The click of an armed pick at view pixels.
    void pivotPickAt(const ImVec2& at);
    void alignXPickAt(const ImVec2& at);

private:
    // The sentence for a locked object or one on a locked layer; empty when it may be changed.
    std::string lockRefusal(std::uint32_t objectId);
};

}  // namespace zelt
