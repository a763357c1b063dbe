#pragma once
// The floating tool windows of the desktop window that belong to no docked panel (the pie menus and the
// command search), the keys of the Blender keymap that open them, and the keyboard commands of the 3D view.
#include "app/common/chrome_services.h"
#include "app/panels/floating/adjust_last.h"
#include "ui/keys.h"
#include "ui/pie_menu.h"

#include <imgui.h>

#include <cstddef>
#include <vector>

namespace zelt {

class App;

struct ToolWindows final : ToolWindowService {
    explicit ToolWindows(App& owner);
    ~ToolWindows();
    ToolWindows(const ToolWindows&) = delete;
    ToolWindows& operator=(const ToolWindows&) = delete;
    App& app;

    // Late in every frame: F3 and F9 of the Blender keymap, then the pie menu, the command search and Adjust Last
    // Operation.
    void drawToolWindows();

    AdjustLastPanel adjustLast;
    // Over the 3D view's recorded operations and the undo stacks.
    void drawAdjustLast();

    // The 3D view's keys while the pointer is over its image (its top-left corner at imageMin): numpad views and
    // orbit steps, orthographic, frame all, X-ray, the pie keys, the Add and Apply pop-ups and the duplicates.
    void runViewCommand(ImVec2 mouse, ImVec2 imageMin) override;

    // ---- pie menus: 0 none, 1 Shading, 2 Snap, 3 View, 4 Pivot point, 5 Transform orientation ----
    int pieKind = 0;
    ImVec2 pieCentre{0, 0};
    ui::Key pieKey = ui::Key::None;
    double pieOpenTime = 0;
    void openPie(int kind, ui::Key key, ImVec2 at);
    std::vector<ui::PieItem> pieItems(int kind);
    void drawPie();

    // ---- the 3D cursor's commands (the cursor is the view's) ----
    void placeCursor(const double point[3], const char* what);
    // 0 to selected, 1 to world origin, 2 to active, 3 selection to cursor, 4 to work-plane origin,
    // 5 orbit about the cursor, 6 to the view's centre.
    void cursorCommand(int command);

    // Over the view image while it is drawn: the 3D cursor's mark and, with showStats, the statistics box.
    void drawStatistics(ImDrawList* list, ImVec2 imageCorner) override;
    void statisticsText(char* out, std::size_t size);
};

}  // namespace zelt
