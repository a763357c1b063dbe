#pragma once
// The keyboard transforms of the drawing selection in the 3D view: G grabs (moves) the selected lines and
// points with the mouse, E extrudes them (copies joined to where they came from) and grabs the copies, R
// rotates and S scales them about a pivot; X / Y / Z lock an axis (Shift: a plane), typed values give exact
// distances, angles and factors. A commit is one undo step and is remembered for Adjust Last Operation; Esc or a
// right click puts everything back. The two-point Move / Copy of the Draw / Edit panel moves or copies the
// selection by the vector between two clicked points.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include <glm/mat3x3.hpp>
#include <glm/vec3.hpp>
#include <imgui.h>

#include "app/common/transform_tool_service.h"
#include "app/view/tools/surface_edits.h"
#include "model/surface_commands.h"
#include "scene/last_operation.h"
#include "scene/face.h"
#include "scene/surface3d.h"

namespace zelt {

class App;
namespace draw {
class Drawing;
}

// One frame of what the user did over the view (tests fill it by hand).
struct TransformInput {
    ImVec2 mouse{0, 0};  // view pixels
    bool g = false, e = false, r = false, s = false, x = false, y = false, z = false, n = false;
    bool enter = false, escape = false, backspace = false;
    bool leftClick = false, rightClick = false;
    bool leftRelease = false;
    bool shift = false, ctrl = false, alt = false;
    bool textFocus = false;
    bool otherToolBusy = false;  // draw mode, a command, the cloud gizmo, a selection shape, the slide
    std::string chars;           // characters typed this frame
};

// A side face of an extrusion: an edge of a face that was not selected whole.
struct ExtrudeEdgeFace {
    glm::dvec3 a{0.0}, b{0.0};
    Face style;
};

// True when every edge of the face (the last closing to the first) is one of the segments, either way round,
// each end within the tolerance.
bool faceBoundedBy(const Face& face, const std::vector<std::pair<glm::dvec3, glm::dvec3>>& segments, double tolerance);
// The faces an extrusion by d makes: a side face per edge record, and per bounded face a moved cap and its sides.
std::vector<Face> extrusionFaces(const std::vector<ExtrudeEdgeFace>& edges, const std::vector<Face>& bounded,
                                 const glm::dvec3& d);

// A face vertex a point move carries: face `face`'s vertex `vertex` lay on the moved point `point` when the
// faces first followed; `start` is where it stood then and `placed` where the move put it last.
struct FaceTie {
    std::size_t face = 0, vertex = 0, point = 0;
    glm::dvec3 start{0.0}, placed{0.0};
};

// The faces with the move's vertices where `to` puts them (each at its start when `to` is empty). Only a vertex
// that still stands where the move put it goes: a face the headset edited meanwhile keeps that edit.
void placeTiedFaces(const std::vector<FaceTie>& ties, std::vector<Face>& faces, const std::vector<glm::dvec3>& to);

struct MoveSession {
    bool active = false, vertexMode = false, extrude = false, rotate = false, scale = false;
    glm::dvec3 pivot{0.0}, centre{0.0};
    int constraint = -1;  // -1 free, 0..2 an axis, 3 the normal, 4..6 the plane across axis 0..2
    bool useSecondary = false;
    std::string grabText, moveText;
    int grabSign = 1, moveSign = 1;
    std::vector<std::uint32_t> pointIds;
    std::vector<glm::dvec3> startPositions, islandPivots;
    // Proportional editing in the mesh edit mode: the first coreCount points are the selection (weight 1), the
    // rest are mesh vertices near it, each moved by its weight; weights is empty without proportional editing.
    std::size_t coreCount = 0;
    std::vector<double> weights;
    std::vector<std::pair<std::uint32_t, glm::dvec3>> circleNormals;
    std::vector<std::pair<std::uint32_t, double>> circleRadii;
    std::vector<std::uint32_t> movedEntities, touchedEntities, pickedPoints;
    std::vector<std::int32_t> startLines;
    std::vector<std::uint32_t> startPoints;
    std::vector<Face> boundedFaces;
    std::vector<FaceTie> faceTies;
    bool facesTied = false;
    std::vector<ExtrudeEdgeFace> edgeFaces;
    // An extrusion's joining lines: the Line's id and where the point it was extruded from stood.
    std::vector<std::pair<std::uint32_t, glm::dvec3>> joiningLines;
    std::vector<std::uint32_t> createdIds;  // an extrusion's copies and joining lines, for a put-back
    glm::dvec3 normalAxis{0.0, 0.0, 1.0};  // the N lock's axis
    std::shared_ptr<const draw::Drawing> drawingBefore;
    bool changed = false;
    // Where the cursor was when the move was last anchored to it.
    glm::dvec3 anchorCursor{0.0}, anchorOffset{0.0}, anchorPlaneHit{0.0};
    double anchorParam = 0.0;
    bool anchorPlaneValid = false;
    int snapIndex = -1, snapKind = -1;
    glm::dvec3 snapTarget{0.0};
    glm::dvec3 offset{0.0};  // the grab's offset applied last
    // Rotate and scale.
    int rotationAxis = 2;  // 0..2 an axis of the orientation, 4 the view axis
    double angle = 0.0;    // degrees
    bool tracking = false;
    double lastMouseAngle = 0.0, accumulated = 0.0;  // radians
    double factor = 1.0;
    float startDistance = 60.0f;
    // The orientation frame taken at the start.
    glm::dvec3 primary[3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}, secondary[3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
    glm::dvec3 viewAxis{0.0, 0.0, 1.0};
    bool frameValid = false;
};

// A grab of 3D-surface points (their base vertices follow the offset), or the boundary extrusion's grab of the
// copies it made: what a cancel puts back and what a commit's undo step starts from.
struct SurfaceGrabState {
    bool running = false;
    bool topology = false;          // begun by a boundary extrusion: a cancel puts its surfaces back whole
    bool untilRelease = false;      // a Ctrl+press drag: the release sets it
    std::vector<SurfacePointRef> grabbed;            // in selection order
    std::vector<std::int32_t> touched;               // their surfaces, each once, in order of first appearance
    std::vector<std::vector<glm::dvec3>> savedBase;  // per touched surface, its base vertices at the start
    std::vector<Surface3d> before;                   // the whole list at the start
    // The list as it stands with the grab's own change taken back: each touched surface as it was at the start,
    // every other one with what was done to it meanwhile (the headset's edits).
    void putBackTouched(std::vector<Surface3d>& surfaces) const;
    std::vector<SurfacePointRef> savedSelection;     // the surface-point selection before an extrusion
    std::vector<std::vector<SculptWeight>> weights;  // per touched surface, what a smooth edit moves
    float weightsRadius = -1.0f;
    std::vector<SurfaceSmoothCache> smoothCaches;    // per touched surface, kept for the whole grab
};

struct TwoPointTool {
    bool armed = false, copy = false, firstSet = false;
    glm::dvec3 first{0.0};
    int axisLock = -1;  // -1 none, 0 X, 1 Y, 2 Z of the work plane
    // The target under the mouse this frame (for the preview).
    bool hasTarget = false;
    glm::dvec3 target{0.0};
    int targetKind = -1;
};

// It answers for the transform tool (app.transformToolService).
class ViewTransformTool final : public TransformToolService {
public:
    explicit ViewTransformTool(App& owner);
    ~ViewTransformTool();
    MoveSession move;
    SurfaceGrabState surfaceGrab;
    TwoPointTool twoPoint;
    LastTransform lastTransform;
    bool grabMoveRunning() const override { return move.active; }
    // A transform runs or the two-point tool is armed: the view's other keys wait.
    bool busy() const override { return move.active || twoPoint.armed; }

    // ---- starts; false (with the reason on the status line where there is one) when nothing starts ----
    bool beginGrabOrExtrude(bool extrude, const ImVec2& mouse);
    bool beginGrabOrExtrudeAt(bool extrude, float x, float y) override { return beginGrabOrExtrude(extrude, ImVec2(x, y)); }
    bool beginRotate();
    bool beginScale(const ImVec2& mouse);
    // Takes back the proportional extras of an earlier call, then (in mesh edit mode with proportional editing
    // on) adds every mesh vertex within the proportional size of the selection, weighted by a smooth fall-off.
    void syncMoveSnapshot() override;

    // ---- grabs of 3D-surface points ----
    // G with surface points selected: they follow the mouse; false when none can move (a pinned outline).
    bool beginSurfacePointGrab(const ImVec2& mouse);
    // E with surface points selected: each surface's run of outline points is copied outwards and the copies
    // are grabbed; false (with the reason on the status line) when nothing could be extruded.
    bool extrudeBoundaryPoints(const ImVec2& mouse);
    // The apply step of a surface grab: the grabbed points (or, with "Smooth edit", their neighbourhood by the
    // falloff) at their start plus the offset, each touched surface smoothed once.
    void moveSurfacePoints(const glm::dvec3& offset);
    void computeSculptWeights(float radius);
    SurfaceSmoothCache* smoothCacheFor(std::size_t i);
    // A Ctrl+press on a vertex of a selected surface drags it along the surface's normal until the release.
    bool pressSurfaceVertex(const ImVec2& mouse);

    // ---- the running move ----
    // One frame: keys, typed values, the mouse and the commit or cancel; true while a transform took the frame.
    bool step(const TransformInput& in);
    glm::dvec3 grabOffset(const ImVec2& mouse, bool snapOff);
    // Where the first moved point is now, from its start.
    glm::dvec3 grabbedPointOffset() const;
    void anchorAt(const glm::dvec3& offset, const ImVec2& mouse);
    void applyOffset(const glm::dvec3& d);
    void applyLinearMap(const glm::dmat3& m);
    glm::dvec3 xfAxis(int axis) const;
    glm::dvec3 rotationAxisVector() const;
    glm::dmat3 scaleMatrix(int constraint, double factor) const;
    // Commit (one undo step, the operation recorded) or cancel (the drawing and faces as they were).
    void endPointMove(bool commit) override;
    // The running move held to that normal from where the cursor is (view pixels).
    void moveAlongNormal(const glm::dvec3& normal, float x, float y) override;
    glm::dvec3 moveCentre() const override { return move.centre + move.offset; }
    // After a committed extrusion: the surfaces' break lines that ended on an extruded point run on along its
    // joining line; true when a surface was re-meshed.
    bool extendBreakLinesAlongExtrusion();
    // A cancelled move's own changes taken back (the rest of the drawing stays as it is now).
    void putBackMove();

    // ---- the recorded operation ----
    // The edited record done again on the selection recorded in it (or on the current one); false with nothing
    // changed when it cannot start.
    bool applyTransform(const LastTransform& op, bool restoreSelection);
    // Shift+R: the recorded operation on the current selection; false when none was recorded.
    bool repeatLast();

    // ---- the two-point Move / Copy ----
    void toggleTwoPoint(bool copy);
    void disarmTwoPoint();
    // The snapped point under the mouse; with the first point set and an axis locked, on that axis line.
    bool pickTwoPointTarget(const ImVec2& mouse, glm::dvec3& point, int& kind);
    // The selected entities' points moved by v, one undo step; false (no step) for |v| < 1e-9 or nothing moved.
    bool moveSelectionBy(const glm::dvec3& v);
    // Copies of the selected entities displaced by v, one undo step; the sources stay selected.
    bool duplicateSelectionBy(const glm::dvec3& v);
    bool twoPointStep(const TransformInput& in);

    // ---- over the ImGui frame ----
    bool runInput(const ImVec2& imageMin, bool hovered, bool otherToolBusy);
    void drawOverlay(ImDrawList* list, const ImVec2& imageMin);
    // The Draw / Edit panel's Move / Copy buttons.
    void drawPanelRows();
    // The click that ended a transform must not select; the right click that cancelled it opens no menu.
    int swallowedClickFrame = -1;
    // The next number of the adjustable operations (transforms here, added primitives elsewhere), so Adjust
    // Last Operation can tell which came last.
    std::uint64_t takeOperationNumber() override { return ++operations_; }

private:
    App& app_;
    std::uint64_t operations_ = 0;
    bool clearMoveState(bool extrude);
    void gatherSnapshot(const std::vector<std::uint32_t>& points, const std::vector<std::uint32_t>& entities);
    void computeFrame();
    bool pivotPoint(glm::dvec3& pivot) const;
    void islandPivots();
    std::vector<glm::dvec3> transformedPositions(const glm::dmat3& m) const;
    void writePositions(const std::vector<glm::dvec3>& positions, const glm::dmat3* m);
    void excludeMoved();
    void facesFollow(const std::vector<glm::dvec3>& to);
    // Finds the face vertices on the moved points, once a move: a face tied to its corner points by their ids,
    // any other by position (the first moved point within the follow tolerance).
    void tieFaces();
    // The faces' ties set where placeTiedFaces put them.
    void tiesPlaced(const std::vector<glm::dvec3>& to);
    void recordLast();
    bool rayAt(const ImVec2& mouse, glm::dvec3& origin, glm::dvec3& direction) const;
    bool viewPlaneHit(const ImVec2& mouse, glm::dvec3& hit) const;
    bool planeHit(const ImVec2& mouse, glm::dvec3& hit) const;
    double axisParam(const ImVec2& mouse) const;
    bool snapUnder(const ImVec2& mouse, glm::dvec3& world, int& kind);
    bool typedValue(const std::string& text, int sign, bool isScale, double& value);
    void pressLockKey(int axis);
    void rotateAxisKey(int axis);
    int defaultRotationAxis() const;
    bool frameOfMove(const TransformInput& in);
    bool frameOfRotate(const TransformInput& in);
    bool frameOfScale(const TransformInput& in);
    bool endKeys(const TransformInput& in, const char* kindName);
    void startSurfaceSession(const ImVec2& mouse);
    bool surfaceGrabMoved();
    void endSurfaceGrab(bool commit);
};

}  // namespace zelt
