// The drawing edits of applyEdit other than Cut and Stretch: erase, copies, mirror, offset, fillet, layer.
#include "cad/cad_edit_ops.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <unordered_set>

#include <glm/geometric.hpp>

#include "cad/cad_break_geometry.h"
#include "cad/cad_curve_queries.h"
#include "cad/cad_edit_cut.h"
#include "cad/cad_kernel_helpers.h"

namespace zelt::draw {

namespace {

bool mirror(Drawing& d, const std::vector<std::uint32_t>& kept, const EditRequest& r, std::string* error)
{
    Transform m{};
    if (r.usePlane) {
        const glm::dvec3 n = unitVector(r.planeNormal);
        if (glm::length(n) < 0.5) return refuse(error, "the work plane has no normal");
        const double k = 2 * glm::dot(n, r.planePoint);
        for (int i = 0; i < 3; ++i) {
            for (int j = 0; j < 3; ++j) m[i][j] = (i == j ? 1.0 : 0.0) - 2 * n[i] * n[j];
            m[i][3] = k * n[i];
        }
    } else {
        const int axis = std::clamp(r.axis, 0, 2);
        const std::vector<std::uint32_t> pts = entityPointIds(d, kept);
        glm::dvec3 mean(0.0);
        for (std::uint32_t id : pts) mean += pointOrOrigin(d, id);
        if (!pts.empty()) mean /= static_cast<double>(pts.size());
        for (int i = 0; i < 3; ++i) {
            for (int j = 0; j < 3; ++j) m[i][j] = i == j ? 1.0 : 0.0;
            m[i][3] = 0.0;
        }
        m[axis][axis] = -1.0;
        m[axis][3] = 2 * mean[axis];
    }
    const std::vector<std::uint32_t> copies = duplicateEntities(d, kept, glm::dvec3(0.0));
    d.transformEntityShapes(copies, m, 1.0);
    return true;
}

bool offsetCopies(Drawing& d, const std::vector<std::uint32_t>& kept, const EditRequest& r, std::string* error)
{
    const glm::dvec3 n = r.usePlane ? unitVector(r.planeNormal) : glm::dvec3(0, 0, 1);
    const double dist = r.distance;
    bool any = false;
    for (std::uint32_t id : kept) {
        const Entity* pe = d.findEntity(id);
        if (!pe) continue;
        const Entity e = *pe;
        if (e.k == KindLine && e.pts.size() == 2) {
            const glm::dvec3 a = pointOrOrigin(d, e.pts[0]), b = pointOrOrigin(d, e.pts[1]);
            const glm::dvec3 side = glm::cross(unitVector(b - a), n);
            if (glm::length(side) < 1e-9) continue;
            any |= !duplicateEntities(d, {id}, dist * unitVector(side)).empty();
        } else if (e.k == KindCircle) {
            if (e.r + dist <= 1e-9) continue;
            const std::vector<std::uint32_t> c = duplicateEntities(d, {id}, glm::dvec3(0.0));
            if (c.empty()) continue;
            d.findEntity(c[0])->r = e.r + dist;
            any = true;
        } else if ((e.k == KindCircle3P || e.k == KindArc) && !e.pts.empty()) {
            glm::dvec3 c;
            if (!d.entityCentre(e, c)) continue;
            const double m = glm::length(pointOrOrigin(d, e.pts[0]) - c);
            if (m < 1e-12 || m + dist <= 1e-9) continue;
            const std::vector<std::uint32_t> copy = duplicateEntities(d, {id}, glm::dvec3(0.0));
            if (copy.empty()) continue;
            const double k = (m + dist) / m;
            for (std::uint32_t p : d.findEntity(copy[0])->pts) movePointTo(d, p, c + (pointOrOrigin(d, p) - c) * k);
            any = true;
        }
    }
    return any ? true : refuse(error, "offset works on lines, circles and arcs");
}

bool fillet(Drawing& d, const std::vector<std::uint32_t>& kept, double radius, std::string* error)
{
    if (kept.size() < 2) return refuse(error, "select two lines");
    const Entity ea = *d.findEntity(kept[0]);
    const Entity eb = *d.findEntity(kept[1]);
    if (ea.k != KindLine || eb.k != KindLine || ea.pts.size() != 2 || eb.pts.size() != 2)
        return refuse(error, "fillet works on two lines");
    const glm::dvec3 a[2] = {pointOrOrigin(d, ea.pts[0]), pointOrOrigin(d, ea.pts[1])};
    const glm::dvec3 b[2] = {pointOrOrigin(d, eb.pts[0]), pointOrOrigin(d, eb.pts[1])};
    int ia = 0, ib = 0;
    double best = glm::length(a[0] - b[0]);
    for (int i = 0; i < 2; ++i)
        for (int j = 0; j < 2; ++j)
            if (glm::length(a[i] - b[j]) < best) {
                best = glm::length(a[i] - b[j]);
                ia = i;
                ib = j;
            }
    const glm::dvec3 c = (a[ia] + b[ib]) * 0.5;
    const glm::dvec3 farA = a[1 - ia], farB = b[1 - ib];
    const glm::dvec3 u = unitVector(farA - c), v = unitVector(farB - c);
    const double t = std::acos(std::clamp(glm::dot(u, v), -0.999, 0.999));
    if (!(t > 0.05 && t < 3.09)) return refuse(error, "the lines are (nearly) in line");
    const double k = std::min(0.95 * std::min(glm::length(farA - c), glm::length(farB - c)),
                              std::max(radius, 1e-4) / std::tan(t / 2));
    const double r = k * std::tan(t / 2);
    const glm::dvec3 centre = c + (r / std::sin(t / 2)) * unitVector(u + v);
    const glm::dvec3 mid = centre + r * unitVector(c - centre);
    const std::uint32_t pa = detachPoint(d, ea.id, static_cast<std::size_t>(ia));
    movePointTo(d, pa, c + k * u);
    const std::uint32_t pb = detachPoint(d, eb.id, static_cast<std::size_t>(ib));
    movePointTo(d, pb, c + k * v);
    const std::uint32_t pm = d.createPoint(mid, ea.li, ea.rgba.data());
    const std::uint32_t arc = pm ? d.addArc(pa, pm, pb, ea.li, ea.rgba.data()) : 0;
    if (Entity* made = d.findEntity(arc))
        made->f = static_cast<std::uint8_t>((made->f & ~kEntityColourByLayer) | (ea.f & kEntityColourByLayer));
    d.dropUnusedPoints();
    return true;
}

// True only when some name changed: entities already on the layer make no undo step.
bool setLayer(Drawing& d, const std::vector<std::uint32_t>& kept, const char* text)
{
    bool changed = false;
    auto assign = [&](char (&field)[32]) {
        char wanted[32] = {};
        setFixedText(wanted, text);
        if (std::strncmp(field, wanted, sizeof wanted) == 0) return;
        std::memcpy(field, wanted, sizeof wanted);
        changed = true;
    };
    const std::unordered_set<std::uint32_t> keptSet(kept.begin(), kept.end());
    for (std::uint32_t id : kept) assign(d.findEntity(id)->li);
    for (std::uint32_t p : entityPointIds(d, kept)) {
        bool own = true;
        for (std::uint32_t user : d.entitiesUsingPoint(p)) own = own && keptSet.count(user) != 0;
        if (own)
            if (DrawPoint* q = d.findPoint(p)) assign(q->li);
    }
    return changed;
}

}  // namespace

bool applyEdit(Drawing& d, std::vector<std::uint32_t>& ids, const EditRequest& r, std::string* error)
{
    std::vector<std::uint32_t> kept;
    for (std::uint32_t id : ids)
        if (d.findEntity(id)) kept.push_back(id);
    if (kept.empty()) return refuse(error, "nothing selected");
    // A NaN or infinite number would be written into point positions and radii: refused up front.
    if (!isFinite(r.offset) || !std::isfinite(r.distance) || !isFinite(r.planePoint) || !isFinite(r.planeNormal))
        return refuse(error, "a number of the request is not finite");
    switch (r.op) {
    case EditErase:
        d.removeEntities(kept);
        ids.clear();
        return true;
    case EditCopy: duplicateEntities(d, kept, r.offset); return true;
    case EditArray: {
        const std::int64_t count = std::max<std::int64_t>(r.count, 1);
        if (count * static_cast<std::int64_t>(kept.size()) > kEditArrayItemLimit)
            return refuse(error, "too many copies (at most 100000 entities)");
        for (std::int64_t i = 1; i <= count; ++i) duplicateEntities(d, kept, r.offset * static_cast<double>(i));
        return true;
    }
    case EditMirror: return mirror(d, kept, r, error);
    case EditOffset: return offsetCopies(d, kept, r, error);
    case EditCut:
    case EditStretch:
        if (kept.size() < 2) return refuse(error, "select the object to cut or stretch, then the one it should meet");
        return cutOrStretch(d, kept[0], kept[1], r.op == EditStretch, error);
    case EditFillet: return fillet(d, kept, r.distance, error);
    case EditSetLayer:
        if (!r.text) break;
        return setLayer(d, kept, r.text);
    default: break;
    }
    return refuse(error, "not an edit of the drawing");
}

}  // namespace zelt::draw
