// The drafting clipboard: copies of selected geometry kept in memory, pasted at a point or in place.
#include <algorithm>
#include <limits>
#include <memory>
#include <unordered_set>

#include "cad/cad_console.h"
#include "cad/cad_context.h"
#include "cad/cad_view.h"
#include "scene/vr_shared.h"

namespace zelt {

CadClipboard& cadClipboard()
{
    static CadClipboard clipboard;
    return clipboard;
}

draw::Drawing extractSelection(const draw::Drawing& source, const std::vector<unsigned>& entities,
                               const std::vector<unsigned>& points)
{
    draw::Drawing d = source;
    d.openObject = 0;
    d.selectedObject = 0;
    d.hiddenIds.clear();
    const std::unordered_set<std::uint32_t> keepEntities(entities.begin(), entities.end());
    std::unordered_set<std::uint32_t> keepPoints(points.begin(), points.end());
    d.entities.erase(std::remove_if(d.entities.begin(), d.entities.end(),
                                    [&](const draw::Entity& e) { return !keepEntities.count(e.id); }),
                     d.entities.end());
    for (const draw::Entity& e : d.entities) keepPoints.insert(e.pts.begin(), e.pts.end());
    d.points.erase(std::remove_if(d.points.begin(), d.points.end(),
                                  [&](const draw::DrawPoint& p) { return !keepPoints.count(p.id); }),
                   d.points.end());
    // Objects that hold anything copied stay with their parents; the others go.
    d.rebuildIndex();
    std::unordered_set<std::uint32_t> keepObjects;
    auto keepChain = [&](std::uint32_t ob) {
        while (ob != 0 && keepObjects.insert(ob).second) {
            const draw::Object* o = d.findObject(ob);
            ob = o ? o->pa : 0;
        }
    };
    for (const draw::Entity& e : d.entities) keepChain(e.ob);
    for (const draw::DrawPoint& p : d.points) keepChain(p.ob);
    d.objects.erase(std::remove_if(d.objects.begin(), d.objects.end(),
                                   [&](const draw::Object& o) { return !keepObjects.count(o.id); }),
                    d.objects.end());
    std::unordered_set<std::uint32_t> usedDefs;
    for (const draw::Object& o : d.objects) usedDefs.insert(o.df);
    d.defs.erase(std::remove_if(d.defs.begin(), d.defs.end(), [&](const draw::Def& x) { return !usedDefs.count(x.id); }),
                 d.defs.end());
    d.rebuildIndex();
    return d;
}

bool CadCtx::copyToClipboard(const glm::dvec3* base)
{
    const std::vector<unsigned> entities = selectedEntities();
    const std::vector<unsigned> points = selectedPoints();
    if ((entities.empty() && points.empty()) || !shared) return false;
    CadClipboard& clip = cadClipboard();
    std::lock_guard lock(shared->stateMutex);
    clip.drawing = extractSelection(shared->drawing, entities, points);
    clip.hasContent = !clip.drawing.points.empty() || !clip.drawing.entities.empty();
    if (base) {
        clip.base = *base;
    } else if (clip.drawing.points.empty()) {
        clip.base = glm::dvec3(0.0);
    } else {
        glm::dvec3 lo(std::numeric_limits<double>::infinity());
        for (const draw::DrawPoint& p : clip.drawing.points) lo = glm::min(lo, p.p);
        clip.base = lo;
    }
    return clip.hasContent;
}

namespace {

class CopyClipCmd : public CadCmd {
public:
    CopyClipCmd(bool withBase, bool cut) : withBase_(withBase), cut_(cut) {}
    void start(CadCtx&) override
    {
        if (withBase_)
            ask(CadInputPoint, "Specify base point");
        else
            ask(CadInputSelect, "Select objects");
    }
    void point(CadCtx&, const glm::dvec3& p) override
    {
        base_ = p;
        hasBase_ = true;
        ask(CadInputSelect, "Select objects");
    }
    bool takesSelection() const override { return true; }
    void selected(CadCtx& ctx) override
    {
        setDone();
        if (!ctx.copyToClipboard(hasBase_ ? &base_ : nullptr)) {
            ctx.log("Nothing to copy.");
            return;
        }
        const std::string n = std::to_string(cadClipboard().drawing.entities.size());
        if (cut_) {
            // The view may refuse to delete (a part of an object picked on its own): it says why itself, and
            // that refusal must not be covered by a report of a cut that did not happen.
            if (!ctx.view || !ctx.view->selectionCommand(0)) {
                ctx.log(n + " object(s) copied but not cut: the selection could not be deleted.");
                return;
            }
            ctx.log(n + " object(s) cut -- PASTECLIP (Ctrl+V) puts them in");
            return;
        }
        ctx.log(n + " object(s) copied -- PASTECLIP (Ctrl+V) puts them in");
        ctx.clearSelection();
    }

private:
    bool withBase_, cut_;
    bool hasBase_ = false;
    glm::dvec3 base_{0.0};
};

class PasteCmd : public CadCmd {
public:
    explicit PasteCmd(int mode) : mode_(mode) {}
    void start(CadCtx& ctx) override
    {
        if (!cadClipboard().hasContent) {
            ctx.log("The clipboard is empty -- COPYCLIP (Ctrl+C) first.");
            setDone();
            return;
        }
        if (mode_ == 2) {
            paste(ctx, cadClipboard().base);
            return;
        }
        ask(CadInputPoint, "Specify insertion point");
    }
    void point(CadCtx& ctx, const glm::dvec3& p) override { paste(ctx, p); }
    void preview(CadCtx&, const glm::dvec3* cursor, CadPreview& out) override
    {
        if (!cursor) return;
        const CadClipboard& clip = cadClipboard();
        std::vector<draw::Segment> segs;
        // A large clipboard shows only its first entities, so the preview stays cheap every frame.
        for (const draw::Entity& e : clip.drawing.entities) {
            if (segs.size() > 4000) break;
            clip.drawing.tessellateEntity(e, segs);
        }
        const glm::dvec3 offset = *cursor - clip.base;
        for (const draw::Segment& s : segs)
            if (!s.construction) out.segments.emplace_back(s.a + offset, s.b + offset);
    }

private:
    int mode_;

    void paste(CadCtx& ctx, const glm::dvec3& at)
    {
        setDone();
        const CadClipboard& clip = cadClipboard();
        const glm::dvec3 offset = mode_ == 2 ? glm::dvec3(0.0) : at - clip.base;
        std::vector<unsigned> entities, points;
        ctx.edit([&](draw::Drawing& d) {
            const std::uint32_t first = d.nextId;
            d.append(clip.drawing, offset);
            const std::uint32_t open = d.openObject;
            for (draw::Object& o : d.objects)
                if (o.id >= first && o.pa == 0 && open != 0 && o.id != open) o.pa = open;
            for (draw::Entity& e : d.entities)
                if (e.id >= first) {
                    if (e.ob == 0 && open != 0) e.ob = open;
                    entities.push_back(e.id);
                }
            for (draw::DrawPoint& p : d.points)
                if (p.id >= first) {
                    if (p.ob == 0 && open != 0) p.ob = open;
                    if (p.f & draw::kPointStandalone) points.push_back(p.id);
                }
            d.rebuildIndex();
            return true;
        });
        ctx.select(entities, points);
        if (mode_ == 1 && ctx.view) {
            // Grouped as one object; when that fails the pasted geometry stays loose (and selected).
            std::string text;
            if (!ctx.view->createObject("Pasted", 0, text)) ctx.log("Paste as object: " + text);
            ctx.select(entities, points);
        }
        ctx.log(std::to_string(entities.size()) + " object(s) pasted");
    }
};

template <class T, class... Args>
std::function<std::unique_ptr<CadCmd>()> maker(Args... args)
{
    return [=] { return std::unique_ptr<CadCmd>(new T(args...)); };
}

}  // namespace

void cadRegisterClipboard(std::vector<CadCmdDef>& table)
{
    table.push_back({"COPYCLIP", "", "copy the selection to the clipboard (Ctrl+C)", maker<CopyClipCmd>(false, false)});
    table.push_back({"COPYBASE", "", "copy with a base point (Ctrl+Shift+C)", maker<CopyClipCmd>(true, false)});
    table.push_back({"CUTCLIP", "", "cut the selection to the clipboard (Ctrl+X)", maker<CopyClipCmd>(false, true)});
    table.push_back({"PASTECLIP", "", "paste at a point (Ctrl+V)", maker<PasteCmd>(0)});
    table.push_back({"PASTEBLOCK", "", "paste as one object (Ctrl+Shift+V)", maker<PasteCmd>(1)});
    table.push_back({"PASTEORIG", "", "paste where it was copied from", maker<PasteCmd>(2)});
}

}  // namespace zelt
