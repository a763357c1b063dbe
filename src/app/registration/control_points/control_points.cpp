// The control points' own pieces: the frame origin, picks in frame coordinates and their centroid, loading the
// named points of clouds, arming a pick and storing one, and the point under the cursor that a pick would take.
#include "app/common/panel_service.h"
#include "app/registration/control_points/control_points.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <mutex>
#include <set>

#include <glm/geometric.hpp>
#include <glm/gtc/type_ptr.hpp>
#include <glm/mat4x4.hpp>
#include <imgui.h>

#include "app/app.h"
#include "app/clouds/list.h"
#include "app/common/view_picture.h"
#include "app/document/document.h"
#include "app/common/view_maths.h"
#include "core/plural.h"
#include "scene/vr_shared.h"
#include "render/view_camera.h"
#include "render/view_display.h"

namespace zelt {

// Stores picks in their cloud's own coordinates and turns them into frame coordinates through the
// cloud's current pose when a position is needed, so a pick follows its cloud when the cloud is
// moved. Surveyed coordinates are absolute and differ from the frame by the origin that
// firstCloudOrigin returns. Picking starts when pickControlPoint or pickInActiveCloud puts the
// selected index into cpPicking; controlPickUnderCursor then finds a cloud point and storePick
// writes it to the armed entry. loadControlPoints, storePick and controlPointSelected lock the
// list themselves, while pickCentroid and resetResiduals work under the caller's lock.
std::string formatDouble(const char* format, double value)
{
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, format, value);
    return buffer;
}

std::string controlResidualTable(const std::vector<ControlPoint>& points)
{
    std::string out = "Name\tdX\tdY\tdZ\t3D\n";
    for (const ControlPoint& p : points) {
        // A negative residual3d means no residual; an exact fit of 0 still gets its line.
        if (p.residual3d < 0) continue;
        // The name goes in whole, however long; only the figures have a fixed width.
        char figures[160];
        std::snprintf(figures, sizeof figures, "\t%+.4f\t%+.4f\t%+.4f\t%.4f\n", p.residual.x, p.residual.y, p.residual.z,
                      p.residual3d);
        out += p.name + figures;
    }
    return out;
}

ControlPointsPart::ControlPointsPart(App& owner) : app(owner)
{
    // The callback captures this, so the part has to outlive the panel contents it registers.
    app.panelService->setPanelContents("Control points", [this] { drawControlPoints(); });
}

bool ControlPointsPart::firstCloudOrigin(glm::dvec3& origin) const
{
    for (const CloudSlot& s : app.cloudList.clouds)
        if (s.octree) {
            origin = glm::dvec3(s.octree->cloudMin[0], s.octree->cloudMin[1], s.octree->cloudMin[2]);
            return true;
        }
    return false;
}

bool ControlPointsPart::pickFramePosition(const std::string& cloudPath, const glm::dvec3& local, glm::dvec3& frame) const
{
    const int i = app.cloudList.cloudIndexByPath(cloudPath);
    if (i < 0) return false;
    const CloudSlot& s = app.cloudList.clouds[std::size_t(i)];
    // The pose is column-major, and w = 1 lets its translation act: a pose that shifts x by 10
    // takes local (1, 2, 3) to (11, 2, 3).
    frame = glm::dvec3(glm::make_mat4(s.pose.data()) * glm::dvec4(local, 1.0));
    return true;
}

int ControlPointsPart::pickCentroid(const ControlPoint& point, glm::dvec3& mean, double& spread) const
{
    std::vector<glm::dvec3> open;
    for (const ControlPointPick& pick : point.picks) {
        glm::dvec3 f;
        if (pickFramePosition(pick.cloudKey, pick.position, f)) open.push_back(f);
    }
    if (open.empty()) return 0;
    glm::dvec3 sum(0.0);
    for (const glm::dvec3& f : open) sum += f;
    mean = sum / double(open.size());
    // Picks at x = 0, 0 and 3 give a mean of 1 and a spread of 2; the -1 stays when a single pick
    // is open.
    spread = -1;
    if (open.size() >= 2)
        for (const glm::dvec3& f : open) spread = std::max(spread, glm::length(f - mean));
    return int(open.size());
}

void ControlPointsPart::resetResiduals()
{
    for (ControlPoint& p : app.shared.controlPoints) {
        p.residual = glm::dvec3(0.0);
        p.residual3d = -1;
        p.pickSpread = -1;
    }
}

void ControlPointsPart::loadControlPoints(const std::vector<std::uint64_t>& cloudIds)
{
    glm::dvec3 origin;
    if (!firstCloudOrigin(origin)) {
        cpMessage = "No cloud is open.";
        return;
    }
    // Names matched or given during this call. Without them, two source points with one name and
    // equal coordinates would both settle on the same list entry.
    std::set<std::string> usedNames;
    int added = 0, already = 0, numbered = 0;
    std::string names;
    const CloudList& list = app.cloudList;
    for (std::uint64_t id : cloudIds) {
        const int index = list.loadedSlotForId(id);
        if (index < 0) continue;
        const CloudSlot& slot = list.clouds[std::size_t(index)];
        names += (names.empty() ? "" : ", ") + slot.name;
        const glm::dmat4 pose = glm::make_mat4(slot.pose.data());
        for (const PointName& named : slot.pointNames) {
            const std::string base = named.name.empty() ? std::string("CP") : named.name;
            const glm::dvec3 absolute = glm::dvec3(pose * glm::dvec4(named.x, named.y, named.z, 1.0)) + origin;
            std::lock_guard lock(app.shared.controlPointsMutex);
            std::vector<ControlPoint>& points = app.shared.controlPoints;
            // Suppose the list has A at x = 0 and a cloud brings A at x = 5. The first attempt
            // finds the name at another place, and the second adds A_2. Loading the same cloud
            // again passes over A, then finds A_2 at matching coordinates and counts it as already
            // there, so repeated loads do not pile up copies.
            for (int attempt = 1; attempt <= 99999; ++attempt) {
                const std::string candidate = attempt == 1 ? base : base + "_" + std::to_string(attempt);
                if (usedNames.count(candidate)) continue;
                const auto same = std::find_if(points.begin(), points.end(),
                                               [&](const ControlPoint& p) { return p.name == candidate; });
                if (same == points.end()) {
                    ControlPoint p;
                    p.name = candidate;
                    p.known = absolute;
                    p.hasKnown = true;
                    p.used = true;
                    points.push_back(std::move(p));
                    usedNames.insert(candidate);
                    ++added;
                    numbered += attempt != 1;
                    break;
                }
                const glm::dvec3 d = glm::abs(same->known - absolute);
                // The tolerance is 0.001 on each axis. An entry without known coordinates does not
                // match and is not filled in; the next number is tried instead.
                if (same->hasKnown && d.x <= 0.001 && d.y <= 0.001 && d.z <= 0.001) {
                    usedNames.insert(candidate);
                    ++already;
                    break;
                }
            }
        }
    }
    const int total = added + already;
    cpMessage = "Loaded " + std::to_string(total) + " named point" + plural(total) + " from " +
                (names.empty() ? std::string("nothing") : names) + " (" + std::to_string(added) + " new, " +
                std::to_string(already) + " already in the list" +
                (numbered > 0 ? ", " + std::to_string(numbered) + " with a repeated name given a number" : "") +
                "). Now pick each one in the cloud it was measured in.";
    app.shared.setStatus(cpMessage);
}

bool ControlPointsPart::projectFrame(const glm::dvec3& frame, glm::vec2& screen, float* depth) const
{
    const glm::vec4 clip = app.document.picture.frame().mvp * glm::vec4(glm::vec3(frame), 1.0f);
    // Written as a negated greater-than so that a NaN w is refused as well as a point at or behind
    // the eye.
    if (!(clip.w > 1e-5f)) return false;
    const glm::vec2 size = app.document.picture.pictureSize();
    const float w = size.x, h = size.y;
    // Clip range -1 to 1 becomes 0 to the picture size: x = 0.5 in a picture 800 wide lands at
    // 600. Points beyond the edges are still returned.
    screen = glm::vec2((clip.x / clip.w * 0.5f + 0.5f) * w, (clip.y / clip.w * 0.5f + 0.5f) * h);
    if (depth) *depth = clip.w > 1e-6f ? clip.z / clip.w : 1e9f;
    return std::isfinite(screen.x) && std::isfinite(screen.y);
}

bool ControlPointsPart::controlPickUnderCursor(float x, float y, bool anyCloud, int& cloudIndex, glm::dvec3& framePoint) const
{
    CloudList& list = app.cloudList;
    const float radius = uiScaledPx(14.0f, ImGui::GetCurrentContext() ? ImGui::GetIO().FontGlobalScale : 1.0f);
    struct Candidate {
        int cloud;
        glm::dvec3 point;
        float distance, depth;
    };
    std::vector<Candidate> found;
    for (std::size_t i = 0; i < list.clouds.size(); ++i) {
        const CloudSlot& slot = list.clouds[i];
        if (!slot.octree) continue;
        const bool active = int(i) == list.selectedCloud;
        if (!anyCloud && !active) continue;
        if (anyCloud) {
            // The active cloud's visibility is read from the picture's display settings, that of
            // the other clouds from their slot.
            const bool visible = active ? app.document.picture.cloudDisplay().shown : slot.style.visible;
            if (!visible || !list.layerVisibleOf(slot.layer)) continue;
            // The cursor near the screen rectangle of the cloud's box (probed anyway when a corner is behind the eye).
            glm::vec2 lo(1e30f), hi(-1e30f);
            bool behind = false;
            for (int c = 0; c < 8; ++c) {
                const glm::vec3 corner((c & 1) ? slot.octree->boundsMax[0] : slot.octree->boundsMin[0],
                                       (c & 2) ? slot.octree->boundsMax[1] : slot.octree->boundsMin[1],
                                       (c & 4) ? slot.octree->boundsMax[2] : slot.octree->boundsMin[2]);
                glm::vec2 s;
                if (!projectFrame(glm::dvec3(corner), s)) {
                    behind = true;
                    break;
                }
                lo = glm::min(lo, s), hi = glm::max(hi, s);
            }
            // Spares the point search for a cloud far from the cursor: with a box from 100 to 300
            // across, x = 311 is searched and x = 313 is not.
            if (!behind && (x < lo.x - 12 || x > hi.x + 12 || y < lo.y - 12 || y > hi.y + 12)) continue;
        }
        glm::vec3 relative;
        if (!app.document.picture.nearestVisibleCloudPoint(app.shared, *slot.octree, x, y, radius, relative)) continue;
        glm::vec2 s;
        float depth = 1e9f;
        if (!projectFrame(glm::dvec3(relative), s, &depth)) continue;
        found.push_back({int(i), glm::dvec3(relative), glm::length(s - glm::vec2(x, y)), depth});
    }
    if (found.empty()) return false;
    // Two passes, because closeness on screen alone could take a point of a cloud lying behind.
    // With one candidate 3 pixels away at depth 0.6 and another 4.5 away at depth 0.2, the limit
    // is 5 and the second, with the smaller depth, wins. Equal depths keep list order. The closest
    // candidate itself passes the limit, so best is set when the loop ends.
    float nearest = 1e30f;
    for (const Candidate& c : found) nearest = std::min(nearest, c.distance);
    const Candidate* best = nullptr;
    for (const Candidate& c : found)
        if (c.distance <= nearest + 2.0f && (!best || c.depth < best->depth)) best = &c;
    cloudIndex = best->cloud;
    framePoint = best->point;
    return true;
}

bool ControlPointsPart::controlPointSelected() const
{
    if (!app.panelService->panelShown("Control points") || cpSelected < 0 || app.cloudList.clouds.empty()) return false;
    std::lock_guard lock(app.shared.controlPointsMutex);
    return std::size_t(cpSelected) < app.shared.controlPoints.size();
}

void ControlPointsPart::pickControlPoint()
{
    if (cpSelected < 0 || app.cloudList.clouds.empty()) return;
    // Puts picking away only when this point is armed in this mode; if it is armed for the active
    // cloud, the same call switches to any visible cloud.
    if (cpPicking == cpSelected && cpPickAny) {
        cpPicking = -1;
        app.shared.setStatus("Control point: picking cancelled");
        return;
    }
    cpPickAny = true;
    cpPicking = cpSelected;
    // A position far from the pointer makes drawInView search again on its next pass, even if the
    // mouse has not moved.
    cpProbePos = glm::vec2(-1e9f);
    cpProbeHit = false;
    app.shared.setStatus("Click the control point on any visible cloud in the Spectator 3D view (Esc cancels)");
}

void ControlPointsPart::pickInActiveCloud()
{
    // The cpSelected test keeps -1 equal to -1 (nothing armed, nothing selected) from being taken
    // as an armed point.
    if (cpPicking == cpSelected && cpSelected >= 0 && !cpPickAny) {
        cpPicking = -1;
        app.shared.setStatus("Control point: picking cancelled");
        return;
    }
    cpPickAny = false;
    cpPicking = cpSelected;
    cpProbePos = glm::vec2(-1e9f);
    cpProbeHit = false;
    app.shared.setStatus("Click the control point in the Spectator 3D view (Esc cancels)");
}

void ControlPointsPart::storePick(int cloudIndex, const glm::dvec3& framePoint)
{
    const CloudSlot& slot = app.cloudList.clouds[std::size_t(cloudIndex)];
    // Undoes what pickFramePosition does: with a pose that shifts x by 10, frame x = 11 is stored
    // as 1. cloudIndex must name an existing slot.
    const glm::dvec3 local(glm::inverse(glm::make_mat4(slot.pose.data())) * glm::dvec4(framePoint, 1.0));
    std::lock_guard lock(app.shared.controlPointsMutex);
    std::vector<ControlPoint>& points = app.shared.controlPoints;
    if (cpPicking < 0 || std::size_t(cpPicking) >= points.size()) return;
    ControlPoint& p = points[std::size_t(cpPicking)];
    auto last = std::find_if(p.picks.rbegin(), p.picks.rend(),
                             [&](const ControlPointPick& pick) { return pick.cloudKey == slot.sourcePath; });
    // With picks in clouds A, B, A the later A is overwritten and the first stays.
    if (last != p.picks.rend()) last->position = local;
    else p.picks.push_back({slot.sourcePath, local});
    p.residual3d = -1;
    // Raised while the lock is still held, so a reader that sees the new number and then locks
    // finds the new pick.
    app.shared.controlPointsRevision.fetch_add(1);
    app.shared.setStatus("Control point '" + p.name + "' picked in " + slot.name);
}

}  // namespace zelt
