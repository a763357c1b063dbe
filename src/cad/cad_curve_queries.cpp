// Curve queries on drawing entities: frames, fine segments, nearest points, snaps, areas, lengths.
// The intersections live in cad_curve_intersections.cpp.
#include "cad/cad_curve_queries.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <unordered_set>

#include <glm/geometric.hpp>

#include "cad/cad_curve_lines.h"

namespace zelt::draw {

namespace {
// Answers read-only questions about entities by first reducing them to a simpler shape: a
// CircleFrame from circleOf, an endless line, or the fine segments of spanSegments. Nearest points
// use whichever of the three fits, while tangents need the frame. Lengths and divisions, and the
// areas of closed splines and polylines, run on entityChain, which joins the segments into one
// list of points, so on curved entities they measure chords. Nothing is kept between calls. The
// quadrant, tangent and plane queries append to the caller's vector, so one that is reused must be
// cleared first.
constexpr double kTwoPi = 6.283185307179586;
constexpr double kPi = 3.141592653589793;
// Endless lines in the chain-based queries (lengths along a curve) only.
constexpr double kEndlessReach = 2000.0;

// Gives the positions in the order of e.pts, so callers can index them by role. It stops at the
// first id without a point and leaves a partial list in out, which must not be used after false.
bool positionsOf(const Drawing& d, const Entity& e, std::vector<glm::dvec3>& out)
{
    out.clear();
    for (std::uint32_t id : e.pts) {
        const DrawPoint* p = d.findPoint(id);
        if (!p) return false;
        out.push_back(p->p);
    }
    return true;
}

bool isCircular(const Entity& e) { return e.k == KindCircle || e.k == KindCircle3P || e.k == KindArc; }

// The in-plane axis that angle 0 of a Circle and the quadrant points use.
glm::dvec3 referenceAxis(const glm::dvec3& n)
{
    // Projects the x axis into the plane, or the y axis when the normal lies so close to x that
    // the projection would nearly vanish and lose its direction. Normal (0, 0, 1) gives (1, 0, 0)
    // and normal (1, 0, 0) gives (0, 1, 0).
    const glm::dvec3 ref = std::fabs(n.x) < 0.9 ? glm::dvec3(1, 0, 0) : glm::dvec3(0, 1, 0);
    return unitOrZ(ref - n * glm::dot(ref, n));
}

}  // namespace

glm::dvec3 unitVector(const glm::dvec3& v)
{
    const double len = glm::length(v);
    // The negated test also catches a NaN length, which then gives the zero vector.
    if (!(len > 1e-300)) return glm::dvec3(0.0);
    return v / len;
}

glm::dvec3 pointOrOrigin(const Drawing& drawing, std::uint32_t pointId)
{
    const DrawPoint* p = drawing.findPoint(pointId);
    return p ? p->p : glm::dvec3(0.0);
}

glm::dvec3 CircleFrame::pointAt(double angle) const
{
    return centre + radius * (std::cos(angle) * axisU + std::sin(angle) * axisV);
}

double CircleFrame::angleOf(const glm::dvec3& p) const
{
    const glm::dvec3 w = p - centre;
    return std::atan2(glm::dot(w, axisV), glm::dot(w, axisU));
}

void CircleFrame::meetPlane(const glm::dvec3& q, const glm::dvec3& m, std::vector<glm::dvec3>& out) const
{
    // Putting pointAt into the plane equation gives x cos a + y sin a = b, which is r cos(a - phi)
    // = b, so the angles are phi plus and minus acos(b / r). With radius 5 and a unit m along
    // axisU, a plane 3 from the centre gives acos 0.6, the points 3 along axisU and 4 to either
    // side. An r near zero means parallel planes, which give no points even when they coincide.
    // The arc's sweep is not tested here.
    const double x = radius * glm::dot(axisU, m);
    const double y = radius * glm::dot(axisV, m);
    const double r = std::hypot(x, y);
    if (r < 1e-12) return;
    const double b = glm::dot(q - centre, m);
    if (std::fabs(b) > r) return;
    const double phi = std::atan2(y, x);
    const double alpha = std::acos(std::clamp(b / r, -1.0, 1.0));
    out.push_back(pointAt(phi + alpha));
    if (!(alpha < 1e-12)) out.push_back(pointAt(phi - alpha));
}

bool CircleFrame::withinSweep(const glm::dvec3& p, double tol) const
{
    if (!isArc) return true;
    const double a = angleOf(p);
    // The angle from angleOf is first moved to the side the arc runs to, with the tolerance
    // keeping a point just before the start from jumping a whole turn. For a sweep of 3 pi / 2, a
    // point at -pi / 2 becomes 3 pi / 2 and is still inside; one at -pi / 4 becomes 7 pi / 4 and
    // is outside.
    if (sweep >= 0) return sweep + tol >= (a < -tol ? a + kTwoPi : a);
    return sweep - tol <= (a > tol ? a - kTwoPi : a);
}

bool circleOf(const Drawing& drawing, const Entity& e, CircleFrame& frame)
{
    std::vector<glm::dvec3> p;
    if (!isCircular(e) || e.pts.empty() || !positionsOf(drawing, e, p)) return false;
    CircleFrame f;
    if (e.k == KindCircle) {
        if (!(e.r > 0) || !std::isfinite(e.r)) return false;
        f.centre = p[0];
        f.normal = unitOrZ(e.n);
        f.axisU = referenceAxis(f.normal);
        f.axisV = glm::cross(f.normal, f.axisU);
        f.radius = e.r;
        f.sweep = kTwoPi;
        f.isArc = false;
    } else if (e.k == KindCircle3P) {
        if (p.size() != 3 || !circleThroughThreePoints(p[0], p[1], p[2], f.centre, f.normal, f.radius)) return false;
        // Angle 0 is the first defining point here, not the reference axis as for a Circle, so
        // code that needs quadrant directions cannot take them from axisU.
        f.axisU = unitOrZ(p[0] - f.centre);
        f.axisV = glm::cross(f.normal, f.axisU);
        f.sweep = kTwoPi;
        f.isArc = false;
    } else {
        if (p.size() != 3 ||
            !arcFromThreePoints(p[0], p[1], p[2], f.centre, f.radius, f.axisU, f.axisV, f.sweep))
            return false;
        f.normal = glm::cross(f.axisU, f.axisV);
        f.isArc = true;
    }
    // The frame is copied out only now, so a failed call leaves the caller's frame as it was.
    frame = f;
    return true;
}

glm::dvec3 catmullRomPoint(const std::vector<glm::dvec3>& pts, bool closed, std::size_t span, double t)
{
    const long n = static_cast<long>(pts.size());
    if (n == 0) return glm::dvec3(0.0);
    // Neighbours past the ends wrap round on a closed curve and repeat the end point on an open
    // one. With 4 points, index -1 is point 3 when closed and point 0 when open. The extra + n is
    // needed because % keeps the sign of a negative index.
    auto at = [&](long i) -> const glm::dvec3& {
        if (closed) return pts[static_cast<std::size_t>(((i % n) + n) % n)];
        return pts[static_cast<std::size_t>(std::clamp(i, 0L, n - 1))];
    };
    const long i = static_cast<long>(span);
    const glm::dvec3& p0 = at(i - 1);
    const glm::dvec3& p1 = at(i);
    const glm::dvec3& p2 = at(i + 1);
    const glm::dvec3& p3 = at(i + 2);
    const double t2 = t * t, t3 = t2 * t;
    // At t = 0 this is exactly p1 and at t = 1 it comes to p2, so the curve passes through its
    // points. For the values 0, 10, 10, 0 at t = 0.5 it gives 11.25, a bulge beyond the two middle
    // points.
    return 0.5 * (2.0 * p1 + (p2 - p0) * t + (2.0 * p0 - 5.0 * p1 + 4.0 * p2 - p3) * t2 +
                  (3.0 * p1 - p0 - 3.0 * p2 + p3) * t3);
}

void spanSegments(const Drawing& drawing, const Entity& e, SegmentList& segs, std::vector<std::uint64_t>* spans)
{
    segs.clear();
    if (spans) spans->clear();
    std::vector<glm::dvec3> p;
    if (!positionsOf(drawing, e, p)) return;
    // Keeps spans index for index with segs, which nearestOnEntity relies on to report the span.
    auto add = [&](const glm::dvec3& a, const glm::dvec3& b, std::uint64_t span) {
        segs.emplace_back(a, b);
        if (spans) spans->push_back(span);
    };
    const bool closed = (e.f & kEntityClosed) != 0;
    switch (e.k) {
    case KindLine:
        if (p.size() == 2) add(p[0], p[1], 0);
        break;
    case KindSpline: {
        if (p.size() == 2) {
            add(p[0], p[1], 0);
        } else if (p.size() >= 3) {
            const std::size_t count = closed ? p.size() : p.size() - 1;
            for (std::size_t i = 0; i < count; ++i) {
                // Each end is reused as the next start, so neighbouring segments share the point
                // without a gap; entityChain depends on that, since it takes only the second point
                // of each segment.
                glm::dvec3 prev = catmullRomPoint(p, closed, i, 0.0);
                for (int j = 1; j <= 64; ++j) {
                    const glm::dvec3 next = catmullRomPoint(p, closed, i, j / 64.0);
                    add(prev, next, i);
                    prev = next;
                }
            }
        }
        break;
    }
    case KindPolyline:
    case KindLeader:
        for (std::size_t i = 1; i < p.size(); ++i) add(p[i - 1], p[i], i - 1);
        // The closing segment gets the last vertex as its span: a closed triangle has spans 0, 1
        // and 2. With fewer than three points it would only run back over the same line.
        if (e.k == KindPolyline && closed && p.size() >= 3) add(p.back(), p[0], p.size() - 1);
        break;
    case KindEllipse: {
        EllipseFrame f;
        if (!drawing.ellipseFrame(e, f)) break;
        const double range = f.end - f.start;
        // A stored range of many turns draws over itself; a cap keeps the query bounded.
        const double steps = std::min(100000.0, std::max(16.0, std::ceil(range / kTwoPi * 720.0)));
        const int n = static_cast<int>(steps);
        glm::dvec3 prev = f.pointAt(f.start);
        for (int i = 1; i <= n; ++i) {
            const glm::dvec3 next = f.pointAt(f.start + range * i / n);
            add(prev, next, 0);
            prev = next;
        }
        break;
    }
    case KindXLine:
    case KindRay:
        if (p.size() == 2) {
            const glm::dvec3 d = unitOrZ(p[1] - p[0]);
            add(e.k == KindXLine ? p[0] - kEndlessReach * d : p[0], p[0] + kEndlessReach * d, 0);
        }
        break;
    case KindCircle:
    case KindCircle3P:
    case KindArc: {
        CircleFrame f;
        if (!circleOf(drawing, e, f)) break;
        // 720 steps make a whole turn, so a quarter arc gets 180, and very short arcs still get
        // 16. The sweep keeps its sign in pointAt, so the segments run from the arc's first point
        // to its last whichever way it turns.
        const int n = static_cast<int>(std::max(16.0, std::ceil(std::fabs(f.sweep) / kTwoPi * 720.0)));
        glm::dvec3 prev = f.pointAt(0.0);
        for (int i = 1; i <= n; ++i) {
            const glm::dvec3 next = f.pointAt(f.sweep * i / n);
            add(prev, next, 0);
            prev = next;
        }
        break;
    }
    default: break;
    }
}

std::vector<glm::dvec3> entityChain(const Drawing& drawing, const Entity& entity)
{
    SegmentList segs;
    spanSegments(drawing, entity, segs);
    std::vector<glm::dvec3> chain;
    if (segs.empty()) return chain;
    chain.reserve(segs.size() + 1);
    chain.push_back(segs.front().first);
    for (const auto& s : segs) chain.push_back(s.second);
    return chain;
}

glm::dvec3 nearestOnSegment(const glm::dvec3& s, const glm::dvec3& e, const glm::dvec3& q, double* fraction)
{
    const glm::dvec3 d = e - s;
    const double len2 = glm::dot(d, d);
    // A segment without length gives fraction 0 and its start, which avoids a division by zero.
    const double f = len2 > 0 ? std::clamp(glm::dot(q - s, d) / len2, 0.0, 1.0) : 0.0;
    if (fraction) *fraction = f;
    return s + f * d;
}

bool nearestOnEntity(const Drawing& drawing, const Entity& e, const glm::dvec3& q, glm::dvec3& out,
                     std::size_t* span)
{
    if (span) *span = 0;
    if (isCircular(e)) {
        CircleFrame f;
        if (!circleOf(drawing, e, f)) return false;
        // Drops the part of q's offset along the normal, because the nearest point of a circle
        // lies towards q as seen in the circle's plane. When q is on the axis every point is
        // equally near, and axisU settles the choice.
        const glm::dvec3 w = (q - f.centre) - f.normal * glm::dot(q - f.centre, f.normal);
        const glm::dvec3 dir = glm::length(w) > 1e-12 ? w / glm::length(w) : f.axisU;
        glm::dvec3 p = f.centre + f.radius * dir;
        // When the nearest point of the whole circle falls in the arc's gap, the nearest point of
        // the arc is one of its two ends.
        if (f.isArc && !f.withinSweep(p, 1e-9)) {
            const glm::dvec3 s = f.pointAt(0.0);
            const glm::dvec3 t = f.pointAt(f.sweep);
            p = glm::length(t - q) < glm::length(s - q) ? t : s;
        }
        out = p;
        return true;
    }
    // Endless lines: the exact foot on the infinite or half-infinite line, however far away.
    EndlessLine line;
    if (endlessLineOf(drawing, e, line)) {
        // The direction has unit length, so the dot product is already the parameter, and the
        // clamp to lo and hi stops a Ray at its first point.
        const double s = std::clamp(glm::dot(q - line.origin, line.dir), line.lo, line.hi);
        out = line.origin + s * line.dir;
        return true;
    }
    SegmentList segs;
    std::vector<std::uint64_t> spans;
    spanSegments(drawing, e, segs, &spans);
    if (segs.empty()) return false;
    double best = std::numeric_limits<double>::infinity();
    for (std::size_t i = 0; i < segs.size(); ++i) {
        const glm::dvec3 p = nearestOnSegment(segs[i].first, segs[i].second, q);
        const double d = glm::length(p - q);
        // The strict comparison keeps the earlier segment on a tie, so a point nearest to a shared
        // vertex reports the lower span.
        if (d < best) {
            best = d;
            out = p;
            if (span) *span = static_cast<std::size_t>(spans[i]);
        }
    }
    return true;
}

bool perpendicularFoot(const Drawing& drawing, const Entity& e, const glm::dvec3& q, glm::dvec3& out)
{
    if (e.k != KindLine) return nearestOnEntity(drawing, e, q, out);
    if (e.pts.size() != 2) return false;
    const DrawPoint* a = drawing.findPoint(e.pts[0]);
    const DrawPoint* b = drawing.findPoint(e.pts[1]);
    if (!a || !b) return false;
    const glm::dvec3 d = b->p - a->p;
    const double len2 = glm::dot(d, d);
    if (!(len2 > 0)) return false;
    // The fraction is not clamped, so the foot may lie beyond the ends. For a line from (0, 0) to
    // (10, 0) and q at (15, 3), it is 150 / 100 = 1.5 and the foot is (15, 0), where
    // nearestOnEntity would stop at (10, 0).
    out = a->p + (glm::dot(q - a->p, d) / len2) * d;
    return true;
}

void quadrantPoints(const Drawing& drawing, const Entity& e, std::vector<glm::dvec3>& out)
{
    if (e.k == KindEllipse) {
        EllipseFrame f;
        if (!drawing.ellipseFrame(e, f)) return;
        for (int i = 0; i < 4; ++i) {
            // The angle is raised by whole turns until it is not before the start, then compared
            // with the end. For a range of 3 to 7, angle 0 becomes 6.28 and is kept, while pi / 2
            // becomes 7.85 and is dropped.
            double a = i * kPi / 2;
            while (a < f.start) a += kTwoPi;
            if (!f.whole && a > f.end + 1e-12) continue;
            out.push_back(f.pointAt(a));
        }
        return;
    }
    CircleFrame f;
    if (!isCircular(e) || !circleOf(drawing, e, f)) return;
    // Takes the axis anew from the normal, because the frame's axisU points at the first point of
    // arcs and 3-point circles.
    const glm::dvec3 u = referenceAxis(f.normal);
    const glm::dvec3 v = glm::cross(f.normal, u);
    const glm::dvec3 candidates[4] = {f.centre + f.radius * u, f.centre + f.radius * v, f.centre - f.radius * u,
                                      f.centre - f.radius * v};
    for (const glm::dvec3& c : candidates)
        if (f.withinSweep(c, 1e-9)) out.push_back(c);
}

void tangentPoints(const Drawing& drawing, const Entity& e, const glm::dvec3& q, std::vector<glm::dvec3>& out)
{
    CircleFrame f;
    if (!isCircular(e) || !circleOf(drawing, e, f)) return;
    const glm::dvec3 w = (q - f.centre) - f.normal * glm::dot(q - f.centre, f.normal);
    const double t = glm::length(w);
    // From on or inside the circle no pair of tangents exists, and acos below needs a ratio of at
    // most 1.
    if (t <= f.radius * 1.000000000001) return;
    const glm::dvec3 wh = w / t;
    // The radius to a touching point is perpendicular to the tangent, so its angle from the
    // direction to q has cosine radius / t. With radius 3 and q 5 away that is 0.6, and the points
    // lie 1.8 towards q and 2.4 to either side.
    const double alpha = std::acos(f.radius / t);
    const glm::dvec3 side = glm::cross(f.normal, wh);
    const glm::dvec3 base = f.centre + f.radius * std::cos(alpha) * wh;
    const glm::dvec3 candidates[2] = {base + f.radius * std::sin(alpha) * side, base - f.radius * std::sin(alpha) * side};
    for (const glm::dvec3& c : candidates)
        if (f.withinSweep(c, 1e-6)) out.push_back(c);
}

bool entityArea(const Drawing& drawing, const Entity& e, double& area)
{
    if (e.k == KindCircle || e.k == KindCircle3P) {
        CircleFrame f;
        if (!circleOf(drawing, e, f)) return false;
        area = kPi * f.radius * f.radius;
        return true;
    }
    if (e.k == KindEllipse) {
        EllipseFrame f;
        if (!drawing.ellipseFrame(e, f) || e.a0 != e.a1) return false;
        area = kPi * f.a * f.b;
        return true;
    }
    if ((e.k == KindSpline || e.k == KindPolyline) && (e.f & kEntityClosed)) {
        std::vector<glm::dvec3> chain = entityChain(drawing, e);
        // The chain of a closed curve ends where it began; without this the first point would
        // count twice towards the minimum of three.
        if (!chain.empty()) chain.pop_back();
        if (chain.size() < 3) return false;
        glm::dvec3 sum(0.0);
        // Half the length of the summed cross products is the area of a flat loop in any plane.
        // The square (0, 0), (2, 0), (2, 2), (0, 2) sums to 8 along z, so its area is 4.
        for (std::size_t i = 0; i < chain.size(); ++i) sum += glm::cross(chain[i], chain[(i + 1) % chain.size()]);
        area = 0.5 * glm::length(sum);
        return true;
    }
    return false;
}

double chainLength(const std::vector<glm::dvec3>& chain)
{
    double sum = 0.0;
    for (std::size_t i = 1; i < chain.size(); ++i) sum += glm::length(chain[i] - chain[i - 1]);
    return sum;
}

std::vector<glm::dvec3> pointsAtLengths(const std::vector<glm::dvec3>& chain, const std::vector<double>& lengths)
{
    std::vector<glm::dvec3> out;
    std::size_t k = 0;
    double run = 0.0;
    // Goes along the chain once, so lengths must be ascending. With segments of 4 and 6, the
    // lengths 2 and 7 both fall halfway, the second as (7 - 4) / 6. Lengths past the end give no
    // point, so the result can be shorter than the input.
    for (std::size_t i = 1; i < chain.size() && k < lengths.size(); ++i) {
        const double seg = glm::length(chain[i] - chain[i - 1]);
        while (k < lengths.size() && lengths[k] <= run + seg + 1e-12) {
            const double f = seg > 0 ? std::clamp((lengths[k] - run) / seg, 0.0, 1.0) : 0.0;
            out.push_back(chain[i - 1] + f * (chain[i] - chain[i - 1]));
            ++k;
        }
        run += seg;
    }
    return out;
}

std::vector<glm::dvec3> divideEntity(const Drawing& drawing, const Entity& e, int count)
{
    if (count < 2) return {};
    const std::vector<glm::dvec3> chain = entityChain(drawing, e);
    const double total = chainLength(chain);
    if (!(total > 0)) return {};
    std::vector<double> lengths;
    lengths.reserve(static_cast<std::size_t>(count - 1));
    // Only the inner division points are listed: a total of 12 in 4 parts gives 3, 6 and 9.
    for (int i = 1; i < count; ++i) lengths.push_back(total * i / count);
    return pointsAtLengths(chain, lengths);
}

std::vector<glm::dvec3> measureEntity(const Drawing& drawing, const Entity& e, double step)
{
    if (!(step > 0) || !std::isfinite(step)) return {};
    const std::vector<glm::dvec3> chain = entityChain(drawing, e);
    const double total = chainLength(chain);
    std::vector<double> lengths;
    for (int i = 1; i <= 100000; ++i) {
        const double l = step * i;
        // Stops short of the end so that no mark lands on it: a total of 10 with step 5 gives only
        // 5. The loop's limit bounds the work for a tiny step.
        if (!(l < total - 1e-9)) break;
        lengths.push_back(l);
    }
    return pointsAtLengths(chain, lengths);
}

glm::dvec3 pointAtLength(const Drawing& drawing, const Entity& e, double length)
{
    const std::vector<glm::dvec3> chain = entityChain(drawing, e);
    if (chain.empty()) return glm::dvec3(0.0);
    const std::vector<glm::dvec3> at = pointsAtLengths(chain, {std::max(length, 0.0)});
    // An empty result here means the length lies past the end, which gives the chain's last point;
    // negative lengths were raised to 0 above.
    return at.empty() ? chain.back() : at.front();
}

double lengthToNearest(const Drawing& drawing, const Entity& e, const glm::dvec3& q, double* total)
{
    const std::vector<glm::dvec3> chain = entityChain(drawing, e);
    if (total) *total = chainLength(chain);
    double best = std::numeric_limits<double>::infinity(), result = 0.0, run = 0.0;
    for (std::size_t i = 1; i < chain.size(); ++i) {
        double f = 0.0;
        const glm::dvec3 p = nearestOnSegment(chain[i - 1], chain[i], q, &f);
        const double seg = glm::length(chain[i] - chain[i - 1]);
        const double d = glm::length(p - q);
        if (d < best) {
            best = d;
            // The full segments passed plus the part of this one: halfway along the second of
            // segments 4 and 6 gives 4 + 0.5 * 6 = 7.
            result = run + f * seg;
        }
        run += seg;
    }
    return result;
}

std::vector<std::uint32_t> entityPointIds(const Drawing& drawing, const std::vector<std::uint32_t>& entityIds)
{
    std::vector<std::uint32_t> out;
    std::unordered_set<std::uint32_t> seen;
    for (std::uint32_t id : entityIds) {
        const Entity* e = drawing.findEntity(id);
        if (!e) continue;
        for (std::uint32_t p : e->pts)
            if (seen.insert(p).second) out.push_back(p);
    }
    return out;
}

}  // namespace zelt::draw
