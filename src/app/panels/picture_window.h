#pragma once
// The picture window: a short looping animation on a thread of its own, shown after the ten-key sequence and put
// away at the first input. Its frames come from the program's resources; a build without them ends the thread
// quietly, as any failure of the window does.
namespace zelt {

// "ZELTA_NO_SPLASH" switches it off when set to a value that is not empty and does not start with the digit 0.
bool splashDisabledBy(const char* value);

void startSplash();
// false: stop at once; true: let the current loop finish. Returns whether a dismissal was already requested.
bool dismissSplash(bool letItFinish);
void closeSplash();  // ends it now and joins its thread
bool splashShown();

// The animation's clock: 60 frames a second, one second a loop; a dismissal at t stops at once or at the end of
// the next whole loop; the fade lasts 0.1 s.
int splashFrameAt(double seconds);
double splashEndTime(double dismissedAt, bool endAtOnce);
int splashFadeAlpha(double fadeSeconds);

}  // namespace zelt
