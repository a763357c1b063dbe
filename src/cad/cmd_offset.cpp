// OFFSET: parallel copies of lines, polylines (mitred corners), circles and arcs at a distance or through
// a point, in the drawing plane.
#include <cmath>
#include <limits>

#include <glm/geometric.hpp>

#include "cad/cad_context.h"
#include "cad/cad_curve_queries.h"
#include "cad/cad_kernel_helpers.h"
#include "cad/cmd_trim.h"

namespace zelt {

// Makes parallel copies of picked curves, either at a stored distance or through a given point.
// OffsetCmd asks for the distance or Through, then loops over pick and point; each point calls
// offsetEntity() inside an edit, which shifts a line, changes the radius of a circle or arc, or
// hands a polyline to offsetPolyline(). The point decides the side, and with Through the distance
// as well. The distance lives in one static value behind this reference, so it outlasts the
// command and is offered as the default next time.
double& offsetDistance()
{
    static double distance = 1.0;
    return distance;
}

}  // namespace zelt

namespace zelt::draw {

namespace {

constexpr const char* kUnsupported = "offset works on lines, polylines, circles and arcs";

// Finds the piece nearest to p for the side and distance, shifts all pieces by that amount, then
// joins neighbours where their shifted lines meet. Needs at least two points, as k - 1 would wrap
// around for none; the caller checks this.
bool offsetPolyline(Drawing& d, const Entity& e, const glm::dvec3& p, const glm::dvec3& n, bool through,
                    std::string* error)
{
    const bool closed = (e.f & kEntityClosed) != 0;
    const std::size_t k = e.pts.size();
    std::vector<glm::dvec3> w(k);
    for (std::size_t i = 0; i < k; ++i) w[i] = pointOrOrigin(d, e.pts[i]);
    const std::size_t segs = closed ? k : k - 1;
    auto segStart = [&](std::size_t i) { return w[i]; };
    auto segEnd = [&](std::size_t i) { return w[(i + 1) % k]; };
    double best = std::numeric_limits<double>::infinity();
    double sign = 1.0;
    for (std::size_t i = 0; i < segs; ++i) {
        const glm::dvec3 ev = segEnd(i) - segStart(i);
        // The clamp keeps the nearest spot within the piece, and the lower bound avoids a division
        // by zero when two neighbouring points coincide.
        const double f = std::clamp(glm::dot(p - segStart(i), ev) / std::max(glm::dot(ev, ev), 1e-24), 0.0, 1.0);
        const double dist = glm::length(segStart(i) + f * ev - p);
        if (dist < best) {
            best = dist;
            // cross(ev, n) points to the right of travel seen against the normal. For a piece
            // (0,0)-(4,0) with n along +z it is (0,-4,0), so p at (1,2) gives a negative dot
            // product and sign -1, which shifts to p's side.
            sign = glm::dot(glm::cross(ev, n), p - segStart(i)) >= 0 ? 1.0 : -1.0;
        }
    }
    const double o = through ? best : offsetDistance();
    std::vector<glm::dvec3> ms(segs), me(segs);
    for (std::size_t i = 0; i < segs; ++i) {
        const glm::dvec3 s = glm::cross(segEnd(i) - segStart(i), n);
        const double len = glm::length(s);
        if (len < 1e-12) return refuse(error, "a piece runs along the plane's normal");
        const glm::dvec3 shift = s * (o * sign / len);
        ms[i] = segStart(i) + shift;
        me[i] = segEnd(i) + shift;
    }
    // Finds where two shifted pieces meet, as the point on the first line closest to the second,
    // so a polyline that is not quite flat still gets a corner. For (0,0), (4,0), (4,3) shifted 1
    // to the left, t is 0.75 and the corner is (3,1).
    auto meet = [&](std::size_t before, std::size_t after) {
        const glm::dvec3 d1 = me[before] - ms[before], d2 = me[after] - ms[after];
        const glm::dvec3 wv = ms[before] - ms[after];
        const double a11 = glm::dot(d1, d1), a22 = glm::dot(d2, d2), a12 = glm::dot(d1, d2);
        const double den = a22 * a11 - a12 * a12;
        // The limit scales with both lengths, so it depends on the angle alone. For pieces in one
        // straight run, the end of the first is already the start of the next.
        if (std::fabs(den) < 1e-18 * a11 * a22) return me[before];
        const double t = (glm::dot(wv, d2) * a12 - glm::dot(wv, d1) * a22) / den;
        return ms[before] + t * d1;
    };
    std::vector<glm::dvec3> v(k);
    for (std::size_t i = 0; i < k; ++i) {
        // An open polyline has no neighbour at its two ends, so they take the plain shifted ends;
        // a closed one joins its last piece to its first at index 0.
        if (!closed && i == 0) v[i] = ms[0];
        else if (!closed && i == k - 1) v[i] = me[segs - 1];
        else v[i] = meet(i == 0 ? segs - 1 : i - 1, i);
    }
    std::vector<std::uint32_t> ids;
    for (const glm::dvec3& q : v) {
        const std::uint32_t id = d.createPoint(q, e.li, e.rgba.data(), kPointColourByLayer);
        if (id == 0) {
            d.dropUnusedPoints();
            return false;
        }
        ids.push_back(id);
    }
    const std::uint32_t made = d.addPolyline(ids, closed, e.li, e.rgba.data());
    if (!made) return false;
    Entity* copy = d.findEntity(made);
    // Only the colour-by-layer bit is taken from the source; the other flags stay as addPolyline
    // set them.
    copy->f = static_cast<std::uint8_t>((copy->f & ~kEntityColourByLayer) | (e.f & kEntityColourByLayer));
    copy->ds = e.ds;
    copy->dl = e.dl;
    return true;
}

}  // namespace

bool offsetEntity(Drawing& d, std::uint32_t targetId, const glm::dvec3& p, const glm::dvec3& n, bool through,
                  std::string* error)
{
    const Entity* found = d.findEntity(targetId);
    if (!found || !isFinite(p) || !isFinite(n)) return false;
    // Works on a copy, because adding entities to the drawing may move its storage and leave found
    // dangling.
    const Entity e = *found;
    if (e.k == KindLine && e.pts.size() == 2) {
        const glm::dvec3 p0 = pointOrOrigin(d, e.pts[0]), p1 = pointOrOrigin(d, e.pts[1]);
        const glm::dvec3 s = glm::cross(p1 - p0, n);
        const double h = glm::length(s);
        if (h < 1e-12) return refuse(error, "the line runs along the plane's normal");
        // The signed distance of p from the line, positive on the side of s. For (0,0)-(4,0), n
        // along +z and p at (1,2) it is -2, and s * (o / h) becomes (0,2,0). Without Through only
        // the sign is kept, and a point on the line counts as positive.
        double o = glm::dot(p - p0, s) / h;
        if (!through) o = o >= 0 ? offsetDistance() : -offsetDistance();
        return !duplicateEntities(d, {targetId}, s * (o / h)).empty();
    }
    if (e.k == KindCircle || e.k == KindCircle3P || e.k == KindArc) {
        glm::dvec3 c;
        if (!d.entityCentre(e, c)) return refuse(error, kUnsupported);
        CircleFrame f;
        if (!circleOf(d, e, f)) return false;
        const double dist = glm::length(p - c);
        const double r = f.radius;
        // With radius 5 and distance 1, a point 8 from the centre gives 6 and one at 3 gives 4;
        // with Through they give 8 and 3.
        const double nr = through ? dist : (dist > r ? r + offsetDistance() : r - offsetDistance());
        if (!(nr > 1e-9)) return refuse(error, "it would have no radius");
        // Duplicated in place first and resized after, so the copy keeps the centre.
        const std::vector<std::uint32_t> copy = duplicateEntities(d, {targetId}, glm::dvec3(0.0));
        if (copy.empty()) return false;
        Entity* made = d.findEntity(copy[0]);
        if (e.k == KindCircle) {
            made->r = nr;
        } else {
            // These kinds get their size from their points, so the points are scaled about the
            // centre; one lying on the centre stays there.
            for (std::uint32_t id : made->pts)
                if (DrawPoint* q = d.findPoint(id)) q->p = c + (q->p - c) * (nr / r);
        }
        return true;
    }
    if (e.k == KindPolyline && e.pts.size() >= 2) return offsetPolyline(d, e, p, n, through, error);
    return refuse(error, kUnsupported);
}

}  // namespace zelt::draw

namespace zelt {
namespace {

class OffsetCmd : public CadCmd {
public:
    void start(CadCtx&) override
    {
        ask(CadInputNumber, "Specify offset distance", {"Through"}, nullptr, false, fmtFixed(offsetDistance(), 4));
    }

    void number(CadCtx&, double v) override
    {
        // Zero, negative or non-finite input keeps the distance used before, and the command goes
        // on to the pick.
        if (v > 0 && std::isfinite(v)) offsetDistance() = v;
        askObject();
    }

    void keyword(CadCtx&, const std::string& kw) override
    {
        if (kw == "Through") {
            through = true;
            askObject();
        } else if (kw == "Exit") {
            setDone();
        }
    }

    void picked(CadCtx&, unsigned id, const glm::dvec3&) override
    {
        target = id;
        ask(CadInputPoint, through ? "Specify through point" : "Specify point on side to offset");
    }

    void point(CadCtx& ctx, const glm::dvec3& p) override
    {
        std::string error;
        const glm::dvec3 n = ctx.planeNormal();
        const bool made = ctx.edit([&](draw::Drawing& d) { return draw::offsetEntity(d, target, p, n, through, &error); });
        // Some failures carry no reason, such as a target that is gone, and these pass without a
        // message.
        if (!made && !error.empty()) ctx.log("Offset: " + error);
        // Asked again after success and failure alike, so many objects can be offset in one run.
        askObject();
    }

    void askObject() { ask(CadInputPick, "Select object to offset", {"Exit"}, nullptr, true); }

    bool through = false;
    std::uint32_t target = 0;
};

}  // namespace

std::unique_ptr<CadCmd> makeOffsetCmd() { return std::make_unique<OffsetCmd>(); }

}  // namespace zelt
