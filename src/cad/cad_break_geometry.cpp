// Breaking drawing entities: the piece between two points goes, or the entity is split at one point.
#include "cad/cad_break_geometry.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include <glm/geometric.hpp>

#include "cad/cad_curve_queries.h"
#include "cad/cad_kernel_helpers.h"

namespace zelt::draw {

namespace {

constexpr double kTwoPi = 6.283185307179586;

// A copy of the entity with a new id, the given kind and points, appended and indexed.
std::uint32_t appendCopy(Drawing& d, const Entity& source, std::uint8_t kind, std::vector<std::uint32_t> ids)
{
    Entity c = source;
    c.id = d.takeId();
    if (c.id == 0) return 0;
    c.k = kind;
    c.pts = std::move(ids);
    d.addEntity(c);
    return c.id;
}

void setPoints(Drawing& d, std::uint32_t id, std::vector<std::uint32_t> ids)
{
    if (Entity* e = d.findEntity(id)) e->pts = std::move(ids);
}

void removeRepeats(std::vector<std::uint32_t>& ids)
{
    ids.erase(std::unique(ids.begin(), ids.end()), ids.end());
}

using Pieces = std::vector<std::uint32_t>;

Pieces breakLine(Drawing& d, const Entity& e, const glm::dvec3& p1, const glm::dvec3& p2, bool one, std::string* error)
{
    const glm::dvec3 a = pointOrOrigin(d, e.pts[0]);
    const glm::dvec3 b = pointOrOrigin(d, e.pts[1]);
    const glm::dvec3 dir = b - a;
    const double len2 = glm::dot(dir, dir);
    if (!(len2 > 0)) return refuse(error, "the line has no length"), Pieces{};
    const double t1 = std::clamp(glm::dot(p1 - a, dir) / len2, 0.0, 1.0);
    const double t2 = std::clamp(glm::dot(p2 - a, dir) / len2, 0.0, 1.0);
    const double lo = std::min(t1, t2), hi = std::max(t1, t2);
    if (one || hi - lo < 1e-9) {
        if (lo <= 1e-9 || lo >= 1 - 1e-9) return refuse(error, "that is an end of it"), Pieces{};
        std::uint32_t added = 0;
        if (!d.splitLine(e.id, lo, &added)) return refuse(error, "cannot break it there"), Pieces{};
        return {e.id, added};
    }
    if (lo <= 1e-9 && hi >= 1 - 1e-9) {
        d.removeEntities({e.id});
        return {};
    }
    if (lo <= 1e-9) {
        movePointTo(d, detachPoint(d, e.id, 0), a + hi * dir);
        return {e.id};
    }
    if (hi < 1 - 1e-9) {
        const std::uint32_t pl = newPointOf(d, e, a + lo * dir);
        const std::uint32_t ph = newPointOf(d, e, a + hi * dir);
        const std::uint32_t end = e.pts[1];
        setPoints(d, e.id, {e.pts[0], pl});
        const std::uint32_t added = appendCopy(d, e, KindLine, {ph, end});
        return {e.id, added};
    }
    movePointTo(d, detachPoint(d, e.id, 1), a + lo * dir);
    return {e.id};
}

Pieces breakRound(Drawing& d, const Entity& e, const glm::dvec3& p1, const glm::dvec3& p2, bool one, std::string* error)
{
    CircleFrame f;
    if (!circleOf(d, e, f)) return refuse(error, "the curve has no shape"), Pieces{};
    const double sign = (e.k == KindArc && f.sweep < 0) ? -1.0 : 1.0;
    auto angle = [&](const glm::dvec3& p) {
        double a = sign * f.angleOf(p);
        if (a < 0) a += kTwoPi;
        if (a >= kTwoPi) a -= kTwoPi;
        return a;
    };
    auto at = [&](double a) { return f.pointAt(sign * a); };
    if (e.k != KindArc) {
        if (one) return refuse(error, "a circle is broken between two points"), Pieces{};
        const double a2 = angle(p2);
        double a1 = angle(p1);
        while (a1 <= a2 + 1e-12) a1 += kTwoPi;
        // Both points at one angle would keep a whole turn: no arc can be made of it.
        if (a1 - a2 >= kTwoPi - 1e-9) return refuse(error, "a circle is broken between two points"), Pieces{};
        const std::uint32_t s = newPointOf(d, e, at(a2));
        const std::uint32_t m = newPointOf(d, e, at((a1 + a2) / 2));
        const std::uint32_t t = newPointOf(d, e, at(a1));
        Entity* live = d.findEntity(e.id);
        live->k = KindArc;
        live->r = 0.0;
        live->pts = {s, m, t};
        d.dropUnusedPoints();
        return {e.id};
    }
    const double S = std::fabs(f.sweep);
    // A point in the arc's gap counts as the nearer end; then the two are put in order along the arc.
    auto onArc = [&](const glm::dvec3& p) {
        const double a = angle(p);
        if (a <= S) return a;
        return (a - S < kTwoPi - a) ? S : 0.0;
    };
    double a1 = onArc(p1), a2 = onArc(p2);
    if (a2 < a1) std::swap(a1, a2);
    if (one || a2 - a1 < 1e-9) {
        if (a1 <= 1e-9 || a1 >= S - 1e-9) return refuse(error, "that is an end of it"), Pieces{};
        a2 = a1;
    }
    if (a1 <= 1e-9 && a2 >= S - 1e-9) {
        d.removeEntities({e.id});
        return {};
    }
    std::vector<std::uint32_t> first, second;
    if (a1 > 1e-9) first = {e.pts[0], newPointOf(d, e, at(a1 / 2)), newPointOf(d, e, at(a1))};
    if (a2 < S - 1e-9) {
        const std::uint32_t s = (a2 == a1 && !first.empty()) ? first[2] : newPointOf(d, e, at(a2));
        second = {s, newPointOf(d, e, at((a2 + S) / 2)), e.pts[2]};
    }
    Pieces out{e.id};
    if (!first.empty()) {
        setPoints(d, e.id, first);
        if (!second.empty()) out.push_back(appendCopy(d, e, KindArc, second));
    } else {
        setPoints(d, e.id, second);
    }
    d.dropUnusedPoints();
    return out;
}

Pieces breakSpline(Drawing& d, const Entity& e, const glm::dvec3& p1, const glm::dvec3& p2, bool one, std::string* error)
{
    if (e.f & kEntityClosed) return refuse(error, "break a closed spline after opening it (split it first)"), Pieces{};
    glm::dvec3 n1, n2;
    std::size_t s1 = 0, s2 = 0;
    if (!nearestOnEntity(d, e, p1, n1, &s1) || !nearestOnEntity(d, e, p2, n2, &s2))
        return refuse(error, "the points are not on it"), Pieces{};
    auto order = [&](const glm::dvec3& p, std::size_t span) {
        const glm::dvec3 v0 = pointOrOrigin(d, e.pts[std::min(span, e.pts.size() - 1)]);
        const glm::dvec3 v1 = pointOrOrigin(d, e.pts[std::min(span + 1, e.pts.size() - 1)]);
        return static_cast<double>(span) + glm::length(p - v0) / std::max(glm::length(v1 - v0), 1e-12);
    };
    if (order(n1, s1) > order(n2, s2)) {
        std::swap(n1, n2);
        std::swap(s1, s2);
    }
    if (!d.splitEntityAt(e.id, n1, s1)) return refuse(error, "cannot break it there"), Pieces{};
    const std::uint32_t after = d.entities.back().id;
    if (one) return {e.id, after};
    glm::dvec3 m;
    std::size_t sm = 0;
    const Entity* part = d.findEntity(after);
    if (part && nearestOnEntity(d, *part, n2, m, &sm) && d.splitEntityAt(after, m, sm)) {
        const std::uint32_t last = d.entities.back().id;
        d.removeEntities({after});
        return {e.id, last};
    }
    return {e.id, after};
}

Pieces breakPolyline(Drawing& d, const Entity& e, const glm::dvec3& p1, const glm::dvec3& p2, bool one,
                     std::string* error)
{
    const bool closed = (e.f & kEntityClosed) != 0;
    const std::size_t count = e.pts.size();
    std::vector<glm::dvec3> path;
    for (std::uint32_t id : e.pts) path.push_back(pointOrOrigin(d, id));
    if (closed) path.push_back(path.front());
    std::vector<double> cum(path.size(), 0.0);
    for (std::size_t i = 1; i < path.size(); ++i) cum[i] = cum[i - 1] + glm::length(path[i] - path[i - 1]);
    const double T = cum.back();
    if (!(T > 0)) return refuse(error, "the polyline has no length"), Pieces{};
    auto lengthOf = [&](const glm::dvec3& p) {
        double best = std::numeric_limits<double>::infinity(), at = 0.0;
        for (std::size_t i = 1; i < path.size(); ++i) {
            const double seg = cum[i] - cum[i - 1];
            if (!(seg > 0)) continue;
            double fr = 0.0;
            const double dist = glm::length(nearestOnSegment(path[i - 1], path[i], p, &fr) - p);
            if (dist < best) {
                best = dist;
                at = cum[i - 1] + fr * seg;
            }
        }
        return at;
    };
    auto pointAt = [&](double l) {
        while (l >= T && closed) l -= T;
        for (std::size_t i = 1; i < path.size(); ++i) {
            if (l <= cum[i] || i + 1 == path.size()) {
                const double seg = cum[i] - cum[i - 1];
                const double fr = seg > 0 ? std::clamp((l - cum[i - 1]) / seg, 0.0, 1.0) : 0.0;
                return path[i - 1] + fr * (path[i] - path[i - 1]);
            }
        }
        return path.back();
    };
    auto inside = [&](double x, double y, std::vector<std::uint32_t>& out) {
        for (int lap = 0; lap < 2; ++lap)
            for (std::size_t j = 0; j < count; ++j) {
                const double c = cum[j] + lap * T;
                if (x + 1e-9 < c && c < y - 1e-9) out.push_back(e.pts[j]);
            }
    };
    double g = lengthOf(p1), h = lengthOf(p2);
    if (!closed) {
        if (g > h) std::swap(g, h);
        if (one) {
            h = g;
            // Splitting at an end would only replace the end vertex: nothing to split.
            if (g <= 1e-9 || g >= T - 1e-9) return refuse(error, "that is an end of it"), Pieces{};
        }
        std::vector<std::uint32_t> piece1, piece2;
        if (g > 1e-9) {
            piece1.push_back(e.pts.front());
            inside(0, g, piece1);
            piece1.push_back(newPointOf(d, e, pointAt(g)));
        }
        if (h < T - 1e-9) {
            piece2.push_back(one && !piece1.empty() ? piece1.back() : newPointOf(d, e, pointAt(h)));
            inside(h, T, piece2);
            piece2.push_back(e.pts.back());
        }
        if (piece1.size() < 2 && piece2.size() < 2) {
            d.removeEntities({e.id});
            return {};
        }
        Pieces out{e.id};
        if (piece1.size() >= 2) {
            setPoints(d, e.id, piece1);
            if (piece2.size() >= 2) out.push_back(appendCopy(d, e, KindPolyline, piece2));
        } else {
            setPoints(d, e.id, piece2);
        }
        d.dropUnusedPoints();
        return out;
    }
    double end = one ? h + T : (g > h + 1e-9 ? g : g + T);
    std::vector<std::uint32_t> ids{newPointOf(d, e, pointAt(h))};
    inside(h, end, ids);
    ids.push_back(newPointOf(d, e, pointAt(end >= T ? end - T : end)));
    removeRepeats(ids);
    Entity* live = d.findEntity(e.id);
    live->pts = ids;
    live->f = static_cast<std::uint8_t>(live->f & ~kEntityClosed);
    d.dropUnusedPoints();
    return {e.id};
}

Pieces breakEllipse(Drawing& d, const Entity& e, const glm::dvec3& p1, const glm::dvec3& p2, bool one,
                    std::string* error)
{
    EllipseFrame f;
    if (!d.ellipseFrame(e, f)) return refuse(error, "the ellipse has no shape"), Pieces{};
    auto angle = [&](const glm::dvec3& p) {
        const glm::dvec3 w = p - f.c;
        double a = std::atan2(glm::dot(w, f.v) / f.b, glm::dot(w, f.u) / f.a);
        while (a < f.start) a += kTwoPi;
        while (a >= f.start + kTwoPi) a -= kTwoPi;
        return a;
    };
    if (e.a0 == e.a1) {
        if (one) return refuse(error, "a whole ellipse is broken between two points"), Pieces{};
        const double start = angle(p2);
        double end = angle(p1);
        while (end <= start + 1e-12) end += kTwoPi;
        if (end - start >= kTwoPi - 1e-9) return refuse(error, "a whole ellipse is broken between two points"), Pieces{};
        Entity* live = d.findEntity(e.id);
        live->a0 = start;
        live->a1 = end;
        return {e.id};
    }
    // A point in the gap counts as the nearer end; then the two are put in order along the arc.
    auto onArc = [&](const glm::dvec3& p) {
        const double a = angle(p);
        if (a <= f.end) return a;
        return (a - f.end < f.start + kTwoPi - a) ? f.end : f.start;
    };
    double a1 = onArc(p1), a2 = onArc(p2);
    if (a2 < a1) std::swap(a1, a2);
    if (one || a2 - a1 < 1e-9) {
        if (a1 <= f.start + 1e-9 || a1 >= f.end - 1e-9) return refuse(error, "that is an end of it"), Pieces{};
        one = true;
    }
    const double k = one ? a1 : a2;
    if (a1 > f.start + 1e-9) {
        Entity* live = d.findEntity(e.id);
        live->a0 = f.start;
        live->a1 = a1;
        if (f.end - 1e-9 > k) {
            Entity rest = *live;
            rest.a0 = k;
            rest.a1 = f.end;
            return {e.id, appendCopy(d, rest, KindEllipse, rest.pts)};
        }
        return {e.id};
    }
    if (f.end - 1e-9 > k) {
        Entity* live = d.findEntity(e.id);
        live->a0 = k;
        live->a1 = f.end;
        return {e.id};
    }
    d.removeEntities({e.id});
    return {};
}

Pieces breakEndless(Drawing& d, const Entity& e, const glm::dvec3& p1, const glm::dvec3& p2)
{
    const glm::dvec3 a = pointOrOrigin(d, e.pts[0]);
    const glm::dvec3 u = unitVector(pointOrOrigin(d, e.pts[1]) - a);
    double k = glm::dot(p1 - a, u), l = glm::dot(p2 - a, u);
    if (k > l) std::swap(k, l);
    if (e.k == KindRay) {
        k = std::max(k, 0.0);
        l = std::max(l, 0.0);
    }
    const std::uint32_t r0 = newPointOf(d, e, a + l * u);
    const std::uint32_t r1 = newPointOf(d, e, a + (l + 1) * u);
    const std::uint32_t ray = appendCopy(d, e, KindRay, {r0, r1});
    Pieces out;
    if (e.k == KindXLine) {
        const std::uint32_t b0 = newPointOf(d, e, a + k * u);
        const std::uint32_t b1 = newPointOf(d, e, a + (k - 1) * u);
        Entity* live = d.findEntity(e.id);
        live->k = KindRay;
        live->pts = {b0, b1};
        out.push_back(e.id);
    } else if (k > 1e-9) {
        const std::uint32_t b1 = newPointOf(d, e, a + k * u);
        Entity* live = d.findEntity(e.id);
        live->k = KindLine;
        live->pts = {e.pts[0], b1};
        out.push_back(e.id);
    } else {
        d.removeEntities({e.id});
    }
    d.dropUnusedPoints();
    out.push_back(ray);
    return out;
}

}  // namespace

std::vector<std::uint32_t> breakEntity(Drawing& drawing, std::uint32_t entityId, const glm::dvec3& p1,
                                       const glm::dvec3& p2, std::string* error)
{
    const Entity* found = drawing.findEntity(entityId);
    if (!found) return refuse(error, "nothing to break"), Pieces{};
    if (!isFinite(p1) || !isFinite(p2)) return refuse(error, "the points are not on it"), Pieces{};
    const Entity e = *found;
    const bool one = glm::length(p1 - p2) < 1e-9;
    switch (e.k) {
    case KindLine:
        if (e.pts.size() != 2) break;
        return breakLine(drawing, e, p1, p2, one, error);
    case KindCircle:
    case KindCircle3P:
    case KindArc: return breakRound(drawing, e, p1, p2, one, error);
    case KindSpline:
        if (e.pts.size() < 2) break;
        return breakSpline(drawing, e, p1, p2, one, error);
    case KindPolyline:
        if (e.pts.size() < 2) return refuse(error, "the polyline has no length"), Pieces{};
        return breakPolyline(drawing, e, p1, p2, one, error);
    case KindEllipse: return breakEllipse(drawing, e, p1, p2, one, error);
    case KindXLine:
    case KindRay:
        if (e.pts.size() != 2) break;
        return breakEndless(drawing, e, p1, p2);
    default: break;
    }
    return refuse(error, "break works on lines, polylines, splines, arcs, circles, ellipses and endless lines"), Pieces{};
}

}  // namespace zelt::draw
