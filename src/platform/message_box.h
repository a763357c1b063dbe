#pragma once
// The message boxes of the program on Linux: the box's title and text as one line on standard error. It never
// waits for anyone (the UI shows the same text in a modal where it runs), so a run without a user — a test, CI,
// a pipe on standard input — cannot hang on it.
#include <string>

namespace zelt::platform {

// Writes "[title] text" with every run of line breaks folded into one space, then flushes standard error.
void messageBoxLine(const std::string& title, const std::string& text);

// The line messageBoxLine writes (for tests).
std::string messageBoxText(const std::string& title, const std::string& text);

// True when a person can answer: standard input is a terminal and neither ZELT_TEST nor CI is set.
bool interactiveSession();

}  // namespace zelt::platform
