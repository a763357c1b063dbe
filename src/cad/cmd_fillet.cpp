// FILLET and CHAMFER: one command class that picks two Lines and rounds or cuts their corner.
#include "cad/cmd_fillet.h"

#include <algorithm>
#include <cmath>

#include <glm/geometric.hpp>

#include "cad/cad_console.h"
#include "cad/cad_context.h"
#include "cad/cad_curve_queries.h"

namespace zelt {

CornerSettings& cornerSettings()
{
    static CornerSettings settings;
    return settings;
}

void resetCornerSettings() { cornerSettings() = CornerSettings{}; }

double chamferSecondDistance(double length, double angleDegrees, const glm::dvec3& u1, const glm::dvec3& u2)
{
    constexpr double pi = 3.14159265358979323846;
    const double a = angleDegrees * pi / 180.0;
    // The corner is taken as 180 degrees less the acute angle between the lines.
    const double theta = std::acos(std::min(std::fabs(glm::dot(u1, u2)), 1.0));
    const double v = std::sin(pi - theta + a);
    return std::fabs(v) > 1e-9 ? std::fabs(length * std::sin(a) / v) : length;
}

namespace {

class CornerCmd : public CadCmd {
public:
    explicit CornerCmd(bool chamfer) : chamfer_(chamfer) {}

    void start(CadCtx&) override { askFirst(); }

    void keyword(CadCtx&, const std::string& kw) override
    {
        const CornerSettings& s = cornerSettings();
        if (kw == "Radius")
            ask(CadInputNumber, "Specify fillet radius", {}, nullptr, false, fmtFixed(s.radius, 4));
        else if (kw == "Distance")
            ask(CadInputNumber, "Specify first chamfer distance", {}, nullptr, false, fmtFixed(s.distance1, 4));
        else if (kw == "Angle")
            ask(CadInputNumber, "Specify chamfer length on the first line", {}, nullptr, false, fmtFixed(s.distance1, 4));
        else if (kw == "Multiple")
            multiple_ = true;  // the step stays as it is
    }

    void number(CadCtx&, double v) override
    {
        if (!std::isfinite(v)) return;
        CornerSettings& s = cornerSettings();
        const std::string& prompt = request.prompt;
        if (prompt == "Specify fillet radius") {
            s.radius = std::max(v, 0.0);
            askFirst();
        } else if (prompt == "Specify first chamfer distance") {
            s.distance1 = std::max(v, 0.0);
            s.angleMode = false;
            ask(CadInputNumber, "Specify second chamfer distance", {}, nullptr, false, fmtFixed(s.distance1, 4));
        } else if (prompt == "Specify second chamfer distance") {
            s.distance2 = std::max(v, 0.0);
            askFirst();
        } else if (prompt == "Specify chamfer length on the first line") {
            s.distance1 = std::max(v, 0.0);
            ask(CadInputNumber, "Specify chamfer angle from the first line", {}, nullptr, false, fmtFixed(s.angle, 2));
        } else if (prompt == "Specify chamfer angle from the first line") {
            s.angle = v;
            s.angleMode = true;
            askFirst();
        }
    }

    void picked(CadCtx& ctx, unsigned id, const glm::dvec3& at) override
    {
        if (!first_) {
            first_ = id;
            firstPick_ = at;
            ask(CadInputPick, chamfer_ ? "Select second line" : "Select second line (Shift: a sharp corner)");
            request.anyKind = false;
            return;
        }
        const bool sharp = !chamfer_ && ctx.console && ctx.console->pickShift;
        const CornerSettings s = cornerSettings();
        const std::uint32_t a = first_, b = id;
        const glm::dvec3 pa = firstPick_, pb = at;
        std::string error;
        const bool changed = ctx.edit([&](draw::Drawing& d) {
            if (!chamfer_) return draw::filletLines(d, a, pa, b, pb, sharp ? 0.0 : s.radius, &error);
            double d1 = s.distance1, d2 = s.distance2;
            if (s.angleMode) {
                const draw::Entity* ea = d.findEntity(a);
                const draw::Entity* eb = d.findEntity(b);
                if (ea && eb && ea->pts.size() == 2 && eb->pts.size() == 2) {
                    const glm::dvec3 u1 = draw::unitVector(draw::pointOrOrigin(d, ea->pts[1]) - draw::pointOrOrigin(d, ea->pts[0]));
                    const glm::dvec3 u2 = draw::unitVector(draw::pointOrOrigin(d, eb->pts[1]) - draw::pointOrOrigin(d, eb->pts[0]));
                    d2 = chamferSecondDistance(d1, s.angle, u1, u2);
                }
            }
            return draw::chamferLines(d, a, pa, b, pb, d1, d2, &error);
        });
        if (!changed) ctx.log((chamfer_ ? "Chamfer: " : "Fillet: ") + error);
        first_ = 0;
        if (multiple_) askFirst();
        else setDone();
    }

    void enter(CadCtx&) override
    {
        if (request.kind == CadInputPick) setDone();
    }

private:
    bool chamfer_;
    unsigned first_ = 0;
    glm::dvec3 firstPick_{0.0};
    bool multiple_ = false;

    void askFirst()
    {
        const CornerSettings& s = cornerSettings();
        if (!chamfer_) {
            ask(CadInputPick, "Select first line (radius " + fmtFixed(s.radius, 3) + ")", {"Radius", "Multiple"});
        } else if (s.angleMode) {
            ask(CadInputPick,
                "Select first line (distance " + fmtFixed(s.distance1, 3) + ", angle " + fmtFixed(s.angle, 1) + ")",
                {"Distance", "Angle", "Multiple"});
        } else {
            ask(CadInputPick,
                "Select first line (distances " + fmtFixed(s.distance1, 3) + " / " + fmtFixed(s.distance2, 3) + ")",
                {"Distance", "Angle", "Multiple"});
        }
        request.anyKind = false;  // Lines only
    }
};

}  // namespace

std::unique_ptr<CadCmd> makeCornerCmd(bool chamfer) { return std::make_unique<CornerCmd>(chamfer); }

void cadRegisterCornerCommands(std::vector<CadCmdDef>& table)
{
    table.push_back({"FILLET", "F", "round a corner (radius 0: sharp)", [] { return makeCornerCmd(false); }});
    table.push_back({"CHAMFER", "CHA", "bevel a corner", [] { return makeCornerCmd(true); }});
}

}  // namespace zelt
