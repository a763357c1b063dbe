#pragma once
// What one drawing differs from another by, held without either drawing: per store the run of records between
// the longest equal front and back (its records on both sides), and the small fields whole. An undo step keeps
// this instead of two whole drawings, so a step of a small edit in a large drawing costs the edit.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <unordered_set>
#include <vector>

#include "scene/drawing.h"

namespace zelt::draw {

// Whether a delta keeps the records of the drawing it leads to, or leaves them to a drawing equal to that one
// which its holder keeps whole beside it (an undo history's newest drawing): a delta that leaves them goes back
// only, until it takes them again from such a drawing (takeAfterRecords).
enum class AfterRecords { Kept, Left };

class DrawingDelta {
public:
    // The delta that takes `from` to `to`. `log`, when given, is the running log of the edit that made `to` out
    // of a drawing equal to `from`: the point and entity stores it knows are taken from it instead of compared.
    static DrawingDelta between(const Drawing& from, const Drawing& to, const DrawingEditLog* log = nullptr,
                                AfterRecords after = AfterRecords::Kept);
    // Turns `drawing` into `to` and gives the delta that took it there: what `between(drawing, to)` gives, except
    // that the records `drawing` gives up are moved into the delta instead of copied (and never compared again),
    // so keeping an edit of most of a large drawing costs its new records once, not its old ones twice.
    static DrawingDelta moveAcross(Drawing& drawing, const Drawing& to, AfterRecords after = AfterRecords::Kept);
    // The delta that takes `to` back to `from`. The delta must keep its after records.
    DrawingDelta reversed() const;
    // Turns the `from` drawing into the `to` one (forward), or back; its id tables follow the moved records.
    // False, with the drawing left as it was, when the records it would replace are not there as the delta found
    // them (a delta that left its after records knows them again by count and end ids), or forward for a delta
    // that left them.
    bool apply(Drawing& drawing, bool forward) const;
    // Applies the delta forward to `drawing` and gives what withoutAfterRecords gives, except that the records
    // the drawing gives up are moved into it instead of copied from this delta; none, with the drawing left as it
    // was, where apply would fail.
    std::optional<DrawingDelta> applyLeavingAfterRecords(Drawing& drawing) const;
    // Whether the delta keeps the records of the drawing it leads to.
    bool keepsAfterRecords() const { return !afterLeft_; }
    // The same delta without the records of the drawing it leads to: a copy, or this delta itself (a drawing
    // equal to the one it leads to holds them).
    DrawingDelta withoutAfterRecords() const;
    void leaveAfterRecords();
    // Takes the records it left back from `after`, a drawing equal to the one the delta leads to; false, with
    // the delta left as it was, when `after` does not hold them where they were left.
    bool takeAfterRecords(const Drawing& after);
    // True when the two drawings were equal.
    bool empty() const;
    // Rough bytes held (for the undo budget).
    std::size_t bytes() const;
    // Rough bytes a drawing grows by when the delta is applied to it (negative when it shrinks).
    std::ptrdiff_t growth(bool forward) const;
    // Whether only the entity run changed beside points that were only added (or only taken away with ids the
    // drawing it leads to never gave out): what every other entity is drawn from (its points, its object, the
    // hidden set) stayed.
    bool keepsOtherEntities() const;
    // Whether the drawing it leads to (forward) gains an object, a definition or a record in an object.
    bool bringsObjects() const;
    // The entity run: where it starts, how many records it held and how many it holds (forward).
    std::size_t entitiesAt() const { return entities_.at; }
    std::size_t entitiesFrom() const { return entities_.from.size(); }
    std::size_t entitiesTo() const { return entities_.toSize(); }
    // The point run the same way.
    std::size_t pointsAt() const { return points_.at; }
    std::size_t pointsFrom() const { return points_.from.size(); }
    std::size_t pointsTo() const { return points_.toSize(); }

private:
    template <class Record>
    struct Run {
        std::size_t at = 0;  // where the run starts (the equal front's length)
        std::vector<Record> from, to;
        // With the after records left (`to` empty): how many there are, and the first's and last's ids.
        std::size_t left = 0;
        std::uint32_t leftFirst = 0, leftLast = 0;
        std::size_t toSize() const { return to.size() + left; }
    };
    struct Fields {
        std::uint32_t nextId = 1;
        std::int32_t drawPtNo = 1;
        char drawPtPrefix[8] = {};
        char drawPtCode[16] = {};
        std::uint32_t openObject = 0;
        std::uint32_t selectedObject = 0;
    };
    Run<DrawPoint> points_;
    Run<Entity> entities_;
    Run<Object> objects_;
    Run<Def> defs_;
    Fields fieldsFrom_, fieldsTo_;
    bool hiddenChanged_ = false;
    bool afterLeft_ = false;
    std::unordered_set<std::uint32_t> hiddenFrom_, hiddenTo_;
    std::size_t bytes_ = 0;
    // The delta with its after records left, made from a delta copied or let go.
    template <class Self>
    static DrawingDelta leftOf(Self&& self);
    std::size_t countBytes() const;  // counted once: the undo budget asks for every step on every push
    // The small fields and the hidden set of both drawings, and putting one side's into a drawing.
    void noteFields(const Drawing& from, const Drawing& to);
    void putFields(Drawing& drawing, bool forward) const;
};

}  // namespace zelt::draw
