#pragma once
// Direct members of every object, gathered in one pass (store positions), for the passes that visit all objects.
#include <algorithm>
#include <cstdint>
#include <unordered_map>
#include <vector>

#include "core/parallel.h"
#include "scene/drawing.h"

namespace zelt::draw {

struct ObjectMembers {
    std::vector<std::size_t> entities;  // positions in the entity store
    std::vector<std::size_t> points;    // positions in the point store
    std::vector<std::size_t> children;  // positions in the object store
};

using MemberIndex = std::unordered_map<std::uint32_t, ObjectMembers>;

// Store positions by id in a flat table, answering exactly like the drawing's own lookup (an index entry
// counts only when the record at that position carries the id), for passes that look up hundreds of
// thousands of ids. Valid until the store or its index changes; ids far beyond the store size fall back to
// the hash index so a sparse id space costs no memory.
template <class Record>
class FlatLookup {
public:
    static constexpr std::uint32_t kNone = 0xFFFFFFFFu;

    // `idBound`, when given, is an id no record reaches (the drawing's next id): the table is then filled in
    // one walk over the store instead of two; a record at or above it falls back to the full walk.
    FlatLookup(const std::vector<Record>& store, const std::unordered_map<std::uint32_t, std::size_t>& index,
               std::uint32_t idBound = 0)
        : store_(store), index_(index)
    {
        // Read from the store itself (a walk over the hash nodes costs a cache miss each). The index holds
        // the last record of an id, as the table does.
        if (store.size() != index.size() || store.size() >= kNone) return;
        const std::size_t limit = 4 * store.size() + 65536;
        if (idBound != 0 && idBound <= limit) {
            // The ids are read on several threads for a large store (each read touches another cache line
            // of a large record), then entered in store order so the last record of an id holds it.
            std::vector<std::uint32_t> ids(store.size());
            const std::uint64_t threads = store.size() >= 65536 ? std::min<std::uint64_t>(hardwareThreads(), 4) : 1;
            parallelFor(store.size(), threads, [&](std::uint64_t, std::uint64_t begin, std::uint64_t end) {
                for (std::uint64_t i = begin; i < end; ++i) ids[i] = store[i].id;
            });
            table_.assign(idBound, kNone);
            bool inside = true;
            for (std::size_t i = 0; i < ids.size() && inside; ++i) {
                inside = ids[i] < idBound;
                if (inside) table_[ids[i]] = static_cast<std::uint32_t>(i);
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
        for (std::size_t i = 0; i < store.size(); ++i) table_[store[i].id] = static_cast<std::uint32_t>(i);
        flat_ = true;
    }

    // Position of the record with this id, or kNone.
    std::uint32_t position(std::uint32_t id) const
    {
        if (flat_) return id < table_.size() ? table_[id] : kNone;
        auto it = index_.find(id);
        if (it == index_.end() || it->second >= store_.size() || store_[it->second].id != id) return kNone;
        return static_cast<std::uint32_t>(it->second);
    }
    const Record* find(std::uint32_t id) const
    {
        const std::uint32_t p = position(id);
        return p == kNone ? nullptr : &store_[p];
    }

private:
    const std::vector<Record>& store_;
    const std::unordered_map<std::uint32_t, std::size_t>& index_;
    std::vector<std::uint32_t> table_;
    bool flat_ = false;
};

MemberIndex gatherMembers(const Drawing& drawing);

// The content signature computed from an object's gathered members; `points` (when given and still valid)
// replaces the drawing's point lookups.
std::uint64_t signatureOfMembers(const Drawing& drawing, std::uint32_t objectId, const ObjectMembers& members,
                                 const FlatLookup<DrawPoint>* points = nullptr);

}  // namespace zelt::draw
