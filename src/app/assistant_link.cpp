/*
 * Lets an AI assistant read and drive the program through MCP calls that arrive over a pipe.
 * AppHost answers the tools' questions from the live App, reading its state at each call and
 * keeping no copy. loadSetting settles whether the link is on, installs the wake-up and starts the
 * pipe. After that the UI frame calls runMcpCall once a turn, which hands the host and the switch
 * to the assistant, so the tools work between the frame's other steps. Lists that other threads
 * may touch are read under their mutexes.
 */
#include "app/assistant_link.h"

#include "app/app.h"
#include "links/mcp_host.h"
#include "links/mcp_mailbox.h"
#include "links/mcp_pipe.h"
#include "platform/memory_info.h"
#include "platform/paths.h"
#include "platform/window_capture.h"

#include <GLFW/glfw3.h>
#include <imgui.h>

#include <cstdlib>
#include <cstring>
#include <fstream>

namespace zelt {
namespace {

// Counts the capacity, not the size, since that is what the vector holds on the heap: 1000
// four-byte values in room for 1500 give 6000.
template <class T>
std::uint64_t reservedBytes(const std::vector<T>& v)
{
    return std::uint64_t(v.capacity()) * sizeof(T);
}

links::McpCloudMemory cloudMemory(const LoadedOctree& o)
{
    links::McpCloudMemory m;
    m.points = reservedBytes(o.points);
    // Beside m.points this shows how much of the reservation is spare.
    m.pointsSizeOnly = std::uint64_t(o.points.size()) * sizeof(OctPoint);
    m.classification = reservedBytes(o.classes);
    m.normals = reservedBytes(o.normals);
    m.grid = reservedBytes(o.gridCells);
    m.paintBackup = reservedBytes(o.savedColours);
    // The geometric-features results: three confidence arrays, then the two group arrays.
    for (std::size_t i = 0; i < o.analysis.size(); ++i) (i < 3 ? m.confidence : m.groups) += reservedBytes(o.analysis[i]);
    m.nodeRanges = reservedBytes(o.loadedNodes);
    m.hidden = reservedBytes(o.confidenceHidden) + reservedBytes(o.flatHidden);
    return m;
}

// The program as the assistant tools see it.
class AppHost : public links::McpHost {
public:
    explicit AppHost(App& app) : app_(app) {}
    // GLFW's clock needs GLFW to be running, so without a window the time stays at 0.
    double now() override { return app_.window ? glfwGetTime() : 0.0; }
    VrShared& shared() override { return app_.shared; }
    CadConsole& console() override { return app_.console(); }
    CadCtx commandContext() override { return app_.commands.commandContext(); }
    std::string projectName() override { return app_.project.projectName; }
    std::string projectPath() override { return app_.project.projectPath; }
    bool hasUnsavedChanges() override { return app_.project.hasUnsavedChanges(); }
    std::vector<links::McpCloudInfo> clouds() override
    {
        // The names are copied first and the lock released before the clouds are walked, which
        // keeps the layers free for other threads.
        std::vector<std::string> layers;
        {
            std::lock_guard lock(app_.shared.layersMutex);
            // The name is a fixed array; strnlen stops at its end even if the text fills it with
            // no terminating zero.
            for (const Layer& l : app_.shared.layers) layers.emplace_back(l.name, strnlen(l.name, sizeof l.name));
        }
        std::vector<links::McpCloudInfo> out;
        const std::vector<CloudSlot>& slots = app_.cloudList.clouds;
        for (std::size_t i = 0; i < slots.size(); ++i) {
            const CloudSlot& s = slots[i];
            links::McpCloudInfo c;
            c.name = s.name;
            c.path = s.sourcePath;
            c.selected = int(i) == app_.cloudList.selectedCloud;
            c.shown = s.style.visible;
            // A slot whose layer is negative or past the end of the list keeps an empty layer
            // name.
            if (s.layer >= 0 && std::size_t(s.layer) < layers.size()) c.layer = layers[std::size_t(s.layer)];
            // A slot can be listed without its points; its counts and memory then stay at their
            // defaults.
            c.loaded = s.octree != nullptr;
            if (s.octree) {
                const LoadedOctree& o = *s.octree;
                c.pointsLoaded = o.points.size();
                // A file count of 0 means it is not known. With 2 million points loaded, a file
                // count of 10 million is passed on as it is, while 0 gives 2 million.
                c.pointsInFile = o.filePoints ? o.filePoints : o.points.size();
                c.memory = cloudMemory(o);
            }
            out.push_back(std::move(c));
        }
        return out;
    }
    std::vector<std::string> busyTaskNames() override
    {
        std::vector<std::string> names;
        // Covers the three stages of loading: the worker running, its result waiting to be taken
        // over, and files still queued. Without the middle one the program would look idle between
        // the worker's end and the pick-up.
        if (app_.loader.running.load() || (app_.loader.done.load() && app_.loader.result) || !app_.cloudList.queuedOpens.empty())
            names.push_back("loading a cloud");
        if (app_.view.busyUploading) names.push_back("sending a cloud to the graphics card");
        // The vague name is used only when nothing more exact was found. Hard-busy does not count
        // during a VR session, but soft-busy still does.
        if (names.empty() && ((app_.frame.hardBusy() && !app_.shared.vrRunning.load()) || app_.frame.softBusy()))
            names.push_back("another job");
        return names;
    }
    links::McpLoading loading() override
    {
        links::McpLoading l;
        l.loaderBusy = app_.loader.running.load();
        l.resultWaiting = app_.loader.done.load() && app_.loader.result != nullptr;
        l.queued = app_.cloudList.queuedOpens.size();
        // The path is passed on only while the loader runs; a result that merely waits is reported
        // without one.
        if (l.loaderBusy) l.loaderPath = app_.loader.path;
        return l;
    }
    bool vrRunning() override { return app_.shared.vrRunning.load() != 0; }
    void windowSize(int& w, int& h, bool& minimised) override
    {
        // Set first, so a program without a window reports 0 by 0 and not minimised.
        w = h = 0;
        minimised = false;
        if (!app_.window) return;
        glfwGetWindowSize(app_.window, &w, &h);
        minimised = glfwGetWindowAttrib(app_.window, GLFW_ICONIFIED) != 0;
    }
    std::uint64_t frameCounter() override { return app_.frame.loop.frameCount; }
    void frameTimes(std::vector<float>& work, std::vector<float>& interval) override
    {
        work = app_.frame.frameCpuTimes.ordered();
        interval = app_.frame.frameIntervals.ordered();
    }
    bool captureWindow(std::vector<std::uint8_t>& rgba, int& w, int& h, std::string& error) override
    {
        return platform::captureWindowRgba(app_.window, rgba, w, h, error);
    }
    bool captureView(std::vector<std::uint8_t>& rgba, int& w, int& h, std::string& error) override
    {
        if (!app_.current) {
            error = "no point cloud is open";
            return false;
        }
        return app_.view.capture(app_.shared, app_.current, 1, rgba, w, h, error);
    }
    std::array<double, 3> cloudOrigin() override
    {
        if (!app_.current) return {0, 0, 0};
        // The smallest corner of the current cloud; with no cloud open the origin is zero.
        return {app_.current->cloudMin[0], app_.current->cloudMin[1], app_.current->cloudMin[2]};
    }
    links::McpViewSelection viewSelection() override
    {
        return {app_.viewObjects.selectedFaces.size(), app_.deskPanels.layersHost.surfaceSelection.size()};
    }
    links::McpRenderStats renderStats() override
    {
        const ViewFrameStats& v = app_.view.stats;
        links::McpRenderStats r;
        r.renderMs = v.frameMs;
        r.lodMs = v.cullMs;
        r.recordMs = v.recordMs;
        r.gpuWaitMs = v.submitMs;
        r.pointDraws = v.rangesDrawn;
        r.pointsDrawn = v.pointsDrawn;
        // Copies the whole histogram without a length check, so bySpacing must have at least as
        // many entries.
        std::copy(v.histogram.begin(), v.histogram.end(), r.bySpacing.begin());
        return r;
    }
    links::McpMemory memory() override
    {
        const platform::ProcessMemory process = platform::processMemory();
        links::McpMemory m;
        m.privateBytes = process.privateBytes;
        m.workingSetBytes = process.workingSetBytes;
        m.classColourBackup = app_.view.colourBackup.capacity();
        // Taken only after the process figures are read, so that query does not hold up users of
        // the selection.
        std::lock_guard lock(app_.shared.pointSelectionMutex);
        m.selectionFlags = app_.shared.pointSelectionMask.capacity();
        return m;
    }
    links::McpPhone phone() override
    {
        const PhoneLinkPart& part = app_.phone;
        links::McpPhone p;
        p.on = part.settings.on;
        // A phone link that is off reports nothing more, whatever the part still remembers.
        if (!p.on) return p;
        p.connected = part.active;
        // The cursor is turned into world coordinates through worldOf, and is left out when no
        // cloud is open.
        if (part.cursorShown && app_.current) {
            const glm::dvec3 w = part.worldOf(part.cursor);
            p.cursorShown = true;
            p.cursor = {w.x, w.y, w.z};
        }
        const CameraSettings& cam = app_.view.camera;
        // The eye and its offset are given only while the camera follows the phone as a window;
        // otherwise windowMode keeps its default.
        if (app_.current && phoneWindowApplies(cam)) {
            const glm::dvec3 eye = part.worldOf(cameraView(cam).eye);
            p.windowMode = true;
            p.eyeWorld = {eye.x, eye.y, eye.z};
            p.offset = {cam.phoneEyeOffset.x, cam.phoneEyeOffset.y, cam.phoneEyeOffset.z};
        }
        return p;
    }
    std::size_t undoSteps() override { return app_.undoStacks().undoStack.size(); }
    std::size_t redoSteps() override { return app_.undoStacks().redoStack.size(); }
    void undoRedo(bool undo) override { app_.commands.undoRedo(undo); }
    std::vector<links::McpPanel> panels() override
    {
        std::vector<links::McpPanel> out;
        // Hands out pointers to the live switches, so writing through one shows or hides the
        // panel. The reference is needed for that, and a pointer is good only as long as its entry
        // stays in place.
        for (auto& [name, shown] : app_.panelHost.panels) out.push_back({name, &shown});
        return out;
    }
    void focusWindow(const std::string& name) override { app_.panelHost.dock.focusPanel(name); }

private:
    // Not owned: the App must outlive this host.
    App& app_;
};

}  // namespace

AssistantLink::AssistantLink(App& app) : app_(app), host_(std::make_unique<AppHost>(app)) {}

// Defined here, where the type behind host_ is complete, as unique_ptr needs in order to delete
// it.
AssistantLink::~AssistantLink() = default;

// Reads the file first and the environment second, so the variable wins for this run. The pipe
// starts last, once the switch is settled.
void AssistantLink::loadSetting()
{
    if (settingsPath.empty()) settingsPath = platform::besideExecutable("zelta_mcp.txt");
    std::ifstream in(settingsPath);
    // The last matching line wins: "on=1" switches on, while "on=" or "on=yes" switches off. With
    // no such line, or no file, the value stays as it was.
    for (std::string line; std::getline(in, line);)
        if (line.size() >= 3 && line.compare(0, 3, "on=") == 0) on = line.size() > 3 && line[3] == '1';
    const char* variable = std::getenv("ZELTA_MCP");
    const std::size_t n = variable ? std::strlen(variable) : 0;
    // An empty variable or one of 8 or more characters is ignored. Within that range only the
    // first character counts, so "1" switches on and "true" switches off.
    if (n >= 1 && n <= 7) {
        on = variable[0] == '1';
        switchedByEnv = true;
    }
    // Installed before the pipe starts, so that even the first call can wake a loop waiting for
    // events. GLFW allows this function from any thread.
    links::setMcpWake([] { glfwPostEmptyEvent(); });
    if (on) links::startMcpPipe();
}

// Saving makes the current value the lasting choice, so it no longer counts as set by the
// environment.
void AssistantLink::saveSetting()
{
    switchedByEnv = false;
    if (settingsPath.empty()) settingsPath = platform::besideExecutable("zelta_mcp.txt");
    std::ofstream out(settingsPath, std::ios::trunc);
    out << "on=" << (on ? '1' : '0') << '\n';  // a file that cannot be written is passed over
}

// Leaves the switch and the settings file alone, so the next start follows the saved choice.
void AssistantLink::stop() { links::stopMcpPipe(); }

void AssistantLink::runMcpCall() { assistant_.runMcpCall(*host_, on); }

// Only asks; the waiting call stays in the mailbox until runMcpCall.
bool AssistantLink::callWaiting() const { return links::mcpCallPending(); }

}  // namespace zelt
