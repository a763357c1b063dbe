#pragma once
// The picture window: a short looping animation on a thread of its own, shown after the ten-key sequence and put
// away at the first input. Its frames are PNG files kept in the program; any failure (a frame that does not
// decode, no window) ends the thread quietly.
#include <cstdint>
#include <vector>

namespace zelt {

// "ZELTA_NO_SPLASH" switches it off when set to a value that is not empty and does not start with the digit 0.
bool splashDisabledBy(const char* value);

void startSplash();
// false: stop at once; true: let the current loop finish. Returns whether a dismissal was already requested.
bool dismissSplash(bool letItFinish);
void closeSplash();  // ends it now and joins its thread
bool splashShown();

// Frame 0 to 59 decoded into premultiplied BGRA (blue, green, red times alpha / 255, then alpha); false when
// it is missing or does not decode.
bool loadPictureFrame(int index, int& width, int& height, std::vector<std::uint8_t>& bgra);

// The animation's clock: 60 frames a second, one second a loop; a dismissal at t stops at once or at the end of
// the next whole loop; the fade lasts 0.1 s.
int splashFrameAt(double seconds);
double splashEndTime(double dismissedAt, bool endAtOnce);
int splashFadeAlpha(double fadeSeconds);

}  // namespace zelt
