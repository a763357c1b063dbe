// Geometry questions about single entities: ellipse frame, centre, length, points at a position; and which
// entities a selection reaches.
#include <algorithm>
#include <cmath>
#include <unordered_set>

#include <glm/geometric.hpp>

#include "scene/selected_entities.h"

namespace zelt::draw {

namespace {
constexpr double kTwoPi = 6.283185307179586;
}

bool Drawing::ellipseFrame(const Entity& e, EllipseFrame& frame) const
{
    if (e.k != KindEllipse || e.pts.size() != 2) return false;
    const DrawPoint* c = findPoint(e.pts[0]);
    const DrawPoint* m = findPoint(e.pts[1]);
    if (!c || !m) return false;
    const double a = glm::length(m->p - c->p);
    if (!(a > 1e-12) || !std::isfinite(a)) return false;
    const glm::dvec3 u = (m->p - c->p) / a;
    const glm::dvec3 n0 = unitOrZ(e.n);
    const glm::dvec3 w = n0 - glm::dot(n0, u) * u;
    const glm::dvec3 n = glm::length(w) > 1e-15 ? unitOrZ(w) : perpendicularUnit(u);
    EllipseFrame f;
    f.c = c->p;
    f.u = u;
    f.n = n;
    f.v = glm::cross(n, u);
    f.a = a;
    const double ratio = std::isnan(e.ra) ? 1.0 : std::clamp(e.ra, 1e-6, 1.0);
    f.b = a * ratio;
    if (!std::isfinite(e.a0) || !std::isfinite(e.a1)) return false;
    if (e.a0 == e.a1) {
        f.whole = true;
        f.start = 0.0;
        f.end = kTwoPi;
    } else {
        f.start = e.a0;
        f.end = e.a1;
        // Adding whole turns one at a time could take forever for huge angles: jump close first.
        if (f.end <= f.start) f.end += kTwoPi * std::floor((f.start - f.end) / kTwoPi);
        while (f.end <= f.start) f.end += kTwoPi;
    }
    frame = f;
    return true;
}

bool Drawing::entityCentre(const Entity& e, glm::dvec3& centre) const
{
    switch (e.k) {
    case KindCircle:
    case KindEllipse:
        if (e.pts.empty()) return false;
        if (const DrawPoint* p = findPoint(e.pts[0])) {
            centre = p->p;
            return true;
        }
        return false;
    case KindCircle3P:
    case KindArc: {
        if (e.pts.size() < 3) return false;
        const DrawPoint* a = findPoint(e.pts[0]);
        const DrawPoint* b = findPoint(e.pts[1]);
        const DrawPoint* c = findPoint(e.pts[2]);
        if (!a || !b || !c) return false;
        glm::dvec3 cc, n;
        double r = 0.0;
        if (!circleThroughThreePoints(a->p, b->p, c->p, cc, n, r)) return false;
        centre = cc;
        return true;
    }
    default: return false;
    }
}

double Drawing::entityLength(const Entity& e) const
{
    auto pos = [&](std::size_t i) -> const DrawPoint* { return i < e.pts.size() ? findPoint(e.pts[i]) : nullptr; };
    switch (e.k) {
    case KindLine:
        if (e.pts.size() == 2) {
            const DrawPoint* a = pos(0);
            const DrawPoint* b = pos(1);
            return a && b ? glm::length(b->p - a->p) : 0.0;
        }
        break;
    case KindCircle: return kTwoPi * e.r;
    case KindCircle3P:
    case KindArc:
        if (e.pts.size() == 3 && pos(0) && pos(1) && pos(2)) {
            glm::dvec3 c, x, y, n;
            double r = 0.0, sweep = 0.0;
            if (e.k == KindCircle3P) {
                if (circleThroughThreePoints(pos(0)->p, pos(1)->p, pos(2)->p, c, n, r)) return kTwoPi * r;
            } else if (arcFromThreePoints(pos(0)->p, pos(1)->p, pos(2)->p, c, r, x, y, sweep)) {
                return r * std::fabs(sweep);
            }
        }
        break;
    case KindLeader: {
        double sum = 0.0;
        for (std::size_t i = 1; i < e.pts.size(); ++i)
            if (pos(i - 1) && pos(i)) sum += glm::length(pos(i)->p - pos(i - 1)->p);
        return sum;
    }
    case KindText:
    case KindMText:
    case KindXLine:
    case KindRay: return 0.0;
    default: break;
    }
    std::vector<Segment> segs;
    tessellateEntity(e, segs);
    double sum = 0.0;
    for (const Segment& s : segs) sum += glm::length(s.b - s.a);
    return sum;
}

bool Drawing::entityHasPointAt(const Entity& e, const glm::dvec3& position) const
{
    for (std::uint32_t id : e.pts)
        if (const DrawPoint* p = findPoint(id))
            if (p->p == position) return true;
    return false;
}

std::vector<std::uint32_t> selectedIdsInOpenObject(const Drawing& d,
                                                   const std::vector<std::uint32_t>& selectedEntityIds,
                                                   const std::vector<std::uint32_t>& selectedPointIds)
{
    std::vector<std::uint32_t> out;
    std::unordered_set<std::uint32_t> listed;
    const auto reachable = [&](const Entity& e) { return e.ob == 0 || e.ob == d.openObject; };
    for (std::uint32_t id : selectedEntityIds)
        if (const Entity* e = d.findEntity(id); e && reachable(*e) && listed.insert(id).second) out.push_back(id);
    // A selected Point brings the curves through it, not the Lines that end on it.
    for (std::uint32_t pointId : selectedPointIds)
        for (const Entity& e : d.entities) {
            if (e.k == KindLine || !reachable(e) || listed.count(e.id)) continue;
            if (std::find(e.pts.begin(), e.pts.end(), pointId) != e.pts.end()) {
                listed.insert(e.id);
                out.push_back(e.id);
            }
        }
    return out;
}

}  // namespace zelt::draw
