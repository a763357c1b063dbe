#pragma once
// The smaller services the chrome's parts answer for the parts below them, each answered by the part named
// above it and held by App in a slot of the same name.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

struct ImDrawList;
struct ImVec2;

namespace zelt {

// The tool windows (app/panels/floating/tool_windows.h), `toolWindowService`: the view's keyboard commands (the pointer,
// the image's corner), and the 3D cursor's mark and the statistics over the image.
class ToolWindowService {
public:
    virtual void runViewCommand(ImVec2 mouse, ImVec2 imageMin) = 0;
    virtual void drawStatistics(ImDrawList* list, ImVec2 imageCorner) = 0;

protected:
    ~ToolWindowService() = default;
};

// The panels overlay (app/panels/overlay.h), `overlayService`: the width floating panels cover left of a right
// edge near the window's top.
class OverlayService {
public:
    virtual float overlayRightMargin(float rightEdge) const = 0;

protected:
    ~OverlayService() = default;
};

// The drawing panels (app/panels/docked/drawing_panels.h), `drawingPanelService`: the object gizmo switch, the object
// library's save and insert, and the selection grown over the shown lines (0 connected, 1 same layer, 2 same
// kind; how many are selected then).
class DrawingPanelService {
public:
    virtual bool objectGizmoOn() const = 0;
    virtual void saveObjectToLibrary(std::uint32_t objectId) = 0;
    virtual void insertObjectFromLibrary() = 0;
    virtual std::size_t growSelection(int by) = 0;

protected:
    ~DrawingPanelService() = default;
};

// The View 3D panel (app/panels/docked/view3d_panel.h), `view3dPanelService`: its normal search radius (0: three times
// the cloud's spacing) and its points card's message.
class View3dPanelService {
public:
    virtual float normalRadius() const = 0;
    virtual void showPointsMessage(const std::string& text) = 0;

protected:
    ~View3dPanelService() = default;
};

// The Layers panel (app/panels/docked/desk_panels.h), `layersPanelService`: the layer table was restored or rebuilt,
// which ends what the panel had under way by row.
class LayersPanelService {
public:
    virtual void layerTableRebuilt() = 0;

protected:
    ~LayersPanelService() = default;
};

// The phone link (app/links/phone_link.h), `phoneViewService`: its marks over the main view's image (its corner
// and size).
class PhoneViewService {
public:
    virtual void drawOverMainView(const ImVec2& at, const ImVec2& size) = 0;

protected:
    ~PhoneViewService() = default;
};

// The frame loop (app/shell/frame_loop.h), `frameClock`: the turns run so far, whether anything loads, the time
// of the last idle wait (GLFW s), and the main window's pointer put where it is by the program (the window input
// takes it as no move); whether a job keeps the loop turning (hard) or only marks the program busy (soft),
// whether the window is still to be shown or its first UI frame to come, and the frame-time rings (ms, oldest
// first: each turn's work and the time between the starts of two turns).
class FrameClock {
public:
    virtual std::uint64_t frameCount() const = 0;
    virtual bool loadingNow() const = 0;
    virtual double lastIdleWaitTime() const = 0;
    virtual void pointerPlaced() = 0;
    virtual bool hardBusy() const = 0;
    virtual bool softBusy() const = 0;
    virtual bool windowSettling() const = 0;
    virtual void frameTimes(std::vector<float>& work, std::vector<float>& interval) const = 0;

protected:
    ~FrameClock() = default;
};

}  // namespace zelt
