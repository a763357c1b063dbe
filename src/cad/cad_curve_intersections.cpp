// Where two drawing entities meet: circle against circle, circle against straight pieces, and straight
// pieces against each other, with XLines and Rays as exact endless lines.
#include <algorithm>
#include <cmath>

#include <glm/geometric.hpp>

#include "cad/cad_curve_lines.h"
#include "cad/cad_curve_queries.h"

namespace zelt::draw {

namespace {

bool isCircular(const Entity& e) { return e.k == KindCircle || e.k == KindCircle3P || e.k == KindArc; }

// Builds candidate points from the geometry of the full circles, then filters them by distance to
// b and by both sweeps, so arcs need no separate solution.
void circleWithCircle(const CircleFrame& a, const CircleFrame& b, double tol, std::vector<glm::dvec3>& out)
{
    std::vector<glm::dvec3> cand;
    const glm::dvec3 cab = b.centre - a.centre;
    // Coplanar means parallel normals, in the same or opposite sense, and a centre offset along
    // a's normal below tol. Other pairs take a's meeting points with b's plane as candidates.
    if (std::fabs(std::fabs(glm::dot(a.normal, b.normal)) - 1.0) < 1e-9 && std::fabs(glm::dot(cab, a.normal)) < tol) {
        const double d = glm::length(cab);
        // Concentric circles yield nothing, even when identical, and the divisions by d below need
        // it to be non-zero.
        if (d <= 1e-12) return;
        if (!(d <= a.radius + b.radius + tol && d >= std::fabs(a.radius - b.radius) - tol)) return;
        // x is the distance from a's centre to the common chord and h half that chord. Radii 5 and
        // 5 with centres 8 apart give x = 64/16 = 4 and h = √(25 − 16) = 3, so the points lie 4
        // along and 3 to either side.
        const double x = (d * d + a.radius * a.radius - b.radius * b.radius) / (2 * d);
        const double h2 = a.radius * a.radius - x * x;
        const double h = h2 > 0 ? std::sqrt(h2) : 0.0;
        const glm::dvec3 m = a.centre + x * cab / d;
        const glm::dvec3 side = glm::cross(a.normal, cab / d);
        cand.push_back(m + h * side);
        // At a tangent h is 0 and both points would coincide, so only one is added.
        if (h > 1e-12) cand.push_back(m - h * side);
    } else {
        a.meetPlane(b.centre, b.normal, cand);
    }
    for (const glm::dvec3& p : cand)
        if (a.withinSweep(p, 1e-6) && std::fabs(glm::length(p - b.centre) - b.radius) <= tol && b.withinSweep(p, 1e-6))
            out.push_back(p);
}

void circleWithPieces(const CircleFrame& f, const std::vector<LinePiece>& pieces, double tol,
                      std::vector<glm::dvec3>& out)
{
    const glm::dvec3& c = f.centre;
    const glm::dvec3& n = f.normal;
    const double r = f.radius;
    auto keep = [&](const LinePiece& piece, double u, const glm::dvec3& p) {
        // u counts in multiples of the piece's direction, so the 1e-9 slack is a fraction of that
        // vector, not a length.
        if (u >= piece.lo - 1e-9 && u <= piece.hi + 1e-9 && f.withinSweep(p, 1e-6)) out.push_back(p);
    };
    for (const LinePiece& piece : pieces) {
        const glm::dvec3 s = piece.origin;
        const glm::dvec3 d = piece.dir;
        const double ds = glm::dot(s - c, n);
        const double de = glm::dot(s + d - c, n);
        // ds and de are signed distances from the circle's plane at u = 0 and u = 1. Both within
        // tol puts the piece in the plane and leads to the quadratic; otherwise it can only pierce
        // the plane at one point.
        if (tol >= std::fabs(ds) && tol >= std::fabs(de)) {
            const glm::dvec3 dp = d - n * glm::dot(d, n);
            const glm::dvec3 w = (s - c) - n * glm::dot(s - c, n);
            const double a = glm::dot(dp, dp);
            // Nothing is left of the direction after projection, as for a zero-length piece, and
            // the roots below divide by a.
            if (!(a > 1e-24)) continue;
            const double b = 2 * glm::dot(dp, w);
            // Solves |w + u·dp| = r. With r = 5 and a piece from (-10,3,0) along (20,0,0), a =
            // 400, b = -400 and disc = 25600, so u is 0.3 and 0.7, at x = -4 and 4.
            double disc = b * b - 4 * a * (glm::dot(w, w) - r * r);
            if (disc < -1e-12) continue;
            // Rounding can push a tangent slightly below zero, which would make the square root
            // NaN.
            disc = std::max(disc, 0.0);
            const double u1 = (-b - std::sqrt(disc)) / (2 * a);
            const double u2 = (-b + std::sqrt(disc)) / (2 * a);
            keep(piece, u1, s + u1 * d);
            keep(piece, u2, s + u2 * d);
        } else if (std::fabs(ds - de) > 1e-15) {
            // Finds the zero of the signed distance by linear interpolation: ds = 2 and de = -6
            // give u = 0.25. The point must then also lie at the radius, within tol.
            const double u = ds / (ds - de);
            const glm::dvec3 p = s + u * d;
            if (std::fabs(glm::length(p - c) - r) <= tol) keep(piece, u, p);
        }
    }
}

// Closest approaches within the tolerance, as points on the first pieces, each place once.
void piecesWithPieces(const std::vector<LinePiece>& pa, const std::vector<LinePiece>& pb, double tol,
                      std::vector<glm::dvec3>& out)
{
    for (const LinePiece& x : pa) {
        for (const LinePiece& y : pb) {
            double s = 0.0, t = 0.0;
            closestPieceParams(x, y, s, t);
            const glm::dvec3 p = x.origin + s * x.dir;
            const glm::dvec3 q = y.origin + t * y.dir;
            if (!(glm::length(p - q) <= tol)) continue;
            bool repeat = false;
            // Neighbouring pieces share a vertex, so a crossing there is found twice. Points
            // already in `out` before the call are compared too.
            for (std::size_t k = 0; k < out.size() && !repeat; ++k) repeat = glm::length(out[k] - p) <= 1e-9;
            if (!repeat) out.push_back(p);
        }
    }
}

}  // namespace

bool endlessLineOf(const Drawing& drawing, const Entity& e, EndlessLine& line)
{
    if ((e.k != KindXLine && e.k != KindRay) || e.pts.size() != 2) return false;
    const DrawPoint* a = drawing.findPoint(e.pts[0]);
    const DrawPoint* b = drawing.findPoint(e.pts[1]);
    if (!a || !b) return false;
    line.origin = a->p;
    line.dir = unitOrZ(b->p - a->p);
    // Parameter 0 is the first point: a ray starts there and runs towards the second, while an
    // XLine runs both ways. `line` is left unwritten when the function returns false.
    line.lo = e.k == KindXLine ? -kEndless : 0.0;
    line.hi = kEndless;
    return true;
}

void linePieces(const Drawing& drawing, const Entity& e, bool extend, std::vector<LinePiece>& out)
{
    out.clear();
    LinePiece piece;
    if (endlessLineOf(drawing, e, piece)) {
        out.push_back(piece);
        return;
    }
    // Only a two-point KindLine is extended here; other kinds keep their own spans even when
    // `extend` is set. The direction is the full difference of the points, so u = 1 is still the
    // second one.
    if (extend && e.k == KindLine && e.pts.size() == 2) {
        const DrawPoint* a = drawing.findPoint(e.pts[0]);
        const DrawPoint* b = drawing.findPoint(e.pts[1]);
        if (!a || !b) return;
        out.push_back({a->p, b->p - a->p, -kEndless, kEndless});
        return;
    }
    SegmentList segs;
    spanSegments(drawing, e, segs);
    out.reserve(segs.size());
    for (const auto& s : segs) out.push_back({s.first, s.second - s.first, 0.0, 1.0});
}

// Finds s on pa, clamps it, takes the best t on pb for that s, and if t had to be clamped finds s
// again. With pa from (0,0,0) along (10,0,0) and pb from (4,-2,0) along (0,1,0), both 0 to 1, s =
// 0.4 and t = 2 is clamped to 1, leaving a gap of 1.
void closestPieceParams(const LinePiece& pa, const LinePiece& pb, double& s, double& t)
{
    const glm::dvec3& d1 = pa.dir;
    const glm::dvec3& d2 = pb.dir;
    const double a = glm::dot(d1, d1), b = glm::dot(d1, d2), c = glm::dot(d2, d2);
    const glm::dvec3 w = pa.origin - pb.origin;
    const double dd = glm::dot(d1, w), e = glm::dot(d2, w);
    const double den = a * c - b * b;
    // A vanishing determinant means parallel or zero-length directions, where no single s is best;
    // 0 is used, then clamped into pa's range.
    s = den <= 1e-24 ? 0.0 : (b * e - c * dd) / den;
    s = std::clamp(s, pa.lo, pa.hi);
    t = c <= 1e-24 ? 0.0 : (b * s + e) / c;
    if (t < pb.lo || t > pb.hi) {
        t = std::clamp(t, pb.lo, pb.hi);
        s = a <= 1e-24 ? 0.0 : (b * t - dd) / a;
        s = std::clamp(s, pa.lo, pa.hi);
    }
}

void closestParams(const glm::dvec3& p1, const glm::dvec3& d1, const glm::dvec3& p2, const glm::dvec3& d2,
                   bool clampFirst, bool clampSecond, double& s, double& t)
{
    const LinePiece a{p1, d1, clampFirst ? 0.0 : -kEndless, clampFirst ? 1.0 : kEndless};
    const LinePiece b{p2, d2, clampSecond ? 0.0 : -kEndless, clampSecond ? 1.0 : kEndless};
    closestPieceParams(a, b, s, t);
}

// Here one flag limits both parameters to 0..1 or neither. Zero-length inputs are split off first,
// since the general solution divides by a and c.
void closestSegmentParams(const glm::dvec3& p1, const glm::dvec3& d1, const glm::dvec3& p2, const glm::dvec3& d2,
                          bool clamp, double& s, double& t)
{
    const double a = glm::dot(d1, d1), c = glm::dot(d2, d2), b = glm::dot(d1, d2);
    const glm::dvec3 w = p1 - p2;
    const double dd = glm::dot(d1, w), e = glm::dot(d2, w);
    auto cl = [&](double x) { return clamp ? std::clamp(x, 0.0, 1.0) : x; };
    if (a <= 1e-24 && c <= 1e-24) {
        s = t = 0.0;
    } else if (c <= 1e-24) {
        t = 0.0;
        s = cl(-dd / a);
    } else if (a <= 1e-24) {
        s = 0.0;
        t = cl(e / c);
    } else {
        const double den = a * c - b * b;
        s = cl(den <= 1e-24 ? 0.0 : (b * e - c * dd) / den);
        t = (b * s + e) / c;
        // Once t is fixed at an end, the earlier s is no longer the nearest, so that end is
        // projected back onto the first segment.
        if (clamp && t < 0) {
            t = 0.0;
            s = cl(-dd / a);
        } else if (clamp && t > 1) {
            t = 1.0;
            s = cl((b - dd) / a);
        }
    }
}

void intersections(const Drawing& drawing, const Entity& a, const Entity& b, bool extendA, bool extendB,
                   double tol, std::vector<glm::dvec3>& out)
{
    CircleFrame fa, fb;
    // A circular entity whose frame cannot be built counts as not circular and is handled through
    // its line pieces.
    const bool ca = isCircular(a) && circleOf(drawing, a, fa);
    const bool cb = isCircular(b) && circleOf(drawing, b, fb);
    // Clearing isArc on the local frame extends an arc to its full circle; the entity itself is
    // unchanged.
    if (ca && extendA) fa.isArc = false;
    if (cb && extendB) fb.isArc = false;
    if (ca && cb) {
        circleWithCircle(fa, fb, tol, out);
        return;
    }
    std::vector<LinePiece> pa, pb;
    if (ca || cb) {
        linePieces(drawing, ca ? b : a, ca ? extendB : extendA, pb);
        circleWithPieces(ca ? fa : fb, pb, tol, out);
        return;
    }
    linePieces(drawing, a, extendA, pa);
    linePieces(drawing, b, extendB, pb);
    // The points lie on a's pieces, so swapping a and b can shift a result by up to tol.
    piecesWithPieces(pa, pb, tol, out);
}

// Makes the same choice as intersections with one side already given as a piece. That piece keeps
// its own lo and hi, so only the other entity can be extended.
void pieceMeets(const Drawing& drawing, const LinePiece& piece, const Entity& other, bool extendOther, double tol,
                std::vector<glm::dvec3>& out)
{
    CircleFrame f;
    if (isCircular(other) && circleOf(drawing, other, f)) {
        if (extendOther) f.isArc = false;
        circleWithPieces(f, {piece}, tol, out);
        return;
    }
    std::vector<LinePiece> pb;
    linePieces(drawing, other, extendOther, pb);
    piecesWithPieces({piece}, pb, tol, out);
}

}  // namespace zelt::draw
