#include "cad/dxf_placement.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>

#include "cad/dxf_export_data.h"
#include "cad/dxf_reader.h"
#include "scene/vr_shared.h"

namespace zelt {
namespace {

constexpr double kPi = 3.14159265358979323846;

glm::dvec3 turn(const glm::dvec3& v, double c, double s) { return {c * v.x - s * v.y, s * v.x + c * v.y, v.z}; }

void trimInPlace(std::string& s)
{
    std::size_t e = s.size();
    while (e > 0 && (s[e - 1] == '\r' || s[e - 1] == ' ' || s[e - 1] == '\t' || s[e - 1] == '\n')) --e;
    std::size_t b = 0;
    while (b < e && (s[b] == ' ' || s[b] == '\t')) ++b;
    s = s.substr(b, e - b);
}

bool parseCode(const std::string& s, int& code)
{
    if (s.empty()) return false;
    char* end = nullptr;
    long v = std::strtol(s.c_str(), &end, 10);
    if (*end != '\0') return false;
    code = int(v);
    return true;
}

}  // namespace

double DxfPlacement::effectiveScale() const { return (scale > 0 && std::isfinite(scale)) ? scale : 1.0; }

void DxfPlacement::apply(const glm::dvec3& in, glm::dvec3& out) const
{
    if (!on) {
        out = in;
        return;
    }
    const double s = effectiveScale(), t = rotationDeg * kPi / 180.0, c = std::cos(t), sn = std::sin(t);
    const glm::dvec3 d = in - base;
    out = {(c * d.x - sn * d.y) * s + insertion.x, (c * d.y + sn * d.x) * s + insertion.y, d.z * s + insertion.z};
}

void DxfPlacement::applyInverse(const glm::dvec3& in, glm::dvec3& out) const
{
    if (!on) {
        out = in;
        return;
    }
    const double s = effectiveScale(), t = rotationDeg * kPi / 180.0, c = std::cos(t), sn = std::sin(t);
    const glm::dvec3 e = (in - insertion) / s;
    out = {c * e.x + sn * e.y + base.x, c * e.y - sn * e.x + base.y, e.z + base.z};
}

DxfPlacement makeDxfPlacement(VrShared& shared)
{
    DxfPlacement p;
    if (shared.acSyncOn.load()) {
        p.on = true;
        p.base = {shared.acBaseX.load(), shared.acBaseY.load(), shared.acBaseZ.load()};
        p.insertion = {shared.acInsX.load(), shared.acInsY.load(), shared.acInsZ.load()};
        p.rotationDeg = shared.acRotDeg.load();
        p.scale = shared.acScale.load();
    } else if (shared.globalShiftSet.load()) {
        p.on = true;
        p.shiftOnly = true;
        p.base = {shared.globalShift[0].load(), shared.globalShift[1].load(), shared.globalShift[2].load()};
    }
    return p;
}

void DxfExportData::applyPlacement(const DxfPlacement& p)
{
    if (!p.on) return;
    const double s = p.effectiveScale(), t = p.rotationDeg * kPi / 180.0, c = std::cos(t), sn = std::sin(t);
    for (LineRecord& l : lines) {
        p.apply(l.a, l.a);
        p.apply(l.b, l.b);
    }
    for (DxfPolyline& pl : polylines) {
        for (glm::dvec3& q : pl.points) p.apply(q, q);
        pl.elevation = (pl.elevation - p.base.z) * s + p.insertion.z;
    }
    for (DxfText& tx : texts) {
        p.apply(tx.position, tx.position);
        tx.height *= s;
        tx.rotationDeg += p.rotationDeg;
        tx.xAxis = turn(tx.xAxis, c, sn);
        tx.normal = turn(tx.normal, c, sn);
    }
    for (DxfPoints& set : points)
        for (glm::dvec3& q : set.xyz) p.apply(q, q);
    for (DxfCircle& ci : circles) {
        p.apply(ci.centre, ci.centre);
        ci.radius *= s;
        ci.startDeg += p.rotationDeg;
        ci.endDeg += p.rotationDeg;
    }
    for (DxfFace& f : faces)
        for (glm::dvec3& q : f.corners) p.apply(q, q);
    for (DxfInsert& in : inserts) {
        p.apply(in.position, in.position);
        DxfAxes a = in.axes;
        for (int j = 0; j < 3; ++j) {
            in.axes[0][std::size_t(j)] = c * a[0][std::size_t(j)] - sn * a[1][std::size_t(j)];
            in.axes[1][std::size_t(j)] = sn * a[0][std::size_t(j)] + c * a[1][std::size_t(j)];
        }
        in.scale *= s;
    }
}

bool readDxfPlacement(const std::string& path, DxfPlacement& placement, std::string* message)
{
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        if (message) *message = "cannot open " + path;
        return false;
    }
    char head[22] = {};
    in.read(head, sizeof head);
    if (in.gcount() >= 18 && std::memcmp(head, "AutoCAD Binary DXF", 18) == 0) {
        if (message) *message = "binary DXF -- save it as ASCII DXF (SAVEAS, any ASCII version)";
        return false;
    }
    in.clear();
    in.seekg(0);

    struct Candidate {
        bool found = false;
        std::string type;
        glm::dvec3 insertion{0.0};
        double rotation = 0, scale = 1;
        bool rotationRead = false, scaleRead = false;
    };
    Candidate cloud, insert;
    Candidate* target = nullptr;
    bool paper = false, inEntities = false;
    std::string section;
    auto endEntity = [&] {
        if (target && paper) target->found = false;
        target = nullptr;
        paper = false;
    };
    std::string codeLine, value;
    while (std::getline(in, codeLine) && std::getline(in, value)) {
        trimInPlace(codeLine);
        trimInPlace(value);
        int code = 0;
        if (!parseCode(codeLine, code)) continue;
        if (code == 0) {
            endEntity();
            if (value == "SECTION") {
                section.clear();
            } else if (value == "ENDSEC") {
                section.clear();
                inEntities = false;
            } else if (value == "EOF") {
                break;
            } else if (inEntities) {
                Candidate* c = nullptr;
                if (!cloud.found && value.find("POINTCLOUD") != std::string::npos) c = &cloud;
                else if (!insert.found && value == "INSERT") c = &insert;
                if (c) {
                    *c = Candidate{};
                    c->found = true;
                    c->type = value;
                    target = c;
                }
            }
            continue;
        }
        if (code == 2 && section.empty()) {
            section = value;
            inEntities = value == "ENTITIES";
            continue;
        }
        if (!target) continue;
        double v = std::strtod(value.c_str(), nullptr);
        switch (code) {
        case 10: target->insertion.x = v; break;
        case 20: target->insertion.y = v; break;
        case 30: target->insertion.z = v; break;
        case 41: target->scale = v; target->scaleRead = true; break;
        case 50: target->rotation = v; target->rotationRead = true; break;
        case 67: if (std::atoi(value.c_str()) == 1) paper = true; break;
        default: break;
        }
    }
    endEntity();
    const Candidate* chosen = cloud.found ? &cloud : insert.found ? &insert : nullptr;
    if (!chosen) {
        if (message)
            *message = "no point-cloud attachment or INSERT entity found -- enter the values from AutoCAD's "
                       "PROPERTIES palette manually";
        return false;
    }
    placement.insertion = chosen->insertion;
    if (chosen->rotationRead) placement.rotationDeg = chosen->rotation;
    if (chosen->scaleRead && chosen->scale > 0 && std::isfinite(chosen->scale)) placement.scale = chosen->scale;
    if (message) {
        char buf[192];
        std::snprintf(buf, sizeof buf, "%s: insertion %.3f %.3f %.3f%s%s -- check against AutoCAD's PROPERTIES palette",
                      chosen->type.c_str(), chosen->insertion.x, chosen->insertion.y, chosen->insertion.z,
                      chosen->rotationRead ? ", rotation read" : ", rotation NOT in file",
                      chosen->scaleRead ? ", scale read" : "");
        *message = buf;
    }
    return true;
}

}  // namespace zelt

namespace zelt {

void DxfImport::applyPlacementInverse(const DxfPlacement& p)
{
    if (!p.on) return;
    const double s = p.effectiveScale(), t = p.rotationDeg * kPi / 180.0, c = std::cos(t), sn = std::sin(t);
    auto back = [&](glm::dvec3& q) { p.applyInverse(q, q); };
    auto unturn = [&](glm::dvec3& v) { v = turn(v, c, -sn); };
    for (LineRecord& l : lines) back(l.a), back(l.b);
    for (Arc& a : arcs) back(a.start), back(a.mid), back(a.end);
    for (Polyline& pl : polylines)
        for (glm::dvec3& q : pl.points) back(q);
    for (Polyline& pl : splines)
        for (glm::dvec3& q : pl.points) back(q);
    for (Point& pt : points) back(pt.pos);
    for (Insert& in : inserts) {
        double* m = in.transform.m;
        for (int j = 0; j < 3; ++j) {
            const double r0 = m[j], r1 = m[4 + j];
            m[j] = (c * r0 + sn * r1) / s;
            m[4 + j] = (c * r1 - sn * r0) / s;
            m[8 + j] /= s;
        }
        glm::dvec3 tr{m[3], m[7], m[11]};
        back(tr);
        m[3] = tr.x, m[7] = tr.y, m[11] = tr.z;
    }
    for (Text& tx : texts) {
        back(tx.pos);
        unturn(tx.xAxis);
        unturn(tx.normal);
        tx.height /= s;
        tx.width /= s;
    }
    for (Ellipse& e : ellipses) back(e.center), back(e.majorEnd), unturn(e.normal);
    for (XLine& x : xlines) back(x.base), back(x.through);
    for (Leader& l : leaders) {
        for (glm::dvec3& q : l.vertices) back(q);
        unturn(l.normal);
        l.arrowSize /= s;
    }
}

}  // namespace zelt
