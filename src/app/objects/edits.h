#pragma once
// The objects part: what the desktop does to drawing objects and object files. It calls no other part.
//
// What the desktop does to a drawing object as a whole: which object the selection is, its placement, pivot and
// axes, linked copies, exploding it, and object edit mode. Each change of the drawing is one transaction and one
// undo step; a locked object, or one on a locked layer, refuses with a sentence in the status line.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include <glm/vec3.hpp>
#include <imgui.h>

#include "app/common/work_services.h"
#include "cad/screen_point.h"
#include "scene/drawing.h"
#include "scene/face.h"
#include "scene/layer.h"
#include "ui/property_edits.h"

namespace zelt {

class App;
struct ObjectGizmo;

struct ObjectEdits final : ObjectSelectionService {
    explicit ObjectEdits(App& owner);
    ~ObjectEdits();
    ObjectEdits(const ObjectEdits&) = delete;
    ObjectEdits& operator=(const ObjectEdits&) = delete;
    App& app;

    ui::PropertyEditContext editContext();

    // The objects the selection touches (the ones directly inside the open object), each once.
    std::vector<std::uint32_t> selectedObjects();
    // The one object the whole selection lies in; 0 for none, several, or anything loose beside it.
    std::uint32_t singleSelectedObject() override;
    // The whole object (its lines and curves and its standalone Points) replaces (mode 0), joins (1) or leaves
    // (2) the selection; a locked one is not added.
    void selectObject(std::uint32_t objectId, int mode = 0) override;
    // Many whole objects become the selection (what selectObject does for the first and adds for the others) in
    // one pass over the drawing, however many there are; locked ones are left out.
    void selectObjects(const std::vector<std::uint32_t>& objectIds);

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

    // Groups the selection (lines and curves, Points, objects, faces, 3D surfaces and the selected dimension)
    // into a new object, selected afterwards. Pivot mode 0 centre of the selection, 1 bottom centre, 2 lowest
    // corner, 3 the centre until the next click in the view places it. `message` is the status sentence.
    bool createObject(const std::string& name, int pivotMode, std::string& message);

    // Shift+D (linked false) and Alt+D: the selection copied in place, each copied object with a definition of
    // its own unless linked, then moved with the mouse (view pixels x, y); a click or Enter sets it as one undo
    // step, Esc takes it back. In the mesh edit mode the mesh duplicate runs. True when the move started.
    bool duplicateSelection(bool linked, float x, float y);

    // Linked copies: a definition of its own for this one (one undo step), or all of them selected.
    bool makeSingleUser(std::uint32_t objectId);
    void selectLinkedCopies(std::uint32_t objectId);

    // Writes the object to an object file; `message` says where, or why not.
    bool saveObjectFile(std::uint32_t objectId, const std::string& path, std::string& message);
    // The object goes; what was in it stays selected, one level up, and its faces, surfaces and dimensions
    // belong to its parent (one undo step).
    bool explodeObject(std::uint32_t objectId);
    // The object with everything in it goes, and the faces and surfaces that belong to them; its dimensions
    // are let go where they stand (one undo step). False for a missing object.
    bool deleteObject(std::uint32_t objectId);
    // Object edit mode: everything else hidden, what is drawn joins it. Leaving goes one level up and selects
    // the object again (one left empty is gone).
    void editObject(std::uint32_t objectId) override;
    void leaveObjectEdit() override;

    // The two picks that the Properties panel starts: the next click in the 3D view places the object's pivot
    // (snapped) or aligns its X axis to the clicked line; Esc or a right click leaves it.
    std::uint32_t pivotPickObject = 0, alignXPickObject = 0;
    void startPivotPick(std::uint32_t objectId);
    void startAlignXPick(std::uint32_t objectId);
    void cancelPicks();
    // Over the 3D view each frame; true when an armed pick took the frame's mouse.
    bool viewPickInput(const ImVec2& imageMin, bool hovered);
    // The click of an armed pick at view pixels.
    void pivotPickAt(const ScreenPoint& at);
    void alignXPickAt(const ScreenPoint& at);

    // ---- once a frame, in this order, after the headset's edits and undo requests came in ----
    // Nothing on a locked layer, or inside an object on one, stays selected (the first such layer is named).
    void dropLockedFromSelection();
    // An object that the selection touches becomes the whole object; a locked one leaves the selection.
    void completeObjectSelection();
    // Surfaces and dimensions attached to objects follow their objects' placements.
    void followObjectAttachments();

    // True, with the refusal in the status line, while a part of an object is picked on its own: moves,
    // duplicates and the selection commands must not act on it.
    bool objectPartGuard();
    // True, with the refusal in the status line, when the extrude would take a whole object from outside its
    // edit mode (or a picked part).
    bool extrudeGuard();

    // The object a click at view pixels would select (a drawing point before the nearest line); 0 for none.
    std::uint32_t pickObject(const ScreenPoint& at);
    // Alt+click: the object under the cursor becomes the part picked on its own, and the clicked line's entity
    // joins or leaves the selection by itself. False, with nothing done, when no object is there.
    bool selectObjectPart(const ScreenPoint& at, int mode);

    // ---- inserting an object file: read, then placed by one click (its pivot goes there) ----
    struct PendingInsert {
        bool armed = false;
        draw::Drawing drawing;
        std::vector<Face> faces;
        std::vector<Layer> layers;
        std::string name;
        std::vector<draw::Segment> outline;  // for the preview, before the offset
    } pendingInsert;
    // Arms the insert; false, with nothing armed, when the file cannot be read or holds no drawing. `message`
    // is the instruction or the reason.
    bool insertObjectFile(const std::string& path, std::string& message);
    // Puts the pending insert in with its pivot at the point: missing layers added, one undo step, the new object
    // selected.
    void placeInsert(const glm::dvec3& at);
    void cancelInsert();
    // Over the 3D view each frame while an insert is armed: Esc or a right click cancels, a left click places it
    // at the snapped point. True when it took the frame's mouse.
    bool insertInput(const ImVec2& imageMin, bool hovered);
    // The outline at the snapped cursor and the hint.
    void drawInsertPreview(ImDrawList* list, const ImVec2& imageMin);

    // The arrows and rings on the one selected object: drag to move it along or turn it about its own axes.
    std::unique_ptr<ObjectGizmo> gizmo;

    // ---- point lists (survey coordinates) ----
    // The rows of the list (column order 0..3) become standalone Points on the active layer, selected; one undo
    // step. False, with the drawing untouched, when the list cannot be read or yields no row.
    bool importPointList(const std::string& path, int order, std::string& message);
    // Writes the selected Points, or with none selected the standalone Points that no line uses.
    bool exportPointList(const std::string& path, std::string& message);

    // The sentence for a locked object or one on a locked layer; empty when it may be changed.
    std::string lockRefusal(std::uint32_t objectId);
};

}  // namespace zelt
