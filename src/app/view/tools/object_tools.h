#pragma once
// The 3D view's object tools: a click selects the drawing point, line, dimension, face or 3D surface under it
// (Shift adds, Ctrl removes), a click on empty space clears the selection once no double-click follows, Shift+F
// makes a face of the selected lines (Create Face), and the faces whose every edge is selected can be deleted
// with or without their lines.
#include <cstdint>
#include <vector>

#include <glm/vec3.hpp>
#include <imgui.h>

#include "app/common/object_tool_service.h"
#include "app/view/tools/dimension_handles.h"
#include "app/view/tools/slide_tool.h"
#include "app/view/tools/trim_tool.h"
#include "render/object_select.h"
#include "render/plane_island.h"

namespace zelt {

class App;
class VrShared;

struct ViewClick {
    ImVec2 at{0, 0};  // view pixels, origin top left
    bool shift = false, ctrl = false, alt = false;
    double now = 0.0;  // UI seconds
};

// Inserts p into the first edge of every face that runs between a and b (1 mm, either way); the faces changed.
std::size_t splitFaceEdgesAt(VrShared& shared, const glm::dvec3& a, const glm::dvec3& b, const glm::dvec3& p);

// It answers for the object tools (app.objectToolService).
struct ViewObjectTools final : ObjectToolService {
    explicit ViewObjectTools(App& owner);
    ~ViewObjectTools();
    ViewObjectTools(const ViewObjectTools&) = delete;
    ViewObjectTools& operator=(const ViewObjectTools&) = delete;
    App& app;

    // 0 replace, 1 add, 2 remove: with the drafting setting "pick adds" on, Shift or Ctrl removes and a plain
    // click adds; otherwise Shift adds, Ctrl removes and a plain click takes the tool's default, which
    // "Sticky selections" turns from replace into add.
    int combineMode(bool shift, bool ctrl, int toolDefault) const;

    // A click that no tool took: the picks in their order and how they combine with the selection.
    void clickSelect(const ViewClick& click);
    // A double-click on the drawing: the object under the cursor is opened for editing; on a loose line
    // everything joined to the selection through shared Points is selected.
    void drawingDoubleClick(const ImVec2& at);
    // The context menu's "Select connected": every line reachable from the one under the cursor over meeting
    // ends replaces (or joins) the line selection; false with no line there.
    bool selectChainAt(const ImVec2& at, bool add);
    // "Select loop": the closed loop through the line under the cursor; its line count, 0 (selection kept)
    // when there is no line there or no loop through it.
    int selectLoopAt(const ImVec2& at, bool add);
    // The vertex of a polyline or spline (outside objects, or in the one open) nearest the cursor within 14
    // scaled pixels, its entity in `entity`; 0 when none is that near.
    std::uint32_t pickPolylineVertex(const ImVec2& at, std::uint32_t* entity = nullptr);
    // "Remove this Point": that vertex leaves its curve, one undo step; false when there is none or the curve
    // keeps too few points to lose one.
    bool removePolylinePoint(const ImVec2& at);
    // The polyline or spline under the cursor (0 for none or another kind), the nearest point on it and the
    // vertex that starts its nearest segment.
    std::uint32_t curveUnderCursor(const ImVec2& at, glm::dvec3* onCurve = nullptr, std::size_t* segment = nullptr);
    // "Add Point here": a new vertex at the nearest point of that curve, selected alone; one undo step.
    bool addPolylinePoint(const ImVec2& at);
    // "Split here": the entity under the cursor cut at the nearest point on it, every piece selected; a cut line
    // or polyline keeps the faces along it and the surfaces' break lines on it conforming. One undo step.
    bool splitPolylineAt(const ImVec2& at);
    // The 3D surface at that index joins (0 alone, 1 added) or leaves (2) the surface selection.
    void selectSurface(int surface, int mode);
    // Any left press that is not a double-click ends a pending clear; one that comes after the double-click time
    // carries it out.
    void leftPress(double now, bool doubleClick, double doubleClickSeconds);
    // The view's drawing points, the line selection and the selected dimension emptied.
    void clearSelection();

    // Create Face from the selected lines, one undo step; the status line says what happened.
    void createFace() override;

    // The faces (indices into the shared list) whose every edge is a selected line, kept each frame; a face on
    // a locked layer never counts.
    std::vector<std::int32_t> selectedFaces;
    std::vector<std::int32_t>& faceSelection() override { return selectedFaces; }
    void clearDrawingSelection() override { clearSelection(); }
    bool trimRunning() const override { return trim.state.running; }
    void cancelTrim() override { trim.cancel(nullptr); }
    void refreshSelectedFaces();
    // The face under the cursor (nearest), -1 when none.
    int pickFace(const ImVec2& at, double* depth = nullptr);
    // Selects the lines along the face's edges by the mode (0 replace, 1 add, 2 remove); false for an index
    // outside the face list.
    bool toggleFaceSelection(int face, int mode);
    // Deletes the selected faces; with keepLines false their edge lines go too, all in one undo step.
    void deleteFacesKeepLines(bool keepLines);
    // The selected faces, and the 3D surfaces selected in the view, take the active layer's name and colour;
    // one undo step each and a message, only when something changed.
    void moveFacesToLayer();
    void moveSurfacesToLayer();

    // Delete over the view: with faces selected it asks whether their lines go too. True when it took the key.
    bool deleteKey();
    bool deleteFacesAsk = false;
    void drawDeleteDialogs();

    // Per frame over the hovered view image: the click tracking, Shift+F, O and the armed auto plane's clicks.
    void runInput(const ImVec2& imageMin, bool hovered, bool overControls);

    // ---- the cloud point tools: object select, auto plane, points inside lines ----
    ObjectSelectSettings objectSettings;
    ObjectSelectLive objectLive;
    AutoPlaneSettings autoPlane;
    bool autoPlaneArmed = false;
    // The point combine mode of the held keys (Shift adds, Ctrl subtracts) over the point gesture's own mode.
    int pointCombineMode(bool shift, bool ctrl) const;
    // O: the object standing on the ground in the visible points, refused while point edits are not allowed.
    void objectSelectKey(bool shift, bool ctrl);
    void objectSelect(int mode);
    // Once a frame: a live object result follows the panel's settings.
    void redetectObject();
    // A click with the auto plane armed, at a cloud point (cloud-relative).
    void autoPlaneAt(const glm::vec3& relative, bool shift, bool ctrl);
    // The armed auto plane's clicks, Esc and right click over the view; true when it took the frame's mouse.
    bool autoPlaneInput(const ImVec2& imageMin, bool hovered);
    // Shift+wheel while the auto plane is armed sizes its sample sphere; true when it took the wheel.
    bool autoPlaneWheel(float wheel, bool shift);
    // The sample sphere as a circle round the cloud point under the cursor, with the tool's prompt.
    void drawAutoPlaneCursor(ImDrawList* list, const ImVec2& imageMin);
    // The selected lines' outline as the view sees it now selects the points inside.
    void pointsFromLines(bool shift, bool ctrl);
    // The Point cloud edit panel's rows for these tools.
    void drawPointToolRows() override;

    // A press on a handle of the selected dimension drags it until the release.
    DimensionHandleDrag dimensionDrag;

    // Shift+V: the selected vertex or lines slide along a connected line.
    ViewSlideTool slide{app};
    // Draw / Edit's Trim: the pieces of the first selected line, the one clicked kept.
    ViewTrimTool trim{app};

    // ---- the camera on the cloud ----
    // Counted up by every double-click that moved the orbit pivot onto a cloud point (the full-detail region
    // follows it); the picked point, cloud-relative.
    std::uint64_t pivotPickCounter = 0;
    glm::vec3 lastPivotPick{0.0f};
    std::uint64_t pivotPick(glm::vec3& at) const override
    {
        at = lastPivotPick;
        return pivotPickCounter;
    }
    // The nearest surface's cloud point under the cursor (view pixels) becomes the orbit pivot; false for none.
    bool pivotAtCloudPoint(const ImVec2& at);
    // The camera faces the live work plane; false without one.
    bool lookAtWorkPlane();
    // A construction guide along the view ray through the cursor (view pixels), across the current cloud.
    void castGuide(const ImVec2& at);

private:
    double deselectTime_ = -1.0;
    bool leftDownInView_ = false;
    bool skipRelease_ = false;
    ImVec2 leftPressAt_{0, 0};
    std::uint64_t facesKey_ = 0;
    bool facesKeyValid_ = false;
    std::vector<std::int32_t> facesCache_;
};

}  // namespace zelt
