#pragma once
// The application object: the whole state of the desktop program, held in parts that each own one side of it
// (the cloud list, the project and quit flow, the panel host, the frame loop, the GPU context, the command host,
// the VR bridge, the view windows) beside the objects every part works on and the null objects of subsystems
// not built yet. Built without side effects (no file is read, no window or device made); App::run does start-up,
// the frame loop and shutdown. Members are public on purpose: the parts, the panels and the tests reach them
// directly.
//
// Each part lives in a folder of its own beside this header; each folder's main header says what the part owns and
// which parts it calls. The parts stand in four wings, bottom to top:
//   base    common, gpu
//   work    document, clouds, project, objects, registration, analysis, geofeat, surfaces, meshes, exchange,
//           synth, primitives
//   views   view, drafting, vr
//   chrome  panels, shell, links
// A file of a part includes its own part, the parts of its own wing and those of the wings below; a work part
// reaches the document's state (point edits, class state, the console and the undo stacks) through the document
// face, `document`, and a call up to a higher wing goes through a hook on App (as `onCloudPose`) or on the face.
// This header is the one every part may include: a part reaches another through the App it is handed, and
// includes only the headers of the parts it calls (scripts/check-app-includes.py checks both rules). So that
// including it costs little, it only declares the parts: App holds each one by pointer, made in App's constructor
// in the order of the members below, and names it by a reference, so `app.cloudList.clouds` reads as it would
// for a member held by value.
#include "app/service_slot.h"

#include <glm/vec3.hpp>

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

struct GLFWwindow;
struct ImDrawList;
struct ImVec2;

namespace zelt::gen {
class CloudSample;
struct CloudSampleOutline;
struct CloudSampleInput;
}  // namespace zelt::gen
namespace zelt::ui {
struct FileDialogRequest;
}  // namespace zelt::ui

namespace zelt {

class App;

// App makes each part in its constructor and deletes it in its destructor through these two, instantiated for each
// part beside its header (app/app_owned.h), so that this header needs none of the parts' headers.
struct PartDelete {
    template <class T>
    void operator()(T* part) const;
};
template <class T>
using PartPtr = std::unique_ptr<T, PartDelete>;
template <class T>
PartPtr<T> makePart(App& app);

class AnalysisJobs;
struct AnalysisSettings;
class AssistantLink;
class BetaToolsPanel;
class BuildingTools;
class CadConsole;
class CadLink;
class CadView;
struct CloudFiles;
struct CloudList;
struct CommandHost;
struct ControlPointsPart;
struct DeskPanels;
struct DocumentFace;
struct DrawingPanels;
struct FrameLoop;
struct FullDetailPart;
struct GeoFeaturesPart;
struct GpuContext;
struct GuidedRegistrationPart;
struct HelpWindows;
class Loader;
struct LoadedOctree;
struct MeshEditMode;
class MeshExchange;
struct ObjectEdits;
struct ObjectModifiers;
struct ObjectPanels;
struct PanelHost;
struct PanelsOverlay;
struct PointColouring;
class PhoneLinkPart;
struct PrimitiveCommands;
struct ProjectFlow;
struct RecapExport;
struct RegistrationPart;
class ScanCleanupEngines;
class ScanGridPart;
struct StudioShell;
struct SurfaceDeleteDialog;
struct SurfaceViewFilter;
struct SurfacesPanel;
class SyntheticDataPart;
class TerrainTools;
struct ToolWindows;
class UndoHistory;
class View3dPanel;
struct ViewObjectTools;
struct ViewShell;
struct ViewSurfaces;
struct ViewTools;
class ViewTransformTool;
struct ViewVrPanel;
struct ViewWindows;
struct VrBridge;
class VrShared;
class WaterTools;

class App {
public:
    App();
    ~App();
    App(const App&) = delete;
    App& operator=(const App&) = delete;

    // Start-up, frame loop, shutdown. 0 after a normal exit, 1 when start-up failed.
    int run(const std::vector<std::string>& args);

    // ---- start-up ----
    int startupFailed(const char* stderrLine, const std::string& boxText);
    bool createWindowAndDevice(int& exitCode);
    bool setupUi();
    void readSettingsFiles();  // steps that read settings and set the initial state
    // The shared copies of the project's display and analysis settings into the view and the panels, each held
    // to its range: at start-up and whenever a project has been read.
    void applyViewSettings();
    void takeCommandLine(const std::vector<std::string>& args);
    void bindCallbacks();
    // The last steps before the first turn: the start time, the callbacks, the drafting settings and the
    // command framework's hooks.
    void finishStartup();
    // Forms the settings files' paths in the current settings folder (nothing is read).
    void formSettingsPaths();

    // ---- shutdown ----
    struct ShutdownStep {
        const char* name;
        std::function<void()> run;
    };
    std::vector<ShutdownStep> shutdownSteps();
    int shutdown();

    bool commandRunning() const;

    // The services the higher parts answer for the lower ones (app/service_slot.h): each slot below is
    // listed here as it is made, and run() refuses to start while one is unbound.
    ServiceSlots services;

    // ---- what every part works on, built first ----
    GLFWwindow* window = nullptr;
    PartPtr<Loader> loaderPtr_;
    Loader& loader = *loaderPtr_;
    std::shared_ptr<LoadedOctree> current;
    PartPtr<VrShared> sharedPtr_;
    VrShared& shared = *sharedPtr_;
    PartPtr<ViewShell> viewPtr_;
    ViewShell& view = *viewPtr_;
    // The document's state as the work parts reach it: references into the view, bound right after it is made.
    PartPtr<DocumentFace> documentPtr_;
    DocumentFace& document = *documentPtr_;
    int port = 47820;
    std::array<std::uint8_t, 256> vegetationClasses;
    std::array<std::uint8_t, 256> groundWaterClasses;
    // Hooks bound at start-up (nothing calls them before).
    std::function<void(int, const std::array<double, 16>&, bool)> onCloudPose;
    std::function<int(int)> onRefreshPointFilters;
    std::function<void(const std::string&)> onGuidedLog;
    // The panel host's services the lower wings call, bound by the panel host when it is made: the program's file
    // dialog (done gets the path, or an empty text when the user cancelled), and a panel's shown flag and focus.
    std::function<void(ui::FileDialogRequest, std::function<void(const std::string&)>)> onPickFile;
    std::function<bool(const std::string&)> onPanelShown;
    std::function<void(const std::string&, bool)> onSetPanelShown;
    std::function<void(const std::string&)> onFocusPanel;
    // Whether the desktop side of a VR session runs, bound by the VR bridge when it is made.
    std::function<bool()> onVrRunning;
    // The drawing view the commands pick and select in, bound by the command host when it is made.
    std::function<CadView*()> onCommandView;
    // ---- the views wing's services the work parts call, each bound by its part when it is made ----
    // The command host's: one logical undo (true) or redo (false), false when refused (it has said why); the live
    // CAD link, null without one.
    std::function<bool(bool)> onUndoRedo;
    std::function<CadLink*()> onCadLink;
    // The colouring settings of the panels, which the VR bridge keeps and publishes (app/common/point_colouring.h).
    std::function<PointColouring&()> onPointColouring;
    // What the drawing view shows of the 3D surfaces now (layers, hidden objects, clip slabs).
    std::function<SurfaceViewFilter()> onSurfaceViewFilter;
    // The view windows': the current cloud changed from the slot of that id (0: none), or its points were
    // replaced (a reload), and the other clouds of the list go into the view's draw list.
    std::function<void(std::uint64_t)> onCurrentCloudChanged;
    std::function<void()> onCurrentCloudReplaced;
    std::function<void()> onSyncViewClouds;
    // The view's object tools: the faces whose every edge is a selected line (the list itself), Create Face from
    // the selected lines, the drawing selection emptied, the trim's pending pick (running, and ended without a
    // word), and the last double-click that moved the orbit pivot onto a cloud point (its count, the point
    // cloud-relative).
    std::function<std::vector<std::int32_t>&()> onSelectedFaces;
    std::function<void()> onCreateFace;
    std::function<void()> onClearDrawingSelection;
    std::function<bool()> onTrimRunning;
    std::function<void()> onCancelTrim;
    std::function<std::uint64_t(glm::vec3&)> onPivotPick;
    // The Point cloud edit panel's rows of the view's point tools (object select, auto plane, points inside lines).
    std::function<void()> onDrawPointToolRows;
    // The view's tools: the work plane's axes (0 x, 1 y, 2 the normal; the world's without a live plane), the
    // draw mode (on; switched as its key does; put off without a word), whether a shape tool is armed, a right or
    // a left click a work part took, which the view then leaves alone (no menu, no orbit drag), and the orbit
    // centre marked for a moment after a work part moved it.
    std::function<glm::dvec3(int)> onWorkAxis;
    std::function<bool()> onDrawModeOn;
    std::function<void()> onToggleDrawMode;
    std::function<void()> onDrawModeOff;
    std::function<bool()> onShapeToolArmed;
    std::function<void()> onRightClickTaken;
    std::function<void()> onLeftClickTaken;
    std::function<void()> onMarkOrbitCentre;
    // The shape tools (app/common/shape_tools.h): whether that shape is armed for that target, arming it as a
    // panel button does (the armed tool again puts it away), and the brush's radius in pixels.
    std::function<bool(int, int)> onShapeToolArmedFor;
    std::function<void(int, int)> onArmShapeTool;
    std::function<float&()> onBrushRadius;
    // The 3D surfaces' sculpt: the smooth edit switch and the brush's radius (metres, sized by Ctrl+wheel).
    std::function<bool&()> onSmoothEdit;
    std::function<float()> onSculptRadius;
    // The view's transform tool: a move or a two-point transform runs; a grab move runs; the running move ends
    // (kept or taken back); a grab or extrude starts under the cursor (view pixels), false when refused; the
    // running move held to a normal from where the cursor is; where its centre stands now; its undo snapshot
    // taken again after the moved points changed; and the next number of a repeatable operation.
    std::function<bool()> onTransformBusy;
    std::function<bool()> onGrabMoveRunning;
    std::function<void(bool)> onEndPointMove;
    std::function<bool(bool, float, float)> onBeginGrabOrExtrude;
    std::function<void(const glm::dvec3&, float, float)> onMoveAlongNormal;
    std::function<glm::dvec3()> onMoveCentre;
    std::function<void()> onSyncMoveSnapshot;
    std::function<std::uint64_t()> onTakeOperationNumber;
    // ---- the chrome's services the lower wings call, bound by the chrome parts when they are made ----
    // The panel host: a panel's contents by its window name; whether the file dialog is open and the file type
    // the user chose in it (0 the first); the colour scales written after a change; the panel flags text of
    // projects and layouts, and applying it (placeWindow: the main window may move) or a layout's UI settings.
    std::function<void(const std::string&, std::function<void()>)> onPanelContents;
    std::function<bool()> onFileDialogOpen;
    std::function<int()> onPickedFileType;
    std::function<void()> onSaveChangedScales;
    std::function<std::string()> onPanelFlagsText;
    std::function<void(const std::string&, bool)> onApplyPanelFlags;
    std::function<void(const std::string&)> onApplyLayoutText;
    std::function<bool()> onTaskBarShown;  // the studio skin's task bar is drawn
    // The panel at the dock space's centre, which keeps the keys while it is focused.
    std::function<void(const std::string&)> onCentralPanel;
    // Over the main 3D view, once its picture is drawn: the bars below it (the status strip's height given) and
    // whether the skin and the bars still settle.
    std::function<void(const ImVec2& at, const ImVec2& size, float stripReserve)> onMainViewBars;
    std::function<bool()> onChromeSettling;
    // The tool windows: the view's keyboard commands (the pointer, the image's corner) and the 3D cursor's mark
    // and the statistics over the image.
    std::function<void(const ImVec2& mouse, const ImVec2& imageMin)> onViewCommandKeys;
    std::function<void(ImDrawList*, const ImVec2& imageCorner)> onDrawViewStatistics;
    // The panels overlay: the width floating panels cover left of a right edge near the window's top.
    std::function<float(float)> onOverlayRightMargin;
    // The drawing panels: the object gizmo switch, the object library's save and insert, and the selection
    // grown over the shown lines (0 connected, 1 same layer, 2 same kind; how many are selected then).
    std::function<bool()> onObjectGizmoOn;
    std::function<void(std::uint32_t)> onSaveObjectToLibrary;
    std::function<void()> onInsertObjectFromLibrary;
    std::function<std::size_t(int)> onGrowSelection;
    // The View 3D panel: its normal search radius (0: three times the cloud's spacing) and its points message.
    std::function<float()> onNormalSearchRadius;
    std::function<void(const std::string&)> onPointsMessage;
    // The phone link over the main view's image (its corner and size).
    std::function<void(const ImVec2& at, const ImVec2& size)> onPhoneOverView;
    // The Layers panel: the layer table was restored or rebuilt, which ends what it had under way by row.
    std::function<void()> onLayerTableRebuilt;
    // The frame loop: the turns run so far, whether anything loads, the time of the last idle wait (GLFW s).
    std::function<std::uint64_t()> onFrameCount;
    std::function<bool()> onLoadingNow;
    std::function<double()> onLastIdleWait;
    // The program put the main window's pointer where it is: the window input takes it as no move.
    std::function<void()> onPointerPlaced;
    PartPtr<ScanCleanupEngines> scanCleanupPtr_;
    ScanCleanupEngines& scanCleanup = *scanCleanupPtr_;  // moving-object and foliage detection of the cloud set
    PartPtr<TerrainTools> terrainToolsPtr_;
    TerrainTools& terrainTools = *terrainToolsPtr_;  // the height grid, contours and water level
    PartPtr<AnalysisJobs> analysisJobsPtr_;
    AnalysisJobs& analysisJobs = *analysisJobsPtr_;  // the vegetation classes, the roads and their points
    PartPtr<WaterTools> waterToolsPtr_;
    WaterTools& waterTools = *waterToolsPtr_;      // water detection, the water surface and the water points
    PartPtr<BuildingTools> buildingsPtr_;
    BuildingTools& buildings = *buildingsPtr_;    // the building footprints, roof lines and 3D models
    // Starts an analysis tool by its run-tool name, as its panel button does (a refusal on the status line).
    void startRunTool(const std::string& tool);
    // The room plan from the active work plane laid on a room's floor, drawn as one undo step (the 3D view's
    // context menu); the result or the refusal on the status line.
    void autoRoomPlan();
    // The analysis tools' settings: copied into each job as it starts, saved with the project as "betaPanel".
    PartPtr<AnalysisSettings> analysisSettingsPtr_;
    AnalysisSettings& analysisSettings = *analysisSettingsPtr_;
    std::string analysisSettingsText() const;
    void loadAnalysisSettings(const std::string& text);
    // The settings text as the project keeps it ("betaPanel"), under its own mutex: written before every save
    // and read by the project writer; set by the project landing.
    void storeAnalysisSettings();
    std::mutex analysisSettingsMutex;
    std::string analysisSettingsStored;
    // The shown cloud points in a box where the view draws them, for the tools that fit geometry to the cloud;
    // the last sample is handed out again while a request lies inside its grown box and the hash is unchanged.
    std::shared_ptr<const gen::CloudSample> sampleCloud(const glm::dvec3& lo, const glm::dvec3& hi);
    // What sampleCloud hands out for that box, without the indexing: the kept sample, or the positions to index
    // (for a thread of its own); keepCloudSample then keeps what was made from them.
    gen::CloudSampleInput cloudSampleInput(const glm::dvec3& lo, const glm::dvec3& hi);
    void keepCloudSample(std::shared_ptr<const gen::CloudSample> sample, const gen::CloudSampleInput& madeFrom);
    // What sampleCloud would make for that box, from the clouds' counts and bounds alone.
    gen::CloudSampleOutline outlineCloud(const glm::dvec3& lo, const glm::dvec3& hi);
    // Changes when a cloud is shown or hidden, loads other points, moves or is re-expressed.
    std::uint64_t cloudStateHash();
    bool cloudSampled(int slotIndex);  // loaded, its eye open and its layer shown
    struct KeptCloudSample {
        std::shared_ptr<const gen::CloudSample> sample;
        glm::dvec3 lo{0.0}, hi{0.0};
        std::uint64_t hash = 0;
    } keptCloudSample;
    std::string lastError;   // the last start-up failure text (tests read it)
    bool closeFlag = false;  // the close flag of an App without a window

    // ---- the parts ----
    PartPtr<CloudList> cloudListPtr_;
    CloudList& cloudList = *cloudListPtr_;
    PartPtr<ProjectFlow> projectPtr_;
    ProjectFlow& project = *projectPtr_;
    PartPtr<PanelHost> panelHostPtr_;
    PanelHost& panelHost = *panelHostPtr_;
    PartPtr<BetaToolsPanel> betaToolsPtr_;
    BetaToolsPanel& betaTools = *betaToolsPtr_;   // the Beta tools panel: the analysis tools' settings and start buttons
    PartPtr<FrameLoop> framePtr_;
    FrameLoop& frame = *framePtr_;
    PartPtr<GpuContext> gpuPtr_;
    GpuContext& gpu = *gpuPtr_;
    PartPtr<CommandHost> commandsPtr_;
    CommandHost& commands = *commandsPtr_;
    PartPtr<VrBridge> vrPtr_;
    VrBridge& vr = *vrPtr_;
    PartPtr<ViewWindows> viewWindowsPtr_;
    ViewWindows& viewWindows = *viewWindowsPtr_;
    PartPtr<ViewTools> viewToolsPtr_;
    ViewTools& viewTools = *viewToolsPtr_;
    PartPtr<ViewObjectTools> viewObjectsPtr_;
    ViewObjectTools& viewObjects = *viewObjectsPtr_;
    PartPtr<ObjectEdits> objectEditsPtr_;
    ObjectEdits& objectEdits = *objectEditsPtr_;
    PartPtr<ObjectModifiers> modifiersPtr_;
    ObjectModifiers& modifiers = *modifiersPtr_;  // modifier stacks: the results pump, applying, the Modifiers section
    PartPtr<ObjectPanels> objectPanelsPtr_;
    ObjectPanels& objectPanels = *objectPanelsPtr_;  // the Add and Apply pop-ups and the Outliner
    PartPtr<PrimitiveCommands> primitivesPtr_;
    PrimitiveCommands& primitives = *primitivesPtr_;  // the Add command for primitive meshes
    PartPtr<MeshEditMode> meshEditPtr_;
    MeshEditMode& meshEdit = *meshEditPtr_;
    PartPtr<ViewTransformTool> viewTransformPtr_;
    ViewTransformTool& viewTransform = *viewTransformPtr_;
    PartPtr<PhoneLinkPart> phonePtr_;
    PhoneLinkPart& phone = *phonePtr_;
    PartPtr<AssistantLink> assistantLinkPtr_;
    AssistantLink& assistantLink = *assistantLinkPtr_;
    PartPtr<SyntheticDataPart> syntheticDataPtr_;
    SyntheticDataPart& syntheticData = *syntheticDataPtr_;
    PartPtr<ScanGridPart> scanGridsPtr_;
    ScanGridPart& scanGrids = *scanGridsPtr_;
    PartPtr<GeoFeaturesPart> geoFeaturesPtr_;
    GeoFeaturesPart& geoFeatures = *geoFeaturesPtr_;
    PartPtr<View3dPanel> view3dPtr_;
    View3dPanel& view3d = *view3dPtr_;
    PartPtr<DeskPanels> deskPanelsPtr_;
    DeskPanels& deskPanels = *deskPanelsPtr_;
    PartPtr<CloudFiles> cloudFilesPtr_;
    CloudFiles& cloudFiles = *cloudFilesPtr_;
    PartPtr<RecapExport> recapExportPtr_;
    RecapExport& recapExport = *recapExportPtr_;
    PartPtr<DrawingPanels> drawingPanelsPtr_;
    DrawingPanels& drawingPanels = *drawingPanelsPtr_;
    PartPtr<FullDetailPart> fullDetailPtr_;
    FullDetailPart& fullDetail = *fullDetailPtr_;
    PartPtr<HelpWindows> helpPtr_;
    HelpWindows& help = *helpPtr_;
    PartPtr<ToolWindows> toolWindowsPtr_;
    ToolWindows& toolWindows = *toolWindowsPtr_;
    PartPtr<SurfaceDeleteDialog> surfaceDeletePtr_;
    SurfaceDeleteDialog& surfaceDelete = *surfaceDeletePtr_;
    PartPtr<ViewVrPanel> viewVrPtr_;
    ViewVrPanel& viewVr = *viewVrPtr_;
    PartPtr<StudioShell> studioPtr_;
    StudioShell& studio = *studioPtr_;
    PartPtr<PanelsOverlay> overlayPtr_;
    PanelsOverlay& overlay = *overlayPtr_;
    PartPtr<SurfacesPanel> surfacesPanelPtr_;
    SurfacesPanel& surfacesPanel = *surfacesPanelPtr_;
    PartPtr<MeshExchange> exchangePtr_;
    MeshExchange& exchange = *exchangePtr_;  // mesh export and import, the Blender link
    PartPtr<RegistrationPart> registrationPartPtr_;
    RegistrationPart& registrationPart = *registrationPartPtr_;
    PartPtr<GuidedRegistrationPart> guidedPtr_;
    GuidedRegistrationPart& guided = *guidedPtr_;  // the guided registration (its alignment jobs are registrationPart's)
    PartPtr<ControlPointsPart> controlPointsPartPtr_;
    ControlPointsPart& controlPointsPart = *controlPointsPartPtr_;  // the control points, their markers in the view and their panel
    PartPtr<ViewSurfaces> viewSurfacesPtr_;
    ViewSurfaces& viewSurfaces = *viewSurfacesPtr_;  // last: its workers stop before the parts they read go
};

}  // namespace zelt
