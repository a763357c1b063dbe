// Start-up: from the constructed App to the first turn of the frame loop.
#include "app/app.h"
#include "app/clouds/cloud_sampler.h"
#include "app/clouds/list.h"
#include "app/drafting/command_host.h"
#include "app/gpu/gpu_context.h"
#include "app/links/assistant_link.h"
#include "app/links/phone_link.h"
#include "app/meshes/edit_mode.h"
#include "app/objects/modifiers.h"
#include "app/panels/host.h"
#include "app/panels/docked/view3d_panel.h"
#include "app/project/flow.h"
#include "app/registration/guided/guided.h"
#include "app/shell/frame_loop.h"
#include "app/view/shell.h"
#include "app/view/windows.h"
#include "cloud/loaded_octree.h"
#include "scene/vr_shared.h"
#include "ui/panel_window.h"
#include "ui/panels_ini.h"
#include "ui/skin.h"
#include "app/common/text.h"
#include "links/automation_pipe.h"
#include "render/shader_compiler.h"

#include "app/panels/floating/picture_window.h"
#include "app/shell/input_trickle.h"
#include "app/common/services.h"
#include "platform/notes.h"
#include "platform/message_box.h"
#include "platform/paths.h"
#include "platform/window_shell.h"
#include "project/settings_block.h"
#include "cloud/scans/work_folders.h"
#include "ui/message_modals.h"
#include "ui/recent_list.h"
#include "ui/font_atlas_cache.h"
#include "ui/ui_fonts.h"

#include <GLFW/glfw3.h>
#include <imgui.h>
#include <imgui_impl_glfw.h>

#include <chrono>
#include <clocale>
#include <cstdlib>
#include <ctime>

namespace zelt {
namespace {

double monotonicSeconds()
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// Alt+F4 asks the window to close, as the window's close button does (the default of desktop shells).
void onKey(GLFWwindow* w, int key, int scancode, int action, int mods)
{
    if (key == GLFW_KEY_F4 && action == GLFW_PRESS && (mods & GLFW_MOD_ALT) && !(mods & GLFW_MOD_CONTROL))
        glfwSetWindowShouldClose(w, GLFW_TRUE);
    mainWindowInput().onKey(w, {key, scancode, action, mods});
}

void onChar(GLFWwindow* w, unsigned c) { mainWindowInput().onChar(w, c); }
void onMouseButton(GLFWwindow* w, int button, int action, int mods) { mainWindowInput().onMouseButton(w, button, action, mods); }
void onPointer(GLFWwindow* w, double x, double y) { mainWindowInput().onPointer(w, x, y); }
void onPointerCrossing(GLFWwindow* w, int entered) { mainWindowInput().onPointerCrossing(w, entered); }

}  // namespace

int App::startupFailed(const char* stderrLine, const std::string& boxText)
{
    if (stderrLine) std::fputs(stderrLine, stderr);
    closeSplash();
    lastError = boxText;
    platform::messageBoxLine("ZELTA", startupFailureText(boxText));
    return 1;
}

void App::takeCommandLine(const std::vector<std::string>& args)
{
    std::string missing;
    std::string file = commandLineFile(args, [&missing](const std::string& p) {
        std::error_code ec;
        const bool found = std::filesystem::exists(std::filesystem::path(p), ec);
        if (!found) missing = p;
        return found;
    });
    // A named file that is not there is ignored (the default project still opens), but never silently.
    if (!missing.empty()) shared.setStatus("The file named on the command line was not found: " + missing);
    switch (commandLineOpenKind(file)) {
    case CommandLineOpen::None: break;
    case CommandLineOpen::Project:
        project.openDefaultProject = false;
        project.startupProjectPath = file;
        break;
    case CommandLineOpen::Cloud:
        project.openDefaultProject = false;
        cloudList.pendingCloudOpen = file;
        cloudList.openPendingCloud = true;
        break;
    }
}

void App::bindCallbacks()
{
    onRefreshPointFilters = [this](int index) { return cloudList.refreshPointFilters(index); };
    onCloudPose = [this](int index, const std::array<double, 16>& change, bool live) { cloudList.followBundleChange(index, change, live); };
    cloudList.guidedStateLine = [this](std::uint64_t id, StateLineInputs& inputs) { guided.fillStateLine(id, inputs); };
    meshEdit.cloudSampler = [this](const glm::dvec3& lo, const glm::dvec3& hi) { return cloudSampler.sampleCloud(lo, hi); };
}

void ProjectFlow::setInitialProject(int day, int month, int year)
{
    projectName = untitledProjectName(day, month, year);
    projectPath.clear();
    setProjectInfo("", "", "", "", "", "");
    autosaveTarget = untitledAutosaveTarget();
    autosaveTargetCopy = autosaveTarget;
    if (app.window) glfwSetWindowTitle(app.window, windowTitle(projectName).c_str());
}

void App::readSettingsFiles()
{
    cloudList.recentClouds = ui::loadRecentList(cloudList.recentCloudsPath, ui::kRecentCloudsMax);
    project.recentProjects = ui::loadRecentList(project.recentProjectsPath, std::size_t(project.recentProjectsMax));
    // Only entries confirmed missing go; an unreachable folder (an offline share) keeps its entries.
    ui::pruneRecentEntries(cloudList.recentCloudsPath, cloudList.recentClouds, ui::kRecentCloudsMax);
    ui::pruneRecentEntries(project.recentProjectsPath, project.recentProjects, std::size_t(project.recentProjectsMax));
    project.loadAutosaveSettings();
    project.checkSessionMarkers();
    startWorkDirCleanup();

    std::string text;
    if (ui::readWholeFile(panelHost.guiColoursPath, text)) {
        int skipped = 0;
        panelHost.guiColours = ui::parseGuiColours(text, skipped);
        if (skipped > 0) {
            std::fprintf(stderr, "[ui] %s: %d line(s) skipped (unknown colour names or values outside 0..1)\n",
                         panelHost.guiColoursPath.string().c_str(), skipped);
            note("zelta_colors.txt: %d line(s) skipped", skipped);
        }
        if (ImGui::GetCurrentContext()) ui::applyGuiColourOverrides();
    }
    panelHost.loadScales();
    panelHost.loadLayouts();
    resetSettingsDefaults(shared);
    // The table's start values of the view's own settings (orthographic, one-pixel points, SSAO) are
    // not how a new view starts: the view's start state stands in the shared copies until a project says else.
    view.publishToShared(shared);
    applyViewSettings();
    cloudList.current = std::make_shared<LoadedOctree>();
    {
        std::lock_guard lock(shared.workPlanesMutex);
        shared.workPlanes.clear();
        WorkPlane origin;
        origin.name = "ORIGIN";
        shared.workPlanes.push_back(origin);
        shared.activePlane = 0;
    }
    std::error_code ec;
    project.openDefaultProject = std::filesystem::exists(project.defaultProjectPath, ec);
}

bool App::setupUi()
{
    IMGUI_CHECKVERSION();
    ImGui::CreateContext();
    gpu.uiContextMade = true;
    panelHost.dock.registerSettingsHandler();
    ui::registerPanelsIniHandler();
    ui::panelChrome().dock = &panelHost.dock;
    ui::skinState().colours = &panelHost.guiColours;
    ImGuiIO& io = ImGui::GetIO();
    io.ConfigFlags |= ImGuiConfigFlags_NavEnableKeyboard;
    // A focused window alone must not take the keyboard, or the program's keys (Ctrl+S, undo, Delete) never
    // arrive; a text field still does.
    io.ConfigFlags |= ImGuiConfigFlags_NavNoCaptureKeyboard;
    io.ConfigWindowsMoveFromTitleBarOnly = true;
    io.IniFilename = nullptr;
    // The UI-automation pipe is always on; the assistant and phone links start when switched on.
    links::startAutomationPipe(ImGui::GetCurrentContext(), window);
    assistantLink.loadSetting();
    phone.start();

    io.FontGlobalScale = 1.18f;
    ImGui::StyleColorsDark();
    ImGuiStyle& style = ImGui::GetStyle();
    style.DisabledAlpha = 0.42f;
    style.WindowRounding = style.ChildRounding = style.PopupRounding = 6;
    style.FrameRounding = style.GrabRounding = style.TabRounding = 6;
    style.FrameBorderSize = 0;
    style.ScrollbarSize = 11;
    style.ScrollbarRounding = 12;
    style.GrabMinSize = 8;
    ui::applyCompactStyle(ui::skinState().compact);
    panelHost.applySkin();
    // Without the program's faces the library's built-in font is used at the scale above.
    // The 3D view's note sizes are baked apart, when a note is first drawn.
    ui::loadUiFonts(io, ui::defaultUiFontFiles(), panelHost.fonts);
    ui::skinState().headerFont = panelHost.fonts.large;
    ui::skinState().chromeFont = panelHost.fonts.heading;
    ui::skinState().symbolFont = panelHost.fonts.symbols;

    if (window) {
        ImGui_ImplGlfw_InitForVulkan(window, true);
        // In front of the UI's input callbacks, so events that came at once reach it a frame at a time.
        InputTrickle& input = mainWindowInput();
        input.forward = glfwSetKeyCallback(window, onKey);
        input.forwardChar = glfwSetCharCallback(window, onChar);
        input.forwardButton = glfwSetMouseButtonCallback(window, onMouseButton);
        input.forwardPointer = glfwSetCursorPosCallback(window, onPointer);
        input.forwardCrossing = glfwSetCursorEnterCallback(window, onPointerCrossing);
        // A start with the same faces reads the atlas the last bake left beside the executable.
        const double bakeStart = monotonicSeconds();
        ui::FontAtlasSource source{};
        if (!ui::buildFontAtlas(*io.Fonts, ui::uiFontAtlasFile(), source)) {
            lastError = "The UI fonts could not be baked.";
            std::fprintf(stderr, "[ui] %s\n", lastError.c_str());
            return false;
        }
        std::fprintf(stderr, "[ui] the UI fonts are %s (%.0f ms)\n",
                     source == ui::FontAtlasSource::Cache ? "read from the cache" : "baked",
                     (monotonicSeconds() - bakeStart) * 1000.0);
        std::string error;
        if (!gpu.startUiRenderer(error)) {
            lastError = error;
            std::fprintf(stderr, "[ui] %s\n", error.c_str());
            return false;
        }
    }
    return true;
}

void App::finishStartup()
{
    frame.loop.startMonotonic = monotonicSeconds();
    bindCallbacks();
    commands.loadDraftingSettings();
    commands.bindCommandHooks();
    frame.loop.startTime = gpu.glfwUp ? glfwGetTime() : 0.0;
    frame.loop.lastInputTime = frame.loop.startTime;
}

int App::run(const std::vector<std::string>& args)
{
    std::setlocale(LC_CTYPE, "C.UTF-8");
    // Tests and portable installs point the settings folder elsewhere.
    if (const char* dir = std::getenv("ZELT_SETTINGS_DIR"); dir && *dir) {
        platform::overrideSettingsDir(dir);
        formSettingsPaths();
    }
    std::vector<std::string> argsCopy = args;
    // SPIR-V cache folder first, then the pre-warm workers compile while the window and device are made.
    setShaderCacheDir(platform::besideExecutable("shadercache"));
    prewarmShaders();

    int exitCode = 1;
    if (!createWindowAndDevice(exitCode)) return exitCode;
    if (!setupUi()) return startupFailed("[ui] set-up failed\n", "The user interface could not be prepared: " + lastError);
    viewWindows.setUpView();
    view3d.registerPanel();
    platform::installCloseRequestSignals();
    modifiers.closePending = [this] { return platform::closeRequestPending(window); };

    panelHost.uiSettings.load(platform::besideExecutable("imgui.ini"));
    panelHost.imguiIniExisted = panelHost.uiSettings.existedAtStart();
    if (!panelHost.dock.loadedFromSettings()) panelHost.dock.resetToDefault();

    readSettingsFiles();
    std::time_t t = std::time(nullptr);
    std::tm local = *std::localtime(&t);
    project.setInitialProject(local.tm_mday, local.tm_mon + 1, local.tm_year + 1900);
    takeCommandLine(argsCopy);
    finishStartup();
    if (const std::string unbound = services.unboundSentence(); !unbound.empty())
        return startupFailed("[app] a service is not bound\n", unbound);

    while (!glfwWindowShouldClose(window)) frame.frameTurn();
    return shutdown();
}

}  // namespace zelt
