#pragma once
// A fake program around a real command line, shared scene and headless Dear ImGui for the assistant tools, and
// the helpers that run one call to its end a frame at a time and read its answer.
#include "cad/cad_session.h"
#include "cad/cad_console.h"
#include "scene/undo_stack.h"
#include "scene/vr_shared.h"
#include "core/json_value.h"
#include "links/automation_snapshot.h"
#include "links/mcp_assistant.h"
#include "links/mcp_host.h"
#include "links/mcp_tool_result.h"

#include <gtest/gtest.h>
#include <imgui.h>

#include <cstdio>
#include <functional>
#include <string>
#include <vector>

namespace zelt::links {

class FakeHost : public McpHost {
public:
    test::CadSession s;
    double clock = 100;
    double frameSeconds = 0.016;
    std::vector<std::string> busy;
    bool layersShown = true;
    double now() override { return clock; }
    VrShared& shared() override { return s.vr; }
    CadConsole& console() override { return s.console; }
    CadCtx commandContext() override { return s.ctx; }
    std::string projectName() override { return "Untitled_1"; }
    std::string projectPath() override { return {}; }
    bool hasUnsavedChanges() override { return unsaved; }
    std::vector<McpCloudInfo> clouds() override { return cloudList; }
    std::vector<std::string> busyTaskNames() override { return busy; }
    McpLoading loading() override { return {false, false, 2, {}}; }
    bool vrRunning() override { return vr; }
    void windowSize(int& w, int& h, bool& m) override { w = 800, h = 600, m = false; }
    std::uint64_t frameCounter() override { return frames; }
    void frameTimes(std::vector<float>& work, std::vector<float>& interval) override
    {
        work.assign(std::size_t(std::min<std::uint64_t>(frames, 720)), 2.0f);
        interval.assign(work.size(), 16.0f);
    }
    bool captureWindow(std::vector<std::uint8_t>& rgba, int& w, int& h, std::string&) override
    {
        w = 300, h = 100;
        rgba.assign(std::size_t(w * h * 4), 200);
        return true;
    }
    bool captureView(std::vector<std::uint8_t>& rgba, int& w, int& h, std::string& error) override
    {
        if (viewFails) {
            error = "the view has not been drawn yet";
            return false;
        }
        w = 120, h = 80;
        rgba.assign(std::size_t(w * h * 4), 90);
        char at[64];
        std::snprintf(at, sizeof at, "%g %g", cam.azimuthDeg, cam.elevationDeg);
        captures.push_back(at);
        return true;
    }
    bool viewFails = false;
    std::vector<std::string> captures;  // the camera's bearing and height at each render of the view
    std::array<double, 3> cloudOrigin() override { return origin; }
    std::array<double, 3> origin{0, 0, 0};
    McpViewSelection viewSelection() override { return viewPicks; }
    McpViewSelection viewPicks;
    std::vector<McpCloudInfo> cloudList;
    McpRenderStats render;
    McpMemory memoryFigures;
    McpPhone phoneState;
    McpRenderStats renderStats() override { return render; }
    McpMemory memory() override { return memoryFigures; }
    McpPhone phone() override { return phoneState; }
    std::size_t undoSteps() override { return s.history.undoStack.size(); }
    std::size_t redoSteps() override { return s.history.redoStack.size(); }
    void undoRedo(bool undo) override { s.ctx.undoRedo(!undo, nullptr); }
    std::vector<McpPanel> panels() override { return {{"Layers", &layersShown}, {"Open", &openShown}, {"Beta tools", &betaShown}}; }
    bool openShown = true, betaShown = false;
    void focusWindow(const std::string& name) override { focused = name; }
    std::uint64_t frames = 0;
    std::string focused;

    // The selection calls, as "none", "all", "object <id> <mode>".
    std::vector<std::string> selections;
    void clearSelection() override
    {
        selections.push_back("none");
        s.ctx.view->clearSelection();
    }
    void selectAll() override
    {
        selections.push_back("all");
        s.ctx.view->selectionCommand(9);
    }
    void selectObject(std::uint32_t id, int mode) override
    {
        selections.push_back("object " + std::to_string(id) + " " + std::to_string(mode));
    }

    // A camera that keeps what it is told; the calls in order ("frame all", "box ...", "turn az el", ...).
    bool hasFrame = false;
    McpCamera cam{{0, 0, 0}, 135, 35.264, 20, false, 640, 480};
    bool eyeMode = false;
    std::vector<std::string> viewCalls;
    bool viewHasFrame() override { return hasFrame; }
    McpCamera viewCamera() override { return cam; }
    void leaveEyeMode() override
    {
        if (eyeMode) viewCalls.push_back("orbit again");
        eyeMode = false;
    }
    void frameShownClouds() override { viewCalls.push_back("frame all"); }
    void frameWorldBox(const std::array<double, 3>& lo, const std::array<double, 3>& hi) override
    {
        char text[160];
        std::snprintf(text, sizeof text, "box %g %g %g .. %g %g %g", lo[0], lo[1], lo[2], hi[0], hi[1], hi[2]);
        viewCalls.push_back(text);
        cam.target = {(lo[0] + hi[0]) / 2, (lo[1] + hi[1]) / 2, (lo[2] + hi[2]) / 2};
    }
    void orbitAbout(const std::array<double, 3>& at) override
    {
        viewCalls.push_back("orbit about");
        cam.target = at;
    }
    void turnView(double az, double el) override
    {
        char text[80];
        std::snprintf(text, sizeof text, "turn %g %g", az, el);
        viewCalls.push_back(text);
        cam.azimuthDeg = az;
        cam.elevationDeg = el;
    }
    std::array<double, 2> viewTurn() override { return {cam.azimuthDeg, cam.elevationDeg}; }
    void setViewTurn(const std::array<double, 2>& t) override
    {
        cam.azimuthDeg = t[0];
        cam.elevationDeg = t[1];
    }
    void setOrbitDistance(double d) override { cam.distance = d; }
    void setOrthographic(bool on) override { cam.orthographic = on; }

    // The open flow: what it was asked to open.
    bool busyOpening = false, unsaved = false, vr = false;
    std::vector<std::string> opened;
    bool openBusy() override { return busyOpening; }
    // The panels are laid out after this many more frames (the window's first frames, a layout being applied).
    int settlingFrames = 0;
    bool layoutSettling() override { return settlingFrames > 0 && settlingFrames-- > 0; }
    void openProject(const std::string& path) override { opened.push_back("project " + path); }
    // A project open is read until this frame (0: none lands), and the reader's notes of the last one opened;
    // with a refusal the read ends there without the project, the program saying that sentence.
    std::uint64_t openLandsAt = 0;
    std::vector<std::string> readNotes;
    std::string refusal;
    bool projectOpenPending() override { return openLandsAt != 0 && frames < openLandsAt; }
    bool openEnded() const { return openLandsAt != 0 && frames >= openLandsAt; }
    std::uint64_t projectsOpened() override { return openEnded() && refusal.empty() ? 1 : 0; }
    std::vector<std::string> projectOpenNotes() override { return readNotes; }
    std::uint64_t projectOpensRefused() override { return openEnded() && !refusal.empty() ? 1 : 0; }
    std::string projectOpenRefusal() override { return refusal; }
    // The notes notice (what opens said until the user dismissed it); a cloud open adds `openNote` to it.
    std::vector<std::string> kept;
    std::string openNote;
    std::vector<std::string> keptNotes() override { return kept; }
    void openInProject(const std::string& path) override
    {
        opened.push_back("picked " + path);
        if (!openNote.empty()) kept.push_back(openNote);
    }
    void dxfSettings(bool& dims, double& height) override
    {
        dims = true;
        height = 0.25;
    }
    CoordinateSystem system;  // the project's, as its first cloud that states one states it
    CoordinateSystem drawingCoordinateSystem(std::string&) override { return system; }
    // The mesh exports asked for (path and whether only the selection).
    std::vector<std::pair<std::string, bool>> meshExports;
    bool exportMeshes(const std::string& path, bool selectedOnly, std::string& message) override
    {
        meshExports.emplace_back(path, selectedOnly);
        message = "Exported 1 object(s), 8 vertices, 12 triangles -> " + path;
        return true;
    }
};

// Runs one tool call to its end, a frame at a time; returns the frame (from 1) in which it answered.
inline int runCall(FakeHost& host, McpAssistant& a, const std::string& tool, const char* args, std::string& result,
            const std::function<void()>& drawFrame = {})
{
    McpActiveCall& c = a.call();
    c = McpActiveCall{};
    c.active = true;
    c.tool = tool;
    EXPECT_TRUE(JsonValue::parse(args, c.arguments)) << args;
    c.startTime = host.now();
    c.logMark = a.log().total();
    for (int frame = 1; frame <= 5000; ++frame) {
        if (drawFrame) {
            ImGui::NewFrame();
            drawFrame();
        }
        a.runMcpCall(host, false);  // follows the log only; the call is run here
        const bool done = a.runMcpTool(host, result);
        if (drawFrame) {
            ImGui::Render();
            publishAutomationSnapshot();
            a.deliverTypedInput();
        }
        ++host.frames;
        host.clock += host.frameSeconds;
        if (done) return frame;
    }
    return -1;
}

inline JsonValue textOf(const std::string& result)
{
    JsonValue r, inner;
    EXPECT_TRUE(JsonValue::parse(result, r)) << result;
    JsonValue::parse(r.get("content").at(std::uint64_t(0)).get("text").asString(), inner);
    return inner;
}
inline bool isError(const std::string& result)
{
    JsonValue r;
    JsonValue::parse(result, r);
    return r.get("isError").kind == JsonKind::Bool && r.get("isError").boolValue;
}
inline std::string plainText(const std::string& result)
{
    JsonValue r;
    JsonValue::parse(result, r);
    return r.get("content").at(std::uint64_t(0)).get("text").asString();
}

}  // namespace zelt::links
