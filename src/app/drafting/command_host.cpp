// The command framework as the application drives it: its context, the guarded undo and redo, its settings
// file and its hooks into the cloud list and the layer table.
#include "app/app.h"
#include "app/clouds/list.h"
#include "app/common/chrome_services.h"
#include "app/document/document.h"
#include "app/drafting/command_host.h"
#include "cad/cad_link.h"
#include "app/objects/edits.h"
#include "app/objects/modifiers.h"
#include "app/common/view_picture.h"
#include "scene/vr_shared.h"
#include <imgui.h>

#include "cad/cad_console.h"
#include "model/surface_undo_text.h"
#include "scene/layer_table.h"
#include "scene/undo_stack.h"
#include "ui/cad_console_panels.h"
#include "ui/imgui_glue/screen_point.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <unordered_set>

namespace zelt {

CommandHost::CommandHost(App& owner) : app(owner), cadView(owner.shared)
{
    app.commandService.bind(*this);
    // Set from the start, so picks made before the first drawn frame (and without a window) honour the section.
    cadView.clipSlabs = [this] { return app.document.picture.clipPlanes(app.shared, app.cloudList.current.get()); };
    // A part of an object picked on its own is not worked on by the selection commands.
    cadView.selectionGuard = [this] { return app.objectEdits.objectPartGuard(); };
    cadView.objectExplode = [this](std::uint32_t id) { return app.objectEdits.explodeObject(id); };
    cadView.objectPick = [this](const ScreenPoint& at) { return app.objectEdits.pickObject(at); };
    cadView.objectSelect = [this](std::uint32_t id, int mode) { app.objectEdits.selectObject(id, mode); };
    cadView.objectCreate = [this](const std::string& name, int pivotMode, std::string& text) {
        return app.objectEdits.createObject(name, pivotMode, text);
    };
}

CommandHost::~CommandHost() { app.commandService.unbind(*this); }

SurfaceViewFilter CommandHost::surfaceViewFilter() { return cadView.surfaceFilter(); }

bool CommandHost::commandRunning() const { return app.document.console.running != nullptr; }

CadView* CommandHost::commandView()
{
    cadView.history = &app.document.history;
    cadView.snaps = &snaps;
    cadView.drafting = &app.document.console;
    return &cadView;
}

CadCtx CommandHost::commandContext()
{
    CadCtx ctx;
    ctx.view = commandView();
    ctx.shared = &app.shared;
    ctx.cloud = app.cloudList.current.get();
    ctx.console = &app.document.console;
    ctx.history = &app.document.history;
    // UNDO and REDO typed on the command line go through the same guards as Ctrl+Z and Ctrl+Y.
    ctx.undoRedo = [this](bool redo, std::string* refusal) { return undoRedo(!redo, refusal); };
    return ctx;
}

bool CommandHost::undoRedo(bool undo, std::string* refusal)
{
    UndoHistory& history = app.document.history;
    // A VR edit is on the stack before the user can undo it.
    history.absorbVrUndoSteps(app.shared);
    const char* word = undo ? "Undo" : "Redo";
    std::vector<UndoStep>& stack = undo ? history.undoStack : history.redoStack;
    if (stack.empty()) return false;
    if (app.cloudList.cloudMoveRefused(word)) {
        if (refusal) *refusal = app.shared.statusText();
        return false;
    }
    const std::int32_t group = stack.back().kind == UndoCloudPose ? stack.back().group : 0;
    std::string said;  // which tool's step went or came back, for the status line
    // A run's group holds a step for each time it moved a cloud (a pass, a solve, a finer fit): the status line
    // counts the clouds.
    std::unordered_set<std::uint64_t> clouds;
    auto apply = [&](const UndoStep& step, bool isUndo) {
        applyUndoStep(app.shared, history, step, isUndo);
        said = undoStepStatus(step, isUndo);
        if (step.kind == UndoCloudPose) clouds.insert(step.cloudId);
    };
    int steps = 0;
    do {
        if (!(undo ? history.undo(apply) : history.redo(apply))) break;
        app.cloudList.applyCloudUndoStep();
        ++steps;
    } while (group != 0 && !stack.empty() && stack.back().kind == UndoCloudPose && stack.back().group == group);
    // The drawing stepped back or forth: the modifier results the pump remembers may be of another state.
    if (steps > 0) app.modifiers.forgetResults();
    if (steps == 1 && !said.empty()) app.shared.setStatus(said);
    if (steps >= 2) {
        char text[96];
        std::snprintf(text, sizeof text, "%s: %zu cloud%s %s as one step", word, clouds.size(),
                      clouds.size() == 1 ? "" : "s", undo ? "taken back" : "again");
        app.shared.setStatus(text);
    }
    return steps > 0;
}

void CommandHost::runCommand(const std::string& name)
{
    CadCtx ctx = commandContext();
    app.document.console.run(ctx, name);
}

bool CommandHost::layerHasCloud(int layer) const
{
    for (const auto& slot : app.cloudList.clouds)
        if (slot.octree && slot.layer == layer) return true;
    return false;
}

namespace {

// Cloud slots name their layer by index, like surfaces: they follow a changed layer table by name.
void moveCloudLayers(std::vector<CloudSlot>& clouds, const std::vector<std::int32_t>& newIndexOfOld)
{
    for (CloudSlot& slot : clouds)
        if (slot.layer >= 0 && std::size_t(slot.layer) < newIndexOfOld.size())
            slot.layer = newIndexOfOld[std::size_t(slot.layer)];
}

}  // namespace

bool CommandHost::onLayerDeleted(const std::string& name)
{
    // Found by name under the layer mutex, so a table changed since the caller looked cannot lose the wrong
    // layer. Clouds, surfaces and the active layer of that layer go to layer 0; the others keep their layer.
    const std::vector<std::int32_t> map = deleteLayerByName(app.shared, name);
    if (map.empty()) return false;
    moveCloudLayers(app.cloudList.clouds, map);
    app.layersPanelService->layerTableRebuilt();
    return true;
}

void CommandHost::bindCommandHooks()
{
    app.document.console.layerHasCloud = [this](int layer) { return layerHasCloud(layer); };
    app.document.console.deleteLayer = [this](const std::string& name) { return onLayerDeleted(name); };
    // An undone or redone purge restores the layer table; the clouds follow their layers.
    app.document.history.followLayerIndices = [this](const std::vector<std::int32_t>& newIndexOfOld) {
        moveCloudLayers(app.cloudList.clouds, newIndexOfOld);
        app.layersPanelService->layerTableRebuilt();
    };
}

void CommandHost::loadDraftingSettings() { app.document.console.loadSettings(draftingPath.string()); }

void CommandHost::saveDraftingSettings()
{
    std::string error;
    if (!app.document.console.saveSettings(draftingPath.string(), &error))
        std::fprintf(stderr, "[cad] %s\n", error.c_str());
}

void CommandHost::drawCommandLine()
{
    CadCtx ctx = commandContext();
    drawCadCommandLine(app.document.console, ctx);
}

void CommandHost::updateCommandLine()
{
    CadCtx ctx = commandContext();
    app.document.console.update(ctx);
    drawCadDialogs(app.document.console, ctx);
}

}  // namespace zelt
