// The Auto room plan: with the active work plane laid on a room's floor, the points of the clouds shown in the
// 3D view are fed to the room plan engine in the plane's frame, and the walls, doors and windows it finds are
// drawn at the plane's level on ROOM_WALLS / ROOM_DOORS / ROOM_WINDOWS as one undo step. Runs at once on the UI
// thread (the 3D view's context menu).
#include "app/analysis/part.h"

#include "app/app.h"
#include "app/clouds/list.h"
#include "app/common/view_tool_service.h"
#include "app/common/view_picture.h"
#include "app/document/document.h"
#include "cad/cad_console.h"
#include "cloud/loaded_octree.h"
#include "scene/undo_stack.h"
#include "scene/vr_shared.h"
#include "app/common/drawing_lines.h"
#include "analysis/rooms/room_plan.h"
#include "render/view_display.h"

#include <chrono>
#include <cmath>
#include <cstring>

#include <glm/geometric.hpp>

namespace zelt {

namespace {

struct ShownCloud {
    const LoadedOctree* cloud;
    glm::dvec3 shift;
};

struct LayerLook {
    const char* name;
    Rgba colour;
};
constexpr LayerLook kRoomLayers[3] = {
    {"ROOM_WALLS", {235, 235, 235, 255}}, {"ROOM_DOORS", {255, 170, 60, 255}}, {"ROOM_WINDOWS", {90, 190, 255, 255}}};

std::string format(const char* f, auto... args)
{
    char text[600];
    std::snprintf(text, sizeof text, f, args...);
    return text;
}

}  // namespace

void AnalysisPart::autoRoomPlan()
{
    VrShared& shared = app_.shared;
    auto say = [&shared](const std::string& text) { shared.setStatus("Auto room plan: " + text); };
    CloudList& list = app_.cloudList;
    const int index = list.selectedCloud;
    const bool selectedValid = index >= 0 && std::size_t(index) < list.clouds.size();
    const std::shared_ptr<LoadedOctree> selected = selectedValid ? list.clouds[std::size_t(index)].octree : nullptr;
    if (!selected || selected->points.empty()) return say("no point cloud is loaded");
    if (!shared.workPlaneOn.load()) return say("activate a work plane laid on the room's floor first");
    glm::dvec3 o, n;
    {
        std::lock_guard lock(shared.workPlaneMutex);
        o = {shared.workPlaneOrigin[0], shared.workPlaneOrigin[1], shared.workPlaneOrigin[2]};
        n = {shared.workPlaneNormal[0], shared.workPlaneNormal[1], shared.workPlaneNormal[2]};
    }
    if (glm::length(n) < 1e-9) return say("the active work plane has no normal");
    n = glm::normalize(n);
    // The plane's X; held in the plane when the saved plane's frame and the current normal disagree.
    glm::dvec3 X = app_.viewToolService->workAxis(0);
    X -= glm::dot(X, n) * n;
    X = glm::length(X) > 1e-9 ? glm::normalize(X) : glm::normalize(glm::cross(std::abs(n.z) < 0.9 ? glm::dvec3(0, 0, 1) : glm::dvec3(1, 0, 0), n));
    glm::dvec3 Y = glm::cross(n, X);

    std::vector<ShownCloud> clouds;
    if (list.selectedCloudUsable()) clouds.push_back({selected.get(), glm::dvec3(0)});
    for (const CloudDrawEntry& e : app_.document.picture.otherClouds())
        if (e.cloud && e.shown && e.cloud.get() != selected.get())
            clouds.push_back({e.cloud.get(), glm::dvec3(e.cloud->cloudMin[0] - selected->cloudMin[0],
                                                         e.cloud->cloudMin[1] - selected->cloudMin[1],
                                                         e.cloud->cloudMin[2] - selected->cloudMin[2])});
    if (clouds.empty()) return say("no visible point cloud");

    // Which way is up: the side of the plane that holds more points near its origin.
    std::uint64_t above = 0, below = 0;
    for (const ShownCloud& c : clouds)
        for (const OctPoint& p : c.cloud->points) {
            if (std::isnan(p.x)) continue;
            const glm::dvec3 d = glm::dvec3(p.x, p.y, p.z) + c.shift - o;
            const double z = glm::dot(d, n), u = glm::dot(d, X), v = glm::dot(d, Y);
            if (std::abs(z) < 0.2 || std::abs(z) > 3.5 || u * u + v * v > 9) continue;
            (z > 0 ? above : below) += 1;
        }
    const bool flipped = above < below;
    if (flipped) n = -n, Y = glm::cross(n, X);

    const roomplan::PointFeed feed = [&](const roomplan::PointVisitor& visit) {
        for (const ShownCloud& c : clouds) {
            const LoadedOctree& cloud = *c.cloud;
            const bool normals = cloud.normals.size() == cloud.points.size();
            for (std::size_t i = 0; i < cloud.points.size(); ++i) {
                const OctPoint& p = cloud.points[i];
                if (std::isnan(p.x)) continue;
                const glm::dvec3 d = glm::dvec3(p.x, p.y, p.z) + c.shift - o;
                std::int32_t up = -128;
                if (normals && cloud.normals[i].valid) {
                    const OctNormal& m = cloud.normals[i];
                    up = std::int32_t(std::clamp(std::lround(m.nx * n.x + m.ny * n.y + m.nz * n.z), -127L, 127L));
                }
                visit(float(glm::dot(d, X)), float(glm::dot(d, Y)), float(glm::dot(d, n)), up);
            }
        }
    };
    roomplan::Result result;
    std::string error;
    const auto start = std::chrono::steady_clock::now();
    roomplan::Params params;
    params.lengths = shared.lengthText();
    const bool ok = roomplan::compute(feed, params, result, &error);
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    if (!ok) return say(error);

    for (const LayerLook& l : kRoomLayers) list.findOrAddLayer(l.name, l.colour);
    const glm::dvec3 origin = o + glm::dvec3(selected->cloudMin[0], selected->cloudMin[1], selected->cloudMin[2]);
    std::vector<LineRecord> records;
    auto add = [&](const std::vector<roomplan::RoomSegment>& segments, const LayerLook& look) {
        for (const roomplan::RoomSegment& s : segments) {
            LineRecord r;
            r.a = s.x0 * X + s.y0 * Y + origin;
            r.b = s.x1 * X + s.y1 * Y + origin;
            r.colour = look.colour;
            std::strncpy(r.layer, look.name, sizeof r.layer - 1);
            r.dashLength = 0.5f;
            records.push_back(r);
        }
    };
    add(result.wallLines, kRoomLayers[0]);
    add(result.doorLines, kRoomLayers[1]);
    add(result.windowLines, kRoomLayers[2]);
    if (records.empty()) return say("nothing to draw (" + result.summary + ")");
    appendLines(shared, app_.document.history, records);
    say(result.summary + format("; %zu lines on ROOM_WALLS / ROOM_DOORS / ROOM_WINDOWS (Ctrl+Z undoes); %.1f M points in %.2f s",
                                records.size(), double(result.pointsSeen) / 1e6, seconds) +
        (flipped ? " -- the plane's Z points down, so up was taken from the points" : "") +
        (result.normalsSeen ? "; the clouds' normals were used" : ""));
}

}  // namespace zelt
