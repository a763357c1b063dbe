#pragma once
// The studio skin's shell around the 3D view: the tools column on the left (the palette's slots with their
// flyouts, undo and redo), the options bar along the top (the active tool, what it needs, the workspace
// button) and the task bar floating over the view (the next steps for what is selected). The palette's tools
// are started here with their refusals; which tool is active is derived every frame from the command line and
// the view's gesture, so a tool started from the keyboard lights its slot too.
#include "ui/tool_palette.h"

#include <imgui.h>

#include <string>
#include <vector>

namespace zelt {

class App;

struct StudioShell {
    explicit StudioShell(App& owner);
    StudioShell(const StudioShell&) = delete;
    StudioShell& operator=(const StudioShell&) = delete;
    App& app;

    std::vector<int> paletteSlotChoice;  // per slot, the tool it shows; not saved
    float toolsIconFit = 0;              // the fitted icon size of the tools column, 0 = the default
    ImVec2 taskBarOffset{0, 0};          // the user's drag of the task bar from its home; not saved

    // A cloud with points is open (an empty current cloud counts as none).
    bool cloudOpen() const;
    // Starts a palette tool; values outside the table do nothing.
    void startTool(int slot, int index);
    bool isToolActive(const ui::PaletteTool& tool) const;
    // The tool a slot shows this frame: its last active tool, else the remembered choice.
    int shownTool(int slot) const;
    // The active tool's label and icon for the options bar ("Select" with the arrow when nothing runs).
    std::pair<std::string, int> activeToolLabel() const;

    // Every frame before the dock space: in the studio skin the options bar and the tools column.
    void drawStudioBars();
    // The bars came, went or changed size in the last frames: the frame loop keeps drawing until the panels have
    // settled in the work area left to them, so what is on screen is where the program says it is.
    bool barsSettling() const;
    void drawToolsPanel();
    void drawOptionsBar();
    // The point-selection actions: text buttons with the count (options bar), or square icons (task bar,
    // the Properties overview's card of the selected points).
    void drawPointSelectionBar(bool iconsOnly);
    void drawLayerPicker();
    // Over the 3D view's rectangle, above the bottom reserve (the status overlay); off unless the bar is shown.
    void drawTaskBar(ImVec2 viewPos, ImVec2 viewSize, float bottomReserve);

    // The task bar's drawing selection: the count and whether the one selected entity is a closed outline.
    struct DrawingSelection {
        std::size_t count = 0;
        bool oneClosed = false;
    };
    DrawingSelection drawingSelection() const;
    // The four entries of the cloud colour popup, applied to the selected cloud.
    void colourCloudBy(int mode);  // 0 own colours, 1 intensity, 2 height, 3 classification

private:
    int settleFrames = 0;
    float lastWork[4] = {0, 0, 0, 0};
    bool workSeen = false;  // the first frame's work area is where the layout starts, not a change
    void plainCloudColours();
    bool refuseCloudGesture();
};

}  // namespace zelt
