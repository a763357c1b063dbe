#pragma once
// What drafting commands need of the 3D view: projection, picking, snapping, the point selection and the
// view's own drawing tool. The desktop view implements it; `TopDownView` is a plain plan view that scripts
// and tests drive without a window.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include <glm/vec3.hpp>

#include "cad/screen_point.h"

namespace zelt {

class DrawingSnapIndex;

class CadView {
public:
    virtual ~CadView() = default;

    // Projection to view pixels; false when the point does not project (behind the camera).
    virtual bool worldToScreen(const glm::dvec3& world, ScreenPoint& screen) const = 0;
    // View pixels and the depth (clip z / w) of a world point; false when it does not project, as in a view
    // that keeps no depth.
    virtual bool worldToScreenDepth(const glm::dvec3&, glm::dvec3&) const { return false; }
    // Whether the view holds a camera to project with (a view that follows a drawn image has none before it).
    virtual bool hasCamera() const { return true; }
    // The world point under the cursor at a Point step (snapped); false when there is none.
    virtual bool cursorPoint(const ScreenPoint& screen, glm::dvec3& world, int& snapKind) = 0;

    // The nearest visible drawing line within 8 pixels that the cloud does not hide: its index in the
    // published line list and the parameter along it; -1 when none.
    virtual int pickLine(const ScreenPoint& screen, double& t) = 0;
    // An object under the cursor, 0 when none.
    virtual std::uint32_t pickObject(const ScreenPoint& screen) = 0;
    // Selects (mode 1) or deselects (mode 2) a whole object.
    virtual void selectObject(std::uint32_t objectId, int mode) = 0;
    // The nearest visible drawing point within 14 pixels, 0 when none.
    virtual std::uint32_t pickDrawingPoint(const ScreenPoint& screen) = 0;
    // The nearest dimension within 8 pixels: its index in the shared list, -1 when none.
    virtual int pickDimension(const ScreenPoint& screen) = 0;
    // Lines and curves on visible layers lying wholly inside the polygon, added (mode 1) or removed (mode 2).
    virtual void selectLinesInShape(const std::vector<ScreenPoint>& polygon, int mode) = 0;
    // The view's selection commands; kind 0 deletes the selection, 9 selects everything, 10 moves the selected
    // lines and curves to the active layer. Returns whether it acted.
    virtual bool selectionCommand(int kind) = 0;

    // Groups the current selection (lines, curves, Points and the objects it touches) into one new object of
    // that base name; pivot mode 0 puts the pivot at the centre of the grouped geometry. True with the success
    // text, the new object selected; false with the reason, beginning "Create object: ".
    virtual bool createObject(const std::string& name, int pivotMode, std::string& text)
    {
        (void)name;
        (void)pivotMode;
        text = "Create object: this view cannot make objects";
        return false;
    }

    // Takes a snap index made ahead (`DrawingSnapIndex::make`) from the lines and the drawing as published now,
    // so that no search has to make one. Caller holds the state mutex.
    virtual void adoptSnapIndex(std::shared_ptr<DrawingSnapIndex>) {}

    // The selected drawing point ids (the view's own list).
    virtual std::vector<std::uint32_t>& selectedPointIds() = 0;
    // Clears the view's point and line selection and the shared selected line list.
    virtual void clearSelection() = 0;

    // The last point handed to a command or to the view's drawing tools.
    glm::dvec3 lastPoint{0.0};
    bool lastPointValid = false;

    // The dimension selected in the view (an index into the shared list), -1 for none.
    int selectedDimension = -1;

    // The view's own drawing tool.
    virtual bool drawingToolActive() const { return false; }
    virtual void stopDrawingTool() {}
    // Object snap tracking: forget the tracking base.
    virtual void clearTrackingBase() {}
    // Turns object snaps on or off (F3); returns the new state.
    virtual bool toggleObjectSnaps() { return false; }
    // Whether object snaps are switched on (the OSNAP switch is lit).
    virtual bool objectSnapsOn() const { return false; }

    // --- the cursor point of drafting commands ---
    // The snap dispatcher: an object snap or a tracking point near the mouse; false when there is none.
    virtual bool snapCursor(const ScreenPoint& screen, glm::dvec3& world, int& snapKind)
    {
        return cursorPoint(screen, world, snapKind) && snapKind >= 0;
    }
    // The ray under the mouse in world coordinates (origin at the eye, direction not necessarily unit).
    virtual bool screenRay(const ScreenPoint& screen, glm::dvec3& origin, glm::dvec3& direction) const = 0;
    // The point the view orbits about; the plane of a cursor without a tracking base passes through it.
    virtual glm::dvec3 orbitCentre() const { return glm::dvec3(0.0); }
    // The base polar tracking measures from; set at every Point step, cleared when a command ends.
    virtual void setTrackingBase(const glm::dvec3& base, bool valid)
    {
        trackingBase = base;
        trackingBaseValid = valid;
    }
    glm::dvec3 trackingBase{0.0};
    bool trackingBaseValid = false;

    // The interface frame in which the view itself used the left or the right click (-1 never), so the command
    // line does not take that click again, and the view does not act on one the command line took.
    int leftClickUsedFrame = -1;
    int rightClickUsedFrame = -1;

    // --- objects, for the modify commands ---
    // The objects the selection touches through its lines and points, each once.
    virtual std::vector<std::uint32_t> selectedObjects() { return {}; }
    // Dissolves one level of the object as one undo step; what was in it stays selected. False when nothing
    // was dissolved.
    virtual bool explodeObject(std::uint32_t) { return false; }
    // Groups the selection into a new object of that base name, pivot at the centre of its geometry, and
    // selects it; false with the reason (beginning "Create object: ") in `text`.
    bool createObject(const std::string& name, std::string& text) { return createObject(name, 0, text); }
};

}  // namespace zelt
