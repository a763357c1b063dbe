// Object snaps that the drawing alone gives: end, centre, node and pivot points, midpoints, quadrants,
// intersections (exact in space, else the apparent crossing on screen, on the line nearer the eye), tangent
// and perpendicular points from a base, and the nearest point on a line or curve.
#include <algorithm>
#include <cmath>
#include <limits>
#include <numeric>
#include <unordered_set>

#include <glm/geometric.hpp>

#include "cad/cad_command.h"
#include "cad/cad_curve_queries.h"
#include "cad/drawing_snap_index.h"
#include "cad/projected_cad_view.h"
#include "cad/projected_cad_view_pixels.h"
#include "core/checksum.h"
#include "scene/geometry.h"
#include "scene/vr_shared.h"

namespace zelt {
namespace {

// Bounds the exact intersection pass: 48 entities make 48 * 47 / 2 = 1128 pair tests. With more
// than that near the cursor the exact pass is skipped and the on-screen crossing of straight lines
// is still tried.
constexpr std::size_t kMaxIntersectionEntities = 48;

// Tells apart the entities whose published segments can stand for their own geometry. For other
// kinds a segment merely shows a piece of the curve, so the crossing test on screen leaves them
// out and the nearest-point snap corrects its point onto the curve.
bool isStraight(const draw::Entity& e)
{
    return e.k == draw::KindLine || e.k == draw::KindPolyline || e.k == draw::KindXLine || e.k == draw::KindRay;
}

// Two screen segments' crossing parameters; false when they are parallel or do not cross.
bool screenCrossing(const ScreenPoint& a, const ScreenPoint& b, const ScreenPoint& c, const ScreenPoint& d, double& s, double& t)
{
    const double rx = b.x - a.x, ry = b.y - a.y, qx = d.x - c.x, qy = d.y - c.y;
    // The cross product of the two directions, which is zero for parallel segments and for one of
    // zero length, so the test below also guards the divisions. Example: (0,0)-(10,0) against
    // (4,-5)-(4,5) gives den = 100, s = 0.4 and t = 0.5, a crossing at (4,0).
    const double den = rx * qy - ry * qx;
    if (std::fabs(den) < 1e-9) return false;
    const double wx = c.x - a.x, wy = c.y - a.y;
    s = (wx * qy - wy * qx) / den;
    t = (wx * ry - wy * rx) / den;
    return s >= 0 && s <= 1 && t >= 0 && t <= 1;
}

}  // namespace

// The order of the labels is the numbering of the snap kinds, so a new kind needs its label at the
// matching index and a higher upper limit in the clamp. Values out of range take the nearest
// label: -1 reads END and 19 reads INS.
const char* snapKindLabel(int kind)
{
    static const char* const labels[] = {"END", "MID",  "INT",  "GUIDE", "LINE", "PLANE", "CLOUD",
                                         "GRID", "SURF", "QUAD", "TAN",   "PERP", "CEN",   "NODE",
                                         "POLAR", "TRACK", "EXT", "PAR",  "INS"};
    return labels[std::clamp(kind, 0, 18)];
}

// Answers from the kept results when nothing the search reads has changed, and otherwise searches
// and keeps the answer, found or not. On a miss world and kind are left as the caller set them.
bool ProjectedCadView::snapToDrawing(const ScreenPoint& screen, const SnapFlags& flags, double aperture,
                                     glm::dvec3& world, int& kind, const glm::dvec3* drawBase)
{
    // One copy serves both the key and the search, so a kept answer belongs to the same layer
    // visibility that was hashed.
    const std::vector<LayerInfo> layers = shared_.copyLayers();
    const std::uint64_t stamp = projectionStamp();
    // A stamp of 0 bypasses the kept answers: nothing is looked up and nothing is stored.
    if (stamp == 0) return searchDrawingSnaps(layers, screen, flags, aperture, world, kind, drawBase);
    // The key holds what the search reads: the pixel, the targets, the projection, the layers' visibility, what
    // the present edit moves, and the drawing's generations and visibility.
    std::uint64_t key = fnv1a64(&stamp, sizeof stamp);
    const float pixel[2] = {screen.x, screen.y};
    key = fnv1a64(pixel, sizeof pixel, key);
    for (bool on : flags) key = fnv1a64(&on, 1, key);
    key = fnv1a64(&aperture, sizeof aperture, key);
    // Whether there is a base is hashed apart from its coordinates, since the tangent and
    // perpendicular stages run only with one.
    const bool based = drawBase != nullptr;
    key = fnv1a64(&based, 1, key);
    if (based) key = fnv1a64(drawBase, sizeof *drawBase, key);
    for (const LayerInfo& l : layers) {
        key = fnv1a64(l.name, key);
        key = fnv1a64(&l.visible, 1, key);
    }
    key = fnv1a64(excludedLines.data(), excludedLines.size() * sizeof(std::int32_t), key);
    std::uint64_t moved = excludedPoints.size();
    for (std::uint32_t id : excludedPoints) moved += std::uint64_t(id) * 0x9E3779B97F4A7C15ull;  // in any order
    key = fnv1a64(&moved, sizeof moved, key);
    {
        // The lock must end with this block, because searchDrawingSnaps below takes the same mutex
        // itself.
        std::lock_guard lock(shared_.stateMutex);
        const draw::Drawing& d = shared_.drawing;
        std::uint64_t hidden = d.hiddenIds.size();
        for (std::uint32_t id : d.hiddenIds) hidden += std::uint64_t(id) * 0x9E3779B97F4A7C15ull;
        const std::uint64_t state[] = {shared_.drawingGeneration, shared_.lineGeneration.load(), shared_.editCounter.load(),
                                       shared_.lines.size(), d.entities.size(), d.points.size(), d.objects.size(),
                                       d.openObject, hidden, std::uint64_t(shared_.showContext)};
        key = fnv1a64(state, sizeof state, key);
    }
    for (const KeptSnap& kept : keptSnaps_)
        if (kept.key == key) {
            // A kept miss counts as an answer too: it returns false at once instead of repeating a
            // fruitless search at the same pixel.
            if (kept.found) world = kept.world, kind = kept.kind;
            return kept.found;
        }
    // The slots are reused in turn, so a new search overwrites the one filled longest ago. The
    // search writes straight into the slot; its world and kind are read only when found is set.
    KeptSnap& kept = keptSnaps_[nextKeptSnap_++ % keptSnaps_.size()];
    kept.key = key;
    kept.found = searchDrawingSnaps(layers, screen, flags, aperture, kept.world, kept.kind, drawBase);
    if (kept.found) world = kept.world, kind = kept.kind;
    return kept.found;
}

// Gives the screen rectangle around the box's eight projected corners as least x, least y,
// greatest x, greatest y.
bool ProjectedCadView::boxToScreen(const glm::dvec3& lo, const glm::dvec3& hi, double (&rect)[4]) const
{
    constexpr double inf = std::numeric_limits<double>::infinity();
    rect[0] = rect[1] = inf;
    rect[2] = rect[3] = -inf;
    for (int c = 0; c < 8; ++c) {
        // The three low bits of c choose the low or high side per axis: c = 5 (binary 101) takes
        // hi.x, lo.y and hi.z.
        const glm::dvec3 corner(c & 1 ? hi.x : lo.x, c & 2 ? hi.y : lo.y, c & 4 ? hi.z : lo.z);
        ScreenPoint s{};
        if (!worldToScreen(corner, s)) {
            // With a corner that has no screen position the other corners bound nothing, so the
            // rectangle becomes the whole plane. The box then passes the distance test in
            // searchDrawingSnaps and its contents are judged one by one.
            rect[0] = rect[1] = -inf;
            rect[2] = rect[3] = inf;
            return true;
        }
        rect[0] = std::min(rect[0], double(s.x)), rect[2] = std::max(rect[2], double(s.x));
        rect[1] = std::min(rect[1], double(s.y)), rect[3] = std::max(rect[3], double(s.y));
    }
    return true;
}

std::uint64_t ProjectedCadView::snapIndexBuilds() const
{
    return snapIndex_ ? snapIndex_->builds() : 0;
}

void ProjectedCadView::adoptSnapIndex(std::shared_ptr<DrawingSnapIndex> index)
{
    // An index that is null or that takeUp refuses changes nothing: the view keeps the one it has,
    // or makes its own at the next search.
    if (index && index->takeUp(shared_)) snapIndex_ = std::move(index);
}

bool ProjectedCadView::snapToDrawingOverEveryRecord(const ScreenPoint& screen, const SnapFlags& flags,
                                                    double aperture, glm::dvec3& world, int& kind,
                                                    const glm::dvec3* drawBase)
{
    // The final true makes every line and entity a candidate, and calling the search directly also
    // goes around the kept answers.
    return searchDrawingSnaps(shared_.copyLayers(), screen, flags, aperture, world, kind, drawBase, true);
}

// Tries the targets in stages: end, centre, node and pivot together, then midpoint, quadrant,
// intersection, tangent, perpendicular and nearest point. The first stage with a hit returns, so
// with an aperture of 12 an end point 9 pixels away beats a midpoint 2 pixels away. The mutex is
// held throughout, which keeps the entity pointers and record references gathered on the way
// valid.
bool ProjectedCadView::searchDrawingSnaps(const std::vector<LayerInfo>& layers, const ScreenPoint& screen,
                                          const SnapFlags& flags, double aperture, glm::dvec3& world, int& kind,
                                          const glm::dvec3* drawBase, bool everyRecord)
{
    // Counts searches really made; an answer taken from the kept results does not pass here.
    ++drawingSnapSearches_;
    std::lock_guard lock(shared_.stateMutex);
    const draw::Drawing& d = shared_.drawing;
    // The lines and entities whose boxes come within the aperture on screen (a pixel more for the rounding), in
    // the order of the published lists, so that ties go as they would in a walk over every record.
    std::vector<std::uint32_t> lineCandidates, entityCandidates;
    if (everyRecord) {
        lineCandidates.resize(shared_.lines.size());
        std::iota(lineCandidates.begin(), lineCandidates.end(), 0u);
        entityCandidates.resize(d.entities.size());
        std::iota(entityCandidates.begin(), entityCandidates.end(), 0u);
    } else {
        if (!snapIndex_) snapIndex_ = std::make_shared<DrawingSnapIndex>();
        snapIndex_->follow(shared_);
        const double reach = aperture + 1.0;
        auto mayShow = [&](const SnapBox& b) {
            double rect[4];
            if (!boxToScreen(b.lo, b.hi, rect)) return false;
            // The gap between the cursor and the rectangle on each axis, zero when the cursor lies
            // within its span. Example: for a span of 100 to 200 and a cursor at 90, dx is 10;
            // with dy 0 and an aperture of 12, 100 is not above 13 * 13 = 169 and the box stays.
            const double dx = std::max({rect[0] - screen.x, 0.0, screen.x - rect[2]});
            const double dy = std::max({rect[1] - screen.y, 0.0, screen.y - rect[3]});
            // Written as a negation so that a distance that is not a number keeps the box as a
            // candidate.
            return !(dx * dx + dy * dy > reach * reach);
        };
        snapIndex_->near(mayShow, lineCandidates, entityCandidates);
    }
    auto shownObject = [&](std::uint32_t ob) {
        return d.isObjectShown(ob) || (shared_.showContext && d.isShownOutsideOpenObject(ob));
    };
    // Most drawings hide no layer: then no record's layer name is looked up at all.
    const bool someHidden = std::any_of(layers.begin(), layers.end(), [](const LayerInfo& l) { return !l.visible; });
    auto hiddenLayer = [&](const char* name) { return someHidden && layerHidden(layers, name); };
    auto entityShown = [&](const draw::Entity& e) { return !hiddenLayer(e.li) && shownObject(e.ob); };
    // One winner serves all stages. Since a stage that finds something returns, each later stage
    // starts with an empty winner and the full aperture.
    NearestSnap n(aperture);
    // Every candidate goes through here, and its distance is measured anew on screen. Points that
    // are not finite or have no screen position are dropped, so the stages may offer computed
    // points without checking them.
    auto offer = [&](const glm::dvec3& p, int k) {
        ScreenPoint s{};
        if (!isFiniteVec3(p) || !worldToScreen(p, s)) return;
        const double dist = pixelDistance(s, screen);
        if (n.nearer(dist)) n.take(dist, p, k);
    };
    auto done = [&] { return n.result(world, kind); };
    auto movedPoint = [&](std::uint32_t id) { return excludedPoints.count(id) != 0; };
    // Looks up a point for the snap calculations and refuses those the present edit moves, so that
    // an entity sharing such a point does not offer a target at its old place. p is untouched on
    // false.
    auto position = [&](std::uint32_t id, glm::dvec3& p) {
        if (movedPoint(id)) return false;
        const draw::DrawPoint* q = d.findPoint(id);
        if (!q) return false;
        p = q->p;
        return true;
    };

    // The published lines near the cursor, with their entities (only while the id list is in step).
    const bool inStep = shared_.lineEntityIds.size() == shared_.lines.size();
    // What the present edit moves offers nothing.
    std::unordered_set<std::uint32_t> movedEntities;
    std::vector<char> movedLine(shared_.lines.size(), 0);
    // Indices that are negative or past the end are passed over, as the list may not match the
    // published lines.
    for (std::int32_t i : excludedLines)
        if (i >= 0 && std::size_t(i) < shared_.lines.size()) {
            movedLine[std::size_t(i)] = 1;
            // One moved line marks its whole entity, which then offers no end, centre, node or
            // quadrant, even from parts that stay put.
            if (inStep) movedEntities.insert(shared_.lineEntityIds[std::size_t(i)]);
        }
    struct NearLine {
        std::size_t index;
        ScreenPoint a{}, b{};
        double t;
        const draw::Entity* entity;
    };
    std::vector<NearLine> near;
    for (const std::uint32_t i : lineCandidates) {
        const LineRecord& rec = shared_.lines[i];
        if (movedLine[i] || hiddenLayer(rec.layer)) continue;
        ScreenPoint sa{}, sb{};
        double t = 0;
        // The negated test also drops a line whose distance is not a number.
        if (!(screenDistance(screen, rec.a, rec.b, t, sa, sb) <= aperture)) continue;
        const draw::Entity* e = inStep ? d.findEntity(shared_.lineEntityIds[i]) : nullptr;
        if (e && !entityShown(*e)) continue;
        near.push_back({i, sa, sb, t, e});
    }
    // Each entity is listed once however many of its pieces are near, so a polyline is not
    // intersected with itself. The order follows the near lines, which settles ties.
    std::vector<const draw::Entity*> nearEntities;
    for (const NearLine& l : near)
        if (l.entity && std::find(nearEntities.begin(), nearEntities.end(), l.entity) == nearEntities.end())
            nearEntities.push_back(l.entity);

    // End points, centres, nodes and object pivots compete in one aperture.
    const bool endOn = flags[kSnapEnd], centreOn = flags[kSnapCentre], nodeOn = flags[kSnapNode];
    std::vector<glm::dvec3> scratch;
    if (endOn || centreOn || nodeOn) {
        const EntitySnapTargets targets{centreOn, nodeOn, endOn, false};
        for (const std::uint32_t at : entityCandidates) {
            const draw::Entity& e = d.entities[at];
            if (!entityShown(e) || movedEntities.count(e.id)) continue;
            entitySnapPoints(d, e, targets, position, offer, scratch);
        }
        if (nodeOn) {
            for (const std::uint32_t at : shared_.standalonePointIndices()) {
                const draw::DrawPoint& p = d.points[at];
                if (!movedPoint(p.id) && !hiddenLayer(p.li) && d.isPointShown(p)) offer(p.p, kSnapKindNode);
            }
            for (const draw::Object& o : d.objects)
                if (o.id == d.openObject || shownObject(o.id)) offer(o.pv, kSnapKindInsertion);
        }
        if (done()) return true;
    }

    if (flags[kSnapMid]) {
        // Each published piece of a line or polyline (or of a line whose entity is unknown) has its middle.
        for (const std::uint32_t i : lineCandidates) {
            const LineRecord& rec = shared_.lines[i];
            if (movedLine[i] || hiddenLayer(rec.layer)) continue;
            const draw::Entity* e = inStep ? d.findEntity(shared_.lineEntityIds[i]) : nullptr;
            // Segments of curves are kept out, because the middle of such a segment is no midpoint
            // of the curve. A line with an unknown entity passes.
            if (e && ((e->k != draw::KindLine && e->k != draw::KindPolyline) || !entityShown(*e))) continue;
            offer((rec.a + rec.b) * 0.5, kSnapKindMid);
        }
        if (done()) return true;
    }

    if (flags[kSnapQuadrant]) {
        const EntitySnapTargets targets{false, false, false, true};
        for (const std::uint32_t at : entityCandidates) {
            const draw::Entity& e = d.entities[at];
            if (!entityShown(e) || movedEntities.count(e.id)) continue;
            entitySnapPoints(d, e, targets, position, offer, scratch);
        }
        if (done()) return true;
    }

    if (flags[kSnapInt]) {
        // Exact crossings in space of the entities near the cursor.
        if (nearEntities.size() >= 2 && nearEntities.size() <= kMaxIntersectionEntities) {
            std::vector<glm::dvec3> points;
            for (std::size_t i = 0; i < nearEntities.size(); ++i)
                for (std::size_t j = i + 1; j < nearEntities.size(); ++j) {
                    points.clear();
                    draw::intersections(d, *nearEntities[i], *nearEntities[j], false, false, 1e-3, points);
                    for (const glm::dvec3& p : points) offer(p, kSnapKindInt);
                }
        }
        // Lines that only cross on screen: the crossing on the line nearer the eye.
        if (!n.found) {
            for (std::size_t i = 0; i < near.size(); ++i)
                for (std::size_t j = i + 1; j < near.size(); ++j) {
                    const NearLine& p = near[i];
                    const NearLine& q = near[j];
                    // Neighbouring pieces of one polyline share a corner, which would otherwise
                    // count as a crossing. Two lines with unknown entities are still compared.
                    if (p.entity && p.entity == q.entity) continue;
                    if ((p.entity && !isStraight(*p.entity)) || (q.entity && !isStraight(*q.entity))) continue;
                    double s = 0, t = 0;
                    if (!screenCrossing(p.a, p.b, q.a, q.b, s, t)) continue;
                    const ScreenPoint at(p.a.x + float(s) * (p.b.x - p.a.x), p.a.y + float(s) * (p.b.y - p.a.y));
                    glm::dvec3 origin, direction;
                    if (!screenRay(at, origin, direction)) continue;
                    const LineRecord& lp = shared_.lines[p.index];
                    const LineRecord& lq = shared_.lines[q.index];
                    double rs = 0, u = 0, rt = 0, v = 0;
                    // Both calls measure along the same sight ray, so rs and rt can be compared as
                    // depths: with 40 and 55 the point is taken on lp. It lies on one of the
                    // lines, not in the gap between them.
                    draw::closestParams(origin, direction, lp.a, lp.b - lp.a, false, true, rs, u);
                    draw::closestParams(origin, direction, lq.a, lq.b - lq.a, false, true, rt, v);
                    offer(rs <= rt ? lp.a + u * (lp.b - lp.a) : lq.a + v * (lq.b - lq.a), kSnapKindInt);
                }
        }
        if (done()) return true;
    }

    if (drawBase && (flags[kSnapTangent] || flags[kSnapPerpendicular])) {
        std::vector<glm::dvec3> points;
        if (flags[kSnapTangent]) {
            for (const draw::Entity* e : nearEntities) {
                points.clear();
                draw::tangentPoints(d, *e, *drawBase, points);
                for (const glm::dvec3& p : points) offer(p, kSnapKindTangent);
            }
            if (done()) return true;
        }
        if (flags[kSnapPerpendicular]) {
            for (const draw::Entity* e : nearEntities) {
                if (e->k != draw::KindLine && e->k != draw::KindPolyline) {
                    glm::dvec3 foot;
                    if (draw::perpendicularFoot(d, *e, *drawBase, foot)) offer(foot, kSnapKindPerpendicular);
                    continue;
                }
                // On a piece of a line or polyline only: the foot must lie between the piece's ends.
                const std::size_t count = e->pts.size();
                // A closed polyline gets one more piece from its last point to its first: with 4
                // points i runs to 3 and pairs point 3 with point 0, while an open one stops at 2.
                const bool closed = e->k == draw::KindPolyline && (e->f & draw::kEntityClosed) && count > 2;
                for (std::size_t i = 0; i + 1 < count + (closed ? 1 : 0); ++i) {
                    glm::dvec3 a, b;
                    if (!position(e->pts[i], a) || !position(e->pts[(i + 1) % count], b)) continue;
                    const double length2 = glm::dot(b - a, b - a);
                    // Repeated points give a piece of zero length, which would divide by zero
                    // below.
                    if (!(length2 > 0)) continue;
                    // The base projected onto the piece as a fraction of its length. Example: for
                    // (0,0,0)-(10,0,0) a base at (4,3,0) gives 40 / 100 = 0.4 and the foot
                    // (4,0,0); a base at x = 12 gives 1.2 and no snap.
                    const double t = glm::dot(*drawBase - a, b - a) / length2;
                    if (t >= 0 && t <= 1) offer(a + t * (b - a), kSnapKindPerpendicular);
                }
            }
            if (done()) return true;
        }
    }

    if (flags[kSnapOnLine]) {
        // An aperture of 12 becomes 10 here. The near lines were gathered with the full aperture,
        // so some of them can still fail in offer.
        n.best = aperture * 10.0 / 12.0;  // a tighter aperture than the exact targets
        for (const NearLine& l : near) {
            const LineRecord& rec = shared_.lines[l.index];
            // A fallback for when there is no sight ray. The parameter was found on screen, and
            // under perspective the same fraction of the line in space can project elsewhere, so
            // the point closest to the ray is preferred.
            glm::dvec3 p = rec.a + l.t * (rec.b - rec.a);
            glm::dvec3 origin, direction;
            if (screenRay(screen, origin, direction)) {
                double s = 0, u = 0;
                draw::closestParams(origin, direction, rec.a, rec.b - rec.a, false, true, s, u);
                p = rec.a + u * (rec.b - rec.a);
            }
            // A point on one of the short segments that show a curve goes onto the curve itself.
            glm::dvec3 onCurve;
            if (l.entity && !isStraight(*l.entity) && draw::nearestOnEntity(d, *l.entity, p, onCurve)) p = onCurve;
            offer(p, kSnapKindLine);
        }
        if (done()) return true;
    }
    return false;
}

// Cuts the sight ray with the plane through base, then drops the hit onto a ray from base at each
// polar angle; the foot nearest the cursor on screen wins. Angles are measured from u towards v,
// so they turn with the plane's normal.
bool ProjectedCadView::snapPolar(const ScreenPoint& screen, const glm::dvec3& base, const glm::dvec3& normal,
                                 double stepDegrees, const std::vector<double>& extraDegrees, double aperture,
                                 glm::dvec3& world, int& kind) const
{
    const double length = glm::length(normal);
    // A normal too short to give a direction falls back to the Z axis.
    const glm::dvec3 n = length > 1e-9 ? normal / length : glm::dvec3(0, 0, 1);
    const glm::dvec3 u = perpendicularUnit(n), v = glm::cross(n, u);
    glm::dvec3 origin, direction;
    if (!screenRay(screen, origin, direction)) return false;
    const double along = glm::dot(direction, n);
    // Seen edge-on, the plane has no usable crossing with the sight ray; the test below rejects a
    // plane behind the eye.
    if (std::fabs(along) < 1e-9) return false;
    const double t = glm::dot(base - origin, n) / along;
    if (!(t > 0)) return false;
    const glm::dvec3 hit = origin + t * direction;

    constexpr double kDegree = 3.14159265358979323846 / 180.0;
    NearestSnap best(aperture);
    for (double a : polarAngles(stepDegrees, extraDegrees)) {
        const glm::dvec3 ray = std::cos(a * kDegree) * u + std::sin(a * kDegree) * v;
        const double s = glm::dot(hit - base, ray);
        // Only the half-line ahead of base counts, and a cursor on base itself snaps to nothing.
        // Example: with u and v along x and y and a hit at (10,1) from base, angle 0 gives s = 10
        // and the foot (10,0), while 45 degrees gives about 7.78 and (5.5,5.5).
        if (s <= 1e-9) continue;
        const glm::dvec3 foot = base + s * ray;
        ScreenPoint p{};
        if (!worldToScreen(foot, p)) continue;
        const double d = pixelDistance(p, screen);
        if (best.nearer(d)) best.take(d, foot, kSnapKindPolar);
    }
    return best.result(world, kind);
}

std::vector<double> polarAngles(double stepDegrees, const std::vector<double>& extraDegrees)
{
    // The limits keep the loop below finite: a step of zero or less becomes 1, and one that is not
    // a number becomes 45.
    const double step = std::clamp(std::isfinite(stepDegrees) ? stepDegrees : 45.0, 1.0, 180.0);
    std::vector<double> angles;
    // Stopping just short of 360 keeps rounding in the repeated sum from adding a second copy of
    // angle 0. A step of 45 gives eight angles, 0 to 315.
    for (double a = 0; a < 359.999; a += step) angles.push_back(a);
    for (double a : extraDegrees)
        if (std::isfinite(a)) {
            angles.push_back(a);
            // An extra angle stands for a whole line, so 30 also gives 210; snapPolar looks only
            // forward along each angle.
            angles.push_back(a + 180.0);
        }
    return angles;
}

}  // namespace zelt
