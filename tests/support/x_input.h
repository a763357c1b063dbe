#pragma once
// Key taps and mouse clicks sent to the test's X display from the test process through the XTest extension. The
// press and the release go to the X server together, the release delayed by the server's own clock: no scheduling
// of the test (or of a helper program) on a busy machine stretches the time the key is held, which the UI would
// take for a held key and repeat.
#include <string>

namespace zelt::test {

// Presses the key of that X name ("Down", "Return", "a", "F4") and lets it go `holdSeconds` later by the server's
// clock. False when no display answers, the name names no key, or the key needs a modifier the name does not say
// (an upper-case letter): the caller then sends it another way.
bool tapKeyByServer(const std::string& key, double holdSeconds);

// Types the text as key taps, one every `delaySeconds` by the server's clock, each held a few milliseconds (Shift
// held round the characters that need it). False, with nothing sent, when no display answers or a character has
// no key of its own (outside printable ASCII, or absent from the keyboard map): the caller then types it another
// way.
bool typeByServer(const std::string& text, double delaySeconds);

// Two clicks of the mouse button (1 left), the second `gapSeconds` after the first by the server's clock, each
// press held a few milliseconds: a loaded test process would otherwise space the presses past the UI's double-click
// time. False when no display answers.
bool doubleClickByServer(unsigned button, double gapSeconds);

}  // namespace zelt::test
