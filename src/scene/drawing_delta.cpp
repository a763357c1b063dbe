#include "scene/drawing_delta.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <iterator>
#include <tuple>
#include <type_traits>

#include "core/parallel.h"
#include "platform/page_memory.h"
#include "scene/drawing_put_back.h"

namespace zelt::draw {
namespace {

// The first i in [0, n) where same(i) fails, n when none does. A small edit in a large drawing leaves nearly every
// record equal, so a long search runs in chunks on the pool; a chunk stops at its first difference, or early once
// a chunk before it found one.
template <class Same>
std::size_t firstDifference(std::size_t n, const Same& same)
{
    constexpr std::size_t kRecordsPerChunk = 16384;
    const std::uint64_t threads = std::min<std::uint64_t>(hardwareThreads(), n / kRecordsPerChunk);
    if (threads <= 1) {
        std::size_t i = 0;
        while (i < n && same(i)) ++i;
        return i;
    }
    std::atomic<std::size_t> first{n};
    parallelFor(n, threads, [&](std::uint64_t, std::uint64_t begin, std::uint64_t end) {
        for (std::size_t i = begin; i < end; ++i) {
            if ((i & 1023) == 0 && first.load(std::memory_order_relaxed) < begin) return;
            if (same(i)) continue;
            std::size_t seen = first.load(std::memory_order_relaxed);
            while (i < seen && !first.compare_exchange_weak(seen, i, std::memory_order_relaxed)) {
            }
            return;
        }
    });
    return first.load();
}

// The equal front and back of two stores, by comparison.
template <class Record>
std::pair<std::size_t, std::size_t> equalEnds(const std::vector<Record>& from, const std::vector<Record>& to)
{
    const std::size_t n = from.size(), m = to.size();
    const std::size_t front = firstDifference(std::min(n, m), [&](std::size_t i) { return sameRecord(from[i], to[i]); });
    const std::size_t back = firstDifference(std::min(n, m) - front,
                                             [&](std::size_t i) { return sameRecord(from[n - 1 - i], to[m - 1 - i]); });
    return {front, back};
}

// Notes the after side of a run as left in the drawing it leads to: its count and the ids it starts and ends with.
template <class Run, class Record>
void noteLeft(Run& run, const Record* first, std::size_t n)
{
    run.left = n;
    run.leftFirst = n ? first[0].id : 0;
    run.leftLast = n ? first[n - 1].id : 0;
}

// The run between the equal front and back: found by comparison, or taken from an edit's log of the store.
template <class Run, class Record>
void fillRun(Run& run, const std::vector<Record>& from, const std::vector<Record>& to, const StoreWrites* writes,
             AfterRecords after)
{
    const std::size_t n = from.size(), m = to.size();
    std::size_t front = 0, back = 0;
    if (writes && writes->known && writes->startSize == n) {
        front = std::min(writes->front, std::min(n, m));
        back = std::min(writes->back, std::min(n, m) - front);
    } else {
        std::tie(front, back) = equalEnds(from, to);
    }
    run.at = front;
    run.from.assign(from.begin() + std::ptrdiff_t(front), from.end() - std::ptrdiff_t(back));
    if (after == AfterRecords::Kept)
        run.to.assign(to.begin() + std::ptrdiff_t(front), to.end() - std::ptrdiff_t(back));
    else
        noteLeft(run, to.data() + front, m - back - front);
}

// Replaces the `outCount` records at `at` by `in`, and re-indexes what moved: the new run, and the records behind
// it when the store grew or shrank.
template <class Record>
void replaceRun(std::vector<Record>& store, IdIndex& index, std::size_t at, std::size_t outCount, const Record* in,
                std::size_t inCount)
{
    for (std::size_t i = at; i < at + outCount; ++i) index.erase(store[i].id);
    const std::size_t common = std::min(outCount, inCount);
    std::copy(in, in + common, store.begin() + std::ptrdiff_t(at));
    const auto rest = store.begin() + std::ptrdiff_t(at + common);
    if (inCount > outCount)
        store.insert(rest, in + common, in + inCount);
    else
        store.erase(rest, rest + std::ptrdiff_t(outCount - common));
    const std::size_t end = inCount == outCount ? at + inCount : store.size();
    for (std::size_t i = at; i < end; ++i) index.set(store[i].id, i);
}

// Whether the store holds `out` at the run's start.
template <class Record>
bool holdsRun(const std::vector<Record>& store, std::size_t at, const std::vector<Record>& out)
{
    if (at > store.size() || out.size() > store.size() - at) return false;
    for (std::size_t i = 0; i < out.size(); ++i)
        if (!sameRecord(store[at + i], out[i])) return false;
    return true;
}

// Whether the store holds the after side of a run that was left to it: as many records at the run's start,
// beginning and ending with the ids noted.
template <class Run, class Record>
bool holdsLeft(const std::vector<Record>& store, const Run& run)
{
    if (run.at > store.size() || run.left > store.size() - run.at) return false;
    return run.left == 0 || (store[run.at].id == run.leftFirst && store[run.at + run.left - 1].id == run.leftLast);
}

// The run with its after side left: what it went back to only, its records before copied or (from a run let
// go) moved.
template <class RunRef>
std::decay_t<RunRef> leftRun(RunRef&& run)
{
    std::decay_t<RunRef> out;
    out.at = run.at;
    if (run.to.empty()) {
        out.left = run.left;
        out.leftFirst = run.leftFirst;
        out.leftLast = run.leftLast;
    } else {
        noteLeft(out, run.to.data(), run.to.size());
    }
    out.from = std::forward<RunRef>(run).from;
    return out;
}

// A copy of a whole store into a store just emptied. The buffer is new: a large one is faulted in ahead, in
// parts side by side, because one fault per page taken as the copy reaches it costs more than the copy.
template <class Record>
void copyWhole(std::vector<Record>& store, const std::vector<Record>& from)
{
    store.reserve(from.size());
    platform::faultInPagesSideBySide(store.data(), from.size() * sizeof(Record));
    store.assign(from.begin(), from.end());
}

template <class Run>
std::size_t runBytes(const Run& run)
{
    using Record = typename decltype(run.from)::value_type;
    return (run.from.capacity() + run.to.capacity()) * sizeof(Record);
}

std::size_t entityHeapBytes(const std::vector<Entity>& entities)
{
    std::size_t n = 0;
    for (const Entity& e : entities) n += e.pts.heapBytes() + e.tx.heapBytes();
    return n;
}

}  // namespace

DrawingDelta DrawingDelta::between(const Drawing& from, const Drawing& to, const DrawingEditLog* log, AfterRecords after)
{
    DrawingDelta d;
    const bool logged = log && log->running();
    fillRun(d.points_, from.points, to.points, logged ? &log->points() : nullptr, after);
    fillRun(d.entities_, from.entities, to.entities, logged ? &log->entities() : nullptr, after);
    fillRun(d.objects_, from.objects, to.objects, nullptr, after);
    fillRun(d.defs_, from.defs, to.defs, nullptr, after);
    d.afterLeft_ = after == AfterRecords::Left;
    d.noteFields(from, to);
    d.bytes_ = d.countBytes();
    return d;
}

DrawingDelta DrawingDelta::moveAcross(Drawing& drawing, const Drawing& to, AfterRecords after)
{
    DrawingDelta d;
    d.noteFields(drawing, to);
    d.afterLeft_ = after == AfterRecords::Left;
    const auto take = [after](auto& run, auto& store, IdIndex& index, const auto& target, const IdIndex& targetIndex) {
        const auto [front, back] = equalEnds(store, target);
        run.at = front;
        if (front == 0 && back == 0 && store.size() == store.capacity()) {
            // Every record differs (an edit that remade the store): the store itself is the run from before,
            // as a buffer of moved records would be, and a copy of the target takes its place.
            run.from.swap(store);
            copyWhole(store, target);
            if (after == AfterRecords::Kept)
                run.to = store;
            else
                noteLeft(run, store.data(), store.size());
            // The store is the target's: so is its index, as a copy of the target drawing would have it.
            index = targetIndex;
            return;
        }
        run.from.assign(std::make_move_iterator(store.begin() + std::ptrdiff_t(front)),
                        std::make_move_iterator(store.end() - std::ptrdiff_t(back)));
        const std::size_t come = target.size() - back - front;
        if (after == AfterRecords::Kept)
            run.to.assign(target.begin() + std::ptrdiff_t(front), target.end() - std::ptrdiff_t(back));
        else
            noteLeft(run, target.data() + front, come);
        replaceRun(store, index, front, run.from.size(), target.data() + front, come);
    };
    take(d.points_, drawing.points, drawing.pointIndex, to.points, to.pointIndex);
    take(d.entities_, drawing.entities, drawing.entityIndex, to.entities, to.entityIndex);
    take(d.objects_, drawing.objects, drawing.objectIndex, to.objects, to.objectIndex);
    take(d.defs_, drawing.defs, drawing.defIndex, to.defs, to.defIndex);
    d.putFields(drawing, true);
    d.bytes_ = d.countBytes();
    return d;
}

void DrawingDelta::noteFields(const Drawing& from, const Drawing& to)
{
    const auto fields = [](const Drawing& s) {
        Fields f;
        f.nextId = s.nextId;
        f.drawPtNo = s.drawPtNo;
        std::memcpy(f.drawPtPrefix, s.drawPtPrefix, sizeof f.drawPtPrefix);
        std::memcpy(f.drawPtCode, s.drawPtCode, sizeof f.drawPtCode);
        f.openObject = s.openObject;
        f.selectedObject = s.selectedObject;
        return f;
    };
    fieldsFrom_ = fields(from);
    fieldsTo_ = fields(to);
    if (from.hiddenIds != to.hiddenIds) {
        hiddenChanged_ = true;
        hiddenFrom_ = from.hiddenIds;
        hiddenTo_ = to.hiddenIds;
    }
}

void DrawingDelta::putFields(Drawing& drawing, bool forward) const
{
    const Fields& f = forward ? fieldsTo_ : fieldsFrom_;
    drawing.nextId = f.nextId;
    drawing.drawPtNo = f.drawPtNo;
    std::memcpy(drawing.drawPtPrefix, f.drawPtPrefix, sizeof f.drawPtPrefix);
    std::memcpy(drawing.drawPtCode, f.drawPtCode, sizeof f.drawPtCode);
    drawing.openObject = f.openObject;
    drawing.selectedObject = f.selectedObject;
    if (hiddenChanged_) drawing.hiddenIds = forward ? hiddenTo_ : hiddenFrom_;
}

bool DrawingDelta::apply(Drawing& drawing, bool forward) const
{
    if (forward && afterLeft_) return false;
    const auto holds = [&](const auto& store, const auto& run) {
        if (forward) return holdsRun(store, run.at, run.from);
        return afterLeft_ ? holdsLeft(store, run) : holdsRun(store, run.at, run.to);
    };
    if (!holds(drawing.points, points_) || !holds(drawing.entities, entities_) || !holds(drawing.objects, objects_) ||
        !holds(drawing.defs, defs_))
        return false;
    const auto put = [&](auto& store, IdIndex& index, const auto& run) {
        if (forward)
            replaceRun(store, index, run.at, run.from.size(), run.to.data(), run.to.size());
        else
            replaceRun(store, index, run.at, run.toSize(), run.from.data(), run.from.size());
    };
    put(drawing.points, drawing.pointIndex, points_);
    put(drawing.entities, drawing.entityIndex, entities_);
    put(drawing.objects, drawing.objectIndex, objects_);
    put(drawing.defs, drawing.defIndex, defs_);
    putFields(drawing, forward);
    return true;
}

std::optional<DrawingDelta> DrawingDelta::applyLeavingAfterRecords(Drawing& drawing) const
{
    if (afterLeft_ || !holdsRun(drawing.points, points_.at, points_.from) ||
        !holdsRun(drawing.entities, entities_.at, entities_.from) || !holdsRun(drawing.objects, objects_.at, objects_.from) ||
        !holdsRun(drawing.defs, defs_.at, defs_.from))
        return std::nullopt;
    DrawingDelta d;
    const auto take = [](auto& out, const auto& run, auto& store, IdIndex& index) {
        out.at = run.at;
        const auto first = store.begin() + std::ptrdiff_t(run.at);
        out.from.assign(std::make_move_iterator(first), std::make_move_iterator(first + std::ptrdiff_t(run.from.size())));
        noteLeft(out, run.to.data(), run.to.size());
        replaceRun(store, index, run.at, run.from.size(), run.to.data(), run.to.size());
    };
    take(d.points_, points_, drawing.points, drawing.pointIndex);
    take(d.entities_, entities_, drawing.entities, drawing.entityIndex);
    take(d.objects_, objects_, drawing.objects, drawing.objectIndex);
    take(d.defs_, defs_, drawing.defs, drawing.defIndex);
    d.fieldsFrom_ = fieldsFrom_;
    d.fieldsTo_ = fieldsTo_;
    d.hiddenChanged_ = hiddenChanged_;
    d.hiddenFrom_ = hiddenFrom_;
    d.hiddenTo_ = hiddenTo_;
    d.afterLeft_ = true;
    putFields(drawing, true);
    d.bytes_ = d.countBytes();
    return d;
}

bool DrawingDelta::empty() const
{
    const auto same = [](const Fields& a, const Fields& b) {
        return a.nextId == b.nextId && a.drawPtNo == b.drawPtNo && a.openObject == b.openObject &&
               a.selectedObject == b.selectedObject && std::memcmp(a.drawPtPrefix, b.drawPtPrefix, sizeof a.drawPtPrefix) == 0 &&
               std::memcmp(a.drawPtCode, b.drawPtCode, sizeof a.drawPtCode) == 0;
    };
    return points_.from.empty() && points_.toSize() == 0 && entities_.from.empty() && entities_.toSize() == 0 &&
           objects_.from.empty() && objects_.toSize() == 0 && defs_.from.empty() && defs_.toSize() == 0 && !hiddenChanged_ &&
           same(fieldsFrom_, fieldsTo_);
}

bool DrawingDelta::keepsOtherEntities() const
{
    // Points that go are harmless too when the drawing they go to never gave out their ids (an undo of an added
    // line): no record there can name them.
    const bool pointsKept = points_.from.empty() ||
                            (points_.toSize() == 0 && std::all_of(points_.from.begin(), points_.from.end(), [&](const DrawPoint& p) {
                                 return p.id >= fieldsTo_.nextId;
                             }));
    return pointsKept && objects_.from.empty() && objects_.toSize() == 0 && defs_.from.empty() &&
           defs_.toSize() == 0 && !hiddenChanged_ && fieldsFrom_.openObject == fieldsTo_.openObject &&
           fieldsFrom_.selectedObject == fieldsTo_.selectedObject;
}

bool DrawingDelta::bringsObjects() const
{
    if (afterLeft_) return true;  // the records it brings are not at hand: it may
    const auto inObject = [](const auto& record) { return record.ob != 0; };
    return !objects_.to.empty() || !defs_.to.empty() || std::any_of(entities_.to.begin(), entities_.to.end(), inObject) ||
           std::any_of(points_.to.begin(), points_.to.end(), inObject);
}

std::size_t DrawingDelta::bytes() const { return bytes_; }

template <class Self>
DrawingDelta DrawingDelta::leftOf(Self&& self)
{
    DrawingDelta d;
    d.points_ = leftRun(std::forward<Self>(self).points_);
    d.entities_ = leftRun(std::forward<Self>(self).entities_);
    d.objects_ = leftRun(std::forward<Self>(self).objects_);
    d.defs_ = leftRun(std::forward<Self>(self).defs_);
    d.fieldsFrom_ = self.fieldsFrom_;
    d.fieldsTo_ = self.fieldsTo_;
    d.hiddenChanged_ = self.hiddenChanged_;
    d.hiddenFrom_ = std::forward<Self>(self).hiddenFrom_;
    d.hiddenTo_ = std::forward<Self>(self).hiddenTo_;
    d.afterLeft_ = true;
    d.bytes_ = d.countBytes();
    return d;
}

DrawingDelta DrawingDelta::withoutAfterRecords() const { return leftOf(*this); }

void DrawingDelta::leaveAfterRecords()
{
    if (!afterLeft_) *this = leftOf(std::move(*this));
}

bool DrawingDelta::takeAfterRecords(const Drawing& after)
{
    if (!afterLeft_) return true;
    if (!holdsLeft(after.points, points_) || !holdsLeft(after.entities, entities_) ||
        !holdsLeft(after.objects, objects_) || !holdsLeft(after.defs, defs_))
        return false;
    const auto take = [](auto& run, const auto& store) {
        const auto first = store.begin() + std::ptrdiff_t(run.at);
        run.to.assign(first, first + std::ptrdiff_t(run.left));
        run.left = 0;
    };
    take(points_, after.points);
    take(entities_, after.entities);
    take(objects_, after.objects);
    take(defs_, after.defs);
    afterLeft_ = false;
    bytes_ = countBytes();
    return true;
}

DrawingDelta DrawingDelta::reversed() const
{
    DrawingDelta d = *this;
    std::swap(d.points_.from, d.points_.to);
    std::swap(d.entities_.from, d.entities_.to);
    std::swap(d.objects_.from, d.objects_.to);
    std::swap(d.defs_.from, d.defs_.to);
    std::swap(d.fieldsFrom_, d.fieldsTo_);
    std::swap(d.hiddenFrom_, d.hiddenTo_);
    return d;
}

std::size_t DrawingDelta::countBytes() const
{
    return sizeof *this + runBytes(points_) + runBytes(entities_) + runBytes(objects_) + runBytes(defs_) +
           entityHeapBytes(entities_.from) + entityHeapBytes(entities_.to) +
           (hiddenFrom_.size() + hiddenTo_.size()) * 16;
}

}  // namespace zelt::draw

namespace zelt::draw {

std::ptrdiff_t DrawingDelta::growth(bool forward) const
{
    const auto side = [&](bool to) {
        const auto records = [&](const auto& run) {
            using Record = typename std::decay_t<decltype(run.from)>::value_type;
            return (to ? run.toSize() : run.from.size()) * sizeof(Record);
        };
        return std::ptrdiff_t(records(points_) + records(entities_) + records(objects_) + records(defs_) +
                              entityHeapBytes(to ? entities_.to : entities_.from));
    };
    return forward ? side(true) - side(false) : side(false) - side(true);
}

}  // namespace zelt::draw
