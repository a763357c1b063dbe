/*
 * Pulls the right controller's tip onto nearby geometry and then constrains it to a plane, an axis
 * or an angle step. snapRightTip drives this: drawing, guides and point cloud compete in that
 * order through the shared VrSnapState, whose snapBest shrinks as drawing targets are accepted.
 * The winner may be dropped if it sits on a point already placed, or replaced by the start of the
 * chain. Work plane and ortho locks then act on that result, which is written back to tipWorld.
 * Geometry is compared as floats relative to cloudOrigin.
 */
#include "vr/snapping.h"

#include "cad/cad_curve_queries.h"
#include "cloud/loaded_octree.h"
#include "scene/vr_shared.h"
#include "vr/plane_moments.h"
#include "vr/poses.h"
#include "vr/session_record.h"

#include <algorithm>
#include <cmath>
#include <unordered_set>

namespace zelt {
namespace {

constexpr float kStep = 0.2617994f;  // 15 degrees

// Subtracts in double before narrowing. A float near 500000 has steps of about 0.03, so converting
// first would lose fine detail.
glm::vec3 local(const glm::dvec3& world, const glm::dvec3& origin) { return glm::vec3(world - origin); }

glm::vec3 nearestOnSegment(const glm::vec3& a, const glm::vec3& b, const glm::vec3& p)
{
    const glm::vec3 d = b - a;
    const float len2 = glm::dot(d, d);
    // A segment with almost no length counts as its first point, which avoids dividing by zero;
    // the clamp keeps the foot between the ends.
    const float t = len2 <= 1e-9f ? 0.0f : std::clamp(glm::dot(p - a, d) / len2, 0.0f, 1.0f);
    return a + d * t;
}

// Takes p as the target when strictly nearer than the best so far, as a point that is not a vertex.
void takeNearer(VrSnapState& snap, const glm::vec3& p)
{
    const float d = glm::length(p - snap.tip);
    if (d < snap.snapBest) {
        snap.snapBest = d;
        snap.snapPoint = p;
        snap.snapped = true;
        snap.snapVertex = false;
    }
}

bool straightKind(std::uint8_t kind) { return kind == draw::KindLine || kind == draw::KindPolyline; }

glm::vec3 normalised(const glm::vec3& v) { return v / glm::length(v); }

// Tries the drawing's own targets: mode bit 1 is points and centres, 2 the nearest place on an
// edge, 4 the middle of a straight edge. Holds stateMutex throughout, since lines, ids and drawing
// have to agree with each other.
void snapToDrawing(VrSession& s, std::int32_t mode)
{
    VrShared& shared = *s.shared;
    VrSnapState& snap = s.snap;
    std::lock_guard lock(shared.stateMutex);
    const std::size_t lineCount = shared.lines.size();
    // Line i belongs to entity lineEntityIds[i] only while both lists have the same length.
    // Otherwise no entity is looked up and the bare line ends serve as vertices.
    const bool inStep = shared.lineEntityIds.size() == lineCount;
    std::vector<std::uint8_t> excluded(lineCount, 0);
    std::unordered_set<std::uint32_t> skippedEntities;
    // Lines being dragged must not attract their own moving end. Their whole entity is skipped
    // too, because its points would otherwise come back as vertex targets below.
    for (const VrLineEnd& e : snap.dragEnds)
        if (e.line >= 0 && std::size_t(e.line) < lineCount) {
            excluded[std::size_t(e.line)] = 1;
            if (inStep) skippedEntities.insert(shared.lineEntityIds[std::size_t(e.line)]);
        }
    auto entityOf = [&](std::size_t i) -> const draw::Entity* {
        return inStep ? shared.drawing.findEntity(shared.lineEntityIds[i]) : nullptr;
    };
    for (std::size_t i = 0; i < lineCount; ++i) {
        if (excluded[i]) continue;
        const glm::vec3 a = local(shared.lines[i].a, s.cloudOrigin), b = local(shared.lines[i].b, s.cloudOrigin);
        if ((mode & 1) && !inStep) {
            snapCandidate(snap, a);
            snapCandidate(snap, b);
        }
        if (mode & 4) {
            const draw::Entity* e = entityOf(i);
            // Curves are stored here as chords, and the middle of a chord means nothing to the
            // user, so known curved entities are left out. A line without a known entity is
            // treated as straight.
            if (!e || straightKind(e->k)) takeNearer(snap, (a + b) * 0.5f);
        }
    }
    if ((mode & 1) && inStep) {
        const draw::Drawing& d = shared.drawing;
        for (const draw::Entity& e : d.entities) {
            if (skippedEntities.count(e.id)) continue;
            // Points come from the entities rather than from the line ends, so the joints between
            // the chords of a curve do not act as vertices.
            for (std::uint32_t id : e.pts)
                if (const draw::DrawPoint* p = d.findPoint(id)) snapCandidate(snap, local(p->p, s.cloudOrigin));
            glm::dvec3 centre;
            if ((e.k == draw::KindCircle || e.k == draw::KindCircle3P || e.k == draw::KindArc) &&
                d.entityCentre(e, centre))
                snapCandidate(snap, local(centre, s.cloudOrigin));
        }
        // Standalone points are tested separately, as they need not be listed by an entity.
        for (const draw::DrawPoint& p : d.points)
            if (p.f & draw::kPointStandalone) snapCandidate(snap, local(p.p, s.cloudOrigin));
    }
    if (mode & 2) {
        std::int64_t won = -1;
        for (std::size_t i = 0; i < lineCount; ++i) {
            if (excluded[i]) continue;
            const glm::vec3 a = local(shared.lines[i].a, s.cloudOrigin), b = local(shared.lines[i].b, s.cloudOrigin);
            // takeNearer reports nothing, so a drop in snapBest shows that this line took the
            // target.
            const float before = snap.snapBest;
            takeNearer(snap, nearestOnSegment(a, b, snap.tip));
            if (snap.snapBest < before) won = std::int64_t(i);
        }
        // The foot on a chord lies slightly off a real curve, so it is replaced by the exact
        // nearest point, asked for in world coordinates. snapBest keeps the chord's distance.
        if (won >= 0 && !snap.snapVertex) {
            const draw::Entity* e = entityOf(std::size_t(won));
            glm::dvec3 exact;
            if (e && !straightKind(e->k) &&
                draw::nearestOnEntity(shared.drawing, *e, glm::dvec3(snap.snapPoint) + s.cloudOrigin, exact))
                snap.snapPoint = local(exact, s.cloudOrigin);
        }
    }
}

void snapToGuides(VrSession& s, float r)
{
    VrShared& shared = *s.shared;
    VrSnapState& snap = s.snap;
    // Measured afresh from snapPoint, because the curve correction in snapToDrawing moves the
    // point without updating snapBest. Without a target so far, a guide must lie within r.
    float limit = snap.snapped ? glm::length(snap.tip - snap.snapPoint) : r;
    std::lock_guard lock(shared.guideMutex);
    for (const GuideRecord& g : shared.guides) {
        const glm::vec3 p = nearestOnSegment(local(g.a, s.cloudOrigin), local(g.b, s.cloudOrigin), snap.tip);
        const float d = glm::length(p - snap.tip);
        if (d < limit) {
            limit = d;
            snap.snapPoint = p;
            snap.snapped = true;
            snap.snapVertex = false;
        }
    }
}

// Prefers a smooth surface over single points: with at least six neighbours and a usable plane
// fit, the tip drops straight onto that plane. Otherwise it takes the nearest cloud point within
// r. For r = 0.05 the neighbours are gathered within 0.075, and at most 96 are requested.
void snapToCloud(VrSession& s, float r)
{
    VrSnapState& snap = s.snap;
    std::vector<glm::vec3> near;
    gridPointsInRadius(s.pointGrid, snap.tip, 1.5f * r, near, 96);
    glm::vec3 centroid, normal;
    if (near.size() >= 6 && fitPlane(near, centroid, normal)) {
        snap.snapPoint = snap.tip - normal * glm::dot(snap.tip - centroid, normal);
        snap.snapped = true;
        return;
    }
    glm::vec3 nearest;
    if (nearestGridPoint(s.pointGrid, snap.tip, r, nearest)) {
        snap.snapPoint = nearest;
        snap.snapped = true;
    }
}

}  // namespace

// Counterpart of takeNearer for real vertices. The snapVertex flag it sets makes snapRightTip skip
// the guides, so a nearby guide cannot pull the tip off a corner.
void snapCandidate(VrSnapState& snap, const glm::vec3& p)
{
    const float d = glm::length(p - snap.tip);
    // Strictly nearer, so on equal distances the earlier candidate stays, and snapBest starting at
    // r makes r an exclusive limit.
    if (d < snap.snapBest) {
        snap.snapBest = d;
        snap.snapPoint = p;
        snap.snapped = true;
        snap.snapVertex = true;
    }
}

std::size_t gridPointsInRadius(const VrPointGrid& grid, const glm::vec3& centre, float r, std::vector<glm::vec3>& out,
                               std::size_t maxCount)
{
    // Cleared before the early return, so an empty grid or a missing cloud leaves no old points
    // behind.
    out.clear();
    if (grid.cells.empty() || !grid.cloud) return 0;
    std::vector<std::uint32_t> indices;
    gridIndicesInRadius(grid, centre, r, indices, maxCount);
    out.reserve(indices.size());
    for (std::uint32_t i : indices) {
        const OctPoint& p = grid.cloud->points[i];
        out.emplace_back(p.x, p.y, p.z);
    }
    return out.size();
}

bool nearestGridPoint(const VrPointGrid& grid, const glm::vec3& centre, float r, glm::vec3& out)
{
    if (grid.cells.empty() || !grid.cloud) return false;
    std::vector<std::uint32_t> indices;
    // No limit on the count here, since a cut-off list might leave out the nearest point.
    gridIndicesInRadius(grid, centre, r, indices, ~std::size_t(0));
    // Squared distances are compared, which saves a square root per point. A point at exactly r
    // does not count, and out stays untouched when nothing is found.
    float best = r * r;
    bool found = false;
    for (std::uint32_t i : indices) {
        const OctPoint& p = grid.cloud->points[i];
        const glm::vec3 q(p.x, p.y, p.z);
        const glm::vec3 d = q - centre;
        const float d2 = glm::dot(d, d);
        if (d2 < best) {
            best = d2;
            out = q;
            found = true;
        }
    }
    return found;
}

bool fitPlane(const std::vector<glm::vec3>& points, glm::vec3& centroid, glm::vec3& normal)
{
    if (points.size() <= 2) return false;
    const PlaneMoments m = planeMoments(points);
    const glm::dvec3 sum = blendedPlaneNormal(m);
    const double len = glm::length(sum);
    // Written as a negated comparison so that a NaN length is rejected as well. Both outputs are
    // written only on success.
    if (!(len >= 1e-12)) return false;
    centroid = glm::vec3(m.mean);
    normal = glm::vec3(sum / len);
    return true;
}

namespace {

// Builds two perpendicular axes inside the plane of the unit normal n. Z is the helper unless n
// leans close to it, where the cross product would shrink towards zero; then X is used. For n =
// (0,0,1) this gives e1 = (0,-1,0) and e2 = (1,0,0).
void planeAxes(const glm::vec3& n, glm::vec3& e1, glm::vec3& e2)
{
    e1 = std::fabs(n.z) < 0.9f ? normalised(glm::cross(glm::vec3(0, 0, 1), n))
                               : normalised(glm::cross(glm::vec3(1, 0, 0), n));
    e2 = glm::cross(n, e1);
}

float roundToStep(float a) { return std::round(a / kStep) * kStep; }

}  // namespace

// Keeps only the part of the movement along its dominant axis, taken from the world or from the
// work plane and its normal. A movement of (1,3,-2) in world axes picks index 1 and ends at last +
// (0,3,0).
glm::vec3 orthoWorldLock(const std::optional<VrLockPlane>& plane, const glm::vec3& last, const glm::vec3& tip,
                         int& axisIndex)
{
    glm::vec3 e[3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
    if (plane) {
        planeAxes(plane->normal, e[0], e[1]);
        e[2] = plane->normal;
    }
    const glm::vec3 d = tip - last;
    const float c0 = std::fabs(glm::dot(d, e[0])), c1 = std::fabs(glm::dot(d, e[1])), c2 = std::fabs(glm::dot(d, e[2]));
    // Ties go to the lower index, so a tip that has not moved reports axis 0.
    axisIndex = (c2 > c0 && c2 > c1) ? 2 : (c1 > c0 ? 1 : 0);
    const glm::vec3& axis = e[axisIndex];
    return last + axis * glm::dot(d, axis);
}

// Turns the movement from last to the nearest permitted direction without changing its length.
// First a frame u, v is chosen from the references, the plane or the world axes; then the angle
// within that frame and the elevation out of it are rounded. References must be unit vectors.
glm::vec3 orthoLocalLock(const std::optional<VrLockPlane>& plane, const glm::vec3& last, const glm::vec3& tip,
                         const std::vector<glm::vec3>& references, glm::vec3& u, glm::vec3& v, float& angle,
                         float& span)
{
    const glm::vec3 d = tip - last;
    bool twoReferences = false;
    if (references.size() >= 2) {
        const glm::vec3& e1 = references[0];
        // Takes the part of the second reference that is perpendicular to the first, so u and v
        // form a right-angled frame spanning both lines.
        const glm::vec3 rest = references[1] - e1 * glm::dot(references[1], e1);
        u = e1;
        if (glm::length(rest) > 1e-4f) {
            v = normalised(rest);
            twoReferences = true;
        } else {
            v = std::fabs(e1.y) < 0.9f ? normalised(glm::cross(glm::vec3(0, 1, 0), e1))
                                       : normalised(glm::cross(glm::vec3(1, 0, 0), e1));
        }
    } else if (references.size() == 1) {
        const glm::vec3& e = references[0];
        u = e;
        if (plane) {
            const glm::vec3& n = plane->normal;
            // The reference is flattened into the work plane, so the angle is measured within that
            // plane and starts at the line's direction.
            const glm::vec3 inPlane = e - n * glm::dot(e, n);
            if (glm::length(inPlane) > 1e-4f) u = normalised(inPlane);
            v = glm::cross(n, u);
        } else {
            // Without a plane, the frame is spanned by the reference and the movement itself. The
            // elevation is then zero and the angle is the true one between the two. A movement
            // along the reference gives no second direction, so a fixed helper axis supplies it.
            const glm::vec3 across = d - e * glm::dot(d, e);
            if (glm::length(across) > 1e-4f)
                v = normalised(across);
            else
                v = std::fabs(e.y) < 0.9f ? normalised(glm::cross(glm::vec3(0, 1, 0), e))
                                          : normalised(glm::cross(glm::vec3(1, 0, 0), e));
        }
    } else if (plane) {
        planeAxes(plane->normal, u, v);
    } else {
        u = {1, 0, 0};
        v = {0, 0, 1};
    }
    const float x = glm::dot(d, u), y = glm::dot(d, v);
    const float a = std::atan2(y, x);
    angle = roundToStep(a);
    // Two lines replace the 15 degree steps with eight directions: along each line, at right
    // angles to each, and the opposites. With the second line at 60 degrees, a movement at 70 goes
    // to 60, where rounding would give 75.
    if (twoReferences) {
        const glm::vec3& e2 = references[1];
        const float b = std::atan2(glm::dot(e2, v), glm::dot(e2, u));
        const float half = 1.5707963f, pi = 3.14159265f;
        const float candidates[8] = {0, half, b, b + half, pi, half + pi, b + pi, b + half + pi};
        float best = 1e30f;
        for (float c : candidates) {
            // The remainder gives the shortest difference around the circle: -170 against 180
            // degrees counts as 10, not 350.
            const float off = std::fabs(std::remainder(a - c, 2.0f * pi));
            if (off < best) best = off, angle = c;
        }
    }
    const float m = std::sqrt(x * x + y * y);
    const glm::vec3 w = normalised(glm::cross(u, v));
    const float h = glm::dot(d, w);
    const float elevation = roundToStep(std::atan2(h, m));
    // The full length is kept, so the point swings around last instead of being projected. With x
    // = 3, y = 1, h = 0 the angle of 18.4 degrees becomes 15, and the result lies about 3.05 along
    // u and 0.82 along v.
    const float length = std::sqrt(m * m + h * h);
    span = m;
    return last + length * (std::cos(elevation) * (std::cos(angle) * u + std::sin(angle) * v) +
                            std::sin(elevation) * w);
}

void addReferenceDirection(std::vector<glm::vec3>& directions, const glm::vec3& offer)
{
    if (glm::length(offer) < 1e-5f) return;
    const glm::vec3 n = normalised(offer);
    // A direction within about 11 degrees of one already kept adds nothing new. The absolute value
    // makes opposite directions count as the same.
    for (const glm::vec3& kept : directions)
        if (std::fabs(glm::dot(kept, n)) > 0.98f) return;
    directions.push_back(n);
}

// Collects at most two distinct directions of lines ending within radius of point, each leading
// away from that end. Earlier lines win. It takes stateMutex itself; snapRightTip calls it after
// snapToDrawing has released that lock.
std::vector<glm::vec3> nearbyLineDirections(VrShared& shared, const glm::dvec3& cloudOrigin, const glm::vec3& point,
                                            float radius, const std::vector<VrLineEnd>* excluded)
{
    std::vector<glm::vec3> out;
    // Only the listed end is ignored, so a line can still serve as a reference through its other
    // end.
    auto isExcluded = [&](std::size_t line, std::uint8_t end) {
        if (!excluded) return false;
        for (const VrLineEnd& e : *excluded)
            if (e.line == std::int32_t(line) && e.end == end) return true;
        return false;
    };
    std::lock_guard lock(shared.stateMutex);
    for (std::size_t i = 0; i < shared.lines.size() && out.size() < 2; ++i) {
        const glm::vec3 a = local(shared.lines[i].a, cloudOrigin), b = local(shared.lines[i].b, cloudOrigin);
        if (glm::length(a - point) <= radius && !isExcluded(i, 0))
            addReferenceDirection(out, b - a);
        else if (glm::length(b - point) <= radius && !isExcluded(i, 1))
            addReferenceDirection(out, a - b);
    }
    return out;
}

// Switches snapping off and back on with the same bits: mode 5 is remembered and becomes 0, and
// the next call restores 5. If nothing was remembered, mode 1 is used.
void toggleSnapRemembered(VrSession& s)
{
    VrShared& shared = *s.shared;
    const std::int32_t mode = shared.snapMode.load();
    if (mode != 0) {
        s.snap.rememberedSnapMode = mode;
        shared.snapMode.store(0);
    } else {
        shared.snapMode.store(s.snap.rememberedSnapMode != 0 ? s.snap.rememberedSnapMode : 1);
    }
    s.snap.snapToggledAt = s.now;
}

// An unknown point id gives false. No lock is taken here, although snapToDrawing reads the same
// drawing under stateMutex.
bool pointInObject(const VrShared& shared, std::uint32_t pointId, std::uint32_t objectId)
{
    const draw::DrawPoint* p = shared.drawing.findPoint(pointId);
    return p && p->ob == objectId;
}

bool linesShareEnd(const VrShared& shared, const glm::dvec3& cloudOrigin, std::size_t i, std::size_t j,
                   float tolerance)
{
    if (i >= shared.lines.size() || j >= shared.lines.size()) return false;
    const glm::vec3 ends[4] = {local(shared.lines[i].a, cloudOrigin), local(shared.lines[i].b, cloudOrigin),
                               local(shared.lines[j].a, cloudOrigin), local(shared.lines[j].b, cloudOrigin)};
    // Compares both ends of line i with both ends of line j, so the direction in which either was
    // drawn does not matter.
    for (int p = 0; p < 2; ++p)
        for (int q = 2; q < 4; ++q)
            if (glm::length(ends[p] - ends[q]) < tolerance) return true;
    return false;
}

// Rounds a position to the nearest node of a grid with half the cell spacing and packs both
// indices into one number. With cell size 2 and origin 0, (3.2, 1.4) gives indices 3 and 1 and the
// key 3000010. Keys stay distinct while the y indices span less than 1000003; cellSize must not be
// zero.
std::int64_t halfCellKey(double cellSize, double originX, double originY, double x, double y)
{
    const double half = cellSize * 0.5;
    return std::llround((x - originX) / half) * 1000003LL + std::llround((y - originY) / half);
}

// Reads the raw tip from tipWorld[1] and overwrites it with the constrained one, so the tracked
// position has to be set anew before each call. The order matters: choose a target, reject or
// close the chain, then apply the locks.
void snapRightTip(VrSession& s)
{
    VrShared& shared = *s.shared;
    VrSnapState& snap = s.snap;
    // Reset before the validity check, so a lost controller leaves no old snap or angle display
    // showing.
    snap.snapped = false;
    snap.orthoAxisShown = -1;
    snap.angleLockShown = false;
    snap.angleLockDegrees = snap.angleLockSpan = 0;
    snap.angleLockU = {1, 0, 0};
    snap.angleLockV = {0, 0, 1};
    if (!s.handValid[1]) return;

    // The reach grows as frameScale shrinks: 0.05 at scale 1, 0.1 at scale 0.5. The lower bound
    // prevents a division by zero.
    const float r = 0.05f / std::max(1e-5f, s.frameScale);
    snap.tip = s.tipWorld[1];
    snap.snapBest = r;
    snap.snapPoint = snap.tip;
    snap.snapVertex = false;
    const std::int32_t mode = shared.snapMode.load();
    if (mode & 7) snapToDrawing(s, mode);
    // Guides take part in any non-zero mode but never displace a vertex. The cloud comes last and
    // only when nothing else was hit.
    if (mode != 0 && !snap.snapVertex) snapToGuides(s, r);
    if ((mode & 8) && !snap.snapped) snapToCloud(s, r);
    // A target within r of a placed point would create a near-duplicate, so the tip goes back to
    // its raw position.
    if (snap.snapped)
        for (const glm::vec3& p : snap.placedPoints)
            if (glm::length(snap.snapPoint - p) < r) {
                snap.snapped = false;
                snap.snapPoint = snap.tip;
                break;
            }
    // Closing the chain comes after that rejection, because the start may itself be a placed
    // point. With r = 0.05, the last point must be over 0.075 from the start and the tip within
    // 0.06 of it, so a chain that has barely begun does not close.
    if (mode != 0 && snap.continuousMode && snap.chainStartSet && !snap.placedPoints.empty() &&
        glm::length(snap.placedPoints.back() - snap.chainStart) > 1.5f * r &&
        glm::length(snap.tip - snap.chainStart) < 1.2f * r) {
        snap.snapPoint = snap.chainStart;
        snap.snapped = true;
    }
    glm::vec3 tip = snap.snapped ? snap.snapPoint : snap.tip;

    const VrWorkPlaneState& w = s.plane;
    std::optional<VrLockPlane> plane;
    if (w.workPlaneActive) plane = VrLockPlane{w.workPlaneOrigin, w.workPlaneNormal};
    const std::int32_t ortho = shared.orthoMode.load();
    const bool placed = !snap.placedPoints.empty();
    const bool normalLock = ortho == 2 && placed && snap.orthoNormalLock && plane;
    // Drops the tip onto the work plane. This is skipped when locked to the normal, where it would
    // remove the very movement that is wanted.
    if ((mode & 16) && plane && !normalLock) tip -= plane->normal * glm::dot(tip - plane->origin, plane->normal);
    if (ortho == 2 && placed) {
        const glm::vec3 last = snap.placedPoints.back();
        if (normalLock) {
            tip = last + plane->normal * glm::dot(tip - last, plane->normal);
            snap.orthoAxisShown = 2;
        } else {
            tip = orthoWorldLock(plane, last, tip, snap.orthoAxisShown);
        }
    } else if (ortho == 1 && placed) {
        const glm::vec3 last = snap.placedPoints.back();
        std::vector<glm::vec3> refs =
            nearbyLineDirections(shared, s.cloudOrigin, last, r / 2, snap.dragEnds.empty() ? nullptr : &snap.dragEnds);
        // The previous segment becomes the first reference, so angles are measured from it. One
        // nearby line is kept as the second if it is not nearly parallel; without a usable segment
        // the nearby lines serve alone.
        if (snap.placedPoints.size() >= 2) {
            const glm::vec3 segment = last - snap.placedPoints[snap.placedPoints.size() - 2];
            if (glm::length(segment) > 1e-5f) {
                const glm::vec3 dir = normalised(segment);
                std::vector<glm::vec3> next{dir};
                for (const glm::vec3& e : refs)
                    if (std::fabs(glm::dot(e, dir)) <= 0.98f) {
                        next.push_back(e);
                        break;
                    }
                refs = std::move(next);
            }
        }
        float angle = 0;
        tip = orthoLocalLock(plane, last, tip, refs, snap.angleLockU, snap.angleLockV, angle, snap.angleLockSpan);
        snap.angleLockShown = true;
        snap.angleLockOrigin = last;
        snap.angleLockDegrees = angle * 57.29578f;
        if (snap.angleLockDegrees < 0) snap.angleLockDegrees += 360.0f;
    }
    s.tipWorld[1] = tip;
    // Pulses only on the change from free to snapped, so holding a snap does not keep vibrating.
    if (snap.snapped && !snap.prevSnapped) vrHapticPulse(s, 1, 0.35f, 0.02f);
    snap.prevSnapped = snap.snapped;
}

}  // namespace zelt
