#pragma once
// Record id -> store position, in one flat table. A drawing is copied for every undo step: a table of plain
// slots copies as one block, where a node-based map allocates a node per record. While the ids stay dense (a
// span of up to kIdsPerEntry ids per id held) the table is the positions by id itself: records are made and
// walked in id order, so a store of hundreds of thousands of records is indexed and looked up a cache line at
// a time instead of a cache miss per record. Past that it is an open-addressed hash table.
#include <cstddef>
#include <cstdint>
#include <vector>

namespace zelt::draw {

class IdIndex {
public:
    static constexpr std::size_t kNone = ~std::size_t(0);

    // The position stored for the id, or kNone.
    std::size_t position(std::uint32_t id) const
    {
        if (id == 0) return hasZero_ ? zeroPosition_ : kNone;
        if (direct_) {
            const std::size_t at = std::size_t(id) - base_;  // wraps past the table for an id below base_
            return id >= base_ && at < byId_.size() && byId_[at] != kFree ? byId_[at] : kNone;
        }
        if (slots_.empty()) return kNone;
        for (std::size_t i = home(id);; i = (i + 1) & mask()) {
            const Slot& s = slots_[i];
            if (s.id == id) return s.position;
            if (s.id == 0) return kNone;
        }
    }
    bool contains(std::uint32_t id) const { return position(id) != kNone; }
    // Stores the position for the id, over any position it had (positions are held in 32 bits, as record
    // stores never reach 2^32 records).
    void set(std::uint32_t id, std::size_t position);
    // False when the id was not there.
    bool erase(std::uint32_t id);
    // Empty, with no table left.
    void clear();
    // Room for n ids without growing.
    void reserve(std::size_t n);
    // The number of ids held.
    std::size_t size() const { return count_ + (hasZero_ ? 1 : 0); }

    // The most ids per id held while the table is the positions by id (4 bytes each: no more than the hash
    // table's slots take per id).
    static constexpr std::size_t kIdsPerEntry = 4;

private:
    static constexpr std::uint32_t kFree = 0xFFFFFFFFu;
    struct Slot {
        std::uint32_t id = 0;  // 0: free (id 0 is kept apart)
        std::uint32_t position = 0;
    };
    std::size_t mask() const { return slots_.size() - 1; }
    std::size_t home(std::uint32_t id) const { return std::size_t((id * 0x9E3779B97F4A7C15ull) >> shift_); }
    void grow(std::size_t capacity);
    // An id past the direct table's bound: when the ids at its front were all taken away (a store replaced
    // by records with newer ids), the table starts further up instead of turning into the hash table.
    void dropFreeFront(std::uint32_t id, std::size_t bound);
    void leaveDirect();

    bool direct_ = true;
    std::vector<std::uint32_t> byId_;  // while direct_: the position by id - base_, kFree where none
    std::uint32_t base_ = 0;
    std::size_t reserved_ = 0;         // the most ids reserve was asked room for since the table was cleared
    std::vector<Slot> slots_;
    std::size_t count_ = 0;
    unsigned shift_ = 64;
    bool hasZero_ = false;
    std::size_t zeroPosition_ = 0;
};

}  // namespace zelt::draw
