// Edit mode's selection: the element under the mouse, the click selection with its extend, path, loop and ring
// forms, linked selection, grow and shrink, and all / none / invert.
#include "app/meshes/edit_mode.h"

#include <algorithm>
#include <cmath>
#include <mutex>

#include <glm/geometric.hpp>

#include "app/app.h"
#include "app/common/command_service.h"
#include "cad/cad_view.h"
#include "scene/vr_shared.h"
#include <imgui.h>
#include "model/mesh_face_metrics.h"
#include "model/mesh_select.h"

namespace zelt {
namespace {

// Counts how many sides a ray from p towards larger x crosses; an odd count is inside. In a square
// from 0 to 10, the point (4, 5) crosses only the side at x = 10 and is inside, while (-1, 5)
// crosses two and is outside. An empty polygon gives false.
bool insidePolygon(const std::vector<ImVec2>& poly, const ImVec2& p)
{
    bool in = false;
    for (std::size_t i = 0, j = poly.size() - 1; i < poly.size(); j = i++) {
        const ImVec2& a = poly[i];
        const ImVec2& b = poly[j];
        // One strict comparison for both ends counts a corner shared by two sides correctly, and
        // it skips level sides, so b.y - a.y is not zero in the division.
        if ((a.y > p.y) != (b.y > p.y) && p.x < (b.x - a.x) * (p.y - a.y) / (b.y - a.y) + a.x) in = !in;
    }
    return in;
}

}  // namespace

// On false, screen and depth are left unset and the caller must skip the point. The pick methods
// take a smaller depth as the nearer one.
bool MeshEditMode::project(const glm::dvec3& world, ImVec2& screen, double& depth) const
{
    glm::dvec3 sd;
    if (!app.commandService->commandView()->worldToScreenDepth(world, sd)) return false;
    screen = ImVec2(float(sd.x), float(sd.y));
    depth = sd.z;
    return true;
}

// Returns an index into the topology's vertices, not a point id, or -1. Distances are in screen
// pixels, and vertices that cannot be projected are passed over.
int MeshEditMode::pickMeshVertex(const ImVec2& mouse)
{
    const mesh::Topo& t = *meshTopo();
    double best = 12.0, bestW = 1e30;
    int pick = -1;
    for (std::size_t i = 0; i < t.vertices.size(); ++i) {
        ImVec2 s;
        double w = 0;
        if (!project(t.position(t.vertices[i]), s, w)) continue;
        const double d = std::hypot(double(s.x - mouse.x), double(s.y - mouse.y));
        // Within half a pixel the two count as equally close and the nearer to the eye wins: after
        // one at 5.0 pixels and depth 10, one at 5.3 and depth 4 takes over. The same half pixel
        // lets a lone vertex be reached up to 12.5 pixels away.
        if (d < best - 0.5 || (d < best + 0.5 && w < bestW)) {
            pick = int(i);
            // The smallest distance is kept even when a slightly farther vertex wins on depth, so
            // a run of such ties cannot drift away from the mouse.
            best = std::min(d, best);
            bestW = w;
        }
    }
    return pick;
}

// Finds the edge whose segment on the screen passes closest to the mouse, under 8 pixels, and
// returns its index or -1. An edge with an end that cannot be projected is left out; of equal
// distances the first stays.
int MeshEditMode::pickMeshEdge(const ImVec2& mouse)
{
    const mesh::Topo& t = *meshTopo();
    double best = 8.0;
    int pick = -1;
    for (std::size_t i = 0; i < t.edges.size(); ++i) {
        ImVec2 a, b;
        double wa, wb;
        if (!project(t.position(t.edges[i].a), a, wa) || !project(t.position(t.edges[i].b), b, wb)) continue;
        const double bx = b.x - a.x, by = b.y - a.y, l2 = bx * bx + by * by;
        // An edge seen end-on shrinks to a point; its end a then stands for it, which avoids
        // dividing by almost zero.
        double u = l2 < 1e-6 ? 0.0 : ((mouse.x - a.x) * bx + (mouse.y - a.y) * by) / l2;
        // Keeps the nearest point on the edge itself. For an edge from (0, 0) to (100, 0) and the
        // mouse at (130, 4), u goes from 1.3 to 1 and the distance is about 30; the endless line
        // would give 4 and a false hit.
        u = std::clamp(u, 0.0, 1.0);
        const double d = std::hypot(mouse.x - (a.x + u * bx), mouse.y - (a.y + u * by));
        if (d < best) {
            best = d;
            pick = int(i);
        }
    }
    return pick;
}

// Returns an index into the shared face list, or -1. It takes facesMutex itself, which is why
// selectLinked picks first and locks afterwards.
int MeshEditMode::pickMeshFace(const ImVec2& mouse)
{
    const mesh::Topo& t = *meshTopo();
    std::lock_guard lock(app.shared.facesMutex);
    double best = 1e300;
    int pick = -1;
    for (int f : t.faces) {
        if (f < 0 || std::size_t(f) >= app.shared.faces.size()) continue;
        const draw::PointIds& ids = app.shared.faces[std::size_t(f)].cornerPointIds;
        std::vector<ImVec2> poly;
        double w = 0;
        bool all = true;
        for (std::uint32_t id : ids) {
            ImVec2 s;
            double d;
            // One corner that cannot be projected rules the whole face out, as its outline on the
            // screen would be incomplete.
            if (!project(t.position(id), s, d)) {
                all = false;
                break;
            }
            poly.push_back(s);
            w += d;
        }
        if (!all || poly.size() < 3 || !insidePolygon(poly, mouse)) continue;
        // Overlapping faces are ranked by the mean depth of their corners: corners at 2, 2, 10 and
        // 10 average 6 and lose to a face lying at 5 throughout.
        w /= double(poly.size());
        if (w < best) {
            best = w;
            pick = f;
        }
    }
    return pick;
}

namespace {

// The replace / Shift rules of a click on one element of a set.
template <class T>
void clickInto(std::unordered_set<T>& set, T& active, T picked, bool shift)
{
    // Shift takes an element out only when it is the active one; a selected but inactive one just
    // becomes active. With 3 and 7 selected and 7 active, Shift on 3 makes 3 active, and a second
    // Shift on 3 removes it.
    if (!shift) {
        set.clear();
        set.insert(picked);
    } else if (set.count(picked) && active == picked) {
        set.erase(picked);
    } else {
        set.insert(picked);
    }
    // Zero means no active element, which is the case after a removal.
    active = set.count(picked) ? picked : T(0);
}

}  // namespace

// The polygon is in the same screen pixels that project gives. Mode 0 replaces the selection, 2
// takes out of it and other values add to it. Fewer than three corners change nothing.
void MeshEditMode::selectMeshInShape(const std::vector<ImVec2>& polygon, int mode)
{
    if (polygon.size() < 3) return;
    const mesh::Topo& t = *meshTopo();
    // Vertices are tested once; edges and faces are then judged by their vertices alone. An edge
    // that crosses the shape with both ends outside is therefore not taken.
    std::unordered_set<std::uint32_t> inside;
    for (std::uint32_t v : t.vertices) {
        ImVec2 s;
        double depth;
        if (project(t.position(v), s, depth) && insidePolygon(polygon, s)) inside.insert(v);
    }
    if (mode == 0) {
        selVerts.clear();
        selEdges.clear();
        selFaces.clear();
    }
    auto apply = [mode](auto& set, auto key) {
        if (mode == 2) set.erase(key);
        else set.insert(key);
    };
    // Counts the elements found in the shape, including those whose selected state does not
    // change.
    std::size_t count = 0;
    if (selectMode == 0) {
        for (std::uint32_t v : inside) apply(selVerts, v);
        count = inside.size();
    } else if (selectMode == 1) {
        for (const mesh::Topo::Edge& e : t.edges)
            if (inside.count(e.a) && inside.count(e.b)) {
                apply(selEdges, mesh::edgeKey(e.a, e.b));
                ++count;
            }
    } else {
        std::lock_guard lock(app.shared.facesMutex);
        for (int f : t.faces) {
            const draw::PointIds& ids = app.shared.faces[std::size_t(f)].cornerPointIds;
            // A face without corner ids is skipped explicitly, since all_of is true for an empty
            // list.
            if (ids.empty() || !std::all_of(ids.begin(), ids.end(), [&](std::uint32_t id) { return inside.count(id) != 0; }))
                continue;
            apply(selFaces, mesh::faceKey(ids));
            ++count;
        }
    }
    refreshMeshSelection();
    app.shared.setStatus(std::to_string(count) + (mode == 2 ? " taken out of the selection" : " selected"));
}

// Alt selects a loop, or with Ctrl a ring, through the edge under the mouse. Without Alt, Ctrl
// draws the shortest path from the active vertex or edge, and Shift extends. The selection is
// refreshed at the end of each path that changed it.
void MeshEditMode::clickSelectMesh(const ImVec2& mouse, bool shift, bool ctrl, bool alt)
{
    const mesh::Topo& t = *meshTopo();
    if (alt) {
        const int e = pickMeshEdge(mouse);
        if (e < 0) return;
        if (!shift) {
            selVerts.clear();
            selEdges.clear();
            selFaces.clear();
        }
        std::vector<std::uint64_t> keys;
        std::vector<int> ringFaces;
        // The ring is needed for Ctrl, and in face mode also without it, because there the ring's
        // faces are what gets selected.
        if (!ctrl || selectMode == 2) {
            std::vector<Face> faces;
            {
                std::lock_guard lock(app.shared.facesMutex);
                faces = app.shared.faces;
            }
            const mesh::EdgeRing ring = mesh::edgeRing(t, faces, e);
            if (ctrl)
                for (const auto& [a, b] : ring.edges) keys.push_back(mesh::edgeKey(a, b));
            if (selectMode == 2)
                for (int f : ring.faces) {
                    if (f >= 0 && std::size_t(f) < faces.size())
                        selFaces.insert(mesh::faceKey(faces[std::size_t(f)].cornerPointIds));
                }
        }
        // In face mode these loop edges only feed the count in the status line.
        if (!ctrl) keys = mesh::edgeLoop(t, e);
        if (selectMode == 0)
            for (std::uint64_t k : keys) {
                // An edge key holds both point ids, so a loop turns into vertices without looking
                // the edges up again.
                selVerts.insert(mesh::keyHigh(k));
                selVerts.insert(mesh::keyLow(k));
            }
        else if (selectMode == 1)
            selEdges.insert(keys.begin(), keys.end());
        app.shared.setStatus(std::string(ctrl ? "Edge ring: " : "Edge loop: ") + std::to_string(keys.size()) + " edges");
        refreshMeshSelection();
        return;
    }
    if (selectMode == 0) {
        const int v = pickMeshVertex(mouse);
        if (v < 0) {
            // A miss with Shift or Ctrl held keeps the selection; a plain click into the void
            // clears it.
            if (shift || ctrl) return;
            selVerts.clear();
            activeVertex = 0;
        } else {
            const std::uint32_t id = t.vertices[std::size_t(v)];
            if (ctrl && activeVertex != 0 && activeVertex != id) {
                for (std::uint32_t p : mesh::shortestPath(t, activeVertex, id)) selVerts.insert(p);
            } else {
                clickInto(selVerts, activeVertex, id, shift);
            }
            // If Shift has just removed the vertex, or a path did not bring it into the set, no
            // vertex stays active.
            activeVertex = selVerts.count(id) ? id : 0;
        }
    } else if (selectMode == 1) {
        const int e = pickMeshEdge(mouse);
        if (e < 0) {
            if (shift || ctrl) return;
            selEdges.clear();
            activeEdge = 0;
        } else {
            const mesh::Topo::Edge& edge = t.edges[std::size_t(e)];
            const std::uint64_t k = mesh::edgeKey(edge.a, edge.b);
            if (ctrl && activeEdge != 0 && activeEdge != k) {
                // The path runs over vertices, from one end of the active edge to one end of the
                // clicked edge, and neighbours in it are paired into edges: 1, 4, 6 gives 1-4 and
                // 4-6. An empty or single-vertex path adds none, and the clicked edge is inserted
                // in any case.
                const std::vector<std::uint32_t> path = mesh::shortestPath(t, mesh::keyLow(activeEdge), edge.a);
                for (std::size_t i = 1; i < path.size(); ++i) selEdges.insert(mesh::edgeKey(path[i - 1], path[i]));
                selEdges.insert(k);
            } else {
                clickInto(selEdges, activeEdge, k, shift);
            }
            activeEdge = selEdges.count(k) ? k : 0;
        }
    } else {
        const int f = pickMeshFace(mouse);
        if (f < 0) {
            if (shift || ctrl) return;
            selFaces.clear();
            activeFace = 0;
        } else {
            const std::uint64_t k = faceKeyAt(f);
            // Faces have no path form, so a Ctrl click on a face acts like one without Ctrl.
            clickInto(selFaces, activeFace, k, shift);
        }
    }
    refreshMeshSelection();
}

// Adds everything connected to the seeds and removes nothing. The seeds are one vertex of the
// element under the mouse, or all vertices of the selection.
void MeshEditMode::selectLinked(bool underMouse, const ImVec2& mouse)
{
    const mesh::Topo& t = *meshTopo();
    std::vector<std::uint32_t> seeds;
    if (underMouse) {
        // Vertex, edge and face are tried in this order, each only after the one before missed.
        // One vertex is enough as a seed, because the rest of its edge or face is connected to it.
        if (const int v = pickMeshVertex(mouse); v >= 0) {
            seeds.push_back(t.vertices[std::size_t(v)]);
        } else if (const int e = pickMeshEdge(mouse); e >= 0) {
            seeds.push_back(t.edges[std::size_t(e)].a);
        } else if (const int f = pickMeshFace(mouse); f >= 0) {
            std::lock_guard lock(app.shared.facesMutex);
            if (!app.shared.faces[std::size_t(f)].cornerPointIds.empty())
                seeds.push_back(app.shared.faces[std::size_t(f)].cornerPointIds.front());
        }
    } else {
        seeds = selectedVertexIds();
    }
    if (seeds.empty()) return;
    const std::vector<std::uint32_t> linkedList = mesh::linkedVertices(t, seeds);
    const std::unordered_set<std::uint32_t> linked(linkedList.begin(), linkedList.end());
    if (selectMode == 0) {
        selVerts.insert(linkedList.begin(), linkedList.end());
    } else if (selectMode == 1) {
        // Testing one end is enough: the edge itself links the other end to it.
        for (const mesh::Topo::Edge& e : t.edges)
            if (linked.count(e.a)) selEdges.insert(mesh::edgeKey(e.a, e.b));
    } else {
        std::lock_guard lock(app.shared.facesMutex);
        for (int f : t.faces) {
            const draw::PointIds& ids = app.shared.faces[std::size_t(f)].cornerPointIds;
            if (!ids.empty() && linked.count(ids.front())) selFaces.insert(mesh::faceKey(ids));
        }
    }
    app.shared.setStatus("Linked: " + std::to_string(linkedList.size()) + " vertices");
    refreshMeshSelection();
}

// Works on vertices in every mode and turns the result back into edges or faces. In a chain
// 1-2-3-4-5 with 2, 3 and 4 selected, more gives all five and less leaves 3.
void MeshEditMode::selectMoreLess(bool more)
{
    const mesh::Topo& t = *meshTopo();
    const std::vector<std::uint32_t> list = selectedVertexIds();
    const std::unordered_set<std::uint32_t> S(list.begin(), list.end());
    // Changes go into R while the tests read the untouched S, so one call grows or shrinks by a
    // single step whatever the order of the vertices.
    std::unordered_set<std::uint32_t> R = S;
    for (std::uint32_t a : list) {
        const int vi = t.indexOf(a);
        if (vi < 0) continue;
        for (int ei : t.vertexEdges[std::size_t(vi)]) {
            const mesh::Topo::Edge& e = t.edges[std::size_t(ei)];
            const std::uint32_t b = e.a == a ? e.b : e.a;
            if (more) {
                R.insert(b);
            } else if (!S.count(b)) {
                R.erase(a);
                break;
            }
        }
    }
    if (selectMode == 0) {
        selVerts = R;
    } else if (selectMode == 1) {
        selEdges.clear();
        for (const mesh::Topo::Edge& e : t.edges)
            if (R.count(e.a) && R.count(e.b)) selEdges.insert(mesh::edgeKey(e.a, e.b));
    } else {
        selFaces.clear();
        std::lock_guard lock(app.shared.facesMutex);
        for (int f : t.faces) {
            const draw::PointIds& ids = app.shared.faces[std::size_t(f)].cornerPointIds;
            bool any = false, all = !ids.empty();
            for (std::uint32_t id : ids) {
                any = any || S.count(id);
                all = all && R.count(id);
            }
            // Growing takes the faces that touch the old vertices in S; testing the grown R would
            // reach a further row of faces. Shrinking needs every corner to remain in R.
            if (more ? any : all) selFaces.insert(mesh::faceKey(ids));
        }
    }
    refreshMeshSelection();
}

// 0 selects nothing, 1 everything, other values invert. The new set is built from the current
// topology while the old one is still read, so a key no longer in the mesh drops out in each case.
void MeshEditMode::selectAllMesh(int how)
{
    const mesh::Topo& t = *meshTopo();
    if (selectMode == 0) {
        std::unordered_set<std::uint32_t> next;
        if (how != 0)
            for (std::uint32_t v : t.vertices)
                if (how == 1 || !selVerts.count(v)) next.insert(v);
        selVerts = std::move(next);
    } else if (selectMode == 1) {
        std::unordered_set<std::uint64_t> next;
        if (how != 0)
            for (const mesh::Topo::Edge& e : t.edges) {
                const std::uint64_t k = mesh::edgeKey(e.a, e.b);
                if (how == 1 || !selEdges.count(k)) next.insert(k);
            }
        selEdges = std::move(next);
    } else {
        std::unordered_set<std::uint64_t> next;
        if (how != 0) {
            std::lock_guard lock(app.shared.facesMutex);
            for (int f : t.faces) {
                const std::uint64_t k = mesh::faceKey(app.shared.faces[std::size_t(f)].cornerPointIds);
                if (how == 1 || !selFaces.count(k)) next.insert(k);
            }
        }
        selFaces = std::move(next);
    }
    refreshMeshSelection();
}

// Adds to the selection whatever resembles any selected element; with nothing selected there is no
// reference and nothing is added. Vertices ignore the criterion and compare their number of edges.
void MeshEditMode::selectSimilar(int criterion)
{
    const mesh::Topo& t = *meshTopo();
    std::size_t added = 0;
    if (selectMode == 0) {
        auto degree = [&](std::uint32_t v) {
            const int i = t.indexOf(v);
            return i < 0 ? -1 : int(t.vertexEdges[std::size_t(i)].size());
        };
        std::unordered_set<int> degrees;
        // Ids that the topology does not know are left out, so the -1 of degree never becomes a
        // value to match.
        for (std::uint32_t v : selVerts)
            if (t.indexOf(v) >= 0) degrees.insert(degree(v));
        for (std::uint32_t v : t.vertices)
            if (degrees.count(degree(v)) && selVerts.insert(v).second) ++added;
    } else if (selectMode == 1) {
        // The references are gathered before anything is added. A newly added edge is thus never a
        // reference itself, and the tolerance cannot creep from edge to edge.
        std::vector<glm::dvec3> refs;
        for (std::uint64_t k : selEdges) refs.push_back(t.position(mesh::keyLow(k)) - t.position(mesh::keyHigh(k)));
        for (const mesh::Topo::Edge& e : t.edges) {
            const glm::dvec3 d = t.position(e.b) - t.position(e.a);
            const double dl = glm::length(d);
            for (const glm::dvec3& s : refs) {
                const double sl = glm::length(s);
                // Criterion 0 compares lengths within 2 % of the reference: 2.0 accepts 1.96 to
                // 2.04. Otherwise the edges must be nearly parallel, within about five degrees;
                // fabs makes the order of an edge's ends irrelevant, and the length checks keep
                // zero out of the division.
                const bool match = criterion == 0 ? std::fabs(dl - sl) <= 0.02 * std::max(sl, 1e-9)
                                                  : sl > 1e-12 && dl > 1e-12 && std::fabs(glm::dot(d, s)) / (dl * sl) > 0.9962;
                if (!match) continue;
                if (selEdges.insert(mesh::edgeKey(e.a, e.b)).second) ++added;
                // The first matching reference settles it. An edge that was already selected
                // matches too but is not counted as added.
                break;
            }
        }
    } else {
        // Held for the whole search, since both the references and the candidates are read from
        // the shared face list.
        std::lock_guard lock(app.shared.facesMutex);
        std::vector<mesh::FaceMetrics> refs;
        for (int f : t.faces)
            if (selFaces.count(mesh::faceKey(app.shared.faces[std::size_t(f)].cornerPointIds)))
                refs.push_back(mesh::faceMetrics(app.shared.faces[std::size_t(f)]));
        for (int f : t.faces) {
            const Face& face = app.shared.faces[std::size_t(f)];
            const mesh::FaceMetrics m = mesh::faceMetrics(face);
            for (const mesh::FaceMetrics& r : refs) {
                // Criterion 0 is the area within 2 %, 1 the direction of the normal, anything else
                // the number of corners. The normals are compared with their sign, so a face
                // looking the opposite way does not match.
                const bool match = criterion == 0   ? std::fabs(m.area - r.area) <= 0.02 * std::max(r.area, 1e-12)
                                   : criterion == 1 ? glm::dot(m.normal, r.normal) > 0.9962
                                                    : m.cornerCount == r.cornerCount;
                if (!match) continue;
                if (selFaces.insert(mesh::faceKey(face.cornerPointIds)).second) ++added;
                break;
            }
        }
    }
    refreshMeshSelection();
    app.shared.setStatus("Select similar: " + std::to_string(added) + " more");
}

}  // namespace zelt
