#pragma once
// Direct members of every object, gathered in one pass (store positions), for the passes that visit all objects.
#include <algorithm>
#include <cstdint>
#include <unordered_map>
#include <vector>

#include "core/parallel.h"
#include "scene/drawing.h"

namespace zelt::draw {

// Store positions by id in a flat table, answering exactly like the drawing's own lookup (an index entry
// counts only when the record at that position carries the id), for passes that look up hundreds of
// thousands of ids. Valid until the store or its index changes; ids far beyond the store size fall back to
// the hash index so a sparse id space costs no memory.
template <class Record>
class FlatLookup {
public:
    static constexpr std::uint32_t kNone = 0xFFFFFFFFu;
    // Ids are never handed out twice, so a drawing edited for long holds many more ids than records: up to this
    // many per record (a table entry costs a small share of any record) the flat table still serves, as the
    // hash index misses the cache on nearly every lookup in a store of hundreds of thousands of records.
    static constexpr std::size_t kIdsPerRecord = 16;

    // `idBound`, when given, is an id no record reaches (the drawing's next id): the table is then filled in
    // one walk over the store instead of two; a record at or above it falls back to the full walk. `lookups`,
    // when more than the store holds, is how many ids the caller asks for (a pass over the records of other
    // stores): the table then serves up to kIdsPerRecord ids per lookup, as it costs less than the pass.
    FlatLookup(const std::vector<Record>& store, const IdIndex& index, std::uint32_t idBound = 0,
               std::size_t lookups = 0)
        : store_(store), index_(index)
    {
        // Read from the store itself (a walk over the hash nodes costs a cache miss each). The index holds
        // the last record of an id, as the table does.
        if (store.size() != index.size() || store.size() >= kNone) return;
        const std::size_t limit = 4 * store.size() + 65536;
        // With the bound known, a table of up to 2^21 entries (8 MiB) also serves a small store among many
        // ids (objects between hundreds of thousands of points), and a large store among up to kIdsPerRecord
        // ids per record.
        const std::size_t flatBound = std::max<std::size_t>(
            {limit, std::size_t(1) << 21, kIdsPerRecord * std::max(store.size(), lookups)});
        if (idBound != 0 && idBound <= flatBound) {
            // The ids are read on several threads for a large store (each read touches another cache line
            // of a large record), then entered in store order so the last record of an id holds it.
            std::vector<std::uint32_t> ids(store.size());
            const std::uint64_t threads = parallelWorkerCount(store.size());
            parallelFor(store.size(), threads, [&](std::uint64_t, std::uint64_t begin, std::uint64_t end) {
                for (std::uint64_t i = begin; i < end; ++i) ids[i] = store[i].id;
            });
            table_.assign(idBound, kNone);
            bool inside = true;
            for (std::size_t i = 0; i < ids.size() && inside; ++i) {
                inside = ids[i] < idBound;
                if (!inside) break;
                if (table_[ids[i]] != kNone) repeated_ = true;
                table_[ids[i]] = static_cast<std::uint32_t>(i);
            }
            if (inside) {
                flat_ = true;
                return;
            }
        }
        std::uint32_t highest = 0;
        for (const Record& r : store) highest = std::max(highest, r.id);
        if (highest > limit) return;
        table_.assign(static_cast<std::size_t>(highest) + 1, kNone);
        repeated_ = false;
        for (std::size_t i = 0; i < store.size(); ++i) {
            if (table_[store[i].id] != kNone) repeated_ = true;
            table_[store[i].id] = static_cast<std::uint32_t>(i);
        }
        flat_ = true;
    }

    // True when every record's id is its own and the table answers for all of them (no id is repeated).
    bool idsUnique() const { return flat_ && !repeated_; }

    // Position of the record with this id, or kNone.
    std::uint32_t position(std::uint32_t id) const
    {
        if (flat_) return id < table_.size() ? table_[id] : kNone;
        const std::size_t at = index_.position(id);
        if (at >= store_.size() || store_[at].id != id) return kNone;
        return static_cast<std::uint32_t>(at);
    }
    const Record* find(std::uint32_t id) const
    {
        const std::uint32_t p = position(id);
        return p == kNone ? nullptr : &store_[p];
    }

private:
    const std::vector<Record>& store_;
    const IdIndex& index_;
    std::vector<std::uint32_t> table_;
    bool flat_ = false;
    bool repeated_ = false;
};

// Store positions of a run of members.
struct MemberSpan {
    const std::uint32_t* first = nullptr;
    std::size_t count = 0;
    const std::uint32_t* begin() const { return first; }
    const std::uint32_t* end() const { return first + count; }
    std::size_t size() const { return count; }
    bool empty() const { return count == 0; }
};

// Direct members of every object by the object's store position, each list in store order (three compressed
// tables: one walk per store fills them, with no allocation per object). Members are listed under the object
// their owner id finds (the indexed record); ids of no object are left out.
class MemberTable {
public:
    MemberTable() = default;
    explicit MemberTable(const Drawing& drawing);
    // From the owners' store positions of every entity, point and object (FlatLookup<Object>::kNone: none).
    MemberTable(std::size_t objectCount, const std::vector<std::uint32_t>& entityOwners,
                const std::vector<std::uint32_t>& pointOwners, const std::vector<std::uint32_t>& childOwners);
    MemberSpan entities(std::size_t objectPos) const { return span(entityStart_, entityPos_, objectPos); }
    MemberSpan points(std::size_t objectPos) const { return span(pointStart_, pointPos_, objectPos); }
    MemberSpan children(std::size_t objectPos) const { return span(childStart_, childPos_, objectPos); }
    std::size_t memberCount() const { return entityPos_.size() + pointPos_.size(); }

private:
    static MemberSpan span(const std::vector<std::uint32_t>& start, const std::vector<std::uint32_t>& pos,
                           std::size_t i)
    {
        if (i + 1 >= start.size()) return {};
        return {pos.data() + start[i], start[i + 1] - start[i]};
    }
    std::vector<std::uint32_t> entityStart_, entityPos_, pointStart_, pointPos_, childStart_, childPos_;
};

// The content signature of an object from its direct members; `points` (when given and still valid)
// replaces the drawing's point lookups.
std::uint64_t signatureOfMembers(const Drawing& drawing, std::uint32_t objectId, MemberSpan entities,
                                 MemberSpan points, MemberSpan children,
                                 const FlatLookup<DrawPoint>* pointAt = nullptr);
// The content signature records made away from a drawing (on any thread) will give an object placed as
// `placement` whose only members they are, once the synchronisation has numbered their keys afresh (the entities
// in list order, then the points): the points in world coordinates, as they are put in under that placement.
std::uint64_t signatureOfNewMembers(const Object& placement, const std::vector<Entity>& entities,
                                    const std::vector<DrawPoint>& points);

// One placement fit over every object (a phase of the linked-copy synchronisation). `skip[i]` leaves the object
// at store position i out (its fit is known to change nothing); `placed[i]` is set where the fit set a new
// placement. True when a placement changed.
bool fitObjectPlacements(Drawing& drawing, const MemberTable& members, const std::vector<char>& skip,
                         std::vector<char>& placed, const FlatLookup<Object>& objectAt);

}  // namespace zelt::draw
