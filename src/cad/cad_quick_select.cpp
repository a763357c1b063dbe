// Quick Select's filter: the entities and standalone points whose property (layer, colour, line style, length,
// text or area) passes the test against the value (or fails it, to exclude them) become the selection.
#include <algorithm>
#include <cctype>
#include <cmath>
#include <mutex>
#include <string>
#include <unordered_set>
#include <vector>

#include "cad/cad_console.h"
#include "cad/cad_context.h"
#include "cad/cad_curve_queries.h"
#include "cad/typed_input.h"
#include "core/text_case.h"
#include "scene/vr_shared.h"

namespace zelt {
namespace {

bool compareText(const std::string& property, const std::string& value, int op)
{
    const std::string a = lowerAscii(property), b = lowerAscii(value);
    if (op == 0) return a == b;
    if (op == 1) return a != b;
    if (op == 4) return a.find(b) != std::string::npos;
    return false;
}

bool compareNumber(double a, double x, int op)
{
    const bool equal = std::fabs(a - x) <= std::max(std::fabs(x), 1.0) * 1e-6;
    switch (op) {
    case 0: return equal;
    case 1: return !equal;
    case 2: return a > x;
    case 3: return a < x;
    default: return false;
    }
}

template <class Record>
std::string colourText(const Record& r, std::uint8_t byLayerFlag)
{
    if (r.f & byLayerFlag) return "bylayer";
    return std::to_string(r.rgba[0]) + "," + std::to_string(r.rgba[1]) + "," + std::to_string(r.rgba[2]);
}

double leadingNumber(const char* text)
{
    const std::string t = trimBlanks(text);
    double v = 0;
    std::size_t n = 0;
    while (n < t.size() && (std::isdigit(static_cast<unsigned char>(t[n])) || t[n] == '.' || t[n] == '-' ||
                            t[n] == '+' || t[n] == 'e' || t[n] == 'E'))
        ++n;
    while (n > 0 && !parseNumber(t.substr(0, n), v)) --n;
    return n > 0 ? v : 0.0;
}

// Ids in order without repeats: the first occurrence stays.
void appendUnique(std::vector<unsigned>& to, const std::vector<unsigned>& more)
{
    std::unordered_set<unsigned> have(to.begin(), to.end());
    for (unsigned id : more)
        if (have.insert(id).second) to.push_back(id);
}

}  // namespace

void CadConsole::applyQuickSelect(CadCtx& ctx)
{
    const QuickSelect& q = quickSelect;
    const std::vector<unsigned> oldEntities = ctx.selectedEntities(), oldPoints = ctx.selectedPoints();
    const std::unordered_set<unsigned> selE(oldEntities.begin(), oldEntities.end()),
        selP(oldPoints.begin(), oldPoints.end());
    std::vector<unsigned> entities, points;
    const double x = leadingNumber(q.value);
    {
        std::lock_guard lock(ctx.shared->stateMutex);
        const draw::Drawing& d = ctx.shared->drawing;
        auto take = [&](bool test) { return q.mode == 0 ? test : !test; };
        if (q.objectType == 0 || q.objectType == 13)
            for (const draw::DrawPoint& p : d.points) {
                if (!(p.f & draw::kPointStandalone) || !d.isPointShown(p)) continue;
                if (q.scope == 1 && !selP.count(p.id)) continue;
                bool test = false;
                if (q.property == 0) test = compareText(p.li, q.value, q.op);
                if (q.property == 1) test = compareText(colourText(p, draw::kPointColourByLayer), q.value, q.op);
                if (q.property == 4) test = compareText(p.nm, q.value, q.op);
                if (take(test)) points.push_back(p.id);
            }
        if (q.objectType != 13)
            for (const draw::Entity& e : d.entities) {
                if (!d.isEntityShown(e)) continue;
                if (q.scope == 1 && !selE.count(e.id)) continue;
                if (q.objectType >= 1 && q.objectType <= 12 && e.k != q.objectType - 1) continue;
                bool test = false;
                switch (q.property) {
                case 0: test = compareText(e.li, q.value, q.op); break;
                case 1: test = compareText(colourText(e, draw::kEntityColourByLayer), q.value, q.op); break;
                case 2: test = compareText(draw::lineTypeName(e.ds), q.value, q.op); break;
                case 3: test = compareNumber(d.entityLength(e), x, q.op); break;
                case 4:
                    test = (e.k == draw::KindText || e.k == draw::KindMText || e.k == draw::KindLeader) &&
                           compareText(e.tx, q.value, q.op);
                    break;
                case 5: {
                    double area = 0;
                    test = e.isClosed() && draw::entityArea(d, e, area) && compareNumber(area, x, q.op);
                    break;
                }
                default: break;
                }
                if (take(test)) entities.push_back(e.id);
            }
    }
    // Appending merges as ordered sets, so nothing is listed (or counted) twice.
    if (q.append) {
        appendUnique(entities, oldEntities);
        appendUnique(points, oldPoints);
    }
    ctx.select(entities, points);
    ctx.log("Quick Select: " + std::to_string(entities.size() + points.size()) + " selected");
}

}  // namespace zelt
