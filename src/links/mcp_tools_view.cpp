// zelta_view: frames something, turns the 3D view about its target, moves it in or out and switches the
// projection, a step a frame so each change is drawn before the camera is reported.
#include "cad/cad_context.h"
#include "cad/cad_view.h"
#include "links/mcp_assistant.h"
#include "links/mcp_host.h"
#include "links/mcp_object_lookup.h"
#include "links/mcp_tool_result.h"
#include "links/mcp_view_directions.h"
#include "scene/vr_shared.h"

#include <algorithm>
#include <cmath>
#include <mutex>

namespace zelt::links {
namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr double kNearest = 0.05;     // metres: the orbit never closes in further
constexpr double kFarthest = 1.0e6;   // metres: a larger distance has no picture left, and floats end soon after

struct Side {
    const char* name;
    double azimuth, elevation;
};
// Each pair says where the eye stands from the target: front at 180 puts it to the south, looking
// north. Top and bottom also carry 180, for which mcpSideReference gives (1, 0, 0), so east is on
// the screen's right. iso gives about (0.577, -0.577, 0.577), equally inclined to the three axes.
constexpr Side kSides[] = {{"top", 180, 90},  {"bottom", 180, -90}, {"front", 180, 0}, {"back", 0, 0},
                           {"right", 90, 0},  {"left", 270, 0},     {"iso", 135, 35.264}};

// Exactly three numbers.
bool readPoint(const JsonValue& v, std::array<double, 3>& out)
{
    // The items are copied while they are checked, so a false return can leave out partly written;
    // applyZoom uses the point only after true.
    if (v.kind != JsonKind::Array || v.items.size() != 3) return false;
    for (std::size_t i = 0; i < 3; ++i) {
        if (v.items[i].kind != JsonKind::Number || !std::isfinite(v.items[i].numberValue)) return false;
        out[i] = v.items[i].numberValue;
    }
    return true;
}

struct Box {
    // The corners start inside out, so the first add sets both without a special case. Until then
    // lo lies above hi, and a caller has to test empty before framing.
    std::array<double, 3> lo{1e300, 1e300, 1e300}, hi{-1e300, -1e300, -1e300};
    bool empty = true;
    void add(const glm::dvec3& p)
    {
        for (int i = 0; i < 3; ++i) {
            lo[std::size_t(i)] = std::min(lo[std::size_t(i)], p[i]);
            hi[std::size_t(i)] = std::max(hi[std::size_t(i)], p[i]);
        }
        empty = false;
    }
};

// The selected lines, drawing points and object.
Box selectionBox(McpHost& host)
{
    VrShared& shared = host.shared();
    std::vector<std::uint32_t> pointIds;
    if (CadView* view = host.commandContext().view) pointIds = view->selectedPointIds();
    Box box;
    // Held for the lines, the drawing and the bounds below, and released on return, before
    // applyZoom frames the box.
    std::lock_guard lock(shared.stateMutex);
    // Lines are selected by index, so one that is negative or past the end of lines is skipped
    // rather than read.
    for (std::int32_t i : shared.selectedLines)
        if (i >= 0 && std::size_t(i) < shared.lines.size()) {
            box.add(shared.lines[std::size_t(i)].a);
            box.add(shared.lines[std::size_t(i)].b);
        }
    for (std::uint32_t id : pointIds)
        if (const draw::DrawPoint* p = shared.drawing.findPoint(id)) box.add(p->p);
    glm::dvec3 lo, hi;
    // An id of 0 or below counts as no object; the test comes before the cast, which would turn -1
    // into 4294967295.
    const std::int32_t object = shared.selectedObjectId.load();
    if (object > 0 && shared.drawing.objectBounds(std::uint32_t(object), lo, hi)) {
        box.add(lo);
        box.add(hi);
    }
    return box;
}

// Phase 0: the framing asked for; false with the refusal written.
bool applyZoom(McpHost& host, const JsonValue& args, const std::string& zoom, std::string& result)
{
    // all and point are finished by their own host call; the other choices fill box and share the
    // frameWorldBox at the end.
    if (zoom == "all") {
        host.frameShownClouds();
        return true;
    }
    Box box;
    if (zoom == "selection") {
        box = selectionBox(host);
        if (box.empty) return !failTool(result, "Nothing is selected to zoom to.");
    } else if (zoom == "object") {
        std::vector<std::uint32_t> ids;
        std::string message;
        if (!mcpFindObjects(host.shared(), argText(args, "name"), ids, message)) return !failTool(result, message);
        VrShared& shared = host.shared();
        // Taken after mcpFindObjects has returned and released with this branch, so frameWorldBox
        // runs without stateMutex held.
        std::lock_guard lock(shared.stateMutex);
        // Several ids are joined into one box. Those without bounds are skipped, and the refusal
        // comes only when none has any.
        for (std::uint32_t id : ids) {
            glm::dvec3 lo, hi;
            if (!shared.drawing.objectBounds(id, lo, hi)) continue;
            box.add(lo);
            box.add(hi);
        }
        if (box.empty) return !failTool(result, "That object has nothing in it to frame.");
    } else if (zoom == "box") {
        std::array<double, 3> a, b;
        if (!readPoint(args.get("min"), a) || !readPoint(args.get("max"), b))
            return !failTool(result, "zoom_to = box needs min and max, three numbers each.");
        // The two corners may come in either order on each axis: min x 5 with max x 1 ends as lo 1
        // and hi 5.
        box.add({a[0], a[1], a[2]});
        box.add({b[0], b[1], b[2]});
    } else if (zoom == "point") {
        std::array<double, 3> at;
        if (!readPoint(args.get("at"), at)) return !failTool(result, "zoom_to = point needs at, three numbers.");
        host.orbitAbout(at);
        return true;
    } else {
        return !failTool(result, "zoom_to must be all, selection, object, box or point.");
    }
    host.frameWorldBox(box.lo, box.hi);
    return true;
}

// Phase 1: turn, distance, projection; false with the refusal written.
bool applyTurn(McpHost& host, const JsonValue& args, std::string& result)
{
    const std::string& look = argText(args, "look");
    // A named side wins: azimuth_deg and elevation_deg are not looked at when look is given.
    if (!look.empty()) {
        double az = 0, el = 0;
        if (!lookupSide(look, az, el))
            return !failTool(result, "look must be top, bottom, front, back, left, right or iso.");
        host.turnView(az, el);
    } else if (args.has("azimuth_deg") || args.has("elevation_deg")) {
        // An angle left out keeps the camera's present value, so azimuth_deg alone turns at the
        // same height. An elevation of 120 is held to 90.
        const McpCamera now = host.viewCamera();
        const double el = std::clamp(argNumber(args, "elevation_deg", now.elevationDeg), -90.0, 90.0);
        host.turnView(argNumber(args, "azimuth_deg", now.azimuthDeg), el);
    }
    // Held within reach before the camera's single-precision distance takes it.
    const double distance = argNumber(args, "distance", 0);
    if (distance > 0) host.setOrbitDistance(std::clamp(distance, kNearest, kFarthest));
    // A factor above 1 moves closer: a camera reported at 20 with zoom 4 goes to 5. The distance
    // is read back here, after any framing and any distance argument, so the factor applies on top
    // of them. 0 or less changes nothing.
    const double zoom = argNumber(args, "zoom", 0);
    if (zoom > 0) host.setOrbitDistance(std::clamp(host.viewCamera().distance / zoom, kNearest, kFarthest));
    const std::string& projection = argText(args, "projection");
    if (projection == "orthographic")
        host.setOrthographic(true);
    else if (projection == "perspective")
        host.setOrthographic(false);
    else if (!projection.empty())
        return !failTool(result, "projection must be perspective or orthographic.");
    return true;
}

}  // namespace

bool lookupSide(std::string_view name, double& azimuthDeg, double& elevationDeg)
{
    // Case counts, and on false the two angles are left as the caller set them.
    for (const Side& s : kSides)
        if (name == s.name) {
            azimuthDeg = s.azimuth;
            elevationDeg = s.elevation;
            return true;
        }
    return false;
}

std::array<double, 3> mcpViewDirection(double azimuthDeg, double elevationDeg)
{
    // The bearing runs clockwise from north, hence sin for X and cos for Y: 90 at height 0 gives
    // (1, 0, 0). Past 90 degrees of elevation cos el would turn negative and swing the eye to the
    // opposite bearing.
    const double az = azimuthDeg * kPi / 180, el = std::clamp(elevationDeg, -90.0, 90.0) * kPi / 180;
    return {std::cos(el) * std::sin(az), std::cos(el) * std::cos(az), std::sin(el)};
}

std::array<double, 3> mcpSideReference(double azimuthDeg)
{
    // Level, of length 1 and square to mcpViewDirection at every height. At 90 degrees up the
    // direction itself no longer tells the bearing, but this vector still does.
    const double az = azimuthDeg * kPi / 180;
    return {-std::cos(az), std::sin(az), 0};
}

void mcpAnglesOf(const std::array<double, 3>& d, double& azimuthDeg, double& elevationDeg)
{
    const double length = std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
    // Written as a negation so that a NaN length also leaves here, before the division.
    if (!(length > 1e-6)) {
        azimuthDeg = elevationDeg = 0;
        return;
    }
    // X is the first argument so that the angle counts from north: (-1, 0, 0) gives -90, which
    // becomes 270.
    azimuthDeg = std::atan2(d[0], d[1]) * 180 / kPi;
    if (azimuthDeg < 0) azimuthDeg += 360;
    // A tiny negative angle plus 360 can round to 360 itself; this brings it back to 0.
    if (azimuthDeg >= 360) azimuthDeg -= 360;
    // Rounding can carry the ratio just past 1, where asin would give NaN.
    elevationDeg = std::asin(std::clamp(d[2] / length, -1.0, 1.0)) * 180 / kPi;
}

std::string mcpCameraJson(const McpCamera& camera, const char* lengthUnit)
{
    std::string o;
    const auto& t = camera.target;
    jsonAddRaw(o, "target",
               "[" + jsonRounded(t[0], 3) + "," + jsonRounded(t[1], 3) + "," + jsonRounded(t[2], 3) + "]");
    double az = std::round(camera.azimuthDeg * 100) / 100;
    if (az >= 360) az -= 360;  // 359.996 rounds to 360, which is north again
    jsonAddRaw(o, "azimuth_deg", jsonRounded(az, 2));
    jsonAddRaw(o, "elevation_deg", jsonRounded(camera.elevationDeg, 2));
    jsonAddRaw(o, "distance", jsonRounded(camera.distance, 3));
    jsonAddString(o, "length_unit", lengthUnit);
    jsonAddString(o, "projection", camera.orthographic ? "orthographic" : "perspective");
    jsonAddNumber(o, "view_width_px", camera.widthPx);
    jsonAddNumber(o, "view_height_px", camera.heightPx);
    return jsonClose(o);
}

bool mcpViewTool(McpHost& host, McpAssistant& a, std::string& result)
{
    McpActiveCall& c = a.call();
    if (!host.viewHasFrame())
        return failTool(result, "The 3D view has no project frame yet: open a project or a cloud first.");
    const JsonValue& args = c.arguments;
    // False means the call goes on in a later frame, true that result is written, be it a report
    // or a refusal. The phase is kept in the call, so it outlasts this function.
    if (c.phase == 0) {
        host.leaveEyeMode();
        const std::string& zoom = argText(args, "zoom_to");
        if (!zoom.empty() && !applyZoom(host, args, zoom, result)) return true;
        c.phase = 1;
        c.skipFrames = zoom.empty() ? 0 : 2;
        return false;
    }
    if (c.phase == 1) {
        if (!applyTurn(host, args, result)) return true;
        c.phase = 2;
        c.skipFrames = 2;
        return false;
    }
    // The camera is read afresh, so the report gives what the host holds now, after clamping, not
    // the arguments.
    std::string o;
    jsonAddRaw(o, "camera", mcpCameraJson(host.viewCamera(), host.shared().lengthText().symbol()));
    result = mcpToolResult(jsonClose(o), false);
    return true;
}

}  // namespace zelt::links
