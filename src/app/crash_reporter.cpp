#include "app/crash_reporter.h"

#include "core/notes.h"

#include <cstdio>
#include <cstdlib>
#include <unistd.h>

namespace zelt {

void installCrashHandler(const char* versionText)
{
    setNotesStartTick(steadyMilliseconds());
    note("ZELTA %s started", versionText ? versionText : "?");
}

void fatalError(const char* text)
{
    crashNow(0xE0000A04u, text ? text : "a fatal error");
}

void crashNow(std::uint32_t code, const char* text)
{
    std::fprintf(stderr, "[crash] 0x%08X %s\n", unsigned(code), text ? text : "");
    std::fflush(stderr);
    ::_exit(3);
}

}  // namespace zelt
