#pragma once
// The meshes part: the mesh edit mode of the desktop 3D view. One object's points, lines and faces (or the loose
// geometry outside any object) are edited as a polygon mesh: vertices, edges or faces are selected and the mesh
// operators act on the selection, each as one undoable edit through runMeshOp. The part owns the edit-mode
// state, the cached topology every tool reads, the selection, the header and overlay, the edit-mode keys and
// the modal extrude and duplicate (whose copies follow the view's grab move). It calls the view's tools and the
// object edits through their services (app/common/).
#include <cstdint>
#include <memory>
#include <string>
#include <unordered_set>
#include <vector>

#include <glm/vec3.hpp>
#include <imgui.h>

#include "app/meshes/knife.h"
#include "model/cloud_sample.h"
#include "model/mesh_op_context.h"
#include "model/mesh_topology.h"
#include "scene/face.h"
#include "scene/vr_edit_channel.h"

namespace zelt {

class App;
namespace draw {
class Drawing;
}

// One frame of the user's input over the view as edit mode reads it (the program reads it from ImGui; tests
// fill it by hand).
struct MeshEditInput {
    ImVec2 mouse{0, 0};  // view pixels
    bool shift = false, ctrl = false, alt = false;
    bool leftClick = false;
    bool tab = false, escape = false, enter = false;
    bool key1 = false, key2 = false, key3 = false;
    bool a = false, e = false, f = false, g = false, i = false, k = false, l = false, m = false, o = false;
    bool r = false, v = false, x = false, del = false, b = false;
    bool keypadAdd = false, keypadSubtract = false;
    // What the modal tools read besides.
    bool rightClick = false, backspace = false, doubleClick = false, space = false, z = false, c = false;
    std::string chars;  // typed this frame
    int frame = 0;      // the UI's frame number
};

// The mesh element nearest a controller tip: kind -1 nothing, 0 vertex, 1 edge, 2 face.
struct TouchPick {
    int kind = -1;
    std::uint32_t vertex = 0;
    std::uint64_t edge = 0;
    int faceIndex = -1;
    std::uint64_t face = 0;
};

// A pull from the headset: the pulled points (first coreCount) and their proportional neighbours follow the
// right controller; the state from before the press is what an abandoned pull puts back.
struct VrPull {
    bool pulling = false;
    int mode = 0;  // 0 free move, 1 along direction (a face extrude)
    glm::dvec3 direction{0.0};
    std::vector<std::uint32_t> ids;
    std::vector<glm::dvec3> starts;
    std::vector<double> weights;
    std::size_t coreCount = 0;
    glm::dvec3 pivot{0.0}, startTip{0.0}, offset{0.0};
    double scale = 1.0, scaleStartScale = 1.0, scaleStartDistance = 1.0;
    bool scaling = false;
    double radius = 0.0;  // the proportional radius in use
    std::shared_ptr<const draw::Drawing> before;
    std::vector<Face> facesBefore;
    std::vector<std::uint32_t> changed;  // the records the pull changed: all an undo or a cancel puts back
};

// A header button's rectangle, relative to the view's top-left corner.
struct MeshHeaderButton {
    float left = 0, top = 0, right = 0, bottom = 0;
    int index = 0;
};

struct MeshEditMode {
    explicit MeshEditMode(App& owner);
    MeshEditMode(const MeshEditMode&) = delete;
    MeshEditMode& operator=(const MeshEditMode&) = delete;
    App& app;

    // ---- state ----
    bool editMode = false;
    int selectMode = 0;  // 0 vertices, 1 edges, 2 faces
    bool editingObject = false;  // entering opened an object; leaving closes it again
    std::unordered_set<std::uint32_t> selVerts;
    std::unordered_set<std::uint64_t> selEdges;  // edge keys
    std::unordered_set<std::uint64_t> selFaces;  // face keys
    std::uint32_t activeVertex = 0;
    std::uint64_t activeEdge = 0, activeFace = 0;
    std::vector<std::uint32_t> meshPoints;  // what the grab, rotate and scale move: the selected vertices
    int modalKind = 0;
    double modalValue = 0.0;
    int pendingPopup = 0;  // 1 merge, 2 delete, 3 select similar, 4 edge, 5 extrude, 6 vertex
    std::vector<MeshHeaderButton> headerButtons;
    bool proportional = false;
    double proportionalRadius = 1.0;
    std::vector<std::pair<glm::dvec3, glm::dvec3>> previewSegments;

    // The running slide of the loop cut and the width tools.
    std::string modalText;
    ImVec2 modalStartMouse{0, 0};
    ImVec2 modalSegment[2] = {{0, 0}, {0, 0}};
    std::vector<mesh::Slide> modalSlides;
    std::shared_ptr<const draw::Drawing> modalBefore;
    std::vector<Face> modalFacesBefore;
    std::vector<std::uint32_t> modalChanged;  // the records the operator and the slide changed
    std::shared_ptr<const mesh::Result> modalResult;
    std::uint64_t loopCutEdge = 0;
    glm::dvec3 modalPivot{0.0};
    float modalPixelsPerMetre = 100.0f;
    int clickTakenFrame = -1;  // the left click a modal tool took: no one else acts on it
    double mergeDistance = 0.001;
    MeshKnife knife;
    // The shown cloud in a box, for the operators that fit the mesh to the cloud; bound at start-up.
    gen::CloudSampler cloudSampler;

    // The pending copy of a duplicate or modal extrude while its grab move runs.
    bool extrudePending = false;
    const char* extrudeName = "Extrude";  // the tool the status line names once the move sets it
    std::size_t extrudeUndoDepth = 0;
    std::shared_ptr<const draw::Drawing> extrudeBefore;
    std::vector<Face> extrudeFacesBefore;
    std::vector<std::uint32_t> extrudeChanged;

    // Ctrl+Z and Ctrl+Y in edit mode step through the steps made since edit mode was entered (the undo depth
    // then), and redo only what they undid.
    std::size_t undoFloor = 0;
    int stepsUndone = 0;

    // The headset's side of edit mode (fed through the shared state's edit channel).
    bool vrInitialised = false;
    std::uint64_t vrSeenToggles = 0, vrSeenPieRequests = 0, vrSeenPress = 0;
    bool vrArmed = false;
    TouchPick vrTouched;
    bool vrTouchedSelected = false;
    glm::dvec3 vrPressTip{0.0};
    VrPull vrPull;

    // ---- the topology ----
    // The open object's mesh, rebuilt only after a drawing edit, a face-list change or another open object.
    const mesh::Topo* meshTopo();

    // ---- entering, leaving, the select mode ----
    void enterEditMode();
    void enterObjectMode();
    void setSelectMode(int mode);
    void selectMeshResult(const mesh::Result& result);
    void refreshMeshSelection();

    // ---- queries ----
    std::vector<std::uint32_t> selectedVertexIds();
    std::vector<std::uint64_t> selectedEdgeKeys();
    std::vector<int> selectedFaceIndices();

    // ---- selection ----
    int pickMeshVertex(const ImVec2& mouse);
    int pickMeshEdge(const ImVec2& mouse);
    int pickMeshFace(const ImVec2& mouse);
    void clickSelectMesh(const ImVec2& mouse, bool shift, bool ctrl, bool alt);
    // Everything inside a box or lasso drawn on the view (view pixels): 0 replaces the selection, 1 adds, 2 takes
    // out. Edges and faces count when all their corners are inside.
    void selectMeshInShape(const std::vector<ImVec2>& polygon, int mode);
    void selectLinked(bool underMouse, const ImVec2& mouse);
    void selectMoreLess(bool more);
    void selectAllMesh(int how);  // 0 none, 1 all, 2 invert
    // Grows the selection by every element like a selected one: vertices by their edge count (0); edges by
    // length (0) or direction (1); faces by area (0), normal (1) or corner count (2).
    void selectSimilar(int criterion);

    // ---- commands ----
    void deleteMeshSelection(int kind);
    bool duplicateMesh(const ImVec2& mouse);
    bool modalExtrude(const ImVec2& mouse);
    void fillSelection();
    // Extrudes the selection along its normal up to the cloud: every corner at the middle distance (flat), or
    // each at its own.
    void extrudeSelectionToCloud(bool flat);
    // The selected vertices onto the cloud's fitted plane (0), onto their own plane (1), or each onto its
    // nearest cloud point (2).
    void flattenSelected(int mode);
    void bridgeSelectedLoops();
    // The proportional size, kept between 0.001 and 10000 m; a running move gathers its neighbours again.
    void setProportionalSize(double size);
    // The merge's By distance, kept between 1e-6 and 10 m.
    void setMergeDistance(double distance);
    // Ctrl+Z (undo true) or Ctrl+Y in edit mode: one edit-mode step back or forth, the selection kept to what
    // still exists; the status line says when there is none.
    void undoEditStep(bool undo);
    // Ends a pending copy: kept as one undo step together with its move, or taken back.
    void endExtrude(bool keep);
    // Faces follow their corner points (during a grab of mesh points).
    void facesFollowPoints();
    void mergeSelected(int mode, double distance);

    // ---- the modal slide: loop cut, inset, bevel, bevel vertices ----
    void startLoopCut(const ImVec2& mouse);
    void previewLoopCut(const ImVec2& mouse);
    bool commitLoopCut(const ImVec2& mouse);
    bool modalWidth(int kind, const ImVec2& mouse);
    // One frame of the running modal tool, instead of the edit-mode keys.
    void modalFrame(const MeshEditInput& in);
    void applyModalValue(double value);
    void endModal(bool keep);

    // ---- the headset ----
    // Once a frame, VR running or not: the headset's requests, press, tap and pull become edit-mode operations,
    // and the markers the headset draws are handed back.
    void vrEditMode();
    TouchPick vrTouchPick(const glm::dvec3& point, double radius);
    void vrTapToggle(const TouchPick& pick);
    bool startVrPull(const VrEditInput& in);
    void finishVrPull(bool commit);
    void vrPullStep(const VrEditInput& in);
    void vrProportionalGather(double radius);
    void publishVrEditMarkers(const TouchPick& hover);
    // The status line and the headset's message.
    void setStatusAndVr(const std::string& text);

    // ---- the frame ----
    // The edit-mode keys of one frame (no modal tool running).
    void editModeKeys(const MeshEditInput& in);
    // Tab, the header's buttons, the keys and the click selection over the view; true when edit mode took the
    // frame's mouse and keys (the view's own click selection then stays out).
    bool viewInput(const ImVec2& imageMin, bool hovered);
    bool editHeaderClick(const ImVec2& at);
    void drawEditModeHeader(ImDrawList* list, const ImVec2& imageMin, const ImVec2& imageSize);
    // The popups that `pendingPopup` asks for (Merge, Delete, Select similar, Edge, Extrude, Vertex), drawn once a
    // frame; the one asked for opens under the mouse.
    void drawMenus();

private:
    struct TopoCache {
        std::shared_ptr<const mesh::Topo> topo;
        std::uint64_t drawingGeneration = ~std::uint64_t(0), facesRevision = ~std::uint64_t(0);
        std::uint32_t openObject = ~std::uint32_t(0);
    } topoCache_;
    bool project(const glm::dvec3& world, ImVec2& screen, double& depth) const;
    std::uint64_t faceKeyAt(int faceIndex);
    bool startPendingMove(const char* name, const ImVec2& mouse);
};

// The words of the edit-mode status lines.
const char* meshDeleteWord(int kind);

}  // namespace zelt
