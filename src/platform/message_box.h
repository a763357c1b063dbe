#pragma once
// The message boxes of the program on Linux: the box's title and text as one line on standard error. It never
// waits for anyone (the UI shows the same text in a modal that does not stop the frame loop), so a run without
// a user -- a test, CI, standard input not a terminal -- can never hang on a dialog.
#include <string>

namespace zelt::platform {

// Writes "[title] text" with every run of line breaks folded into one space, then flushes standard error.
void messageBoxLine(const std::string& title, const std::string& text);

// The line messageBoxLine writes (for tests).
std::string messageBoxText(const std::string& title, const std::string& text);

}  // namespace zelt::platform
