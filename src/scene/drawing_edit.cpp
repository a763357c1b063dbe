// Removing entities, erasing points with what is drawn through them, merging points, vertex edits, splits.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

#include <glm/geometric.hpp>

#include "core/flat_key_table.h"
#include "scene/drawing.h"

namespace zelt::draw {

namespace {

// True when `count` more ids can be handed out without exhausting the counter.
bool idsAvailable(const Drawing& d, std::uint32_t count)
{
    // The subtraction stays on the limit side because nextId + count could wrap. With count 2,
    // nextId must be below 4294967293. A counter of 0 counts as exhausted.
    return d.nextId != 0 && d.nextId < std::numeric_limits<std::uint32_t>::max() - count;
}

bool holdsRepeat(const PointIds& ids)
{
    for (std::size_t i = 0; i < ids.size(); ++i)
        for (std::size_t j = i + 1; j < ids.size(); ++j)
            if (ids[i] == ids[j]) return true;
    return false;
}

// Collapses runs only: a a b a becomes a b a. The last and first ids are not compared, so a closed
// curve's seam is left to the caller.
void removeNeighbourRepeats(PointIds& ids)
{
    ids.erase(std::unique(ids.begin(), ids.end()), ids.end());
}

// Takes the list by value because sorting would destroy the caller's vertex order.
std::size_t distinctCount(PointIds ids)
{
    std::sort(ids.begin(), ids.end());
    return static_cast<std::size_t>(std::unique(ids.begin(), ids.end()) - ids.begin());
}

// These two kinds hold a vertex list of variable length and can carry kEntityClosed; the vertex
// edits accept nothing else.
bool isCurve(const Entity& e) { return e.k == KindSpline || e.k == KindPolyline; }

}  // namespace

void Drawing::removeEntities(const std::vector<std::uint32_t>& ids)
{
    if (ids.empty()) return;
    FlatKeyTable<> gone(ids.size());
    for (std::uint32_t id : ids) gone.insert(id);
    entities.erase(std::remove_if(entities.begin(), entities.end(),
                                  [&](const Entity& e) { return gone.contains(e.id); }),
                   entities.end());
    // dropUnusedPoints rebuilds the index only when it removes a point, so the shifted entity
    // positions have to be indexed here first.
    rebuildIndex();
    dropUnusedPoints();
}

// An entity goes as a whole if even one of its points is listed, so erasing one vertex of a long
// polyline erases the polyline. Listed points go even when flagged standalone; the other points of
// the erased entities go only if nothing else holds them.
void Drawing::eraseIds(const std::vector<std::uint32_t>& pointIds)
{
    if (pointIds.empty()) return;
    FlatKeyTable<> gone(pointIds.size());
    for (std::uint32_t id : pointIds) gone.insert(id);
    entities.erase(std::remove_if(entities.begin(), entities.end(),
                                  [&](const Entity& e) {
                                      return std::any_of(e.pts.begin(), e.pts.end(),
                                                         [&](std::uint32_t id) { return gone.contains(id); });
                                  }),
                   entities.end());
    points.erase(std::remove_if(points.begin(), points.end(),
                                [&](const DrawPoint& p) { return gone.contains(p.id); }),
                 points.end());
    rebuildIndex();
    dropUnusedPoints();
}

// Scans the whole entity store. Ids come back in store order, and an entity that uses the point
// twice is listed once.
std::vector<std::uint32_t> Drawing::entitiesUsingPoint(std::uint32_t pointId) const
{
    std::vector<std::uint32_t> ids;
    for (const Entity& e : entities)
        if (std::find(e.pts.begin(), e.pts.end(), pointId) != e.pts.end()) ids.push_back(e.id);
    return ids;
}

void Drawing::mergePoints(std::uint32_t keep, std::uint32_t drop)
{
    if (keep == drop || !findPoint(keep) || !findPoint(drop)) return;
    mergePointsInto({{drop, keep}});
    // mergePointsInto leaves behind the points of entities that collapsed, so they are swept here.
    dropUnusedPoints();
}

// The map goes from dropped id to kept id. Each id is looked up once and chains are not followed,
// so every value has to be a point that survives the merge. Pairs that name a missing point or map
// an id to itself are ignored.
void Drawing::mergePointsInto(const std::unordered_map<std::uint32_t, std::uint32_t>& keepOf)
{
    std::unordered_map<std::uint32_t, std::uint32_t> merges;
    for (const auto& [drop, keep] : keepOf)
        if (keep != drop && findPoint(keep) && findPoint(drop)) merges.emplace(drop, keep);
    if (merges.empty()) return;
    for (Entity& e : entities)
        for (std::uint32_t& id : e.pts)
            if (auto it = merges.find(id); it != merges.end()) id = it->second;
    entities.erase(std::remove_if(entities.begin(), entities.end(),
                                  [](Entity& e) {
                                      // For an open curve a b c d with d merged into a, the list
                                      // reads a b c a: three distinct ids, so the last is popped
                                      // and a b c is marked closed. For a b a there are only two,
                                      // so it becomes the open segment a b.
                                      if (isCurve(e)) {
                                          removeNeighbourRepeats(e.pts);
                                          if (e.pts.size() >= 2 && e.pts.back() == e.pts.front()) {
                                              // An open curve whose end met its start closes instead of
                                              // losing its last segment.
                                              const bool closes = distinctCount(e.pts) >= 3;
                                              e.pts.pop_back();
                                              if (closes) e.f |= kEntityClosed;
                                          }
                                          // A loop needs three vertices; one reduced to two lives
                                          // on as an open segment.
                                          if ((e.f & kEntityClosed) && e.pts.size() < 3) e.f &= ~kEntityClosed;
                                          return e.pts.size() < 2;
                                      }
                                      if (e.k == KindLeader) {
                                          // A leader keeps its note while two of its points remain.
                                          removeNeighbourRepeats(e.pts);
                                          return e.pts.size() < 2;
                                      }
                                      // The remaining kinds need each of their points to be
                                      // distinct, so a line whose two ends were merged is removed.
                                      return holdsRepeat(e.pts);
                                  }),
                   entities.end());
    // Must run before the dropped records are erased: findPoint needs both records and an index
    // that still matches the store. Without it a standalone point would lose that status by being
    // merged into an ordinary one.
    for (const auto& [drop, keep] : merges)
        if (findPoint(drop)->f & kPointStandalone) findPoint(keep)->f |= kPointStandalone;
    points.erase(std::remove_if(points.begin(), points.end(), [&](const DrawPoint& p) { return merges.count(p.id) != 0; }),
                 points.end());
    rebuildIndex();
}

// Puts the new vertex after the one at index: index 1 in a b c d gives a b X c d. Returns the new
// point's id, or 0 when refused.
std::uint32_t Drawing::insertVertex(std::uint32_t entityId, std::size_t index, const glm::dvec3& position)
{
    Entity* e = findEntity(entityId);
    if (!e || !isCurve(*e) || !isFinite(position)) return 0;
    const std::size_t n = e->pts.size();
    const bool closed = (e->f & kEntityClosed) != 0;
    // An open curve of 4 vertices accepts 0 to 2. A closed one also accepts 3, the segment from
    // the last vertex back to the first, and the new id is then appended.
    if (index >= n || (!closed && index + 1 >= n)) return 0;
    const std::uint32_t id = takeId();
    if (id == 0) return 0;
    DrawPoint p;
    p.id = id;
    p.p = position;
    if (const DrawPoint* at = findPoint(e->pts[index])) {
        p.rgba = at->rgba;
        std::memcpy(p.li, at->li, sizeof p.li);
        // Without the standalone flag the new point lasts only as long as something uses it,
        // whatever its neighbour was.
        p.f = static_cast<std::uint8_t>(at->f & ~kPointStandalone);
    }
    p.ob = openObject;
    addPointRecord(p);
    e = findEntity(entityId);
    e->pts.insert(e->pts.begin() + static_cast<std::ptrdiff_t>(index + 1), id);
    return id;
}

bool Drawing::removeVertex(std::uint32_t entityId, std::uint32_t pointId)
{
    Entity* e = findEntity(entityId);
    if (!e || !isCurve(*e)) return false;
    const bool closed = (e->f & kEntityClosed) != 0;
    // A closed curve keeps at least three vertices and an open one at least two.
    if (e->pts.size() <= (closed ? 3u : 2u)) return false;
    // Where a curve passes through the point more than once, only the first use is removed.
    auto it = std::find(e->pts.begin(), e->pts.end(), pointId);
    if (it == e->pts.end()) return false;
    // The edit is tried on a copy, so a refusal leaves the stored curve untouched.
    Entity changed = *e;
    changed.pts.erase(changed.pts.begin() + (it - e->pts.begin()));
    removeNeighbourRepeats(changed.pts);
    // Removing the vertex between two uses of one point (a, b, a) would leave no curve: refused.
    if (!isEntityValid(changed)) return false;
    e->pts = std::move(changed.pts);
    dropUnusedPoints();
    return true;
}

// The original line keeps its id and start point and now ends at the new point; a second line runs
// from there to the old end. Returns the new point's id, or 0 when refused.
std::uint32_t Drawing::splitLine(std::uint32_t entityId, double t, std::uint32_t* newLineId)
{
    const Entity* e = findEntity(entityId);
    // Written as a negated range so that a NaN t is refused too. The ends are excluded because
    // they would give a line of zero length.
    if (!e || e->k != KindLine || e->pts.size() != 2 || !(t > 0.0 && t < 1.0)) return 0;
    const DrawPoint* a = findPoint(e->pts[0]);
    const DrawPoint* b = findPoint(e->pts[1]);
    // One id for the point and one for the second line, checked together so the split cannot stop
    // halfway.
    if (!a || !b || !idsAvailable(*this, 2)) return 0;
    // Worked out before createPoint changes the store that a and b point into. From (0,0,0) to
    // (10,0,0), t = 0.25 gives (2.5,0,0).
    const glm::dvec3 at = a->p + (b->p - a->p) * t;
    Entity copy = *e;
    const std::uint32_t mid = createPoint(at, copy.li, copy.rgba.data(), kPointColourByLayer);
    if (mid == 0) return 0;
    const std::uint32_t oldEnd = copy.pts[1];
    findEntity(entityId)->pts[1] = mid;
    copy.id = takeId();
    copy.pts = {mid, oldEnd};
    addEntity(copy);
    if (newLineId) *newLineId = copy.id;
    return mid;
}

// Returns the id of the point at the cut, or 0 when refused. segmentIndex matters only for splines
// and polylines; the other kinds find the place from the position alone.
std::uint32_t Drawing::splitEntityAt(std::uint32_t entityId, const glm::dvec3& position, std::size_t segmentIndex)
{
    const Entity* found = findEntity(entityId);
    if (!found || !isFinite(position)) return 0;
    // A full copy, because the stores change below while the old points and attributes are still
    // being read.
    const Entity e = *found;
    std::vector<glm::dvec3> pos;
    for (std::uint32_t id : e.pts) {
        const DrawPoint* p = findPoint(id);
        if (!p) return 0;
        pos.push_back(p->p);
    }
    switch (e.k) {
    case KindLine: {
        if (pos.size() != 2) return 0;
        const glm::dvec3 ab = pos[1] - pos[0];
        const double len2 = glm::dot(ab, ab);
        // Projects the position onto the line: for (0,0,0) to (4,0,0) and position (1,3,0), t = 4
        // / 16 = 0.25. A zero-length line gets 0, which splitLine refuses, as it does projections
        // beyond the ends.
        const double t = len2 > 0.0 ? glm::dot(position - pos[0], ab) / len2 : 0.0;
        return splitLine(entityId, t);
    }
    case KindCircle:
    case KindCircle3P:
    case KindArc: {
        glm::dvec3 c, n;
        double r = 0.0;
        if (e.k == KindCircle) {
            if (pos.size() != 1 || !(e.r > 0.0)) return 0;
            c = pos[0];
            r = e.r;
            n = unitOrZ(e.n);
        } else if (pos.size() < 3 || !circleThroughThreePoints(pos[0], pos[1], pos[2], c, n, r)) {
            return 0;
        }
        // Drops the position onto the circle's plane, then pushes it out to the rim. With centre
        // at the origin, normal z and radius 2, (3,0,5) becomes (3,0,0) and then (2,0,0). A
        // position on the axis has no direction and is refused.
        const glm::dvec3 onPlane = position - glm::dot(position - c, n) * n;
        if (glm::length(onPlane - c) <= 1e-12) return 0;
        const glm::dvec3 d = glm::normalize(onPlane - c);
        const glm::dvec3 s = c + r * d;
        if (e.k == KindArc) {
            glm::dvec3 ac, x, y;
            double ar = 0.0, sweep = 0.0;
            if (!arcFromThreePoints(pos[0], pos[1], pos[2], ac, ar, x, y, sweep)) return 0;
            constexpr double kTwoPi = 6.283185307179586;
            double theta = std::atan2(glm::dot(s - ac, y), glm::dot(s - ac, x));
            // atan2 answers between -pi and pi, so the angle is moved to the sweep's side. On a
            // 270 degree sweep a point at 200 degrees reads as -160 and is turned back to 200.
            if (sweep > 0 && theta < 0) theta += kTwoPi;
            if (sweep < 0 && theta > 0) theta -= kTwoPi;
            // Only a point strictly inside the arc splits it; elsewhere the pieces would overlap.
            if (!(std::fabs(theta) > 1e-9 && std::fabs(theta) < std::fabs(sweep) - 1e-9)) return 0;
            // Three points and the second arc.
            if (!idsAvailable(*this, 4)) return 0;
            auto on = [&](double a) { return ac + ar * (std::cos(a) * x + std::sin(a) * y); };
            const std::uint32_t sId = createPoint(s, e.li, e.rgba.data(), kPointColourByLayer);
            // Each piece needs its own middle point. With theta at 200 degrees of a 270 degree
            // sweep, they lie at 100 and 235.
            const std::uint32_t m1 = createPoint(on(theta / 2), e.li, e.rgba.data(), kPointColourByLayer);
            const std::uint32_t m2 = createPoint(on((theta + sweep) / 2), e.li, e.rgba.data(), kPointColourByLayer);
            findEntity(entityId)->pts = {e.pts[0], m1, sId};
            Entity second = e;
            second.id = takeId();
            second.pts = {sId, m2, e.pts[2]};
            addEntity(second);
            // The old middle point belongs to neither piece and goes here unless something else
            // holds it.
            dropUnusedPoints();
            return sId;
        }
        // Four points and two arcs.
        if (!idsAvailable(*this, 6)) return 0;
        // A radius at right angles to d within the plane, so the two half circles pass through c +
        // side and c - side.
        const glm::dvec3 side = r * glm::cross(n, d);
        const std::uint32_t sId = createPoint(s, e.li, e.rgba.data(), kPointColourByLayer);
        const std::uint32_t opposite = createPoint(2.0 * c - s, e.li, e.rgba.data(), kPointColourByLayer);
        const std::uint32_t m1 = createPoint(c + side, e.li, e.rgba.data(), kPointColourByLayer);
        const std::uint32_t m2 = createPoint(c - side, e.li, e.rgba.data(), kPointColourByLayer);
        Entity arc = e;
        arc.k = KindArc;
        arc.r = 0.0;
        arc.id = takeId();
        arc.pts = {sId, m1, opposite};
        addEntity(arc);
        arc.id = takeId();
        arc.pts = {opposite, m2, sId};
        addEntity(arc);
        // Comes after both arcs are stored: the sweep inside would otherwise find the new points
        // unused.
        removeEntities({entityId});
        return sId;
    }
    case KindSpline:
    case KindPolyline: {
        const std::size_t n = e.pts.size();
        const bool closed = (e.f & kEntityClosed) != 0;
        // A closed curve has n segments, the last one returning to vertex 0; an open one has n -
        // 1.
        if (n < 2 || segmentIndex >= (closed ? n : n - 1)) return 0;
        const std::size_t s = segmentIndex;
        const std::size_t next = (s + 1) % n;
        std::uint32_t split = 0;
        // A cut within 1e-6 of a segment end reuses that vertex instead of stacking a new point on
        // it.
        if (glm::length(position - pos[s]) <= 1e-6) split = e.pts[s];
        else if (glm::length(position - pos[next]) <= 1e-6) split = e.pts[next];
        if (closed) {
            if (!idsAvailable(*this, 2)) return 0;
            if (split == 0) split = createPoint(position, e.li, e.rgba.data(), kPointColourByLayer);
            // Once round the loop by position, starting after the split point: a curve that passes through
            // the same point twice keeps all of its vertices.
            std::vector<std::uint32_t> list{split};
            // Closed a b c d cut on segment 1: a new X gives X c d a b, a cut at b gives b c d a,
            // and a cut at c gives c d a b. The end copy is then appended to each.
            const std::size_t from = split == e.pts[s] ? s + 1 : s + 1 + (split == e.pts[next] ? 1 : 0);
            const std::size_t others = split == e.pts[s] || split == e.pts[next] ? n - 1 : n;
            for (std::size_t k = 0; k < others; ++k) list.push_back(e.pts[(from + k) % n]);
            const DrawPoint* sp = findPoint(split);
            // The opened loop ends in a second record at the same position with its own id, so its
            // two ends are separate points. The curve stays one entity under its old id.
            DrawPoint end = *sp;
            end.id = takeId();
            end.f = static_cast<std::uint8_t>(end.f & ~kPointStandalone);
            end.nm[0] = '\0';
            end.ky = 0;
            end.ob = openObject;
            addPointRecord(end);
            list.push_back(end.id);
            Entity* target = findEntity(entityId);
            target->pts = std::move(list);
            target->f &= ~kEntityClosed;
            return split;
        }
        // Open: decide the pieces before anything changes.
        const bool fresh = split == 0;
        std::vector<std::uint32_t> first(e.pts.begin(), e.pts.begin() + static_cast<std::ptrdiff_t>(s + 1));
        std::vector<std::uint32_t> second;
        auto build = [&](std::uint32_t splitId) {
            // Open a b c d cut on segment 1: a new X gives a b X and X c d, a cut at c gives a b c
            // and c d. The two tests keep a reused vertex from appearing twice in a row.
            if (first.back() != splitId) first.push_back(splitId);
            second.push_back(splitId);
            for (std::size_t k = s + 1; k < n; ++k)
                if (!(k == s + 1 && e.pts[k] == splitId)) second.push_back(e.pts[k]);
        };
        // For a new point the pieces are first built with the largest id, which takeId never hands
        // out, so a refusal below happens before any point is created.
        build(fresh ? 0xFFFFFFFFu : split);
        // A cut at the first or last vertex leaves a piece with one point and is refused.
        if (first.size() < 2 || second.size() < 2 || !idsAvailable(*this, 2)) return 0;
        if (fresh) {
            split = createPoint(position, e.li, e.rgba.data(), kPointColourByLayer);
            std::replace(first.begin(), first.end(), 0xFFFFFFFFu, split);
            std::replace(second.begin(), second.end(), 0xFFFFFFFFu, split);
        }
        findEntity(entityId)->pts = first;
        Entity copy = e;
        copy.id = takeId();
        copy.pts = second;
        addEntity(copy);
        return split;
    }
    default: return 0;
    }
}

}  // namespace zelt::draw
