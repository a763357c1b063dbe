#pragma once
// The crash reporter: every way the process can die on its own ends in a text report in the per-user
// "crashes" folder, with the last notes of the notes ring and symbolised stacks.
#include <cstdint>

namespace zelt {

// Once, on the main thread, before anything else. Also runs the crash self-test and starts the stall
// profiler when the environment asks for them.
void installCrashHandler(const char* versionText);

// Stops the program with a report; never returns.
[[noreturn]] void fatalError(const char* text);

// Reports a crash at the caller's own point and ends the process.
[[noreturn]] void crashNow(std::uint32_t code, const char* text);

}  // namespace zelt
