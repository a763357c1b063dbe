// Starting the palette's tools and telling which one is active. A drafting command goes to the command line,
// a gesture becomes the 3D view's shape tool (refused on a cloud that cannot be edited), an action is the
// shell's own; the active tool is read back from the command line and the view every frame.
#include "app/panels/studio/studio_shell.h"

#include "app/app.h"
#include "app/clouds/list.h"
#include "app/document/document.h"
#include "app/drafting/command_host.h"
#include "app/panels/host.h"
#include "app/view/shell.h"
#include "app/view/tools.h"
#include "cad/cad_console.h"
#include "scene/undo_stack.h"
#include "scene/vr_shared.h"

namespace zelt {

// Turns a slot and index of the palette table into a running tool, and works out from live state
// which tool is on. Starting a tool first stops what would compete with it, and a successful start
// is remembered as the slot's choice. No active tool is stored: the command line's running command
// and the view's shape, draw and section states are compared with the table entries. The slot
// display and the options bar label both rest on that comparison.
StudioShell::StudioShell(App& owner) : app(owner) {}

bool StudioShell::cloudOpen() const { return app.cloudList.current && !app.cloudList.current->points.empty(); }

// Returns true when the gesture must not start and puts the reason in the status line. The first
// failing test wins: no open cloud, then a hidden one, then a locked layer. An index outside the
// list skips the layer test.
bool StudioShell::refuseCloudGesture()
{
    const char* refusal = nullptr;
    if (!cloudOpen())
        refusal = "Open a point cloud first.";
    else if (!app.cloudList.selectedCloudUsable())
        refusal = "The selected cloud is hidden -- show it to edit it.";
    else {
        const int i = app.cloudList.selectedCloud;
        if (i >= 0 && std::size_t(i) < app.cloudList.clouds.size() &&
            app.cloudList.cloudLayerLocked(app.cloudList.clouds[std::size_t(i)]))
            refusal = "The selected cloud's layer is locked -- unlock the layer to edit it.";
    }
    if (refusal) app.shared.setStatus(refusal);
    return refusal != nullptr;
}

// Both indices are checked before any state is touched. The choice is stored at the end, so a
// refused gesture, which returns early, leaves the slot showing what it did before.
void StudioShell::startTool(int slot, int index)
{
    const auto& table = ui::toolPaletteTable();
    if (slot < 0 || std::size_t(slot) >= table.size()) return;
    const auto& group = table[std::size_t(slot)];
    if (index < 0 || std::size_t(index) >= group.size()) return;
    const ui::PaletteTool& tool = group[std::size_t(index)];
    CadCtx ctx = app.commands.commandContext();
    CadConsole& console = app.document.console;
    ShapeToolState& shapes = app.viewTools.shapes;
    auto stopDrawTool = [this] {
        app.viewTools.draw.state.cancelTool();
        app.viewTools.draw.state.drawModeOn = false;
    };
    switch (tool.kind) {
    case ui::kPaletteCommand:
        // An armed shape gesture is dropped first, so it does not stay armed beside the command.
        disarmShapeTool(shapes);
        console.run(ctx, tool.command);
        break;
    case ui::kPaletteGesture: {
        // A refusal changes nothing, so it comes before the running command is cancelled.
        if (tool.purpose != kTargetDrawing && refuseCloudGesture()) return;
        if (console.running) console.cancel(ctx);
        stopDrawTool();
        // Read before disarming, so that starting the armed tool again switches it off: same shape
        // and same target means it is not armed anew.
        const bool wasActive = shapes.selectShape == tool.shape && shapes.selectTarget == tool.purpose;
        disarmShapeTool(shapes);
        if (!wasActive) {
            shapes.selectShape = tool.shape;
            shapes.selectTarget = tool.purpose;
        }
        break;
    }
    default: {
        const std::string word = tool.command;
        if (word == "select") {
            if (console.running) console.cancel(ctx);
            stopDrawTool();
            disarmShapeTool(shapes);
        } else if (word == "isection") {
            if (console.running) console.cancel(ctx);
            disarmShapeTool(shapes);
            // The section start comes after the running command and the armed gesture have been
            // ended.
            app.view.startInstantSection();
        } else if (word == "secpanel" || word == "wppanel") {
            // Opening a panel leaves a running command or gesture alone.
            const std::string panel = word == "secpanel" ? "Section" : "Work plane";
            app.panelHost.setPanelShown(panel, true);
            app.panelHost.dock.focusPanel(panel);
        }
        break;
    }
    }
    // The list starts empty and grows to the table's size on first use, with 0, the first tool,
    // for slots not yet chosen.
    if (paletteSlotChoice.size() < table.size()) paletteSlotChoice.resize(table.size(), 0);
    paletteSlotChoice[std::size_t(slot)] = index;
}

// Compares one table entry with the live state. A gesture must match in both shape and target,
// since entries may share one of them. Actions that just open a panel are never active.
bool StudioShell::isToolActive(const ui::PaletteTool& tool) const
{
    const CadConsole& console = app.view.console;
    const ShapeToolState& shapes = app.viewTools.shapes;
    switch (tool.kind) {
    case ui::kPaletteCommand: return console.running && console.running->name == tool.command;
    case ui::kPaletteGesture: return shapes.selectShape == tool.shape && shapes.selectTarget == tool.purpose;
    default: {
        const std::string word = tool.command;
        // Selecting is the idle state: no command, no armed shape and no draw mode.
        if (word == "select")
            return !console.running && !shapes.armed() && !app.viewTools.draw.state.drawModeOn;
        if (word == "isection") return app.view.instantSectionStep != 0;
        return false;
    }
    }
}

// If several tools of the slot are active, the last in the group wins; -1 stands for none. A slot
// outside the table, or one without a stored choice, falls back to 0.
int StudioShell::shownTool(int slot) const
{
    const auto& table = ui::toolPaletteTable();
    if (slot < 0 || std::size_t(slot) >= table.size()) return 0;
    const auto& group = table[std::size_t(slot)];
    int lastActive = -1;
    for (std::size_t i = 0; i < group.size(); ++i)
        if (isToolActive(group[i])) lastActive = int(i);
    const int choice = std::size_t(slot) < paletteSlotChoice.size() ? paletteSlotChoice[std::size_t(slot)] : 0;
    return ui::shownToolOfSlot(choice, int(group.size()), lastActive);
}

std::pair<std::string, int> StudioShell::activeToolLabel() const
{
    std::pair<std::string, int> found{"Select", 0};
    for (const auto& group : ui::toolPaletteTable())
        for (const ui::PaletteTool& tool : group) {
            // The select action is skipped because its label is already the starting value. Among
            // other active tools the last in table order wins.
            if (tool.kind == ui::kPaletteAction && std::string(tool.command) == "select") continue;
            if (isToolActive(tool)) found = {tool.label, tool.icon};
        }
    const CadConsole& console = app.view.console;
    // A running command that no palette entry matches, such as one typed in, is shown under its
    // own name. An active gesture has already replaced "Select" and keeps its label.
    if (console.running && found.first == "Select") found = {console.running->name, 46};
    return found;
}

}  // namespace zelt
