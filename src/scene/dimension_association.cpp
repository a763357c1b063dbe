#include "scene/dimension_association.h"

#include "scene/vr_shared.h"

#include <glm/geometric.hpp>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace zelt {
namespace {

using glm::dvec3;

bool near(const dvec3& a, const dvec3& b, double tol)
{
    return std::fabs(a.x - b.x) <= tol && std::fabs(a.y - b.y) <= tol && std::fabs(a.z - b.z) <= tol;
}

bool isCircular(const draw::Entity& e)
{
    return e.k == draw::KindCircle || e.k == draw::KindCircle3P || e.k == draw::KindArc;
}

const dvec3* pointPos(const draw::Drawing& d, std::int32_t id)
{
    if (id <= 0) return nullptr;
    const draw::DrawPoint* p = d.findPoint(std::uint32_t(id));
    return p ? &p->p : nullptr;
}

void putCache(std::array<double, 12>& cache, int slot, const dvec3& v)
{
    cache[std::size_t(slot * 3)] = v.x;
    cache[std::size_t(slot * 3 + 1)] = v.y;
    cache[std::size_t(slot * 3 + 2)] = v.z;
}
dvec3 getCache(const std::array<double, 12>& cache, int slot)
{
    return {cache[std::size_t(slot * 3)], cache[std::size_t(slot * 3 + 1)], cache[std::size_t(slot * 3 + 2)]};
}

bool lineEnds(const draw::Drawing& d, std::int32_t entityId, dvec3& p0, dvec3& p1)
{
    const draw::Entity* e = entityId > 0 ? d.findEntity(std::uint32_t(entityId)) : nullptr;
    if (!e || e->k != draw::KindLine || e->pts.size() != 2) return false;
    const draw::DrawPoint* a = d.findPoint(e->pts[0]);
    const draw::DrawPoint* b = d.findPoint(e->pts[1]);
    if (!a || !b) return false;
    p0 = a->p;
    p1 = b->p;
    return true;
}

bool twoLineCache(const draw::Drawing& d, const Dimension& dim, std::array<double, 12>& cache)
{
    dvec3 a0, a1, b0, b1;
    if (!lineEnds(d, dim.refs[3], a0, a1) || !lineEnds(d, dim.refs[4], b0, b1)) return false;
    cache = {};
    putCache(cache, 0, a0);
    putCache(cache, 1, a1);
    putCache(cache, 2, b0);
    putCache(cache, 3, b1);
    return true;
}

}  // namespace

std::uint32_t findPointAt(const draw::Drawing& d, const dvec3& p)
{
    for (const draw::DrawPoint& pt : d.points)
        if (pt.ob == 0 && near(pt.p, p, 1e-6)) return pt.id;
    return 0;
}

bool circleOfEntity(const draw::Drawing& d, const draw::Entity& e, std::array<double, 12>& cache, double& radius)
{
    if (!isCircular(e) || e.pts.empty()) return false;
    dvec3 centre;
    if (!d.entityCentre(e, centre)) return false;
    const draw::DrawPoint* first = d.findPoint(e.pts[0]);
    if (!first) return false;
    radius = e.k == draw::KindCircle ? e.r : glm::length(first->p - centre);
    // A circle keeps its centre and radius; an arc its centre and its three points (slots 1 to 3).
    cache = {};
    putCache(cache, 0, centre);
    if (e.k == draw::KindArc) {
        for (int i = 0; i < 3 && std::size_t(i) < e.pts.size(); ++i)
            if (const draw::DrawPoint* p = d.findPoint(e.pts[std::size_t(i)])) putCache(cache, i + 1, p->p);
    } else {
        cache[3] = radius;
    }
    return true;
}

void associateDimension(const draw::Drawing& d, Dimension& dim)
{
    const int k = dim.kind;
    if (k == DimArc && dim.refs[3] == 0) {
        for (const draw::Entity& e : d.entities) {
            if (e.k != draw::KindArc || e.pts.size() != 3) continue;
            const draw::DrawPoint* p0 = d.findPoint(e.pts[0]);
            const draw::DrawPoint* p2 = d.findPoint(e.pts[2]);
            if (!p0 || !p2) continue;
            if ((near(p0->p, dim.a, 1e-6) && near(p2->p, dim.b, 1e-6)) ||
                (near(p0->p, dim.b, 1e-6) && near(p2->p, dim.a, 1e-6))) {
                dim.refs[3] = std::int32_t(e.id);
                break;
            }
        }
    }
    if ((k == DimRadius || k == DimDiameter || k == DimJogged || k == DimCentreMark) && dim.refs[3] == 0) {
        const double r = glm::length(dim.a - dim.c);
        for (const draw::Entity& e : d.entities) {
            std::array<double, 12> cache;
            double radius;
            if (!circleOfEntity(d, e, cache, radius)) continue;
            if (near(getCache(cache, 0), dim.c, 1e-6) && std::fabs(radius - r) <= r * 1e-9 + 1e-6) {
                dim.refs[3] = std::int32_t(e.id);
                break;
            }
        }
    }
    if (dim.refs[3] == 0) {
        if (k != DimCentreMark && k != DimCentreLine && dim.refs[0] == 0)
            dim.refs[0] = std::int32_t(findPointAt(d, dim.a));
        if ((k == DimAligned || k == DimAngular || k == DimLinear || k == DimArc) && dim.refs[1] == 0)
            dim.refs[1] = std::int32_t(findPointAt(d, dim.b));
        if ((k == DimAngular || k == DimOrdinate) && dim.refs[2] == 0) dim.refs[2] = std::int32_t(findPointAt(d, dim.c));
    } else if (k == DimTolerance && dim.refs[0] == 0) {
        dim.refs[0] = std::int32_t(findPointAt(d, dim.a));
    }
    for (int i = 0; i < 3; ++i)
        if (const dvec3* p = pointPos(d, dim.refs[std::size_t(i)])) dim.pointCache[std::size_t(i)] = *p;
    if (const draw::Entity* e = dim.refs[3] > 0 ? d.findEntity(std::uint32_t(dim.refs[3])) : nullptr) {
        double radius;
        if (isCircular(*e))
            circleOfEntity(d, *e, dim.entityCache, radius);
        else if (e->k == draw::KindLine)
            twoLineCache(d, dim, dim.entityCache);
    }
    dim.associatedOnce = true;
}

bool followDimensionAssociations(const draw::Drawing& d, Dimension& dim)
{
    bool changed = false;
    dvec3* own[3] = {&dim.a, &dim.b, &dim.c};
    for (std::size_t i = 0; i < 3; ++i) {
        if (dim.refs[i] == 0) continue;
        const dvec3* p = pointPos(d, dim.refs[i]);
        if (!p) {
            dim.refs[i] = 0;
            continue;
        }
        if (near(*p, dim.pointCache[i], 1e-9)) {
            if (!near(*own[i], *p, 1e-6)) dim.refs[i] = 0;  // the grip was dragged off the point
            continue;
        }
        *own[i] = *p;
        dim.pointCache[i] = *p;
        changed = true;
    }
    if (dim.refs[3] != 0) {
        const draw::Entity* e = d.findEntity(std::uint32_t(dim.refs[3]));
        if (!e) {
            dim.refs[3] = dim.refs[4] = 0;
        } else if (isCircular(*e)) {
            std::array<double, 12> cache;
            double radius;
            if (circleOfEntity(d, *e, cache, radius) && cache != dim.entityCache) {
                const dvec3 oldCentre = getCache(dim.entityCache, 0);
                const dvec3 centre = getCache(cache, 0);
                dim.entityCache = cache;
                if (dim.kind == DimArc && e->k == draw::KindArc) {
                    dim.a = getCache(cache, 1);
                    dim.extra = getCache(cache, 2);
                    dim.b = getCache(cache, 3);
                    dim.c = centre;
                } else {
                    const dvec3 toA = dim.a - dim.c;
                    const double l = glm::length(toA);
                    const dvec3 dir = l > 0 ? toA / l : dvec3(1, 0, 0);
                    if (dim.kind == DimJogged) dim.b += centre - oldCentre;
                    dim.c = centre;
                    dim.a = centre + dir * radius;
                    if (dim.kind == DimCentreMark && e->k == draw::KindCircle) dim.dir = e->n;
                }
                changed = true;
            }
        } else if (dim.kind == DimCentreLine && e->k == draw::KindLine) {
            std::array<double, 12> cache;
            if (!twoLineCache(d, dim, cache)) {
                dim.refs[3] = dim.refs[4] = 0;
            } else if (cache != dim.entityCache) {
                dim.entityCache = cache;
                dvec3 p, q;
                if (centreLineBetween(getCache(cache, 0), getCache(cache, 1), getCache(cache, 2), getCache(cache, 3), p,
                                      q)) {
                    dim.a = p;
                    dim.b = q;
                    changed = true;
                }
            }
        }
    }
    if (dim.kind == DimAligned) {
        const dvec3 ab = dim.b - dim.a;
        const double dd = glm::dot(ab, ab);
        if (dd > 1e-24) dim.off -= glm::dot(dim.off, ab) / dd * ab;
    }
    return changed;
}

bool centreLineBetween(const dvec3& a0, const dvec3& a1, const dvec3& b0, const dvec3& b1, dvec3& first,
                       dvec3& second)
{
    const double la = glm::length(a1 - a0), lb = glm::length(b1 - b0);
    if (la < 1e-12 || lb < 1e-12) return false;
    const dvec3 ua = (a1 - a0) / la;
    dvec3 ub = (b1 - b0) / lb;
    if (glm::dot(ua, ub) < 0) ub = -ub;
    if (glm::dot(ua, ub) < 0.94) return false;
    const dvec3 axis = glm::normalize(ua + ub);
    const dvec3 centre = 0.25 * (a0 + a1 + b0 + b1);
    double lo = 1e300, hi = -1e300;
    for (const dvec3& p : {a0, a1, b0, b1}) {
        const double t = glm::dot(p - centre, axis);
        lo = std::min(lo, t);
        hi = std::max(hi, t);
    }
    const double pad = 0.05 * (hi - lo);
    first = centre + (lo - pad) * axis;
    second = centre + (hi + pad) * axis;
    return true;
}

std::vector<dvec3> autoBreakPoints(const Dimension& dim, const std::vector<LineRecord>& lines,
                                   const std::vector<std::uint32_t>& lineEntityIds, const draw::Drawing& drawing)
{
    std::vector<dvec3> out;
    DimGeometry g;
    if (!dim.buildRawGeometry(g)) return out;
    const double gap = dim.breakGap > 0 ? dim.breakGap : 0.1;
    // One box around the whole dimension (widened by the closest-approach reach) keeps the work proportional
    // to the lines near the dimension rather than to the whole drawing.
    dvec3 lo(1e300), hi(-1e300);
    for (const DimSegment& s : g.segments) {
        lo = glm::min(lo, glm::min(s.a, s.b));
        hi = glm::max(hi, glm::max(s.a, s.b));
    }
    lo -= dvec3(0.011);
    hi += dvec3(0.011);
    std::unordered_map<std::uint32_t, bool> textLike;
    for (std::size_t li = 0; li < lines.size(); ++li) {
        const LineRecord& line = lines[li];
        const dvec3 llo = glm::min(line.a, line.b), lhi = glm::max(line.a, line.b);
        if (llo.x > hi.x || llo.y > hi.y || llo.z > hi.z || lhi.x < lo.x || lhi.y < lo.y || lhi.z < lo.z) continue;
        const std::uint32_t ent = li < lineEntityIds.size() ? lineEntityIds[li] : 0;
        if (ent) {
            auto it = textLike.find(ent);
            if (it == textLike.end()) {
                const draw::Entity* e = drawing.findEntity(ent);
                const bool skip = e && (e->k == draw::KindText || e->k == draw::KindMText || e->k == draw::KindLeader);
                it = textLike.emplace(ent, skip).first;
            }
            if (it->second) continue;
        }
        for (const DimSegment& s : g.segments) {
            const dvec3 sd = s.b - s.a;
            const double sl2 = glm::dot(sd, sd);
            if (sl2 < 1e-18) continue;
            const double sl = std::sqrt(sl2);
            const dvec3 ld = line.b - line.a;
            const double ll = glm::length(ld);
            bool found = false;
            dvec3 hit;
            const bool level = std::fabs(sd.z) < 1e-9 * sl + 1e-12 && std::fabs(ld.z) < 1e-9 * ll + 1e-12;
            if (level) {
                const double cr = sd.x * ld.y - sd.y * ld.x;
                if (std::fabs(cr) > 1e-15) {
                    const dvec3 w = line.a - s.a;
                    const double t = (w.x * ld.y - w.y * ld.x) / cr;
                    const double u = (w.x * sd.y - w.y * sd.x) / cr;
                    if (t > 0 && t < 1 && u >= 0 && u <= 1) {
                        hit = s.a + t * sd;
                        found = true;
                    }
                }
            } else {
                // Closest points of the two pieces, parameters clamped to their ends.
                const dvec3 r = s.a - line.a;
                const double a = sl2, e = glm::dot(ld, ld), f = glm::dot(ld, r), c = glm::dot(sd, r),
                             b = glm::dot(sd, ld);
                const double denom = a * e - b * b;
                double t = denom > 1e-300 ? std::clamp((b * f - c * e) / denom, 0.0, 1.0) : 0.0;
                double u = e > 1e-300 ? (b * t + f) / e : 0.0;
                if (u < 0 || u > 1) {
                    u = std::clamp(u, 0.0, 1.0);
                    t = std::clamp((b * u - c) / a, 0.0, 1.0);
                }
                const dvec3 p = s.a + t * sd, q = line.a + u * ld;
                if (glm::length(p - q) < 0.01 && t > 0 && t < 1) {
                    hit = p;
                    found = true;
                }
            }
            if (!found) continue;
            if (glm::length(hit - dim.a) < gap || glm::length(hit - dim.b) < gap || glm::length(hit - dim.c) < gap)
                continue;
            out.push_back(hit);
        }
    }
    return out;
}

void VrShared::refreshDimensionGeometry()
{
    const std::uint64_t lineGen = lineGeneration.load();
    std::uint64_t revision;
    std::vector<Dimension> copy;
    {
        std::lock_guard lock(dimensionsMutex);
        revision = dimensionRevision;
        if (std::int64_t(lineGen) == dimRefreshLineGeneration_ && std::int64_t(revision) == dimRefreshRevision_)
            return;
        copy = dimensions;
    }
    bool writeBack = false, changed = false;
    {
        std::lock_guard lock(stateMutex);
        for (Dimension& dim : copy) {
            if (dim.kind == DimPointLabel) continue;
            if (dim.object == 0 && !(dim.flags & kDimDisassociated)) {
                if (!dim.associatedOnce)
                    associateDimension(drawing, dim);
                else if (followDimensionAssociations(drawing, dim))
                    changed = true;
                writeBack = true;
            }
            if (dim.flags & kDimAutoBreaks) {
                std::vector<glm::dvec3> pts = autoBreakPoints(dim, lines, lineEntityIds, drawing);
                bool differ = pts.size() != dim.breaks.size();
                for (std::size_t i = 0; !differ && i < pts.size(); ++i)
                    differ = !near(pts[i], dim.breaks[i], 1e-9);
                if (differ) {
                    dim.breaks = std::move(pts);
                    changed = writeBack = true;
                }
            } else if (!dim.breaks.empty()) {
                dim.breaks.clear();
                changed = writeBack = true;
            }
        }
    }
    std::lock_guard lock(dimensionsMutex);
    if (writeBack) {
        if (dimensionRevision != revision || dimensions.size() != copy.size()) return;  // edited meanwhile: retry
        dimensions = std::move(copy);
        if (changed) ++dimensionRevision;
    }
    dimRefreshLineGeneration_ = std::int64_t(lineGen);
    dimRefreshRevision_ = std::int64_t(dimensionRevision);
}

}  // namespace zelt
