/*
 * Lists, starts and cancels the analysis tools for the assistant. The table ties each setting's
 * name to a pointer into the live settings; listing reads through these pointers, and starting a
 * tool writes through them. A start takes two passes over the same call: the first checks the
 * request, applies the settings, starts the job and returns false with phase set to 1, and the
 * second reports how the start went. Every refusal in the first pass comes before the first write
 * to a setting.
 */
#include "links/mcp_run_tool.h"

#include "analysis/analysis_settings.h"
#include "core/json_value.h"
#include "links/mcp_assistant.h"
#include "links/mcp_host.h"
#include "links/mcp_tool_result.h"
#include "scene/vr_shared.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace zelt::links {

// The rows point into s, so s must outlive them. The type beside each pointer is the only record
// of what it points at: valueJson and apply cast by it, so it must match the field's real type. A
// row's name is also the key given to the host to start, cancel or look up the job.
std::vector<McpRunToolRow> mcpRunToolTable(AnalysisSettings& s)
{
    using T = McpSettingType;
    // A help text that starts with a unit, such as m or m2, is passed through unitFirst when
    // listed, so the unit belongs at the front. roads and road_classes both have max_half on the
    // same field, so setting it for one changes it for the other.
    return {
        {"height_grid",
         "Height grid: the ground resampled into a new cloud on HEIGHT (with the Resample settings)",
         {{"selection_only", T::Bool, &s.hgSelOnly, "only the selected points"},
          {"use_boundary", T::Bool, &s.hgUseBoundary, "the closed lines on HEIGHT limit the grid"}}},
        {"contours",
         "Contours: contour lines from the height grid (it must be the selected cloud), on CONTOURS / CONTOURS_MAJOR",
         {{"minor", T::Float, &s.hcMinor, "m between levels"},
          {"major", T::Float, &s.hcMajor, "m: every level a whole number of these from start_z is a major one"},
          {"start_z", T::Float, &s.hcDatum, "a level's elevation"},
          {"smooth", T::Int, &s.hcSmooth, "smoothing passes"},
          {"smooth_ratio", T::Float, &s.hcSmoothRatio, "how much a pass cuts each corner"},
          {"min_length", T::Float, &s.hcMinLen, "m: shorter contours left out"},
          {"thin", T::Float, &s.hcThin, "m: thinned to this"},
          {"max_edge", T::Float, &s.hcMaxEdge, "m: gaps wider than this stay open"},
          {"use_boundary", T::Bool, &s.hcUseBoundary, "clipped to the lines on HEIGHT"}}},
        {"water_level",
         "Water level: the shore at one elevation, closed polylines on WATER_<level> (from the height grid)",
         {{"level", T::Float, &s.wlLevel, "m: the water's elevation"},
          {"min_area", T::Float, &s.wlMinArea, "m2: smaller rings left out"},
          {"smooth", T::Int, &s.wlSmooth, "smoothing passes"},
          {"smooth_ratio", T::Float, &s.wlSmoothRatio, "how much a pass cuts each corner"},
          {"thin", T::Float, &s.wlThin, "m: thinned to this"},
          {"max_edge", T::Float, &s.wlMaxEdge, "m: gaps wider than this stay open"},
          {"use_boundary", T::Bool, &s.wlUseBoundary, "clipped to the lines on HEIGHT"}}},
        {"roads",
         "Detect roads: edge lines on ROADS from the centre lines drawn on ROADS_INPUT (the selected ones, or all)",
         {{"max_half", T::Float, &s.roadMaxHalf, "m searched out from a centre line, each side"},
          {"rise", T::Float, &s.roadRise, "m of ground rise that ends the road"},
          {"corner", T::Float, &s.roadCorner, "m: junction corner radius, 0 sharp"},
          {"island", T::Float, &s.roadIsland, "m2: smaller islands are filled"},
          {"stiffness", T::Float, &s.roadStiff, "how hard the edges resist bending"}}},
        {"road_classes",
         "Classify the road's points: Ground (2) inside the ROADS lines round the ROADS_INPUT lines into class 11",
         {{"above", T::Float, &s.roadClsAbove, "m above the road's ground still counted as road"},
          {"max_half", T::Float, &s.roadMaxHalf, "m: the area reaches this plus 3 m from a centre line"}}},
        {"vegetation",
         "Vegetation Classifier: vegetation points (3 / 4 / 5) into low, medium and high by their plant's height",
         {{"low_max", T::Float, &s.vegLowMax, "m: plants lower than this are low vegetation (3)"},
          {"med_max", T::Float, &s.vegMedMax, "m: plants lower than this (and not low) are medium (4), taller high (5)"}}},
        {"buildings",
         "Buildings: the class-6 points' footprints on BUILDINGS, roof lines, and each building as a closed mesh",
         {{"cell", T::Float, &s.bldCell, "m: the grid"},
          {"fill_gap", T::Float, &s.bldFillGap, "m: gaps narrower than this filled"},
          {"min_width", T::Float, &s.bldMinWidth, "m: narrower parts taken away"},
          {"min_area", T::Float, &s.bldMinArea, "m2: smaller buildings left out"},
          {"min_court", T::Float, &s.bldMinCourt, "m2: smaller courtyards filled in"},
          {"simplify", T::Float, &s.bldSimplify, "m: outline simplification"},
          {"square", T::Bool, &s.bldSquare, "straight walls at right angles"},
          {"snap_deg", T::Float, &s.bldSnapDeg, "walls within this of the main directions turned onto them"},
          {"min_edge", T::Float, &s.bldMinEdge, "m: shorter walls merged away"},
          {"snap_dev", T::Float, &s.bldSnapDev, "m: a long wall keeps its angle when squaring would move its ends further"},
          {"ground_band", T::Float, &s.bldGroundBand, "m: the ground taken within this of the walls"},
          {"roof_split", T::Bool, &s.bldRoofSplit, "touching houses apart where the roof steps"},
          {"roof_lines", T::Bool, &s.bldRoofLines, "ridges, valleys and steps on BUILDINGS_ROOF"},
          {"roof_cell", T::Float, &s.bldRoofCell, "m: the roof's height grid"},
          {"plane_tol", T::Float, &s.bldPlaneTol, "m: a cell is on a roof face within this of its plane"},
          {"min_face", T::Float, &s.bldMinFace, "m2: smaller roof faces join their neighbours"},
          {"step_height", T::Float, &s.bldStepHeight, "m: a higher step between two faces parts two houses"},
          {"models_3d", T::Bool, &s.bld3D, "each building a closed mesh (the object Buildings on BUILDINGS_3D)"},
          {"max_faces", T::Int, &s.bld3DMax, "a run that makes more faces leaves the 3D models out"}}},
    };
}

namespace {

std::string valueJson(const McpRunSetting& s)
{
    switch (s.type) {
    case McpSettingType::Float: return jsonNumberText(double(*static_cast<float*>(s.value)));
    case McpSettingType::Int: return std::to_string(*static_cast<std::int32_t*>(s.value));
    case McpSettingType::Bool: return *static_cast<bool*>(s.value) ? "true" : "false";
    }
    // Reached only by a type outside the enum; null keeps the listing valid JSON.
    return "null";
}

// Writes one value into the live settings. The caller has already made sure that v is a number or
// a boolean.
void apply(const McpRunSetting& s, const JsonValue& v)
{
    const double x = v.number(0);
    switch (s.type) {
    case McpSettingType::Float: *static_cast<float*>(s.value) = float(x); break;
    // Clamped before rounding so the result fits 32 bits: 1e12 becomes 2147483647, and 2.5 becomes
    // 3 because llround rounds halves away from zero. Infinity and NaN have no integer form and
    // become 0.
    case McpSettingType::Int:
        *static_cast<std::int32_t*>(s.value) =
            std::isfinite(x) ? std::int32_t(std::llround(std::clamp(x, -2147483648.0, 2147483647.0))) : 0;
        break;
    // Any number other than 0 switches the setting on.
    case McpSettingType::Bool: *static_cast<bool*>(s.value) = x != 0; break;
    }
}

}  // namespace

// The branches run in a fixed order: the report of an earlier start, the listing, the tool's name,
// cancel, then the checks and the start. The call object carries phase and flag from one pass to
// the next, and the tool's name is read again from its arguments each time.
bool mcpRunTool(McpHost& host, McpAssistant& a, std::string& result)
{
    McpActiveCall& c = a.call();
    const JsonValue& args = c.arguments;
    const std::string& tool = argText(args, "tool");
    AnalysisSettings* settings = host.analysisSettings();
    // Without settings the table is empty: the listing then has no tools and any tool name is
    // refused as unknown.
    std::vector<McpRunToolRow> table = settings ? mcpRunToolTable(*settings) : std::vector<McpRunToolRow>{};
    // Second pass. flag was recorded right after the start and is not asked for anew, so a job
    // that has already finished by now still counts as started.
    if (c.phase == 1) {
        // Read in this pass, so it holds whatever the start has written to the status; on failure
        // it serves as the reason.
        const std::string status = host.shared().statusText();
        if (!c.flag) return failTool(result, tool + " did not start: " + status);
        std::string o;
        jsonAddBool(o, "started", true);
        jsonAddString(o, "tool", tool);
        jsonAddString(o, "status", status);
        jsonAddString(o, "next", "call zelta_wait until it is no longer busy; the tool's summary is the last line printed");
        result = mcpToolResult(jsonClose(o), false);
        return true;
    }
    if (tool.empty() || tool == "list") {
        // The settings hold the file's own numbers: their help names the project's unit.
        const LengthText lengths = host.shared().lengthText();
        std::string tools;
        for (const McpRunToolRow& row : table) {
            std::string params;
            for (const McpRunSetting& s : row.settings) {
                std::string p;
                jsonAddString(p, "name", s.name);
                // valueJson returns finished JSON, so it is added raw; quoting it would turn 0.5
                // or true into a string.
                jsonAddRaw(p, "value", valueJson(s));
                jsonAddString(p, "help", lengths.unitFirst(s.help));
                params += (params.empty() ? "" : ",") + jsonClose(p);
            }
            std::string r;
            jsonAddString(r, "tool", row.name);
            jsonAddString(r, "what", row.what);
            jsonAddBool(r, "running", host.runToolJobPresent(row.name));
            jsonAddRaw(r, "params", "[" + params + "]");
            tools += (tools.empty() ? "" : ",") + jsonClose(r);
        }
        result = mcpToolResult("{\"tools\":[" + tools + "]}", false);
        return true;
    }
    // row points into table, and the pointers in changes point into that row and into the call's
    // arguments, so neither may be altered until the settings are applied.
    const McpRunToolRow* row = nullptr;
    for (const McpRunToolRow& r : table)
        if (tool == r.name) row = &r;
    if (!row) return failTool(result, "No such tool: " + tool + " (tool = list gives them).");

    // Handled before params is read, so a cancel never changes a setting. It only asks the job to
    // stop; the job may still be present when the answer goes out, hence the hint to wait.
    if (argTrue(args, "cancel")) {
        if (!host.runToolJobPresent(tool)) return failTool(result, tool + " is not running.");
        host.cancelRunToolJob(tool);
        result = mcpToolResult(tool + ": asked to stop. Call zelta_wait.", false);
        return true;
    }
    // Every member is checked before any setting changes (members in the order of their names).
    const JsonValue& params = args.get("params");
    std::vector<std::pair<const McpRunSetting*, const JsonValue*>> changes;
    // Params that are missing or not an object count as no changes, and the tool runs with the
    // settings as they are.
    if (params.kind == JsonKind::Object)
        for (const auto& [name, value] : params.members) {
            const McpRunSetting* setting = nullptr;
            for (const McpRunSetting& s : row->settings)
                if (name == s.name) setting = &s;
            if (!setting) {
                // The refusal lists the valid names, so the assistant can correct itself without
                // asking for the whole list.
                std::string names;
                for (const McpRunSetting& s : row->settings) names += (names.empty() ? "" : ", ") + std::string(s.name);
                return failTool(result, tool + " has no setting \"" + name + "\". Its settings: " + names + ".");
            }
            if (value.kind != JsonKind::Number && value.kind != JsonKind::Bool)
                return failTool(result, "Setting \"" + name + "\" needs a number or true / false.");
            changes.push_back({setting, &value});
        }
    // Checked before the settings are applied, so a refused start leaves the panel's values alone.
    if (!host.currentCloudHasPoints()) return failTool(result, tool + ": no point cloud is loaded.");
    if (host.runToolJobPresent(tool)) return failTool(result, tool + " is running already; call zelta_wait, or cancel it.");
    // These three exclude one another: water_level is refused while contours is running. The other
    // tools are held back only by a running job of their own, which the check above covers.
    const bool terrainTool = tool == "height_grid" || tool == "contours" || tool == "water_level";
    for (const char* terrain : {"height_grid", "contours", "water_level"})
        if (terrainTool && host.runToolJobPresent(terrain))
            return failTool(result, "The height grid, contours and water level run one at a time; call zelta_wait first.");
    // The host is given just the tool's name, so the values must be in the settings before the
    // start. They stay there after the run and are the starting point of the next one.
    for (const auto& [setting, value] : changes) apply(*setting, *value);
    // Set before the start, so it cannot overwrite a status that the start itself writes.
    host.shared().setStatus("AI assistant: starting " + tool);
    host.startRunTool(tool);
    // Whether a job exists right after the start is the sign of success; the second pass turns 0
    // into "did not start".
    c.flag = host.runToolJobPresent(tool) ? 1 : 0;
    c.phase = 1;
    c.skipFrames = 1;
    // result is not written in this pass; the answer comes from the phase 1 branch.
    return false;
}

}  // namespace zelt::links
