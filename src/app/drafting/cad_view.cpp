#include "app/drafting/cad_view.h"
#include <imgui.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <mutex>

#include <glm/geometric.hpp>
#include <glm/gtc/matrix_transform.hpp>
#include <glm/matrix.hpp>

#include "cad/cad_context.h"
#include "cad/cad_curve_queries.h"
#include "cad/projected_cad_view_pixels.h"
#include "core/checksum.h"
#include "render/section_slab.h"
#include "scene/drawing.h"
#include "scene/geometry.h"
#include "scene/vr_shared.h"
#include "ui/cad_console_panels.h"

namespace zelt {

void AppCadView::setCamera(const CameraFrame& frame, int width, int height, const double* cloudOrigin,
                           const glm::vec3& orbitCentreRender)
{
    const glm::dvec3 origin = cloudOrigin ? glm::dvec3(cloudOrigin[0], cloudOrigin[1], cloudOrigin[2]) : glm::dvec3(0.0);
    // World to cloud-relative (a shift, in doubles), then the cloud's base into render space, then the camera.
    const glm::dmat4 base(frame.base);
    const glm::dmat4 relative = glm::translate(glm::dmat4(1.0), -origin);
    worldToClip_ = glm::dmat4(frame.viewProjection) * base * relative;
    clipToWorld_ = glm::inverse(worldToClip_);
    cloudOrigin_ = origin;
    const glm::dmat4 renderToWorld = glm::inverse(base * relative);
    eye_ = glm::dvec3(renderToWorld * glm::dvec4(glm::dvec3(frame.eye), 1.0));
    orbitCentre_ = glm::dvec3(renderToWorld * glm::dvec4(glm::dvec3(orbitCentreRender), 1.0));
    orthographic_ = frame.orthographic;
    width_ = std::max(1, width);
    height_ = std::max(1, height);
    valid_ = std::isfinite(clipToWorld_[3][3]) && std::isfinite(eye_.x);
}

std::uint64_t AppCadView::projectionStamp() const
{
    if (!valid_) return 0;
    std::uint64_t h = fnv1a64(&worldToClip_, sizeof worldToClip_);
    h = fnv1a64(&eye_, sizeof eye_, h);
    const double frame[3] = {width_, height_, orthographic_ ? 1.0 : 0.0};
    h = fnv1a64(frame, sizeof frame, h);
    return h == 0 ? 1 : h;
}

std::function<bool(const glm::dvec3&, const glm::dvec3&)> AppCadView::sectionKeeps() const
{
    if (!clipSlabs) return {};
    std::vector<ClipSlab> slabs = clipSlabs();
    if (slabs.empty()) return {};
    return [slabs = std::move(slabs), origin = cloudOrigin_](const glm::dvec3& a, const glm::dvec3& b) {
        std::vector<std::pair<float, float>> parts;
        clipSegmentToSlabs(slabs, glm::vec3(a - origin), glm::vec3(b - origin), parts);
        return !parts.empty();
    };
}

bool AppCadView::selectionCommand(int kind)
{
    // Delete has a refusal of its own, and clearing the selection always goes.
    if (kind != 0 && kind != 5 && selectionGuard && selectionGuard()) return false;
    return ProjectedCadView::selectionCommand(kind);
}

bool AppCadView::drawingToolActive() const
{
    return (drawTool && drawTool->drawModeOn) || (transformRunning && transformRunning());
}

void AppCadView::stopDrawingTool()
{
    if (!drawTool) return;
    drawTool->cancelTool();
    drawTool->drawModeOn = false;
}

bool AppCadView::worldToScreen(const glm::dvec3& world, ScreenPoint& screen) const
{
    if (!valid_) return false;
    const glm::dvec4 c = worldToClip_ * glm::dvec4(world, 1.0);
    if (!(c.w > 1e-5)) return false;  // behind or at the eye (and not a number)
    screen = ScreenPoint(float((c.x / c.w * 0.5 + 0.5) * width_), float((c.y / c.w * 0.5 + 0.5) * height_));
    return std::isfinite(screen.x) && std::isfinite(screen.y);
}

bool AppCadView::worldToScreenDepth(const glm::dvec3& world, glm::dvec3& out) const
{
    if (!valid_) return false;
    const glm::dvec4 c = worldToClip_ * glm::dvec4(world, 1.0);
    if (!(c.w > 1e-5)) return false;
    out = glm::dvec3((c.x / c.w * 0.5 + 0.5) * width_, (c.y / c.w * 0.5 + 0.5) * height_, c.z / c.w);
    return std::isfinite(out.x) && std::isfinite(out.y) && std::isfinite(out.z);
}

bool AppCadView::segmentToScreen(const glm::dvec3& a, const glm::dvec3& b, ScreenPoint& sa, ScreenPoint& sb) const
{
    if (!valid_) return false;
    glm::dvec4 ca = worldToClip_ * glm::dvec4(a, 1.0), cb = worldToClip_ * glm::dvec4(b, 1.0);
    // Depth 0 is the near plane; what lies before it is cut off.
    if (!(ca.z >= 0) && !(cb.z >= 0)) return false;
    if (!(ca.z >= 0)) ca = ca + (cb - ca) * (ca.z / (ca.z - cb.z));
    else if (!(cb.z >= 0)) cb = cb + (ca - cb) * (cb.z / (cb.z - ca.z));
    auto toScreen = [&](const glm::dvec4& c, ScreenPoint& s) {
        if (!(c.w > 1e-5)) return false;
        s = ScreenPoint(float((c.x / c.w * 0.5 + 0.5) * width_), float((c.y / c.w * 0.5 + 0.5) * height_));
        return std::isfinite(s.x) && std::isfinite(s.y);
    };
    return toScreen(ca, sa) && toScreen(cb, sb);
}

bool AppCadView::boxToScreen(const glm::dvec3& lo, const glm::dvec3& hi, double (&rect)[4]) const
{
    if (!valid_) return false;
    // What projects is the part of the box in front of the eye (w above the bound worldToScreen keeps): a convex
    // piece whose corners are the box's corners there and the crossings of its edges with that bound.
    constexpr double kFront = 1e-5;
    glm::dvec4 c[8];
    for (int i = 0; i < 8; ++i)
        c[i] = worldToClip_ * glm::dvec4(i & 1 ? hi.x : lo.x, i & 2 ? hi.y : lo.y, i & 4 ? hi.z : lo.z, 1.0);
    constexpr double inf = std::numeric_limits<double>::infinity();
    rect[0] = rect[1] = inf;
    rect[2] = rect[3] = -inf;
    bool any = false, finite = true;
    auto take = [&](const glm::dvec4& p) {
        const double x = (p.x / p.w * 0.5 + 0.5) * width_, y = (p.y / p.w * 0.5 + 0.5) * height_;
        finite = finite && std::isfinite(x) && std::isfinite(y);
        rect[0] = std::min(rect[0], x), rect[2] = std::max(rect[2], x);
        rect[1] = std::min(rect[1], y), rect[3] = std::max(rect[3], y);
        any = true;
    };
    for (int i = 0; i < 8; ++i) {
        const bool front = c[i].w > kFront;
        if (front) take(c[i]);
        for (int side = 1; side < 8; side <<= 1)
            if (!(i & side) && front != (c[i | side].w > kFront)) {
                const glm::dvec4& d = c[i | side];
                take(c[i] + (d - c[i]) * ((kFront - c[i].w) / (d.w - c[i].w)));
            }
    }
    if (!finite) {
        rect[0] = rect[1] = -inf;
        rect[2] = rect[3] = inf;
        return true;
    }
    return any;
}

bool AppCadView::screenRay(const ScreenPoint& screen, glm::dvec3& origin, glm::dvec3& direction) const
{
    if (!valid_) return false;
    const double x = screen.x / width_ * 2.0 - 1.0, y = screen.y / height_ * 2.0 - 1.0;
    const glm::dvec4 n = clipToWorld_ * glm::dvec4(x, y, 0.0, 1.0), f = clipToWorld_ * glm::dvec4(x, y, 1.0, 1.0);
    if (n.w == 0 || f.w == 0) return false;
    const glm::dvec3 nearPoint = glm::dvec3(n) / n.w, farPoint = glm::dvec3(f) / f.w;
    const glm::dvec3 d = farPoint - nearPoint;
    const double length = glm::length(d);
    if (!(length > 0) || !std::isfinite(length)) return false;
    direction = d / length;
    // A perspective ray leaves the eye; an orthographic one the eye's plane (its near plane lies behind the eye).
    origin = orthographic_ ? nearPoint + glm::dot(eye_ - nearPoint, direction) * direction : eye_;
    return true;
}

bool AppCadView::snapCursor(const ScreenPoint& screen, glm::dvec3& world, int& snapKind)
{
    if (!valid_ || !snaps) return false;
    // In a running command every snap found may be acquired for tracking.
    const bool trackingContext = drafting && drafting->running;
    const double now = clock ? clock() : (ImGui::GetCurrentContext() ? ImGui::GetTime() : 0.0);
    auto found = [&] {
        if (trackingContext)
            tracking.acquire(snapKind, world, now, drafting->otrackOn || snaps->on[kSnapExtension]);
        return true;
    };
    if (trackingContext && snaps->on[kSnapParallel]) trackParallelReference(screen, now);
    // The drawing's ends, centres and nodes, the surfaces' vertices, the drawing's other exact targets, the
    // guides, then a line's body.
    SnapFlags ends{}, exact = snaps->on, body{};
    for (SnapTarget t : {kSnapEnd, kSnapCentre, kSnapNode}) {
        ends[std::size_t(t)] = snaps->on[std::size_t(t)];
        exact[std::size_t(t)] = false;
    }
    exact[kSnapOnLine] = false;
    body[kSnapOnLine] = snaps->on[kSnapOnLine];
    auto any = [](const SnapFlags& f) { return std::find(f.begin(), f.end(), true) != f.end(); };
    if (any(ends) && snapToDrawing(screen, ends, aperture, world, snapKind)) return found();
    if (snaps->on[kSnapSurface] && snapSurfacePoint(screen, world, snapKind)) return found();
    if (any(exact) && snapToDrawing(screen, exact, aperture, world, snapKind)) return found();
    if (snaps->on[kSnapGuide] && snapGuides(screen, world, snapKind)) return found();
    if (body[kSnapOnLine] && snapToDrawing(screen, body, aperture, world, snapKind)) return found();
    if (trackingContext && snapTracking(screen, world, snapKind)) return found();
    // Only the plane or the cloud under the cursor: an acquisition under way is abandoned.
    tracking.endHover();
    if (snaps->on[kSnapPlane] && snapToWorkPlane(screen, snaps->on[kSnapGrid], world, snapKind)) return found();
    if (snaps->on[kSnapCloud] && cloudPoint && cloudPoint(screen, world)) {
        snapKind = kSnapKindCloud;
        return found();
    }
    return false;
}

bool AppCadView::snapTracking(const ScreenPoint& screen, glm::dvec3& world, int& snapKind)
{
    tracking.guides.clear();
    if (!drafting) return false;
    const glm::dvec3* base = trackingBaseValid ? &trackingBase : nullptr;
    const bool polar = drafting->polarOn && base && !drafting->orthoOn;
    const bool tracked = drafting->otrackOn && !tracking.trackedPoints.empty();
    const bool extension = snaps && snaps->on[kSnapExtension] && !tracking.trackedPoints.empty();
    const bool parallel = snaps && snaps->on[kSnapParallel] && base && parallelRef.entity != 0;
    if (!polar && !tracked && !extension && !parallel) return false;
    CadCtx ctx;
    ctx.shared = &shared_;
    const glm::dvec3 n = ctx.planeNormal();
    const glm::dvec3 u = perpendicularUnit(n), v = glm::cross(n, u);
    const glm::dvec3 through = base ? *base : tracking.trackedPoints.back();
    glm::dvec3 origin, direction;
    if (!screenRay(screen, origin, direction)) return false;
    const double along = glm::dot(direction, n);
    if (std::fabs(along) < 1e-9) return false;
    const double t = glm::dot(through - origin, n) / along;
    if (!(t > 0)) return false;
    const glm::dvec3 hit = origin + t * direction;

    std::vector<TrackRay> rays = trackingRays(base, tracking.trackedPoints,
                                              polarAngles(drafting->polarInc, drafting->polarExtra), polar, tracked,
                                              drafting->otrackAllPolar, u, v);
    if (extension) {
        // A tracked end of a straight line extends that line beyond it.
        std::lock_guard lock(shared_.stateMutex);
        const draw::Drawing& d = shared_.drawing;
        for (const draw::Entity& e : d.entities) {
            if (e.k != draw::KindLine || e.pts.size() != 2 || !d.isEntityShown(e)) continue;
            const draw::DrawPoint* first = d.findPoint(e.pts[0]);
            const draw::DrawPoint* second = d.findPoint(e.pts[1]);
            if (!first || !second || glm::length(second->p - first->p) < 1e-12) continue;
            const glm::dvec3 along = glm::normalize(second->p - first->p);
            for (const glm::dvec3& p : tracking.trackedPoints) {
                if (glm::length(p - second->p) <= 1e-9) rays.push_back({p, along, kSnapKindExtension});
                else if (glm::length(p - first->p) <= 1e-9) rays.push_back({p, -along, kSnapKindExtension});
            }
        }
    }
    auto pixelsFrom = [&](const glm::dvec3& p) {
        ScreenPoint s{};
        return worldToScreen(p, s) ? pixelDistance(s, screen) : 1e9;
    };
    if (parallel) {
        // Through the base point, both ways along the reference line seen in the drawing plane.
        glm::dvec3 d = parallelRef.direction - glm::dot(parallelRef.direction, n) * n;
        if (glm::length(d) > 1e-9) {
            d = glm::normalize(d);
            rays.push_back({*base, d, kSnapKindParallel});
            rays.push_back({*base, -d, kSnapKindParallel});
        }
    }
    // Crossings of two rays in the plane, within 1.3 apertures.
    NearestSnap crossing(aperture * 1.3);
    std::vector<TrackGuide> crossingGuides;
    for (std::size_t i = 0; i < rays.size(); ++i)
        for (std::size_t j = i + 1; j < rays.size(); ++j) {
            const TrackRay& a = rays[i];
            const TrackRay& b = rays[j];
            if (a.kind == b.kind && glm::length(a.origin - b.origin) <= 1e-9) continue;
            // a.o + s a.d = b.o + r b.d, solved in the plane's (u, v) coordinates.
            const glm::dvec3 w = b.origin - a.origin;
            const double ax = glm::dot(a.direction, u), ay = glm::dot(a.direction, v);
            const double bx = glm::dot(b.direction, u), by = glm::dot(b.direction, v);
            const double wx = glm::dot(w, u), wy = glm::dot(w, v);
            const double det = ax * -by - ay * -bx;
            if (std::fabs(det) < 1e-9) continue;
            const double s = (wx * -by - wy * -bx) / det, r = (ax * wy - ay * wx) / det;
            if (!(s > 1e-9) || !(r > 1e-9)) continue;
            const glm::dvec3 p = a.origin + s * a.direction;
            const double d = pixelsFrom(p);
            if (!crossing.nearer(d)) continue;
            crossing.take(d, p, kSnapKindTrack);
            crossingGuides = {{a.origin, p}, {b.origin, p}};
        }
    if (crossing.result(world, snapKind)) {
        tracking.guides = std::move(crossingGuides);
        return true;
    }
    // The foot of the cursor's plane point on the nearest single ray.
    NearestSnap foot(aperture);
    std::vector<TrackGuide> footGuides;
    for (const TrackRay& r : rays) {
        const double s = glm::dot(hit - r.origin, r.direction);
        if (s <= 1e-9) continue;
        const glm::dvec3 p = r.origin + s * r.direction;
        const double d = pixelsFrom(p);
        if (!foot.nearer(d)) continue;
        foot.take(d, p, r.kind);
        footGuides = {{r.origin, p}};
    }
    if (!foot.result(world, snapKind)) return false;
    tracking.guides = std::move(footGuides);
    return true;
}

void AppCadView::trackParallelReference(const ScreenPoint& screen, double now)
{
    double t = 0.0;
    const int line = pickLine(screen, t);
    std::uint32_t candidate = 0;
    glm::dvec3 direction(1.0, 0.0, 0.0);
    if (line >= 0) {
        std::lock_guard lock(shared_.stateMutex);
        const draw::Drawing& d = shared_.drawing;
        if (shared_.lineEntityIds.size() == shared_.lines.size() && std::size_t(line) < shared_.lines.size()) {
            const draw::Entity* e = d.findEntity(shared_.lineEntityIds[std::size_t(line)]);
            const draw::DrawPoint* a = e && e->k == draw::KindLine && e->pts.size() >= 2 ? d.findPoint(e->pts[0]) : nullptr;
            const draw::DrawPoint* b = a ? d.findPoint(e->pts[1]) : nullptr;
            if (b && glm::length(b->p - a->p) > 1e-12) {
                candidate = e->id;
                direction = glm::normalize(b->p - a->p);
            }
        }
    }
    if (candidate != parallelRef.hovered) {
        parallelRef.hovered = candidate;
        parallelRef.since = now;
    } else if (candidate != 0 && candidate != parallelRef.entity && now - parallelRef.since > kTrackHoverSeconds) {
        parallelRef.entity = candidate;
        parallelRef.direction = direction;
    }
}

bool AppCadView::snapGuides(const ScreenPoint& screen, glm::dvec3& world, int& snapKind)
{
    if (!guides || guides->empty()) return false;
    NearestSnap n(aperture);
    auto offer = [&](const glm::dvec3& p, int kind) {
        ScreenPoint s{};
        if (!worldToScreen(p, s)) return;
        const double d = pixelDistance(s, screen);
        if (n.nearer(d)) n.take(d, p, kind);
    };
    // Two pieces meet where their closest points fall within 2.5 pixels of each other on screen.
    auto meet = [&](const glm::dvec3& a0, const glm::dvec3& a1, const glm::dvec3& b0, const glm::dvec3& b1) {
        double s = 0, t = 0;
        draw::closestSegmentParams(a0, a1 - a0, b0, b1 - b0, true, s, t);
        const glm::dvec3 p = a0 + s * (a1 - a0), q = b0 + t * (b1 - b0);
        ScreenPoint sp{}, sq{};
        if (!worldToScreen(p, sp) || !worldToScreen(q, sq)) return;
        if (std::hypot(double(sp.x - sq.x), double(sp.y - sq.y)) <= 2.5) offer((p + q) * 0.5, kSnapKindInt);
    };
    const std::vector<GuideLine>& g = *guides;
    for (std::size_t i = 0; i < g.size(); ++i)
        for (std::size_t j = i + 1; j < g.size(); ++j) meet(g[i].a, g[i].b, g[j].a, g[j].b);
    {
        const std::vector<LayerInfo> layers = shared_.copyLayers();
        std::lock_guard lock(shared_.stateMutex);
        for (const LineRecord& rec : shared_.lines) {
            if (layerHidden(layers, rec.layer)) continue;
            for (const GuideLine& guide : g) meet(rec.a, rec.b, guide.a, guide.b);
        }
    }
    if (n.found) return n.result(world, snapKind);
    glm::dvec3 origin, direction;
    if (!screenRay(screen, origin, direction)) return false;
    for (const GuideLine& guide : g) {
        const glm::dvec3 d = guide.b - guide.a;
        if (glm::dot(d, d) < 1e-12) continue;
        double s = 0, t = 0;
        draw::closestParams(origin, direction, guide.a, d, false, true, s, t);
        offer(guide.a + t * d, kSnapKindGuide);
    }
    return n.result(world, snapKind);
}

bool AppCadView::snapToWorkPlane(const ScreenPoint& screen, bool grid, glm::dvec3& world, int& snapKind) const
{
    // Only a work plane that is switched on catches the cursor: the saved "ORIGIN" plane that start-up makes
    // active lies at height 0, far from a cloud's own heights, and would pull every click down to it.
    if (!shared_.workPlaneOn.load()) return false;
    glm::dvec3 origin, normal;
    {
        std::lock_guard lock(shared_.workPlanesMutex);
        const int active = shared_.activePlane;
        if (active < 0 || std::size_t(active) >= shared_.workPlanes.size()) return false;
        const auto& f = shared_.workPlanes[std::size_t(active)].frame;
        normal = {f[8], f[9], f[10]};
        origin = glm::dvec3(f[12], f[13], f[14]) + cloudOrigin_;  // the frame is cloud-relative
    }
    if (!(glm::length(normal) > 1e-6)) return false;
    normal = glm::normalize(normal);
    glm::dvec3 rayOrigin, direction;
    if (!screenRay(screen, rayOrigin, direction)) return false;
    const double den = glm::dot(normal, direction);
    if (!(std::fabs(den) > 1e-5)) return false;  // the ray runs along the plane
    const double t = glm::dot(normal, origin - rayOrigin) / den;
    if (!(t > 0)) return false;  // the plane lies behind the eye
    glm::dvec3 hit = rayOrigin + t * direction;
    snapKind = kSnapKindPlane;
    if (grid) {
        // Rounded to the grid along two axes in the plane, measured from the plane's origin.
        const double s = std::max(double(shared_.gridSpacing.load()), 0.001);
        const glm::dvec3 helper = std::fabs(normal.z) < 0.9 ? glm::dvec3(0, 0, 1) : glm::dvec3(1, 0, 0);
        const glm::dvec3 u = glm::normalize(glm::cross(helper, normal));
        const glm::dvec3 v = glm::cross(normal, u);
        const glm::dvec3 d = hit - origin;
        const double a = std::round(glm::dot(d, v) / s) * s, b = std::round(glm::dot(d, u) / s) * s;
        hit = origin + b * u + a * v + glm::dot(d, normal) * normal;
        snapKind = kSnapKindGrid;
    }
    if (!std::isfinite(hit.x) || !std::isfinite(hit.y) || !std::isfinite(hit.z)) return false;
    world = hit;
    return true;
}

bool AppCadView::cursorPoint(const ScreenPoint& screen, glm::dvec3& world, int& snapKind)
{
    if (snapCursor(screen, world, snapKind)) return true;
    glm::dvec3 origin, direction;
    if (!screenRay(screen, origin, direction)) return false;
    CadCtx ctx;
    ctx.shared = &shared_;
    const glm::dvec3 normal = ctx.planeNormal();
    const double along = glm::dot(direction, normal);
    if (std::fabs(along) <= 1e-9) return false;
    const double t = glm::dot(orbitCentre_ - origin, normal) / along;
    if (!(t > 0)) return false;
    world = origin + t * direction;
    snapKind = -1;
    return true;
}

bool AppCadView::toggleObjectSnaps()
{
    if (!snaps) return false;
    shared_.setStatus(zelt::toggleObjectSnaps(*snaps));
    return objectSnapsOn();
}

bool AppCadView::objectSnapsOn() const
{
    return snaps && !snaps->suspended;
}

void AppCadView::drawSnapGlyph(ImDrawList* list, const ImVec2& at, int snapKind)
{
    drawSnapMarker(list, at, snapKind);
}

float AppCadView::interfaceScale() const
{
    return ImGui::GetCurrentContext() ? ImGui::GetIO().FontGlobalScale : 1.0f;
}

}  // namespace zelt
