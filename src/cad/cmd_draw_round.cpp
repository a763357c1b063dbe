// The round-curve draw commands: CIRCLE (centre and radius or diameter, 3P, 2P), ARC (three points or
// centre, start and end direction) and ELLIPSE (by an axis or by its centre, whole or as an arc).
#include <algorithm>
#include <cmath>

#include <glm/geometric.hpp>

#include "cad/cad_context.h"
#include "cad/cmd_draw_shared.h"

namespace zelt {
namespace {

constexpr double kPi = 3.14159265358979323846;

glm::dvec3 unitOrZero(const glm::dvec3& v)
{
    const double l = glm::length(v);
    return l > 1e-15 && std::isfinite(l) ? v / l : glm::dvec3(0.0);
}

}  // namespace

void previewCircle(const glm::dvec3& c, double r, const glm::dvec3& a, const glm::dvec3& b, double start,
                   double sweep, CadPreview& out)
{
    if (!std::isfinite(r) || !std::isfinite(start) || !std::isfinite(sweep)) return;
    const int pieces = std::max(12, static_cast<int>(std::floor(std::min(std::abs(sweep) / (2 * kPi), 1e3) * 72)));
    auto at = [&](int i) {
        const double phi = start + i * sweep / pieces;
        return c + r * (std::cos(phi) * a + std::sin(phi) * b);
    };
    glm::dvec3 prev = at(0);
    for (int i = 1; i <= pieces; ++i) {
        const glm::dvec3 next = at(i);
        out.segments.emplace_back(prev, next);
        prev = next;
    }
}

namespace {

class CircleCmd : public CadCmd {
public:
    void start(CadCtx&) override { ask(CadInputPoint, "Specify center point for circle", {"3P", "2P"}); }

    void keyword(CadCtx&, const std::string& kw) override
    {
        const bool firstStep = mode_ == 0 && points_.empty();
        if (kw == "3P" && firstStep) {
            mode_ = 1;
            ask(CadInputPoint, "Specify first point on circle");
        } else if (kw == "2P" && firstStep) {
            mode_ = 2;
            ask(CadInputPoint, "Specify first end point of circle's diameter");
        } else if (kw == "Diameter" && mode_ == 0 && points_.size() == 1) {
            diameter_ = true;
            ask(CadInputPoint, "Specify diameter of circle", {}, &points_[0]);
        }
    }

    void point(CadCtx& ctx, const glm::dvec3& p) override
    {
        if (mode_ == 0) {
            if (points_.empty()) {
                points_.push_back(p);
                ask(CadInputPoint, "Specify radius of circle", {"Diameter"}, &points_[0]);
                return;
            }
            const double d = glm::length(p - points_[0]);
            make(ctx, points_[0], diameter_ ? d / 2 : d);  // refused: the point is not kept, the step waits
            return;
        }
        if (mode_ == 2) {
            if (points_.empty()) {
                points_.push_back(p);
                ask(CadInputPoint, "Specify second end point of circle's diameter", {}, &points_[0]);
                return;
            }
            make(ctx, (points_[0] + p) * 0.5, glm::length(p - points_[0]) / 2);
            return;
        }
        points_.push_back(p);
        if (points_.size() == 1) ask(CadInputPoint, "Specify second point on circle", {}, &points_.back());
        else if (points_.size() == 2) ask(CadInputPoint, "Specify third point on circle", {}, &points_.back());
        else {
            const DrawLayer layer = drawLayer(ctx);
            ctx.edit([&](draw::Drawing& d) {
                std::uint32_t ids[3];
                for (int i = 0; i < 3; ++i)
                    if (!(ids[i] = d.weldPoint(points_[i], kDrawWeldTolerance, layer.name))) return false;
                return d.addCircle3P(ids[0], ids[1], ids[2], layer.name) != 0;
            });
            setDone();
        }
    }

    void number(CadCtx& ctx, double x) override
    {
        if (mode_ != 0 || points_.size() != 1) return;
        make(ctx, points_[0], diameter_ ? x / 2 : x);
    }

    void preview(CadCtx& ctx, const glm::dvec3* cursor, CadPreview& out) override
    {
        if (!cursor) return;
        glm::dvec3 u, v;
        ctx.planeAxes(u, v);
        if (mode_ == 0 && points_.size() == 1) {
            const double d = glm::length(*cursor - points_[0]);
            const double r = diameter_ ? d / 2 : d;
            previewCircle(points_[0], r, u, v, 0, 2 * kPi, out);
            out.readout = diameter_ ? "D " + fmtFixed(2 * r, 4) : "R " + fmtFixed(r, 4);
        } else if (mode_ == 2 && points_.size() == 1) {
            previewCircle((points_[0] + *cursor) * 0.5, glm::length(*cursor - points_[0]) / 2, u, v, 0, 2 * kPi, out);
        } else if (mode_ == 1 && points_.size() == 2) {
            glm::dvec3 c, n;
            double r = 0;
            if (!draw::circleThroughThreePoints(points_[0], points_[1], *cursor, c, n, r)) return;
            const glm::dvec3 a = unitOrZero(points_[0] - c);
            previewCircle(c, r, a, glm::cross(n, a), 0, 2 * kPi, out);
        }
    }

private:
    std::uint32_t mode_ = 0;  // 0 centre and radius, 1 three points, 2 two points
    bool diameter_ = false;
    std::vector<glm::dvec3> points_;

    void make(CadCtx& ctx, const glm::dvec3& centre, double radius)
    {
        if (!(radius > 1e-9) || !std::isfinite(radius)) return;
        const DrawLayer layer = drawLayer(ctx);
        const glm::dvec3 n = ctx.planeNormal();
        ctx.edit([&](draw::Drawing& d) {
            const std::uint32_t c = d.weldPoint(centre, kDrawWeldTolerance, layer.name);
            return c && d.addCircle(c, radius, n, layer.name) != 0;
        });
        setDone();
    }
};

class ArcCmd : public CadCmd {
public:
    void start(CadCtx&) override { ask(CadInputPoint, "Specify start point of arc", {"Center"}); }

    void keyword(CadCtx&, const std::string& kw) override
    {
        if (kw != "Center" || !points_.empty()) return;
        centre_ = true;
        ask(CadInputPoint, "Specify center point of arc");
    }

    void point(CadCtx& ctx, const glm::dvec3& p) override
    {
        if (points_.size() < 2) {
            points_.push_back(p);
            if (points_.size() == 1)
                ask(CadInputPoint, centre_ ? "Specify start point of arc" : "Specify second point of arc", {},
                    &points_[0]);
            else
                ask(CadInputPoint, "Specify end point of arc", {}, centre_ ? &points_[0] : &points_[1]);
            return;
        }
        glm::dvec3 s, m, e;
        if (!arcPoints(ctx, p, s, m, e)) return;  // the step stays
        const DrawLayer layer = drawLayer(ctx);
        ctx.edit([&](draw::Drawing& d) { return add(d, s, m, e, layer.name) != 0; });
        setDone();
    }

    void preview(CadCtx& ctx, const glm::dvec3* cursor, CadPreview& out) override
    {
        if (!cursor || points_.size() != 2) return;
        glm::dvec3 s, m, e;
        if (!arcPoints(ctx, *cursor, s, m, e)) return;
        previewEntity([&](draw::Drawing& d) { return add(d, s, m, e, nullptr); }, out);
    }

private:
    bool centre_ = false;
    std::vector<glm::dvec3> points_;

    static std::uint32_t add(draw::Drawing& d, const glm::dvec3& s, const glm::dvec3& m, const glm::dvec3& e,
                             const char* layer)
    {
        // The middle point is the arc's own construction data; its ends weld so curves can chain.
        const std::uint32_t a = d.weldPoint(s, kDrawWeldTolerance, layer);
        const std::uint32_t b = a ? d.createPoint(m, layer) : 0;
        const std::uint32_t c = b ? d.weldPoint(e, kDrawWeldTolerance, layer) : 0;
        return c ? d.addArc(a, b, c, layer) : 0;
    }

    bool arcPoints(CadCtx& ctx, const glm::dvec3& q, glm::dvec3& s, glm::dvec3& m, glm::dvec3& e) const
    {
        if (!centre_) {
            s = points_[0];
            m = points_[1];
            e = q;
            return true;
        }
        const glm::dvec3 c = points_[0];
        const double r = glm::length(points_[1] - c);
        if (!(r >= 1e-12)) return false;
        const glm::dvec3 u = (points_[1] - c) / r;
        const glm::dvec3 w = glm::cross(ctx.planeNormal(), u);
        double theta = std::atan2(glm::dot(w, q - c), glm::dot(u, q - c));
        if (theta <= 1e-9) theta += 2 * kPi;  // always counter-clockwise from the start
        s = points_[1];
        m = c + r * (std::cos(theta / 2) * u + std::sin(theta / 2) * w);
        e = c + r * (std::cos(theta) * u + std::sin(theta) * w);
        return true;
    }
};

class EllipseCmd : public CadCmd {
public:
    void start(CadCtx&) override { ask(CadInputPoint, "Specify axis endpoint of ellipse", {"Arc", "Center"}); }

    void keyword(CadCtx&, const std::string& kw) override
    {
        if (stage_ != 0 || !points_.empty()) return;
        if (kw == "Arc" && !arc_ && !centre_) {
            arc_ = true;
            ask(CadInputPoint, "Specify axis endpoint of elliptical arc", {"Center"});
        } else if (kw == "Center" && !centre_) {
            centre_ = true;
            ask(CadInputPoint, "Specify center of ellipse");
        }
    }

    void point(CadCtx& ctx, const glm::dvec3& p) override
    {
        switch (stage_) {
        case 0:
            points_.push_back(p);
            if (points_.size() == 1) {
                ask(CadInputPoint, centre_ ? "Specify endpoint of axis" : "Specify other endpoint of axis", {},
                    &points_[0]);
            } else {
                stage_ = 1;
                // No rubber-band base: a typed number at this step is the distance itself, not a point
                // toward the cursor.
                ask(CadInputPoint, "Specify distance to other axis");
            }
            return;
        case 1: number(ctx, otherAxisDistance(ctx, p)); return;
        case 2:
            startAngle_ = paramAngle(ctx, p);
            stage_ = 3;
            ask(CadInputPoint, "Specify end angle");
            return;
        default: make(ctx, distance_, startAngle_, paramAngle(ctx, p)); return;
        }
    }

    void number(CadCtx& ctx, double x) override
    {
        if (!std::isfinite(x)) return;
        if (stage_ == 1) {
            Axes a;
            if (!axes(ctx, x, a)) return;  // degenerate: the step stays
            distance_ = x;
            if (!arc_) {
                make(ctx, x, 0, 0);
                return;
            }
            stage_ = 2;
            ask(CadInputPoint, "Specify start angle (or a point)");
        } else if (stage_ == 2) {
            startAngle_ = x * kPi / 180;
            stage_ = 3;
            ask(CadInputPoint, "Specify end angle (or a point)");
        } else if (stage_ == 3) {
            make(ctx, distance_, startAngle_, x * kPi / 180);
        }
    }

    void preview(CadCtx& ctx, const glm::dvec3* cursor, CadPreview& out) override
    {
        if (!cursor) return;
        if (stage_ == 0) {
            if (points_.size() == 1) out.segments.emplace_back(points_[0], *cursor);
            return;
        }
        const double d = stage_ == 1 ? otherAxisDistance(ctx, *cursor) : distance_;
        const double a0 = stage_ == 3 ? startAngle_ : 0;
        const double a1 = stage_ == 3 ? paramAngle(ctx, *cursor) : 0;
        Axes a;
        if (!axes(ctx, d, a)) return;
        const glm::dvec3 n = ctx.planeNormal();
        previewEntity([&](draw::Drawing& dr) { return add(dr, a, n, a0, a1, nullptr); }, out);
    }

    struct Axes {
        glm::dvec3 c{0.0};
        glm::dvec3 m{0.0};
        double k = 1;
    };

    // The centre, the major-axis end and the axis ratio for the other-axis distance d; false when degenerate.
    bool axes(CadCtx& ctx, double d, Axes& out) const
    {
        if (points_.size() < 2) return false;
        out.c = centre_ ? points_[0] : (points_[0] + points_[1]) * 0.5;
        const glm::dvec3 a = points_[1];
        const double e = glm::length(a - out.c);
        if (!(e >= 1e-12) || !(d > 0) || !std::isfinite(d)) return false;
        if (d <= e) {
            out.m = a;
            out.k = d / e;
            return true;
        }
        // The other axis is the longer one: it becomes the major axis, in the drawing plane.
        const glm::dvec3 u = (a - out.c) / e;
        const glm::dvec3 h = unitOrZero(glm::cross(ctx.planeNormal(), u));
        if (glm::length(h) < 0.5) return false;
        out.m = out.c + d * h;
        out.k = e / d;
        return true;
    }

    double otherAxisDistance(CadCtx& ctx, const glm::dvec3& p) const
    {
        if (points_.size() < 2) return 0;
        const glm::dvec3 c = centre_ ? points_[0] : (points_[0] + points_[1]) * 0.5;
        const double e = glm::length(points_[1] - c);
        if (!(e >= 1e-12)) return 0;
        const glm::dvec3 w = unitOrZero(glm::cross(ctx.planeNormal(), (points_[1] - c) / e));
        return std::abs(glm::dot(w, p - c));
    }

    double paramAngle(CadCtx& ctx, const glm::dvec3& p) const
    {
        Axes a;
        if (!axes(ctx, distance_, a)) return 0;
        const double l = glm::length(a.m - a.c);
        const glm::dvec3 u = (a.m - a.c) / l;
        const glm::dvec3 v = unitOrZero(glm::cross(ctx.planeNormal(), u));
        return std::atan2(glm::dot(v, p - a.c) / (l * a.k), glm::dot(u, p - a.c) / l);
    }

private:
    bool centre_ = false;
    bool arc_ = false;
    std::vector<glm::dvec3> points_;
    int stage_ = 0;  // 0 axis points, 1 other-axis distance, 2 start angle, 3 end angle
    double startAngle_ = 0;  // radians
    double distance_ = 0;

    static std::uint32_t add(draw::Drawing& d, const Axes& a, const glm::dvec3& n, double a0, double a1,
                             const char* layer)
    {
        const std::uint32_t c = d.createPoint(a.c, layer);
        const std::uint32_t m = c ? d.createPoint(a.m, layer) : 0;
        return m ? d.addEllipse(c, m, a.k, n, a0, a1, layer) : 0;
    }

    void make(CadCtx& ctx, double dist, double a0, double a1)
    {
        Axes a;
        if (!axes(ctx, dist, a)) return;
        const DrawLayer layer = drawLayer(ctx);
        const glm::dvec3 n = ctx.planeNormal();
        ctx.edit([&](draw::Drawing& d) { return add(d, a, n, a0, a1, layer.name) != 0; });
        setDone();
    }
};

}  // namespace

std::unique_ptr<CadCmd> makeCircleCmd() { return std::make_unique<CircleCmd>(); }
std::unique_ptr<CadCmd> makeArcCmd() { return std::make_unique<ArcCmd>(); }
std::unique_ptr<CadCmd> makeEllipseCmd() { return std::make_unique<EllipseCmd>(); }

}  // namespace zelt
