#pragma once
// The application object: the whole state of the desktop program, held in parts that each own one side of it
// (the cloud list, the project and quit flow, the panel host, the frame loop, the GPU context, the command host,
// the VR bridge, the view windows) beside the objects every part works on and the null objects of subsystems
// not built yet. Built without side effects (no file is read, no window or device made); App::run does start-up,
// the frame loop and shutdown. Members are public on purpose: the parts, the panels and the tests reach them
// directly.
//
// Each part lives in a folder of its own beside this header; each folder's main header says what the part owns and
// which parts it calls. The parts stand in four wings, bottom to top, and inside each wing in this order:
//   base    common, gpu
//   work    document, clouds, surfaces, meshes, primitives, synth, objects, exchange, geofeat, analysis,
//           registration, project
//   views   drafting, view, vr
//   chrome  panels, links, shell
// A file of a part includes its own part, the parts below it in its own wing and those of the wings below (the
// includes still against the order inside a wing are listed in scripts/app-includes-against-order.txt); a work part
// reaches the document's state (point edits, class state, the console and the undo stacks) through the document
// face, `document`, and a call up to a higher part goes through a service the higher part answers (an abstract
// class in app/common/, held below in a `ServiceSlot`, bound by that part when it is made).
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
#include <string>
#include <vector>

struct GLFWwindow;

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

class AnalysisPart;
class AssistantLink;
class BetaToolsPanel;
struct CloudFiles;
struct CloudList;
class CloudSampler;
struct CommandHost;
class CommandService;
struct ControlPointsPart;
struct DeskPanels;
struct DocumentFace;
class DrawingPanelService;
struct DrawingPanels;
class FrameClock;
struct FrameLoop;
struct FullDetailPart;
struct GeoFeaturesPart;
struct GpuContext;
struct GuidedRegistrationPart;
struct HelpWindows;
class LayersPanelService;
class Loader;
struct LoadedOctree;
struct MeshEditMode;
class MeshExchange;
class ModifierNotes;
struct ObjectEdits;
struct ObjectModifiers;
struct ObjectPanels;
class ObjectSelectionService;
class ObjectToolService;
class OverlayService;
struct PanelHost;
class PanelService;
struct PanelsOverlay;
class PhoneLinkPart;
class PhoneViewService;
struct PrimitiveCommands;
struct ProjectFlow;
class ProjectService;
struct RecapExport;
struct RegistrationPart;
class ScanGridPart;
struct StudioShell;
struct SurfaceDeleteDialog;
struct SurfacesPanel;
class SurfaceWork;
class SyntheticDataPart;
class ToolWindowService;
struct ToolWindows;
class TransformToolService;
class View3dPanel;
class View3dPanelService;
class ViewCloudService;
struct ViewObjectTools;
struct ViewShell;
struct ViewSurfaces;
struct ViewTools;
class ViewToolService;
class ViewTransformTool;
struct ViewVrPanel;
struct ViewWindows;
struct VrBridge;
class VrSessionService;
class VrShared;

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

    // The services the higher parts answer for the lower ones (app/service_slot.h): each slot below is
    // listed here as it is made, and run() refuses to start while one is unbound.
    ServiceSlots services;

    // ---- what every part works on, built first ----
    GLFWwindow* window = nullptr;
    PartPtr<Loader> loaderPtr_;
    Loader& loader = *loaderPtr_;
    PartPtr<VrShared> sharedPtr_;
    VrShared& shared = *sharedPtr_;
    PartPtr<ViewShell> viewPtr_;
    ViewShell& view = *viewPtr_;
    // The document's state as the work parts reach it: references into the view, bound right after it is made.
    PartPtr<DocumentFace> documentPtr_;
    DocumentFace& document = *documentPtr_;
    int port = 47820;
    // Hooks bound at start-up (nothing calls them before).
    std::function<void(int, const std::array<double, 16>&, bool)> onCloudPose;
    std::function<int(int)> onRefreshPointFilters;
    // ---- the work parts' services the work parts below them call, each bound by its part when it is made ----
    ServiceSlot<ObjectSelectionService> objectSelection{services, "object selection"};  // the object edits
    ServiceSlot<ModifierNotes> modifierNotes{services, "modifier notes"};               // the modifier stacks
    ServiceSlot<SurfaceWork> surfaceWork{services, "surface work"};                     // the surface work
    // ---- the views wing's services the lower parts call, each bound by its part when it is made ----
    ServiceSlot<VrSessionService> vrSession{services, "VR session"};                // the VR bridge
    ServiceSlot<CommandService> commandService{services, "command host"};          // the command host
    ServiceSlot<ViewCloudService> viewCloudService{services, "view windows"};      // the view windows
    ServiceSlot<ObjectToolService> objectToolService{services, "object tools"};    // the view's object tools
    ServiceSlot<ViewToolService> viewToolService{services, "view tools"};          // the view's tools
    ServiceSlot<TransformToolService> transformToolService{services, "transform tool"};  // the view's transform tool
    // ---- the chrome's services the lower wings call, each bound by its part when it is made ----
    ServiceSlot<PanelService> panelService{services, "panel host"};
    ServiceSlot<ToolWindowService> toolWindowService{services, "tool windows"};
    ServiceSlot<OverlayService> overlayService{services, "panels overlay"};
    ServiceSlot<DrawingPanelService> drawingPanelService{services, "drawing panels"};
    ServiceSlot<View3dPanelService> view3dPanelService{services, "View 3D panel"};
    ServiceSlot<LayersPanelService> layersPanelService{services, "Layers panel"};
    ServiceSlot<PhoneViewService> phoneViewService{services, "phone link"};
    ServiceSlot<FrameClock> frameClock{services, "frame clock"};
    // ---- the project's service the work parts below it call, bound by the project flow ----
    ServiceSlot<ProjectService> projectService{services, "project"};
    PartPtr<AnalysisPart> analysisPtr_;
    AnalysisPart& analysis = *analysisPtr_;  // the analysis tools, their settings and their start by name
    std::string lastError;   // the last start-up failure text (tests read it)
    bool closeFlag = false;  // the close flag of an App without a window

    // ---- the parts ----
    PartPtr<CloudList> cloudListPtr_;
    CloudList& cloudList = *cloudListPtr_;
    PartPtr<CloudSampler> cloudSamplerPtr_;
    CloudSampler& cloudSampler = *cloudSamplerPtr_;  // the shown points sampled for the tools that fit to the cloud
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
