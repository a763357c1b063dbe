#include "scene/drawing_delta.h"

#include <algorithm>
#include <cstring>
#include <type_traits>

#include "scene/drawing_put_back.h"

namespace zelt::draw {
namespace {

template <class Run, class Record>
void fillRun(Run& run, const std::vector<Record>& from, const std::vector<Record>& to)
{
    const std::size_t n = from.size(), m = to.size();
    std::size_t front = 0;
    while (front < n && front < m && sameRecord(from[front], to[front])) ++front;
    std::size_t back = 0;
    while (back < n - front && back < m - front && sameRecord(from[n - 1 - back], to[m - 1 - back])) ++back;
    run.at = front;
    run.from.assign(from.begin() + std::ptrdiff_t(front), from.end() - std::ptrdiff_t(back));
    run.to.assign(to.begin() + std::ptrdiff_t(front), to.end() - std::ptrdiff_t(back));
}

// Replaces `out` at the run's start by `in`, and re-indexes what moved: the new run, and the records behind it
// when the store grew or shrank.
template <class Record>
void replaceRun(std::vector<Record>& store, IdIndex& index, std::size_t at, const std::vector<Record>& out,
                const std::vector<Record>& in)
{
    for (const Record& r : out) index.erase(r.id);
    const std::size_t common = std::min(out.size(), in.size());
    std::copy(in.begin(), in.begin() + std::ptrdiff_t(common), store.begin() + std::ptrdiff_t(at));
    const auto rest = store.begin() + std::ptrdiff_t(at + common);
    if (in.size() > out.size())
        store.insert(rest, in.begin() + std::ptrdiff_t(common), in.end());
    else
        store.erase(rest, rest + std::ptrdiff_t(out.size() - common));
    const std::size_t end = in.size() == out.size() ? at + in.size() : store.size();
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

template <class Run>
std::size_t runBytes(const Run& run)
{
    using Record = typename decltype(run.from)::value_type;
    return (run.from.capacity() + run.to.capacity()) * sizeof(Record);
}

std::size_t entityHeapBytes(const std::vector<Entity>& entities)
{
    std::size_t n = 0;
    for (const Entity& e : entities) n += e.pts.capacity() * sizeof(std::uint32_t) + e.tx.capacity();
    return n;
}

}  // namespace

DrawingDelta DrawingDelta::between(const Drawing& from, const Drawing& to)
{
    DrawingDelta d;
    fillRun(d.points_, from.points, to.points);
    fillRun(d.entities_, from.entities, to.entities);
    fillRun(d.objects_, from.objects, to.objects);
    fillRun(d.defs_, from.defs, to.defs);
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
    d.fieldsFrom_ = fields(from);
    d.fieldsTo_ = fields(to);
    if (from.hiddenIds != to.hiddenIds) {
        d.hiddenChanged_ = true;
        d.hiddenFrom_ = from.hiddenIds;
        d.hiddenTo_ = to.hiddenIds;
    }
    d.bytes_ = d.countBytes();
    return d;
}

bool DrawingDelta::apply(Drawing& drawing, bool forward) const
{
    const auto holds = [&](const auto& store, const auto& run) {
        return holdsRun(store, run.at, forward ? run.from : run.to);
    };
    if (!holds(drawing.points, points_) || !holds(drawing.entities, entities_) || !holds(drawing.objects, objects_) ||
        !holds(drawing.defs, defs_))
        return false;
    const auto put = [&](auto& store, IdIndex& index, const auto& run) {
        replaceRun(store, index, run.at, forward ? run.from : run.to, forward ? run.to : run.from);
    };
    put(drawing.points, drawing.pointIndex, points_);
    put(drawing.entities, drawing.entityIndex, entities_);
    put(drawing.objects, drawing.objectIndex, objects_);
    put(drawing.defs, drawing.defIndex, defs_);
    const Fields& f = forward ? fieldsTo_ : fieldsFrom_;
    drawing.nextId = f.nextId;
    drawing.drawPtNo = f.drawPtNo;
    std::memcpy(drawing.drawPtPrefix, f.drawPtPrefix, sizeof f.drawPtPrefix);
    std::memcpy(drawing.drawPtCode, f.drawPtCode, sizeof f.drawPtCode);
    drawing.openObject = f.openObject;
    drawing.selectedObject = f.selectedObject;
    if (hiddenChanged_) drawing.hiddenIds = forward ? hiddenTo_ : hiddenFrom_;
    return true;
}

bool DrawingDelta::empty() const
{
    const auto same = [](const Fields& a, const Fields& b) {
        return a.nextId == b.nextId && a.drawPtNo == b.drawPtNo && a.openObject == b.openObject &&
               a.selectedObject == b.selectedObject && std::memcmp(a.drawPtPrefix, b.drawPtPrefix, sizeof a.drawPtPrefix) == 0 &&
               std::memcmp(a.drawPtCode, b.drawPtCode, sizeof a.drawPtCode) == 0;
    };
    return points_.from.empty() && points_.to.empty() && entities_.from.empty() && entities_.to.empty() &&
           objects_.from.empty() && objects_.to.empty() && defs_.from.empty() && defs_.to.empty() && !hiddenChanged_ &&
           same(fieldsFrom_, fieldsTo_);
}

bool DrawingDelta::keepsOtherEntities() const
{
    return points_.from.empty() && objects_.from.empty() && objects_.to.empty() && defs_.from.empty() &&
           defs_.to.empty() && !hiddenChanged_ && fieldsFrom_.openObject == fieldsTo_.openObject &&
           fieldsFrom_.selectedObject == fieldsTo_.selectedObject;
}

std::size_t DrawingDelta::bytes() const { return bytes_; }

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
            return (to ? run.to : run.from).size() * sizeof(Record);
        };
        return std::ptrdiff_t(records(points_) + records(entities_) + records(objects_) + records(defs_) +
                              entityHeapBytes(to ? entities_.to : entities_.from));
    };
    return forward ? side(true) - side(false) : side(false) - side(true);
}

}  // namespace zelt::draw
