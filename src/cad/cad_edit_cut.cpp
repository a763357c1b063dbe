// Cut and Stretch of a line, an arc or an open polyline against another entity.
#include "cad/cad_edit_cut.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

#include <glm/geometric.hpp>

#include "cad/cad_break_geometry.h"
#include "cad/cad_curve_lines.h"
#include "cad/cad_curve_queries.h"
#include "cad/cad_kernel_helpers.h"

namespace zelt::draw {

namespace {

constexpr double kTwoPi = 6.283185307179586;

bool lineCase(Drawing& d, const Entity& e, const Entity& o, bool stretch, std::string* error)
{
    const char* miss = stretch ? "it does not reach that object" : "they do not cross";
    const glm::dvec3 a = pointOrOrigin(d, e.pts[0]);
    const glm::dvec3 b = pointOrOrigin(d, e.pts[1]);
    const glm::dvec3 dir = b - a;
    std::vector<glm::dvec3> cand;
    if (o.k == KindLine && o.pts.size() == 2) {
        const glm::dvec3 oa = pointOrOrigin(d, o.pts[0]);
        const glm::dvec3 od = pointOrOrigin(d, o.pts[1]) - oa;
        double s = 0.0, t = 0.0;
        closestSegmentParams(a, dir, oa, od, !stretch, s, t);
        // Lines that pass each other at a distance do not meet: no point to cut or stretch to.
        if (glm::length((a + s * dir) - (oa + t * od)) <= kMeetTolerance) cand.push_back(a + s * dir);
    } else {
        intersections(d, e, o, stretch, stretch, kMeetTolerance, cand);
    }
    const double len2 = glm::dot(dir, dir);
    if (!(len2 > 0)) return refuse(error, "the line has no length");
    if (cand.empty()) return refuse(error, miss);
    double bestCost = std::numeric_limits<double>::infinity();
    int bestEnd = -1;
    glm::dvec3 bestPoint(0.0);
    for (const glm::dvec3& p : cand) {
        const double j = glm::dot(p - a, dir) / len2;
        int end = j >= 0.5 ? 1 : 0;
        double cost = std::min(j, 1 - j);
        if (stretch && j < 0) {
            end = 0;
            cost = -j;
        } else if (stretch && j > 1) {
            end = 1;
            cost = j - 1;
        } else if (!stretch && (j < -1e-9 || j > 1.000000001)) {
            continue;
        }
        if (cost < bestCost) {
            bestCost = cost;
            bestEnd = end;
            bestPoint = p;
        }
    }
    if (bestEnd < 0) return refuse(error, miss);
    if (glm::length((bestEnd ? b : a) - bestPoint) <= 1e-12) return refuse(error, "already there");
    movePointTo(d, detachPoint(d, e.id, static_cast<std::size_t>(bestEnd)), bestPoint);
    return true;
}

bool arcCase(Drawing& d, const Entity& e, const Entity& o, bool stretch, std::string* error)
{
    const char* miss = stretch ? "it does not reach that object" : "they do not cross";
    CircleFrame f;
    if (!circleOf(d, e, f)) return refuse(error, "the arc has no shape");
    std::vector<glm::dvec3> cand;
    intersections(d, e, o, true, stretch, kMeetTolerance, cand);
    const double s = f.sweep >= 0 ? 1.0 : -1.0;
    const double g = std::fabs(f.sweep);
    double a0 = 0.0, a1 = g, best = std::numeric_limits<double>::infinity();
    bool found = false, atEnd = false;
    double chosen = 0.0;
    for (const glm::dvec3& p : cand) {
        double a = s * f.angleOf(p);
        a = std::fmod(a, kTwoPi);
        if (a < 0) a += kTwoPi;
        if (stretch) {
            if (!(a > g + 1e-9)) continue;
            const double past = a - g, before = kTwoPi - a;
            const bool end = past <= before;
            const double dist = end ? past : before;
            if (dist < best) {
                best = dist;
                atEnd = end;
                chosen = a;
                found = true;
            }
        } else {
            if (!(a > 1e-9 && a < g - 1e-9)) continue;
            if (g - a < a && g - a < best) {
                best = g - a;
                atEnd = true;
                chosen = a;
                found = true;
            } else if (a < best) {
                best = a;
                atEnd = false;
                chosen = a;
                found = true;
            }
        }
    }
    if (!found) return refuse(error, miss);
    if (atEnd) a1 = chosen;
    else a0 = stretch ? chosen - kTwoPi : chosen;
    const double angles[3] = {s * a0, s * (a0 + a1) / 2, s * a1};
    for (std::size_t i = 0; i < 3; ++i) movePointTo(d, detachPoint(d, e.id, i), f.pointAt(angles[i]));
    return true;
}

bool polylineStretch(Drawing& d, const Entity& e, const Entity& o, std::string* error)
{
    const std::size_t n = e.pts.size();
    double best = std::numeric_limits<double>::infinity();
    std::size_t bestIndex = 0;
    glm::dvec3 bestPoint(0.0);
    bool found = false;
    for (int side = 0; side < 2; ++side) {
        const std::size_t endIndex = side == 0 ? 0 : n - 1;
        const glm::dvec3 end = pointOrOrigin(d, e.pts[endIndex]);
        const glm::dvec3 nb = pointOrOrigin(d, e.pts[side == 0 ? 1 : n - 2]);
        const glm::dvec3 dir = end - nb;
        const double w = glm::dot(dir, dir);
        if (!(w > 0)) continue;
        std::vector<glm::dvec3> hits;
        pieceMeets(d, LinePiece{nb, dir, -kEndless, kEndless}, o, false, kMeetTolerance, hits);
        for (const glm::dvec3& p : hits) {
            const double t = glm::dot(p - nb, dir) / w;
            if (!(t > 1.000000001)) continue;
            const double dist = std::sqrt(w) * (t - 1);
            if (dist < best) {
                best = dist;
                bestIndex = endIndex;
                bestPoint = p;
                found = true;
            }
        }
    }
    if (!found) return refuse(error, "it does not reach that object");
    movePointTo(d, detachPoint(d, e.id, bestIndex), bestPoint);
    return true;
}

bool polylineCut(Drawing& d, const Entity& e, const Entity& o, std::string* error)
{
    std::vector<glm::dvec3> hits;
    intersections(d, e, o, false, false, kMeetTolerance, hits);
    const std::size_t n = e.pts.size();
    std::vector<glm::dvec3> v(n);
    std::vector<double> run(n, 0.0);
    for (std::size_t i = 0; i < n; ++i) v[i] = pointOrOrigin(d, e.pts[i]);
    for (std::size_t i = 1; i < n; ++i) run[i] = run[i - 1] + glm::length(v[i] - v[i - 1]);
    const double total = run.back();
    double best = std::numeric_limits<double>::infinity();
    bool found = false, endGoes = false;
    std::size_t seg = 0;
    glm::dvec3 at(0.0);
    for (const glm::dvec3& p : hits) {
        for (std::size_t i = 0; i + 1 < n; ++i) {
            const glm::dvec3 sv = v[i + 1] - v[i];
            const double len2 = glm::dot(sv, sv);
            if (!(len2 > 0)) continue;
            const double fr = glm::dot(p - v[i], sv) / len2;
            if (fr < -1e-9 || fr > 1.000000001) continue;
            if (glm::length(v[i] + fr * sv - p) > kMeetTolerance) continue;
            const double l = run[i] + fr * std::sqrt(len2);
            if (l < 1e-9 || l > total - 1e-9) continue;
            if (l < best) {
                best = l;
                endGoes = false;
                seg = i;
                at = p;
                found = true;
            }
            if (total - l < best) {
                best = total - l;
                endGoes = true;
                seg = i;
                at = p;
                found = true;
            }
        }
    }
    if (!found) return refuse(error, "they do not cross");
    const DrawPoint* first = d.findPoint(e.pts[0]);
    const DrawPoint copy = first ? *first : DrawPoint{};
    const std::uint32_t np = first ? d.createPoint(at, copy.li, copy.rgba.data(),
                                                   static_cast<std::uint8_t>(copy.f & ~kPointStandalone))
                                   : d.createPoint(at, e.li, e.rgba.data());
    if (np == 0) return refuse(error, "they do not cross");
    std::vector<std::uint32_t> ids;
    if (endGoes) {
        ids.assign(e.pts.begin(), e.pts.begin() + static_cast<long>(seg) + 1);
        ids.push_back(np);
    } else {
        ids.push_back(np);
        ids.insert(ids.end(), e.pts.begin() + static_cast<long>(seg) + 1, e.pts.end());
    }
    ids.erase(std::unique(ids.begin(), ids.end()), ids.end());
    d.findEntity(e.id)->pts = ids;
    d.dropUnusedPoints();
    return true;
}

}  // namespace

bool cutOrStretch(Drawing& d, std::uint32_t entityId, std::uint32_t objectId, bool stretch, std::string* error)
{
    const Entity* pe = d.findEntity(entityId);
    const Entity* po = d.findEntity(objectId);
    if (!pe || !po) return refuse(error, "select the object to cut or stretch, then the one it should meet");
    const Entity e = *pe;
    const Entity o = *po;
    if (e.k == KindLine && e.pts.size() == 2) return lineCase(d, e, o, stretch, error);
    if (e.k == KindArc) return arcCase(d, e, o, stretch, error);
    if (e.k == KindPolyline && !(e.f & kEntityClosed) && e.pts.size() >= 2)
        return stretch ? polylineStretch(d, e, o, error) : polylineCut(d, e, o, error);
    return refuse(error, "trim and extend work on lines, polylines and arcs");
}

}  // namespace zelt::draw
