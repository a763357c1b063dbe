// The knife's steps over the view, its cut, its overlay and its geometry: the pick under the mouse, the hidden
// test against the mesh's own faces and the crossings of a stroke.
#include "app/meshes/knife.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <mutex>

#include <glm/geometric.hpp>

#include "app/app.h"
#include "app/common/command_service.h"
#include "cad/cad_view.h"
#include "app/document/document.h"
#include "app/meshes/edit_mode.h"
#include "cad/cad_console.h"
#include "scene/undo_stack.h"
#include "scene/vr_shared.h"
#include <imgui.h>
#include "app/meshes/runner.h"
#include "model/mesh_select.h"
#include "ui/imgui_glue/screen_point.h"

namespace zelt {
namespace {

// Runs the knife as a modal tool: start opens it, input places points frame by frame, and commit
// turns them into a mesh operation. pick decides what lies under the mouse, and planSegment finds
// the vertices and edges crossed between two placed points; the same planning serves the rubber
// band, the overlay and the final cut. Both rely on hidden, which casts a ray against the faces
// cached by faces(). cuts holds the paths, the last being the one in progress, and has at least
// one entry from start until commit. modalKind 10 marks the tool as running.
constexpr ImU32 kKnifeGreen = IM_COL32(110, 255, 140, 255);

// The kinds are those pick hands out: 0 on a vertex, 1 on an edge, 2 inside a face, 3 off the
// mesh.
ImU32 kindColour(int kind, int alpha = 255)
{
    switch (std::clamp(kind, 0, 3)) {
    case 0: return IM_COL32(255, 225, 40, alpha);
    case 1: return IM_COL32(70, 210, 255, alpha);
    case 2: return IM_COL32(255, 95, 95, alpha);
    default: return IM_COL32(170, 170, 180, alpha);
    }
}

}  // namespace

// Gives the distance along the ray to the face, or -1 for a miss. It is a true distance only if
// direction has length 1. From (0,0,10) looking along (0,0,-1) at a face with normal (0,0,1) and
// offset 2, dn is -1 and t is (2 - 10) / -1 = 8.
double knifeRayFace(const glm::dvec3& origin, const glm::dvec3& direction, const KnifeFace& face)
{
    const double dn = glm::dot(face.normal, direction);
    // A ray parallel to the plane would divide by almost zero.
    if (std::fabs(dn) < 1e-12) return -1.0;
    const double t = (face.offset - glm::dot(face.normal, origin)) / dn;
    if (t <= 0) return -1.0;
    const glm::dvec3 p = origin + t * direction;
    // Plane coordinates, measured as the polygon's corners are.
    const double pu = glm::dot(p, face.u), pv = glm::dot(p, face.v);
    bool inside = false;
    const auto& poly = face.polygon;
    // Even-odd test, with j trailing one corner behind i. For an empty polygon the size minus one
    // wraps round, but the loop body never runs.
    for (std::size_t i = 0, j = poly.size() - 1; i < poly.size(); j = i++) {
        const auto [ui, vi] = poly[i];
        const auto [uj, vj] = poly[j];
        // The two comparisons differ only if the side really crosses the height pv, so vj - vi is
        // never zero in the division. In a square from (0,0) to (2,2), the point (1,1) passes left
        // of the side at u = 2 only: one flip, so inside.
        if ((vi > pv) != (vj > pv) && pu < (uj - ui) * (pv - vi) / (vj - vi) + ui) inside = !inside;
    }
    return inside ? t : -1.0;
}

MeshKnife::MeshKnife(App& owner) : app(owner)
{
}

// Returns a direction of length 1, which knifeRayFace and the edge formula in pick depend on. A
// direction too short to normalise is replaced by straight down.
bool MeshKnife::ray(const ScreenPoint& mouse, glm::dvec3& origin, glm::dvec3& direction) const
{
    if (!app.commandService->commandView()->screenRay(mouse, origin, direction)) return false;
    const double len = glm::length(direction);
    direction = len > 1e-18 ? direction / len : glm::dvec3(0, 0, -1);
    return true;
}

// Builds the planes and flattened outlines of the mesh's faces once and keeps them while meshTopo
// returns the same pointer. start and commit clear that pointer to force a rebuild. A rebuild
// locks facesMutex, so do not call this with it held.
const std::vector<KnifeFace>& MeshKnife::faces()
{
    const mesh::Topo* topo = app.meshEdit.meshTopo();
    if (topo == faceCacheTopo_) return faceCache_;
    faceCache_.clear();
    faceCacheTopo_ = topo;
    std::lock_guard lock(app.shared.facesMutex);
    for (int f : topo->faces) {
        const draw::PointIds& ids = app.shared.faces[std::size_t(f)].cornerPointIds;
        if (ids.size() < 3) continue;
        KnifeFace k;
        k.index = f;
        k.ids.assign(ids.begin(), ids.end());
        std::vector<glm::dvec3> p;
        for (std::uint32_t id : ids) p.push_back(topo->position(id));
        glm::dvec3 n(0.0);
        for (std::size_t i = 0; i < p.size(); ++i) {
            const glm::dvec3& a = p[i];
            const glm::dvec3& b = p[(i + 1) % p.size()];
            // Sums over all the sides, so concave outlines and corners in a straight line still
            // give a normal. Its length is twice the area: the unit square drawn counter-clockwise
            // in XY gives (0,0,2).
            n += glm::dvec3((a.y - b.y) * (a.z + b.z), (a.z - b.z) * (a.x + b.x), (a.x - b.x) * (a.y + b.y));
        }
        // A face without area has no plane. It is left out, so it can neither be hit nor hide
        // anything.
        if (glm::length(n) < 1e-30) continue;
        k.normal = glm::normalize(n);
        k.offset = glm::dot(k.normal, p[0]);
        glm::dvec3 u(0.0);
        // Takes the first corner apart from corner 0 as the direction of u, so a repeated first
        // corner does no harm.
        for (std::size_t j = 1; j < p.size(); ++j)
            if (glm::length(p[j] - p[0]) > 1e-18) {
                u = p[j] - p[0];
                break;
            }
        // On a face that is not quite flat the side can lean out of the plane; removing the part
        // along the normal keeps u and v square to it.
        u -= k.normal * glm::dot(u, k.normal);
        if (glm::length(u) < 1e-18) continue;
        k.u = glm::normalize(u);
        k.v = glm::cross(k.normal, k.u);
        for (const glm::dvec3& q : p) k.polygon.push_back({glm::dot(q, k.u), glm::dot(q, k.v)});
        faceCache_.push_back(std::move(k));
    }
    return faceCache_;
}

// Tells whether a face lies in front of the point as seen from the view. a and b are the vertices
// the point belongs to, 0 for none; faces that have them as corners are skipped, as they touch the
// point and would otherwise cover it. A point that cannot be projected counts as hidden.
bool MeshKnife::hidden(const glm::dvec3& point, std::uint32_t a, std::uint32_t b)
{
    if (cutThrough) return false;
    ScreenPoint s{};
    if (!app.commandService->commandView()->worldToScreen(point, s)) return true;
    glm::dvec3 o, d;
    if (!ray(s, o, d)) return true;
    const double c = glm::dot(point - o, d);
    // The margin grows with distance to absorb rounding: at 50 units a face must be more than
    // 0.0005 nearer to hide the point, and close up the floor is 1e-6.
    const double r = std::max(1e-6, 1e-5 * std::fabs(c));
    for (const KnifeFace& f : faces()) {
        if (a != 0 && std::find(f.ids.begin(), f.ids.end(), a) != f.ids.end()) continue;
        if (b != 0 && std::find(f.ids.begin(), f.ids.end(), b) != f.ids.end()) continue;
        const double t = knifeRayFace(o, d, f);
        if (t > 0 && t < c - r) return true;
    }
    return false;
}

// Tries the vertex, then the edge, then the face under the mouse, and otherwise places a point in
// space. Shift skips both snaps. constrained skips only the vertex snap, which could pull the
// point off the locked angle.
PlacedKnifePoint MeshKnife::pick(const ScreenPoint& mouse, bool shift, bool ctrl, bool constrained)
{
    const mesh::Topo& t = *app.meshEdit.meshTopo();
    CadView& view = *app.commandService->commandView();
    PlacedKnifePoint out;
    out.point.kind = 3;
    out.point.face = -1;
    glm::dvec3 o(0.0), d(0, 0, -1);
    ray(mouse, o, d);
    int g = -1;
    double h = 1e300;
    for (const KnifeFace& f : faces()) {
        const double hit = knifeRayFace(o, d, f);
        if (hit > 0 && hit < h) {
            h = hit;
            g = f.index;
        }
    }
    if (!shift) {
        if (!constrained) {
            // Squared screen distance: a vertex catches the mouse within 12 units, an edge below
            // within 9 (81). The costly hidden test comes last, so it runs only for a vertex
            // nearer than the best so far.
            double best = 144.0;
            std::uint32_t found = 0;
            for (std::uint32_t v : t.vertices) {
                ScreenPoint s{};
                if (!view.worldToScreen(t.position(v), s)) continue;
                const double d2 = double(s.x - mouse.x) * (s.x - mouse.x) + double(s.y - mouse.y) * (s.y - mouse.y);
                if (d2 < best && !hidden(t.position(v), v, 0)) {
                    best = d2;
                    found = v;
                }
            }
            // Id 0 stands for "none found", as it does in hidden.
            if (found) {
                out.point.kind = 0;
                out.point.vertex = found;
                out.point.position = t.position(found);
                return out;
            }
        }
        double best = 81.0;
        int edge = -1;
        for (std::size_t i = 0; i < t.edges.size(); ++i) {
            ScreenPoint a{}, b{};
            if (!view.worldToScreen(t.position(t.edges[i].a), a) || !view.worldToScreen(t.position(t.edges[i].b), b)) continue;
            const double bx = b.x - a.x, by = b.y - a.y, l2 = bx * bx + by * by;
            // An edge seen end on shrinks to a dot on screen; u = 0 then measures to its first end
            // instead of dividing by zero.
            const double u = l2 < 1e-6 ? 0.0 : std::clamp(((mouse.x - a.x) * bx + (mouse.y - a.y) * by) / l2, 0.0, 1.0);
            const double ex = mouse.x - (a.x + u * bx), ey = mouse.y - (a.y + u * by);
            if (ex * ex + ey * ey < best) {
                best = ex * ex + ey * ey;
                edge = int(i);
            }
        }
        if (edge >= 0) {
            const mesh::Topo::Edge& e = t.edges[std::size_t(edge)];
            const glm::dvec3 P0 = t.position(e.a), D = t.position(e.b) - P0;
            double F = 0.5;
            if (!ctrl) {
                const double G = glm::dot(d, D), H = glm::dot(D, D) - G * G;
                // The point of the edge nearest to the mouse ray, worked out in space because
                // perspective makes the fraction on screen differ. From (0,0,10) looking down at
                // an edge from (-1,0,0) to (3,0,0), G is 0, H is 16 and F is 4 / 16 = 0.25, giving
                // (0,0,0). An edge parallel to the ray keeps the middle.
                if (H > 1e-18) F = std::clamp((glm::dot(d, P0 - o) * G - glm::dot(P0 - o, D)) / H, 0.0, 1.0);
            }
            const glm::dvec3 at = P0 + F * D;
            // Only the nearest edge is tested; if it is hidden the pick goes on to the face.
            if (!hidden(at, e.a, e.b)) {
                out.point.kind = 1;
                out.point.a = e.a;
                out.point.b = e.b;
                out.point.t = F;
                out.point.position = at;
                out.midpoint = ctrl;
                return out;
            }
        }
    }
    // Off the mesh the ray gives no depth, so one is borrowed from the last point of the current
    // path, else from the average of the vertices, else 10. The minimum of 0.001 keeps the point
    // in front of the ray's start.
    if (g < 0) {
        double f = 10.0;
        glm::dvec3 q(0.0);
        bool haveQ = false;
        if (!cuts.empty() && !cuts.back().empty()) {
            q = cuts.back().back().point.position;
            haveQ = true;
        } else if (!t.vertices.empty()) {
            for (std::uint32_t v : t.vertices) q += t.position(v);
            q /= double(t.vertices.size());
            haveQ = true;
        }
        if (haveQ) f = std::max(0.001, glm::dot(q - o, d));
        out.point.position = o + f * d;
        return out;
    }
    out.point.kind = 2;
    out.point.face = g;
    out.point.position = o + h * d;
    return out;
}

// Returns what the stroke crosses strictly between A and B, in order from A to B, without the two
// ends. The cutting plane holds the sight ray through A and the line A-B. The list is empty when
// an end cannot be projected, the ends are under one pixel apart, or B lies on A's sight ray.
std::vector<mesh::KnifePoint> MeshKnife::planSegment(const mesh::KnifePoint& A, const mesh::KnifePoint& B)
{
    std::vector<std::pair<double, mesh::KnifePoint>> found;
    CadView& view = *app.commandService->commandView();
    ScreenPoint a{}, b{};
    if (!view.worldToScreen(A.position, a) || !view.worldToScreen(B.position, b)) return {};
    const double abx = b.x - a.x, aby = b.y - a.y, ab2 = abx * abx + aby * aby;
    if (ab2 < 1.0) return {};
    glm::dvec3 o, d;
    if (!ray(a, o, d)) return {};
    glm::dvec3 N = glm::cross(d, B.position - A.position);
    if (glm::length(N) < 1e-18) return {};
    N = glm::normalize(N);
    const mesh::Topo& t = *app.meshEdit.meshTopo();
    // Gives the position along the stroke on screen: 0 at A, 1 at B. It serves both to drop points
    // outside the stroke and to sort the rest.
    auto along = [&](const glm::dvec3& p, double& s) {
        ScreenPoint q{};
        if (!view.worldToScreen(p, q)) return false;
        s = ((q.x - a.x) * abx + (q.y - a.y) * aby) / ab2;
        return true;
    };
    std::unordered_set<std::uint32_t> onPlane;
    for (std::uint32_t v : t.vertices) {
        const glm::dvec3 P = t.position(v);
        // The tolerance grows with the distance from A, so far vertices are not missed through
        // rounding; 9 units away it is 1e-8.
        if (std::fabs(glm::dot(P - A.position, N)) > (glm::length(P - A.position) + 1.0) * 1e-9) continue;
        // Recorded before the tests for the ends and for visibility, so the edge loop skips the
        // edges of every vertex on the plane. A cut through a vertex would otherwise also cross
        // its edges at that same spot.
        onPlane.insert(v);
        if ((A.kind == 0 && A.vertex == v) || (B.kind == 0 && B.vertex == v)) continue;
        double s;
        if (along(P, s) && s > 1e-4 && s < 0.9999 && !hidden(P, v, 0)) {
            mesh::KnifePoint k;
            k.kind = 0;
            k.vertex = v;
            k.face = -1;
            k.position = P;
            found.push_back({s, k});
        }
    }
    // An end placed on an edge already lies on it, so that edge must not be crossed again. Its
    // vertices may be stored either way round.
    auto ownEdge = [](const mesh::KnifePoint& k, std::uint32_t j, std::uint32_t i) {
        return k.kind == 1 && ((k.a == j && k.b == i) || (k.a == i && k.b == j));
    };
    for (const mesh::Topo::Edge& e : t.edges) {
        if (onPlane.count(e.a) || onPlane.count(e.b) || ownEdge(A, e.a, e.b) || ownEdge(B, e.a, e.b)) continue;
        const glm::dvec3 PJ = t.position(e.a), PI = t.position(e.b);
        const double sJ = glm::dot(PJ - A.position, N), sI = glm::dot(PI - A.position, N);
        if ((sJ > 0) == (sI > 0)) continue;
        // The signed distances to the plane give the fraction along the edge: with sJ = 1 and sI =
        // -3, x is 1 / 4. Opposite signs, checked above, keep the divisor from being zero.
        const double x = sJ / (sJ - sI);
        const glm::dvec3 Q = PJ + x * (PI - PJ);
        double s;
        if (along(Q, s) && s > 1e-4 && s < 0.9999 && !hidden(Q, e.a, e.b)) {
            mesh::KnifePoint k;
            k.kind = 1;
            k.a = e.a;
            k.b = e.b;
            k.t = x;
            k.face = -1;
            k.position = Q;
            found.push_back({s, k});
        }
    }
    std::sort(found.begin(), found.end(), [](const auto& l, const auto& r) { return l.first < r.first; });
    std::vector<mesh::KnifePoint> out;
    for (auto& [s, k] : found) out.push_back(k);
    return out;
}

// ---- the tool ----

bool MeshKnife::start(bool leaveEditModeAtEnd)
{
    MeshEditMode& edit = app.meshEdit;
    if (!edit.editMode || edit.modalKind != 0) return false;
    edit.modalKind = 10;
    // One empty path from the start, because input calls cuts.back() without checking.
    cuts.assign(1, {});
    hoverValid = false;
    rubberBand.clear();
    leaveEditMode = leaveEditModeAtEnd;
    faceCacheTopo_ = nullptr;
    // A position no mouse can have, so the next input sees a move and picks afresh. input does the
    // same after anything that makes the hover out of date.
    lastMouse = ScreenPoint(-1e9f, -1e9f);
    app.shared.setStatus("Knife: click points across the mesh (Ctrl midpoints, Shift no snap), E new cut, Z through, "
                         "C angle, Enter / Space cuts, Esc cancels");
    return true;
}

void MeshKnife::input(const MeshEditInput& in, bool doubleClick)
{
    if (in.escape || in.rightClick) {
        commit(false);
        return;
    }
    if (in.enter || in.space) {
        commit(true);
        return;
    }
    if (in.z && !in.ctrl) {
        cutThrough = !cutThrough;
        lastMouse = ScreenPoint(-1e9f, -1e9f);
        app.shared.setStatus(cutThrough ? "Knife: cutting through (hidden faces too)" : "Knife: only what is seen");
    }
    if (in.c && !in.ctrl) {
        angleLock = !angleLock;
        lastMouse = ScreenPoint(-1e9f, -1e9f);
        app.shared.setStatus(angleLock ? "Knife: angle constraint on (45 degree steps)" : "Knife: angle constraint off");
    }
    // A new path is opened only if the current one has points, so pressing E repeatedly does not
    // pile up empty ones.
    if (in.e && !cuts.back().empty()) cuts.emplace_back();
    if (in.backspace || (in.z && in.ctrl)) {
        // On an empty path, the step back drops it and takes a point from the one before: [A, B],
        // [] becomes [A]. The last remaining path is kept even when empty.
        if (cuts.back().empty() && cuts.size() > 1) cuts.pop_back();
        if (!cuts.back().empty()) cuts.back().pop_back();
        lastMouse = ScreenPoint(-1e9f, -1e9f);
    }
    ScreenPoint mouse = toScreenPoint(in.mouse);
    ScreenPoint last{};
    const bool lastProjects =
        !cuts.back().empty() && app.commandService->commandView()->worldToScreen(cuts.back().back().point.position, last);
    bool constrained = false;
    if (angleLock && lastProjects) {
        constrained = true;
        const double dx = mouse.x - last.x, dy = mouse.y - last.y;
        if (std::hypot(dx, dy) > 1.0) {
            const double quarter = 3.14159265358979323846 / 4.0;
            const double a = std::round(std::atan2(dy, dx) / quarter) * quarter;
            // Projects the mouse offset onto the nearest 45 degree direction. An offset of (10, 2)
            // lies at about 11 degrees, rounds to 0 and becomes (10, 0). Within one pixel of the
            // last point the direction means little, so the mouse is left as it is.
            const double len = std::cos(a) * dx + std::sin(a) * dy;
            mouse = ScreenPoint(float(last.x + len * std::cos(a)), float(last.y + len * std::sin(a)));
        }
    }
    // Picking and planning walk the whole mesh, so they run only after a move of more than half a
    // pixel or a change of Shift or Ctrl.
    if (std::fabs(mouse.x - lastMouse.x) > 0.5f || std::fabs(mouse.y - lastMouse.y) > 0.5f || in.shift != lastShift ||
        in.ctrl != lastCtrl) {
        lastMouse = mouse;
        lastShift = in.shift;
        lastCtrl = in.ctrl;
        hover = pick(mouse, in.shift, in.ctrl, constrained);
        hoverValid = true;
        rubberBand = cuts.back().empty() ? std::vector<mesh::KnifePoint>{}
                                         : planSegment(cuts.back().back().point, hover.point);
    }
    if (in.leftClick && hoverValid) {
        std::vector<PlacedKnifePoint>& cut = cuts.back();
        ScreenPoint first{};
        // From three points on, a click within 9 pixels of the first one closes the loop with an
        // exact copy of it, so both ends share the same vertex, edge or face.
        if (cut.size() >= 3 && app.commandService->commandView()->worldToScreen(cut.front().point.position, first) &&
            std::hypot(first.x - mouse.x, first.y - mouse.y) <= 9.0) {
            cut.push_back(cut.front());
            // Growing cuts can move its paths in memory and leave the reference cut dangling, so
            // this has to be the last step in the branch.
            cuts.emplace_back();
        } else if (!doubleClick) {
            cut.push_back(hover);
        } else if (!cut.empty()) {
            cuts.emplace_back();
        }
        lastMouse = ScreenPoint(-1e9f, -1e9f);
    }
}

// Ends the tool whether it cuts or cancels. The paths are planned first, while cuts and the face
// cache still describe the mesh on screen; the state is cleared before the operation changes that
// mesh.
void MeshKnife::commit(bool cut)
{
    MeshEditMode& edit = app.meshEdit;
    if (edit.modalKind != 10) return;
    std::vector<std::vector<mesh::KnifePoint>> paths;
    if (cut)
        for (const std::vector<PlacedKnifePoint>& c : cuts) {
            if (c.size() < 2) continue;
            std::vector<mesh::KnifePoint> path{c.front().point};
            for (std::size_t i = 1; i < c.size(); ++i) {
                // Each stretch adds its crossings between the two placed points, so A and B with
                // one crossed edge k give A, k, B.
                for (const mesh::KnifePoint& k : planSegment(c[i - 1].point, c[i].point)) path.push_back(k);
                path.push_back(c[i].point);
            }
            paths.push_back(std::move(path));
        }
    edit.modalKind = 0;
    cuts.clear();
    hoverValid = false;
    rubberBand.clear();
    faceCache_.clear();
    faceCacheTopo_ = nullptr;
    // Copied before the reset, since leaving edit mode has to wait until the cut is made and its
    // result selected.
    const bool leave = leaveEditMode;
    leaveEditMode = false;
    VrShared& s = app.shared;
    if (!cut) {
        s.setStatus("Knife: cancelled");
    } else if (paths.empty()) {
        s.setStatus("Knife: nothing to cut (two points at least)");
    } else {
        const mesh::Result r = runMeshOp(
            app.document.history, s,
            [&paths](draw::Drawing& d, std::vector<Face>& faces, std::uint32_t objectId) {
                mesh::Result cutResult;
                mesh::knifeCut(cutResult, d, faces, objectId, paths);
                return cutResult;
            },
            true);
        if (r.ok) edit.selectMeshResult(r);
        s.setStatus(r.message);
    }
    if (leave && edit.editMode) edit.enterObjectMode();
}

// Plans each placed stretch again every frame, so the crossing marks follow the camera and the
// cut-through setting, and show what commit would cut from the present view.
void MeshKnife::drawOverlay(ImDrawList* list, const ImVec2& imageMin)
{
    if (app.meshEdit.modalKind != 10) return;
    CadView& view = *app.commandService->commandView();
    auto at = [&](const glm::dvec3& w, ImVec2& s) {
        ScreenPoint local{};
        if (!view.worldToScreen(w, local)) return false;
        s = toImVec2(local, imageMin);
        return true;
    };
    auto square = [&](const ImVec2& c, float half, ImU32 colour) {
        list->AddRectFilled(ImVec2(c.x - half, c.y - half), ImVec2(c.x + half, c.y + half), colour);
    };
    for (const std::vector<PlacedKnifePoint>& cut : cuts)
        for (std::size_t i = 0; i < cut.size(); ++i) {
            ImVec2 p, q;
            const bool here = at(cut[i].point.position, p);
            if (i + 1 < cut.size() && here && at(cut[i + 1].point.position, q)) {
                list->AddLine(p, q, kKnifeGreen, 2.0f);
                for (const mesh::KnifePoint& k : planSegment(cut[i].point, cut[i + 1].point)) {
                    ImVec2 c;
                    if (at(k.position, c)) square(c, 2.5f, kKnifeGreen);
                }
            }
            // Drawn after the line that starts here, and the line arriving was drawn one step
            // earlier, so the mark lies on top of both.
            if (here) square(p, 3.5f, kindColour(cut[i].point.kind));
        }
    ImVec2 h;
    if (hoverValid && at(hover.point.position, h)) {
        ImVec2 l;
        if (!cuts.empty() && !cuts.back().empty() && at(cuts.back().back().point.position, l))
            list->AddLine(l, h, IM_COL32(110, 255, 140, 170), 1.5f);
        for (const mesh::KnifePoint& k : rubberBand) {
            ImVec2 c;
            if (at(k.position, c)) square(c, 2.5f, IM_COL32(110, 255, 140, 200));
        }
        const ImU32 colour = kindColour(hover.point.kind);
        list->AddRect(ImVec2(h.x - 6, h.y - 6), ImVec2(h.x + 6, h.y + 6), colour, 0.0f, 0, 2.0f);
        square(h, 2.0f, colour);
        // In the order of the kinds, to match kindColour. "MIDPOINT" takes the place of "EDGE"
        // when Ctrl put the point at the middle.
        static const char* const names[4] = {"VERTEX", "EDGE", "FACE", "OFF THE MESH"};
        list->AddText(ImVec2(h.x + 10, h.y + 6), colour,
                      hover.midpoint ? "MIDPOINT" : names[std::clamp(hover.point.kind, 0, 3)]);
    }
    char text[256];
    std::snprintf(text, sizeof text,
                  "KNIFE   Cut through: %s (Z)   Angle: %s (C)   E new cut   Backspace undo point   Enter / Space cut   "
                  "Esc cancel   Shift no snap   Ctrl midpoints",
                  cutThrough ? "On" : "Off", angleLock ? "On" : "Off");
    const ImVec2 size = ImGui::CalcTextSize(text);
    list->AddRectFilled(ImVec2(imageMin.x + 4, imageMin.y + 31), ImVec2(imageMin.x + 16 + size.x, imageMin.y + 37 + size.y),
                        IM_COL32(20, 22, 28, 220), 5.0f);
    list->AddText(ImVec2(imageMin.x + 10, imageMin.y + 34), kKnifeGreen, text);
}

}  // namespace zelt
