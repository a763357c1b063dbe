#pragma once
// The program keeps two undo histories: the drawing's undo stack (Ctrl+Z) and the current cloud's point
// deletes (Shift+Del and the cards' "Undo delete" buttons). The assistant's one undo takes back the newest
// step of either; this keeps their order, learnt from the stacks' sizes as they change from frame to frame.
#include <cstddef>
#include <cstdint>
#include <vector>

namespace zelt {

struct UndoStackSizes {
    std::size_t undo = 0, redo = 0;              // the drawing's stacks
    std::uint64_t undoTopSerial = 0;             // the identity of the drawing's newest undo step (0: none)
    std::size_t deletes = 0, deleteRedos = 0;    // the current cloud's delete batches
    const void* cloud = nullptr;                 // the current cloud: its deletes are its own
};

class UndoOrder {
public:
    enum class History { Drawing, PointDeletes };
    // Puts what changed since the last look in order (steps seen in one look are taken as made in it).
    void observe(const UndoStackSizes& now);
    // The history the next undo (or redo) takes from: the one with the newer step, or the only one with any.
    History next(bool undo, const UndoStackSizes& now) const;

private:
    static void follow(std::vector<History>& order, History kind, std::size_t before, std::size_t now);
    std::vector<History> undo_, redo_;
    UndoStackSizes seen_;
    bool started_ = false;
};

}  // namespace zelt
