// Entry of the main program.
#include "app/crash_reporter.h"

#include <cstdio>
#include <unistd.h>

int main(int, char**)
{
    zelt::installCrashHandler("3.3.8");
    std::fflush(nullptr);
    ::_exit(0);
}
