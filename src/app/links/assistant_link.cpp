/*
 * Lets tool calls from an outside assistant act on the running program. AppHost answers the tools'
 * questions and carries out their actions by reading and calling the App's parts directly; the one
 * thing it remembers between calls is the order of undo steps. AssistantLink owns that host, keeps
 * the on/off switch in its settings file and starts or stops the pipe. Each frame, runMcpCall
 * first records new undo steps and then hands the host to the assistant. World coordinates coming
 * in lose the current cloud's origin and are turned into render space by base(); those going out
 * take the way back through renderToWorld or worldOf.
 */
#include "app/links/assistant_link.h"

#include "app/analysis/run_tools.h"
#include "app/links/undo_order.h"
#include "app/app.h"
#include "app/analysis/part.h"
#include "analysis/analysis_settings.h"
#include "app/analysis/analysis_jobs.h"
#include "app/analysis/building_tools.h"
#include "app/analysis/terrain_tools.h"
#include "app/analysis/water_tools.h"
#include "app/clouds/list.h"
#include "app/common/chrome_services.h"
#include "app/document/document.h"
#include "app/drafting/command_host.h"
#include "app/exchange/mesh_exchange.h"
#include "app/geofeat/part.h"
#include "app/links/phone_link.h"
#include "app/panels/docked/desk_panels.h"
#include "app/panels/docked/drawing_panels.h"
#include "app/panels/host.h"
#include "app/panels/overlay.h"
#include "app/panels/studio/studio_shell.h"
#include "app/project/flow.h"
#include "app/registration/part.h"
#include "app/view/shell.h"
#include "app/view/tools/object_tools.h"
#include "cad/cad_console.h"
#include "cloud/cloud_loader.h"
#include "cloud/loaded_octree.h"
#include "scene/undo_stack.h"
#include "scene/vr_shared.h"
#include "app/common/camera_ops.h"
#include "app/common/view_maths.h"
#include "app/view/input/toolbar.h"
#include "app/view/view_capture.h"
#include "links/mcp_host.h"
#include "links/mcp_mailbox.h"
#include "links/mcp_pipe.h"
#include "links/mcp_view_directions.h"
#include "platform/memory_info.h"
#include "platform/paths.h"
#include "platform/window_capture.h"

#include <GLFW/glfw3.h>
#include <imgui.h>

#include <glm/geometric.hpp>
#include <glm/mat3x3.hpp>
#include <glm/matrix.hpp>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <fstream>

namespace zelt {
namespace {

// Counts what the vector holds on to, not what it uses: 10 four-byte elements in a buffer with
// room for 16 give 64 bytes, not 40. The count is widened to 64 bits before the multiplication.
template <class T>
std::uint64_t reservedBytes(const std::vector<T>& v)
{
    return std::uint64_t(v.capacity()) * sizeof(T);
}

links::McpCloudMemory cloudMemory(const LoadedOctree& o)
{
    links::McpCloudMemory m;
    m.points = reservedBytes(o.points);
    // The same points by size instead of capacity; the difference from m.points is room reserved
    // but not filled.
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
    // Without a window the clock stands at 0, so time measured with it does not advance.
    double now() override { return app_.window ? glfwGetTime() : 0.0; }
    VrShared& shared() override { return app_.shared; }
    CadConsole& console() override { return app_.document.console; }
    CadCtx commandContext() override { return app_.commands.commandContext(); }
    std::string projectName() override { return app_.project.projectName; }
    std::string projectPath() override { return app_.project.projectPath; }
    bool hasUnsavedChanges() override { return app_.project.hasUnsavedChanges(); }
    std::vector<links::McpCloudInfo> clouds() override
    {
        std::vector<std::string> layers;
        {
            // The lock covers only the copying of the names into strings of their own; the loop
            // over the clouds below runs without it. strnlen stops at the end of the fixed-size
            // name field, so a name that fills it without a terminator is still read within
            // bounds.
            std::lock_guard lock(app_.shared.layersMutex);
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
            // A layer index that is negative or past the end of the copied list leaves the layer
            // name unset.
            if (s.layer >= 0 && std::size_t(s.layer) < layers.size()) c.layer = layers[std::size_t(s.layer)];
            c.loaded = s.octree != nullptr;
            if (s.octree) {
                const LoadedOctree& o = *s.octree;
                c.pointsLoaded = o.points.size();
                // A file count of 0 falls back to the number of points loaded.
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
        // Loading lasts longer than the loader's run: a finished result that nobody has taken yet
        // and files still queued count too.
        if (app_.loader.running.load() || (app_.loader.done.load() && app_.loader.result) || !app_.cloudList.queuedOpens.empty())
            names.push_back("loading a cloud");
        if (app_.view.landingBusy) names.push_back("sending a cloud to the graphics card");
        // The save's read-back of its clouds runs after the written pack lands, with its window still up.
        if (app_.project.saveWindowMayShow()) names.push_back("saving the project");
        if (app_.geoFeatures.running()) names.push_back("geometric features");
        if (app_.registrationPart.busy()) names.push_back("registration");
        if (app_.registrationPart.colouringBusy()) names.push_back("residuals");
        if (app_.view.noise.job.running.load()) names.push_back("noise detection");
        if (app_.analysis.water.waterJobExists()) names.push_back("detect water");
        if (app_.analysis.water.waterSurfaceJobExists()) names.push_back("water surface");
        if (app_.analysis.water.waterSelectJobExists()) names.push_back("select water points");
        if (app_.analysis.terrain.heightGrid) names.push_back("height_grid");
        if (app_.analysis.terrain.contours) names.push_back("contours");
        if (app_.analysis.terrain.waterLevel) names.push_back("water_level");
        if (app_.analysis.jobs.roads) names.push_back("roads");
        if (app_.analysis.jobs.roadPoints) names.push_back("road_classes");
        if (app_.analysis.jobs.vegetation) names.push_back("vegetation");
        if (app_.analysis.buildings.job) names.push_back("buildings");
        // The catch-all name appears only when no job above was named, so the list is not empty
        // while the frame clock reports work. hardBusy is ignored while VR runs; softBusy counts
        // either way.
        if (names.empty() && ((app_.frameClock->hardBusy() && !app_.shared.vrRunning.load()) || app_.frameClock->softBusy()))
            names.push_back("another job");
        return names;
    }
    links::McpLoading loading() override
    {
        links::McpLoading l;
        l.loaderBusy = app_.loader.running.load();
        // A load that finished without a result is not reported as waiting here, while
        // cloudOpenPending still counts it until done is cleared.
        l.resultWaiting = app_.loader.done.load() && app_.loader.result != nullptr;
        l.queued = app_.cloudList.queuedOpens.size();
        if (l.loaderBusy) l.loaderPath = app_.loader.path;
        return l;
    }
    bool vrRunning() override { return app_.shared.vrRunning.load() != 0; }
    void windowSize(int& w, int& h, bool& minimised) override
    {
        // The outputs are set first, so a missing window reads as 0 by 0 and not minimised.
        w = h = 0;
        minimised = false;
        if (!app_.window) return;
        glfwGetWindowSize(app_.window, &w, &h);
        minimised = glfwGetWindowAttrib(app_.window, GLFW_ICONIFIED) != 0;
    }
    std::uint64_t frameCounter() override { return app_.frameClock->frameCount(); }
    bool layoutSettling() override
    {
        const PanelHost& h = app_.panelHost;
        return app_.frameClock->windowSettling() || h.skinCountdown > 0 ||
               h.layoutCountdown > 0 || h.dockCountdown > 0 || app_.studio.barsSettling();
    }
    void frameTimes(std::vector<float>& work, std::vector<float>& interval) override
    {
        app_.frameClock->frameTimes(work, interval);
    }
    bool captureWindow(std::vector<std::uint8_t>& rgba, int& w, int& h, std::string& error) override
    {
        return platform::captureWindowRgba(app_.window, rgba, w, h, error);
    }
    bool captureView(std::vector<std::uint8_t>& rgba, int& w, int& h, std::string& error) override
    {
        if (!app_.cloudList.current) {
            error = "no point cloud is open";
            return false;
        }
        return captureShownView(app_, 1, rgba, w, h, error);
    }
    std::array<double, 3> cloudOrigin() override
    {
        // This origin is what relative() takes off a world coordinate; with no cloud it is zero.
        if (!app_.cloudList.current) return {0, 0, 0};
        return {app_.cloudList.current->cloudMin[0], app_.cloudList.current->cloudMin[1], app_.cloudList.current->cloudMin[2]};
    }
    links::McpViewSelection viewSelection() override
    {
        return {app_.viewObjects.selectedFaces.size(), app_.view.surfaceSelection.size()};
    }
    void clearSelection() override
    {
        // Two separate stores hold what is selected, the objects' faces and the surface selection.
        // viewSelection reports both sizes, so both have to be emptied here.
        app_.viewObjects.clearSelection();
        app_.view.surfaceSelection.clear();
    }
    void selectAll() override { app_.commands.cadView.selectionCommand(9); }
    void selectObject(std::uint32_t id, int mode) override
    {
        if (mode == 0) app_.viewObjects.clearSelection();  // replace: the object alone, as a plain click
        app_.deskPanels.layersHost.selectObject(id, mode);  // the picked object the Properties panel shows
    }
    bool viewHasFrame() override { return app_.cloudList.current != nullptr; }
    links::McpCamera viewCamera() override
    {
        const CameraSettings& cam = app_.view.camera;
        links::McpCamera c;
        // Unit vector from the orbit centre to the eye in render space, where Y is up; angles are
        // in radians. Yaw 0 and pitch 0 give (0, 0, 1), a quarter turn of yaw gives (1, 0, 0).
        const glm::vec3 toEye(std::sin(cam.yaw) * std::cos(cam.pitch), std::sin(cam.pitch),
                              std::cos(cam.yaw) * std::cos(cam.pitch));
        // A direction has no position, so only the 3x3 part of base() is undone. turnView applies
        // the same matrix the other way, which is why angles read here can be given back to it.
        const glm::vec3 world = glm::inverse(glm::mat3(base())) * toEye;
        links::mcpAnglesOf({world.x, world.y, world.z}, c.azimuthDeg, c.elevationDeg);
        CameraFrame frame;
        frame.base = base();
        const glm::dvec3 target = renderToWorld(frame, app_.cloudList.current.get(), cam.orbitCentre);
        c.target = {target.x, target.y, target.z};
        c.distance = cam.orbitDistance;
        c.orthographic = cam.orthographic;
        c.widthPx = app_.view.shownWidth;
        c.heightPx = app_.view.shownHeight;
        return c;
    }
    void leaveEyeMode() override
    {
        CameraSettings& cam = app_.view.camera;
        // The pivot is placed orbitDistance ahead of the eye: an eye at the origin looking along
        // (0, 0, -1) with a distance of 10 gets the pivot (0, 0, -10). freeFly is cleared only
        // after the free-flight eye has been used. Outside free flight nothing changes.
        if (!cam.freeFly) return;
        // Orbit about the point the eye looks at, from where the eye is.
        setOrbitPivot(cam, cam.freeFlyEye, cam.freeFlyEye + viewDirection(cam.yaw, cam.pitch) * cam.orbitDistance);
        cam.freeFly = false;
    }
    void frameShownClouds() override { app_.cloudList.frameAllClouds(); }
    void frameWorldBox(const std::array<double, 3>& lo, const std::array<double, 3>& hi) override
    {
        // relative() reads the current cloud without a check, so this test must come first.
        if (!app_.cloudList.current) return;
        float a[3], b[3], mid[3];
        for (int i = 0; i < 3; ++i) {
            a[i] = relative(lo[std::size_t(i)], i);
            b[i] = relative(hi[std::size_t(i)], i);
            // Centre of the box in cloud-relative units: with an origin of 50, the limits 100 and
            // 300 become 50 and 250, and the middle is 150.
            mid[i] = 0.5f * (a[i] + b[i]);
        }
        applyFraming(app_.view.camera, frameFromBox(a, b, mid, base()));
    }
    void orbitAbout(const std::array<double, 3>& at) override
    {
        if (!app_.cloudList.current) return;
        CameraSettings& cam = app_.view.camera;
        // Same route as the box above: world to cloud-relative, then through base() to render
        // space. The fourth component is 1 so that the matrix's translation applies to the point.
        cam.orbitCentre = glm::vec3(base() * glm::vec4(relative(at[0], 0), relative(at[1], 1), relative(at[2], 2), 1.0f));
        cam.framed = true;  // the first framing of the view leaves it there
    }
    void turnView(double azimuthDeg, double elevationDeg) override
    {
        const glm::mat3 turn(base());
        const std::array<double, 3> d = links::mcpViewDirection(azimuthDeg, elevationDeg);
        // The side reference comes from the azimuth alone. It still tells which way round the view
        // lies when the direction is vertical and no longer shows an azimuth itself.
        const std::array<double, 3> r = links::mcpSideReference(azimuthDeg);
        const glm::vec3 reference = turn * glm::vec3(float(r[0]), float(r[1]), float(r[2]));
        lookAlong(app_.view.camera, turn * glm::vec3(float(d[0]), float(d[1]), float(d[2])), &reference);
    }
    // The camera's own yaw and pitch, not the azimuth and elevation of viewCamera. Widening float
    // to double loses nothing, so handing the pair back to setViewTurn restores the turn exactly.
    std::array<double, 2> viewTurn() override { return {app_.view.camera.yaw, app_.view.camera.pitch}; }
    void setViewTurn(const std::array<double, 2>& yawPitch) override
    {
        app_.view.camera.yaw = float(yawPitch[0]);
        app_.view.camera.pitch = float(yawPitch[1]);
    }
    void setOrbitDistance(double distance) override { app_.view.camera.orbitDistance = float(distance); }
    void setOrthographic(bool on) override
    {
        CloudDisplay& display = app_.view.cloudDisplay;
        setOrtho(app_.view.camera, display.biggerWhenClose, display.referenceDistance, on);
    }
    bool openBusy() override
    {
        return app_.project.projectOpening || app_.loader.running.load() || app_.cloudList.folderOpenRunning;
    }
    void openProject(const std::string& path) override { app_.project.openProjectFile(path); }
    bool projectOpenPending() override
    {
        // Also counts a path that is set but whose opening has not begun, which openBusy leaves
        // out.
        return !app_.project.pendingOpenPath.empty() || app_.project.projectOpening;
    }
    std::uint64_t projectsOpened() override { return app_.project.projectLoadCount; }
    std::vector<std::string> projectOpenNotes() override { return app_.project.openNotes; }
    std::uint64_t projectOpensRefused() override { return app_.project.projectLoadRefusals; }
    std::string projectOpenRefusal() override { return app_.project.projectMessage; }
    void openInProject(const std::string& path) override
    {
        // openLoadPicked takes no path, so the picked list has to be set before it is called; it
        // then holds just this one file.
        app_.cloudList.setPickedFiles({path});
        app_.cloudList.openLoadPicked();
    }
    bool cloudOpenPending() override
    {
        // done counts even when the load gave no result, unlike in busyTaskNames, so a caller that
        // waits on this also waits until a failed load has been cleared away.
        return app_.loader.running.load() || app_.loader.done.load() || !app_.cloudList.queuedOpens.empty();
    }
    std::vector<std::string> keptNotes() override { return app_.project.keptNotes; }
    void dxfSettings(bool& includeDimensions, double& textHeight) override
    {
        includeDimensions = app_.drawingPanels.dxfIncludeDimensions;
        textHeight = app_.drawingPanels.dxfTextHeight;
    }
    CoordinateSystem drawingCoordinateSystem(std::string& cloudStatesNone) override
    {
        ResultSystem source = app_.cloudList.systemOfDrawing();
        // Both values are moved out of the local result. The return needs its own std::move
        // because a member of a local is not moved implicitly.
        cloudStatesNone = std::move(source.statesNone);
        return std::move(source.system);
    }
    bool exportMeshes(const std::string& path, bool selectedOnly, std::string& message) override
    {
        return app_.exchange.exportMeshes(path, selectedOnly, message);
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
        // std::copy checks no bounds: bySpacing must have at least as many entries as the
        // histogram, so the two sizes have to be changed together.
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
        // Guards the selection mask and is held until the return; the fields above are filled
        // before it is taken.
        std::lock_guard lock(app_.shared.pointSelectionMutex);
        m.selectionFlags = app_.shared.pointSelectionMask.capacity();
        return m;
    }
    links::McpPhone phone() override
    {
        const PhoneLinkPart& part = app_.phone;
        links::McpPhone p;
        p.on = part.settings.on;
        // With the link switched off, the remaining fields keep their defaults.
        if (!p.on) return p;
        p.connected = part.active;
        // World positions are worked out only while a cloud is current, for the cursor here and
        // for the eye further down.
        if (part.cursorShown && app_.cloudList.current) {
            const glm::dvec3 w = part.worldOf(part.cursor);
            p.cursorShown = true;
            p.cursor = {w.x, w.y, w.z};
        }
        const CameraSettings& cam = app_.view.camera;
        if (app_.cloudList.current && phoneWindowApplies(cam)) {
            const glm::dvec3 eye = part.worldOf(cameraView(cam).eye);
            p.windowMode = true;
            p.eyeWorld = {eye.x, eye.y, eye.z};
            p.offset = {cam.phoneEyeOffset.x, cam.phoneEyeOffset.y, cam.phoneEyeOffset.z};
        }
        return p;
    }
    // The steps the assistant's undo can take: the drawing's and the current cloud's point deletes.
    std::size_t undoSteps() override
    {
        // Both histories are added up: 4 drawing steps and 2 point deletes read as 6 steps to
        // undo.
        const UndoStackSizes now = undoSizes();
        return now.undo + now.deletes;
    }
    std::size_t redoSteps() override
    {
        const UndoStackSizes now = undoSizes();
        return now.redo + now.deleteRedos;
    }
    // The newest step of either history, as Ctrl+Z takes a drawing step and the Undo delete button a delete.
    void undoRedo(bool undo) override
    {
        // Recorded before choosing, so that steps made since the last record are in the order, and
        // again at the end, so that the order matches the stacks this call has changed. Without
        // the second record, another undo in the same frame would choose from an outdated order
        // until its own first record.
        noteUndoSteps();
        // Any answer other than PointDeletes goes to the drawing's history.
        if (undoOrder_.next(undo, undoSizes()) == UndoOrder::History::PointDeletes) {
            if (undo)
                app_.view.undoPointDelete(app_.shared, app_.cloudList.current);
            else
                app_.view.redoPointDelete(app_.shared, app_.cloudList.current);
        } else {
            app_.commands.undoRedo(undo);
        }
        noteUndoSteps();
    }
    // Once a frame: the two histories' steps in the order they were made.
    void noteUndoSteps() { undoOrder_.observe(undoSizes()); }
    std::vector<links::McpPanel> panels() override
    {
        std::vector<links::McpPanel> out;
        // Hands out the address of each panel's live flag, not a copy. The pointers hold only as
        // long as the entries stay in the panel host's container, so the list is for use at once
        // and not for keeping.
        for (auto& [name, shown] : app_.panelHost.panels) out.push_back({name, &shown});
        return out;
    }
    void focusWindow(const std::string& name) override
    {
        // A panel the assistant just showed takes its place in its group before it comes to the front.
        if (app_.overlay.on) app_.overlay.placeOverlayPanels(nullptr);
        app_.panelHost.dock.focusPanel(name);
    }

    AnalysisSettings* analysisSettings() override { return &app_.analysis.settings; }
    bool currentCloudHasPoints() override { return app_.cloudList.current && !app_.cloudList.current->points.empty(); }
    // The zelt:: prefix is needed here and in the next method: the bare name would find the member
    // itself, which hides the free function that takes the App.
    bool runToolJobPresent(const std::string& tool) override { return zelt::runToolJobPresent(app_, tool); }
    void cancelRunToolJob(const std::string& tool) override { zelt::cancelRunToolJob(app_, tool); }
    void startRunTool(const std::string& tool) override { app_.analysis.startRunTool(tool); }

private:
    // Snapshot of both histories for UndoOrder. The top serial goes along because counts alone
    // look the same when one step is undone and a new one made between two observations. The
    // cloud's address tells whose deletes are counted; with no cloud the delete counts keep their
    // defaults.
    UndoStackSizes undoSizes()
    {
        const UndoHistory& h = app_.document.history;
        const PointEditHistory& deletes = app_.view.pointEdits.current;
        UndoStackSizes s;
        s.undo = h.undoStack.size();
        s.redo = h.redoStack.size();
        s.undoTopSerial = h.topSerial();
        s.cloud = app_.cloudList.current.get();
        if (app_.cloudList.current) {
            s.deletes = deletes.deleteBatchSizes.size();
            s.deleteRedos = deletes.deleteRedoBatchSizes.size();
        }
        return s;
    }
    // Has to be fed through noteUndoSteps regularly, since the two histories do not record their
    // order relative to each other here.
    UndoOrder undoOrder_;
    // Octree-relative (the current cloud's origin taken off) to the view's render space.
    glm::mat4 base() const { return app_.cloudList.current ? cloudBaseMatrix(app_.cloudList.current->centre) : glm::mat4(1.0f); }
    // A world coordinate less the cloud's origin, held within single-precision reach of it.
    float relative(double world, int axis) const
    {
        // Needs a current cloud. The subtraction is done in double, before narrowing: 500000.01
        // with an origin of 500000 gives about 0.01, whereas a float near 500000 moves in steps of
        // 1/32 and would lose it. Beyond the limit the value is held, so an offset of 3.0e7
        // becomes 1.0e7, where a float still resolves whole units.
        return float(std::clamp(world - app_.cloudList.current->cloudMin[axis], -1.0e7, 1.0e7));
    }
    App& app_;
};

}  // namespace

// The host keeps a reference to the App, so the App must outlive this link. runMcpCall casts host_
// back to AppHost and relies on this being the type made here.
AssistantLink::AssistantLink(App& app) : app_(app), host_(std::make_unique<AppHost>(app)) {}

AssistantLink::~AssistantLink() = default;

void AssistantLink::loadSetting()
{
    // A path set beforehand is kept; only an empty one is filled in.
    if (settingsPath.empty()) settingsPath = platform::besideExecutable("zelta_mcp.txt");
    std::ifstream in(settingsPath);
    // The last line beginning with "on=" wins, and only the character after the equals sign
    // counts: "on=1" switches on, "on=0" and a bare "on=" switch off. A file that cannot be opened
    // leaves the switch as it was.
    for (std::string line; std::getline(in, line);)
        if (line.size() >= 3 && line.compare(0, 3, "on=") == 0) on = line.size() > 3 && line[3] == '1';
    const char* variable = std::getenv("ZELTA_MCP");
    const std::size_t n = variable ? std::strlen(variable) : 0;
    // The variable is read after the file and so overrides it. Values of 1 to 7 characters count
    // and only the first is looked at: "1" is on, "0" or "true" is off. An empty or longer value
    // leaves the file's choice standing.
    if (n >= 1 && n <= 7) {
        on = variable[0] == '1';
        switchedByEnv = true;
    }
    // Set before the pipe starts, so that even the first call can wake a frame loop that sleeps
    // waiting for events; GLFW allows posting an empty event from any thread. It is set with the
    // switch off too, because the window can start the pipe later.
    links::setMcpWake([] { glfwPostEmptyEvent(); });
    if (on) links::startMcpPipe();
}

void AssistantLink::saveSetting()
{
    // Once the switch is saved it no longer counts as decided by the environment, and the window
    // drops its remark about ZELTA_MCP.
    switchedByEnv = false;
    if (settingsPath.empty()) settingsPath = platform::besideExecutable("zelta_mcp.txt");
    // The file is replaced as a whole, so any other line in it is lost.
    std::ofstream out(settingsPath, std::ios::trunc);
    out << "on=" << (on ? '1' : '0') << '\n';  // a file that cannot be written is passed over
}

void AssistantLink::stop() { links::stopMcpPipe(); }

void AssistantLink::runMcpCall()
{
    // Runs whether or not the switch is on, so the order of earlier steps is already known when an
    // assistant is let in. It must come before the call, which may itself undo.
    static_cast<AppHost&>(*host_).noteUndoSteps();
    assistant_.runMcpCall(*host_, on);
}

bool AssistantLink::callWaiting() const { return links::mcpCallPending(); }

}  // namespace zelt
