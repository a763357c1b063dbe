#include "scene/id_index.h"

#include <algorithm>
#include <bit>

namespace zelt::draw {

void IdIndex::set(std::uint32_t id, std::size_t position)
{
    if (id == 0) {
        hasZero_ = true;
        zeroPosition_ = position;
        return;
    }
    if (direct_) {
        // The table spans the ids from base_ on: ids handed out after a long session start far above 0.
        if (byId_.empty()) base_ = id;
        const std::size_t bound = kIdsPerEntry * std::max(count_ + 1, reserved_) + 64;
        if (id < base_) {
            // Room in front for as many again or up to the bound, whichever is less (but at least for this
            // id), so ids coming downwards move the table a few times in all; an id the bound leaves no room
            // for is sparse enough for the hash table.
            const std::size_t room = bound > byId_.size() ? bound - byId_.size() : 0;
            const std::size_t front =
                std::min<std::size_t>(base_, std::max<std::size_t>(base_ - id, std::min(byId_.size(), room)));
            if (byId_.size() + front > bound) {
                leaveDirect();
                set(id, position);
                return;
            }
            byId_.insert(byId_.begin(), front, kFree);
            base_ -= std::uint32_t(front);
        }
        if (id - base_ >= bound) dropFreeFront(id, bound);
        const std::size_t at = id - base_;
        if (at >= byId_.size()) {
            if (at >= bound) {
                leaveDirect();
                set(id, position);
                return;
            }
            byId_.resize(std::max(at + 1, std::min(2 * byId_.size(), bound)), kFree);
        }
        if (byId_[at] == kFree) ++count_;
        byId_[at] = std::uint32_t(position);
        return;
    }
    // At most half full: probes stay short.
    if (2 * (count_ + 1) > slots_.size()) grow(std::max<std::size_t>(16, 2 * slots_.size()));
    for (std::size_t i = home(id);; i = (i + 1) & mask()) {
        Slot& s = slots_[i];
        if (s.id == id || s.id == 0) {
            if (s.id == 0) ++count_;
            s.id = id;
            s.position = std::uint32_t(position);
            return;
        }
    }
}

bool IdIndex::erase(std::uint32_t id)
{
    if (id == 0) {
        const bool had = hasZero_;
        hasZero_ = false;
        return had;
    }
    if (direct_) {
        if (id < base_ || id - base_ >= byId_.size() || byId_[id - base_] == kFree) return false;
        byId_[id - base_] = kFree;
        --count_;
        return true;
    }
    if (slots_.empty()) return false;
    std::size_t i = home(id);
    for (;; i = (i + 1) & mask()) {
        if (slots_[i].id == id) break;
        if (slots_[i].id == 0) return false;
    }
    // Backward shift: every later slot of the run that may move into the hole does, so no probe ever stops
    // early at a freed slot.
    for (std::size_t j = (i + 1) & mask();; j = (j + 1) & mask()) {
        if (slots_[j].id == 0) break;
        const std::size_t h = home(slots_[j].id);
        // j's home lies cyclically in (i, j]: it stays.
        const bool stays = i <= j ? (i < h && h <= j) : (i < h || h <= j);
        if (stays) continue;
        slots_[i] = slots_[j];
        i = j;
    }
    slots_[i] = Slot{};
    --count_;
    return true;
}

void IdIndex::clear()
{
    // The table goes too: a drawing that was large once would otherwise carry it into every copy.
    slots_ = {};
    byId_ = {};
    direct_ = true;
    base_ = 0;
    reserved_ = 0;
    shift_ = 64;
    count_ = 0;
    hasZero_ = false;
}

void IdIndex::reserve(std::size_t n)
{
    if (direct_) {
        // The ids to come may stand as far apart as that many ids held allow; room is taken as they come.
        reserved_ = std::max(reserved_, n);
        return;
    }
    if (2 * n > slots_.size()) grow(std::bit_ceil(std::max<std::size_t>(16, 2 * n)));
}

void IdIndex::dropFreeFront(std::uint32_t id, std::size_t bound)
{
    // Only a front of at least half the table is dropped: what the move costs is then paid for by the ids
    // that were taken away, and a table whose front is held leaves at once.
    if (count_ == 0) {
        byId_.clear();
        base_ = id;
        return;
    }
    const std::size_t half = byId_.size() / 2;
    std::size_t first = 0;
    while (first <= half && byId_[first] == kFree) ++first;
    if (first <= half || id - (base_ + first) >= bound) return;
    byId_.erase(byId_.begin(), byId_.begin() + std::ptrdiff_t(first));
    base_ += std::uint32_t(first);
}

void IdIndex::leaveDirect()
{
    std::vector<std::uint32_t> byId;
    byId.swap(byId_);
    direct_ = false;
    const std::size_t held = count_;
    count_ = 0;
    slots_.clear();
    grow(std::bit_ceil(std::max<std::size_t>(16, 2 * std::max(held + 1, reserved_))));
    for (std::size_t at = 0; at < byId.size(); ++at)
        if (byId[at] != kFree) set(std::uint32_t(base_ + at), byId[at]);
}

void IdIndex::grow(std::size_t capacity)
{
    std::vector<Slot> old;
    old.swap(slots_);
    slots_.assign(capacity, Slot{});
    shift_ = unsigned(64 - std::countr_zero(capacity));
    count_ = 0;
    for (const Slot& s : old)
        if (s.id != 0)
            for (std::size_t i = home(s.id);; i = (i + 1) & mask())
                if (slots_[i].id == 0) {
                    slots_[i] = s;
                    ++count_;
                    break;
                }
}

}  // namespace zelt::draw
