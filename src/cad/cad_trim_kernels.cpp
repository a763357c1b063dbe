// TRIM, EXTEND and LENGTHEN on the drawing: where the picked entity meets its edges, and moving its ends.
#include "cad/cad_trim_kernels.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include <glm/common.hpp>
#include <glm/geometric.hpp>

#include "cad/cad_break_geometry.h"
#include "cad/cad_curve_lines.h"
#include "cad/cad_curve_queries.h"
#include "cad/cad_edit_cut.h"
#include "cad/cad_kernel_helpers.h"

namespace zelt::draw {

namespace {

constexpr double kTwoPi = 6.283185307179586;

// Decides whether an id may cut or bound the entity being edited. The entity itself, unknown ids
// and both text kinds are turned down, and callers skip them without an error. Use out only after
// a true result, since it can also be set when the answer is false.
bool usableEdge(const Drawing& d, std::uint32_t edgeId, std::uint32_t self, const Entity*& out)
{
    if (edgeId == self) return false;
    out = d.findEntity(edgeId);
    return out && out->k != KindText && out->k != KindMText;
}

// Moves an arc's three points to the angles a0, the mean and a1 (angles along the arc's direction).
void placeArc(Drawing& d, std::uint32_t id, const CircleFrame& f, double s, double a0, double a1)
{
    // The factor s is 1 or -1 and turns angles measured along the arc into the frame's signed
    // angles, where 0 is the old start point. With s = -1, a0 = 0 and a1 = 1 the three points go
    // to 0, -0.5 and -1, so the middle point still lies between the ends and the arc keeps its
    // side.
    const double angles[3] = {s * a0, s * (a0 + a1) / 2, s * a1};
    for (std::size_t i = 0; i < 3; ++i) movePointTo(d, detachPoint(d, id, i), f.pointAt(angles[i]));
}

// Splits an open spline at the point nearest p; the id of the part the split appended, 0 when it failed.
std::uint32_t splitSplineAt(Drawing& d, std::uint32_t id, const glm::dvec3& p)
{
    const Entity* e = d.findEntity(id);
    glm::dvec3 at;
    std::size_t span = 0;
    if (!e || !nearestOnEntity(d, *e, p, at, &span)) return 0;
    if (!d.splitEntityAt(id, at, span)) return 0;
    // Relies on splitEntityAt having just appended the second part, so nothing may add an entity
    // between the split and this read.
    return d.entities.back().id;
}

// A box that holds every fine segment of the entity; false when none is known cheaply (splines may bulge
// past their points, endless lines have none), so the entity is always tested.
bool boundingBox(const Drawing& d, const Entity& e, glm::dvec3& lo, glm::dvec3& hi)
{
    if (e.k == KindSpline || e.k == KindXLine || e.k == KindRay || e.pts.empty()) return false;
    // Starts inside out, so that the first point sets both corners.
    lo = glm::dvec3(std::numeric_limits<double>::infinity());
    hi = -lo;
    for (std::uint32_t id : e.pts) {
        const DrawPoint* p = d.findPoint(id);
        if (!p) return false;
        lo = glm::min(lo, p->p);
        hi = glm::max(hi, p->p);
    }
    double grow = 0.0;
    if (e.k == KindCircle) {
        grow = e.r;
    } else if (e.k == KindCircle3P || e.k == KindArc) {
        CircleFrame f;
        if (!circleOf(d, e, f)) return false;
        // Three points on a circle need not show how far it reaches, so the centre joins the box
        // and the radius is added on every side. For an arc this covers the whole circle, which is
        // larger than needed but never cuts off a part of it.
        lo = glm::min(lo, f.centre);
        hi = glm::max(hi, f.centre);
        grow = f.radius;
    } else if (e.k == KindEllipse) {
        grow = glm::length(pointOrOrigin(d, e.pts[1]) - pointOrOrigin(d, e.pts[0]));
    }
    lo -= glm::dvec3(grow);
    hi += glm::dvec3(grow);
    return true;
}

// Two boxes are apart as soon as one axis separates them by more than gap. With a ending at x =
// 10, b starting at x = 10.5 and a gap of 0.1 the answer is true, whatever y and z say.
bool boxesApart(const glm::dvec3& alo, const glm::dvec3& ahi, const glm::dvec3& blo, const glm::dvec3& bhi, double gap)
{
    for (int i = 0; i < 3; ++i)
        if (alo[i] > bhi[i] + gap || blo[i] > ahi[i] + gap) return true;
    return false;
}

// TRIM of an XLine or a Ray: crossings are measured along the true endless line, so an edge kilometres
// away still cuts it, and a piece without a crossing on one side runs to infinity.
bool trimEndless(Drawing& d, const Entity& e, const EndlessLine& line, const std::vector<std::uint32_t>& edges,
                 const glm::dvec3& pick, std::string* error)
{
    // Positions are dot products with line.dir and are turned back into points by origin + s *
    // dir, which agrees only while dir has unit length.
    const double b = glm::dot(pick - line.origin, line.dir);
    std::vector<double> at;
    std::vector<glm::dvec3> hits;
    for (std::uint32_t id : edges) {
        const Entity* edge = nullptr;
        if (!usableEdge(d, id, e.id, edge)) continue;
        hits.clear();
        pieceMeets(d, line, *edge, false, kMeetTolerance, hits);
        for (const glm::dvec3& x : hits) at.push_back(glm::dot(x - line.origin, line.dir));
    }
    std::sort(at.begin(), at.end());
    std::vector<double> kept;
    for (double s : at) {
        // The tolerance grows with the distance from the origin: 1e-9 up to a distance of 1, and
        // 5e-6 at 5000, where doubles are coarser.
        const double tol = std::max(std::fabs(s), 1.0) * 1e-9;
        // On a ray, crossings at or behind its base are dropped. Crossings that coincide, as when
        // two edges meet on the line, count once; this works because the list is sorted.
        if ((line.lo == 0.0 && !(s > tol)) || (!kept.empty() && !(s > kept.back() + tol))) continue;
        kept.push_back(s);
    }
    if (kept.empty()) return refuse(error, "it does not cross the cutting edges");
    bool hasLo = false, hasHi = false;
    double lo = line.lo, hi = 0.0;
    // The list ascends, so the last match here is the nearest crossing at or before the pick, and
    // the backward loop below ends on the nearest one after it. With crossings 2, 5, 9 and a pick
    // at 6, lo is 5 and hi is 9.
    for (double s : kept)
        if (s <= b) {
            lo = s;
            hasLo = true;
        }
    for (auto it = kept.rbegin(); it != kept.rend(); ++it)
        if (*it > b) {
            hi = *it;
            hasHi = true;
        }
    if (e.k == KindRay) hasLo = true;  // a ray's piece starts at its base at the latest
    const glm::dvec3 pl = line.origin + lo * line.dir, ph = line.origin + hi * line.dir;
    // With a bound on both sides breakEntity does the cut. An empty list of pieces still counts as
    // success when the entity is gone, because then nothing of it was left over.
    if (hasLo && hasHi) return !breakEntity(d, e.id, pl, ph, error).empty() || !d.findEntity(e.id);
    // One side runs on without end: what stays is a ray (or, for a ray cut short, a line).
    const std::uint32_t a = newPointOf(d, e, hasHi ? ph : pl);
    std::uint32_t b2 = 0;
    Entity* live = d.findEntity(e.id);
    // The pick lay before the first crossing of an endless line, so the part from ph onwards
    // stays. The second point only gives the ray its direction, and live is looked up again after
    // that point is made.
    if (hasHi) {
        b2 = newPointOf(d, e, ph + line.dir);
        live = d.findEntity(e.id);
        live->k = KindRay;
        live->pts = {a, b2};
    } else if (e.k == KindXLine) {
        // The mirrored case: the pick lay after the last crossing, so the ray starts at pl and
        // runs backwards.
        b2 = newPointOf(d, e, pl - line.dir);
        live = d.findEntity(e.id);
        live->k = KindRay;
        live->pts = {a, b2};
    } else {
        live->k = KindLine;
        live->pts = {e.pts[0], a};
    }
    // Must come after the new points are assigned, otherwise they would count as unused
    // themselves.
    d.dropUnusedPoints();
    return true;
}

}  // namespace

bool trimAtEdges(Drawing& d, std::uint32_t entityId, const std::vector<std::uint32_t>& edges, const glm::dvec3& pick,
                 std::string* error)
{
    const Entity* pe = d.findEntity(entityId);
    if (!pe || !isFinite(pick)) return refuse(error, "nothing picked");
    // Works on a copy, because the original shape is still read while the drawing is being
    // changed.
    const Entity e = *pe;
    if (e.k == KindText || e.k == KindMText || e.k == KindLeader) return refuse(error, "a note is not trimmed");
    EndlessLine line;
    if (endlessLineOf(d, e, line)) return trimEndless(d, e, line, edges, pick, error);
    double total = 0.0;
    // From here on everything is measured as length along the entity: b is the place of the pick,
    // and the crossings become lengths too. Only the final lo and hi are turned back into points.
    const double b = lengthToNearest(d, e, pick, &total);
    if (!(total > 0)) return refuse(error, "it has no length");
    const bool closed = e.isClosed();
    // With every shown entity as an edge most edges lie far away: a box test skips them before the
    // fine segments are built.
    glm::dvec3 elo(0.0), ehi(0.0), blo(0.0), bhi(0.0);
    const bool boxed = boundingBox(d, e, elo, ehi);
    std::vector<double> lengths;
    std::vector<glm::dvec3> hits;
    for (std::uint32_t id : edges) {
        const Entity* edge = nullptr;
        if (!usableEdge(d, id, entityId, edge)) continue;
        // The gap of twice the meeting tolerance keeps edges that merely touch. An edge without a
        // known box goes on to the full intersection test.
        if (boxed && boundingBox(d, *edge, blo, bhi) && boxesApart(elo, ehi, blo, bhi, 2 * kMeetTolerance)) continue;
        hits.clear();
        intersections(d, e, *edge, false, false, kMeetTolerance, hits);
        for (const glm::dvec3& x : hits) lengths.push_back(lengthToNearest(d, e, x));
    }
    std::sort(lengths.begin(), lengths.end());
    const double tol = std::max(total, 1.0) * 1e-9;
    std::vector<double> kept;
    // Crossings at the very ends of an open entity would cut off nothing and are dropped. A closed
    // one has no ends, so all its crossings count, apart from repeats.
    for (double s : lengths)
        if ((closed || (s > tol && s < total - tol)) && (kept.empty() || s > kept.back() + tol)) kept.push_back(s);
    // On a closed entity the same crossing can show up on both sides of the seam, near 0 and near
    // total. With total 100 the tolerance is 1e-7, so crossings at 0 and 99.99999999 are one and
    // the last is dropped.
    if (closed && kept.size() >= 2 && kept.front() + total - kept.back() <= tol) kept.pop_back();
    if (kept.empty()) return refuse(error, "it does not cross the cutting edges");
    if (closed && kept.size() == 1) return refuse(error, "a closed one needs two crossings");
    double lo = 0.0, hi = total;
    if (!closed) {
        for (double s : kept)
            if (s <= b) lo = s;
        for (auto it = kept.rbegin(); it != kept.rend(); ++it)
            if (*it > b) hi = *it;
    } else {
        // The piece may run across the seam, so the bounds start one turn away and are folded back
        // afterwards. With total 100, crossings at 20 and 70 and a pick at 90, lo is 70 and hi is
        // 120, which becomes 20. With a pick at 10, lo is -30, which becomes 70, and hi is 20.
        lo = kept.back() - total;
        for (double s : kept)
            if (s <= b) lo = s;
        hi = kept.front() + total;
        for (auto it = kept.rbegin(); it != kept.rend(); ++it)
            if (*it > b) hi = *it;
        if (hi > total) hi -= total;
        if (lo < 0) lo += total;
    }
    const glm::dvec3 pl = pointAtLength(d, e, lo);
    const glm::dvec3 ph = pointAtLength(d, e, hi);
    // When the piece reaches an end of an open spline, one split is enough and the unwanted part
    // is removed. At the start that is the original id, so the surviving part has a new id; at the
    // far end it is the appended part. A piece between two crossings goes to breakEntity.
    if (e.k == KindSpline && !closed) {
        if (lo <= tol) {
            if (!splitSplineAt(d, entityId, ph)) return refuse(error, "cannot trim it there");
            d.removeEntities({entityId});
            return true;
        }
        if (hi >= total - tol) {
            const std::uint32_t after = splitSplineAt(d, entityId, pl);
            if (!after) return refuse(error, "cannot trim it there");
            d.removeEntities({after});
            return true;
        }
    }
    const std::vector<std::uint32_t> pieces = breakEntity(d, entityId, pl, ph, error);
    return !pieces.empty() || !d.findEntity(entityId);
}

bool extendTo(Drawing& d, std::uint32_t entityId, const std::vector<std::uint32_t>& edges, const glm::dvec3& pick,
              std::string* error)
{
    const Entity* pe = d.findEntity(entityId);
    if (!pe || !isFinite(pick)) return refuse(error, "nothing picked");
    const Entity e = *pe;
    const bool straight = (e.k == KindLine || (e.k == KindPolyline && !(e.f & kEntityClosed))) && e.pts.size() >= 2;
    if (straight) {
        const glm::dvec3 first = pointOrOrigin(d, e.pts.front()), last = pointOrOrigin(d, e.pts.back());
        // The end nearer the pick moves; on a tie it is the last point.
        const bool atEnd = glm::length(pick - last) <= glm::length(pick - first);
        const std::size_t index = atEnd ? e.pts.size() - 1 : 0;
        const glm::dvec3 end = atEnd ? last : first;
        const glm::dvec3 nb = pointOrOrigin(d, e.pts[atEnd ? e.pts.size() - 2 : 1]);
        const glm::dvec3 dir = end - nb;
        const double w = glm::dot(dir, dir);
        if (!(w > 0)) return refuse(error, "it has no length");
        // Endless both ways through the end piece, with its inner neighbour at parameter 0 and the
        // moving end at 1.
        const LinePiece ahead{nb, dir, -kEndless, kEndless};
        double best = std::numeric_limits<double>::infinity();
        glm::dvec3 target(0.0);
        std::vector<glm::dvec3> hits;
        for (std::uint32_t id : edges) {
            const Entity* edge = nullptr;
            if (!usableEdge(d, id, entityId, edge)) continue;
            hits.clear();
            pieceMeets(d, ahead, *edge, false, kMeetTolerance, hits);
            for (const glm::dvec3& x : hits) {
                const double t = glm::dot(x - nb, dir) / w;
                // Only crossings beyond the present end count, so an edge it already touches is
                // passed over and the next one is found. With nb at x = 0, the end at x = 10 and
                // an edge at x = 15, t is 1.5 and the distance is 10 * 0.5 = 5.
                if (!(t > 1.000000001)) continue;
                const double dist = std::sqrt(w) * (t - 1);
                if (dist < best) {
                    best = dist;
                    target = x;
                }
            }
        }
        if (!(best < std::numeric_limits<double>::infinity())) return refuse(error, "it does not reach any boundary");
        movePointTo(d, detachPoint(d, entityId, index), target);
        return true;
    }
    if (e.k != KindArc) return refuse(error, "extend works on lines, arcs and open polylines");
    CircleFrame f;
    if (!circleOf(d, e, f)) return refuse(error, "the arc has no shape");
    const double s = f.sweep >= 0 ? 1.0 : -1.0;
    const double S = std::fabs(f.sweep);
    const bool atEnd = glm::length(pick - pointOrOrigin(d, e.pts[2])) <= glm::length(pick - pointOrOrigin(d, e.pts[0]));
    double best = std::numeric_limits<double>::infinity(), chosen = 0.0;
    std::vector<glm::dvec3> hits;
    for (std::uint32_t id : edges) {
        const Entity* edge = nullptr;
        if (!usableEdge(d, id, entityId, edge)) continue;
        hits.clear();
        intersections(d, e, *edge, true, false, kMeetTolerance, hits);
        for (const glm::dvec3& x : hits) {
            // The angle of the crossing from the arc's start, along its own direction, folded into
            // one turn. Anything up to S already lies on the arc.
            double r = std::fmod(s * f.angleOf(x), kTwoPi);
            if (r < 0) r += kTwoPi;
            if (r <= S + 1e-9) continue;
            // How far the arc must grow to get there. With a sweep of 90 degrees and a crossing at
            // 120, the end needs 30 degrees, while the start, going backwards, needs 240.
            const double need = atEnd ? r - S : kTwoPi - r;
            if (need < best) {
                best = need;
                chosen = r;
            }
        }
    }
    if (!(best < std::numeric_limits<double>::infinity())) return refuse(error, "it does not reach any boundary");
    if (atEnd) placeArc(d, entityId, f, s, 0.0, chosen);
    else placeArc(d, entityId, f, s, chosen - kTwoPi, S);
    return true;
}

bool lengthen(Drawing& d, std::uint32_t entityId, const glm::dvec3& pick, int mode, double amount, std::string* error)
{
    const Entity* pe = d.findEntity(entityId);
    if (!pe || !isFinite(pick)) return refuse(error, "nothing picked");
    const Entity e = *pe;
    if (!std::isfinite(amount)) return refuse(error, "the amount is not a number");
    // Turns the old total length into the new one. With l = 10, a delta of -3 gives 7 and 150
    // percent gives 15; any other mode takes the amount itself as the total.
    auto newLength = [&](double l) {
        if (mode == LengthenDelta) return l + amount;
        if (mode == LengthenPercent) return l * amount / 100.0;
        return amount;
    };
    if (e.k == KindLine && e.pts.size() == 2) {
        const glm::dvec3 a = pointOrOrigin(d, e.pts[0]), b = pointOrOrigin(d, e.pts[1]);
        const double l = glm::length(b - a);
        if (!(l > 0)) return refuse(error, "the line has no length");
        const double nl = newLength(l);
        if (!(nl > 1e-9)) return refuse(error, "that would leave nothing of it");
        const bool moveB = glm::length(pick - b) <= glm::length(pick - a);
        const glm::dvec3 fixed = moveB ? a : b, moving = moveB ? b : a;
        // The direction is taken from the fixed end to the moving one, so the line keeps its
        // direction and only its length changes.
        movePointTo(d, detachPoint(d, entityId, moveB ? 1 : 0), fixed + unitVector(moving - fixed) * nl);
        return true;
    }
    if (e.k == KindArc) {
        CircleFrame f;
        if (!circleOf(d, e, f)) return refuse(error, "the arc has no shape");
        const double S = std::fabs(f.sweep);
        const double nl = newLength(S * f.radius);
        if (!(nl > 1e-9)) return refuse(error, "that would leave nothing of it");
        // Length over radius is the new sweep. With radius 2 and sweep 1.5 the length is 3; a
        // delta of 1 makes it 4, so n is 2. Moving the end gives 0 to 2, moving the start gives
        // -0.5 to 1.5.
        const double n = nl / f.radius;
        // An arc of a full turn would have its ends on the same point, so it is refused.
        if (n >= kTwoPi - 1e-9) return refuse(error, "that would close it round");
        const double s = f.sweep >= 0 ? 1.0 : -1.0;
        const bool atEnd =
            glm::length(pick - pointOrOrigin(d, e.pts[2])) <= glm::length(pick - pointOrOrigin(d, e.pts[0]));
        if (atEnd) placeArc(d, entityId, f, s, 0.0, n);
        else placeArc(d, entityId, f, s, S - n, S);
        return true;
    }
    if (e.k == KindPolyline && !(e.f & kEntityClosed) && e.pts.size() >= 2) {
        std::vector<glm::dvec3> v;
        for (std::uint32_t id : e.pts) v.push_back(pointOrOrigin(d, id));
        double l = 0.0;
        for (std::size_t i = 1; i < v.size(); ++i) l += glm::length(v[i] - v[i - 1]);
        const bool atEnd = glm::length(pick - v.back()) <= glm::length(pick - v.front());
        const std::size_t index = atEnd ? v.size() - 1 : 0;
        const glm::dvec3 nb = v[atEnd ? v.size() - 2 : 1];
        const double old = glm::length(v[index] - nb);
        if (!(old > 0)) return refuse(error, "it has no length");
        // The end piece takes up the whole change and the other vertices stay. With pieces of 4
        // and 6, a delta of -3 leaves 7 - 10 + 6 = 3 for the last one; a delta of -7 would leave
        // -1 and is refused.
        const double seg = newLength(l) - l + old;
        if (!(seg > 1e-9)) return refuse(error, "that is longer than its end piece -- shorten less");
        movePointTo(d, detachPoint(d, entityId, index), nb + unitVector(v[index] - nb) * seg);
        return true;
    }
    return refuse(error, "lengthen works on lines, arcs and open polylines");
}

}  // namespace zelt::draw
