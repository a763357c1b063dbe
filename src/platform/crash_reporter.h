#pragma once
// The crash reporter: every way the process can die on its own (a fault signal, abort, an exception that
// nothing catches, a pure virtual call, fatalError) ends in one text report in the per-user "crashes" folder,
// named "zelta_YYYYMMDD_HHMMSS.txt", with the last notes of the notes ring and symbolised stacks of the
// crashing thread and, for a crash on another thread, of the main thread. One report per process; every wait
// is bounded, so an unattended run never stays a hung process.
//
// Exit status (a Linux process keeps only 8 bits of it): 128 plus the number of the signal the crash stands
// for, as shells show a process killed by that signal:
//   access violation, stack overflow (SIGSEGV) 139, in-page error (SIGBUS) 135, illegal or privileged
//   instruction (SIGILL) 132, arithmetic faults (SIGFPE) 136, abort, an exception that nothing caught,
//   an invalid parameter and a pure virtual call (SIGABRT) 134;
//   fatalError (the program stopped itself) 70; any other code given to crashNow its low 8 bits, or 1 when
//   those are 0.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace zelt {

// The program's own crash codes.
inline constexpr std::uint32_t kCrashAbort = 0xE0000A01u;
inline constexpr std::uint32_t kCrashInvalidParameter = 0xE0000A02u;
inline constexpr std::uint32_t kCrashPureCall = 0xE0000A03u;
inline constexpr std::uint32_t kCrashFatal = 0xE0000A04u;
inline constexpr std::uint32_t kCrashCppException = 0xE06D7363u;

// Once, on the main thread, before anything else. Also runs the crash self-test and starts the stall
// profiler when the environment asks for them.
void installCrashHandler(const char* versionText);

// Stops the program with a report; never returns.
[[noreturn]] void fatalError(const char* text);

// Reports a crash at the caller's own point and ends the process with the exit status of the code (above).
[[noreturn]] void crashNow(std::uint32_t code, const char* text);

// The kernel id of the thread that installed the reporter (the UI thread); 0 before installation.
std::uint32_t crashMainThreadId();

// The name of the function that holds a code address, demangled into `name` (cut to `size`), and the
// address's distance from its start. Reads the module's full symbol table when its file has one, so functions
// without exported names are found too. False when no function is known.
bool codeSymbolName(std::uintptr_t address, char* name, std::size_t size, std::uintptr_t* displacement);

// "file:line" of code addresses in the program's own executable, read from its debug information by the
// binutils tool addr2line when that is installed (bounded in time); an empty text wherever it is unknown.
std::vector<std::string> programSourceLines(const std::vector<std::uintptr_t>& addresses);

// Tests only: a function the writer runs after the notes are written (to make the writer itself crash).
void setCrashWriterHookForTests(void (*hook)());

// The exit status the process ends with for a crash code (see above).
int crashExitStatus(std::uint32_t code);

// The description of a crash code in the report ("access violation", ...); empty for codes without one.
const char* crashCodeDescription(std::uint32_t code);

}  // namespace zelt
