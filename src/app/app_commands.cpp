// The command framework as the application drives it: its context, the guarded undo and redo, its settings
// file and its hooks into the cloud list and the layer table.
#include "app/app.h"

#include "cad/cad_console.h"
#include "scene/layer_table.h"
#include "scene/undo_stack.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace zelt {

CadCtx App::commandContext()
{
    CadCtx ctx;
    ctx.view = commandView();
    ctx.shared = &shared;
    ctx.cloud = current.get();
    ctx.console = &console();
    ctx.history = &undoStacks();
    // UNDO and REDO typed on the command line go through the same guards as Ctrl+Z and Ctrl+Y.
    ctx.undoRedo = [this](bool redo, std::string* refusal) { return undoRedo(!redo, refusal); };
    return ctx;
}

bool App::undoRedo(bool undo, std::string* refusal)
{
    UndoHistory& history = undoStacks();
    // A VR edit is on the stack before the user can undo it.
    history.absorbVrUndoSteps(shared);
    const char* word = undo ? "Undo" : "Redo";
    std::vector<UndoStep>& stack = undo ? history.undoStack : history.redoStack;
    if (stack.empty()) return false;
    if (stack.back().kind == UndoCloudPose && (view.cloudGestureRunning() || loader.running.load())) {
        std::string text = std::string(word) + ": finish the cloud gesture (or wait for the load) first";
        shared.setStatus(text);
        if (refusal) *refusal = text;
        return false;
    }
    const std::int32_t group = stack.back().kind == UndoCloudPose ? stack.back().group : 0;
    auto apply = [&](const UndoStep& step, bool isUndo) { applyUndoStep(shared, history, step, isUndo); };
    int moved = 0;
    do {
        if (!(undo ? history.undo(apply) : history.redo(apply))) break;
        cloudSets.applyCloudUndoStep();
        ++moved;
    } while (group != 0 && !stack.empty() && stack.back().kind == UndoCloudPose && stack.back().group == group);
    if (moved >= 2) {
        char text[96];
        std::snprintf(text, sizeof text, "%s: %d clouds %s as one step", word, moved, undo ? "taken back" : "again");
        shared.setStatus(text);
    }
    return moved > 0;
}

void App::runCommand(const std::string& name)
{
    CadCtx ctx = commandContext();
    console().run(ctx, name);
}

bool App::layerHasCloud(int layer) const
{
    for (const auto& slot : clouds)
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

bool App::onLayerDeleted(const std::string& name)
{
    // Found by name under the layer mutex, so a table changed since the caller looked cannot lose the wrong
    // layer. Clouds, surfaces and the active layer of that layer go to layer 0; the others keep their layer.
    const std::vector<std::int32_t> map = deleteLayerByName(shared, name);
    if (map.empty()) return false;
    moveCloudLayers(clouds, map);
    desktopPanels.clearLayersPanelLists();
    return true;
}

void App::bindCommandHooks()
{
    console().layerHasCloud = [this](int layer) { return layerHasCloud(layer); };
    console().deleteLayer = [this](const std::string& name) { return onLayerDeleted(name); };
    // An undone or redone purge restores the layer table; the clouds follow their layers.
    undoStacks().followLayerIndices = [this](const std::vector<std::int32_t>& newIndexOfOld) {
        moveCloudLayers(clouds, newIndexOfOld);
        desktopPanels.clearLayersPanelLists();
    };
}

void App::loadDraftingSettings() { console().loadSettings(draftingPath.string()); }

void App::saveDraftingSettings()
{
    std::string error;
    if (!console().saveSettings(draftingPath.string(), &error))
        std::fprintf(stderr, "[cad] %s\n", error.c_str());
}

void App::drawCommandLine()
{
    CadCtx ctx = commandContext();
    console().drawCommandLine(ctx);
}

void App::updateCommandLine()
{
    CadCtx ctx = commandContext();
    console().update(ctx);
    console().drawDialogs(ctx);
}

}  // namespace zelt
