#include "registration/pipeline_records.h"

#include <cstdarg>
#include <cstdio>

namespace zelt {

void regLogf(const RegLog& log, const char* format, ...)
{
    if (!log) return;
    char buffer[512];
    va_list args;
    va_start(args, format);
    std::vsnprintf(buffer, sizeof buffer, format, args);
    va_end(args);
    log(buffer);
}

}  // namespace zelt
