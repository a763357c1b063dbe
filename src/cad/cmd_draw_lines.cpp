// The polygonal and free-curve draw commands: PLINE, SPLINE, RECTANG, POINT, XLINE, RAY and POLYGON.
#include <algorithm>
#include <cmath>
#include <cstdio>

#include <glm/geometric.hpp>

#include "cad/cad_console.h"
#include "cad/cad_context.h"
#include "cad/cmd_draw_shared.h"

namespace zelt {
namespace {

// The point x from the last point toward the cursor, for a bare distance that reached the command.
bool pointTowardCursor(CadCtx& ctx, const glm::dvec3& from, double x, glm::dvec3& out)
{
    if (!(x > 0) || !std::isfinite(x) || !ctx.console || !ctx.console->cursorValid) return false;
    const glm::dvec3 d = ctx.console->cursor - from;
    const double len = glm::length(d);
    if (!(len >= 1e-12)) return false;
    out = from + d * (x / len);
    return true;
}

class ChainCmd : public CadCmd {
public:
    explicit ChainCmd(bool spline) : spline_(spline) {}

    void start(CadCtx&) override { prompt(); }

    void point(CadCtx&, const glm::dvec3& p) override
    {
        points_.push_back(p);
        prompt();
    }

    void number(CadCtx& ctx, double x) override
    {
        glm::dvec3 p;
        if (!points_.empty() && pointTowardCursor(ctx, points_.back(), x, p)) point(ctx, p);
    }

    void keyword(CadCtx& ctx, const std::string& kw) override
    {
        if (kw == "Close" && points_.size() >= 2) {
            commit(ctx, true);
            setDone();
        } else if (kw == "Undo" && !points_.empty()) {
            // Only a point of this run is dropped: nothing was added yet, so no undo step is touched.
            points_.pop_back();
            prompt();
        }
    }

    void enter(CadCtx& ctx) override
    {
        commit(ctx, false);
        setDone();
    }

    void preview(CadCtx&, const glm::dvec3* cursor, CadPreview& out) override
    {
        std::vector<glm::dvec3> list = points_;
        if (cursor) list.push_back(*cursor);
        if (!spline_) {
            for (std::size_t i = 1; i < list.size(); ++i) out.segments.emplace_back(list[i - 1], list[i]);
            return;
        }
        if (list.size() < 2) return;
        previewEntity([&](draw::Drawing& d) { return add(d, list, false, nullptr); }, out);
    }

private:
    bool spline_;
    std::vector<glm::dvec3> points_;

    void prompt()
    {
        std::vector<std::string> keywords;
        if (points_.size() >= 2) keywords.push_back("Close");
        if (!points_.empty()) keywords.push_back("Undo");
        ask(CadInputPoint, points_.empty() ? "Specify start point" : "Specify next point", std::move(keywords),
            points_.empty() ? nullptr : &points_.back(), true);
    }

    std::uint32_t add(draw::Drawing& d, const std::vector<glm::dvec3>& pts, bool closed, const char* layer) const
    {
        std::vector<std::uint32_t> ids;
        for (std::size_t i = 0; i < pts.size(); ++i) {
            // A spline's inner fit points belong to it alone; its ends weld so it can continue a curve.
            const bool inner = spline_ && i > 0 && i + 1 < pts.size();
            const std::uint32_t id = inner ? d.createPoint(pts[i], layer) : d.weldPoint(pts[i], kDrawWeldTolerance, layer);
            if (!id) return 0;
            ids.push_back(id);
        }
        return spline_ ? d.addSpline(std::move(ids), closed, layer) : d.addPolyline(std::move(ids), closed, layer);
    }

    void commit(CadCtx& ctx, bool closed)
    {
        if (points_.size() < 2) return;
        const DrawLayer layer = drawLayer(ctx);
        ctx.editAdding([&](draw::Drawing& d) { return add(d, points_, closed, layer.name) != 0; });
    }
};

class RectCmd : public CadCmd {
public:
    void start(CadCtx&) override { ask(CadInputPoint, "Specify first corner point"); }

    void point(CadCtx& ctx, const glm::dvec3& p) override
    {
        if (!firstGiven_) {
            first_ = p;
            firstGiven_ = true;
            ask(CadInputPoint, "Specify other corner point", {}, &first_);
            return;
        }
        const std::vector<glm::dvec3> c = corners(ctx, first_, p);
        const DrawLayer layer = drawLayer(ctx);
        ctx.editAdding([&](draw::Drawing& d) {
            std::vector<std::uint32_t> ids;
            for (const glm::dvec3& q : c) {
                const std::uint32_t id = d.weldPoint(q, kDrawWeldTolerance, layer.name);
                if (!id) return false;
                ids.push_back(id);
            }
            // Zero extent along one axis welds the corners pairwise; drop the repeats so the drawing sees
            // the segment that remains.
            std::vector<std::uint32_t> kept;
            for (std::uint32_t id : ids)
                if (std::find(kept.begin(), kept.end(), id) == kept.end()) kept.push_back(id);
            return d.addPolyline(std::move(kept), true, layer.name) != 0;
        });
        setDone();
    }

    void preview(CadCtx& ctx, const glm::dvec3* cursor, CadPreview& out) override
    {
        if (!cursor || !firstGiven_) return;
        const std::vector<glm::dvec3> c = corners(ctx, first_, *cursor);
        for (std::size_t i = 0; i < 4; ++i) out.segments.emplace_back(c[i], c[(i + 1) % 4]);
        char text[160];
        std::snprintf(text, sizeof text, "%.4f x %.4f", glm::length(c[1] - c[0]), glm::length(c[3] - c[0]));
        out.readout = text;
    }

private:
    bool firstGiven_ = false;
    glm::dvec3 first_{0.0};

    // The second corner is projected into the drawing plane through the first.
    static std::vector<glm::dvec3> corners(CadCtx& ctx, const glm::dvec3& f, const glm::dvec3& p)
    {
        glm::dvec3 u, v;
        ctx.planeAxes(u, v);
        const double t = glm::dot(u, p - f);
        const double s = glm::dot(v, p - f);
        return {f, f + t * u, f + t * u + s * v, f + s * v};
    }
};

class PointCmd : public CadCmd {
public:
    void start(CadCtx&) override { prompt(); }

    void point(CadCtx& ctx, const glm::dvec3& p) override
    {
        const DrawLayer layer = drawLayer(ctx);
        const glm::dvec3 n = ctx.planeNormal();
        ctx.edit([&](draw::Drawing& d) {
            return draw::addShapeFromPositions(d, draw::ShapePoint, {p}, n, layer.name, nullptr) == 1;
        });
        prompt();
    }

private:
    void prompt() { ask(CadInputPoint, "Specify a point", {}, nullptr, true); }
};

class XLineCmd : public CadCmd {
public:
    explicit XLineCmd(bool ray) : ray_(ray) {}

    void start(CadCtx&) override
    {
        if (ray_) ask(CadInputPoint, "Specify start point");
        else ask(CadInputPoint, "Specify a point", {"Hor", "Ver", "Ang"});
    }

    void keyword(CadCtx&, const std::string& kw) override
    {
        if (ray_ || mode_ != 0 || baseGiven_) return;
        if (kw == "Hor" || kw == "Ver") {
            mode_ = kw == "Hor" ? 1 : 2;
            ask(CadInputPoint, "Specify through point", {}, nullptr, true);
        } else if (kw == "Ang") {
            mode_ = 3;
            ask(CadInputNumber, "Enter angle of xline", {}, nullptr, false, "0");
        }
    }

    void number(CadCtx&, double a) override
    {
        if (mode_ != 3 || request.kind != CadInputNumber || !std::isfinite(a)) return;
        angle_ = a;
        ask(CadInputPoint, "Specify through point", {}, nullptr, true);
    }

    void point(CadCtx& ctx, const glm::dvec3& p) override
    {
        if (mode_ == 0 && !baseGiven_) {
            base_ = p;
            baseGiven_ = true;
            ask(CadInputPoint, "Specify through point", {}, &base_, true);
            return;
        }
        if (mode_ == 0) make(ctx, base_, p);
        else make(ctx, p, p + modeDirection(ctx));
    }

    void preview(CadCtx& ctx, const glm::dvec3* cursor, CadPreview& out) override
    {
        if (!cursor) return;
        glm::dvec3 base = *cursor, d;
        if (mode_ == 0) {
            if (!baseGiven_) return;
            base = base_;
            d = *cursor - base_;
        } else {
            d = modeDirection(ctx);
        }
        const double len = glm::length(d);
        if (!(len >= 1e-12)) return;
        d /= len;
        out.segments.emplace_back(ray_ ? base : base - 50.0 * d, base + 50.0 * d);
    }

private:
    bool ray_;
    bool baseGiven_ = false;
    glm::dvec3 base_{0.0};
    int mode_ = 0;  // 0 through points, 1 horizontal, 2 vertical, 3 at an angle
    double angle_ = 0;

    glm::dvec3 modeDirection(CadCtx& ctx) const
    {
        return ctx.planeDirection(mode_ == 1 ? 0.0 : mode_ == 2 ? 90.0 : angle_);
    }

    void make(CadCtx& ctx, const glm::dvec3& base, const glm::dvec3& through)
    {
        if (!(glm::length(through - base) >= 1e-9)) return;
        const DrawLayer layer = drawLayer(ctx);
        ctx.edit([&](draw::Drawing& d) {
            const std::uint32_t a = d.weldPoint(base, kDrawWeldTolerance, layer.name);
            const std::uint32_t b = a ? d.createPoint(through, layer.name) : 0;
            return b && d.addConstructionLine(ray_ ? draw::KindRay : draw::KindXLine, a, b, layer.name) != 0;
        });
    }
};

class PolygonCmd : public CadCmd {
public:
    void start(CadCtx&) override { ask(CadInputNumber, "Enter number of sides", {}, nullptr, false, "4"); }

    void number(CadCtx& ctx, double x) override
    {
        if (!std::isfinite(x)) return;
        if (request.kind == CadInputNumber && points_.empty()) {
            // Clamp in double first: a huge typed count must not overflow the conversion.
            sides_ = static_cast<int>(std::round(std::clamp(x, 3.0, 1024.0)));
            ask(CadInputPoint, "Specify center of polygon", {"Edge"});
            return;
        }
        if (!edge_ && points_.size() == 1 && request.kind == CadInputPoint && x > 0) {
            glm::dvec3 u, v;
            ctx.planeAxes(u, v);
            make(ctx, points_[0] + x * u);
        }
    }

    void keyword(CadCtx&, const std::string& kw) override
    {
        if (kw == "Edge" && points_.empty() && request.kind == CadInputPoint) {
            edge_ = true;
            ask(CadInputPoint, "Specify first endpoint of edge");
        } else if ((kw == "Inscribed" || kw == "Circumscribed") && points_.size() == 1 && !edge_) {
            inscribed_ = kw == "Inscribed";
            ask(CadInputPoint, "Specify radius of circle", {}, &points_[0]);
        }
    }

    void point(CadCtx& ctx, const glm::dvec3& p) override
    {
        if (request.kind != CadInputPoint) return;
        if (points_.empty()) {
            points_.push_back(p);
            if (edge_) ask(CadInputPoint, "Specify second endpoint of edge", {}, &points_[0]);
            else ask(CadInputKeyword, "Enter an option", {"Inscribed", "Circumscribed"}, nullptr, false, "Inscribed");
            return;
        }
        make(ctx, p);
    }

    void preview(CadCtx& ctx, const glm::dvec3* cursor, CadPreview& out) override
    {
        if (!cursor || points_.empty() || request.kind != CadInputPoint) return;
        const std::vector<glm::dvec3> v = vertices(ctx, *cursor);
        for (std::size_t i = 0; i < v.size(); ++i) out.segments.emplace_back(v[i], v[(i + 1) % v.size()]);
    }

private:
    int sides_ = 4;
    bool inscribed_ = true;
    bool edge_ = false;
    std::vector<glm::dvec3> points_;

    std::vector<glm::dvec3> vertices(CadCtx& ctx, const glm::dvec3& p) const
    {
        const glm::dvec3 n = ctx.planeNormal();
        if (!edge_) return draw::regularPolygon(points_[0], p, sides_, inscribed_, n);
        const glm::dvec3 e1 = points_[0];
        const glm::dvec3 d = p - e1;
        const double g = glm::length(d);
        if (!(g >= 1e-12)) return {};
        // An edge along the plane normal has no side to put the polygon on.
        const glm::dvec3 side = glm::cross(n, d);
        const double sl = glm::length(side);
        if (!(sl >= 1e-12)) return {};
        const double pi = 3.14159265358979323846;
        const double apothem = (g / 2) / std::tan(pi / sides_);
        const glm::dvec3 centre = (e1 + p) * 0.5 + apothem * (side / sl);
        return draw::regularPolygon(centre, e1, sides_, true, n);
    }

    void make(CadCtx& ctx, const glm::dvec3& p)
    {
        const std::vector<glm::dvec3> v = vertices(ctx, p);
        if (v.size() <= 2) return;
        const DrawLayer layer = drawLayer(ctx);
        ctx.edit([&](draw::Drawing& d) {
            std::vector<std::uint32_t> ids;
            for (const glm::dvec3& q : v) {
                const std::uint32_t id = d.weldPoint(q, kDrawWeldTolerance, layer.name);
                if (!id) return false;
                ids.push_back(id);
            }
            return d.addPolyline(std::move(ids), true, layer.name) != 0;
        });
        setDone();
    }
};

}  // namespace

std::unique_ptr<CadCmd> makeChainCmd(bool spline) { return std::make_unique<ChainCmd>(spline); }
std::unique_ptr<CadCmd> makeRectCmd() { return std::make_unique<RectCmd>(); }
std::unique_ptr<CadCmd> makePointCmd() { return std::make_unique<PointCmd>(); }
std::unique_ptr<CadCmd> makeXLineCmd(bool ray) { return std::make_unique<XLineCmd>(ray); }
std::unique_ptr<CadCmd> makePolygonCmd() { return std::make_unique<PolygonCmd>(); }

}  // namespace zelt
