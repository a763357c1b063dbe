// Clicks in the view at the running command's step, selection rectangles and the typed selection options.
#include <algorithm>
#include <cstring>
#include <string>
#include <unordered_set>

#include "cad/cad_console.h"
#include "cad/cad_context.h"
#include "cad/cad_view.h"
#include "scene/vr_shared.h"

namespace zelt {

void CadConsole::viewClick(CadCtx& ctx, const ScreenPoint& p, bool shift)
{
    if (!running || !takesViewClicks()) return;
    CadCmd* cmd = running.get();
    switch (cmd->request.kind) {
    case CadInputPoint: {
        glm::dvec3 w;
        int snap = -1;
        if (ctx.view && ctx.view->cursorPoint(p, w, snap)) givePoint(ctx, w);
        return;
    }
    case CadInputSelect:
        clickSelect(ctx, p, shift);
        return;
    case CadInputPick: {
        glm::dvec3 at;
        const unsigned id = ctx.pickEntity(p.x, p.y, &at, cmd->request.anyKind);
        if (id == 0) {
            ctx.log("Nothing there -- pick an object.");
            return;
        }
        // Shift held at the pick is told to the command (FILLET makes a sharp corner with it).
        pickShift = shift;
        cmd->picked(ctx, id, at);
        pickShift = false;
        refreshPrompt(ctx, false);
        return;
    }
    case CadInputWindow:
        if (!cornerSet) {
            corner = p;
            cornerSet = true;
            return;
        }
        cornerSet = false;
        cmd->window(ctx, {corner, ScreenPoint(p.x, corner.y), p, ScreenPoint(corner.x, p.y)});
        refreshPrompt(ctx, false);
        return;
    case CadInputPickDims: {
        const int index = ctx.view ? ctx.view->pickDimension(p) : -1;
        if (index < 0) {
            ctx.log("Nothing there -- pick a dimension.");
            return;
        }
        cmd->pickedDim(ctx, index);
        refreshPrompt(ctx, false);
        return;
    }
    default:
        return;
    }
}

bool CadConsole::viewRightClick(CadCtx& ctx)
{
    if (!running) return false;
    submit(ctx);
    return true;
}

bool CadConsole::clickSelect(CadCtx& ctx, const ScreenPoint& p, bool shift)
{
    const int mode = (shift || removeMode) ? 2 : 1;
    if (!cornerSet) return pickToggle(ctx, p, mode);
    const bool crossing = windowMode == 2 || (windowMode == 0 && p.x < corner.x);
    if (crossing)
        selectCrossing(*this, ctx, corner, p, mode);
    else if (ctx.view)
        ctx.view->selectLinesInShape({corner, ScreenPoint(p.x, corner.y), p, ScreenPoint(corner.x, p.y)}, mode);
    cornerSet = false;
    windowMode = 0;
    ctx.log(std::to_string(ctx.selectedEntities().size() + ctx.selectedPoints().size()) + " selected");
    return true;
}

bool CadConsole::pickToggle(CadCtx& ctx, const ScreenPoint& p, int mode)
{
    if (!ctx.view || !ctx.shared) return true;
    if (const std::uint32_t object = ctx.view->pickObject(p)) {
        ctx.view->selectObject(object, mode);
        return true;
    }
    double t = 0;
    const int line = ctx.view->pickLine(p, t);
    if (line >= 0) {
        VrShared& vr = *ctx.shared;
        {
            std::lock_guard editLock(vr.editMutex);
            std::lock_guard stateLock(vr.stateMutex);
            const std::vector<std::int32_t> target = vr.linesOfClickTarget(line);
            auto& sel = vr.selectedLines;
            if (mode == 1) {
                for (std::int32_t i : target)
                    if (std::find(sel.begin(), sel.end(), i) == sel.end()) sel.push_back(i);
            } else {
                const std::unordered_set<std::int32_t> drop(target.begin(), target.end());
                sel.erase(std::remove_if(sel.begin(), sel.end(), [&](std::int32_t i) { return drop.count(i) > 0; }),
                          sel.end());
            }
        }
        vr.editCounter.fetch_add(1);
        return true;
    }
    if (const std::uint32_t point = ctx.view->pickDrawingPoint(p)) {
        auto& pts = ctx.view->selectedPointIds();
        auto it = std::find(pts.begin(), pts.end(), point);
        if (mode == 1 && it == pts.end()) pts.push_back(point);
        if (mode == 2 && it != pts.end()) pts.erase(it);
        return true;
    }
    cornerSet = true;
    corner = p;
    return true;
}

bool segmentsCross2d(const ScreenPoint& a, const ScreenPoint& b, const ScreenPoint& c, const ScreenPoint& d)
{
    auto cross = [](double ux, double uy, double vx, double vy) { return ux * vy - uy * vx; };
    const bool s1 = cross(d.x - c.x, d.y - c.y, a.x - c.x, a.y - c.y) > 0;
    const bool s2 = cross(d.x - c.x, d.y - c.y, b.x - c.x, b.y - c.y) > 0;
    const bool s3 = cross(b.x - a.x, b.y - a.y, c.x - a.x, c.y - a.y) > 0;
    const bool s4 = cross(b.x - a.x, b.y - a.y, d.x - a.x, d.y - a.y) > 0;
    return s1 != s2 && s3 != s4;
}

void selectCrossing(CadConsole&, CadCtx& ctx, const ScreenPoint& a, const ScreenPoint& b, int mode)
{
    if (!ctx.shared || !ctx.view) return;
    VrShared& vr = *ctx.shared;
    const std::vector<LayerInfo> layers = vr.copyLayers();
    auto hiddenLayer = [&](const char* name) {
        for (const LayerInfo& l : layers)
            if (l.name == name) return !l.visible;
        return false;
    };
    const float x0 = std::min(a.x, b.x), x1 = std::max(a.x, b.x), y0 = std::min(a.y, b.y), y1 = std::max(a.y, b.y);
    auto inside = [&](const ScreenPoint& q) { return q.x >= x0 && q.x <= x1 && q.y >= y0 && q.y <= y1; };
    const ScreenPoint c0(x0, y0), c1(x1, y0), c2(x1, y1), c3(x0, y1);
    {
        std::lock_guard editLock(vr.editMutex);
        std::lock_guard stateLock(vr.stateMutex);
        std::vector<std::int32_t> hits;
        std::unordered_set<std::int32_t> hitSet;
        for (std::size_t i = 0; i < vr.lines.size(); ++i) {
            const LineRecord& rec = vr.lines[i];
            if (hiddenLayer(rec.layer)) continue;
            ScreenPoint pa{}, pb{};
            if (!ctx.view->worldToScreen(rec.a, pa) || !ctx.view->worldToScreen(rec.b, pb)) continue;
            const bool hit = inside(pa) || inside(pb) || segmentsCross2d(pa, pb, c0, c1) ||
                             segmentsCross2d(pa, pb, c1, c2) || segmentsCross2d(pa, pb, c2, c3) ||
                             segmentsCross2d(pa, pb, c3, c0);
            if (!hit) continue;
            for (std::int32_t j : vr.linesOfClickTarget(std::int32_t(i)))
                if (hitSet.insert(j).second) hits.push_back(j);
        }
        auto& sel = vr.selectedLines;
        if (mode == 1) {
            const std::unordered_set<std::int32_t> have(sel.begin(), sel.end());
            for (std::int32_t j : hits)
                if (!have.count(j)) sel.push_back(j);
        } else {
            sel.erase(std::remove_if(sel.begin(), sel.end(), [&](std::int32_t j) { return hitSet.count(j) > 0; }),
                      sel.end());
        }
        const std::unordered_set<std::uint32_t> used = vr.usedPointIds();
        auto& pts = ctx.view->selectedPointIds();
        for (const draw::DrawPoint& p : vr.drawing.points) {
            if (!(p.f & draw::kPointStandalone) || used.count(p.id) || !vr.drawing.isPointShown(p)) continue;
            ScreenPoint s{};
            if (!ctx.view->worldToScreen(p.p, s) || !inside(s)) continue;
            auto it = std::find(pts.begin(), pts.end(), p.id);
            if (mode == 1 && it == pts.end()) pts.push_back(p.id);
            if (mode == 2 && it != pts.end()) pts.erase(it);
        }
    }
    vr.editCounter.fetch_add(1);
}

void CadConsole::selectOption(CadCtx& ctx, const std::string& k)
{
    if (k == "ALL") {
        if (ctx.view) ctx.view->selectionCommand(9);
        ctx.log("Everything selected");
    } else if (k == "P") {
        ctx.select(prevEntities, prevPoints);
        ctx.log("The previous selection");
    } else if (k == "L") {
        unsigned last = 0;
        if (ctx.shared) {
            std::lock_guard lock(ctx.shared->stateMutex);
            for (const draw::Entity& e : ctx.shared->drawing.entities)
                if (ctx.shared->drawing.isEntityShown(e) && e.id > last) last = e.id;
        }
        if (last) ctx.select({last}, {});
    } else if (k == "W") {
        windowMode = 1;
        ctx.log("Window: pick its corners");
    } else if (k == "C") {
        windowMode = 2;
        ctx.log("Crossing: pick its corners");
    } else if (k == "R") {
        removeMode = true;
        ctx.log("Remove objects:");
    } else if (k == "A") {
        removeMode = false;
        ctx.log("Add objects:");
    } else {
        ctx.log("Select objects, or ALL / L / P / W / C / R / A; Enter ends.");
        ++errorCount;
    }
}

void CadConsole::finishSelection(CadCtx& ctx)
{
    if (!running) return;
    prevEntities = ctx.selectedEntities();
    prevPoints = ctx.selectedPoints();
    cornerSet = false;
    removeMode = false;
    if (prevEntities.empty() && prevPoints.empty() && !running->request.acceptsEmpty) {
        ctx.log("Nothing selected.");
        endRunning(ctx);
        shownPrompt.clear();
        return;
    }
    ctx.log(std::to_string(prevEntities.size() + prevPoints.size()) + " found");
    running->request.kind = CadInputNone;
    running->selected(ctx);
    refreshPrompt(ctx, false);
}

}  // namespace zelt
