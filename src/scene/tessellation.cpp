// Entities as straight segments: chords at a 2 mm tolerance, infinite lines 2 km long, note boxes.
#include "scene/tessellation.h"

#include <algorithm>
#include <cmath>

#include <glm/geometric.hpp>

#include "scene/drawing.h"
#include "scene/text_layout.h"

namespace zelt::draw {

namespace {
constexpr double kTwoPi = 6.283185307179586;
constexpr double kChordTolerance = 0.002;
constexpr double kInfiniteLength = 2000.0;

// The in-plane axis that circles and leader arrowheads share.
glm::dvec3 inPlaneAxis(const glm::dvec3& n)
{
    const glm::dvec3 r = std::fabs(n.x) < 0.9 ? glm::dvec3(1, 0, 0) : glm::dvec3(0, 1, 0);
    const glm::dvec3 x = r - glm::dot(r, n) * n;
    const double len = glm::length(x);
    return len > 1e-15 ? x / len : glm::dvec3(0, 0, 1);
}

// ceil of a count computed from angles: a quarter turn must give 6, not 7 from rounding (and never overflow).
int ceilCount(double x)
{
    if (!(x < 4096)) return 4096;
    return static_cast<int>(std::ceil(x - 1e-9));
}
}  // namespace

int arcStepCount(double r, double s, int m)
{
    double k = m;
    if (r > kChordTolerance) {
        const double t = std::acos(std::max(1.0 - kChordTolerance / r, -1.0));
        if (2 * t > 1e-9) k = std::max(k, std::ceil(std::fabs(s) / (2 * t)));
    }
    if (!(k < 1025)) k = 1024;  // also catches a sweep that is not a number
    if (k < m) k = m;
    return static_cast<int>(k);
}

void pushSegment(std::vector<Segment>& out, const glm::dvec3& a, const glm::dvec3& b, std::uint32_t entity)
{
    Segment s;
    s.a = a;
    s.b = b;
    s.entity = entity;
    out.push_back(s);
}

void emitArc(std::vector<Segment>& out, std::uint32_t entity, const glm::dvec3& c, double r, const glm::dvec3& x,
             const glm::dvec3& y, double start, double sweep, int minimum, const glm::dvec3* first,
             const glm::dvec3* last)
{
    const int k = arcStepCount(r, sweep, minimum);
    glm::dvec3 prev = first ? *first : c + r * (std::cos(start) * x + std::sin(start) * y);
    for (int i = 1; i <= k; ++i) {
        const double a = start + i * sweep / k;
        glm::dvec3 p = c + r * (std::cos(a) * x + std::sin(a) * y);
        if (last && i == k) p = *last;
        pushSegment(out, prev, p, entity);
        prev = p;
    }
}

void emitPolyline(std::vector<Segment>& out, std::uint32_t entity, const std::vector<glm::dvec3>& positions,
                  bool closed)
{
    for (std::size_t i = 1; i < positions.size(); ++i) pushSegment(out, positions[i - 1], positions[i], entity);
    if (closed && positions.size() > 2) pushSegment(out, positions.back(), positions.front(), entity);
}

namespace {

void emitSpline(std::vector<Segment>& out, std::uint32_t id, const std::vector<glm::dvec3>& p, bool closedFlag)
{
    const std::size_t n = p.size();
    if (n < 2) return;
    if (n == 2) {
        pushSegment(out, p[0], p[1], id);
        return;
    }
    const bool closed = closedFlag && n > 2;
    const std::size_t spans = closed ? n : n - 1;
    auto at = [&](long i) -> const glm::dvec3& {
        const long count = static_cast<long>(n);
        if (closed) return p[static_cast<std::size_t>(((i % count) + count) % count)];
        return p[static_cast<std::size_t>(std::clamp(i, 0L, count - 1))];
    };
    glm::dvec3 prev = p[0];
    for (std::size_t s = 0; s < spans; ++s) {
        const long i = static_cast<long>(s);
        const glm::dvec3 &p0 = at(i - 1), &p1 = at(i), &p2 = at(i + 1), &p3 = at(i + 2);
        const int chords = std::clamp(static_cast<int>(std::ceil(glm::length(p2 - p1) / 0.05)), 12, 64);
        for (int j = 1; j <= chords; ++j) {
            glm::dvec3 q;
            if (j == chords) {
                q = p2;
            } else {
                const double t = static_cast<double>(j) / chords, t2 = t * t, t3 = t2 * t;
                q = 0.5 * (2.0 * p1 + (p2 - p0) * t + (2.0 * p0 - 5.0 * p1 + 4.0 * p2 - p3) * t2 +
                           (3.0 * p1 - p0 - 3.0 * p2 + p3) * t3);
            }
            pushSegment(out, prev, q, id);
            prev = q;
        }
    }
}

void emitNoteBox(const Drawing& d, const Entity& e, std::vector<Segment>& out)
{
    TextLayout layout;
    if (!textLayout(d, e, layout)) return;
    for (int i = 0; i < 4; ++i) {
        pushSegment(out, layout.box[i], layout.box[(i + 1) % 4], e.id);
        out.back().construction = 1;
    }
}

}  // namespace

void Drawing::tessellateEntity(const Entity& e, std::vector<Segment>& out) const
{
    std::vector<glm::dvec3> pos;
    pos.reserve(e.pts.size());
    for (std::uint32_t id : e.pts) {
        const DrawPoint* p = findPoint(id);
        if (!p) return;
        pos.push_back(p->p);
    }
    const std::size_t n = pos.size();
    switch (e.k) {
    case KindLine:
        if (n == 2) pushSegment(out, pos[0], pos[1], e.id);
        break;
    case KindCircle: {
        if (n != 1 || !(e.r > 0.0) || !std::isfinite(e.r)) break;
        const glm::dvec3 nn = unitOrZ(e.n);
        const glm::dvec3 x = inPlaneAxis(nn);
        const glm::dvec3 y = glm::cross(nn, x);
        const std::size_t first = out.size();
        emitArc(out, e.id, pos[0], e.r, x, y, 0.0, kTwoPi, 24);
        if (out.size() > first) out.back().b = pos[0] + e.r * x;
        break;
    }
    case KindCircle3P: {
        if (n != 3) break;
        glm::dvec3 c, nn;
        double r = 0.0;
        if (circleThroughThreePoints(pos[0], pos[1], pos[2], c, nn, r)) {
            const glm::dvec3 x = unitOrZ(pos[0] - c);
            const glm::dvec3 y = glm::cross(nn, x);
            emitArc(out, e.id, c, r, x, y, 0.0, kTwoPi, 24, &pos[0], &pos[0]);
        } else {
            emitPolyline(out, e.id, pos, false);
        }
        break;
    }
    case KindArc: {
        if (n != 3) break;
        glm::dvec3 c, x, y;
        double r = 0.0, sweep = 0.0;
        if (arcFromThreePoints(pos[0], pos[1], pos[2], c, r, x, y, sweep)) {
            const int m = std::max(4, ceilCount(std::fabs(sweep) * 24 / kTwoPi));
            emitArc(out, e.id, c, r, x, y, 0.0, sweep, m, &pos[0], &pos[2]);
        } else {
            emitPolyline(out, e.id, pos, false);
        }
        break;
    }
    case KindSpline: emitSpline(out, e.id, pos, (e.f & kEntityClosed) != 0); break;
    case KindPolyline: emitPolyline(out, e.id, pos, (e.f & kEntityClosed) != 0); break;
    case KindEllipse: {
        EllipseFrame f;
        if (!ellipseFrame(e, f)) break;
        const double sweep = f.end - f.start;
        const int m = f.whole ? 32 : std::max(6, ceilCount(sweep * 32 / kTwoPi));
        const int k = std::clamp(arcStepCount(f.a, sweep, m), 6, 1024);
        glm::dvec3 prev = f.pointAt(f.start);
        for (int i = 1; i <= k; ++i) {
            const glm::dvec3 q = (f.whole && i == k) ? f.pointAt(f.start) : f.pointAt(f.start + i * sweep / k);
            pushSegment(out, prev, q, e.id);
            prev = q;
        }
        break;
    }
    case KindText:
    case KindMText:
        if (!e.tx.empty()) emitNoteBox(*this, e, out);
        break;
    case KindLeader: {
        if (n < 2) break;
        emitPolyline(out, e.id, pos, false);
        const double len = glm::length(pos[1] - pos[0]);
        if (len > 1e-12) {
            const glm::dvec3 d = unitOrZ(pos[1] - pos[0]);
            const glm::dvec3 nn = unitOrZ(e.n);
            glm::dvec3 s = glm::cross(nn, d);
            if (glm::length(s) < 1e-9) s = inPlaneAxis(d);
            s = unitOrZ(s);
            const double h = std::min(len / 2, e.th);
            const glm::dvec3 b1 = pos[0] + h * d + (h / 3) * s;
            const glm::dvec3 b2 = pos[0] + h * d - (h / 3) * s;
            pushSegment(out, pos[0], b1, e.id);
            pushSegment(out, b1, b2, e.id);
            pushSegment(out, b2, pos[0], e.id);
        }
        if (!e.tx.empty()) emitNoteBox(*this, e, out);
        break;
    }
    case KindXLine:
    case KindRay: {
        if (n != 2) break;
        const glm::dvec3 d = unitOrZ(pos[1] - pos[0]);
        const glm::dvec3 from = e.k == KindXLine ? pos[0] - kInfiniteLength * d : pos[0];
        pushSegment(out, from, pos[0] + kInfiniteLength * d, e.id);
        break;
    }
    default: break;
    }
}

}  // namespace zelt::draw
