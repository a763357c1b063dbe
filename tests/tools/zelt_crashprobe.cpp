// Test driver for the crash reporter: installs it and does nothing else. The crash self-test runs from
// ZELTA_CRASH_TEST; without it the program ends at once with status 0.
#include "platform/crash_reporter.h"

int main()
{
    zelt::installCrashHandler("3.3.8");
    return 0;
}
