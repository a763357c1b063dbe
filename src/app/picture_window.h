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

}  // namespace zelt
