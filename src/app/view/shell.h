#pragma once
// The view part: the 3D view's windows, camera and settings, its input (input/: navigation, toolbar, keys, context
// menu), what it draws over its image (overlays/: marks, notes, status strip, late pass) and its tools (tools/). It
// calls clouds, gpu, document (whose face it binds to its record: view/document_binding.cpp) and the subsystems.
//
// The desktop 3D view as the shell holds it: the renderer's view with the detail-streaming pool (its three I/O
// threads are stopped and joined before the device is waited idle, its buffers freed at the view's shutdown), the
// command framework and the undo stacks (the shell reaches them as `console` and `history`), and the services the
// frame loop, the keys and the panels ask of the view: its selection, its armed tools, framing, the turntable,
// first-person flight and the instant section. The services answer from the view tool parts of the App.
#include <array>
#include <cstdint>
#include <memory>

#include <imgui.h>

#include <glm/vec3.hpp>

#include "app/common/view_actions.h"
#include "cad/cad_console.h"
#include "render/desktop_view.h"
#include "scene/undo_stack.h"

namespace zelt {

class App;
class ViewPicture;

// The first-person flight's input of one frame.
struct FlyInput {
    float dx = 0, dy = 0;  // cursor movement in pixels
    float wheel = 0;
    float forward = 0, right = 0, up = 0;  // W - S, D - A, E - Q
    bool slow = false;                     // either Shift key
    bool leave = false;                    // Esc, a right click, the focus lost or the main view closed
    float dt = 0;                          // seconds
};

struct ViewShell : SpectatorView, ViewActions {
    explicit ViewShell(App& app);
    ~ViewShell();
    ViewShell(const ViewShell&) = delete;
    ViewShell& operator=(const ViewShell&) = delete;

    bool showVrAvatar = true;  // draw the headset and controllers while a VR session runs
    // The detail-streaming pool and its GPU side, held behind pointers so that the view's users do not read the
    // pool's thread headers (render/stream_pool.h, render/stream_pool_gpu.h for the few that use them).
    std::unique_ptr<StreamPool> streamsStore_;
    std::unique_ptr<StreamPoolGpu> streamGpuStore_;
    StreamPool& streams = *streamsStore_;
    StreamPoolGpu& streamGpu = *streamGpuStore_;
    CadConsole console;
    UndoHistory history;
    // The picture as the work parts read and set it, handed on by the document face.
    std::unique_ptr<ViewPicture> pictureAnswer;
    void shutdown();

    // The mesh edit mode is on: its own keys take the view's letters, Delete and the undo keys.
    bool viewEditModeOn() const;

    // ---- selection ----
    // Elements (lines, drawing points), faces or the selected dimension.
    bool viewHasSelection() const override;
    bool viewHasSelectionBesideTheDrawing() const;  // selected faces or a dimension
    void clearViewSelection() override;
    // The selection command of the drawing view on the selection (0 erase: `deleteSelection`).
    void viewSelectionCommand(int kind);
    // The selected lines and drawing points deleted with the faces along the lines and the surfaces' copies of
    // them, one undo step; false (no step) when nothing was deleted or the selection may not be.
    bool deleteSelection();
    // Frames what is selected: cloud points first, then drawing lines and points, faces, then whole surfaces;
    // false (camera untouched) when nothing is.
    bool frameSelection();
    // Fits the view to a box relative to the current cloud's origin.
    void frameBox(const glm::vec3& boxMin, const glm::vec3& boxMax) override;

    // ---- tools ----
    // A modal tool of the view owns the clicks (the instant section).
    bool viewToolActive() const { return instantSectionStep != 0; }
    bool cloudGestureRunning() const override;
    bool selectedCloudEyeOpen() const { return cloudDisplay.shown; }
    // No usable cloud any more: the pivot gizmo and its pick steps put away; with no cloud at all, the whole
    // transform tool back to its start.
    void disarmCloudTools();
    // The set-pivot tool: the next cloud point clicked in the view becomes the cloud's active pivot.
    bool setPivotArmed() const override;
    void toggleSetPivot() override;
    void armCloudGizmo() override;
    void resetGizmoState();

    // ---- framing, turntable, first person ----
    void frameAll();
    bool autoOrbit = false;
    float orbitSpeed = 10.0f;  // degrees per second; negative turns the other way
    bool turntableHeld = false;
    bool turntableAnimating() const;
    // Once a frame: the main view's yaw turns while the turntable runs and the camera was left alone 0.4 s.
    void turntableStep();
    void turntableStepBy(float dt, double now);
    bool invertLookX = false, invertLookY = false;
    // First-person on (the eye where the orbit eye was, looking at the orbit centre) or off (the orbit centre in
    // front of the eye at the orbit distance).
    void setFirstPerson(bool on);
    // Once a frame while first-person is on: mouse-look, the wheel's flying speed and WASD/QE flight.
    void firstPersonLook();
    void flyStep(const FlyInput& in);

    // ---- the instant section ----
    int instantSectionStep = 0;  // 0 off, 1 waiting for the first point, 2 for the second
    glm::vec3 instantSectionFirst{0.0f};  // render space
    // Top orthographic main view, the other click tools put away, step 1.
    void startInstantSection();
    // The vertical plane through the line a..b (render space): a saved plane "Section %d" with its slab, and an
    // extra view facing it. False (step stays 2) for two points on top of each other.
    bool instantSectionClick(const glm::vec3& a, const glm::vec3& b);
    // The tool's clicks, banner and Esc inside the main view; true while it owns the mouse.
    bool runInstantSection(const ImVec2& imageMin, bool hovered);

    // ---- the headset's surfaces ----
    // While a VR session runs (once a frame): the contour cache brought up to date, then the surfaces' lines and
    // points rebuilt and published for the headset when the surfaces, the layers, the section, the cloud's
    // origin or the contours (their lines or their look) changed since the last publication.
    void refreshSurfaceCaches();
    std::array<std::int64_t, 5> surfaceDisplayKey{-1, -1, -1, -1, -1};

private:
    App& app_;
    bool flyCursorSaved_ = false;
};

}  // namespace zelt
