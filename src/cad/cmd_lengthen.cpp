// LENGTHEN: measures picked objects, then changes lengths by a delta, a percentage, a total or dynamically.
#include <cmath>
#include <mutex>

#include <glm/geometric.hpp>

#include "cad/cad_context.h"
#include "cad/cad_curve_queries.h"
#include "cad/cad_trim_kernels.h"
#include "cad/cmd_trim.h"
#include "scene/vr_shared.h"

namespace zelt {

// Runs the LENGTHEN command: it reports lengths at first and changes them once a mode is chosen. A
// keyword sets the mode, number() stores the amount for it, and each later pick is handed to
// draw::lengthen inside ctx.edit. Dynamic mode takes two inputs instead, a pick that is remembered
// and then a point that gives the new length. Mode and amounts live in one static object shared by
// successive commands, while the measuring state starts anew with each command.
LengthenSettings& lengthenSettings()
{
    static LengthenSettings settings;
    return settings;
}

// Assigns into the static object rather than replacing it, so references already taken from
// lengthenSettings() see the defaults too. The offset distance goes back to 1.0 in the same call.
void resetTrimSettings()
{
    lengthenSettings() = LengthenSettings{};
    offsetDistance() = 1.0;
}

namespace {

// Indexed by the mode number, so the order must match the 0 to 3 that keyword() assigns.
const char* const kModeNames[4] = {"delta", "percent", "total", "dynamic"};

class LengthenCmd : public CadCmd {
public:
    void start(CadCtx&) override
    {
        ask(CadInputPick, "Select an object to measure", {"DElta", "Percent", "Total", "DYnamic"});
    }

    void picked(CadCtx& ctx, unsigned id, const glm::dvec3& p) override
    {
        LengthenSettings& s = lengthenSettings();
        // A mode kept from an earlier run changes nothing yet: picks only measure until a mode
        // keyword is given in this command.
        if (measuring_) {
            measure(ctx, id);
            return;
        }
        // Nothing is edited at this step; the id and the pick wait for point(), which needs both.
        if (s.mode == draw::LengthenDynamic) {
            id_ = id;
            pick_ = p;
            ask(CadInputPoint, "Specify new end point");
            return;
        }
        std::string error;
        // Only the amount that belongs to the mode is passed on; the mode goes with it, since 50
        // means different things as a delta, a percentage or a total.
        const double amount = s.mode == 0 ? s.delta : s.mode == 1 ? s.percent : s.total;
        const bool changed = ctx.edit([&](draw::Drawing& d) { return draw::lengthen(d, id, p, s.mode, amount, &error); });
        if (!changed) ctx.log("Lengthen: " + error);
        askChange();
    }

    void keyword(CadCtx&, const std::string& kw) override
    {
        LengthenSettings& s = lengthenSettings();
        if (kw == "Exit") {
            setDone();
            return;
        }
        // There is no way back to measuring within the same command.
        measuring_ = false;
        if (kw == "DElta") {
            // The mode must be set before the prompt, because number() decides by it where the
            // typed value goes.
            s.mode = 0;
            ask(CadInputNumber, "Enter delta length (negative shortens)", {}, nullptr, false, fmtFixed(s.delta, 4));
        } else if (kw == "Percent") {
            s.mode = 1;
            ask(CadInputNumber, "Enter percentage length", {}, nullptr, false, fmtFixed(s.percent, 2));
        } else if (kw == "Total") {
            s.mode = 2;
            ask(CadInputNumber, "Specify total length", {}, nullptr, false, fmtFixed(s.total, 4));
        } else if (kw == "DYnamic") {
            // Dynamic has no stored amount, so it skips the number prompt and asks for an object
            // directly.
            s.mode = 3;
            askChange();
        }
    }

    void number(CadCtx&, double v) override
    {
        LengthenSettings& s = lengthenSettings();
        // A non-finite amount would poison every later run; it is ignored like any bad number.
        if (std::isfinite(v)) {
            if (s.mode == 0) s.delta = v;
            else if (s.mode == 1) s.percent = v;
            else if (s.mode == 2) s.total = v;
        }
        // Also reached after an ignored value, in which case the earlier amount stays in force and
        // is shown in the prompt.
        askChange();
    }

    void point(CadCtx& ctx, const glm::dvec3& q) override
    {
        std::string error;
        ctx.edit([&](draw::Drawing& d) {
            // Looked up again by id, as the entity may have been removed between the pick and the
            // point.
            const draw::Entity* e = d.findEntity(id_);
            if (!e || e->k != draw::KindLine || e->pts.size() != 2) {
                error = e ? "dynamic works on lines" : "nothing picked";
                return false;
            }
            const glm::dvec3 a = draw::pointOrOrigin(d, e->pts[0]), b = draw::pointOrOrigin(d, e->pts[1]);
            // The end farther from the pick stays; the start when the pick is nearer the end or equally near.
            const bool startFixed = glm::length(pick_ - b) <= glm::length(pick_ - a);
            const glm::dvec3 fixed = startFixed ? a : b, other = startFixed ? b : a;
            // Projects the point onto the line's direction, so sideways distance does not count.
            // For a line from (0,0,0) to (10,0,0) picked at (8,0,0), the start stays and the point
            // (14,3,0) gives a length of 14. A point behind the fixed end gives a negative length.
            const double length = glm::dot(q - fixed, draw::unitVector(other - fixed));
            return draw::lengthen(d, id_, pick_, draw::LengthenTotal, length, &error);
        });
        if (!error.empty()) ctx.log("Lengthen: " + error);
        askChange();
    }

    void enter(CadCtx&) override { setDone(); }

private:
    bool measuring_ = true;
    // These two hold a value only from a dynamic pick on; point() reads them.
    std::uint32_t id_ = 0;
    glm::dvec3 pick_{0.0};

    void askChange()
    {
        const LengthenSettings& s = lengthenSettings();
        // The mask keeps the index within the four names whatever the mode holds.
        std::string name = kModeNames[s.mode & 3];
        if (s.mode < 3) name += " " + fmtFixed(s.mode == 0 ? s.delta : s.mode == 1 ? s.percent : s.total, 3);
        ask(CadInputPick, "Select an object to change (" + name + ")", {"DElta", "Percent", "Total", "DYnamic", "Exit"});
    }

    void measure(CadCtx& ctx, unsigned id)
    {
        if (!ctx.shared) return;
        std::string text;
        {
            // The lock covers only the reading of the drawing; the text is logged after the block
            // has released it.
            std::lock_guard lock(ctx.shared->stateMutex);
            const draw::Drawing& d = ctx.shared->drawing;
            const draw::Entity* e = d.findEntity(id);
            if (!e) return;
            text = "Current length: " + fmtFixed(d.entityLength(*e), 4);
            draw::CircleFrame f;
            // The sweep is signed and in radians, so a quarter turn either way is reported as 90
            // degrees.
            if (e->k == draw::KindArc && draw::circleOf(d, *e, f))
                text += ", included angle: " + fmtFixed(std::fabs(f.sweep) * 180.0 / 3.141592653589793, 3);
        }
        ctx.log(text);
    }
};

}  // namespace

std::unique_ptr<CadCmd> makeLengthenCmd() { return std::make_unique<LengthenCmd>(); }

}  // namespace zelt
