// zelta_state: what the program has open right now, as one JSON object; and the prompt object other tools
// reuse.
#include "cad/cad_console.h"
#include "cad/cad_context.h"
#include "cad/cad_view.h"
#include "links/mcp_assistant.h"
#include "links/mcp_host.h"
#include "links/mcp_tool_result.h"
#include "platform/child_process.h"
#include "scene/text_layout.h"
#include "scene/vr_shared.h"
#include "scene/work_plane_edits.h"

#include <algorithm>
#include <cstring>
#include <mutex>

namespace zelt::links {
namespace {

// Builds one JSON text out of the host, the shared scene and the command console, with averages
// over recent frames. mcpStateTool is the way in: it answers at once, or first lets a number of
// frames pass over repeated calls, then hands the frame figures to stateJson. That function asks a
// small builder for most subjects and joins the finished texts, which therefore go in raw and not
// as quoted strings. Shared data is read under the mutex that belongs to it, one mutex after
// another and not nested. The selection and prompt builders can also be called from outside.
struct FrameStats {
    std::uint64_t counted = 0;
    double workAvg = 0, workMax = 0, frameAvg = 0, frameMax = 0;
};

// Over the newest `count` frames of the rings (the rings keep 720).
FrameStats frameStats(McpHost& host, std::uint64_t count)
{
    std::vector<float> work, interval;
    host.frameTimes(work, interval);
    FrameStats s;
    // The shortest of the three limits wins, and both lists are then read from their ends, so the
    // newest entries pair up. With count 60, 720 work times and 700 intervals, n is 60 and the
    // loop reads work 660 to 719 beside intervals 640 to 699.
    const std::size_t n = std::size_t(std::min<std::uint64_t>({count, work.size(), interval.size()}));
    for (std::size_t i = 0; i < n; ++i) {
        const double w = work[work.size() - n + i], f = interval[interval.size() - n + i];
        s.workAvg += w;
        s.frameAvg += f;
        s.workMax = std::max(s.workMax, w);
        s.frameMax = std::max(s.frameMax, f);
    }
    s.counted = n;
    // With no frames recorded n is 0: the division is skipped and the averages stay at 0 instead
    // of becoming NaN, which JSON has no way to write.
    if (n) {
        s.workAvg /= double(n);
        s.frameAvg /= double(n);
    }
    return s;
}

// Bytes as MiB rounded to 0.1.
std::string mib(std::uint64_t bytes) { return jsonRounded(double(bytes) / 1048576.0, 1); }

// The result is a whole JSON array as text, so callers add it raw; adding it as a string would put
// it in quotes.
std::string vec3Rounded(const std::array<double, 3>& v, int decimals)
{
    return "[" + jsonRounded(v[0], decimals) + "," + jsonRounded(v[1], decimals) + "," + jsonRounded(v[2], decimals) +
           "]";
}

// The same array form with no rounding asked for; the phone's eye and offset use it.
std::string vec3Plain(const std::array<double, 3>& v)
{
    return "[" + jsonNumberText(v[0]) + "," + jsonNumberText(v[1]) + "," + jsonNumberText(v[2]) + "]";
}

// Each figure goes through mib, so 1572864 bytes come out as 1.5. The unit stands only in the
// caller's key, memory_mb.
std::string cloudMemoryJson(const McpCloudMemory& m)
{
    std::string o;
    jsonAddRaw(o, "points", mib(m.points));
    jsonAddRaw(o, "points_size_only", mib(m.pointsSizeOnly));
    jsonAddRaw(o, "classification", mib(m.classification));
    jsonAddRaw(o, "normals", mib(m.normals));
    jsonAddRaw(o, "grid", mib(m.grid));
    jsonAddRaw(o, "paint_backup", mib(m.paintBackup));
    jsonAddRaw(o, "confidence", mib(m.confidence));
    jsonAddRaw(o, "groups", mib(m.groups));
    jsonAddRaw(o, "node_ranges", mib(m.nodeRanges));
    jsonAddRaw(o, "hidden", mib(m.hidden));
    return jsonClose(o);
}

std::string renderJson(const McpRenderStats& r)
{
    std::string o, spacing;
    jsonAddRaw(o, "render_ms", jsonRounded(r.renderMs, 2));
    jsonAddRaw(o, "lod_ms", jsonRounded(r.lodMs, 2));
    jsonAddRaw(o, "record_ms", jsonRounded(r.recordMs, 2));
    jsonAddRaw(o, "gpu_wait_ms", jsonRounded(r.gpuWaitMs, 2));
    jsonAddNumber(o, "point_draws", double(r.pointDraws));
    jsonAddNumber(o, "points_drawn", double(r.pointsDrawn));
    // A bucket gets its name by index alone, so this order must match bySpacing: index 1 is lt0.5
    // and index 5 is ge4. A further bucket means changing this table, the array and the loop's
    // bound of 6 together.
    static const char* const names[] = {"lt0.25", "lt0.5", "lt1", "lt2", "lt4", "ge4"};
    for (std::size_t i = 0; i < 6; ++i) jsonAddNumber(spacing, names[i], double(r.bySpacing[i]));
    jsonAddRaw(o, "points_by_screen_spacing_px", jsonClose(spacing));
    return jsonClose(o);
}

std::string memoryJson(const McpMemory& m)
{
    std::string o;
    jsonAddRaw(o, "private", mib(m.privateBytes));
    jsonAddRaw(o, "working_set", mib(m.workingSetBytes));
    jsonAddRaw(o, "class_colour_backup", mib(m.classColourBackup));
    jsonAddRaw(o, "selection_flags", mib(m.selectionFlags));
    return jsonClose(o);
}

// Keys that have no meaning at the moment are left out instead of being sent as zeros: the cursor
// needs to be shown and a cloud to be open, and the two window vectors need window mode.
std::string phoneJson(const McpPhone& p, bool cloudOpen)
{
    std::string o;
    jsonAddBool(o, "connected", p.connected);
    if (p.cursorShown && cloudOpen) jsonAddRaw(o, "cursor", vec3Rounded(p.cursor, 3));
    if (p.windowMode) {
        jsonAddRaw(o, "window_eye_world", vec3Plain(p.eyeWorld));
        jsonAddRaw(o, "window_offset", vec3Plain(p.offset));
    }
    return jsonClose(o);
}

const char* waitsFor(std::uint32_t kind)
{
    static const char* const names[] = {"none", "point", "number", "keyword", "text", "select", "pick", "window",
                                        "pick_dimension"};
    // Kinds above 8 share the last name, which keeps the index inside the nine entries: 8 and 12
    // both give pick_dimension. A new kind needs its own entry and a higher bound here.
    return names[kind > 8 ? 8 : kind];
}

// Walks the layers under layersMutex and also appends their names to names, in layer order and
// without clearing what the caller already had there.
std::string layersJson(VrShared& shared, std::vector<std::string>& names)
{
    std::vector<std::string> items;
    std::lock_guard lock(shared.layersMutex);
    const int current = shared.activeLayer.load();
    for (std::size_t i = 0; i < shared.layers.size(); ++i) {
        const Layer& l = shared.layers[i];
        // The name is a fixed array of characters; strnlen stops at its size, so a name that fills
        // it with no terminator is still read within bounds.
        names.emplace_back(l.name, strnlen(l.name, sizeof l.name));
        std::string o;
        jsonAddString(o, "name", names.back());
        jsonAddBool(o, "visible", l.visible);
        jsonAddBool(o, "locked", l.locked);
        jsonAddBool(o, "active", int(i) == current);
        items.push_back(jsonClose(o));
    }
    return jsonArrayOfTexts(items);
}

// Reads the drawing in one pass under stateMutex, then faces and surfaces under their own mutexes.
// The limit caps the notes and the objects separately while the counts stay complete: with limit
// 100 and 250 notes, notes_count is 250 and the list holds at most 100. A limit of 0 gives empty
// lists with true counts.
std::string drawingJson(McpHost& host, long long limit)
{
    VrShared& shared = host.shared();
    std::string o;
    std::vector<std::string> notes, objects;
    std::size_t noteCount = 0, objectCount = 0;
    {
        std::lock_guard lock(shared.stateMutex);
        const draw::Drawing& d = shared.drawing;
        jsonAddNumber(o, "points", double(d.points.size()));
        jsonAddNumber(o, "entities", double(d.entities.size()));
        jsonAddNumber(o, "line_segments", double(shared.lines.size()));
        for (const draw::Entity& e : d.entities) {
            if (e.k != draw::KindText && e.k != draw::KindMText && e.k != draw::KindLeader) continue;
            ++noteCount;
            // Goes on instead of breaking out, because the notes after the limit must still be
            // counted. It also spares them the work of a layout.
            if (static_cast<long long>(notes.size()) >= limit) continue;
            draw::TextLayout layout;
            if (!draw::textLayout(d, e, layout)) continue;  // counted, not listed
            std::string n;
            jsonAddNumber(n, "id", e.id);
            jsonAddString(n, "kind", e.k == draw::KindText ? "text" : e.k == draw::KindMText ? "mtext" : "leader");
            jsonAddString(n, "text", e.tx);
            jsonAddString(n, "layer", std::string(e.li, strnlen(e.li, sizeof e.li)));
            jsonAddNumber(n, "height", e.th);
            // A note whose layout has no lines has no first line to take a position from, so at is
            // written as null and the axes still follow.
            if (layout.lines.empty()) {
                jsonAddRaw(n, "at", "null");
            } else {
                const glm::dvec3& at = layout.lines.front().origin;
                jsonAddRaw(n, "at", jsonVec3(at.x, at.y, at.z));
            }
            jsonAddRaw(n, "x_dir", jsonVec3(layout.xAxis.x, layout.xAxis.y, layout.xAxis.z));
            jsonAddRaw(n, "y_dir", jsonVec3(layout.yAxis.x, layout.yAxis.y, layout.yAxis.z));
            jsonAddRaw(n, "normal", jsonVec3(layout.normal.x, layout.normal.y, layout.normal.z));
            notes.push_back(jsonClose(n));
        }
        // The full count comes from the container, so the loop below may stop at the limit without
        // losing it.
        objectCount = d.objects.size();
        for (const draw::Object& ob : d.objects) {
            if (static_cast<long long>(objects.size()) >= limit) break;
            std::string j;
            jsonAddNumber(j, "id", ob.id);
            jsonAddString(j, "name", std::string(ob.nm, strnlen(ob.nm, sizeof ob.nm)));
            jsonAddString(j, "layer", std::string(ob.li, strnlen(ob.li, sizeof ob.li)));
            objects.push_back(jsonClose(j));
        }
    }
    // From here stateMutex is released; the counts and finished texts were kept in locals for that
    // reason.
    jsonAddNumber(o, "notes_count", double(noteCount));
    jsonAddRaw(o, "notes", jsonArrayOfTexts(notes));
    {
        std::lock_guard lock(shared.facesMutex);
        jsonAddNumber(o, "faces", double(shared.faces.size()));
    }
    {
        std::lock_guard lock(shared.surfacesMutex);
        jsonAddNumber(o, "surfaces", double(shared.surfaces.size()));
    }
    jsonAddNumber(o, "objects_count", double(objectCount));
    jsonAddRaw(o, "objects", jsonArrayOfTexts(objects));
    jsonAddNumber(o, "undo_steps", double(host.undoSteps()));
    jsonAddNumber(o, "redo_steps", double(host.redoSteps()));
    return jsonClose(o);
}

// The active work plane in world coordinates (the shared plane is cloud-relative); empty with none active.
std::string workPlaneJson(McpHost& host, VrShared& shared)
{
    // An empty text tells stateJson to leave the work_plane key out altogether.
    if (!shared.workPlaneOn.load()) return {};
    glm::dvec3 origin, normal;
    double heading;
    {
        // Origin, normal and heading are copied in one locked step so that they belong to the same
        // plane; the frame is worked out after the lock is released.
        std::lock_guard lock(shared.workPlaneMutex);
        origin = {shared.workPlaneOrigin[0], shared.workPlaneOrigin[1], shared.workPlaneOrigin[2]};
        normal = {shared.workPlaneNormal[0], shared.workPlaneNormal[1], shared.workPlaneNormal[2]};
        heading = shared.workPlaneRoll;
    }
    std::string name;
    {
        std::lock_guard lock(shared.workPlanesMutex);
        const int a = shared.activePlane;
        // The active index can be negative or past the end of the list. The name then stays empty
        // and the plane is still reported.
        if (a >= 0 && std::size_t(a) < shared.workPlanes.size()) name = shared.workPlanes[std::size_t(a)].name;
    }
    WorkPlane plane;
    // The frame holds its x, y and z axes at 0, 4 and 8 and its origin at 12, three values each,
    // as the lines below read them.
    plane.frame = planeFrameFromNormal(origin, normal, heading);
    const std::array<double, 3> base = host.cloudOrigin();
    const auto& f = plane.frame;
    std::string o;
    jsonAddString(o, "name", name);
    // Only the origin gets the cloud's base added, because axes are directions and do not move
    // with it. A plane at 2.5 over a base of 1000 is reported at 1002.5.
    jsonAddRaw(o, "origin", vec3Rounded({f[12] + base[0], f[13] + base[1], f[14] + base[2]}, 3));
    jsonAddRaw(o, "x_axis", vec3Rounded({f[0], f[1], f[2]}, 4));
    jsonAddRaw(o, "y_axis", vec3Rounded({f[4], f[5], f[6]}, 4));
    jsonAddRaw(o, "z_axis", vec3Rounded({f[8], f[9], f[10]}, 4));
    jsonAddRaw(o, "tilt_deg", jsonRounded(planeTilt(plane), 2));
    jsonAddRaw(o, "azimuth_deg", jsonRounded(planeAzimuth(plane), 2));
    return jsonClose(o);
}

// Collects the whole answer in the order its keys appear. The clouds must come before the work
// plane and the phone, since their loop finds out whether a cloud is open. The locks are taken and
// released piece by piece, so the parts can come from slightly different moments.
std::string stateJson(McpHost& host, long long limit, const FrameStats& frames, bool sampled)
{
    VrShared& shared = host.shared();
    std::string o, app, project;
    jsonAddString(app, "name", "ZELTA");
    jsonAddString(app, "version", "3.3.8");
    jsonAddNumber(app, "pid", double(platform::currentProcessId()));
    jsonAddRaw(o, "app", jsonClose(app));
    jsonAddString(project, "name", host.projectName());
    jsonAddString(project, "path", host.projectPath());
    jsonAddBool(project, "unsaved_changes", host.hasUnsavedChanges());
    // The symbol every length of the answers and of the program's texts carries, and the unit it stands for.
    const LengthText lengths = shared.lengthText();
    jsonAddString(project, "length_unit", lengths.symbol());
    const char* words = lengthUnitWords(lengths.unit);
    // An empty unit name has two causes that the answer keeps apart: a unit nobody stated, and one
    // that has no words of its own.
    jsonAddString(project, "length_unit_name",
                  *words ? words : lengths.unit == LengthUnit::unstated ? "not stated" : "other");
    jsonAddRaw(o, "project", jsonClose(project));
    std::vector<std::string> layerNames;
    jsonAddRaw(o, "layers", layersJson(shared, layerNames));
    std::vector<std::string> clouds;
    bool cloudOpen = false;
    for (const McpCloudInfo& c : host.clouds()) {
        // One loaded cloud is enough to make this true, and later unloaded ones do not reset it.
        cloudOpen = cloudOpen || c.loaded;
        std::string j;
        jsonAddString(j, "name", c.name);
        jsonAddString(j, "path", c.path);
        jsonAddBool(j, "selected", c.selected);
        // Point counts and memory are given only for a loaded cloud; an entry without them is
        // listed but not loaded.
        if (c.loaded) {
            jsonAddNumber(j, "points_loaded", double(c.pointsLoaded));
            jsonAddNumber(j, "points_in_file", double(c.pointsInFile));
            jsonAddRaw(j, "memory_mb", cloudMemoryJson(c.memory));
        }
        jsonAddBool(j, "shown", c.shown);
        if (!c.layer.empty()) jsonAddString(j, "layer", c.layer);
        clouds.push_back(jsonClose(j));
    }
    jsonAddRaw(o, "clouds", jsonArrayOfTexts(clouds));
    jsonAddRaw(o, "drawing", drawingJson(host, limit));
    jsonAddRaw(o, "selection", mcpSelectionJson(host));
    jsonAddRaw(o, "command_waiting", mcpPromptState(host));
    const std::vector<std::string> running = host.busyTaskNames();
    std::string jobs;
    // Busy is derived from the same list that is sent, so the two cannot disagree.
    jsonAddBool(jobs, "busy", !running.empty());
    jsonAddRaw(jobs, "running", jsonArrayOfStrings(running));
    const McpLoading load = host.loading();
    std::string loading;
    jsonAddBool(loading, "loader_busy", load.loaderBusy);
    jsonAddBool(loading, "result_waiting", load.resultWaiting);
    jsonAddNumber(loading, "queued", double(load.queued));
    jsonAddBool(loading, "vr_running", host.vrRunning());
    jsonAddString(loading, "loader_path", load.loaderPath);
    jsonAddRaw(jobs, "loading", jsonClose(loading));
    jsonAddRaw(o, "jobs", jsonClose(jobs));
    jsonAddBool(o, "vr_session", host.vrRunning());
    if (cloudOpen)
        if (const std::string plane = workPlaneJson(host, shared); !plane.empty()) jsonAddRaw(o, "work_plane", plane);
    const McpPhone phone = host.phone();
    if (phone.on) jsonAddRaw(o, "phone", phoneJson(phone, cloudOpen));
    jsonAddString(o, "status", shared.statusText());
    int w = 0, h = 0;
    bool minimised = false;
    host.windowSize(w, h, minimised);
    std::string window;
    jsonAddNumber(window, "width", w);
    jsonAddNumber(window, "height", h);
    jsonAddBool(window, "minimised", minimised);
    jsonAddRaw(o, "window", jsonClose(window));
    jsonAddRaw(o, "render", renderJson(host.renderStats()));
    jsonAddRaw(o, "memory_mb", memoryJson(host.memory()));
    std::string f;
    jsonAddNumber(f, "counted", double(frames.counted));
    jsonAddBool(f, "sampled_at_full_rate", sampled);
    jsonAddRaw(f, "work_ms_avg", jsonRounded(frames.workAvg, 2));
    jsonAddRaw(f, "work_ms_max", jsonRounded(frames.workMax, 2));
    jsonAddRaw(f, "frame_ms_avg", jsonRounded(frames.frameAvg, 2));
    jsonAddRaw(f, "frame_ms_max", jsonRounded(frames.frameMax, 2));
    jsonAddRaw(o, "frames", jsonClose(f));
    return jsonClose(o);
}

}  // namespace

// Takes each count under its own lock, then gathers object ids without holding stateMutex and
// takes that mutex again to look up their names. An object may vanish in between, which the lookup
// allows for.
std::string mcpSelectionJson(McpHost& host)
{
    VrShared& shared = host.shared();
    std::string o;
    std::size_t lines = 0;
    {
        std::lock_guard lock(shared.stateMutex);
        lines = shared.selectedLines.size();
    }
    jsonAddNumber(o, "lines", double(lines));
    std::int32_t points = 0;
    {
        std::lock_guard lock(shared.pointSelectionMutex);
        points = shared.selectedPointCount;
    }
    // A negative count is reported as 0.
    jsonAddNumber(o, "points", double(std::max<std::int32_t>(points, 0)));
    const McpViewSelection view = host.viewSelection();
    jsonAddNumber(o, "faces", double(view.faces));
    jsonAddNumber(o, "surfaces", double(view.surfaces));
    // The objects the selection touches (through its lines and points), then the object picked whole.
    std::vector<std::uint32_t> ids;
    // There may be no view; the list then starts empty and only the object picked whole can enter
    // it.
    if (CadView* v = host.commandContext().view) ids = v->selectedObjects();
    const std::int32_t picked = shared.selectedObjectId.load();
    // Zero or less means no object is picked. The search keeps an object from counting twice: with
    // ids 3 and 7 and 7 picked, the list stays at two.
    if (picked > 0 && std::find(ids.begin(), ids.end(), std::uint32_t(picked)) == ids.end())
        ids.push_back(std::uint32_t(picked));
    std::vector<std::string> names;
    std::size_t count = 0;
    {
        std::lock_guard lock(shared.stateMutex);
        for (std::uint32_t id : ids) {
            const draw::Object* ob = shared.drawing.findObject(id);
            if (!ob) continue;
            ++count;
            // Names stop at 50 while the count goes on, so 80 selected objects give objects_count
            // 80 and 50 names.
            if (names.size() < 50) names.emplace_back(ob->nm, strnlen(ob->nm, sizeof ob->nm));
        }
    }
    jsonAddNumber(o, "objects_count", double(count));
    jsonAddRaw(o, "objects", jsonArrayOfStrings(names));
    return jsonClose(o);
}

// Gives the running command's open question as JSON, or the text null when no command runs, so
// callers can add the result raw in both cases.
std::string mcpPromptState(McpHost& host)
{
    CadConsole& console = host.console();
    if (!console.running) return "null";
    const CadCmd& cmd = *console.running;
    const CadPrompt& r = cmd.request;
    std::string o;
    jsonAddString(o, "name", cmd.name);
    jsonAddString(o, "waits_for", waitsFor(r.kind));
    jsonAddString(o, "prompt", r.prompt);
    jsonAddRaw(o, "options", jsonArrayOfStrings(r.keywords));
    if (!r.defaultText.empty()) jsonAddString(o, "default", r.defaultText);
    if (r.kind == CadInputPick || r.kind == CadInputWindow || r.kind == CadInputPickDims)
        jsonAddString(o, "note", "this prompt takes a click in the view; it cannot be answered by typing");
    return jsonClose(o);
}

// Returns false while it still waits for frames and true once result is filled; the call object
// keeps phase and mark between the calls.
bool mcpStateTool(McpHost& host, McpAssistant& a, std::string& result)
{
    McpActiveCall& c = a.call();
    const long long n = argCount(c.arguments, "sample_frames", 0, 0, 600);
    // Any other kind of value, or none, means 100.
    const long long limit = c.arguments.get("objects").kind == JsonKind::Number ||
                                    c.arguments.get("objects").kind == JsonKind::Bool
                                ? argCount(c.arguments, "objects", 100, 0, 2000)
                                : 100;
    // Without sampling the answer comes at once, from the 60 newest frames already recorded.
    if (n == 0) {
        result = mcpToolResult(stateJson(host, limit, frameStats(host, 60), false), false);
        return true;
    }
    if (c.phase == 0) {
        // Counting starts with the next frame, so the one under way is not waited on as part of
        // the sample. With the counter at 1000 and 120 frames asked for, mark is 1001 and the
        // answer comes once the counter reaches 1121.
        c.mark = host.frameCounter() + 1;
        c.phase = 1;
        return false;
    }
    if (host.frameCounter() < c.mark + std::uint64_t(n)) return false;
    // The request is capped at 600 frames, below the 720 the rings keep, so the sampled frames are
    // still there to be averaged.
    result = mcpToolResult(stateJson(host, limit, frameStats(host, std::uint64_t(n)), true), false);
    return true;
}

}  // namespace zelt::links
