#pragma once
// Direct members of every object, gathered in one pass (store positions), for the passes that visit all objects.
#include <algorithm>
#include <cstdint>
#include <unordered_map>
#include <vector>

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

    FlatLookup(const std::vector<Record>& store, const std::unordered_map<std::uint32_t, std::size_t>& index)
        : store_(store), index_(index)
    {
        // Read from the store itself (a walk over the hash nodes costs a cache miss each). The index holds
        // the last record of an id, as the table does.
        if (store.size() != index.size() || store.size() >= kNone) return;
        std::uint32_t highest = 0;
        for (const Record& r : store) highest = std::max(highest, r.id);
        if (highest > 4 * store.size() + 65536) return;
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
