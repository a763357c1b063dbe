#pragma once
// The application object: the whole state of the desktop program, held in parts that each own one side of it
// (the cloud list, the project and quit flow, the panel host, the frame loop, the GPU context, the command host,
// the VR bridge, the view windows) beside the objects every part works on and the null objects of subsystems
// not built yet. Built without side effects (no file is read, no window or device made); App::run does start-up,
// the frame loop and shutdown. Members are public on purpose: the parts, the panels and the tests reach them
// directly.
//
// Each part lives in a folder of its own beside this header (shell, clouds, project, view, drafting, panels,
// links, synth, vr, objects, gpu, common, pending); each folder's main header says what the part owns and which
// parts it calls. This header is the one every part may include: a part reaches another through the App it is
// handed, and includes only the headers of the parts it calls (scripts/check-app-includes.py checks it).
#include "app/analysis/analysis_jobs.h"
#include "app/analysis/beta_panel.h"
#include "app/analysis/building_tools.h"
#include "app/analysis/terrain_tools.h"
#include "app/analysis/water_tools.h"
#include "app/clouds/files.h"
#include "app/clouds/list.h"
#include "app/panels/desk_panels.h"
#include "app/drafting/command_host.h"
#include "app/exchange/mesh_exchange.h"
#include "app/panels/drawing_panels.h"
#include "app/clouds/full_detail/part.h"
#include "app/shell/frame_loop.h"
#include "app/panels/help_windows.h"
#include "app/objects/edits.h"
#include "app/objects/modifiers.h"
#include "app/objects/object_panels.h"
#include "app/primitives/add_primitive.h"
#include "app/meshes/edit_mode.h"
#include "app/gpu/gpu_context.h"
#include "app/panels/host.h"
#include "app/panels/overlay.h"
#include "app/links/phone_link.h"
#include "app/links/assistant_link.h"
#include "app/project/flow.h"
#include "app/registration/control_points.h"
#include "app/registration/guided.h"
#include "app/registration/part.h"
#include "app/clouds/recap/export_part.h"
#include "app/clouds/scan_grids.h"
#include "app/geofeat/part.h"
#include "app/panels/studio_shell.h"
#include "app/panels/surface_delete_dialog.h"
#include "app/surfaces/part.h"
#include "app/synth/synthetic_data.h"
#include "app/panels/tool_windows.h"
#include "app/view/tools/object_tools.h"
#include "app/view/shell.h"
#include "app/view/surfaces.h"
#include "app/view/tools.h"
#include "app/view/tools/transform_tool.h"
#include "app/vr/view_vr_panel.h"
#include "app/panels/view3d_panel.h"
#include "app/view/windows.h"
#include "app/vr/bridge.h"
#include "analysis/analysis_settings.h"
#include "analysis/scan_cleanup_engines.h"
#include "cloud/cloud_loader.h"
#include "model/cloud_sample.h"
#include "scene/vr_shared.h"

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

struct GLFWwindow;

namespace zelt {

class App {
public:
    App();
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

    // The command framework and the undo stacks live in the 3D view.
    CadConsole& console() { return view.console; }
    UndoHistory& undoStacks() { return view.history; }
    bool commandRunning() const { return view.console.running != nullptr; }

    // ---- what every part works on, built first ----
    GLFWwindow* window = nullptr;
    Loader loader;
    std::shared_ptr<LoadedOctree> current;
    VrShared shared;
    ViewShell view{*this};
    int port = 47820;
    std::array<std::uint8_t, 256> vegetationClasses;
    std::array<std::uint8_t, 256> groundWaterClasses;
    // Hooks bound at start-up (nothing calls them before).
    std::function<void(int, const std::array<double, 16>&, bool)> onCloudPose;
    std::function<int(int)> onRefreshPointFilters;
    std::function<void(const std::string&)> onGuidedLog;
    ScanCleanupEngines scanCleanup;  // moving-object and foliage detection of the cloud set
    TerrainTools terrainTools{*this};  // the height grid, contours and water level
    AnalysisJobs analysisJobs{*this};  // the vegetation classes, the roads and their points
    WaterTools waterTools{*this};      // water detection, the water surface and the water points
    BuildingTools buildings{*this};    // the building footprints, roof lines and 3D models
    // Starts an analysis tool by its run-tool name, as its panel button does (a refusal on the status line).
    void startRunTool(const std::string& tool);
    // The room plan from the active work plane laid on a room's floor, drawn as one undo step (the 3D view's
    // context menu); the result or the refusal on the status line.
    void autoRoomPlan();
    // The analysis tools' settings: copied into each job as it starts, saved with the project as "betaPanel".
    AnalysisSettings analysisSettings;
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
    CloudList cloudList{*this};
    ProjectFlow project{*this};
    PanelHost panelHost{*this};
    BetaToolsPanel betaTools{*this};   // the Beta tools panel: the analysis tools' settings and start buttons
    FrameLoop frame{*this};
    GpuContext gpu{*this};
    CommandHost commands{*this};
    VrBridge vr{*this};
    ViewWindows viewWindows{*this};
    ViewTools viewTools{*this};
    ViewObjectTools viewObjects{*this};
    ObjectEdits objectEdits{*this};
    ObjectModifiers modifiers{*this};  // modifier stacks: the results pump, applying, the Modifiers section
    ObjectPanels objectPanels{*this};  // the Add and Apply pop-ups and the Outliner
    PrimitiveCommands primitives{*this};  // the Add command for primitive meshes
    MeshEditMode meshEdit{*this};
    ViewTransformTool viewTransform{*this};
    PhoneLinkPart phone{*this};
    AssistantLink assistantLink{*this};
    SyntheticDataPart syntheticData{*this};
    ScanGridPart scanGrids{*this};
    GeoFeaturesPart geoFeatures{*this};
    View3dPanel view3d{*this};
    DeskPanels deskPanels{*this};
    CloudFiles cloudFiles{*this};
    RecapExport recapExport{*this};
    DrawingPanels drawingPanels{*this};
    FullDetailPart fullDetail{*this};
    HelpWindows help{*this};
    ToolWindows toolWindows{*this};
    SurfaceDeleteDialog surfaceDelete{*this};
    ViewVrPanel viewVr{*this};
    StudioShell studio{*this};
    PanelsOverlay overlay{*this};
    SurfacesPanel surfacesPanel{*this};
    MeshExchange exchange{*this};  // mesh export and import, the Blender link
    RegistrationPart registrationPart{*this};
    GuidedRegistrationPart guided{*this};  // the guided registration (its alignment jobs are registrationPart's)
    ControlPointsPart controlPointsPart{*this};  // the control points, their markers in the view and their panel
    ViewSurfaces viewSurfaces{*this};  // last: its workers stop before the parts they read go
};

}  // namespace zelt
