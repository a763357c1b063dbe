#include "cad/cad_script.h"

#include <sstream>

#include "cad/cad_console.h"
#include "cad/cad_context.h"
#include "cad/cmd_fillet.h"
#include "cad/cmd_text.h"
#include "cad/cmd_trim.h"
#include "cad/top_down_view.h"
#include "cad/typed_input.h"
#include "core/json_value.h"
#include "scene/undo_stack.h"
#include "scene/vr_shared.h"
#include "scene/layer_table.h"

namespace zelt {
namespace {

std::string vec3Json(const glm::dvec3& v)
{
    return "[" + jsonNumber(v.x) + ", " + jsonNumber(v.y) + ", " + jsonNumber(v.z) + "]";
}

std::string stateJson(VrShared& vr, UndoHistory& history, CadConsole& console, CadCtx& ctx)
{
    std::ostringstream o;
    o << "{\n  \"points\": [";
    {
        std::lock_guard lock(vr.stateMutex);
        const draw::Drawing& d = vr.drawing;
        for (std::size_t i = 0; i < d.points.size(); ++i) {
            const draw::DrawPoint& p = d.points[i];
            o << (i ? "," : "") << "\n    {\"id\": " << p.id << ", \"p\": " << vec3Json(p.p)
              << ", \"layer\": " << jsonQuote(p.li) << ", \"standalone\": "
              << ((p.f & draw::kPointStandalone) ? "true" : "false") << "}";
        }
        o << (d.points.empty() ? "" : "\n  ") << "],\n  \"entities\": [";
        for (std::size_t i = 0; i < d.entities.size(); ++i) {
            const draw::Entity& e = d.entities[i];
            o << (i ? "," : "") << "\n    {\"id\": " << e.id << ", \"kind\": " << jsonQuote(draw::entityKindName(e.k))
              << ", \"pts\": [";
            for (std::size_t j = 0; j < e.pts.size(); ++j) o << (j ? ", " : "") << e.pts[j];
            o << "], \"closed\": " << (e.isClosed() ? "true" : "false") << ", \"layer\": " << jsonQuote(e.li);
            if (e.k == draw::KindText || e.k == draw::KindMText || e.k == draw::KindLeader)
                o << ", \"text\": " << jsonQuote(e.tx) << ", \"height\": " << jsonNumber(e.th)
                  << ", \"angle\": " << jsonNumber(e.ta) << ", \"justify\": " << int(e.jt)
                  << ", \"width\": " << jsonNumber(e.bw);
            if (e.fl || e.hp)
                o << ", \"fill\": " << int(e.fl) << ", \"hatch\": " << int(e.hp) << ", \"spacing\": "
                  << jsonNumber(e.hs) << ", \"hatchAngle\": " << jsonNumber(e.ha);
            o << "}";
        }
        o << (d.entities.empty() ? "" : "\n  ") << "],\n";
    }
    const std::vector<Dimension> dims = vr.copyDimensions();
    DimStyle style;
    {
        std::lock_guard lock(vr.dimensionsMutex);
        style = vr.dimStyle;
    }
    o << "  \"dimensions\": [";
    for (std::size_t i = 0; i < dims.size(); ++i) {
        DimGeometry g;
        const bool ok = dims[i].buildGeometry(g);
        o << (i ? "," : "") << "\n    {\"kind\": " << dims[i].kind << ", \"a\": " << vec3Json(dims[i].a)
          << ", \"b\": " << vec3Json(dims[i].b) << ", \"off\": " << vec3Json(dims[i].off)
          << ", \"text\": " << jsonQuote(ok ? dims[i].formatText(g.value, style, 0) : std::string()) << "}";
    }
    o << (dims.empty() ? "" : "\n  ") << "],\n";
    {
        // Faces are listed only when there are any, so scripts without them read as before.
        std::lock_guard lock(vr.facesMutex);
        if (!vr.faces.empty()) {
            o << "  \"faces\": [";
            for (std::size_t i = 0; i < vr.faces.size(); ++i) {
                const Face& f = vr.faces[i];
                o << (i ? "," : "") << "\n    {\"vertices\": [";
                for (std::size_t j = 0; j < f.vertices.size(); ++j) o << (j ? ", " : "") << vec3Json(f.vertices[j]);
                o << "], \"normal\": " << vec3Json(f.normal) << ", \"layer\": " << jsonQuote(f.layer)
                  << ", \"fill\": " << int(f.fill) << ", \"hatch\": " << int(f.hatch)
                  << ", \"spacing\": " << jsonNumber(f.hatchSpacing) << ", \"angle\": " << jsonNumber(f.hatchAngle)
                  << "}";
            }
            o << "\n  ],\n";
        }
    }
    o << "  \"selected\": [";
    const std::vector<unsigned> sel = ctx.selectedEntities();
    for (std::size_t i = 0; i < sel.size(); ++i) o << (i ? ", " : "") << sel[i];
    o << "],\n  \"history\": [";
    for (std::size_t i = 0; i < console.history.size(); ++i)
        o << (i ? "," : "") << "\n    " << jsonQuote(console.history[i]);
    o << (console.history.empty() ? "" : "\n  ") << "],\n";
    o << "  \"running\": " << jsonQuote(console.running ? console.running->name : std::string()) << ",\n";
    o << "  \"undo\": " << history.undoStack.size() << ",\n  \"redo\": " << history.redoStack.size()
      << ",\n  \"errors\": " << console.errorCount << "\n}\n";
    return o.str();
}

bool readXY(const std::string& text, double& x, double& y)
{
    double v[3];
    int n = 0;
    if (!parseNumberList(text, v, n) || n != 2) return false;
    x = v[0];
    y = v[1];
    return true;
}

// Geometry a script starts from: "circle x,y r", "arc x,y x,y x,y" (start, middle, end), "polyline x,y x,y ...".
bool addGeometry(VrShared& vr, const std::string& what)
{
    std::vector<std::string> words;
    std::size_t i = 0;
    while (i < what.size()) {
        const std::size_t j = what.find(' ', i);
        const std::string w = what.substr(i, j == std::string::npos ? std::string::npos : j - i);
        if (!w.empty()) words.push_back(w);
        if (j == std::string::npos) break;
        i = j + 1;
    }
    if (words.empty()) return false;
    std::vector<glm::dvec3> pts;
    double radius = 0;
    for (std::size_t k = 1; k < words.size(); ++k) {
        double x = 0, y = 0;
        if (words[0] == "circle" && k == 2) {
            if (!parseNumber(words[k], radius) || !(radius > 0)) return false;
            continue;
        }
        double v[3] = {0, 0, 0};
        int count = 0;
        if (!parseNumberList(words[k], v, count) || count < 2) return false;
        x = v[0];
        y = v[1];
        pts.push_back({x, y, count == 3 ? v[2] : 0.0});
    }
    bool ok = false;
    vr.editDrawing([&](draw::Drawing& d) {
        std::vector<std::uint32_t> ids;
        if (words[0] == "line" && pts.size() == 2) {  // two points of its own, even when they coincide
            ok = d.addLine(d.createPoint(pts[0], "0"), d.createPoint(pts[1], "0"), "0") != 0;
            return ok;
        }
        for (const glm::dvec3& p : pts) ids.push_back(d.weldPoint(p, 0.001, "0"));
        if (words[0] == "circle" && ids.size() == 1) ok = d.addCircle(ids[0], radius, {0, 0, 1}, "0") != 0;
        if (words[0] == "arc" && ids.size() == 3) ok = d.addArc(ids[0], ids[1], ids[2], "0") != 0;
        if (words[0] == "polyline" && ids.size() >= 2) ok = d.addPolyline(ids, false, "0") != 0;
        return ok;
    });
    return ok;
}

}  // namespace

bool runCadScript(const std::string& script, std::string& json, std::string* error)
{
    VrShared vr;
    {
        std::lock_guard lock(vr.layersMutex);
        if (vr.layers.empty()) {  // the shared state may start with its own layer "0"
            Layer zero;
        draw::setFixedText(zero.name, "0");
        vr.layers.push_back(zero);
        }
    }
    resetAnnotationSettings();  // a script starts as a program run does
    resetCornerSettings();
    resetTrimSettings();
    UndoHistory history;
    TopDownView view(vr);
    view.history = &history;
    CadConsole console;
    console.dynOn = false;  // scripts type absolute coordinates unless they say "@"
    console.deleteLayer = [&vr](const std::string& name) { return !deleteLayerByName(vr, name).empty(); };
    CadCtx ctx;
    ctx.view = &view;
    ctx.shared = &vr;
    ctx.console = &console;
    ctx.history = &history;
    ctx.undoRedo = plainUndoRedo(vr, history);

    std::istringstream in(script);
    std::string raw;
    int lineNo = 0;
    while (std::getline(in, raw)) {
        ++lineNo;
        if (!raw.empty() && raw.back() == '\r') raw.pop_back();
        const std::string t = trimBlanks(raw);
        if (t.rfind("//", 0) == 0) continue;
        auto fail = [&](const char* what) {
            if (error) *error = "script line " + std::to_string(lineNo) + ": " + what + ".";
            return false;
        };
        if (t.empty() || t == "!enter") {
            console.line.clear();
            console.submit(ctx);
        } else if (t == "!esc") {
            console.cancel(ctx);
        } else if (t == "!rclick") {
            console.viewRightClick(ctx);
        } else if (t.rfind("!click ", 0) == 0 || t.rfind("!shiftclick ", 0) == 0 || t.rfind("!cursor ", 0) == 0) {
            const std::size_t blank = t.find(' ');
            double x = 0, y = 0;
            if (!readXY(t.substr(blank + 1), x, y)) return fail("a position must be two numbers x,y");
            const ScreenPoint s = view.toScreen(x, y);
            glm::dvec3 w;
            int snap = -1;
            view.cursorPoint(s, w, snap);
            console.cursorValid = true;
            console.cursor = w;
            if (t[1] != 'c' || t[2] != 'u') console.viewClick(ctx, s, t[1] == 's');
        } else if (t.rfind("!editor ", 0) == 0 || t == "!editor") {
            // The text editor's OK with that text.
            draw::setFixedText(console.editorText, t.size() > 8 ? raw.substr(raw.find("!editor") + 8).c_str() : "");
            console.editorOpen = false;
            console.editorReady = true;
        } else if (t == "!editorcancel") {
            console.editorOpen = false;
            console.cancel(ctx);
        } else if (t.rfind("!layer ", 0) == 0 || t.rfind("!hidelayer ", 0) == 0) {
            // Makes a layer current (added when missing), or hides one.
            const bool hide = t[1] == 'h';
            const std::string name = trimBlanks(t.substr(t.find(' ') + 1));
            std::lock_guard lock(vr.layersMutex);
            std::size_t index = 0;
            while (index < vr.layers.size() && name != vr.layers[index].name) ++index;
            if (index == vr.layers.size()) {
                Layer layer;
                draw::setFixedText(layer.name, name.c_str());
                vr.layers.push_back(layer);
            }
            if (hide) vr.layers[index].visible = 0;
            else vr.activeLayer = int(index);
        } else if (t.rfind("!add ", 0) == 0) {
            if (!addGeometry(vr, t.substr(5))) return fail("the geometry to add is not understood");
        } else if (t[0] == '!') {
            return fail("unknown directive");
        } else {
            console.line = raw;
            console.submit(ctx);
        }
        console.update(ctx);
    }
    json = stateJson(vr, history, console, ctx);
    return true;
}

}  // namespace zelt
