#pragma once
// The 3D view's own input and overlays: the toolbar (axis ball, ISO, WP, ORTHO, SECT), mouse navigation and the
// wheel, run for the window swapped into the view while its image is hovered, and the late overlay pass drawn
// over the image afterwards.
#include <array>
#include <string>
#include <vector>

#include <imgui.h>

#include "app/common/view_tool_service.h"
#include "app/view/tools/cloud_gizmo.h"
#include "app/view/input/context_menu.h"
#include "app/view/overlays/dimensions.h"
#include "app/view/tools/draw_mode.h"
#include "app/view/input/navigation.h"
#include "app/view/tools/selection_tools.h"
#include "app/view/input/toolbar.h"
#include "app/view/tools/work_plane_tools.h"

namespace zelt {

class App;

// Edit > Repeat last and Shift+R: the view's last move, rotate, scale or extrude again on what is selected now,
// else the command line's last command.
void repeatLastOperation(App& app);

// It answers for the view's tools (app.viewToolService).
struct ViewTools final : ViewToolService {
    explicit ViewTools(App& owner);
    ~ViewTools();
    ViewTools(const ViewTools&) = delete;
    ViewTools& operator=(const ViewTools&) = delete;
    App& app;

    // ---- what the work parts ask of the tools ----
    glm::dvec3 workAxis(int axis) override;
    bool drawModeOn() const override;
    void toggleDrawMode() override;
    void drawModeOff() override;
    bool shapeToolArmed() const override;
    bool shapeToolArmedFor(int shape, int target) const override;
    float& brushRadius() override;
    void rightClickTaken() override;
    void leftClickTaken() override;
    void markOrbitCentre() override;
    bool& smoothEditSwitch() override;
    float sculptBrushRadius() const override;

    // ---- settings of the view ----
    int orbitButton = 0, panButton = 2;  // "Orbit button", "Pan button": 0 left, 1 right, 2 middle
    bool viewsRelativeToWorkPlane = false;
    ShapeToolState shapes;  // the box, polygon and brush tools
    // Arms a shape tool from a panel button, with the refusals of the keys (the armed tool again disarms it).
    void armShapeTool(int shape, int target) override;
    // "Sticky selections" and the point Shape mode are kept in the shared state (the Controls panel and the
    // project write them there); the tools take them once a frame.
    void takeSharedSelectionSettings();
    bool shapesTookMouse = false;  // in this frame
    ImVec2 viewImageMin{0, 0};
    bool smoothEdit = false;
    float sculptRadius = 1.0f;

    // ---- per frame and between frames ----
    ViewToolbar toolbar;
    bool overToolbar = false;
    double lastZoomTime = -100.0;  // UI seconds; the orbit centre is marked for a moment after it
    std::string wheelHint;
    double wheelHintTime = -100.0;
    std::array<bool, 3> dragFromView{};  // a press of this button began over the view image
    CloudGizmoState gizmo;
    WorkPlaneTools workPlane{app};
    ViewDrawMode draw{app};
    int selectedDimension = -1;
    // The right-click menu: where the click was (view pixels) and the press it began with.
    ImVec2 menuClick{0, 0}, rightPressAt{0, 0};
    bool rightPressInView = false, gizmoTookRightClick = false;
    ContextMenuState menu;
    ContextMenuFacts contextMenuFacts();
    void runContextMenu(const ImVec2& imageMin, bool hovered);
    void recordMenuTargets();
    void runMenuAction(const MenuEntry& entry);
    void drawCreateObjectDialog();
    bool cloudPivotOnScreen(int slot, int namedPivot, ImVec2& at) const;  // namedPivot -1: its own pivot
    std::vector<int> cloudsOntoTarget() const;  // the clouds that would move onto the menu's cloud
    void soloCloud(int slot);
    void restoreCloudsView();
    void toggleCloudLock(int slot);
    void linkClouds(int target);
    // The drawing's standalone Points and the selection's vertices over the image.
    bool markerNames = false;  // "Show names and codes in the 3D view"
    bool pointNamesShown = true;  // "Point names": the named cloud points' names
    void drawPointNames(ImDrawList* list, const ImVec2& imageMin, const ImVec2& imageSize);
    void drawPointMarkers(ImDrawList* list, const ImVec2& imageMin);
    void drawSelectionMarkers(ImDrawList* list, const ImVec2& imageMin, bool transformRunning);
    AreaResult areaResult;
    bool measureShown = false;
    glm::dvec3 measureA{0.0}, measureB{0.0};

    // The three axes the view orients by (render space).
    std::array<glm::vec3, 3> orientation() const;
    // Before the command line: lays out the toolbar and tells whether the pointer is over it.
    void beginViewInput(const ImVec2& imageMin, const ImVec2& imageSize, bool hovered);
    // After the command line: toolbar clicks, navigation drags and the wheel.
    void finishViewInput(const ImVec2& imageMin, const ImVec2& imageSize, bool hovered);
    // The view's late overlays in their order (the zoom marker, the wheel hint, the axis ball and toolbar
    // buttons, the command's preview, the dimensions and the Measure and Area readouts).
    void drawLateOverlays(ImDrawList* list, const ImVec2& imageMin, const ImVec2& imageSize);
    void drawZoomMarker(ImDrawList* list, const ImVec2& imageMin);
    void drawWheelHint(ImDrawList* list, const ImVec2& imageMin, const ImVec2& imageSize);
    void drawToolbarButtons(ImDrawList* list);
    void drawDimensions(ImDrawList* list, const ImVec2& imageMin);
    void drawMeasureResult(ImDrawList* list, const ImVec2& imageMin);
    void drawArea(ImDrawList* list, const ImVec2& imageMin);
    void drawShapeTool(ImDrawList* list, const ImVec2& imageMin);
    // The nearest shown point of the current cloud within the pick radius of a pixel of the view image (world).
    bool pickCloudPoint(float x, float y, glm::dvec3& world) const;

private:
    // The cloud transform tool; true when it took the frame's input.
    bool runCloudTools(const ImVec2& imageMin);
    // The selection and crop tools' keys and mouse; true when they took the frame's input.
    bool runShapeTools(const ImVec2& imageMin, bool hovered);
    void toolbarClick(const ImVec2& mouse);
    void navigate(bool hovered);
    void wheel();
    void registerToolbarItems();
};

}  // namespace zelt
