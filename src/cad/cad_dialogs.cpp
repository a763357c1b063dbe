// The framework's windows: the command history, Drafting Settings and Quick Select.
#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <unordered_set>

#include "cad/cad_console.h"
#include "cad/cad_context.h"
#include "cad/typed_input.h"
#include "imgui.h"
#include "scene/vr_shared.h"

namespace zelt {
namespace {

std::string lower(std::string s)
{
    for (char& c : s)
        if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
    return s;
}

bool compareText(const std::string& property, const std::string& value, int op)
{
    const std::string a = lower(property), b = lower(value);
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
                default: break;  // areas of closed entities come with the area query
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

void CadConsole::drawDialogs(CadCtx& ctx)
{
    if (historyOpen) {
        ImGui::SetNextWindowSize(ImVec2(640, 420), ImGuiCond_FirstUseEver);
        if (ImGui::Begin("Command history##cadhist", &historyOpen)) {
            if (ImGui::Button("Copy all")) {
                std::string all;
                for (const std::string& h : history) all += h + "\n";
                ImGui::SetClipboardText(all.c_str());
            }
            ImGui::Separator();
            if (ImGui::BeginChild("##cadhistall"))
                for (const std::string& h : history) ImGui::TextUnformatted(h.c_str());
            ImGui::EndChild();
        }
        ImGui::End();
    }
    if (settingsOpen) {
        bool changed = false;
        if (ImGui::Begin("Drafting Settings##cadds", &settingsOpen, ImGuiWindowFlags_AlwaysAutoResize)) {
            changed |= ImGui::Checkbox("Polar tracking (F10)", &polarOn);
            float inc = float(polarInc);
            if (ImGui::InputFloat("Increment angle", &inc, 0, 0, "%.3f")) {
                polarInc = std::clamp(double(inc), 1.0, 180.0);
                changed = true;
            }
            ImGui::TextUnformatted("Additional angles");
            for (std::size_t i = 0; i < polarExtra.size(); ++i) {
                ImGui::PushID(int(i));
                float a = float(polarExtra[i]);
                if (ImGui::InputFloat("##extra", &a, 0, 0, "%.3f")) {
                    polarExtra[i] = a;
                    changed = true;
                }
                ImGui::SameLine();
                if (ImGui::SmallButton("Delete")) {
                    polarExtra.erase(polarExtra.begin() + std::ptrdiff_t(i));
                    changed = true;
                    ImGui::PopID();
                    break;
                }
                ImGui::PopID();
            }
            // The file keeps at most 32 extra angles: no more can be added here either.
            if (polarExtra.size() < kMaxPolarExtra) {
                if (ImGui::Button("New angle")) {
                    polarExtra.push_back(0.0);
                    changed = true;
                }
            } else {
                ImGui::TextDisabled("At most %d additional angles.", int(kMaxPolarExtra));
            }
            changed |= ImGui::Checkbox("Object snap tracking (F11)", &otrackOn);
            changed |= ImGui::Checkbox("Track along every polar angle", &otrackAllPolar);
            changed |= ImGui::Checkbox("Ortho (F8)", &orthoOn);
            changed |= ImGui::Checkbox("Dynamic input (F12)", &dynOn);
            changed |= ImGui::Checkbox("Typing in the 3D view starts commands", &typeAnywhere);
            changed |= ImGui::Checkbox("Click adds to the selection", &pickAdd);
            changed |= ImGui::Checkbox("AutoCAD function keys", &acadFKeys);
        }
        ImGui::End();
        if (changed) saveSettings();
    }
    if (quickSelectOpen) {
        QuickSelect& q = quickSelect;
        if (ImGui::Begin("Quick Select##cadqs", &quickSelectOpen, ImGuiWindowFlags_AlwaysAutoResize)) {
            static const char* scopes[] = {"Whole drawing", "Current selection"};
            static const char* types[] = {"Any", "Line", "Circle", "Circle (3 points)", "Arc", "Spline", "Polyline",
                                          "Ellipse", "Text", "MText", "Leader", "XLine", "Ray", "Point"};
            static const char* props[] = {"Layer", "Colour (r,g,b or BYLAYER)", "Line style", "Length", "Text", "Area"};
            static const char* ops[] = {"=  Equals", "<> Not equal", ">  Greater than", "<  Less than", "*  Contains"};
            ImGui::Combo("Apply to", &q.scope, scopes, 2);
            ImGui::Combo("Object type", &q.objectType, types, 14);
            ImGui::Combo("Property", &q.property, props, 6);
            ImGui::Combo("Operator", &q.op, ops, 5);
            ImGui::InputText("Value", q.value, sizeof q.value);
            ImGui::RadioButton("Include in the new selection", &q.mode, 0);
            ImGui::SameLine();
            ImGui::RadioButton("Exclude", &q.mode, 1);
            ImGui::Checkbox("Append to the current selection", &q.append);
            ImGui::Separator();
            if (ImGui::Button("OK")) {
                applyQuickSelect(ctx);
                quickSelectOpen = false;
            }
            ImGui::SameLine();
            if (ImGui::Button("Cancel")) quickSelectOpen = false;
        }
        ImGui::End();
    }
}

}  // namespace zelt
