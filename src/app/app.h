#pragma once
// The application object: the whole state of the desktop program. Built without side effects (no file is read,
// no window or device made); App::run does start-up, the frame loop and shutdown. Members are public on purpose:
// the frame loop, the panels and the tests reach them directly, as one plain record.
#include "app/cad_push_debounce.h"
#include "app/frame_pacing.h"
#include "app/frame_time_ring.h"
#include "app/global_keys.h"
#include "app/pending_subsystems.h"
#include "cad/cad_link.h"
#include "cloud/cloud_loader.h"
#include "app/shell_text.h"
#include "app/swapchain.h"
#include "scene/vr_shared.h"
#include "ui/dock_space.h"
#include "ui/gui_colours.h"
#include "ui/imgui_vulkan_renderer.h"
#include "ui/ui_settings_file.h"

#include <array>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

struct GLFWwindow;

namespace zelt {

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
    std::uint64_t activatePlaneSeen = 0, deletePlaneSeen = 0;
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

    // ---- frame loop (app_frame.cpp) ----
    void frameTurn();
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
    void runJobPumps();
    void pushToCadLinkWhenChanged(double nowSeconds);
    void rebuildSwapchainIfNeeded();

    // The job pumps, in the frame loop's order. Each belongs to its subsystem, which fills it in.
    void publishRegionBox() {}
    void exclusiveSelections() {}
    void regionLoadPump() {}
    void regionMovePump() {}
    void regionFollowView() {}
    void regionDoubleClick() {}
    void finishWater() {}
    void finishWaterSurface() {}
    void finishWaterSelect() {}
    void finishRoads() {}
    void finishRoadPoints() {}
    void finishVegetation() {}
    void finishHeightGrid() {}
    void finishContours() {}
    void finishWaterLevel() {}
    void finishBuildings() {}
    void publishGlobalShift() {}
    void surfaceToCloudPump() {}
    void classJobPump() {}
    void streamPump() {}
    void joinFinishedVrThread();
    void modifiersPump() {}
    void syncOtherClouds() {}

    // ---- UI frame (app_ui_frame.cpp, app_panels.cpp) ----
    void uiFrame();                    // everything between NewFrame and Render
    void handleGlobalKeys();
    void carryOutVrRequests();
    void carryOutPlaneRequests();
    bool activateWorkPlane(int index);
    bool deleteWorkPlane(int index);
    void drawMainMenu();
    void drawDockedPanels();
    void drawPanel(const std::string& name);
    void drawModalDialogs();
    bool panelShown(const std::string& name) const;
    void setPanelShown(const std::string& name, bool shown);
    void requestClose();
    bool hasUnsavedChanges() const;
    void presentFrame();
    void showWindowWhenSettled();
    void takeDroppedFiles();
    void openLoadPicked() {}             // cloud set management opens the picked files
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
    std::uint64_t lastViewFrameKey = 0;
    std::string viewSetUpError;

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
    std::vector<pending::CloudSlot> clouds;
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
    ui::GuiColours guiColours;
    int currentLayout = -1;
    double lastIdleWait = -100.0;
    bool guiColoursOpen = false;
    bool vrRunning = false;
    int unloadCloudIndex = -1;
    std::string projectName;
    std::string projectPath;
    std::unique_ptr<CadLink> cadLink;

    // Live CAD push: off until switched on.
    bool cadAutoPush = false;
    CadPushDebounce cadPush;

    std::uint64_t savedStateHash = 0;
    bool anythingLoading = false;
    std::filesystem::path defaultProjectPath;
    // Forms the settings files' paths in the current settings folder (nothing is read).
    void formSettingsPaths();
    bool openDefaultProject = false;
    std::string pendingProjectOpen;
    bool openPendingCloud = false;
    bool quitRequested = false;
    bool saveRequested = false;    // Ctrl+S: the project machinery saves
    bool saveAsRequested = false;  // Ctrl+Shift+S: saves under a new name
    bool projectRecovered = false;
    int port = 47820;
    double lastPhoneInput = -100.0;
    double lastActivity = -1.0;
    std::array<std::uint8_t, 256> vegetationClasses;
    std::array<std::uint8_t, 256> groundWaterClasses;

    pending::DraftingSettings drafting;
    SnapState snaps;

    // The panels of the dock model and whether each is open.
    std::vector<std::pair<std::string, bool>> panels;
    // What each docked panel draws inside its tab, by window name ("Layers" -> drawLayers); the subsystems that
    // own the panels register here.
    std::unordered_map<std::string, std::function<void()>> panelContents;
    ui::DockSpace dock;
    ui::UiSettingsFile uiSettings;
    bool imguiIniExisted = false;

    // Vulkan and the UI back-ends (empty in an App without a window).
    MainWindowData mainWindow;
    ui::ImGuiVulkanRenderer uiRenderer;
    bool uiContextMade = false;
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
