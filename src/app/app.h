#pragma once
// The application object: the whole state of the desktop program. Built without side effects (no file is read,
// no window or device made); App::run does start-up, the frame loop and shutdown. Members are public on purpose:
// the frame loop, the panels and the tests reach them directly, as one plain record.
#include "app/app_cad_view.h"
#include "app/cad_push_debounce.h"
#include "app/cloud_slot.h"
#include "app/frame_pacing.h"
#include "app/frame_time_ring.h"
#include "app/global_keys.h"
#include "app/pending/background_jobs.h"
#include "app/pending/buildings.h"
#include "app/pending/cloud_sets.h"
#include "app/pending/desktop_panels.h"
#include "app/pending/full_detail_regions.h"
#include "app/pending/objects.h"
#include "app/pending/project_files.h"
#include "app/pending/registration.h"
#include "app/pending/remote_links.h"
#include "app/pending/roads_vegetation.h"
#include "app/pending/spectator_view.h"
#include "app/pending/synthetic_data.h"
#include "app/pending/terrain.h"
#include "app/pending/ui_framework.h"
#include "app/pending/vr_session.h"
#include "app/phone_link_part.h"
#include "cad/cad_context.h"
#include "cad/cad_link.h"
#include "cloud/cloud_loader.h"
#include "cloud/las_export.h"
#include "app/shell_text.h"
#include "app/swapchain.h"
#include "scene/vr_shared.h"
#include "ui/dock_space.h"
#include "ui/gui_colours.h"
#include "ui/imgui_vulkan_renderer.h"
#include "ui/ui_fonts.h"
#include "ui/ui_settings_file.h"

#include <array>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <set>
#include <unordered_map>
#include <unordered_set>
#include <vector>

struct GLFWwindow;

namespace zelt {

// Hands assembled export data to the live CAD link; its layers are named with the prefix "ZELTA-".
void pushToCad(CadLink& link, DxfExportData&& data);

// The last seen values of the request counters that the VR session (or the Delete key) raises.
struct RequestsSeen {
    std::uint64_t points = 0;
    std::int32_t classes = 0;
    std::uint64_t sectionPlanes = 0, sectionClear = 0, planeFromLines = 0, face = 0;
    std::uint64_t activatePlane = 0, deletePlane = 0;
};

// Values kept across turns of the frame loop (locals of run in spirit; kept together so each step is a method).
struct FrameLoopState {
    bool pipelineSaved = false;
    std::size_t pipelineInitialSize = 0;
    double startTime = 0;        // GLFW seconds at the end of start-up
    double lastInputTime = 0;
    double startMonotonic = 0;   // for the 8-second rule of showing the window
    double frameStart = -1;
    bool queueStarted = false;
    std::uint64_t undoSeen = 0, redoSeen = 0;
    bool countersSeen = false;
    bool windowShown = false;
    int shownCheckTurns = 0;
    bool vrWasRunning = false;
    KeySequence sequence;
    bool pictureUp = false;
    int pictureFrame = -1;
    std::uint64_t frameCount = 0;
    bool firstPresentReported = false;
    bool firstUiFrame = true;
    RequestsSeen requests;
};

class App {
public:
    App();
    App(const App&) = delete;
    App& operator=(const App&) = delete;

    // Start-up, frame loop, shutdown. 0 after a normal exit, 1 when start-up failed.
    int run(const std::vector<std::string>& args);

    // ---- start-up (app_startup.cpp) ----
    int startupFailed(const char* stderrLine, const std::string& boxText);
    bool createWindowAndDevice(int& exitCode);
    bool setupUi();
    void readSettingsFiles();                      // steps that read settings and set the initial state
    void setInitialProject(int day, int month, int year);
    void takeCommandLine(const std::vector<std::string>& args);
    void bindCallbacks();
    // The last steps before the first turn: the start time, the callbacks, the drafting settings and the
    // command framework's hooks.
    void finishStartup();

    // ---- frame loop (app_frame.cpp) ----
    void frameTurn();
    // Keeps this turn's start and records the time since the previous turn's start (none at the first turn).
    void recordFrameInterval();
    PacingInput pacingInput(double now) const;
    bool hardBusy() const;
    bool softBusy() const;
    bool animating() const;
    bool loadingNow() const;
    void absorbVrChanges();
    void landLoadedCloud();
    void startQueuedOpen();
    // Starts the load job for one cloud with the load settings below (ignored while a load runs).
    void loadCloud(const std::string& path);
    std::uint64_t largestVramHeapBytes() const;

    // ---- the cloud list (app_clouds.cpp) ----
    // Takes a finished load into the list: a reload of the slot it was started for, else a new slot.
    void addLoadedCloud(std::shared_ptr<LoadedOctree> cloud, const std::string& path);
    // Loads the slot's file again into the same slot (same id), handing the load what it may take over.
    void reloadCloudSlot(int index);
    void selectCloud(int index);
    int slotIndexForId(std::uint64_t id) const;
    // Every slot holding a cloud, in list order: what the 3D view draws.
    std::vector<DrawnCloud> drawnClouds();
    std::uint64_t loadedPointTotal() const;
    int loadedCloudCount() const;
    // "Opened NAME -- N clouds, X.X M points" once the queued clouds have landed.
    void reportOpenedClouds();
    std::uint64_t nextCloudId = 1;
    std::string currentCloudPath;
    std::string farCloudWarning;
    std::uint64_t loadTargetSlotId = 0;  // the slot the running load reloads; 0 for a new slot
    bool announceOpened = false;
    std::string lastLandedName;
    std::string lastLoadOutcome;
    bool lastLoadInPart = false;
    // Frames the loop turned while a load job ran, and the longest time between two of them: a load that
    // blocked the UI thread shows as a long gap. Written to stderr when the load lands.
    struct LoadFrameGaps {
        double start = -1, last = -1, longest = 0;
        int frames = 0;
        std::string longestDuring;  // the job's status text when the longest gap ended
    } loadFrameGaps;
    void measureLoadFrameGap(double nowSeconds);
    // The same from the landing frame until the 3D view holds the landed cloud (it takes the points up over
    // several frames); written to stderr as "[cloud] landing: ..." once the view is done.
    struct LandingFrameGaps {
        double start = -1, last = -1, longest = 0;
        int frames = 0;
        int longestAt = 0;  // 0: the landing frame itself, k: the k-th frame after it
    } landingFrameGaps;
    void measureLandingFrameGap(double nowSeconds);
    // The landed (now current) cloud's zeroed selection bytes from the load job replace the shared selection
    // where the frame would clear it for the new point count.
    void takeLandedSelectionMask(std::vector<std::uint8_t> mask);
    // Detail streaming (app_clouds_stream.cpp): whether a slot's cloud streams, the look its streamed points
    // get, the pool size (0: not yet computed; kept while any cloud streams) and the Full detail panel's line.
    bool cloudStreams(const CloudSlot& slot);
    StreamLook streamLookFor(const CloudSlot& slot) const;
    std::uint64_t streamPoolPoints = 0;
    std::function<std::uint64_t()> streamFreeRamBytes;  // tests replace the probes
    std::function<std::uint64_t()> streamVramHeapBytes;
    std::string streamStatusText();
    // The job that writes a slot's cloud out, streaming the nodes not in memory from its octree files (for
    // a cloud loaded in part); shift is subtracted from the cloud's origin when given.
    bool prepareStreamedCloudJob(int index, const double* shift, StreamedCloudJob& job);

    // Clouds whose octree is built in a work folder until the project is saved (app_clouds_work.cpp).
    struct CloudWorkEntry {
        std::string octreeDir;  // the cloud's usual octree folder; empty for a cloud the program made
        std::string workDir;    // its octree folder inside the work folder
    };
    bool projectIsPack() const;
    bool saveRunning() const;
    // False when the project is a pack (the open goes on); otherwise asks for a save first and keeps the open.
    bool requestSaveFirst(std::function<void()> continuation, const std::string& cloudPath);
    void registerCloudSource(const std::string& sourcePath, bool force);
    std::string newWorkCloudPath(const std::string& preferredFolder, const std::string& stem);
    void drawSaveFirstModal();
    void saveNewCloudIntoProject();
    void releaseCloudWorkDirs();
    std::map<std::string, CloudWorkEntry> cloudWorkDirs;
    std::function<void()> pendingCloudContinuation;  // the open to run once the project is saved
    std::string pendingCloudFolder;
    bool saveFirstModal = false;
    bool saveFirstWaiting = false;
    bool newCloudSavePending = false;
    bool projectSaveRunning = false;  // set by the project machinery while a save is under way
    std::function<void(const std::string& path, int mode)> packSaveStart;  // installed by the project machinery

    // ---- steps after the queued opens (app_after_queue.cpp) ----
    bool queueSettled() const;
    bool layerVisibleOf(std::int32_t layer);
    // Whether a cloud may stay in the multi-selection: for the selected one, whether it is usable; for any
    // other, its eye and its layer's eye.
    bool cloudSlotEditable(int index);
    void afterQueueSteps();
    void pruneMultiSelection();
    void selectedCloudEditState();
    // The view's cloud boxes for this frame: the cloud the Layers panel hovers, and with the boxes switched on
    // also the control cloud and each of a multi-selection (app_cloud_boxes.cpp).
    void queueCloudBoxes();
    // Appends one cloud's bounding box, moved by its live gesture transform, to the view's box list.
    void queueCloudBox(int slotIndex);
    int layersHoverCloud = -1;  // the cloud slot the Layers panel hovers, -1 none
    std::set<std::uint64_t> multiSelectedClouds;
    bool frameAfterQueue = false;
    std::string frameCloudPath;
    bool announceShownPending = false;
    bool folderOpenRunning = false, layoutAnnouncePending = false, laidOutByScanTime = false;
    std::unordered_set<std::string> laidOutClouds;
    int laidOutCount = 0;
    bool selectedUsableLast = true, selectedLockedLast = false;
    std::uint64_t selectedIdLast = 0;
    void runJobPumps();
    void pushToCadLinkWhenChanged(double nowSeconds);
    void rebuildSwapchainIfNeeded();

    void streamPump();  // app_clouds_stream.cpp
    void joinFinishedVrThread();

    // ---- UI frame (app_ui_frame.cpp, app_panels.cpp) ----
    void uiFrame();                    // everything between NewFrame and Render
    void handleGlobalKeys();
    void carryOutVrRequests();
    void carryOutPlaneRequests();
    // The slab of a deleted plane that was the only one casting it is switched off, with its message.
    void dropSectionSlabIfLast(bool erasedCastSlab);
    bool cloudLayerLocked(const CloudSlot& slot);
    // A loaded cloud is selected, its eye is open and its layer is shown.
    bool selectedCloudUsable();
    bool selectedCloudEditable();
    std::string selectedCloudRefusal();
    void publishToVr(double frameSeconds);
    void landViewJobs();
    void toggleDrafting(bool& value, const char* label);
    void togglePanelByKey(const std::string& name);
    bool activateWorkPlane(int index);
    bool deleteWorkPlane(int index);
    void drawMainMenu();
    void drawDockedPanels();
    void drawPanel(const std::string& name);
    void drawModalDialogs();
    bool panelShown(const std::string& name) const;
    void setPanelShown(const std::string& name, bool shown);
    void requestClose();
    // ---- the quit flow (app_quit.cpp) ----
    bool hasUnsavedChanges();
    void noteSavedStateWhenSettled();
    void saveAndQuit();                 // "Save and quit": a save under a picked file that closes when it lands
    void quitSaveLanded(bool saved);    // the project save reports here; a failed save drops the quit
    void quitDiscardingChanges();       // "Quit": the project's parked point edits go too
    std::string autosaveLine() const;
    void presentFrame();
    void showWindowWhenSettled();
    void takeDroppedFiles();
    void drawProjectInfoDialog();
    void drawGuiColoursWindow();
    void applySkin();                    // the UI framework's skins; until then the dark style and the overrides
    bool saveGuiColours();

    // ---- the 3D view (app_view.cpp) ----
    // Prepares the view's GPU state and registers its panel; a failure leaves the panel saying why.
    void setUpView();
    void drawSpectatorPanel();
    // Draws a new frame only when something it shows changed (idle turns keep the last picture).
    bool viewFrameWanted(int width, int height);
    std::array<std::uint64_t, 4> lastViewFrameKey{};  // per view window
    int viewSettleTurns = 0;
    // The further 3D view windows (slots 1..3): targets of windows closed last frame are freed first, then
    // each open window is drawn with its own camera and targets.
    void releaseClosedViews();
    void drawViewWindows();
    std::string viewSetUpError;
    // The other clouds of the list go into the view's draw list with their poses.
    void syncViewClouds();

    // ---- the command framework and undo (app_commands.cpp) ----
    // The command framework and the undo stacks live in the 3D view.
    CadConsole& console() { return view.console; }
    UndoHistory& undoStacks() { return view.history; }
    bool commandRunning() const { return view.console.running != nullptr; }
    // The command context of this moment: the 3D view, the shared state, the current cloud, the console, the
    // undo stacks, and undo and redo through undoRedo below.
    CadCtx commandContext();
    // The 3D view as drafting commands see it (its camera is the one of the view's last frame).
    CadView* commandView()
    {
        cadView.history = &undoStacks();
        cadView.snaps = &snaps;
        cadView.drafting = &console();
        return &cadView;
    }
    // Each frame, after the 3D view's image is drawn at imageOrigin: the command line's keys, cursor, clicks
    // and preview over it; `hovered` when the mouse is over the image and no other window covers it.
    void driveCommandView(const ImVec2& imageOrigin, bool hovered);
    // One logical undo (true) or redo (false): the VR session's queued edits first; a cloud step is refused
    // while a cloud gesture or load could fight it; a grouped cloud gesture goes as one. True when a step moved.
    bool undoRedo(bool undo, std::string* refusal = nullptr);
    // Runs a command by name, as a typed line does (the clipboard keys).
    void runCommand(const std::string& name);
    // The framework's hooks into the cloud list and the layer table, bound once at start-up.
    void bindCommandHooks();
    bool layerHasCloud(int layer) const;
    bool onLayerDeleted(const std::string& name);
    // Reads "zelta_drafting.txt" (start-up) and writes it after a switch changed.
    void loadDraftingSettings();
    void saveDraftingSettings();
    // Once a frame after the panels: the running command's update, then the framework's windows.
    void updateCommandLine();
    // The Command line panel's body.
    void drawCommandLine();

    // ---- subsystems not built yet: null objects in their place, each replaced by the real one ----
    pending::FullDetailRegions regions;
    pending::Terrain terrain;
    pending::RoadsVegetation roadsVegetation;
    pending::Buildings buildings;
    pending::CloudSets cloudSets;
    pending::Objects objects;
    pending::UiFramework uiFramework;
    pending::DesktopPanels desktopPanels;
    pending::ProjectFiles projectFiles;
    pending::RemoteLinks remoteLinks;
    PhoneLinkPart phone{*this};
    pending::VrSession vrSession;
    pending::SyntheticData syntheticData;
    pending::Registration registration;
    pending::BackgroundJobs backgroundJobs;

    // ---- shutdown (app_shutdown.cpp) ----
    struct ShutdownStep {
        const char* name;
        std::function<void()> run;
    };
    std::vector<ShutdownStep> shutdownSteps();
    int shutdown();
    std::size_t savePipelineCache();

    // ---- members, in construction order ----
    GLFWwindow* window = nullptr;
    // Load settings ("Open > Load settings"): detail percent, point budget in millions, memory guard, streaming.
    int loadDetailPercent = 100;
    int loadBudgetMillions = 5000;
    int loadMemoryGuard = 1;
    bool loadStreamDetail = true;
    Loader loader;
    std::string pendingCloudOpen;
    std::shared_ptr<LoadedOctree> current;
    VrShared shared;
    pending::SpectatorView view;
    std::vector<CloudSlot> clouds;
    int selectedCloud = -1;
    int controlCloud = -1;
    std::string landingPath;
    double landingTime = -100.0;
    std::vector<std::string> queuedOpens;
    std::string selectAfterQueue;
    bool recolourAfterLanding = false;

    std::filesystem::path recentCloudsPath;
    std::vector<std::string> recentClouds;
    std::filesystem::path recentProjectsPath;
    std::vector<std::string> recentProjects;
    int recentProjectsMax = 128;

    struct ProjectInfo {
        char project[128] = {};
        char client[128] = {};
        char site[128] = {};
        char jobNumber[64] = {};
        char surveyor[128] = {};
        char notes[512] = {};
    } projectInfo;
    bool projectInfoOpen = false;
    std::vector<std::string> pickedFiles;  // the open dialog's picked files
    char colourFilter[64] = {};

    std::string pendingLayoutIni;
    int layoutCountdown = 0;
    std::vector<std::string> dockLines;
    int dockCountdown = 0;

    std::filesystem::path guiColoursPath, scalesPath, layoutsPath;
    std::filesystem::path draftingPath;
    ui::GuiColours guiColours;
    int currentLayout = -1;
    double lastIdleWait = -100.0;
    bool guiColoursOpen = false;
    bool vrRunning = false;
    int unloadCloudIndex = -1;
    std::string projectName;
    std::string projectPath;
    std::unique_ptr<CadLink> cadLink;

    // Live CAD push: off until switched on; the program to connect to, and whether (and how tall) the
    // dimensions go with the drawing.
    int cadPushProgram = 0;
    bool cadPushDimensions = true;
    float cadPushTextHeight = 0.5f;
    bool cadAutoPush = false;
    CadPushDebounce cadPush;

    std::uint64_t savedStateHash = 0;
    bool anythingLoading = false;
    std::filesystem::path defaultProjectPath;
    // Forms the settings files' paths in the current settings folder (nothing is read).
    void formSettingsPaths();
    static std::filesystem::path untitledAutosaveTarget();
    bool openDefaultProject = false;
    std::string pendingProjectOpen;
    bool openPendingCloud = false;
    bool quitRequested = false;
    bool saveRequested = false;    // Ctrl+S: the project machinery saves
    bool saveAsRequested = false;  // Ctrl+Shift+S: saves under a new name
    bool projectRecovered = false;
    bool noteSavedState = true;  // take the saved state once what is loading has landed
    bool quitAfterSave = false;
    // Autosave options and where this project autosaves (the folder is made by the first autosave).
    struct AutosaveSettings {
        bool on = true;
        std::string lastSavedText;  // when the last autosave was written, as shown; empty before the first
    } autosave;
    std::filesystem::path autosaveTarget, autosaveTargetCopy;
    // Copies the six texts into projectInfo, each cut to its buffer.
    void setProjectInfo(const std::string& project, const std::string& client, const std::string& site,
                        const std::string& jobNumber, const std::string& surveyor, const std::string& notes);
    // Clouds the program made itself (duplicates), by their path text.
    std::unordered_map<std::string, std::shared_ptr<const LoadedOctree>> generatedClouds;
    std::shared_ptr<const LoadedOctree> pathSharedEntry(const std::string& path) const;
    // The first slot holding a loaded cloud from exactly this path (-1 for none or an empty path).
    int cloudIndexByPath(const std::string& path) const;
    // The recent clouds (at most 8, no repeats), saved at once; a landed cloud goes to the front unless the
    // program made it itself.
    void pushRecentFile(const std::string& path);
    void noteLandedInRecent(const std::string& path);
    // A panel's request to select a cloud: a loaded slot is selected and named in the status line.
    void selectCloudByRequest(int index);
    // The slot is loaded and its cloud has one normal per point.
    bool cloudHasNormals(int index) const;
    int port = 47820;
    double lastPhoneInput = -100.0;
    double lastActivity = -1.0;
    std::array<std::uint8_t, 256> vegetationClasses;
    std::array<std::uint8_t, 256> groundWaterClasses;

    // The view's object snaps start with END, MID, INT, GDE, PLN, CLD, QUA, CEN, NOD and EXT on (table order).
    SnapState snaps{{true, true, true, true, false, true, true, false, false, true, false, false, true, true, true, false}};
    AppCadView cadView{shared};

    // Colouring settings of the panels, published to the VR session every frame.
    struct NormalColouring {
        float radius = 0, hue = 0, saturation = 1.0f, value = 1.0f;
        bool flatWhite = true, secondSwitch = true;
    } normalColouring;
    struct HeightRamp {
        double low = 0, high = 0;
        int ramp = 0;
    } heightRamp;
    struct MeasureColouring {
        int neighbours = 10, ramp = -1;
        bool reversed = false;
    };
    std::array<MeasureColouring, 3> measureColouring{};  // density, normal confidence, geometric features
    float featureNear = 1.5f, featureFar = 20.0f;
    struct SurfaceGroupSettings {
        float minConfidence = 0.5f, angleTolerance = 10.0f, smallestGroupPercent = 1.0f, planeDistance = 0.05f;
        float fitKeepPercent = 98.0f, quadMargin = 0.05f, imageBand = 0.03f, imagePixel = 0.01f, voxel = 0.1f;
        int smallestPatch = 100;  // kept within 10 .. 1,000,000
        float normalSpread = 0.1f;
    } surfaceGroups;

    // UI framework and panel state the frame loop reads.
    struct SavedLayout {
        std::string name;
    };
    std::vector<SavedLayout> layouts;
    static constexpr int kStudioSkin = 2;
    int skinCountdown = 0;
    bool skinSaved = false;
    bool layersEditingName = false;           // the Layers panel edits a name
    bool layersVisibilityUndoActive = false;  // the Layers panel has visibility undo steps of its own
    int selectCloudRequest = -1;              // a panel asks to select this cloud
    bool folderOpenResultsWaiting = false;
    bool projectOpening = false;

    // Hooks bound at start-up (nothing calls them before).
    std::function<void(int, const std::array<double, 16>&, bool)> onCloudPose;
    std::function<int(int)> onRefreshPointFilters;
    std::function<void(const std::string&)> onGuidedLog;

    // The panels of the dock model and whether each is open.
    std::vector<std::pair<std::string, bool>> panels;
    // What each docked panel draws inside its tab, by window name ("Layers" -> drawLayers); the subsystems that
    // own the panels register here.
    std::unordered_map<std::string, std::function<void()>> panelContents;
    ui::DockSpace dock;
    ui::UiSettingsFile uiSettings;
    bool imguiIniExisted = false;

    // Vulkan and the UI back-ends (empty in an App without a window).
    MainWindowData mainWindowData;
    ui::ImGuiVulkanRenderer uiRenderer;
    bool uiContextMade = false;
    ui::UiFonts fonts;  // the large and heading fonts where the panels find them
    bool glfwUp = false;
    int minImageCount = 2;

    FrameLoopState loop;
    // An idle frame that would put the same picture on the screen is not drawn again, except when the window
    // system asks for a repaint, the swapchain was rebuilt, or a second has passed.
    std::uint64_t lastPresentedHash = 0;
    double lastPresentTime = -100.0;
    FrameTimeRing frameIntervals;  // time between the starts of two turns
    FrameTimeRing frameCpuTimes;   // time from a turn's start to its UI being rendered
    std::string lastError;  // the last start-up failure text (tests read it)
    bool closeFlag = false; // the close flag of an App without a window
};

}  // namespace zelt
