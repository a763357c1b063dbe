#include "cad/cad_grips.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <unordered_set>

#include <glm/geometric.hpp>
#include <glm/mat4x4.hpp>

#include "cad/cad_console.h"
#include "cad/cad_context.h"
#include "cad/cad_view.h"
#include "cad/cmd_modify_shared.h"
#include "cad/cad_curve_queries.h"
#include "scene/geometry.h"
#include "scene/vr_shared.h"

namespace zelt {
namespace {

// The circle of a Circle or three-point circle: centre, radius and two in-plane axes.
bool circleFrame(const draw::Drawing& d, const draw::Entity& e, glm::dvec3& c, double& r, glm::dvec3& u,
                 glm::dvec3& v)
{
    draw::CircleFrame f;
    if ((e.k != draw::KindCircle && e.k != draw::KindCircle3P) || !draw::circleOf(d, e, f)) return false;
    c = f.centre;
    r = f.radius;
    u = f.axisU;
    v = f.axisV;
    return true;
}

const char* const kModeNames[] = {"STRETCH", "MOVE", "ROTATE", "SCALE", "MIRROR"};
const char* const kModeNouns[] = {"stretch point", "move point", "rotation angle", "scale factor",
                                  "second point of mirror line"};

class GripCmd : public CadCmd {
public:
    explicit GripCmd(const Grip& grip) : grip_(grip), base_(grip.position) {}

    void start(CadCtx& ctx) override
    {
        entities_ = ctx.selectedEntities();
        points_ = ctx.selectedPoints();
        prompt();
    }

    void enter(CadCtx&) override
    {
        if (basePending_) {
            basePending_ = false;
        } else {
            mode_ = mode_ == 10 ? 1 : (mode_ + 1) % 5;
        }
        prompt();
    }

    void keyword(CadCtx& ctx, const std::string& k) override
    {
        if (k == "eXit") {
            setDone();
        } else if (k == "Copy") {
            copy_ = true;
            prompt();
        } else if (k == "Undo") {
            // Only this run's own steps are taken back, newest first; one that is no longer the newest
            // step (something else changed the drawing since) stays.
            if (!steps_.empty()) {
                if (ctx.undoOwnStep(steps_.back()))
                    steps_.pop_back();
                else
                    ctx.log("The last grip edit can no longer be undone here: a later change lies on top of it.");
            }
            prompt();
        } else if (k == "Base point") {
            basePending_ = true;
            ask(CadInputPoint, "Specify base point", {}, nullptr, true);
        } else if (k == "Add vertex") {
            mode_ = 10;
            ask(CadInputPoint, "Specify new vertex point", {}, &base_);
        } else if (k == "Remove vertex") {
            removeVertex(ctx);
            setDone();
        }
    }

    void point(CadCtx& ctx, const glm::dvec3& p) override
    {
        if (basePending_) {
            base_ = p;
            basePending_ = false;
            prompt();
            return;
        }
        if (mode_ == 10) {
            addVertex(ctx, p);
            setDone();
            return;
        }
        if (mode_ == 0) {
            if (stretch(ctx, p)) steps_.push_back(ctx.lastStep);
        } else {
            const double s = mode_ == 3 ? std::max(glm::length(p - base_), 1e-9) : 1.0;
            const draw::Transform t = toDrawTransform(transformFor(ctx, p));
            const bool changed = ctx.editMoved([&](draw::Drawing& d) {
                if (entities_.empty() && points_.empty()) return false;
                std::vector<std::uint32_t> ids(entities_.begin(), entities_.end());
                if (copy_) ids = draw::duplicateEntities(d, ids, glm::dvec3(0.0));
                d.transformEntityShapes(ids, t, s);
                if (!copy_) d.transformPoints(std::vector<std::uint32_t>(points_.begin(), points_.end()), t);
                return true;
            });
            if (changed) steps_.push_back(ctx.lastStep);
        }
        if (!copy_) setDone();
        else prompt();
    }

    void preview(CadCtx& ctx, const glm::dvec3* cursor, CadPreview& out) override
    {
        if (!cursor || basePending_) return;
        const glm::dvec3 p = *cursor;
        if (mode_ == 10) {
            out.segments.emplace_back(grip_.position, p);
        } else if (mode_ == 0) {
            std::lock_guard lock(ctx.shared->stateMutex);
            const draw::Drawing& d = ctx.shared->drawing;
            const glm::dvec3 from = currentGripPosition(d);
            for (const draw::Entity& e : d.entities) {
                if (e.k != draw::KindLine && e.k != draw::KindPolyline) continue;
                const std::vector<std::uint32_t> moving = movingIds(d);
                auto moved = [&](std::uint32_t id, glm::dvec3& q) {
                    const draw::DrawPoint* pt = d.findPoint(id);
                    if (!pt) return false;
                    const bool m = std::find(moving.begin(), moving.end(), id) != moving.end();
                    q = m ? pt->p + (p - from) : pt->p;
                    return m;
                };
                const std::size_t n = e.pts.size();
                const std::size_t segs = (e.k == draw::KindPolyline && (e.f & draw::kEntityClosed) && n > 2) ? n : n - 1;
                for (std::size_t i = 0; n >= 2 && i < segs; ++i) {
                    glm::dvec3 a, b;
                    const bool ma = moved(e.pts[i], a), mb = moved(e.pts[(i + 1) % n], b);
                    if (ma || mb) out.segments.emplace_back(a, b);
                }
            }
        } else {
            out.moving.assign(entities_.begin(), entities_.end());
            out.xform = transformFor(ctx, p);
            if (mode_ == 2) out.readout = fmtFixed(ctx.planeAngle(p - base_), 2) + "\xc2\xb0";
            if (mode_ == 3) out.readout = "x " + fmtFixed(glm::length(p - base_), 4);
        }
    }

    glm::dmat4 transformFor(CadCtx& ctx, const glm::dvec3& p) const
    {
        glm::dmat4 m(1.0);
        const glm::dvec3 b = base_;
        switch (mode_) {
        case 1: m[3] = glm::dvec4(p - b, 1.0); break;
        case 2: m = rotationMatrix(b, ctx.planeNormal(), ctx.planeAngle(p - b)); break;
        case 3: m = scalingMatrix(b, std::max(glm::length(p - b), 1e-9)); break;
        case 4:
            if (glm::length(p - b) >= 1e-12 && !mirrorMatrix(b, p, ctx.planeNormal(), m)) m = glm::dmat4(1.0);
            break;
        default: break;
        }
        return m;
    }

private:
    Grip grip_;
    std::vector<unsigned> entities_, points_;
    int mode_ = 0;
    bool copy_ = false, basePending_ = false;
    glm::dvec3 base_;
    std::vector<const void*> steps_;  // the undo steps this run recorded, oldest first

    void prompt()
    {
        std::vector<std::string> keywords;
        if (mode_ == 0 && grip_.polyline && grip_.kind != 2) keywords = {"Add vertex", "Remove vertex"};
        for (const char* k : {"Base point", "Copy", "Undo", "eXit"}) keywords.push_back(k);
        const int m = mode_ == 10 ? 0 : mode_;
        ask(CadInputPoint,
            std::string("** ") + kModeNames[m] + (copy_ ? " (multiple)" : "") + " **  Specify " + kModeNouns[m] +
                " (Space: next mode)",
            std::move(keywords), &base_, true);
    }

    std::vector<std::uint32_t> movingIds(const draw::Drawing& d) const
    {
        if (grip_.kind == 0) return {grip_.point};
        const draw::Entity* e = d.findEntity(grip_.entity);
        if (!e || grip_.kind != 1) return {};
        if (e->k == draw::KindLine) return e->pts;
        const std::size_t n = e->pts.size();
        if (grip_.index < 0 || std::size_t(grip_.index) >= n) return {};
        return {e->pts[std::size_t(grip_.index)], e->pts[(std::size_t(grip_.index) + 1) % n]};
    }

    // Where the grip is now: after a first stretch with Copy the grip's point has moved, and the next
    // stretch must land the point on the pick rather than add the first displacement again.
    glm::dvec3 currentGripPosition(const draw::Drawing& d) const
    {
        const std::vector<std::uint32_t> ids = movingIds(d);
        if (ids.empty()) return grip_.position;
        glm::dvec3 sum(0.0);
        int n = 0;
        for (std::uint32_t id : ids)
            if (const draw::DrawPoint* p = d.findPoint(id)) {
                sum += p->p;
                ++n;
            }
        if (grip_.kind == 1 && n == 2) return sum * 0.5;
        if (grip_.kind == 0 && n == 1) return sum;
        return grip_.position;
    }

    bool stretch(CadCtx& ctx, const glm::dvec3& p)
    {
        return ctx.editMoved([&](draw::Drawing& d) {
            draw::Entity* e = d.findEntity(grip_.entity);
            if (grip_.kind == 2) {
                if (!e) return false;
                glm::dvec3 c, u, v;
                double oldR = 0;
                if (!circleFrame(d, *e, c, oldR, u, v)) return false;
                const double newR = glm::length(p - c);
                if (oldR < 1e-12 || newR < 1e-12) return false;
                if (e->k == draw::KindCircle) {
                    e->r = newR;
                    return true;
                }
                for (std::uint32_t id : e->pts)
                    if (draw::DrawPoint* q = d.findPoint(id)) q->p = c + (q->p - c) * (newR / oldR);
                return true;
            }
            const std::vector<std::uint32_t> ids = movingIds(d);
            const glm::dvec3 delta = p - currentGripPosition(d);
            bool moved = false;
            for (std::uint32_t id : ids)
                if (draw::DrawPoint* q = d.findPoint(id)) {
                    q->p += delta;
                    moved = true;
                }
            return moved && (delta.x != 0 || delta.y != 0 || delta.z != 0);
        });
    }

    void addVertex(CadCtx& ctx, const glm::dvec3& p)
    {
        if (ctx.edit([&](draw::Drawing& d) {
                draw::Entity* e = d.findEntity(grip_.entity);
                if (!e) return false;
                std::size_t index;
                if (grip_.kind == 1) {
                    index = std::size_t(std::max(grip_.index, 0));
                } else {
                    auto it = std::find(e->pts.begin(), e->pts.end(), grip_.point);
                    if (it == e->pts.end()) return false;
                    index = std::size_t(it - e->pts.begin());
                }
                const std::string layer = e->li;
                const draw::Rgba rgba = e->rgba;
                const std::uint32_t id = d.createPoint(p, layer.c_str(), rgba.data(), draw::kPointColourByLayer);
                if (!id) return false;
                e = d.findEntity(grip_.entity);  // the point store may have moved
                e->pts.insert(e->pts.begin() + std::ptrdiff_t(std::min(e->pts.size(), index + 1)), id);
                return true;
            }))
            steps_.push_back(ctx.lastStep);
    }

    void removeVertex(CadCtx& ctx)
    {
        bool refused = false;
        ctx.edit([&](draw::Drawing& d) {
            draw::Entity* e = d.findEntity(grip_.entity);
            if (grip_.kind != 0 || !e || e->k != draw::KindPolyline || e->pts.size() < 3) {
                refused = true;
                return false;
            }
            auto it = std::find(e->pts.begin(), e->pts.end(), grip_.point);
            if (it == e->pts.end()) return false;
            e->pts.erase(it);
            // A closed polyline needs three vertices; below that it becomes an open one.
            if (e->pts.size() < 3) e->f &= std::uint8_t(~draw::kEntityClosed);
            // The point no longer used by anything goes too, unless it is kept on purpose.
            if (const draw::DrawPoint* q = d.findPoint(grip_.point);
                q && !(q->f & (draw::kPointStandalone | draw::kPointKeep)) && d.entitiesUsingPoint(grip_.point).empty()) {
                const std::uint32_t gone = grip_.point;
                d.points.erase(std::remove_if(d.points.begin(), d.points.end(),
                                              [&](const draw::DrawPoint& x) { return x.id == gone; }),
                               d.points.end());
                d.rebuildIndex();
            }
            return true;
        });
        if (refused) ctx.log("A polyline keeps at least two vertices.");
    }
};

}  // namespace

void collectGrips(const VrShared& shared, const std::vector<std::uint32_t>& entities, std::vector<Grip>& out)
{
    out.clear();
    const draw::Drawing& d = shared.drawing;
    // Only what lies directly in the object open for editing has grips: a part of a closed object is
    // edited through that object.
    const std::uint32_t open = std::uint32_t(shared.openObjectId.load());
    std::unordered_set<std::uint32_t> seen;
    for (std::uint32_t id : entities) {
        const draw::Entity* e = d.findEntity(id);
        if (!e || e->ob != open || e->k == draw::KindText || e->k == draw::KindMText) continue;
        const bool poly = e->k == draw::KindPolyline;
        for (std::size_t i = 0; i < e->pts.size(); ++i) {
            const draw::DrawPoint* p = d.findPoint(e->pts[i]);
            if (!p || !seen.insert(p->id).second) continue;
            out.push_back({p->p, 0, id, p->id, std::int32_t(i), poly});
        }
        const std::size_t n = e->pts.size();
        if ((e->k == draw::KindLine || poly) && n >= 2) {
            const std::size_t segs = e->k == draw::KindLine ? 1 : ((e->f & draw::kEntityClosed) ? n : n - 1);
            for (std::size_t i = 0; i < segs; ++i) {
                const draw::DrawPoint* a = d.findPoint(e->pts[i]);
                const draw::DrawPoint* b = d.findPoint(e->pts[(i + 1) % n]);
                if (a && b) out.push_back({(a->p + b->p) * 0.5, 1, id, 0, std::int32_t(i), poly});
            }
        }
        glm::dvec3 c, u, v;
        double r;
        if ((e->k == draw::KindCircle || e->k == draw::KindCircle3P) && circleFrame(d, *e, c, r, u, v)) {
            const glm::dvec3 dirs[4] = {u, v, -u, -v};
            for (const glm::dvec3& w : dirs) out.push_back({c + r * w, 2, id, 0, -1, false});
        }
    }
}

bool tryGripClick(CadCtx& ctx, const ScreenPoint& screen)
{
    if (!ctx.shared || !ctx.view || !ctx.console) return false;
    const std::vector<unsigned> selected = ctx.selectedEntities();
    std::vector<Grip> grips;
    {
        std::lock_guard editLock(ctx.shared->editMutex);
        std::lock_guard stateLock(ctx.shared->stateMutex);
        collectGrips(*ctx.shared, std::vector<std::uint32_t>(selected.begin(), selected.end()), grips);
    }
    const Grip* best = nullptr;
    double bestD = 8.0;
    for (const Grip& g : grips) {
        ScreenPoint s{};
        if (!ctx.view->worldToScreen(g.position, s)) continue;
        const double dist = std::hypot(double(s.x - screen.x), double(s.y - screen.y));
        if (dist < bestD) {
            bestD = dist;
            best = &g;
        }
    }
    if (!best) return false;
    std::unique_ptr<CadCmd> cmd = std::make_unique<GripCmd>(*best);
    ctx.console->start(ctx, cmd, "GRIP");
    return true;
}

}  // namespace zelt
