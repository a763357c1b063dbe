#pragma once
// The view's caches that a change of many records at once makes stale (a modifier result or a large Append landing
// in the drawing): the frame in which the change is first seen keeps the last picture, as its time went to the
// landing, and the frames after it rebuild them, one such cache a frame. A change of fewer records is drawn at once.
#include <array>
#include <cstddef>

namespace zelt {

enum class BigCache { lines, faces };

class RebuildTurns {
public:
    // A change of this many records or more waits for a turn (tests set fewer).
    std::size_t bigChange = 65'536;

    // A frame of the view starts: it may rebuild one cache that waited.
    void newFrame() { taken_ = false; }
    // Whether the stale cache `which`, whose records changed by `changed` since it was made, keeps its last
    // picture in this frame; false when it is rebuilt now.
    bool waits(BigCache which, std::size_t changed)
    {
        bool& seen = seen_[std::size_t(which)];
        if (changed < bigChange) {
            seen = false;
            return false;
        }
        if (!seen || taken_) {
            seen = true;
            return true;
        }
        seen = false;
        taken_ = true;
        return false;
    }
    // The cache `which` shows the drawing as it is (it was not stale, or it was made anew without a turn, as a
    // capture makes it).
    void current(BigCache which) { seen_[std::size_t(which)] = false; }
    // A cache keeps a picture that is no longer the drawing's until a later frame rebuilds it.
    bool pending() const { return seen_[0] || seen_[1]; }

private:
    bool taken_ = false;
    std::array<bool, 2> seen_{};
};

// How far two record counts lie apart.
inline std::size_t countChange(std::size_t a, std::size_t b) { return a > b ? a - b : b - a; }

}  // namespace zelt
