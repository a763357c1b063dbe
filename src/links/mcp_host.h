#pragma once
// What the assistant tools reach of the running program beyond the libraries below them: the application
// implements this (its own small part), tests give a fake. Everything is called on the UI thread.
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "cloud/coordinate_system.h"

namespace zelt {
struct AnalysisSettings;
class CadConsole;
struct CadCtx;
class VrShared;
}  // namespace zelt

namespace zelt::links {

// Reserved bytes of a loaded cloud's arrays (capacity, not size, except where named).
struct McpCloudMemory {
    std::uint64_t points = 0, pointsSizeOnly = 0, classification = 0, normals = 0, grid = 0, paintBackup = 0,
                  confidence = 0, groups = 0, nodeRanges = 0, hidden = 0;
};

struct McpCloudInfo {
    std::string name, path;
    bool selected = false, shown = true;
    std::string layer;  // empty when the cloud is on no existing layer
    bool loaded = false;
    std::uint64_t pointsLoaded = 0, pointsInFile = 0;
    McpCloudMemory memory;  // while loaded
};

// The 3D view's last frame.
struct McpRenderStats {
    double renderMs = 0, lodMs = 0, recordMs = 0, gpuWaitMs = 0;
    std::uint64_t pointDraws = 0, pointsDrawn = 0;
    std::array<std::uint64_t, 6> bySpacing{};  // below 0.25, 0.5, 1, 2, 4 pixels, and 4 or more
};

struct McpMemory {
    std::uint64_t privateBytes = 0, workingSetBytes = 0;
    std::uint64_t classColourBackup = 0, selectionFlags = 0;  // reserved bytes
};

// The phone link while it is switched on.
struct McpPhone {
    bool on = false, connected = false;
    bool cursorShown = false;
    std::array<double, 3> cursor{};  // world
    bool windowMode = false;         // the main view's head offset is on
    std::array<double, 3> eyeWorld{}, offset{};
};

// The cloud loader as the state report shows it.
struct McpLoading {
    bool loaderBusy = false, resultWaiting = false;
    std::size_t queued = 0;
    std::string loaderPath;
};

// What the 3D view has selected beyond the shared line and point selections.
struct McpViewSelection {
    std::size_t faces = 0, surfaces = 0;
};

// The 3D view's orbit camera in the world frame (X east, Y north, Z up). Azimuth: the compass bearing of the eye
// seen from the target; elevation: its height angle; both degrees.
struct McpCamera {
    std::array<double, 3> target{};
    double azimuthDeg = 0, elevationDeg = 0, distance = 0;
    bool orthographic = false;
    int widthPx = 0, heightPx = 0;
};

struct McpPanel {
    std::string name;
    bool* shown = nullptr;  // setting it opens the panel on the next frame
};

class McpHost {
public:
    virtual ~McpHost() = default;
    virtual double now() = 0;  // seconds, the frame loop's clock
    virtual VrShared& shared() = 0;
    virtual CadConsole& console() = 0;
    // The command context of this frame, as the command line's Enter uses it.
    virtual CadCtx commandContext() = 0;

    virtual std::string projectName() = 0;
    virtual std::string projectPath() = 0;
    virtual bool hasUnsavedChanges() = 0;
    virtual std::vector<McpCloudInfo> clouds() = 0;
    virtual std::vector<std::string> busyTaskNames() = 0;
    virtual McpLoading loading() = 0;
    virtual bool vrRunning() = 0;
    virtual void windowSize(int& width, int& height, bool& minimised) = 0;
    // Frames counted since start and the newest frame times (oldest first, at most 720 of each).
    virtual std::uint64_t frameCounter() = 0;
    virtual void frameTimes(std::vector<float>& workMs, std::vector<float>& intervalMs) = 0;

    // The main window as it is on the screen, RGBA; false with a sentence.
    virtual bool captureWindow(std::vector<std::uint8_t>& rgba, int& width, int& height, std::string& error) = 0;

    // The 3D view rendered once more at its shown size, RGBA; false with a sentence.
    virtual bool captureView(std::vector<std::uint8_t>& rgba, int& width, int& height, std::string& error) = 0;
    // World position of the current cloud's origin: work-plane positions are relative to it.
    virtual std::array<double, 3> cloudOrigin() = 0;
    virtual McpViewSelection viewSelection() = 0;

    virtual McpRenderStats renderStats() = 0;
    virtual McpMemory memory() = 0;
    virtual McpPhone phone() = 0;

    virtual std::size_t undoSteps() = 0;
    virtual std::size_t redoSteps() = 0;
    virtual void undoRedo(bool undo) = 0;

    // ---- the selection, as the view's own selection commands make it ----
    virtual void clearSelection() = 0;
    virtual void selectAll() = 0;
    // The picked object (0 replace, 1 add, 2 remove); its lines and points are selected by the tool itself.
    virtual void selectObject(std::uint32_t objectId, int mode) = 0;

    // ---- the 3D view's camera (only while a cloud gives the view its frame) ----
    virtual bool viewHasFrame() = 0;
    virtual McpCamera viewCamera() = 0;
    virtual void leaveEyeMode() = 0;  // back to orbiting from a first-person eye
    virtual void frameShownClouds() = 0;
    virtual void frameWorldBox(const std::array<double, 3>& lo, const std::array<double, 3>& hi) = 0;
    // The orbit centre onto a world point, direction and distance kept.
    virtual void orbitAbout(const std::array<double, 3>& at) = 0;
    virtual void turnView(double azimuthDeg, double elevationDeg) = 0;
    // The camera's own turn (yaw and pitch), kept to put it back after renders from other sides.
    virtual std::array<double, 2> viewTurn() = 0;
    virtual void setViewTurn(const std::array<double, 2>& yawPitch) = 0;
    virtual void setOrbitDistance(double distance) = 0;
    virtual void setOrthographic(bool on) = 0;

    // ---- files ----
    // A project is being opened or a cloud load runs.
    virtual bool openBusy() = 0;
    // Opens the project in place of the open one; with unsaved changes the program asks the user first.
    virtual void openProject(const std::string& path) = 0;
    // A project open asked for has not landed yet (its file is still being read).
    virtual bool projectOpenPending() { return false; }
    // Projects opened so far, and what the reader mended or left out of the last (empty for a whole file).
    virtual std::uint64_t projectsOpened() { return 0; }
    virtual std::vector<std::string> projectOpenNotes() { return {}; }
    // Project opens that ended without the project (its file could not be read), and the sentence the program
    // said of the last of them.
    virtual std::uint64_t projectOpensRefused() { return 0; }
    virtual std::string projectOpenRefusal() { return {}; }
    // The Open panel's load of one picked file (a cloud, an octree's metadata.json, a drawing).
    virtual void openInProject(const std::string& path) = 0;
    // A cloud asked for is still on its way in (queued, loading, or loaded and not yet in the list).
    virtual bool cloudOpenPending() { return false; }
    // The notes the user must read that the program's notes notice holds now (a record a cloud's file could
    // not give, a far cloud's precision).
    virtual std::vector<std::string> keptNotes() { return {}; }
    // The Draw / Edit panel's DXF settings.
    virtual void dxfSettings(bool& includeDimensions, double& textHeight) = 0;
    // The coordinate system the drawing's DXF declares, that of the cloud its objects were made from (empty:
    // none is stated); `cloudStatesNone` names that cloud when it states none while the project has one.
    virtual CoordinateSystem drawingCoordinateSystem(std::string& /*cloudStatesNone*/) { return {}; }
    // The objects as one mesh file (the extension picks the format), as the Export mesh window writes them;
    // false when nothing was written. The message says what was written, or why not.
    virtual bool exportMeshes(const std::string& path, bool selectedOnly, std::string& message) = 0;

    virtual std::vector<McpPanel> panels() = 0;
    // The window's panels are still being laid out (the window not shown yet, the first run's skin, a layout or
    // the docking being applied): a control found now may not be drawn yet, move, or lose the keyboard.
    virtual bool layoutSettling() { return false; }
    // Brings the window (a docked panel's tab) of that name to the front.
    virtual void focusWindow(const std::string& name) = 0;

    // ---- the analysis tools the run-tool starts ----
    // The live settings of the Beta tools (null: the program has none to offer).
    virtual AnalysisSettings* analysisSettings() { return nullptr; }
    // A current cloud with points is loaded.
    virtual bool currentCloudHasPoints() { return false; }
    // Whether the tool's job record exists (from its start until its finisher takes it); false for other names.
    virtual bool runToolJobPresent(const std::string&) { return false; }
    // Sets the job's cancel flag; nothing without a job.
    virtual void cancelRunToolJob(const std::string&) {}
    // The start operation the panel's button calls; a refusal is on the status line.
    virtual void startRunTool(const std::string&) {}
};

}  // namespace zelt::links
