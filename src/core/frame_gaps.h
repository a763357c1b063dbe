#pragma once
// The frames the loop turned while some work ran, and the longest time between two of them: work that held the UI
// thread shows as a long gap. The figure the window's log lines report for a load, a landing and a run's stages.

#include <chrono>

namespace zelt {

// The steady clock's time in seconds, as the probe counts it.
inline double steadySeconds()
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

struct FrameGaps {
    double start = -1, last = -1, longest = 0;  // steady-clock seconds
    int frames = 0;

    // Counting from `now`: the next frame's gap is measured from it.
    void begin(double now)
    {
        *this = FrameGaps{};
        start = last = now;
    }
    // Counts the frame at `now` (the first one counted starts the clock when `begin` did not); true when the gap it
    // ends is the longest so far.
    bool frame(double now)
    {
        bool longer = false;
        if (last < 0) {
            start = now;
        } else if (now - last > longest) {
            longest = now - last;
            longer = true;
        }
        last = now;
        ++frames;
        return longer;
    }
    bool counting() const { return last >= 0; }
    double seconds() const { return last - start; }
};

}  // namespace zelt
