// zelta_select, zelta_layers, zelta_wait and zelta_undo; and the answer of the tool whose subsystem is not in
// this program yet.
#include "cad/cad_context.h"
#include "core/text_case.h"
#include "links/mcp_assistant.h"
#include "links/mcp_host.h"
#include "links/mcp_object_lookup.h"
#include "links/mcp_tool_result.h"
#include "scene/vr_shared.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <mutex>

namespace zelt::links {
namespace {

// The name is a fixed array that may be filled to its last byte without a terminator, so the
// length is bounded by the array's size.
std::string layerName(const Layer& l) { return std::string(l.name, strnlen(l.name, sizeof l.name)); }

// The layer indices the argument names (a string: one name, an array: one a element); false with the first
// name no layer has. Names compare without case; of two equal ones the later layer is taken.
bool mcpLayerIndices(const JsonValue& args, const char* name, const std::vector<Layer>& layers,
                     std::vector<int>& out, std::string& bad)
{
    // A value that is neither a string nor an array gives no names and counts as success with an
    // empty list, so an argument of the wrong kind changes nothing.
    const JsonValue& v = args.get(name);
    std::vector<std::string> names;
    if (v.kind == JsonKind::String) names.push_back(v.stringValue);
    if (v.kind == JsonKind::Array)
        for (const JsonValue& e : v.items) names.push_back(e.asString());
    for (const std::string& n : names) {
        int found = -1;
        for (std::size_t i = 0; i < layers.size(); ++i)
            if (lowerAscii(layerName(layers[i])) == lowerAscii(n)) found = int(i);
        if (found < 0) {
            bad = n;
            return false;
        }
        // Indices keep the order of the names, and repeats stay in. The caller relies on the order
        // when it takes the last name given for current.
        out.push_back(found);
    }
    return true;
}

// The selection with an object's ids replacing it (mode 0), added to it (1) or taken from it (2).
void combine(std::vector<unsigned>& selection, const std::vector<std::uint32_t>& own, int mode)
{
    // Cleared even when the object has no ids of its own. With {4,7} selected and {7,9} owned,
    // mode 0 gives {7,9}, mode 1 {4,7,9} and mode 2 {4}; an id is not added twice, and removing
    // one that is not selected does nothing.
    if (mode == 0) selection.clear();
    for (std::uint32_t id : own) {
        const auto at = std::find(selection.begin(), selection.end(), unsigned(id));
        if (mode == 2 && at != selection.end()) selection.erase(at);
        if (mode != 2 && at == selection.end()) selection.push_back(unsigned(id));
    }
}

// Takes layersMutex itself, so it is called without that lock held; the lock covers the whole
// list, which makes the answer one consistent state.
std::string layersAnswer(VrShared& shared)
{
    std::vector<std::string> items;
    std::lock_guard lock(shared.layersMutex);
    const int current = shared.activeLayer.load();
    for (std::size_t i = 0; i < shared.layers.size(); ++i) {
        std::string o;
        jsonAddString(o, "name", layerName(shared.layers[i]));
        jsonAddBool(o, "visible", shared.layers[i].visible);
        jsonAddBool(o, "locked", shared.layers[i].locked);
        jsonAddBool(o, "current", int(i) == current);
        items.push_back(jsonClose(o));
    }
    std::string o;
    jsonAddRaw(o, "layers", jsonArrayOfTexts(items));
    return jsonClose(o);
}

}  // namespace

// Phase 0 makes the changes and phase 1 reads the layers back in a later call, so the answer shows
// the state as it then is, not what was asked for.
bool mcpLayersTool(McpHost& host, McpAssistant& a, std::string& result)
{
    McpActiveCall& c = a.call();
    VrShared& shared = host.shared();
    if (c.phase == 1) {
        result = mcpToolResult(layersAnswer(shared), false);
        return true;
    }
    {
        // Held from finding the names to the last change, because the lists hold indices into this
        // vector and would point at other layers if it changed in between.
        std::lock_guard lock(shared.layersMutex);
        std::vector<Layer>& layers = shared.layers;
        std::vector<int> lists[6];
        // The order fixes the meaning of lists[0] to lists[5] below; a new name has to keep the
        // two in step.
        static const char* const names[] = {"only", "show", "hide", "lock", "unlock", "current"};
        std::string bad;
        // All six arguments are resolved before any layer is touched, so one unknown name refuses
        // the call without leaving half of it done.
        for (int k = 0; k < 6; ++k)
            if (!mcpLayerIndices(c.arguments, names[k], layers, lists[k], bad)) {
                std::string all;
                for (std::size_t i = 0; i < layers.size(); ++i) all += (i ? ", " : "") + layerName(layers[i]);
                return failTool(result, "There is no layer \"" + bad + "\". The layers: " + all + ".");
            }
        bool changed = false;
        auto setVisible = [&](int i, bool on) {
            if (bool(layers[std::size_t(i)].visible) != on) changed = true;
            layers[std::size_t(i)].visible = on;
        };
        auto setLocked = [&](int i, bool on) {
            if (bool(layers[std::size_t(i)].locked) != on) changed = true;
            layers[std::size_t(i)].locked = on;
        };
        // The steps run in a fixed order and the later one wins: only, show_all, show, hide, then
        // lock and unlock. With layers A, B and C, only A, show B and hide A leaves just B
        // visible. An empty only list is skipped rather than hiding everything.
        if (!lists[0].empty())
            for (std::size_t i = 0; i < layers.size(); ++i)
                setVisible(int(i), std::find(lists[0].begin(), lists[0].end(), int(i)) != lists[0].end());
        if (argTrue(c.arguments, "show_all"))
            for (std::size_t i = 0; i < layers.size(); ++i) setVisible(int(i), true);
        for (int i : lists[1]) setVisible(i, true);
        for (int i : lists[2]) setVisible(i, false);
        for (int i : lists[3]) setLocked(i, true);
        for (int i : lists[4]) setLocked(i, false);
        if (!lists[5].empty()) shared.activeLayer.store(lists[5].back());
        // Setting a layer to the state it already has does not count, so a request that alters
        // nothing leaves the revision alone.
        if (changed) ++shared.layerRevision;  // the views and the headset redraw
    }
    c.phase = 1;
    c.skipFrames = 1;
    return false;
}

// Called again and again until the program has been idle for three checks in a row or the deadline
// has passed. The first call sets the deadline and goes straight on to its first check.
bool mcpWaitTool(McpHost& host, McpAssistant& a, std::string& result)
{
    McpActiveCall& c = a.call();
    if (c.phase == 0) {
        double limit = argNumber(c.arguments, "timeout_s", 30);
        // NaN is caught first because clamp would hand it through, and a NaN deadline makes the
        // comparison below false, ending the wait at once. A negative limit becomes 0.
        limit = std::isnan(limit) ? 30 : std::clamp(limit, 0.0, kMcpWaitMaxSeconds);
        c.deadline = c.startTime + limit;
        c.phase = 1;
    }
    const std::vector<std::string> running = host.busyTaskNames();
    // One busy check starts the count again: idle, idle, busy, idle, idle, idle ends at the sixth
    // check. This bridges short gaps between one task and the next.
    c.counter = running.empty() ? c.counter + 1 : 0;
    const double now = host.now();
    if (c.counter < 3 && now < c.deadline) return false;
    std::string o;
    // True only when the deadline ended the wait, since a busy check sets the counter to 0.
    jsonAddBool(o, "busy", !running.empty());
    jsonAddRaw(o, "running", jsonArrayOfStrings(running));
    jsonAddRaw(o, "waited_s", jsonRounded(now - c.startTime, 1));
    jsonAddRaw(o, "printed", jsonArrayOfStrings(a.log().lines(c.logMark, 80)));
    jsonAddString(o, "status", host.shared().statusText());
    jsonAddRaw(o, "dialog_waiting", mcpDialogWaitingJson());
    result = mcpToolResult(jsonClose(o), false);
    return true;
}

// All steps are taken in phase 0; the later call reports the note together with the step counts as
// they stand then.
bool mcpUndoTool(McpHost& host, McpAssistant& a, std::string& result)
{
    McpActiveCall& c = a.call();
    const bool redo = argTrue(c.arguments, "redo");
    if (c.phase == 0) {
        // The number as asked is kept beside the limited one, only to tell whether the limit cut
        // it.
        const double asked = argNumber(c.arguments, "steps", 1);
        const long long steps = argCount(c.arguments, "steps", 1, 1, 50);
        long long done = 0;
        bool early = false;
        for (long long i = 0; i < steps; ++i) {
            const std::size_t n = redo ? host.redoSteps() : host.undoSteps();
            if (n == 0) {
                early = true;
                break;
            }
            host.undoRedo(!redo);
            // A step counts only if the number of steps left went down. When it did not, the
            // program refused, and trying again would only repeat that, so the loop ends. With 3
            // steps to undo and 5 asked, done is 3 and the fourth round stops at n == 0.
            if ((redo ? host.redoSteps() : host.undoSteps()) >= n) {
                early = true;
                break;
            }
            ++done;
        }
        c.note = std::to_string(done) + (redo ? " step(s) redone" : " step(s) undone");
        // The remark about the limit appears only if every allowed step went through: asking for
        // 80 with enough history reports 50 and says to call again.
        if (early)
            c.note += redo ? " (nothing more to redo, or ZELTA refused)" : " (nothing more to undo, or ZELTA refused)";
        else if (asked > 50)
            c.note += "; at most 50 a call -- call again for the rest";
        c.phase = 1;
        c.skipFrames = 1;
        return false;
    }
    std::string o;
    jsonAddString(o, "result", c.note);
    jsonAddNumber(o, "undo_steps", double(host.undoSteps()));
    jsonAddNumber(o, "redo_steps", double(host.redoSteps()));
    jsonAddString(o, "status", host.shared().statusText());
    result = mcpToolResult(jsonClose(o), false);
    return true;
}

// Phase 0 changes the selection, and phase 1 answers with the selection as the program then holds
// it.
bool mcpSelectTool(McpHost& host, McpAssistant& a, std::string& result)
{
    McpActiveCall& c = a.call();
    if (c.phase == 1) {
        std::string o;
        jsonAddRaw(o, "selection", mcpSelectionJson(host));
        jsonAddString(o, "status", host.shared().statusText());
        result = mcpToolResult(jsonClose(o), false);
        return true;
    }
    const std::string& what = argText(c.arguments, "what");
    const std::string& modeName = argText(c.arguments, "mode");
    // A missing or unknown mode means replace. The mode matters only for object; none and all do
    // not look at it.
    const int mode = modeName == "add" ? 1 : modeName == "remove" ? 2 : 0;
    if (what == "none") {
        host.clearSelection();
    } else if (what == "all") {
        host.selectAll();
    } else if (what == "object") {
        std::vector<std::uint32_t> ids;
        std::string message;
        // The lookup comes before any change, so a name that is not found leaves the selection as
        // it was.
        if (!mcpFindObjects(host.shared(), argText(c.arguments, "name"), ids, message)) return failTool(result, message);
        // The whole object is selected, as a click on it does: its lines and points join the drawing's
        // selection, and it becomes the picked object. Objects sharing the name end up selected together: the
        // later ones are added (or removed).
        CadCtx ctx = host.commandContext();
        std::vector<unsigned> entities, points;
        // Adding and removing start from what is selected now; replacing starts from empty lists.
        if (mode != 0) {
            entities = ctx.selectedEntities();
            points = ctx.selectedPoints();
        }
        for (std::size_t i = 0; i < ids.size(); ++i) {
            // Only the first object may replace. For ids 5 and 8 in mode 0, 5 runs with mode 0 and
            // 8 with mode 1; with mode 0 again, 8 would drop 5.
            const int m = i == 0 ? mode : mode == 2 ? 2 : 1;
            host.selectObject(ids[i], m);
            std::vector<std::uint32_t> ownEntities, ownPoints;
            {
                // The lock covers only the reading of the object's contents and is released before
                // the next selectObject and before ctx.select.
                std::lock_guard lock(host.shared().stateMutex);
                host.shared().drawing.objectContents(ids[i], &ownEntities, &ownPoints);
            }
            combine(entities, ownEntities, m);
            combine(points, ownPoints, m);
        }
        // Handed over once, after the last object, with the contents of all of them combined.
        ctx.select(entities, points);
    } else {
        return failTool(result, "what must be none, all or object.");
    }
    c.phase = 1;
    c.skipFrames = 2;
    return false;
}

}  // namespace zelt::links
