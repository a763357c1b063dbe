#include "scene/dimension.h"

#include <glm/geometric.hpp>

#include <algorithm>
#include <cmath>

namespace zelt {
namespace {

using glm::dvec3;
constexpr double kPi = 3.14159265358979323846;
constexpr double kTwoPi = 2 * kPi;

double len(const dvec3& v) { return glm::length(v); }
dvec3 unitOr(const dvec3& v, const dvec3& fallback)
{
    const double l = len(v);
    return l < 1e-12 ? fallback : v / l;
}

void addSegment(DimGeometry& g, const dvec3& a, const dvec3& b)
{
    if (len(b - a) < 1e-12) return;
    g.segments.push_back({a, b});
}

void addArrow(DimGeometry& g, const dvec3& tip, const dvec3& dir)
{
    const double l = len(dir);
    if (l < 1e-12) return;
    g.arrows.push_back({tip, dir / l});
}

double angleIn(const dvec3& w, const dvec3& u, const dvec3& v)
{
    double a = std::atan2(glm::dot(w, v), glm::dot(w, u));
    if (a < 0) a += kTwoPi;
    if (a >= kTwoPi) a -= kTwoPi;
    return a;
}

struct PlaneFrame {
    dvec3 c, u, v, n;
    dvec3 dir(double t) const { return std::cos(t) * u + std::sin(t) * v; }
    dvec3 at(double r, double t) const { return c + r * dir(t); }
    dvec3 tangent(double t) const { return glm::cross(n, dir(t)); }
};

void addArc(DimGeometry& g, const PlaneFrame& f, double r, double from, double to)
{
    const double sweep = std::fabs(to - from);
    const int n = std::max(8, int(std::ceil(sweep / (kPi / 48))));
    dvec3 prev = f.at(r, from);
    for (int i = 1; i <= n; ++i) {
        const dvec3 p = f.at(r, from + (to - from) * double(i) / n);
        addSegment(g, prev, p);
        prev = p;
    }
}

dvec3 perpendicularTo(const dvec3& u)
{
    for (const dvec3& axis : {dvec3(0, 0, 1), dvec3(1, 0, 0), dvec3(0, 1, 0)}) {
        const dvec3 c = glm::cross(u, axis);
        if (len(c) > 1e-6) return c / len(c);
    }
    return dvec3(0, 1, 0);
}

void linearLike(DimGeometry& g, const dvec3& p1, const dvec3& p2)
{
    addArrow(g, p1, p1 - p2);
    addArrow(g, p2, p2 - p1);
    g.textPos = 0.5 * (p1 + p2);
    g.textDir = unitOr(p2 - p1, dvec3(1, 0, 0));
}

}  // namespace

bool Dimension::buildRawGeometry(DimGeometry& g) const
{
    g = DimGeometry{};
    const dvec3 o = off;
    switch (kind) {
    case DimAligned: {
        if (len(b - a) < 1e-12) return false;
        const dvec3 p1 = a + o, p2 = b + o;
        addSegment(g, p1, p2);
        if (len(o) > 1e-9) {
            addSegment(g, a, p1);
            addSegment(g, b, p2);
        }
        linearLike(g, p1, p2);
        g.value = len(b - a);
        return true;
    }
    case DimLinear: {
        const dvec3 e = unitOr(dir, dvec3(1, 0, 0));
        const dvec3 q = a + o;
        const dvec3 p1 = q + glm::dot(a - q, e) * e;
        const dvec3 p2 = q + glm::dot(b - q, e) * e;
        if (len(p2 - p1) < 1e-12) return false;
        addSegment(g, p1, p2);
        addSegment(g, a, p1);
        addSegment(g, b, p2);
        linearLike(g, p1, p2);
        g.value = len(p2 - p1);
        return true;
    }
    case DimAngular: {
        const dvec3 ra = a - c, rb = b - c;
        const double la = len(ra), lb = len(rb);
        if (la < 1e-12 || lb < 1e-12) return false;
        PlaneFrame f;
        f.c = c;
        f.u = ra / la;
        const dvec3 cr = glm::cross(ra, rb);
        f.n = len(cr) < 1e-12 * la * lb ? perpendicularTo(f.u) : cr / len(cr);
        f.v = glm::cross(f.n, f.u);
        const double K = angleIn(rb, f.u, f.v);
        const dvec3 inPlane = o - glm::dot(o, f.n) * f.n;
        double R = len(inPlane);
        if (R < 1e-9) R = 0.5 * std::min(la, lb);
        const double phi = len(o) < 1e-12 ? K / 2 : angleIn(o, f.u, f.v);
        double s, e;
        const double U = K + kPi;
        if (phi <= K) {
            s = 0;
            e = K;
        } else if (phi >= kPi && phi <= U) {
            s = kPi;
            e = U;
        } else if (phi > K && phi < kPi) {
            s = K;
            e = kPi;
        } else {
            s = U;
            e = kTwoPi;
        }
        addArc(g, f, R, s, e);
        auto innerRadius = [&](double t) {
            if (std::fabs(t) < 1e-9 || std::fabs(t - kTwoPi) < 1e-9) return la;
            if (std::fabs(t - K) < 1e-9) return lb;
            return 0.0;  // pi or U: from the vertex
        };
        for (double t : {s, e}) {
            const double r = innerRadius(t);
            if (r < R) addSegment(g, f.at(r, t), f.at(1.05 * R, t));
        }
        addArrow(g, f.at(R, s), -f.tangent(s));
        addArrow(g, f.at(R, e), f.tangent(e));
        const double mid = 0.5 * (s + e);
        g.textPos = f.at(R, mid);
        g.textDir = unitOr(f.tangent(mid), dvec3(1, 0, 0));
        g.value = (e - s) * 180.0 / kPi;
        return true;
    }
    case DimRadius:
    case DimDiameter: {
        const double r = len(a - c);
        if (r < 1e-12) return false;
        const dvec3 u = (a - c) / r;
        const dvec3 s = kind == DimRadius ? c : c - r * u;
        addSegment(g, s, a);
        if (len(o) > 1e-9) addSegment(g, a, a + o);
        addArrow(g, a, u);
        if (kind == DimDiameter) addArrow(g, s, -u);
        g.textPos = a + o;
        g.textDir = len(o) > 1e-9 ? o / len(o) : u;
        g.value = kind == DimRadius ? r : 2 * r;
        return true;
    }
    case DimJogged: {
        const double r = len(a - c);
        if (r < 1e-12) return false;
        const dvec3 u = (a - c) / r;
        const double t = std::clamp(glm::dot(b - c, u), 0.25 * r, 0.85 * r);
        const dvec3 q = c + t * u;
        addSegment(g, q, a);
        if (len(b - q) > 1e-9) {
            const double h = std::min((r - t) * 0.35 + 1e-9, len(b - q) * 0.25);
            const dvec3 j1 = q + 0.45 * (b - q) + h * u;
            const dvec3 j2 = q + 0.55 * (b - q) - h * u;
            addSegment(g, q, j1);
            addSegment(g, j1, j2);
            addSegment(g, j2, b);
        }
        if (len(o) > 1e-9) addSegment(g, a, a + o);
        addArrow(g, a, u);
        g.textPos = a + o;
        g.textDir = len(o) > 1e-9 ? o / len(o) : u;
        g.value = r;
        return true;
    }
    case DimOrdinate: {
        const dvec3 e = unitOr(dir, dvec3(1, 0, 0));
        addSegment(g, a, a + o);
        g.textPos = a + o;
        if (len(o) > 1e-9) {
            g.textDir = o / len(o);
        } else {
            dvec3 t = glm::cross(e, dvec3(0, 0, 1));
            if (len(t) < 1e-9) t = glm::cross(e, dvec3(0, 1, 0));
            g.textDir = unitOr(t, dvec3(1, 0, 0));
        }
        g.value = glm::dot(a - c, e);
        return true;
    }
    case DimArc: {
        const dvec3 ra = a - c, rb = b - c;
        const double r = len(ra);
        if (r < 1e-12 || len(rb) < 1e-12) return false;
        PlaneFrame f;
        f.c = c;
        f.u = ra / r;
        dvec3 nn = glm::cross(ra, rb);
        if (len(nn) < 1e-9 * r * len(rb)) {
            nn = glm::cross(ra, extra - c);
            if (len(nn) < 1e-12) nn = dvec3(0, 0, 1);
        }
        f.n = nn / len(nn);
        f.v = glm::cross(f.n, f.u);
        double S = angleIn(rb, f.u, f.v);
        const double P = len(extra - c) <= 1e-12 ? S / 2 : angleIn(extra - c, f.u, f.v);
        if (S < P) S = -(kTwoPi - S);
        if (std::fabs(S) <= 1e-12) return false;
        const dvec3 inPlane = o - glm::dot(o, f.n) * f.n;
        double t = len(inPlane);
        if (t < 1e-9) t = 1.15 * r;
        addArc(g, f, t, 0, S);
        if (std::fabs(t - r) > 1e-9)
            for (double ang : {0.0, S}) addSegment(g, f.at(r, ang), f.at(t + 0.05 * (t - r), ang));
        const double sign = S > 0 ? 1.0 : -1.0;
        addArrow(g, f.at(t, 0), -sign * f.tangent(0));
        addArrow(g, f.at(t, S), sign * f.tangent(S));
        g.textPos = f.at(t, S / 2);
        g.textDir = unitOr(f.tangent(S / 2), dvec3(1, 0, 0));
        g.value = std::fabs(S) * r;
        return true;
    }
    case DimCentreMark: {
        const dvec3 n = unitOr(dir, dvec3(0, 0, 1));
        dvec3 e1 = dvec3(1, 0, 0) - glm::dot(n, dvec3(1, 0, 0)) * n;
        if (len(e1) < 1e-6) e1 = dvec3(0, 1, 0) - glm::dot(n, dvec3(0, 1, 0)) * n;
        e1 = unitOr(e1, dvec3(1, 0, 0));
        const dvec3 e2 = glm::cross(n, e1);
        const double F = extra.x > 0 ? extra.x : 0.1;
        const double E = extra.y > 0 ? extra.y : F;
        addSegment(g, c - F * e1, c + F * e1);
        addSegment(g, c - F * e2, c + F * e2);
        const double reach = len(a - c);
        if (reach > 1.5 * F)
            for (const dvec3& d : {e1, -e1, e2, -e2}) {
                const double end = reach + E;
                for (double s = 1.5 * F; s < end; s += 1.5 * F) addSegment(g, c + s * d, c + std::min(s + F, end) * d);
            }
        g.textPos = c;
        g.textDir = e1;
        return true;
    }
    case DimCentreLine: {
        const double L = len(b - a);
        if (L < 1e-12) return false;
        const dvec3 w = (b - a) / L;
        const double x = std::max(0.001, L / 40);
        const double pattern[4] = {4 * x, 0.6 * x, x, 0.6 * x};
        double s = 0;
        for (int i = 0; s < L; i = (i + 1) % 4) {
            const double e = std::min(s + pattern[i], L);
            if (i % 2 == 0) addSegment(g, a + s * w, a + e * w);
            s = e;
        }
        g.textPos = 0.5 * (a + b);
        g.textDir = w;
        return true;
    }
    case DimTolerance:
        if (len(a - b) > 1e-9) {
            addSegment(g, b, a);
            addArrow(g, a, a - b);
        }
        g.textPos = b;
        g.textDir = dvec3(1, 0, 0);
        return true;
    default:
        return false;
    }
}

bool Dimension::buildGeometry(DimGeometry& g) const
{
    if (!buildRawGeometry(g)) return false;
    const double gap = breakGap;
    if (breaks.empty() || !(gap > 0)) return true;
    std::vector<DimSegment> kept;
    for (const DimSegment& seg : g.segments) {
        const dvec3 d = seg.b - seg.a;
        const double L = len(d);
        if (L < 1e-12) continue;
        const dvec3 w = d / L;
        std::vector<std::pair<double, double>> cuts;
        for (const dvec3& p : breaks) {
            const double t = glm::dot(p - seg.a, w);
            if (t < -gap / 2 || t > L + gap / 2) continue;
            const dvec3 on = seg.a + std::clamp(t, 0.0, L) * w;
            if (len(p - on) > L * 1e-9 + 1e-6) continue;
            cuts.push_back({t - gap / 2, t + gap / 2});
        }
        if (cuts.empty()) {
            kept.push_back(seg);
            continue;
        }
        std::sort(cuts.begin(), cuts.end());
        double from = 0;
        for (const auto& [lo, hi] : cuts) {
            if (lo > from) kept.push_back({seg.a + from * w, seg.a + std::min(lo, L) * w});
            from = std::max(from, hi);
            if (from >= L) break;
        }
        if (from < L) kept.push_back({seg.a + from * w, seg.b});
    }
    g.segments.clear();
    for (const DimSegment& s : kept)
        if (len(s.b - s.a) >= 1e-12) g.segments.push_back(s);
    return true;
}

glm::dvec3 Dimension::textAnchor() const
{
    switch (kind) {
    case DimAligned: return 0.5 * (a + b) + off;
    case DimPointLabel: return b;
    case DimCentreMark: return c;
    case DimCentreLine: return 0.5 * (a + b);
    case DimTolerance: return b;
    default: {
        DimGeometry g;
        return buildRawGeometry(g) ? g.textPos : a;
    }
    }
}

void Dimension::placeAt(const glm::dvec3& p)
{
    switch (kind) {
    case DimAligned: {
        dvec3 o = p - 0.5 * (a + b);
        const dvec3 d = b - a;
        const double dd = glm::dot(d, d);
        if (dd > 1e-24) o -= glm::dot(o, d) / dd * d;
        off = o;
        break;
    }
    case DimAngular:
    case DimArc: off = p - c; break;
    case DimLinear: {
        const dvec3 e = unitOr(dir, dvec3(1, 0, 0));
        const dvec3 o = p - a;
        off = o - glm::dot(o, e) * e;
        break;
    }
    case DimCentreMark:
    case DimCentreLine:
    case DimTolerance: break;
    default: off = p - a; break;
    }
}

}  // namespace zelt
