// The draw command family: commands that add lines and curves point by point.
#include <algorithm>
#include <cmath>
#include <memory>

#include "cad/cad_console.h"
#include "cad/cad_context.h"
#include "scene/drawing.h"

namespace zelt {
namespace {

constexpr double kWeldTolerance = 0.001;

class LineCmd : public CadCmd {
public:
    void start(CadCtx&) override { prompt(); }

    void point(CadCtx& ctx, const glm::dvec3& p) override
    {
        if (!points_.empty()) segment(ctx, points_.back(), p);
        else steps_.push_back(nullptr);
        points_.push_back(p);
        prompt();
    }

    void number(CadCtx& ctx, double x) override
    {
        if (points_.empty() || !(x > 0) || !ctx.console || !ctx.console->cursorValid) return;
        const glm::dvec3 d = ctx.console->cursor - points_.back();
        const double len = std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z);
        if (len < 1e-12) return;
        point(ctx, points_.back() + d * (x / len));
    }

    void keyword(CadCtx& ctx, const std::string& kw) override
    {
        if (kw == "Close" && points_.size() > 2) {
            segment(ctx, points_.back(), points_.front());
            setDone();
            return;
        }
        if (kw == "Undo" && !points_.empty()) {
            // Only this command's own segment is taken back: a refused segment recorded nothing, and a
            // step someone else pushed since stays.
            const void* step = steps_.back();
            if (step && !ctx.undoOwnStep(step))
                ctx.log("The last segment can no longer be undone here: a later change lies on top of it.");
            points_.pop_back();
            steps_.pop_back();
            prompt();
        }
    }

    void enter(CadCtx&) override { setDone(); }

    void preview(CadCtx&, const glm::dvec3* cursor, CadPreview& out) override
    {
        if (cursor && !points_.empty()) out.segments.emplace_back(points_.back(), *cursor);
    }

private:
    std::vector<glm::dvec3> points_;
    std::vector<const void*> steps_;  // per point: the undo step its segment recorded, or null

    void prompt()
    {
        std::vector<std::string> keywords;
        if (points_.size() > 2) keywords.push_back("Close");
        if (!points_.empty()) keywords.push_back("Undo");
        ask(CadInputPoint, points_.empty() ? "Specify first point" : "Specify next point", std::move(keywords),
            points_.empty() ? nullptr : &points_.back(), true);
    }

    void segment(CadCtx& ctx, const glm::dvec3& a, const glm::dvec3& b)
    {
        char layer[32];
        int colour = 0;
        ctx.currentLayer(layer, colour);
        const bool made = ctx.editAdding([&](draw::Drawing& d) {
            const std::uint32_t firstNew = d.nextId;
            const std::uint32_t pa = d.weldPoint(a, kWeldTolerance, layer);
            const std::uint32_t pb = d.weldPoint(b, kWeldTolerance, layer);
            if (pa && pb && pa != pb && d.addLine(pa, pb, layer) != 0) return true;
            // Refused (both ends on one point): take back only the points made for it.
            std::vector<std::uint32_t> made;
            for (std::uint32_t id : {pa, pb})
                if (id >= firstNew && d.entitiesUsingPoint(id).empty()) made.push_back(id);
            if (made.empty()) return false;
            d.points.erase(std::remove_if(d.points.begin(), d.points.end(),
                                          [&](const draw::DrawPoint& q) {
                                              return std::find(made.begin(), made.end(), q.id) != made.end();
                                          }),
                           d.points.end());
            d.rebuildIndex();
            return false;
        });
        steps_.push_back(made ? ctx.lastStep : nullptr);
    }
};

}  // namespace

void cadRegisterDraw(std::vector<CadCmdDef>& table)
{
    table.push_back({"LINE", "L", "lines from point to point", [] { return std::make_unique<LineCmd>(); }});
}

}  // namespace zelt
