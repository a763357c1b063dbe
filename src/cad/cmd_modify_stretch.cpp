// STRETCH: moves the drawing points inside a crossing window, so lines with one end inside stretch and
// objects wholly inside move as a block.
#include <mutex>
#include <unordered_map>
#include <unordered_set>

#include <glm/gtc/matrix_transform.hpp>

#include "cad/cad_context.h"
#include "cad/cad_view.h"
#include "cad/cmd_modify_shared.h"
#include "scene/vr_shared.h"

namespace zelt {

// Runs a stretch in three steps: a window picks the points, a base point and a second point give
// the shift, and one edit moves them. window() projects the shown points to the screen, tests them
// with the even-odd rule of screenPolygonContains and leaves the chosen ids in taken_. point() is
// then called twice, first to store the base and then to apply the shift, while preview() draws
// the lines as they would end up. taken_ links the steps, so point() does nothing until window()
// has filled it.
bool screenPolygonContains(const std::vector<ScreenPoint>& polygon, const ScreenPoint& p)
{
    bool inside = false;
    if (polygon.empty()) return false;
    for (std::size_t i = 0, j = polygon.size() - 1; i < polygon.size(); j = i++) {
        const ScreenPoint& a = polygon[i];
        const ScreenPoint& b = polygon[j];
        // One end counts as above and the other as not above, so a corner shared by two edges is
        // not crossed twice. A level edge fails this test, which also keeps the division below
        // from dividing by zero.
        if ((a.y > p.y) != (b.y > p.y)) {
            const double x = double(a.x) + (double(p.y) - a.y) * (double(b.x) - a.x) / (double(b.y) - a.y);
            if (double(p.x) < x) inside = !inside;
        }
    }
    return inside;
}

namespace {

class StretchCmd : public CadCmd {
public:
    void start(CadCtx&) override
    {
        ask(CadInputWindow, "Select objects to stretch by crossing-window (two corners)");
    }

    void window(CadCtx& ctx, const std::vector<ScreenPoint>& corners) override
    {
        // Without a view nothing can be projected into the window.
        if (!ctx.view || !ctx.shared) {
            setDone();
            return;
        }
        taken_.clear();
        {
            std::lock_guard lock(ctx.shared->stateMutex);
            const draw::Drawing& d = ctx.shared->drawing;
            struct Count {
                std::size_t shown = 0, inside = 0;
            };
            std::unordered_map<std::uint32_t, Count> objects;
            for (const draw::DrawPoint& p : d.points) {
                if (!d.isPointShown(p)) continue;
                ScreenPoint s{};
                // A point the view cannot project counts as shown but not inside, so it holds its
                // whole object in place.
                const bool in = ctx.view->worldToScreen(p.p, s) && screenPolygonContains(corners, s);
                const std::uint32_t outer = d.outermostObject(p.ob);
                // Points outside any object are judged one by one; this is what lets a line with
                // one end inside stretch.
                if (outer == 0) {
                    if (in) taken_.push_back(p.id);
                    continue;
                }
                Count& c = objects[outer];
                ++c.shown;
                if (in) ++c.inside;
            }
            // An object moves only as a whole: every shown point of it inside, then all of its points go.
            std::unordered_set<std::uint32_t> whole;
            for (const auto& [id, c] : objects)
                if (c.shown > 0 && c.inside == c.shown) whole.insert(id);
            // This second pass does not ask isPointShown, so hidden points of a chosen object move
            // along with the shown ones. With 4 shown points inside and 2 hidden, all 6 are taken;
            // with 3 of 4 inside, none.
            if (!whole.empty())
                for (const draw::DrawPoint& p : d.points)
                    if (p.ob != 0 && whole.count(d.outermostObject(p.ob))) taken_.push_back(p.id);
        }
        if (taken_.empty()) {
            ctx.log("Nothing inside the window.");
            setDone();
            return;
        }
        ctx.log(std::to_string(taken_.size()) + " Point(s) to move");
        ask(CadInputPoint, "Specify base point");
    }

    void point(CadCtx& ctx, const glm::dvec3& p) override
    {
        if (taken_.empty()) return;
        if (!baseGiven_) {
            base_ = p;
            baseGiven_ = true;
            ask(CadInputPoint, "Specify second point", {}, &base_);
            return;
        }
        const draw::Transform t = toDrawTransform(glm::translate(glm::dmat4(1.0), p - base_));
        ctx.editMoved([&](draw::Drawing& d) {
            d.transformPoints(taken_, t);
            return true;
        });
        setDone();
    }

    void preview(CadCtx& ctx, const glm::dvec3* cursor, CadPreview& out) override
    {
        if (!cursor || !baseGiven_ || !ctx.shared) return;
        const glm::dvec3 delta = *cursor - base_;
        // A set makes the two lookups per line cheap, since this runs over all entities of the
        // drawing while the lock is held.
        const std::unordered_set<std::uint32_t> moving(taken_.begin(), taken_.end());
        std::lock_guard lock(ctx.shared->stateMutex);
        const draw::Drawing& d = ctx.shared->drawing;
        for (const draw::Entity& e : d.entities) {
            if (e.k != draw::KindLine || e.pts.size() != 2) continue;
            const bool ma = moving.count(e.pts[0]) > 0, mb = moving.count(e.pts[1]) > 0;
            if (!ma && !mb) continue;
            const draw::DrawPoint* a = d.findPoint(e.pts[0]);
            const draw::DrawPoint* b = d.findPoint(e.pts[1]);
            if (!a || !b) continue;
            // Only the end that moves gets the shift: with one end taken the line stretches, with
            // both it slides unchanged.
            out.segments.emplace_back(ma ? a->p + delta : a->p, mb ? b->p + delta : b->p);
        }
    }

private:
    std::vector<std::uint32_t> taken_;
    glm::dvec3 base_{0.0};
    bool baseGiven_ = false;
};

}  // namespace

std::unique_ptr<CadCmd> makeStretchCmd() { return std::make_unique<StretchCmd>(); }

}  // namespace zelt
