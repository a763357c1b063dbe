#include "cad/top_down_view.h"

#include <algorithm>
#include <cmath>
#include <unordered_map>
#include <unordered_set>

#include <glm/common.hpp>

#include "cad/cad_context.h"
#include "scene/vr_shared.h"

namespace zelt {
namespace {

double pixelDistanceToSegment(const ImVec2& p, const ImVec2& a, const ImVec2& b, double& t)
{
    const double dx = b.x - a.x, dy = b.y - a.y;
    const double len2 = dx * dx + dy * dy;
    t = len2 > 0 ? std::clamp(((p.x - a.x) * dx + (p.y - a.y) * dy) / len2, 0.0, 1.0) : 0.0;
    const double qx = a.x + t * dx - p.x, qy = a.y + t * dy - p.y;
    return std::sqrt(qx * qx + qy * qy);
}

double pixelDistance(const ImVec2& a, const ImVec2& b) { return std::hypot(double(a.x - b.x), double(a.y - b.y)); }

bool layerHidden(const std::vector<LayerInfo>& layers, const char* name)
{
    for (const LayerInfo& l : layers)
        if (l.name == name) return !l.visible;
    return false;
}

}  // namespace

ImVec2 TopDownView::toScreen(double x, double y) const
{
    return ImVec2(float((x - left) * pixelsPerUnit), float((top - y) * pixelsPerUnit));
}

glm::dvec3 TopDownView::toWorld(const ImVec2& s) const
{
    return {left + s.x / pixelsPerUnit, top - s.y / pixelsPerUnit, 0.0};
}

bool TopDownView::worldToScreen(const glm::dvec3& w, ImVec2& s) const
{
    if (!std::isfinite(w.x) || !std::isfinite(w.y)) return false;
    s = toScreen(w.x, w.y);
    return true;
}

bool TopDownView::cursorPoint(const ImVec2& screen, glm::dvec3& world, int& snapKind)
{
    world = toWorld(screen);
    snapKind = -1;
    if (!snapToPoints) return true;
    std::lock_guard lock(shared_.stateMutex);
    double best = 8.0;
    for (const draw::DrawPoint& p : shared_.drawing.points) {
        if (!shared_.drawing.isPointShown(p)) continue;
        const double d = pixelDistance(toScreen(p.p.x, p.p.y), screen);
        if (d <= best) {
            best = d;
            world = p.p;
            snapKind = 0;
        }
    }
    return true;
}

bool TopDownView::mouseRay(const ImVec2& screen, glm::dvec3& origin, glm::dvec3& direction) const
{
    origin = toWorld(screen);
    origin.z = 1e6;
    direction = glm::dvec3(0, 0, -1);
    return true;
}

int TopDownView::pickLine(const ImVec2& screen, double& t)
{
    const std::vector<LayerInfo> layers = shared_.copyLayers();
    std::lock_guard lock(shared_.stateMutex);
    int best = -1;
    double bestD = 8.0;
    for (std::size_t i = 0; i < shared_.lines.size(); ++i) {
        const LineRecord& rec = shared_.lines[i];
        // The invisible box of a note is pickable: it is how a text is clicked.
        if (layerHidden(layers, rec.layer)) continue;
        double u = 0;
        const double d = pixelDistanceToSegment(screen, toScreen(rec.a.x, rec.a.y), toScreen(rec.b.x, rec.b.y), u);
        if (d <= bestD) {
            bestD = d;
            best = int(i);
            t = u;
        }
    }
    return best;
}

std::uint32_t TopDownView::pickDrawingPoint(const ImVec2& screen)
{
    std::lock_guard lock(shared_.stateMutex);
    std::uint32_t best = 0;
    double bestD = 14.0;
    for (const draw::DrawPoint& p : shared_.drawing.points) {
        if (!shared_.drawing.isPointShown(p)) continue;
        const double d = pixelDistance(toScreen(p.p.x, p.p.y), screen);
        if (d <= bestD) {
            bestD = d;
            best = p.id;
        }
    }
    return best;
}

int TopDownView::pickDimension(const ImVec2& screen)
{
    const std::vector<Dimension> dims = shared_.copyDimensions();
    int best = -1;
    double bestD = 8.0;
    for (std::size_t i = 0; i < dims.size(); ++i) {
        DimGeometry g;
        if (!dims[i].buildGeometry(g)) continue;
        for (const DimSegment& s : g.segments) {
            double u = 0;
            const double d = pixelDistanceToSegment(screen, toScreen(s.a.x, s.a.y), toScreen(s.b.x, s.b.y), u);
            if (d <= bestD) {
                bestD = d;
                best = int(i);
            }
        }
    }
    return best;
}

void TopDownView::selectLinesInShape(const std::vector<ImVec2>& polygon, int mode)
{
    if (polygon.empty()) return;
    float x0 = polygon[0].x, x1 = x0, y0 = polygon[0].y, y1 = y0;
    for (const ImVec2& p : polygon) {
        x0 = std::min(x0, p.x);
        x1 = std::max(x1, p.x);
        y0 = std::min(y0, p.y);
        y1 = std::max(y1, p.y);
    }
    auto inside = [&](const glm::dvec3& w) {
        const ImVec2 s = toScreen(w.x, w.y);
        return s.x >= x0 && s.x <= x1 && s.y >= y0 && s.y <= y1;
    };
    const std::vector<LayerInfo> layers = shared_.copyLayers();
    {
        std::lock_guard editLock(shared_.editMutex);
        std::lock_guard stateLock(shared_.stateMutex);
        // An entity counts when every one of its lines lies inside.
        std::unordered_map<std::uint32_t, bool> whole;
        for (std::size_t i = 0; i < shared_.lines.size() && i < shared_.lineEntityIds.size(); ++i) {
            const LineRecord& rec = shared_.lines[i];
            const bool in = !layerHidden(layers, rec.layer) && inside(rec.a) && inside(rec.b);
            auto [it, fresh] = whole.emplace(shared_.lineEntityIds[i], in);
            if (!fresh) it->second = it->second && in;
        }
        auto& sel = shared_.selectedLines;
        std::unordered_set<std::int32_t> have(sel.begin(), sel.end());
        std::unordered_set<std::int32_t> hit;
        for (std::size_t i = 0; i < shared_.lineEntityIds.size() && i < shared_.lines.size(); ++i)
            if (whole[shared_.lineEntityIds[i]]) hit.insert(std::int32_t(i));
        if (mode == 1) {
            for (std::size_t i = 0; i < shared_.lines.size(); ++i)
                if (hit.count(std::int32_t(i)) && !have.count(std::int32_t(i))) sel.push_back(std::int32_t(i));
        } else {
            sel.erase(std::remove_if(sel.begin(), sel.end(), [&](std::int32_t i) { return hit.count(i) > 0; }),
                      sel.end());
        }
    }
    shared_.editCounter.fetch_add(1);
}

bool TopDownView::selectionCommand(int kind)
{
    if (kind == 0) {
        if (refuseDelete) {
            shared_.setStatus("That is a part of an object picked on its own -- open the object to delete it.");
            return false;
        }
        CadCtx ctx;
        ctx.view = this;
        ctx.shared = &shared_;
        ctx.history = history;
        const std::vector<unsigned> entities = ctx.selectedEntities();
        const std::vector<unsigned> points = ctx.selectedPoints();
        const bool deleted = ctx.edit([&](draw::Drawing& d) {
            if (entities.empty() && points.empty()) return false;
            d.removeEntities(std::vector<std::uint32_t>(entities.begin(), entities.end()));
            std::vector<std::uint32_t> gone(points.begin(), points.end());
            d.points.erase(std::remove_if(d.points.begin(), d.points.end(),
                                          [&](const draw::DrawPoint& p) {
                                              return std::find(gone.begin(), gone.end(), p.id) != gone.end();
                                          }),
                           d.points.end());
            d.rebuildIndex();
            d.dropUnusedPoints();
            return true;
        });
        clearSelection();
        return deleted;
    }
    if (kind != 9) return false;
    const std::vector<LayerInfo> layers = shared_.copyLayers();
    {
        std::lock_guard editLock(shared_.editMutex);
        std::lock_guard stateLock(shared_.stateMutex);
        shared_.selectedLines.clear();
        for (std::size_t i = 0; i < shared_.lines.size(); ++i)
            if (!layerHidden(layers, shared_.lines[i].layer)) shared_.selectedLines.push_back(std::int32_t(i));
        const std::unordered_set<std::uint32_t> used = shared_.usedPointIds();
        selectedPoints_.clear();
        for (const draw::DrawPoint& p : shared_.drawing.points)
            if ((p.f & draw::kPointStandalone) && !used.count(p.id) && shared_.drawing.isPointShown(p))
                selectedPoints_.push_back(p.id);
    }
    shared_.editCounter.fetch_add(1);
    return true;
}

void TopDownView::clearSelection()
{
    selectedPoints_.clear();
    {
        std::lock_guard editLock(shared_.editMutex);
        shared_.selectedLines.clear();
    }
    shared_.editCounter.fetch_add(1);
}

std::vector<std::uint32_t> TopDownView::selectedObjects()
{
    CadCtx ctx;
    ctx.view = this;
    ctx.shared = &shared_;
    const std::vector<unsigned> entities = ctx.selectedEntities();
    const std::vector<unsigned> points = ctx.selectedPoints();
    std::vector<std::uint32_t> out;
    std::lock_guard lock(shared_.stateMutex);
    const draw::Drawing& d = shared_.drawing;
    auto touch = [&](std::uint32_t ob) {
        if (ob == 0 || ob == d.openObject) return;
        const std::uint32_t outer = d.childOnPathTo(ob, d.openObject);
        if (outer && std::find(out.begin(), out.end(), outer) == out.end()) out.push_back(outer);
    };
    for (unsigned id : entities)
        if (const draw::Entity* e = d.findEntity(id)) touch(e->ob);
    for (unsigned id : points)
        if (const draw::DrawPoint* p = d.findPoint(id)) touch(p->ob);
    return out;
}

bool TopDownView::explodeObject(std::uint32_t objectId)
{
    CadCtx ctx;
    ctx.view = this;
    ctx.shared = &shared_;
    ctx.history = history;
    std::string name;
    const bool done = ctx.edit([&](draw::Drawing& d) {
        const draw::Object* o = d.findObject(objectId);
        if (!o) return false;
        name = o->nm;
        return d.dissolveObject(objectId);
    });
    if (done) shared_.setStatus("Object '" + name + "' exploded -- what was in it is still selected, one level up");
    return done;
}

bool TopDownView::createObject(const std::string& name, std::string& text)
{
    CadCtx ctx;
    ctx.view = this;
    ctx.shared = &shared_;
    ctx.history = history;
    const std::vector<unsigned> entities = ctx.selectedEntities();
    const std::vector<unsigned> points = ctx.selectedPoints();
    const std::vector<std::uint32_t> objects = selectedObjects();
    if (entities.empty() && points.empty()) {
        text = "Create object: select lines, curves, Points or objects first";
        return false;
    }
    glm::dvec3 pivot(0.0);
    {
        std::vector<unsigned> all = entities;
        if (!ctx.centreOfEntities(all, pivot)) pivot = glm::dvec3(0.0);
    }
    std::uint32_t made = 0;
    std::string error;
    std::vector<std::uint32_t> contentEntities, contentPoints;
    ctx.edit([&](draw::Drawing& d) {
        made = d.createObject(std::vector<std::uint32_t>(entities.begin(), entities.end()),
                              std::vector<std::uint32_t>(points.begin(), points.end()), name.c_str(), pivot, &error,
                              objects);
        if (made) d.objectContents(made, &contentEntities, &contentPoints);
        return made != 0;
    });
    if (!made) {
        text = "Create object: " + (error.empty() ? std::string("nothing could be grouped") : error);
        return false;
    }
    std::vector<unsigned> standalone;
    {
        std::lock_guard lock(shared_.stateMutex);
        for (std::uint32_t id : contentPoints)
            if (const draw::DrawPoint* p = shared_.drawing.findPoint(id); p && (p->f & draw::kPointStandalone))
                standalone.push_back(id);
    }
    ctx.select(std::vector<unsigned>(contentEntities.begin(), contentEntities.end()), standalone);
    text = "Object '" + name + "' created";
    return true;
}

}  // namespace zelt

namespace zelt {

bool TopDownView::createObject(const std::string& name, int, std::string& text)
{
    CadCtx ctx;
    ctx.view = this;
    ctx.shared = &shared_;
    ctx.history = history;
    const std::vector<unsigned> entities = ctx.selectedEntities();
    const std::vector<unsigned> points = ctx.selectedPoints();
    std::uint32_t made = 0;
    std::string error;
    std::vector<std::uint32_t> members, memberPoints;
    ctx.edit([&](draw::Drawing& d) {
        // Entities and Points inside objects are grouped through the object below the open one that holds them.
        std::vector<std::uint32_t> looseEntities, loosePoints, objects;
        glm::dvec3 lo(1e300), hi(-1e300);
        auto widen = [&](std::uint32_t pointId) {
            if (const draw::DrawPoint* p = d.findPoint(pointId)) {
                lo = glm::min(lo, p->p);
                hi = glm::max(hi, p->p);
            }
        };
        auto addObject = [&](std::uint32_t ob) {
            const std::uint32_t top = d.childOnPathTo(ob, d.openObject);
            if (top && std::find(objects.begin(), objects.end(), top) == objects.end()) objects.push_back(top);
        };
        for (unsigned id : entities)
            if (const draw::Entity* e = d.findEntity(id)) {
                for (std::uint32_t p : e->pts) widen(p);
                if (e->ob == d.openObject) looseEntities.push_back(id);
                else addObject(e->ob);
            }
        for (unsigned id : points)
            if (const draw::DrawPoint* p = d.findPoint(id)) {
                widen(id);
                if (p->ob == d.openObject) loosePoints.push_back(id);
                else addObject(p->ob);
            }
        const glm::dvec3 pivot = lo.x <= hi.x ? (lo + hi) * 0.5 : glm::dvec3(0.0);
        made = d.createObject(looseEntities, loosePoints, name.c_str(), pivot, &error, objects);
        if (made) d.objectContents(made, &members, &memberPoints);
        return made != 0;
    });
    if (!made) {
        text = "Create object: " + error;
        return false;
    }
    std::vector<unsigned> standalone;
    {
        std::lock_guard lock(shared_.stateMutex);
        for (std::uint32_t id : memberPoints)
            if (const draw::DrawPoint* p = shared_.drawing.findPoint(id); p && (p->f & draw::kPointStandalone))
                standalone.push_back(id);
        const draw::Object* o = shared_.drawing.findObject(made);
        text = std::string("Object '") + (o ? o->nm : name.c_str()) + "' created";
    }
    ctx.select(std::vector<unsigned>(members.begin(), members.end()), standalone);
    return true;
}

}  // namespace zelt
