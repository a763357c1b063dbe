#pragma once
// The scene state the desktop (UI thread) and the VR session (its own thread) share: display settings as
// atomics, and every larger structure behind its own mutex declared right before it. Readers copy under the
// lock or compare a generation counter. Lock order where two are held: edit before state; layers before
// state, faces or surfaces.
#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <shared_mutex>
#include <string>
#include <string_view>
#include <thread>
#include <type_traits>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include <glm/mat4x4.hpp>
#include <glm/vec3.hpp>

#include "core/length_text.h"
#include "scene/bookmark.h"
#include "scene/contour_lines.h"
#include "scene/control_point.h"
#include "scene/dimension.h"
#include "scene/drawing.h"
#include "scene/drawing_delta.h"
#include "scene/face.h"
#include "scene/face_list.h"
#include "scene/gradient.h"
#include "scene/guide.h"
#include "scene/layer.h"
#include "scene/line_record.h"
#include "scene/line_record_emit.h"
#include "scene/preview.h"
#include "scene/region_box.h"
#include "scene/surface3d.h"
#include "scene/surface_display.h"
#include "scene/vr_edit_channel.h"
#include "scene/vr_edit_record.h"
#include "scene/vr_settings.h"
#include "scene/work_plane.h"

namespace zelt::draw {
template <class Record>
class FlatLookup;
}  // namespace zelt::draw

namespace zelt {

// How an edit writes the drawing: anyhow, or only through the drawing's creating methods (createPoint,
// weldPoint, the add* family) and its find methods, which note every write in the drawing's edit log.
enum class DrawingWrites { Any, ThroughMethods };
// The tolerance the drawing commands weld new ends at (the standing weld index is kept for it).
inline constexpr double kDrawingWeldTolerance = 0.001;

// Four floats per controller kind, each read and written atomically.
struct AtomicF32x4 {
    std::array<std::atomic<float>, 4> v;
    AtomicF32x4(float a, float b, float c, float d) : v{a, b, c, d} {}
    std::atomic<float>& operator[](std::size_t i) { return v[i]; }
    const std::atomic<float>& operator[](std::size_t i) const { return v[i]; }
};

// A whole drawing made ready to replace the drawing, away from the frame's locks (a project's read drawing): the
// publication's object fields taken in, its linked copies matched and every entity's line records made, as the
// publication makes them from the fields as they stood when taken.
struct ReadyDrawing {
    draw::Drawing drawing;
    LineRecordRun lines;
    std::uint32_t openObject = 0, selectedObject = 0;
    std::unordered_set<std::uint32_t> hiddenIds;
    float dashScale = 0;
    bool made = false;  // false: the drawing as given, to be published the usual way

    static constexpr const char* kSyncStep = "matching the linked copies";
    static constexpr const char* kLinesStep = "making the line records";
};

class VrShared {
public:
    VrShared();
    ~VrShared();
    VrShared(const VrShared&) = delete;
    VrShared& operator=(const VrShared&) = delete;

    // --- 1, 3, 14, 15, 21, 29: the persisted display settings ---
#define ZELT_VR_SETTING_TYPE_F32 std::atomic<float>
#define ZELT_VR_SETTING_TYPE_F64 std::atomic<double>
#define ZELT_VR_SETTING_TYPE_I32 std::atomic<std::int32_t>
#define ZELT_VR_SETTING_TYPE_FLAG std::atomic<std::uint8_t>
#define ZELT_VR_SETTING_TYPE_RGB std::atomic<std::uint32_t>
#define ZELT_VR_SETTING_TYPE_F32X4 AtomicF32x4
#define ZELT_VR_SETTING_INIT_F32(d) {float(d)}
#define ZELT_VR_SETTING_INIT_F64(d) {double(d)}
#define ZELT_VR_SETTING_INIT_I32(d) {std::int32_t(d)}
#define ZELT_VR_SETTING_INIT_FLAG(d) {std::uint8_t(d)}
#define ZELT_VR_SETTING_INIT_RGB(d) {std::uint32_t(d)}
#define ZELT_VR_SETTING_INIT_F32X4(d) = AtomicF32x4 d
#define ZELT_VR_SETTING_MEMBER(key, type, def) ZELT_VR_SETTING_TYPE_##type key ZELT_VR_SETTING_INIT_##type(def);
    ZELT_VR_SETTINGS(ZELT_VR_SETTING_MEMBER)
#undef ZELT_VR_SETTING_MEMBER

    // --- 2: gradients and the sky ---
    std::mutex rampMutex;
    std::vector<GradientPreset> gradientPresets;
    std::vector<ColourStop> skyStops;

    // --- 3: the VR session's flags ---
    std::atomic<std::uint8_t> vrStopRequested{0}, vrRunning{0}, vrEnded{0};
    std::atomic<std::int32_t> vrSessionState{0};  // the last OpenXR session state the session received
    // The project's length unit: that of the first cloud that states a coordinate system, set by the cloud list
    // as clouds come and go (unstated without one). Geometry never changes with it.
    std::atomic<LengthUnit> lengthUnit{LengthUnit::unstated};

    // --- the simulated headset, driven by the desktop's "Virtual VR drive" (read only while one runs) ---
    std::atomic<std::int32_t> virtualViewWidth{1024}, virtualViewHeight{1024}, virtualRefreshHz{72};
    std::array<std::atomic<float>, 3> virtualHeadPos{0.0f, 1.7f, 0.0f};
    std::atomic<float> virtualHeadYaw{0}, virtualHeadPitch{0}, virtualAimYaw{0}, virtualAimPitch{-20};
    std::array<std::atomic<float>, 2> virtualLeftStick{0.0f, 0.0f}, virtualRightStick{0.0f, 0.0f};
    std::atomic<float> virtualTriggerLeft{0}, virtualTriggerRight{0}, virtualGripLeft{0}, virtualGripRight{0};
    std::atomic<std::uint8_t> virtualMenu{0}, virtualStickClickLeft{0}, virtualStickClickRight{0},
        virtualFaceALeft{0}, virtualFaceARight{0}, virtualFaceBLeft{0}, virtualFaceBRight{0};

    // --- 4: the VR mirror image ---
    std::mutex mirrorMutex;
    std::vector<std::uint8_t> mirrorPixels;
    std::int32_t mirrorWidth = 0, mirrorHeight = 0;
    std::uint64_t mirrorSerial = 0;
    // Written by the mirror panel: the width it is drawn at. How often the session copies the mirror is the saved
    // setting `mirrorHz`, which the panel's rate slider writes.
    std::atomic<std::int32_t> mirrorRequestWidth{1024};

    // --- 5-9: the drawing and its published line list ---
    std::mutex stateMutex;
    std::vector<LineRecord> lines;
    std::atomic<std::uint64_t> lineGeneration{0};
    draw::Drawing drawing;
    std::vector<std::uint32_t> lineEntityIds;
    LineRun lastLineRun;  // what the last publication changed in `lines`
    // The runs of the last few publications, each at its `fromGeneration` modulo their count (one that made every
    // record anew leaves kNone there), for a reader that looks at the lines less often than they are published.
    std::array<LineRun, 8> recentLineRuns;
    std::uint64_t drawingGeneration = 0;
    std::unordered_set<std::uint32_t> usedPointCache;
    std::int64_t usedPointCacheKeys[3] = {-1, -1, -1};
    std::vector<std::uint32_t> standalonePointCache, noteEntityCache, filledOutlineCache;
    std::int64_t standalonePointCacheKeys[3] = {-1, -1, -1}, noteEntityCacheKeys[3] = {-1, -1, -1};
    std::int64_t filledOutlineCacheKeys[3] = {-1, -1, -1};
    std::uint64_t placeListWalks = 0;  // how often those lists were found by a walk over every record
    std::int64_t faceSyncDrawingGeneration = -1;  // under the faces lock: the drawing and faces last linked
    std::int64_t faceSyncFacesRevision = -1;
    std::uint64_t faceRelinkDistanceTests = 0;  // under the faces lock: distances measured placing faces' corners
    SegmentCache segmentCache;
    std::atomic<std::int32_t> openObjectId{0};
    std::vector<std::uint32_t> notShownObjects;
    std::atomic<std::int32_t> selectedObjectId{0};
    std::unordered_set<std::uint32_t> hiddenIds;
    bool showContext = false;
    bool contextFlag2 = true;
    std::vector<LineRecord> contextLines;

    // --- 10, 11: faces and 3D surfaces ---
    std::mutex facesMutex;
    std::vector<Face> faces;
    std::atomic<std::uint64_t> facesRevision{0};
    // The faces as a frozen list: the last one handed out (or adopted) while the faces still equal it and
    // someone still holds it, else a new copy. Undo steps keep these, so consecutive steps share the list
    // between them. Caller holds the faces mutex.
    SharedFaces snapshotFacesLocked();
    // The faces have just been set equal to `list`. Caller holds the faces mutex.
    void adoptFacesSnapshotLocked(SharedFaces list) { facesSnapshot_ = std::move(list); }
    // The faces as a plain copy made a slice at a time, at most `count` faces a call, while they stay at the
    // revision and storage the first slice was copied at (else it starts again): the copy, the caller's own, once
    // the last slice is in; null before. A list of a million faces is copied over a few frames instead of holding
    // one. Caller holds the faces mutex.
    std::shared_ptr<std::vector<Face>> copyFacesInSlicesLocked(std::size_t count);
    // Faces copied for the snapshots above (a frozen list made, a slice copied): what a frame spends on them.
    std::uint64_t facesCopiedForSnapshots = 0;
    std::mutex surfacesMutex;
    std::vector<Surface3d> surfaces;
    std::atomic<std::uint64_t> surfacesRevision{0};

    // --- 12: surfaces as render meshes for the VR session ---
    std::mutex surfaceMeshMutex;
    std::vector<std::uint8_t> surfaceMeshVertices;  // 16-byte vertex records
    std::vector<std::array<std::uint32_t, 3>> surfaceMeshTriangles;
    std::vector<std::uint8_t> surfaceMeshLineVertices;
    std::atomic<std::uint64_t> surfaceMeshRevision{0};
    // The surfaces' outline, wireframe and contour lines (end pairs grouped by width, ascending) and their
    // vertices for the headset, published by the desktop while a session runs (surfaceDisplayGeneration bumped
    // after each publication).
    std::mutex surfaceDisplayMutex;
    std::vector<SurfaceVertex> surfaceLineVertices;
    std::vector<SurfaceLineRange> surfaceLineRanges;
    std::vector<SurfaceVertex> surfacePointVertices;
    std::atomic<std::int64_t> surfaceDisplayGeneration{0};
    std::atomic<std::uint8_t> virtualVr{0};  // the next session runs against the simulated headset

    // --- 13: the VR runtime ---
    std::mutex vrInfoMutex;
    std::string vrRuntimeName, vrSystemName;
    std::array<std::string, 2> vrHandProfiles;  // left, right: the interaction profile bound to each hand
    std::atomic<std::int32_t> vrControllerKind{0};  // the controller family the session found, 0 unknown
    // The frame figures of a running session (milliseconds), read by the desktop's status strip.
    std::atomic<float> vrDisplayPeriodMs{11.1f};
    std::atomic<float> vrFrameMsEma{0}, vrWaitMsEma{0}, vrRecordMsEma{0}, vrGpuMsEma{0}, vrFrameMsPeak{0};
    std::atomic<std::uint64_t> vrFrameCount{0};
    std::atomic<std::uint8_t> vrPositionTracked{1};
    std::atomic<std::int32_t> vrTrackingDropouts{0};
    std::atomic<float> vrUntrackedPercent{0}, vrLastDropoutSec{0};
    // The session's poses for the desktop view (column-major, tracking space) and its eye's field of view.
    std::mutex vrPoseMutex;
    glm::mat4 vrStageFromCloud{1.0f}, vrHeadPose{1.0f}, vrLeftHandPose{1.0f}, vrRightHandPose{1.0f};
    std::array<float, 4> vrEyeFov{};  // angle left, right, up, down
    std::uint8_t vrPosesValid = 0, vrLeftValid = 0, vrRightValid = 0;
    std::atomic<std::uint8_t> vrPlanePublished{0};
    // The VR mirror window's keyboard and mouse navigation, written by the desktop while it holds the mouse.
    std::atomic<std::uint8_t> mirrorNavOn{0};
    std::atomic<float> mirrorNavForward{0}, mirrorNavRight{0}, mirrorNavUp{0}, mirrorNavSpeed{1.0f},
        mirrorNavYaw{0}, mirrorNavPitch{0};
    // The Edge Finder's figures of the running session: -1 no projected points.
    std::atomic<std::int32_t> edgeProjectedCount{-1}, edgePreviewCount{0};
    // The Edge Finder's other requests, served by the session like `autoEdgeRequests`: one step (`betaStep`),
    // committing the preview and clearing both lists.
    std::atomic<std::uint64_t> edgeStepRequests{0}, edgeCommitRequests{0}, edgeClearRequests{0};
    std::string vrLogPath;  // "vr_runtime.txt" beside the executable, set before the first session
    // The headset text atlas's TrueType fonts; empty: the system font paths. Set before a session starts.
    std::string vrTextFontPath, vrSymbolFontPath;
    // Raised by the desktop; the session levels the view about the head once per change.
    std::atomic<std::uint64_t> recenterRequests{0};
    // The session's own work plane is on; the desktop's "Work plane" tick box asks it to switch.
    std::atomic<std::uint8_t> vrPlaneFromView{0};
    std::atomic<std::uint64_t> planToggleRequests{0};
    std::atomic<std::int32_t> vrPlacedPointCount{0};  // points the current VR drawing tool has placed
    // The construction guides shared with the desktop's list: the session appends, the desktop takes what was
    // appended since it last published (guidesPublished entries) and publishes its own list back.
    std::mutex guideMutex;
    std::vector<GuideRecord> guides;
    std::size_t guidesPublished = 0;
    // The desktop's mesh edit mode is on (the session's left grip opens the EDIT ring then).
    std::atomic<std::uint8_t> vrEditMode{0};
    // Requests of the session's rings that the desktop serves: the automatic Edge Finder, the mesh edit mode
    // and a chosen EDIT ring entry (0..7).
    std::atomic<std::uint64_t> autoEdgeRequests{0}, editModeRequests{0}, editRadialRequests{0};
    std::atomic<std::int32_t> editRadialChoice{0};
    // The hand menu's guide requests the desktop serves: cast from the selected lines in `guideCastMode`, clear.
    std::atomic<std::uint64_t> guideCastRequests{0}, clearGuidesRequests{0};
    // The hand menu's saved-plane rows, queued: each press is served once, and only while its index still
    // names the plane the row showed.
    std::mutex savedPlaneRequestMutex;
    std::vector<SavedPlaneRequest> savedPlaneRequests;
    // An edit operation (the numbers of draw::EditOp, 5 deselect, 9 select every line) on the lines selected
    // in the headset, served by the session, with its parameters.
    std::atomic<std::uint64_t> lineEditRequests{0};
    std::atomic<std::int32_t> lineEditOp{0}, lineEditCount{3}, lineEditParam{0};
    std::array<std::atomic<float>, 3> lineEditOffset{0.5f, 0.0f, 0.0f};
    std::atomic<float> lineEditDistance{0.2f};
    // The rest of the mesh edit mode's channel. The session sets vrLive on every frame it renders and clears it
    // when it stops, and rewrites vrEditInput each frame; the desktop stores its select mode and what a pull does
    // to faces (0 extrudes, 1 moves), and hands back markers and a message, each raising its serial while
    // editChannelMutex (taken alone) is held.
    std::atomic<std::uint8_t> vrLive{0};
    std::atomic<std::int32_t> editSelectMode{0}, pullMoves{0};
    std::mutex editChannelMutex;
    VrEditInput vrEditInput;
    std::vector<EditMarkerPoint> editMarkerPoints;
    std::vector<EditMarkerLine> editMarkerLines;
    std::atomic<std::uint64_t> editMarkerSerial{0};
    std::string vrMessage;
    std::atomic<std::uint64_t> vrMessageSerial{0};
    // The work-plane resets the VR session has seen; kept for the program's run, not per session.
    std::uint64_t vrSeenPlaneResets = 0;

    // --- 14: the absolute desktop camera position is set ---
    std::atomic<std::uint8_t> specCamAbsSet{0};

    // --- 15: the VR session's undo and redo requests ---
    std::atomic<std::uint64_t> vrUndoRequests{0}, vrRedoRequests{0};
    std::atomic<std::int32_t> vrSelectedLineCount{0};

    // --- 16-19: navigation, work planes, section planes and the VR session's requests ---
    std::mutex navigationMutex;
    std::array<float, 16> navigation{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    float navigationScale = 1.0f;
    std::array<float, 16> navigation2{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    float navigationScale2 = 1.0f;
    // A navigation the VR session is asked to take (a loaded project's view), and its request counter.
    std::array<float, 16> navigationRequest{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    float navigationRequestScale = 1.0f;
    std::atomic<std::uint64_t> navigationRequestCounter{0};
    std::atomic<float> cloudScale{1.0f};  // headset metres per cloud metre
    std::mutex workPlaneMutex;
    std::array<std::array<float, 16>, 4> workPlaneFrames{};
    // The current work plane (under the work-plane mutex), its on flag, and the counters raised for the VR
    // session when it is set or cleared while a session runs.
    std::array<float, 3> workPlaneNormal{0, 0, 1}, workPlaneOrigin{0, 0, 0};
    float workPlaneRoll = 0.0f;
    std::atomic<std::uint8_t> workPlaneOn{0};
    std::atomic<std::uint64_t> vrWorkPlaneSetCounter{0}, vrWorkPlaneClearedCounter{0};
    // Raised whenever the current plane is set by a tool (the frame loop copies it into the active saved plane),
    // and by a tool that wants that copy to become a new saved plane instead.
    std::atomic<std::uint8_t> workPlaneEdited{0}, newSavedPlaneRequested{0};
    std::mutex workPlanesMutex;
    std::vector<WorkPlane> workPlanes;
    std::int32_t activePlane = -1;
    std::mutex sectionPlanesMutex;
    std::vector<SectionPlane> sectionPlanes;
    std::atomic<std::uint64_t> reqClearSectionPlanes{0}, reqWorkPlaneFromLines{0},
        reqCreateFace{0}, reqActivatePlane{0}, reqDeletePlane{0};
    std::atomic<std::int32_t> reqActivatePlaneIndex{-1}, reqDeletePlaneIndex{-1};

    // --- 22, 23: cloud point edits and the point selection ---
    std::atomic<std::uint64_t> pointsGeneration{0};
    // The point array of the clouds the desktop shows and the VR session reads on its own thread: a desktop edit
    // holds it exclusively while it writes points (`lockPointsForEdit`), the session holds it shared while it
    // reads them. Taken after pointSelectionMutex when both are held, never while holding dirtyPointsMutex.
    std::shared_mutex cloudPointsMutex;
    // Moved on by `lockPointsForEdit` once it holds the lock: a reader that copies the points in pieces, each
    // under the shared lock, sees whether an edit came between two of them.
    std::atomic<std::uint64_t> cloudPointsWrites{0};
    std::mutex dirtyPointsMutex;
    std::vector<std::uint32_t> dirtyPoints;
    bool wholeCloudDirty = false;
    std::mutex pointSelectionMutex;
    std::vector<std::uint8_t> pointSelectionMask;
    std::uint64_t selectionGeneration = 0;
    std::int32_t selectedPointCount = 0;
    std::array<std::atomic<std::uint8_t>, 256> classLocks{};
    std::atomic<std::int32_t> lockedClassCount{0};
    std::array<std::atomic<double>, 3> globalShift{};  // the project's own shift
    std::atomic<std::uint8_t> globalShiftSet{0};
    // The shift in force (the project's own, else the first shifted cloud's), published by the desktop every
    // frame for readers that do not know the cloud list.
    std::array<std::atomic<double>, 3> publishedShift{};
    std::atomic<std::uint8_t> publishedShiftSet{0};
    std::atomic<std::uint64_t> reqDeleteSelectedPoints{0};
    // Never held together with pointSelectionMutex.
    std::mutex regionBoxMutex;
    SharedRegionBox regionBox;
    SharedRegionBox regionBoxCopy();
    void publishRegionBox(const SharedRegionBox& box);

    // --- 24: contours ---
    std::mutex contoursMutex;
    std::shared_ptr<const ContourLines> contours;
    std::atomic<std::uint64_t> contoursGeneration{0};

    // --- 26, 27: the class table ---
    std::mutex classMutex;
    std::array<std::string, 256> classNames;
    std::array<std::array<std::uint8_t, 3>, 256> classColours{};
    std::array<std::uint8_t, 256> classFlags{};
    std::int32_t classRevision = 0;
    // What the VR session shows of the desktop's class colouring: on/off, the legend's classes and the table.
    std::atomic<std::uint8_t> classColouringOn{0};
    std::vector<std::uint8_t> classLegend;
    std::array<std::uint8_t, 768> classLegendColours{};
    std::atomic<std::int32_t> reqClassCounter{0}, reqClass{-1};

    // --- 28: the line selection and the edit counter ---
    std::mutex editMutex;
    std::vector<std::int32_t> selectedLines;
    std::atomic<std::uint64_t> editCounter{0};
    std::vector<std::int32_t> vrPickLines;
    std::atomic<std::uint64_t> vrPickCounter{0};
    std::vector<std::uint32_t> selectedPointIds;  // drawing points selected on the desktop (under editMutex)
    std::atomic<std::uint64_t> selectedPointsGeneration{0};  // raised whenever selectedPointIds changes
    // Line records other threads hand to the VR session to be added to the drawing (it commits them).
    std::mutex lineQueueMutex;
    std::vector<LineRecord> lineQueue;
    std::atomic<std::uint64_t> lineQueueCounter{0};

    // --- 30, 31: VR edit records and bookmarks ---
    std::mutex vrEditMutex;
    std::vector<VrEditRecord> vrEdits;
    std::mutex bookmarksMutex;
    std::vector<Bookmark> bookmarks;
    std::uint64_t bookmarkCount = 0;
    std::atomic<std::uint64_t> bookmarksRevision{0};
    std::int32_t currentBookmark = -1;

    // --- 32-34: layers, dimensions, control points ---
    std::mutex layersMutex;
    std::vector<Layer> layers;
    std::uint64_t layerRevision = 0;
    std::mutex dimensionsMutex;
    std::vector<Dimension> dimensions;
    DimStyle dimStyle;
    std::uint64_t dimensionRevision = 0;
    std::mutex controlPointsMutex;
    std::vector<ControlPoint> controlPoints;
    std::atomic<std::uint64_t> controlPointsRevision{0};

    // --- 35: controller buttons (actions on tap and on hold, per button) ---
    std::array<std::atomic<std::int32_t>, 12> buttonTap{}, buttonHold{};

    // --- 36: previews the desktop tools post for the VR session ---
    std::atomic<std::uint8_t> vrPreview{0};
    std::mutex previewMutex;
    std::vector<PreviewPoint> previewPoints;
    std::vector<PreviewSegment> previewSegments;
    std::string previewMessage;
    std::uint64_t previewRevision = 0, previewMessageRevision = 0;

    // --- 37: the status line ---
    std::mutex statusMutex;
    std::string status;

    // --- 38: the VR session thread (UI thread only) ---
    std::thread vrSessionThread;
    std::shared_ptr<const LoadedOctree> vrCloud;

    // --- operations ---
    // The session's life (UI thread). startVr does nothing while a session thread exists; it runs one session
    // of the cloud on a thread of its own. requestVrStop returns at once; stopVr waits for the thread;
    // joinVrIfEnded reaps a thread whose session has finished (once a frame).
    void startVr(std::shared_ptr<const LoadedOctree> cloud, float initialSize, float pointSize);
    void requestVrStop();
    void stopVr();
    void joinVrIfEnded();
    void setStatus(const std::string& text);
    std::string statusText();
    // The words of every length the texts and fields show, in the project's unit (lengthUnit).
    LengthText lengthText() const { return {lengthUnit.load()}; }
    // A shared immutable copy of the drawing; the same copy again while the drawing has not changed, so undo
    // steps of consecutive edits share their snapshots.
    std::shared_ptr<const draw::Drawing> snapshotDrawing();
    // The same, for a caller that holds the state mutex: an edit's "before" taken under its own locks, after the
    // headset's line edits were folded in, so neither a rollback nor an undo of that edit can drop them.
    std::shared_ptr<const draw::Drawing> snapshotDrawingLocked();
    // Makes the snapshot above a slice at a time, at most `records` points and entities a call, while the drawing
    // stays at the generation the first slice was copied at (else it starts again): true once it is at hand, when
    // snapshotDrawingLocked hands it out without a copy. A drawing of a million records is copied over a few
    // frames instead of holding one. Caller holds the state mutex.
    bool snapshotDrawingInSlicesLocked(std::size_t records);
    // The snapshot as a drawing that may be changed in place, when it is the one the last call above made
    // (made as a changeable object); null otherwise. The undo history keeps it as its whole drawing. Caller holds
    // the state mutex.
    std::shared_ptr<draw::Drawing> ownSnapshotLocked(const std::shared_ptr<const draw::Drawing>& snapshot) const;
    // Hands out `snapshot` as the drawing's snapshot from now on: it equals the drawing as it is. Caller holds
    // the state mutex.
    void adoptSnapshotLocked(const std::shared_ptr<const draw::Drawing>& snapshot);
    // What the drawing differs by from `from`, when the last publication compared the two and nothing changed
    // since; else null. Caller holds the state mutex.
    std::shared_ptr<const draw::DrawingDelta> lastChangeSinceLocked(const draw::Drawing* from) const;
    // The snapshot handed out now when the line records were made from it (so it equals the drawing), else null.
    // Caller holds the state mutex.
    std::shared_ptr<const draw::Drawing> publishedSnapshotLocked() const;
    // Whether the snapshot handed out now is this one. Caller holds the state mutex.
    bool isSnapshotLocked(const draw::Drawing* snapshot) const { return snapshot && lastSnapshot_.get() == snapshot; }
    // Puts a snapshot back as the drawing (republished, selection kept by entity ids); no undo step.
    void replaceDrawing(const std::shared_ptr<const draw::Drawing>& snapshot);
    // The same, for a caller that holds the edit and state mutexes. `change`, when given, takes the drawing as it
    // is to the snapshot: it is applied instead of a comparison, and only its entities are drawn again.
    void replaceDrawingLocked(const std::shared_ptr<const draw::Drawing>& snapshot,
                              const draw::DrawingDelta* change = nullptr);
    // A drawing made elsewhere from the drawing as it is now put in as one edit (no undo step): `whole` (its linked
    // copies matched), equal to `snapshot` (null when no copy was made), becomes the drawing and receives the one it
    // was; `change` is what they differ by. Only the entities it brings are drawn, from `ahead` when it holds their
    // line records (or every entity's) made from `whole`. The caller has made sure the drawing and its line records
    // are what `whole` was made from. `weld`, when given, is the weld index of `whole`'s points, made with it: it
    // stands in for entering every point the change brings. Caller holds the edit and state mutexes.
    void putMadeDrawingLocked(const std::shared_ptr<const draw::Drawing>& snapshot, draw::Drawing& whole,
                              const draw::DrawingDelta& change, LineRecordRun* ahead = nullptr,
                              std::unique_ptr<draw::PointWeldIndex> weld = nullptr);
    // The publication's own work on `whole`, a drawing that is to replace the drawing, on the calling thread: the
    // state mutex is held only to read the object fields. `step`, when given, is called before each step.
    ReadyDrawing makeDrawingReady(draw::Drawing whole, const std::function<void(const char* step)>& step = {});
    // The ready drawing becomes the drawing, its line records taken as made; it receives the drawing it replaces.
    // When the object fields or the dash scale changed since it was made ready, it is published here as any
    // replaced drawing is. True when taken as made. Caller holds the state mutex.
    bool putReadyDrawingLocked(ReadyDrawing& ready);
    std::vector<LayerInfo> copyLayers();
    std::vector<Dimension> copyDimensions();
    bool isLayerLocked(std::string_view name);
    std::string lockedObjectMessage(std::uint32_t objectId);
    void setSelectedObject(std::uint32_t objectId);
    // Caller holds the state mutex.
    std::unordered_set<std::uint32_t> usedPointIds() const;
    const std::unordered_set<std::uint32_t>& refreshUsedPoints();
    // Under the state lock: where in the drawing's lists its standalone Points and its entities that carry a note
    // (Text, MText, Leader) stand, looked for again only once the drawing was published anew, so that what the
    // view draws over its image every frame does not walk every record of a big drawing.
    const std::vector<std::uint32_t>& standalonePointIndices();
    const std::vector<std::uint32_t>& noteEntityIndices();
    // The same for the entities that are closed and filled or hatched (Drawing::filledOutlines' places).
    const std::vector<std::uint32_t>& filledOutlineIndices();

    // The edit transaction: the only way the drawing changes. The edit returns whether it changed the drawing.
    // `before`, when given, receives the drawing as the edit found it (for the caller's undo step). An edit that
    // writes only through the drawing's creating and find methods says so with `writes`: its log then stands in
    // for comparing the drawing before and after, and its welds read a standing index of the points.
    template <class Edit>
    bool editDrawing(Edit&& edit, std::shared_ptr<const draw::Drawing>* before = nullptr,
                     DrawingWrites writes = DrawingWrites::Any);
    // Caller holds the state mutex.
    bool absorbLineEdits();
    void publishDrawing();
    // Caller holds the edit mutex (and the state mutex).
    std::vector<std::uint32_t> selectedEntityIds() const;
    void selectEntities(const std::vector<std::uint32_t>& entityIds);
    // Locks or unlocks an object as one transaction; *changed tells whether it existed.
    void setObjectLocked(std::uint32_t objectId, bool lockedNow, bool* changed);

    // Line selection (caller holds the state mutex; for the shared selection also the edit mutex).
    std::vector<std::int32_t> linesOfSameEntity(std::int32_t line) const;
    std::uint32_t objectOfLine(std::int32_t line) const;
    std::vector<std::int32_t> linesInObject(std::uint32_t objectId) const;
    std::vector<std::int32_t> linesOfClickTarget(std::int32_t line) const;
    bool toggleClickSelection(std::vector<std::int32_t>& selection, std::int32_t line) const;
    bool expandLineSelection(std::vector<std::int32_t>& selection) const;
    void syncSelection();

    // Replaces the project's contours (empty to clear); the generation moves after the lock is released.
    void setContourLines(std::shared_ptr<const ContourLines> lines);

    // Associative dimensions and automatic breaks, once a frame.
    void refreshDimensionGeometry();

    // Faces that follow drawing points.
    void syncFacesToPoints();
    // Moves face vertices lying on moved points, then lets the 3D surfaces follow (surfacesFollowMoves);
    // `before`, when given, receives the face list as it was, taken under the same hold of the face lock as the
    // move (so an undo step built from it holds no other change). True when faces or surfaces moved.
    bool followPointMoves(const std::vector<glm::dvec3>& from, const std::vector<glm::dvec3>& to,
                          std::vector<Face>* before = nullptr);
    // Bound by the desktop's surface part: surfaces whose stored lines end on moved points follow them (true
    // when one changed). Called with no lock held.
    std::function<bool(const std::vector<glm::dvec3>&, const std::vector<glm::dvec3>&)> surfacesFollowMoves;

private:
    // The publication; `pointAt`, when given, is a lookup over the drawing's points that still holds unless the
    // linked-copy synchronisation moves points. `previous`, when given, is the drawing the line records were last
    // made from: only the entities that differ from it are drawn again, when nothing else differs.
    // `madeReady`: the drawing took its object fields and had its linked copies matched where it was made ready,
    // and `ahead` holds every entity's records.
    void publishDrawingWith(const draw::FlatLookup<draw::DrawPoint>* pointAt, const draw::Drawing* previous = nullptr,
                            const draw::DrawingDelta* known = nullptr, LineRecordRun* ahead = nullptr,
                            bool madeReady = false);
    // Where each entity's line records begin (one more entry: the end), as the last publication made them.
    std::vector<std::uint32_t> lineStarts_;
    float linesDashScale_ = -1.0f;
    bool publishedWithoutObjects_ = false;  // the last publication's drawing had nothing object-related
    // What the last publication found changed since `lastChangeFrom_` (null when it did not compare).
    std::shared_ptr<const draw::DrawingDelta> lastChange_;
    const draw::Drawing* lastChangeFrom_ = nullptr;
    std::shared_ptr<const draw::Drawing> lastSnapshot_;
    std::weak_ptr<const FaceList> facesSnapshot_;
    const draw::Drawing* lastSnapshotMade_ = nullptr;  // the last snapshot made here (a changeable object)
    std::int64_t dimRefreshLineGeneration_ = -1;
    std::int64_t dimRefreshRevision_ = -1;
    std::uint64_t lastSnapshotGeneration_ = ~std::uint64_t(0);
    // The snapshot being copied a slice at a time, and the generation it is copied at.
    std::shared_ptr<draw::Drawing> slicedSnapshot_;
    std::uint64_t slicedSnapshotGeneration_ = ~std::uint64_t(0);
    // The faces being copied a slice at a time, the revision and storage they are copied from.
    std::shared_ptr<std::vector<Face>> slicedFaces_;
    std::uint64_t slicedFacesRevision_ = ~std::uint64_t(0);
    const Face* slicedFacesStorage_ = nullptr;
    bool runTransaction(const std::function<bool(draw::Drawing&, const std::vector<std::uint32_t>&)>& edit,
                        std::shared_ptr<const draw::Drawing>* before = nullptr,
                        DrawingWrites writes = DrawingWrites::Any);
    // The drawing's points by position for the welds of logged edits, as of drawing generation
    // `weldIndexGeneration_` (each publication that knows what changed enters the changed points).
    std::unique_ptr<draw::PointWeldIndex> weldIndex_;
    std::uint64_t weldIndexGeneration_ = ~std::uint64_t(0);
    // The weld index for the drawing as it is now, made again when a publication did not know what changed.
    draw::PointWeldIndex* currentWeldIndex();
    // Enters the points the publication's change wrote (forgets the index when `change` is null).
    void followWeldIndex(const draw::DrawingDelta* change, std::uint64_t publishedGeneration);
};


template <class Edit>
bool VrShared::editDrawing(Edit&& edit, std::shared_ptr<const draw::Drawing>* before, DrawingWrites writes)
{
    if constexpr (std::is_invocable_r_v<bool, Edit&, draw::Drawing&, const std::vector<std::uint32_t>&>)
        return runTransaction(edit, before, writes);
    else
        return runTransaction(
            [&edit](draw::Drawing& d, const std::vector<std::uint32_t>&) { return bool(edit(d)); }, before, writes);
}

}  // namespace zelt
