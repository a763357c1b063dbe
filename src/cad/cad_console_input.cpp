// Typed input at a prompt: option keywords, points in every typed form, numbers, texts, typed picks, and
// the characters the 3D view passes to the command line.
#include <cmath>
#include <cstring>

#include "cad/cad_console.h"
#include "cad/cad_context.h"
#include "cad/cad_view.h"
#include "cad/typed_input.h"
#include "scene/vr_shared.h"

namespace zelt {

void CadConsole::interpret(CadCtx& ctx, const std::string& typed)
{
    if (!running) return;
    const std::string t = trimBlanks(typed);
    const std::string k = toUpperAscii(t);
    CadCmd* cmd = running.get();
    const CadPrompt rq = cmd->request;
    for (const std::string& kw : rq.keywords) {
        if (k == toUpperAscii(kw) || k == keywordCapitals(kw)) {
            cmd->keyword(ctx, kw);
            refreshPrompt(ctx, false);
            return;
        }
    }
    switch (rq.kind) {
    case CadInputPoint: {
        if (k == "FROM" || k == "FRO") {
            pickState = 1;
            appendLine("Base point:");
            return;
        }
        if (k == "MTP" || k == "M2P") {
            pickState = 3;
            appendLine("First point of mid:");
            return;
        }
        glm::dvec3 base;
        const glm::dvec3* basePtr = nullptr;
        if (pickState == 2) {
            base = fromBase;
            basePtr = &base;
        } else if (rq.hasBase) {
            base = rq.base;
            basePtr = &base;
        } else if (ctx.view && ctx.view->lastPointValid) {
            base = ctx.view->lastPoint;
            basePtr = &base;
        }
        glm::dvec3 toward;
        const glm::dvec3* towardPtr = nullptr;
        if (rq.hasBase && cursorValid) {
            toward = cursor - rq.base;
            towardPtr = &toward;
        }
        std::string text = t;
        if (dynOn && rq.hasBase && pickState != 2 && !text.empty() && text[0] != '@' && text[0] != '#' &&
            text[0] != '=' && text.find(',') != std::string::npos)
            text = "@" + text;
        if (pickState == 2 && (text.empty() || text[0] != '@')) text = "@" + text;
        glm::dvec3 u, v, p;
        ctx.planeAxes(u, v);
        if (parseTypedPoint(text, basePtr, towardPtr, u, v, p)) {
            if (pickState == 2) pickState = 0;
            givePoint(ctx, p);
            return;
        }
        double x = 0;
        if (parseNumber(t, x)) {
            cmd->number(ctx, x);
            refreshPrompt(ctx, false);
            return;
        }
        ctx.log("Point or option keyword required.");
        ++errorCount;
        return;
    }
    case CadInputNumber: {
        double x = 0;
        if (parseNumber(t, x)) {
            cmd->number(ctx, x);
            refreshPrompt(ctx, false);
            return;
        }
        glm::dvec3 u, v, p;
        ctx.planeAxes(u, v);
        if (rq.hasBase && parseTypedPoint(t, &rq.base, nullptr, u, v, p)) {
            const glm::dvec3 d = p - rq.base;
            cmd->number(ctx, std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z));
            refreshPrompt(ctx, false);
            return;
        }
        ctx.log("Requires a number.");
        ++errorCount;
        return;
    }
    case CadInputKeyword:
        ctx.log("Invalid option keyword.");
        ++errorCount;
        return;
    case CadInputText:
        cmd->text(ctx, typed);
        refreshPrompt(ctx, false);
        return;
    case CadInputSelect:
        selectOption(ctx, k);
        return;
    case CadInputPick:
        pickByText(ctx, t, k);
        return;
    default:
        return;
    }
}

void CadConsole::pickByText(CadCtx& ctx, const std::string& trimmed, const std::string& upper)
{
    CadCmd* cmd = running.get();
    const bool anyKind = cmd->request.anyKind;
    unsigned pickedId = 0;
    glm::dvec3 pickedAt{0.0};
    if (ctx.shared) {
        glm::dvec3 typedPoint;
        bool haveTyped = false;
        if (upper != "L") {
            glm::dvec3 u, v, base;
            ctx.planeAxes(u, v);
            const glm::dvec3* basePtr = nullptr;
            if (ctx.view && ctx.view->lastPointValid) {
                base = ctx.view->lastPoint;
                basePtr = &base;
            }
            haveTyped = parseTypedPoint(trimmed, basePtr, nullptr, u, v, typedPoint);
        }
        std::lock_guard lock(ctx.shared->stateMutex);
        const draw::Drawing& d = ctx.shared->drawing;
        double best = 0.05 * 0.05;
        for (const draw::Entity& e : d.entities) {
            if (!d.isEntityShown(e) || e.k == draw::KindText || e.k == draw::KindMText) continue;
            if (!anyKind && e.k != draw::KindLine) continue;
            if (upper == "L") {
                if (e.id > pickedId) {
                    pickedId = e.id;
                    const draw::DrawPoint* p = e.pts.empty() ? nullptr : d.findPoint(e.pts[0]);
                    pickedAt = p ? p->p : glm::dvec3(0.0);
                }
                continue;
            }
            if (!haveTyped) break;
            glm::dvec3 q;
            if (!nearestOnEntity(d, e, typedPoint, q)) continue;
            const glm::dvec3 w = q - typedPoint;
            const double d2 = w.x * w.x + w.y * w.y + w.z * w.z;
            if (d2 <= best) {  // at equal distances the later entity wins
                best = d2;
                pickedId = e.id;
                pickedAt = q;
            }
        }
    }
    if (pickedId == 0) {
        ctx.log("Nothing there -- pick an object (or type a point on it, or L for the last made).");
        ++errorCount;
        return;
    }
    cmd->picked(ctx, pickedId, pickedAt);
    refreshPrompt(ctx, false);
}

bool CadConsole::givePoint(CadCtx& ctx, const glm::dvec3& p)
{
    if (!running) return false;
    if (pickState == 1) {
        fromBase = p;
        pickState = 2;
        appendLine("<Offset>:");
        return true;
    }
    if (pickState == 3) {
        fromBase = p;
        pickState = 4;
        appendLine("Second point of mid:");
        return true;
    }
    glm::dvec3 q = p;
    if (pickState == 4) q = (fromBase + p) * 0.5;
    pickState = 0;
    if (ctx.view) {
        ctx.view->lastPoint = q;
        ctx.view->lastPointValid = true;
    }
    running->point(ctx, q);
    refreshPrompt(ctx, false);
    return true;
}

bool CadConsole::typeInView(CadCtx&, char c, bool drawingToolActive)
{
    if (c < 33 || c > 126) return false;
    bool take = false;
    if (running) {
        const std::uint32_t kind = running->request.kind;
        if (kind == CadInputNumber || kind == CadInputKeyword || kind == CadInputText || kind == CadInputSelect) {
            take = true;
        } else if ((c >= '0' && c <= '9') || std::strchr("@#=.,-<;+", c)) {
            take = true;
        } else if (!line.empty()) {
            take = true;
        } else {
            const char up = (c >= 'a' && c <= 'z') ? char(c - 'a' + 'A') : c;
            for (const std::string& kw : running->request.keywords) {
                const std::string caps = keywordCapitals(kw);
                if (!caps.empty() && caps[0] == up) take = true;
            }
            if (kind == CadInputPoint && (up == 'F' || up == 'M')) take = true;
        }
    } else {
        take = typeAnywhere && !drawingToolActive && c != '?';
    }
    if (!take) return false;
    line += c;
    focusRequest = true;
    return true;
}

}  // namespace zelt
