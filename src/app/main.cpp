// Entry of the main program: the crash reporter first, then the one App, which is never destroyed; the process
// ends at once with App::run's result after the C streams are flushed, whatever threads still run.
#include "app/app.h"
#include "app/common/text.h"
#include "platform/crash_reporter.h"

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

int main(int argc, char** argv)
{
    zelt::installCrashHandler(zelt::kVersionText);
    std::vector<std::string> args(argv, argv + argc);
    auto* app = new zelt::App();
    int code = app->run(args);
    std::fflush(nullptr);
    std::_Exit(code);
}
