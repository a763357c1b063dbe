/*
 * Keeps one list for undo and one for redo, each naming the history that every step belongs to,
 * newest at the back. observe compares the stack sizes with those last seen and adds or removes
 * entries to match; next then reads the back of a list. Steps missed between two looks can only be
 * ordered by kind, so observe should run often.
 */
#include "app/links/undo_order.h"

#include <algorithm>

namespace zelt {

namespace {

constexpr std::size_t kKept = 4096;  // more steps than either history keeps

// Walks from the back, so the newest entries of this kind go and the other kind keeps its order:
// taking one Drawing from Drawing, PointDeletes, Drawing leaves Drawing, PointDeletes.
void removeLast(std::vector<UndoOrder::History>& order, UndoOrder::History kind, std::size_t count)
{
    for (std::size_t i = order.size(); i > 0 && count > 0; --i)
        if (order[i - 1] == kind) {
            order.erase(order.begin() + std::ptrdiff_t(i - 1));
            --count;
        }
}

}  // namespace

void UndoOrder::follow(std::vector<History>& order, History kind, std::size_t before, std::size_t now)
{
    if (now > before) {
        order.insert(order.end(), std::min(now - before, kKept), kind);
        if (order.size() > kKept) order.erase(order.begin(), order.begin() + std::ptrdiff_t(order.size() - kKept));
    } else if (now < before) {
        removeLast(order, kind, before - now);
    }
}

void UndoOrder::observe(const UndoStackSizes& now)
{
    if (!started_ || now.cloud != seen_.cloud) {
        // Another cloud's deletes came with it: older than anything seen, as nothing says when they were made.
        std::erase(undo_, History::PointDeletes);
        std::erase(redo_, History::PointDeletes);
        undo_.insert(undo_.begin(), std::min(now.deletes, kKept), History::PointDeletes);
        redo_.insert(redo_.begin(), std::min(now.deleteRedos, kKept), History::PointDeletes);
        // Bringing the seen delete counts level stops the follow calls below from adding the same
        // deletes again.
        seen_.deletes = now.deletes;
        seen_.deleteRedos = now.deleteRedos;
        seen_.cloud = now.cloud;
    }
    if (!started_) {
        // On the first look drawing steps go in front of the deletes, so the deletes count as
        // newer.
        undo_.insert(undo_.begin(), std::min(now.undo, kKept), History::Drawing);
        redo_.insert(redo_.begin(), std::min(now.redo, kKept), History::Drawing);
        seen_ = now;
        started_ = true;
        return;
    }
    follow(undo_, History::Drawing, seen_.undo, now.undo);
    // A full stack drops its oldest step as it takes a new one: its size stays, its newest step is new.
    if (now.undo == seen_.undo && now.undo > 0 && now.undoTopSerial > seen_.undoTopSerial) {
        const auto oldest = std::find(undo_.begin(), undo_.end(), History::Drawing);
        if (oldest != undo_.end()) undo_.erase(oldest);
        undo_.push_back(History::Drawing);
    }
    follow(redo_, History::Drawing, seen_.redo, now.redo);
    follow(undo_, History::PointDeletes, seen_.deletes, now.deletes);
    follow(redo_, History::PointDeletes, seen_.deleteRedos, now.deleteRedos);
    seen_ = now;
}

UndoOrder::History UndoOrder::next(bool undo, const UndoStackSizes& now) const
{
    const bool drawing = undo ? now.undo > 0 : now.redo > 0;
    const bool deletes = undo ? now.deletes > 0 : now.deleteRedos > 0;
    // When only one history has steps, it is chosen whatever the list says.
    if (drawing != deletes) return drawing ? History::Drawing : History::PointDeletes;
    const std::vector<History>& order = undo ? undo_ : redo_;
    return order.empty() ? History::Drawing : order.back();
}

}  // namespace zelt
