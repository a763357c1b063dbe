/*
 * Runs the work-plane tools frame by frame: runInput turns the mouse into the state held in
 * `sphere` and `handles`, and drawOverlay paints from that state. An armed sphere comes before the
 * handles in both. A handle drag is a press, then origin writes to the shared plane while the
 * button is down, then a commit through setWorkPlane on release. Plane positions are relative to
 * the cloud's minimum corner, so cloudOrigin() is added before worldToRender takes them towards
 * the screen. Origin, normal and roll are copied under workPlaneMutex, held just for the copy.
 */
#include "app/view/tools/work_plane_tools.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <mutex>

#include <glm/geometric.hpp>
#include <imgui.h>

#include "app/app.h"
#include "app/clouds/list.h"
#include "app/view/shell.h"
#include "app/view/tools.h"
#include "cloud/loaded_octree.h"
#include "scene/vr_shared.h"
#include "app/common/view_maths.h"
#include "app/common/prompt_line.h"
#include "app/view/overlays/scene_overlays.h"
#include "render/point_neighbourhood.h"
#include "render/work_plane.h"
#include "scene/polygon.h"
#include "scene/work_plane_edits.h"
#include "ui/keys.h"

namespace zelt {
namespace {

// Distance in pixels from p to the segment a-b, not to the endless line: t is held to 0..1, so
// past an end the end point counts. With a = (0,0), b = (100,0), p = (120,5), t is 1.2, held to 1,
// and the distance is about 20.6. a and b must differ, or the division is 0/0; pressOnHandles
// skips such axes first.
float segmentDistance(const glm::vec2& a, const glm::vec2& b, const glm::vec2& p)
{
    const glm::vec2 ab = b - a;
    const float t = std::clamp(glm::dot(p - a, ab) / glm::dot(ab, ab), 0.0f, 1.0f);
    return glm::length(p - (a + t * ab));
}

// Indexed by axis number, as are `axes`, the handle tips and handles.axis: 0 and 1 lie in the
// plane, 2 is its normal.
const ImU32 kAxisColours[3] = {IM_COL32(235, 95, 95, 235), IM_COL32(95, 215, 115, 235), IM_COL32(95, 155, 255, 235)};
const char kAxisLetters[3] = {'x', 'y', 'z'};

}  // namespace

HandlePress pressOnHandles(const glm::vec2& origin, const std::array<glm::vec2, 3>& ends, bool shown,
                           const glm::vec2& mouse)
{
    HandlePress press;
    // Tested before the axes because all three segments start at the origin: a press there would
    // otherwise be within reach of each of them. It also comes before the `shown` test, since this
    // press is what brings hidden handles back.
    if (glm::length(mouse - origin) <= kHandlePickPx) {
        press.toggle = true;
        return press;
    }
    if (!shown) return press;
    // Starting at the pick distance makes it both the limit and the first value to beat. On an
    // exact tie the later axis wins, because the comparison is `<=`.
    float best = kHandlePickPx;
    for (int a = 0; a < 3; ++a) {
        const glm::vec2 d = ends[std::size_t(a)] - origin;
        if (glm::dot(d, d) < 1e-6f) continue;  // an axis seen end-on
        const float distance = segmentDistance(origin, ends[std::size_t(a)], mouse);
        if (distance <= best) {
            best = distance;
            press.axis = a;
        }
    }
    return press;
}

std::vector<PlaneFrameLine> workPlaneFrame(const glm::dvec3& origin, const glm::dvec3& x, const glm::dvec3& y, double h,
                                           float thickness, bool handlesShown)
{
    const float w = std::clamp(thickness, 1.0f, 8.0f);
    const std::uint32_t side = handlesShown ? IM_COL32(255, 190, 90, 235) : IM_COL32(120, 180, 255, 220);
    const std::uint32_t middle = handlesShown ? IM_COL32(255, 190, 90, 102) : IM_COL32(120, 180, 255, 102);
    const double s = 0.85 * h;
    // The corners go round the square, (+,+), (-,+), (-,-), (+,-), so joining each to the next,
    // and the last to the first through `% 4`, gives the sides and no diagonal.
    const glm::dvec3 corners[4] = {origin + (x + y) * s, origin + (-x + y) * s, origin - (x + y) * s, origin + (x - y) * s};
    std::vector<PlaneFrameLine> lines;
    for (int i = 0; i < 4; ++i) lines.push_back({corners[i], corners[(i + 1) % 4], side, w});
    // A frame 3 px wide gets mid-lines of 1.5 px; one of 1 px keeps them at 1 px, not 0.5.
    const float half = std::max(w * 0.5f, 1.0f);
    lines.push_back({origin - x * s, origin + x * s, middle, half});
    lines.push_back({origin - y * s, origin + y * s, middle, half});
    return lines;
}

std::vector<PlaneFrameLine> workPlaneGrid(const glm::dvec3& origin, const glm::dvec3& x, const glm::dvec3& y,
                                          float spacing, float size, float thickness, bool fade)
{
    // `e` is half the grid's side, so the offsets run from -e to e with the plane origin in the
    // middle.
    const double s = std::clamp(double(spacing), 0.02, 20.0), e = std::clamp(double(size), 0.5, 200.0) * 0.5;
    const float width = std::clamp(thickness, 0.5f, 8.0f);
    constexpr int kMaxLines = 4000;
    // Both ends count, hence the + 1: spacing 1 and size 10 give e = 5 and 11 lines in each
    // direction.
    const int lines = std::min(int(std::floor(2.0 * e / s)) + 1, kMaxLines);
    // The budget of 60000 is shared by both directions, hence 2 * lines. In the 11-line case it
    // would allow 2727 pieces, but ceil(e) = 5 is smaller, so each 10 m line becomes 5 pieces of 2
    // m. At the cap of 4000 lines the budget leaves 7 pieces a line.
    const int pieces = fade ? std::clamp(std::min(60000 / std::max(2 * lines, 1), int(std::ceil(e))), 1, 64) : 1;
    std::vector<PlaneFrameLine> out;
    auto add = [&](const glm::dvec3& a, const glm::dvec3& b) {
        for (int i = 0; i < pieces; ++i) {
            const glm::dvec3 p = a + (b - a) * (double(i) / pieces), q = a + (b - a) * (double(i + 1) / pieces);
            int alpha = 150;
            // The fade is taken at the middle of the piece, so one piece has one alpha: 75 at 25 m
            // from the plane origin, 0 from 50 m on.
            if (fade) alpha = int(150.0 * std::max(1.0 - glm::length((p + q) * 0.5 - origin) / 50.0, 0.0));
            if (alpha <= 0) continue;
            out.push_back({p, q, IM_COL32(70, 140, 230, alpha), width});
        }
    };
    int step = 0;
    // `t` is summed up step by step, so rounding can carry it slightly past e; the 0.0001 keeps
    // the last line in that case. `step` holds the loop to the same cap that the piece budget was
    // worked out with.
    for (double t = -e; t <= e + 0.0001 && step < kMaxLines; t += s, ++step) {
        add(origin + x * t - y * e, origin + x * t + y * e);
        add(origin + y * t - x * e, origin + y * t + x * e);
    }
    return out;
}

glm::dvec3 draggedOrigin(PlaneHandles& h, const glm::dvec3& axis, double t)
{
    // The first call of a drag only records where along the axis the cursor took hold, and so
    // returns `start` unchanged. Without this the plane would jump to the cursor. If the first t
    // is 0.4 and a later one 1.1, the origin moves 0.7 along the axis.
    if (!h.t0Set) {
        h.t0 = t;
        h.t0Set = true;
    }
    return h.start + axis * (t - h.t0);
}

bool WorkPlaneTools::workPlaneFromLines(std::string* message)
{
    auto say = [&](const char* text) {
        if (message) *message = text;
    };
    const glm::dvec3 origin = cloudOrigin();
    std::vector<glm::vec3> samples;
    {
        // The order is editMutex, then stateMutex; code that takes both must keep one order, or
        // two threads can wait for each other. Both are released before the fit.
        std::lock_guard editLock(app_.shared.editMutex);
        std::lock_guard stateLock(app_.shared.stateMutex);
        for (std::int32_t i : app_.shared.selectedLines) {
            // The selection holds indices, so one that no longer matches a line is passed over.
            if (i < 0 || std::size_t(i) >= app_.shared.lines.size()) continue;
            const LineRecord& l = app_.shared.lines[std::size_t(i)];
            // Six points a line, at 0, 0.2 ... 1 of its length. The cloud origin is taken off in
            // double before the narrowing to float, which keeps the precision that large world
            // coordinates would lose.
            for (int k = 0; k <= 5; ++k) samples.push_back(glm::vec3(l.a + (l.b - l.a) * (0.2 * k) - origin));
        }
    }
    // One line gives 6 samples and two give 12, so this asks for at least two usable lines.
    if (samples.size() <= 7) {
        say("Select at least 2 lines to define a plane.");
        return false;
    }
    glm::vec3 centroid, normal;
    if (!fitPlane(samples, centroid, normal)) {
        say("Selected lines are collinear -- can't define a plane.");
        return false;
    }
    // The fitted plane is a saved plane of its own, not a change of the one active before.
    app_.shared.newSavedPlaneRequested.store(1);
    setWorkPlane(app_.shared, centroid, normal, false);
    say("Work plane set from the selected lines.");
    return true;
}

glm::dvec3 WorkPlaneTools::cloudOrigin() const
{
    // Without a cloud the offset is zero, and relative and world positions are then the same.
    const LoadedOctree* c = app_.cloudList.current.get();
    return c ? glm::dvec3(c->cloudMin[0], c->cloudMin[1], c->cloudMin[2]) : glm::dvec3(0.0);
}

WorkPlaneTools::WorkPlaneTools(App& owner) : app_(owner) {}

bool WorkPlaneTools::toScreen(const glm::dvec3& relative, glm::vec2& screen) const
{
    const glm::vec3 r = worldToRender(app_.view.frame, app_.cloudList.current.get(), relative + cloudOrigin());
    return renderToScreen(app_.view.frame, app_.view.targets().width, app_.view.targets().height, r, screen.x, screen.y);
}

void WorkPlaneTools::armMatch(int kind, const glm::dvec3& world)
{
    // Any drag under way ends here without a commit, because runInput serves the armed sphere
    // first and would not reach the drag's release.
    handles.axis = -1;
    // The kind is held to 0..2 because matchAtSphere uses it as an array index. The start radius
    // lasts until runSphere first gets a ray through the cursor.
    sphere = {true, std::clamp(kind, 0, 2), world, kMatchStartRadius};
}

void WorkPlaneTools::movePlaneHere(const glm::dvec3& world)
{
    // Nothing happens, and no status is given, when the plane is off or locked.
    if (!app_.shared.workPlaneOn.load() || activePlaneLocked(app_.shared)) return;
    glm::vec3 normal;
    {
        std::lock_guard lock(app_.shared.workPlaneMutex);
        // The plane keeps its direction and only its position changes, so the present normal is
        // copied to be handed back with the new point.
        normal = {app_.shared.workPlaneNormal[0], app_.shared.workPlaneNormal[1], app_.shared.workPlaneNormal[2]};
    }
    setWorkPlane(app_.shared, glm::vec3(world - cloudOrigin()), normal, true);
    app_.shared.setStatus("Work plane moved here");
}

void WorkPlaneTools::stop()
{
    sphere.armed = false;
    // A full reset also hides the handles, unlike the end of a drag, which clears only the axis
    // and leaves them shown.
    handles = PlaneHandles{};
}

bool WorkPlaneTools::runInput(const ImVec2& imageMin, bool hovered, bool otherToolBusy)
{
    // From here on the mouse is in pixels of the view image, the same space that gizmoPoint and
    // screenRay work in.
    const glm::vec2 mouse(ImGui::GetMousePos().x - imageMin.x, ImGui::GetMousePos().y - imageMin.y);
    if (sphere.armed) return runSphere(mouse, hovered);
    // Another tool's work stops a new press on the handles, but a drag already begun runs on so
    // that its release is still seen and committed.
    if (otherToolBusy && handles.axis < 0) return false;
    return runHandles(mouse, hovered);
}

// One frame of the armed sphere. It takes the mouse for as long as the sphere is armed, even with
// the cursor outside the view, and gives it up only when the cloud is gone.
bool WorkPlaneTools::runSphere(const glm::vec2& mouse, bool hovered)
{
    if (!app_.cloudList.current) {
        sphere.armed = false;
        return false;
    }
    ViewRay ray;
    if (screenRay(app_.view.frame, app_.view.targets().width, app_.view.targets().height, mouse.x, mouse.y, ray)) {
        const glm::vec3 c = worldToRender(app_.view.frame, app_.cloudList.current.get(), sphere.centre);
        // The length of the cross product is the distance from the centre to the cursor's ray,
        // given a direction of unit length. A ray 0.8 away gives radius 0.8; one through the
        // centre gives the 0.05 minimum. Without a ray the last radius stays.
        sphere.radius = matchRadiusFor(glm::length(glm::cross(c - ray.origin, ray.direction)));
    }
    // Escape is read before the hover test, so it cancels wherever the cursor is, while the clicks
    // below count only over the view.
    if (ui::isKeyPressed(ui::Key::Escape)) {
        sphere.armed = false;
        return true;
    }
    if (!hovered) return true;
    if (ImGui::IsMouseClicked(ImGuiMouseButton_Right)) {
        sphere.armed = false;
        app_.viewTools.gizmoTookRightClick = true;  // its release opens no menu
        return true;
    }
    if (ImGui::IsMouseClicked(ImGuiMouseButton_Left)) {
        matchAtSphere();
        sphere.armed = false;
    }
    return true;
}

// Fits a plane to the cloud points in the sphere and reports the outcome in the status. The
// current cloud must exist, as it is dereferenced at once; runSphere has checked that in the same
// frame.
void WorkPlaneTools::matchAtSphere()
{
    const LoadedOctree& cloud = *app_.cloudList.current;
    const glm::vec3 centre(sphere.centre - cloudOrigin());
    // The camera's viewing direction in the cloud's own axes, for a plumb plane over level ground.
    const int w = app_.view.targets().width, h = app_.view.targets().height;
    // Stands in for the viewing direction if the ray through the middle of the view cannot be
    // made. Otherwise two points on that ray are mapped to world and subtracted, which cancels any
    // shift between the spaces and leaves a direction.
    glm::vec3 viewDirection(0, 1, 0);
    ViewRay middle;
    if (screenRay(app_.view.frame, w, h, float(w) * 0.5f, float(h) * 0.5f, middle))
        viewDirection = glm::vec3(renderToWorld(app_.view.frame, &cloud, middle.origin + middle.direction) -
                                  renderToWorld(app_.view.frame, &cloud, middle.origin));
    app_.shared.newSavedPlaneRequested.store(1);  // a matched plane is a saved plane of its own
    if (!workPlaneFromPointsAround(app_.shared, cloud, centre, sphere.radius, sphere.kind,
                                   app_.view.pointClip(app_.shared, cloud), viewDirection)) {
        // The request was raised before the fit, so a fit that fails has to take it back; left
        // set, it would stay pending with no matched plane to go with it.
        app_.shared.newSavedPlaneRequested.store(0);
        app_.shared.setStatus("No work plane: too few cloud points inside the sphere (move the mouse out to grow it)");
        return;
    }
    static const char* const kWhat[3] = {"Work plane", "Horizontal work plane", "Vertical work plane"};
    app_.shared.setStatus(std::string(kWhat[sphere.kind]) + " matched to the points in the sphere");
}

// The lock is tested first, so for a locked plane `origin` and `axes` are left as they were.
bool WorkPlaneTools::editablePlane(glm::dvec3& origin, std::array<glm::dvec3, 3>& axes) const
{
    return !activePlaneLocked(app_.shared) && activePlane(origin, axes);
}

bool WorkPlaneTools::activePlane(glm::dvec3& origin, std::array<glm::dvec3, 3>& axes) const
{
    if (!app_.cloudList.current || !app_.shared.workPlaneOn.load()) return false;
    glm::dvec3 normal;
    double heading;
    {
        // Origin, normal and heading are read under one lock so that they belong to the same state
        // of the plane; the frame is worked out after it is released.
        std::lock_guard lock(app_.shared.workPlaneMutex);
        origin = {app_.shared.workPlaneOrigin[0], app_.shared.workPlaneOrigin[1], app_.shared.workPlaneOrigin[2]};
        normal = {app_.shared.workPlaneNormal[0], app_.shared.workPlaneNormal[1], app_.shared.workPlaneNormal[2]};
        heading = app_.shared.workPlaneRoll;
    }
    const std::array<double, 16> f = planeFrameFromNormal(origin, normal, heading);
    // The frame is 16 numbers in groups of four, and an axis is the first three of its group: axis
    // 1 is f[4], f[5], f[6]. The fourth number of each group is skipped.
    for (int a = 0; a < 3; ++a) axes[std::size_t(a)] = {f[std::size_t(a * 4)], f[std::size_t(a * 4 + 1)], f[std::size_t(a * 4 + 2)]};
    return true;
}

// Projects a plane-relative point to view pixels. A point beside the image still succeeds, with
// coordinates outside it, so an arrow may run off the edge; only points at or behind the eye fail.
bool WorkPlaneTools::gizmoPoint(const glm::dvec3& relative, glm::vec2& screen) const
{
    const glm::vec3 r = worldToRender(app_.view.frame, app_.cloudList.current.get(), relative + cloudOrigin());
    const glm::vec4 clip = app_.view.frame.viewProjection * glm::vec4(r, 1.0f);
    // Written as a negated `>` so that a NaN w is refused too.
    if (!(clip.w > 1e-5f)) return false;  // behind the camera
    // Clip coordinates -1..1 become 0..width: in a view 800 px wide, x / w = 0.5 lands at 600.
    screen = {(clip.x / clip.w * 0.5f + 0.5f) * float(app_.view.targets().width),
              (clip.y / clip.w * 0.5f + 0.5f) * float(app_.view.targets().height)};
    return std::isfinite(screen.x) && std::isfinite(screen.y);
}

// Gives runHandles and drawPlaneGizmo the same points, so what a press picks is what is drawn. On
// false the outputs may be partly written and must not be used.
bool WorkPlaneTools::workPlaneGizmoScreen(glm::vec2& origin, std::array<glm::vec2, 3>& tips) const
{
    glm::dvec3 o;
    std::array<glm::dvec3, 3> axes;
    if (!activePlane(o, axes) || !gizmoPoint(o, origin)) return false;
    // At an orbit distance of 10 the in-plane handles are 1.3 long and the normal's is 1.04.
    const double length = planeHandleSize(app_.view.camera.orbitDistance);
    for (int a = 0; a < 3; ++a)
        if (!gizmoPoint(o + axes[std::size_t(a)] * (a == 2 ? 0.8 * length : length), tips[std::size_t(a)])) return false;
    return true;
}

// One frame of the handles: it ends, continues or starts a drag, in that order of tests. True
// means the mouse was used.
bool WorkPlaneTools::runHandles(const glm::vec2& mouse, bool hovered)
{
    glm::dvec3 origin;
    std::array<glm::dvec3, 3> axes;
    if (!editablePlane(origin, axes)) {
        // A plane switched off or locked, or a cloud closed, in the middle of a drag drops the
        // drag without a commit.
        handles.axis = -1;
        return false;
    }
    if (handles.axis >= 0) {
        // Tested before hover, so letting go outside the view still ends the drag.
        if (!ImGui::IsMouseDown(ImGuiMouseButton_Left)) {
            // The release commits the plane where the drag left it.
            glm::vec3 o, n;
            {
                std::lock_guard lock(app_.shared.workPlaneMutex);
                o = {app_.shared.workPlaneOrigin[0], app_.shared.workPlaneOrigin[1], app_.shared.workPlaneOrigin[2]};
                n = {app_.shared.workPlaneNormal[0], app_.shared.workPlaneNormal[1], app_.shared.workPlaneNormal[2]};
            }
            setWorkPlane(app_.shared, o, n, true);
            handles.axis = -1;
            return true;
        }
        ViewRay ray;
        if (!screenRay(app_.view.frame, app_.view.targets().width, app_.view.targets().height, mouse.x, mouse.y, ray))
            return true;
        const glm::dvec3 axis = axes[std::size_t(handles.axis)];
        // The axis line is laid through the drag's start, not the plane's present origin. It stays
        // put while the plane moves, so the plane's own motion does not feed back into t.
        const glm::vec3 s = worldToRender(app_.view.frame, app_.cloudList.current.get(), handles.start + cloudOrigin());
        const glm::vec3 e = worldToRender(app_.view.frame, app_.cloudList.current.get(), handles.start + axis + cloudOrigin());
        glm::vec3 onRay, onAxis;
        closestPointsOfLines(ray.origin, ray.direction, s, e - s, onRay, onAxis);
        // t counts in lengths of the axis, since e - s is one axis long in render space; it can
        // therefore be applied to the cloud-relative axis whatever the render scale. The 1e-12
        // guards against a zero length.
        const double t = double(glm::dot(onAxis - s, e - s) / std::max(glm::dot(e - s, e - s), 1e-12f));
        const glm::dvec3 moved = draggedOrigin(handles, axis, t);
        // One test covers all three, because a NaN or infinite part spoils the sum. The plane then
        // stays where the last good frame put it.
        if (std::isfinite(moved.x + moved.y + moved.z)) {
            std::lock_guard lock(app_.shared.workPlaneMutex);
            // Only the origin is written during the drag, so the plane follows the cursor;
            // setWorkPlane runs once, on release.
            app_.shared.workPlaneOrigin = {float(moved.x), float(moved.y), float(moved.z)};
        }
        return true;
    }
    if (!hovered || !ImGui::IsMouseClicked(ImGuiMouseButton_Left)) return false;
    glm::vec2 o;
    std::array<glm::vec2, 3> ends;
    if (!workPlaneGizmoScreen(o, ends)) return false;  // behind the camera: nothing to grab
    const HandlePress press = pressOnHandles(o, ends, handles.shown, mouse);
    if (press.toggle) handles.shown = !handles.shown;
    if (press.axis >= 0) {
        handles.axis = press.axis;
        handles.start = origin;
        // Makes the next frame's draggedOrigin record a fresh grip point; an old t0 would make the
        // plane jump.
        handles.t0Set = false;
    }
    return press.consumed();
}

void WorkPlaneTools::drawOverlay(ImDrawList* list, const ImVec2& imageMin)
{
    const ImVec2 v = imageMin;
    if (sphere.armed && app_.cloudList.current) {
        // A ring facing the eye: in the plane through the centre across the line of sight.
        const glm::vec3 c = worldToRender(app_.view.frame, app_.cloudList.current.get(), sphere.centre);
        const glm::vec3 eye = app_.view.frame.eye;
        glm::vec3 look = c - eye;
        // With the eye at the centre there is no direction to normalise, so a fixed one is used.
        if (glm::length(look) < 1e-6f) look = {0, 0, -1};
        look = glm::normalize(look);
        // The helper must not be parallel to `look`, or the cross product is zero. Looking
        // straight down, look.y is -1 and the x axis is used instead.
        const glm::vec3 helper = std::fabs(look.y) < 0.9f ? glm::vec3(0, 1, 0) : glm::vec3(1, 0, 0);
        const glm::vec3 u = glm::normalize(glm::cross(look, helper)), w = glm::cross(look, u);
        const int width = app_.view.targets().width, height = app_.view.targets().height;
        std::array<ImVec2, 49> ring;
        int count = 0;
        // 49 points for 48 steps: the last repeats the first, which closes the ring, as the
        // polyline is drawn open. Points that do not project are left out, hence the separate
        // `count`.
        for (int i = 0; i <= 48; ++i) {
            const float a = float(i) / 48.0f * 6.2831853f;
            const glm::vec3 p = c + sphere.radius * (std::cos(a) * u + std::sin(a) * w);
            float x, y;
            if (renderToScreen(app_.view.frame, width, height, p, x, y)) ring[std::size_t(count++)] = ImVec2(v.x + x, v.y + y);
        }
        if (count > 2) list->AddPolyline(ring.data(), count, IM_COL32(120, 220, 255, 230), 0, 1.5f);
        char text[160];
        // The format goes through lengthText() before it is filled in, and must keep its %s and
        // %.2f in the order of the arguments.
        std::snprintf(text, sizeof text,
                      app_.shared.lengthText()("MATCH %s  r %.2f m  click: fit the plane to the points inside   Esc: cancel")
                          .c_str(),
                      sphere.kind == kMatchLevel ? "HORIZONTAL" : sphere.kind == kMatchPlumb ? "VERTICAL" : "PLANE",
                      double(sphere.radius));
        drawPromptLine(list, ImVec2(v.x + 8, v.y + 34), text, IM_COL32(120, 220, 255, 235));
        return;
    }
    drawPlaneGizmo(list, imageMin);
}

void WorkPlaneTools::drawPlaneGizmo(ImDrawList* list, const ImVec2& v)
{
    glm::dvec3 origin;
    std::array<glm::dvec3, 3> axes;
    glm::vec2 o;
    std::array<glm::vec2, 3> ends;
    // A locked plane is drawn as any other; only its handles do not answer.
    if (!activePlane(origin, axes)) return;
    // Kept as a flag, not an early return: with the origin or a tip behind the camera the grid and
    // frame are still drawn, clipped, and only the arrows and the drag's guide and text are left
    // out.
    const bool handlesOnScreen = workPlaneGizmoScreen(o, ends);
    const bool shown = handles.shown && !activePlaneLocked(app_.shared);
    const glm::vec2 size(float(app_.view.targets().width), float(app_.view.targets().height));
    const double h = planeHandleSize(app_.view.camera.orbitDistance);
    const float w = std::clamp(app_.shared.spec2dPlaneGizmoThick.load(), 1.0f, 8.0f);
    std::vector<PlaneFrameLine> lines;
    if (app_.shared.showPlaneGrid2D.load())
        lines = workPlaneGrid(origin, axes[0], axes[1], app_.shared.planeGridSpacing.load(), app_.shared.planeGridSize.load(),
                              app_.shared.planeGridThick.load(), app_.shared.planeGridFade.load() != 0);
    // Added after the grid so that the frame is drawn over it.
    for (PlaneFrameLine& line : workPlaneFrame(origin, axes[0], axes[1], h, w, shown)) lines.push_back(line);
    for (const PlaneFrameLine& line : lines) {
        Segment2d piece;
        const glm::vec3 a = worldToRender(app_.view.frame, app_.cloudList.current.get(), line.a + cloudOrigin());
        const glm::vec3 b = worldToRender(app_.view.frame, app_.cloudList.current.get(), line.b + cloudOrigin());
        if (clippedSegment(app_.view.frame.viewProjection, size, a, b, piece))
            list->AddLine(ImVec2(v.x + piece[0].x, v.y + piece[0].y), ImVec2(v.x + piece[1].x, v.y + piece[1].y),
                          line.colour, line.width);
    }
    if (!handlesOnScreen) return;
    // The axes as arrows, the dragged one thickest; their tips are the handles a press picks.
    const ImVec2 at(v.x + o.x, v.y + o.y);
    for (int a = 0; a < 3; ++a) {
        const ImVec2 tip(v.x + ends[std::size_t(a)].x, v.y + ends[std::size_t(a)].y);
        const glm::vec2 d(tip.x - at.x, tip.y - at.y);
        const float length = glm::length(d);
        if (length < 1.0f) continue;  // seen end-on
        const glm::vec2 u = d / length, n(-u.y, u.x);
        // With w = 2 the dragged axis is 4.4 px wide, the others 2.6 px while the handles are
        // shown and 2 px while they are not.
        const float width = handles.axis == a ? 2.2f * w : shown ? 1.3f * w : w;
        // The head is no longer than the arrow, so on a short one its base does not fall behind
        // the origin.
        const float head = std::min(9.0f, length);
        const ImVec2 base(tip.x - u.x * head, tip.y - u.y * head);
        list->AddLine(at, base, kAxisColours[a], width);
        list->AddTriangleFilled(tip, ImVec2(base.x + n.x * 4.5f, base.y + n.y * 4.5f),
                                ImVec2(base.x - n.x * 4.5f, base.y - n.y * 4.5f), kAxisColours[a]);
        const char letter[2] = {kAxisLetters[a], 0};
        list->AddText(ImVec2(tip.x + u.x * 8.0f - 3.0f, tip.y + u.y * 8.0f - 7.0f), kAxisColours[a], letter);
    }
    list->AddCircleFilled(at, shown ? 6.5f : 5.0f, shown ? IM_COL32(255, 165, 40, 255) : IM_COL32(140, 225, 255, 255));
    list->AddCircle(at, 9.0f, shown ? IM_COL32(255, 220, 170, 235) : IM_COL32(20, 50, 65, 200), 0, 2.0f);
    if (handles.axis < 0) return;
    // The drag: a guide through the start along the axis, and how far the plane moved along it.
    const glm::dvec3 axis = axes[std::size_t(handles.axis)];
    // The guide runs three orbit distances each way, 30 at a distance of 10, and never less than
    // 2.
    const double reach = std::max(3.0 * double(app_.view.camera.orbitDistance), 2.0);
    Segment2d guide;
    const glm::vec3 ga = worldToRender(app_.view.frame, app_.cloudList.current.get(), handles.start - axis * reach + cloudOrigin());
    const glm::vec3 gb = worldToRender(app_.view.frame, app_.cloudList.current.get(), handles.start + axis * reach + cloudOrigin());
    if (clippedSegment(app_.view.frame.viewProjection, size, ga, gb, guide))
        list->AddLine(ImVec2(v.x + guide[0].x, v.y + guide[0].y), ImVec2(v.x + guide[1].x, v.y + guide[1].y),
                      kAxisColours[handles.axis], 1.5f);
    char text[96];
    // `origin` was read from the shared plane this frame, so the signed number is the distance the
    // drag has moved it so far along the axis.
    std::snprintf(text, sizeof text, app_.shared.lengthText()("PLANE DRAG %c  %+.2f m   release: set").c_str(), "XYZ"[handles.axis],
                  glm::dot(origin - handles.start, axis));
    drawPromptLine(list, ImVec2(v.x + 8, v.y + 34), text, kAxisColours[handles.axis]);
}

}  // namespace zelt
