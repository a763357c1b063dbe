#include "platform/process_exit.h"

#include <cstdio>
#include <iostream>
#include <unistd.h>

namespace zelt::platform {

void exitProcess(int code)
{
    std::cout.flush();
    std::cerr.flush();
    std::clog.flush();
    std::fflush(nullptr);
    ::_exit(code);
}

}  // namespace zelt::platform
