#pragma once
// The crash self-test: with ZELTA_CRASH_TEST set, the program crashes at start-up in the chosen way, to prove
// that every road into the crash reporter produces a report.

namespace zelt {

// Run by installCrashHandler after the handlers are in place. Values: "av" (the UI thread writes to address
// 0), "avthread" (a worker does), "throwthread" (a worker throws an exception nothing catches), "throwmain"
// (the UI thread does), "abort", "stack" (endless recursion). Any other value only leaves a note.
void crashSelfTest();

}  // namespace zelt
