#pragma once
// The 3D view's own input and overlays: the toolbar (axis ball, ISO, WP, ORTHO, SECT), mouse navigation and the
// wheel, run for the window swapped into the view while its image is hovered, and the late overlay pass drawn
// over the image afterwards.
#include <array>
#include <string>

#include <imgui.h>

#include "app/view_navigation.h"
#include "app/view_toolbar.h"

namespace zelt {

class App;

struct ViewTools {
    explicit ViewTools(App& owner);
    ViewTools(const ViewTools&) = delete;
    ViewTools& operator=(const ViewTools&) = delete;
    App& app;

    // ---- settings of the view ----
    int orbitButton = 0, panButton = 2;  // "Orbit button", "Pan button": 0 left, 1 right, 2 middle
    bool viewsRelativeToWorkPlane = false;
    int selectShape = 0;  // the armed selection shape (0 none, 2 polygon, 3 brush)
    float brushRadius = 40.0f;
    bool smoothEdit = false;
    float sculptRadius = 1.0f;

    // ---- per frame and between frames ----
    ViewToolbar toolbar;
    bool overToolbar = false;
    double lastZoomTime = -100.0;  // UI seconds; the orbit centre is marked for a moment after it
    std::string wheelHint;
    double wheelHintTime = -100.0;
    std::array<bool, 3> dragFromView{};  // a press of this button began over the view image

    // The three axes the view orients by (render space).
    std::array<glm::vec3, 3> orientation() const;
    // Before the command line: lays out the toolbar and tells whether the pointer is over it.
    void beginViewInput(const ImVec2& imageMin, const ImVec2& imageSize, bool hovered);
    // After the command line: toolbar clicks, navigation drags and the wheel.
    void finishViewInput(const ImVec2& imageMin, const ImVec2& imageSize, bool hovered);
    // The view's late overlays: the zoom marker, the wheel hint, the axis ball and the toolbar buttons.
    void drawLateOverlays(ImDrawList* list, const ImVec2& imageMin, const ImVec2& imageSize);

private:
    void toolbarClick(const ImVec2& mouse);
    void navigate(bool hovered);
    void wheel();
    void registerToolbarItems();
};

}  // namespace zelt
