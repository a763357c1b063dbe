#pragma once
// The desktop 3D view. It keeps the detail-streaming pool: its three I/O threads are stopped and joined before
// the device is waited idle, its buffers freed at the view's shutdown. The command framework and the undo
// stacks are members of the 3D view; the shell reaches them as `console` and `history`.
// The view's interaction (selections, tools, gizmos, framing, turntable, the VR edit mode) is not
// built yet: its services below answer as a view with nothing selected and no tool armed, until the view
// interaction fills them in.
#include "cad/cad_console.h"
#include "render/desktop_view.h"
#include "render/stream_pool.h"
#include "render/stream_pool_gpu.h"
#include "scene/undo_stack.h"

namespace zelt::pending {

struct SpectatorView : zelt::SpectatorView {
    zelt::StreamPool streams;
    zelt::StreamPoolGpu streamGpu;
    CadConsole console;
    UndoHistory history;
    void shutdown()
    {
        streamGpu.releaseStreamPool(streams);
        zelt::SpectatorView::shutdown();
    }

    bool viewEditModeOn() const { return false; }
    bool viewToolActive() const { return false; }   // a tool, prompt, text edit, drag or dialog of the view
    bool viewHasSelection() const { return false; }  // elements, faces, 3D surfaces, surface points, dimension
    bool viewGridSnapLockedToPlane() const { return true; }
    bool cloudGestureRunning() const { return false; }  // a cloud gesture of the view is under way
    void noteSnapToggle(int) {}
    void clearViewSelection() {}
    bool deleteInView() { return false; }  // Delete: a dimension, surface points, 3D surfaces, faces
    bool deleteViewDrawingSelection() { return false; }
    void viewSelectionCommand(int) {}
    void applyPendingSelection() {}
    void refreshSurfaceCaches() {}
    void sectionPlanesFromLines() {}
    void workPlaneFromLines() {}
    void clearDraftingPreview() {}
    void turntableStep() {}
    bool turntableAnimating() const { return false; }  // turntable on, cloud shown, not first-person, not held
    void vrEditMode() {}
    void syncVrLineSelection() {}  // the view's selected lines and the VR session's pick list
    void clickSelect() {}          // click selection, whole objects, surfaces that follow their object
    bool selectedCloudEyeOpen() const { return true; }  // the view keeps the selected cloud's eye
    void recolourByClass() {}       // stored colours back, then colour by class
    void frameOnKeptTarget() {}     // the framed cloud's origin turned by the kept rotation, then the target
    void frameAll() {}
    void resetGizmoState() {}
    void disarmCloudTools() {}      // the pivot gizmo
    void firstPersonLook() {}
    // The two-click section line that makes a vertical plane and a view facing it; false while it is missing.
    bool startInstantSection() { return false; }
};

}  // namespace zelt::pending
