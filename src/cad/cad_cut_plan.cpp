// Cut plans: the cut parameters of one entity against another, the pieces between them, and keeping one.
#include "cad/cad_cut_plan.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include <glm/geometric.hpp>

#include "cad/cad_edit_cut.h"
#include "cad/cad_kernel_helpers.h"

namespace zelt::draw {

namespace {

// Cuts one entity where another crosses it and works with the pieces in between. trimAgainst turns
// each crossing into a single number along the entity, mergeCuts sorts and thins these numbers,
// and CutPlan::pieces pairs neighbours into ranges. trimToObject gives the ranges as lists of
// points, and trimPicked shrinks the entity to one of them. Both build the plan afresh, so a piece
// index taken from the first is valid for the second only while neither entity has changed.
constexpr double kTwoPi = 6.283185307179586;

double wrapAngle(double a)
{
    // fmod keeps the sign of its argument, so a negative remainder is raised by one turn: -pi / 2
    // becomes 3 pi / 2.
    a = std::fmod(a, kTwoPi);
    return a < 0 ? a + kTwoPi : a;
}

// Keeps the cuts inside the entity, in order, each place once.
void mergeCuts(CutPlan& plan)
{
    // The tolerance grows with the length of the entity, but not below that for a range of 1. On
    // an open entity, cuts this close to an end are dropped, since they would split off a piece
    // with no length; a closed one has no ends, so a cut at 0 counts.
    const double tol = std::max(plan.range, 1.0) * 1e-9;
    std::vector<double> in;
    for (double c : plan.cuts)
        if (plan.closed ? (c >= 0 && c < plan.range) : (c > tol && c < plan.range - tol)) in.push_back(c);
    std::sort(in.begin(), in.end());
    std::vector<double> kept;
    for (double c : in)
        if (kept.empty() || c - kept.back() > tol) kept.push_back(c);
    // On a closed entity the first and last cuts can be one place seen from both sides of the
    // start. With range 2 pi, cuts at 0 and 2 pi - 1e-10 are the same crossing, and the later one
    // goes.
    if (plan.closed && kept.size() >= 2 && plan.range + kept.front() - kept.back() <= tol) kept.pop_back();
    plan.cuts = std::move(kept);
}

}  // namespace

glm::dvec3 CutPlan::pointAt(double u) const
{
    // The meaning of u depends on the kind: a fraction from 0 to 1 on a Line, a length on a Path,
    // an angle from the start on circles and arcs. That angle counts upwards even on an arc with
    // negative sweep, so it is negated for the frame. A Path clamps u, so values past one lap must
    // be brought back first.
    switch (kind) {
    case Line:
        if (vertices.size() < 2) return glm::dvec3(0.0);
        return vertices[0] + u * (vertices[1] - vertices[0]);
    case Path: {
        if (vertices.size() < 2) return vertices.empty() ? glm::dvec3(0.0) : vertices.back();
        u = std::clamp(u, 0.0, range);
        std::size_t i = 1;
        while (i + 1 < vertices.size() && !(u <= lengths[i] + 1e-12)) ++i;
        const double seg = lengths[i] - lengths[i - 1];
        const double f = seg > 0 ? (u - lengths[i - 1]) / seg : 0.0;
        return vertices[i - 1] + f * (vertices[i] - vertices[i - 1]);
    }
    default: return circle.pointAt(kind == Arc && circle.sweep < 0 ? -u : u);
    }
}

std::vector<std::pair<double, double>> CutPlan::pieces() const
{
    std::vector<std::pair<double, double>> out;
    if (cuts.empty()) return out;
    // Needs the cuts in ascending order. Open entities get one piece more than cuts: 0.25 and 0.5
    // on a Line give 0 to 0.25, 0.25 to 0.5 and 0.5 to 1. On closed ones the last piece runs over
    // the start: 1 and 4 on a circle give 1 to 4 and 4 to 7.28.
    if (!closed) out.emplace_back(0.0, cuts.front());
    for (std::size_t i = 1; i < cuts.size(); ++i) out.emplace_back(cuts[i - 1], cuts[i]);
    out.emplace_back(cuts.back(), closed ? range + cuts.front() : range);
    return out;
}

bool trimAgainst(const Drawing& d, const Entity& e, const Entity& o, CutPlan& plan, std::string* error)
{
    plan = CutPlan{};
    std::vector<glm::dvec3> hits;
    if (e.k == KindLine && e.pts.size() == 2) {
        plan.kind = CutPlan::Line;
        plan.range = 1.0;
        const glm::dvec3 a = pointOrOrigin(d, e.pts[0]), b = pointOrOrigin(d, e.pts[1]);
        plan.vertices = {a, b};
        const glm::dvec3 dir = b - a;
        const double len2 = glm::dot(dir, dir);
        if (!(len2 > 0)) return refuse(error, "the line has no length");
        if (o.k == KindLine && o.pts.size() == 2) {
            const glm::dvec3 oa = pointOrOrigin(d, o.pts[0]);
            const glm::dvec3 od = pointOrOrigin(d, o.pts[1]) - oa;
            double s = 0.0, t = 0.0;
            closestSegmentParams(a, dir, oa, od, true, s, t);
            // Only where the two lines really meet, not where they merely pass closest.
            if (glm::length((a + s * dir) - (oa + t * od)) <= kMeetTolerance) plan.cuts.push_back(s);
        } else {
            intersections(d, e, o, false, false, kMeetTolerance, hits);
            // Projecting the hit onto the line turns it into a fraction: for a line from (0, 0) to
            // (10, 0), the hit (4, 0) gives 40 / 100 = 0.4.
            for (const glm::dvec3& p : hits) plan.cuts.push_back(glm::dot(p - a, dir) / len2);
        }
    } else if (e.k == KindPolyline && !e.pts.empty()) {
        plan.kind = CutPlan::Path;
        plan.closed = (e.f & kEntityClosed) != 0;
        for (std::uint32_t id : e.pts) plan.vertices.push_back(pointOrOrigin(d, id));
        // Repeating the first vertex makes the closing side an ordinary segment. A closed triangle
        // with sides 3, 4 and 5 has four vertices, lengths 0, 3, 7 and 12, and range 12.
        if (plan.closed) plan.vertices.push_back(plan.vertices.front());
        plan.lengths.assign(plan.vertices.size(), 0.0);
        for (std::size_t i = 1; i < plan.vertices.size(); ++i)
            plan.lengths[i] = plan.lengths[i - 1] + glm::length(plan.vertices[i] - plan.vertices[i - 1]);
        plan.range = plan.lengths.back();
        intersections(d, e, o, false, false, kMeetTolerance, hits);
        for (const glm::dvec3& p : hits) {
            double best = std::numeric_limits<double>::infinity(), at = 0.0;
            for (std::size_t i = 1; i < plan.vertices.size(); ++i) {
                const double seg = plan.lengths[i] - plan.lengths[i - 1];
                if (!(seg > 0)) continue;
                double f = 0.0;
                // A hit is a bare point, so the segment it belongs to is found again as the
                // nearest one, and the cut becomes the length up to there.
                const double dist = glm::length(nearestOnSegment(plan.vertices[i - 1], plan.vertices[i], p, &f) - p);
                if (dist < best) {
                    best = dist;
                    at = plan.lengths[i - 1] + f * seg;
                }
            }
            if (best < std::numeric_limits<double>::infinity()) plan.cuts.push_back(at);
        }
    } else if (e.k == KindCircle || e.k == KindCircle3P || e.k == KindArc) {
        if (!circleOf(d, e, plan.circle)) return refuse(error, "the curve has no shape");
        plan.kind = e.k == KindArc ? CutPlan::Arc : CutPlan::Circle;
        plan.closed = e.k != KindArc;
        plan.range = plan.closed ? kTwoPi : std::fabs(plan.circle.sweep);
        // Angles on an arc with negative sweep are mirrored so that cuts grow from its first
        // point: with sweep -2, a hit at angle -0.5 becomes the cut 0.5, and pointAt turns it
        // back.
        const double sign = (e.k == KindArc && plan.circle.sweep < 0) ? -1.0 : 1.0;
        intersections(d, e, o, false, false, kMeetTolerance, hits);
        for (const glm::dvec3& p : hits) plan.cuts.push_back(wrapAngle(sign * plan.circle.angleOf(p)));
    } else {
        return refuse(error, "trim works on lines, polylines, arcs and circles");
    }
    mergeCuts(plan);
    // One cut on a closed curve leaves a single piece that is the whole curve, so there would be
    // nothing to remove.
    if (plan.closed && plan.cuts.size() < 2) return refuse(error, "it needs to cross the boundary twice");
    if (plan.cuts.empty()) return refuse(error, "they do not cross");
    return true;
}

namespace {

// The path's vertex indices (the repeated first one of a closed path included) inside (a, b), over two laps.
std::vector<std::size_t> pathVerticesInside(const CutPlan& plan, double a, double b, std::size_t from)
{
    // The second lap finds vertices of a piece that runs over the start. In the triangle with
    // lengths 0, 3, 7 and 12, the piece 10 to 17 holds vertex 3 at 12 and, one lap on, vertex 1 at
    // 15. On an open path the second lap finds nothing, as no piece goes past the range.
    std::vector<std::size_t> out;
    for (int lap = 0; lap < 2; ++lap)
        for (std::size_t j = from; j < plan.vertices.size(); ++j) {
            const double l = plan.lengths[j] + lap * plan.range;
            if (l > a + 1e-12 && l < b - 1e-12) out.push_back(j);
        }
    return out;
}

double oneTurnBack(const CutPlan& plan, double u) { return plan.closed && u >= plan.range ? u - plan.range : u; }

}  // namespace

std::vector<std::vector<glm::dvec3>> trimToObject(const Drawing& d, std::uint32_t entityId, std::uint32_t otherId,
                                                  std::string* error)
{
    std::vector<std::vector<glm::dvec3>> out;
    const Entity* e = d.findEntity(entityId);
    const Entity* o = d.findEntity(otherId);
    if (!e || !o || entityId == otherId) return refuse(error, "select the object to trim, then the one it meets"), out;
    CutPlan plan;
    if (!trimAgainst(d, *e, *o, plan, error)) return out;
    for (const auto& [a, b] : plan.pieces()) {
        std::vector<glm::dvec3> pts;
        if (plan.kind == CutPlan::Line) {
            pts = {plan.pointAt(a), plan.pointAt(b)};
        } else if (plan.kind == CutPlan::Path) {
            pts.push_back(plan.pointAt(oneTurnBack(plan, a)));
            // Starts at vertex 1 because on a closed path vertex 0 is there again as the last one;
            // starting at 0 would list that corner twice.
            for (std::size_t j : pathVerticesInside(plan, a, b, 1)) pts.push_back(plan.vertices[j]);
            pts.push_back(plan.pointAt(oneTurnBack(plan, b)));
        } else {
            // Steps of at most 0.05 radians, and at least 8 of them: half a turn takes 63 steps
            // and so 64 points.
            const int n = static_cast<int>(std::max(8.0, std::ceil((b - a) / 0.05)));
            for (int j = 0; j <= n; ++j) pts.push_back(plan.pointAt(a + (b - a) * j / n));
        }
        out.push_back(std::move(pts));
    }
    return out;
}

bool trimPicked(Drawing& d, std::uint32_t entityId, std::uint32_t otherId, std::size_t pieceIndex, std::string* error)
{
    const Entity* pe = d.findEntity(entityId);
    const Entity* po = d.findEntity(otherId);
    if (!pe || !po) return false;
    // A copy, so the old ids and fields can be read below independently of the stored entity while
    // points are being added.
    const Entity e = *pe;
    CutPlan plan;
    if (!trimAgainst(d, e, *po, plan, error)) return false;
    const auto pieces = plan.pieces();
    if (pieceIndex >= pieces.size()) return false;
    const auto [a, b] = pieces[pieceIndex];
    const DrawPoint* first = e.pts.empty() ? nullptr : d.findPoint(e.pts[0]);
    char layer[32];
    Rgba rgba = e.rgba;
    setFixedText(layer, first ? first->li : e.li);
    if (first) rgba = first->rgba;
    auto weld = [&](double u) { return d.weldPoint(plan.pointAt(oneTurnBack(plan, u)), 1e-9, layer, rgba.data()); };
    // Piece ends are either exactly 0 or the range, or cuts that mergeCuts keeps much further away
    // than this, so the test tells an original end from a cut. Original ends keep their point ids,
    // and with them any sharing with other entities.
    const double tol = std::max(plan.range, 1.0) * 1e-12;
    std::vector<std::uint32_t> ids;
    if (plan.kind == CutPlan::Line) {
        ids = {a <= tol ? e.pts[0] : weld(a), b >= plan.range - tol ? e.pts[1] : weld(b)};
    } else if (plan.kind == CutPlan::Path) {
        ids.push_back(!plan.closed && a <= tol ? e.pts[0] : weld(a));
        // The remainder maps the repeated last vertex of a closed path back to its first id.
        // Starting from 0 may list that id twice in a row, which the call to unique below removes.
        for (std::size_t j : pathVerticesInside(plan, a, b, 0)) ids.push_back(e.pts[j % e.pts.size()]);
        ids.push_back(!plan.closed && b >= plan.range - tol ? e.pts.back() : weld(b));
        // The piece becomes an open path, so if both ends got the same id, the last one gets a
        // point of its own at the same place.
        if (plan.closed && ids.size() >= 2 && ids.back() == ids.front())
            ids.back() = d.createPoint(pointOrOrigin(d, ids.front()), layer, rgba.data());
        ids.erase(std::unique(ids.begin(), ids.end()), ids.end());
        if (ids.size() < 2 || std::find(ids.begin(), ids.end(), 0u) != ids.end()) {
            d.dropUnusedPoints();
            return false;
        }
    } else {
        const bool arc = e.k == KindArc;
        const std::uint32_t s = arc && a <= tol ? e.pts[0] : weld(a);
        const std::uint32_t t = arc && b >= plan.range - tol ? e.pts[2] : weld(b);
        // The middle point tells the arc which way round to go between its ends. For the piece 4
        // to 7.28 of a circle it lies at 5.64, on the side that crosses angle 0.
        const std::uint32_t m = d.createPoint(plan.pointAt((a + b) / 2), layer, rgba.data());
        ids = {s, m, t};
    }
    // An id of 0 counts as a failure to make a point. The entity has not been changed yet, so only
    // the added points need clearing away.
    if (std::find(ids.begin(), ids.end(), 0u) != ids.end()) {
        d.dropUnusedPoints();
        return false;
    }
    // Looked up again after the points were added, and written to only now that all the ids are
    // known to be good.
    Entity* live = d.findEntity(entityId);
    live->pts = ids;
    if (plan.kind == CutPlan::Path) live->f = static_cast<std::uint8_t>(live->f & ~kEntityClosed);
    if (plan.kind == CutPlan::Arc || plan.kind == CutPlan::Circle) {
        // A piece of a circle is an arc, whose shape circleOf takes from its three points alone,
        // so the stored radius no longer has a use.
        live->k = KindArc;
        live->r = 0.0;
    }
    // Must follow the new ids, since the points of the parts cut away count as used until then.
    d.dropUnusedPoints();
    return true;
}

}  // namespace zelt::draw
