#include "scene/drawing_put_back.h"

#include <algorithm>
#include <cstring>
#include <tuple>
#include <unordered_map>
#include <unordered_set>

namespace zelt::draw {

// Field by field, every field of the record (a field added to a record belongs here too).
bool sameRecord(const DrawPoint& a, const DrawPoint& b)
{
    return std::tie(a.id, a.p, a.rgba, a.f, a.ob, a.lc, a.ky) == std::tie(b.id, b.p, b.rgba, b.f, b.ob, b.lc, b.ky) &&
           std::memcmp(a.li, b.li, sizeof a.li) == 0 && std::memcmp(a.nm, b.nm, sizeof a.nm) == 0 &&
           std::memcmp(a.cd, b.cd, sizeof a.cd) == 0;
}
bool sameRecord(const Entity& a, const Entity& b)
{
    return std::tie(a.id, a.k, a.f, a.pts, a.r, a.n, a.rgba, a.ob, a.ds, a.dl, a.ky, a.fl, a.hp, a.hs, a.ha, a.ra, a.a0,
                    a.a1, a.tx, a.th, a.ta, a.jt, a.bw) ==
               std::tie(b.id, b.k, b.f, b.pts, b.r, b.n, b.rgba, b.ob, b.ds, b.dl, b.ky, b.fl, b.hp, b.hs, b.ha, b.ra,
                        b.a0, b.a1, b.tx, b.th, b.ta, b.jt, b.bw) &&
           std::memcmp(a.li, b.li, sizeof a.li) == 0;
}
bool sameRecord(const Object& a, const Object& b)
{
    if (std::tie(a.id, a.pv, a.rt, a.sc, a.rgba, a.f, a.pa, a.df, a.ky) !=
            std::tie(b.id, b.pv, b.rt, b.sc, b.rgba, b.f, b.pa, b.df, b.ky) ||
        std::memcmp(a.nm, b.nm, sizeof a.nm) != 0 || std::memcmp(a.li, b.li, sizeof a.li) != 0 ||
        a.at.size() != b.at.size())
        return false;
    for (std::size_t i = 0; i < a.at.size(); ++i)
        if (a.at[i].k != b.at[i].k || a.at[i].v != b.at[i].v) return false;
    return true;
}

bool sameRecord(const Def& a, const Def& b)
{
    return std::tie(a.id, a.sg, a.nk) == std::tie(b.id, b.sg, b.nk) && std::memcmp(a.nm, b.nm, sizeof a.nm) == 0;
}

namespace {

template <class Record, class Find>
void appendChanged(const std::vector<Record>& before, const std::vector<Record>& after, Find findIn,
                   std::vector<std::uint32_t>& ids)
{
    for (const Record& r : after) {
        const Record* old = findIn(true, r.id);
        if (!old || !sameRecord(*old, r)) ids.push_back(r.id);
    }
    for (const Record& r : before)
        if (!findIn(false, r.id)) ids.push_back(r.id);
}

// `current` with the named records as in `before`; `keep` may veto removing a record `before` lacks. A record
// that comes back takes its old place: after the nearest record before it (in `before`) that is there.
template <class Record, class FindBefore, class Keep>
std::vector<Record> putBack(const std::vector<Record>& current, const std::vector<Record>& before,
                            const std::unordered_set<std::uint32_t>& named, FindBefore findBefore, Keep keep)
{
    std::vector<Record> kept;
    kept.reserve(current.size());
    std::unordered_set<std::uint32_t> present, there;
    for (const Record& r : current) {
        present.insert(r.id);
        if (!named.count(r.id)) {
            kept.push_back(r);
        } else if (const Record* old = findBefore(r.id)) {
            kept.push_back(*old);
        } else if (keep(r)) {
            kept.push_back(r);
        } else {
            continue;
        }
        there.insert(r.id);
    }
    // The records that come back, grouped under the record they follow (0: the front).
    std::unordered_map<std::uint32_t, std::vector<const Record*>> following;
    std::uint32_t anchor = 0;
    std::size_t returning = 0;
    for (const Record& r : before) {
        if (named.count(r.id) && !present.count(r.id)) {
            following[anchor].push_back(&r);
            ++returning;
        } else if (!there.count(r.id)) {
            continue;
        }
        anchor = r.id;
    }
    if (returning == 0) return kept;
    std::vector<Record> out;
    out.reserve(kept.size() + returning);
    const auto emitFollowing = [&](auto& self, std::uint32_t id) -> void {
        const auto it = following.find(id);
        if (it == following.end()) return;
        for (const Record* r : it->second) {
            out.push_back(*r);
            self(self, r->id);
        }
    };
    emitFollowing(emitFollowing, 0);
    for (const Record& r : kept) {
        out.push_back(r);
        emitFollowing(emitFollowing, r.id);
    }
    return out;
}

// `mine` made equal to `theirs`: the records between the longest equal front and back are replaced.
template <class Record>
void assignDiffering(std::vector<Record>& mine, const std::vector<Record>& theirs)
{
    const std::size_t n = mine.size(), m = theirs.size();
    std::size_t front = 0;
    while (front < n && front < m && sameRecord(mine[front], theirs[front])) ++front;
    std::size_t back = 0;
    while (back < n - front && back < m - front && sameRecord(mine[n - 1 - back], theirs[m - 1 - back])) ++back;
    const std::size_t oldRun = n - front - back, newRun = m - front - back, common = std::min(oldRun, newRun);
    for (std::size_t i = front; i < front + common; ++i) mine[i] = theirs[i];
    const auto at = mine.begin() + std::ptrdiff_t(front + common);
    if (newRun > oldRun)
        mine.insert(at, theirs.begin() + std::ptrdiff_t(front + common), theirs.begin() + std::ptrdiff_t(front + newRun));
    else
        mine.erase(at, at + std::ptrdiff_t(oldRun - common));
}

}  // namespace

// Every member of the drawing belongs here.
void Drawing::assignChanged(const Drawing& other)
{
    if (&other == this) return;
    assignDiffering(points, other.points);
    assignDiffering(entities, other.entities);
    assignDiffering(objects, other.objects);
    assignDiffering(defs, other.defs);
    // The id tables are flat: copied whole, they cost little beside the comparison.
    pointIndex = other.pointIndex;
    entityIndex = other.entityIndex;
    objectIndex = other.objectIndex;
    defIndex = other.defIndex;
    assignFieldsOf(other);
    linkedCopyMemo_ = other.linkedCopyMemo_;
    lastSyncMovedPoints_ = other.lastSyncMovedPoints_;
}

void Drawing::assignFieldsOf(const Drawing& other)
{
    nextId = other.nextId;
    drawPtNo = other.drawPtNo;
    std::memcpy(drawPtPrefix, other.drawPtPrefix, sizeof drawPtPrefix);
    std::memcpy(drawPtCode, other.drawPtCode, sizeof drawPtCode);
    openObject = other.openObject;
    selectedObject = other.selectedObject;
    hiddenIds = other.hiddenIds;
}

std::vector<std::uint32_t> changedRecordIds(const Drawing& before, const Drawing& after)
{
    std::vector<std::uint32_t> ids;
    appendChanged(before.points, after.points,
                  [&](bool inBefore, std::uint32_t id) { return (inBefore ? before : after).findPoint(id); }, ids);
    appendChanged(before.entities, after.entities,
                  [&](bool inBefore, std::uint32_t id) { return (inBefore ? before : after).findEntity(id); }, ids);
    appendChanged(before.objects, after.objects,
                  [&](bool inBefore, std::uint32_t id) { return (inBefore ? before : after).findObject(id); }, ids);
    appendChanged(before.defs, after.defs,
                  [&](bool inBefore, std::uint32_t id) { return (inBefore ? before : after).findDef(id); }, ids);
    return ids;
}

void putBackRecords(Drawing& drawing, const Drawing& before, const std::vector<std::uint32_t>& ids)
{
    if (ids.empty()) return;
    const std::unordered_set<std::uint32_t> named(ids.begin(), ids.end());
    const auto always = [](const auto&) { return false; };
    drawing.entities = putBack(drawing.entities, before.entities, named,
                               [&](std::uint32_t id) { return before.findEntity(id); }, always);
    drawing.objects = putBack(drawing.objects, before.objects, named,
                              [&](std::uint32_t id) { return before.findObject(id); }, always);
    drawing.defs = putBack(drawing.defs, before.defs, named, [&](std::uint32_t id) { return before.findDef(id); }, always);
    // A point the tool made that someone else's entity took up meanwhile stays with that entity.
    std::unordered_set<std::uint32_t> used;
    for (const Entity& e : drawing.entities) used.insert(e.pts.begin(), e.pts.end());
    drawing.points = putBack(drawing.points, before.points, named,
                             [&](std::uint32_t id) { return before.findPoint(id); },
                             [&](const DrawPoint& p) { return used.count(p.id) != 0; });
    // The ids handed out since go back too when no record holds one of them.
    std::uint32_t highest = 0;
    for (const DrawPoint& p : drawing.points) highest = std::max(highest, p.id);
    for (const Entity& e : drawing.entities) highest = std::max(highest, e.id);
    for (const Object& o : drawing.objects) highest = std::max(highest, o.id);
    for (const Def& d : drawing.defs) highest = std::max(highest, d.id);
    if (highest < before.nextId && before.nextId < drawing.nextId) {
        drawing.nextId = before.nextId;
        drawing.drawPtNo = before.drawPtNo;
    }
    drawing.rebuildIndex();
}

}  // namespace zelt::draw
