/*
 * Echoes report lines to standard output while collecting them in memory, and writes the collected
 * text to a file whenever the session asks.
 */
#include "vr/session_log.h"

#include "platform/file.h"

#include <cstdio>

namespace zelt {

void SessionLog::line(const std::string& line)
{
    std::fputs(line.c_str(), stdout);
    std::fputc('\n', stdout);
    text += line;
    text += '\n';
}

void SessionLog::write(const std::filesystem::path& path) const
{
    if (path.empty()) return;
    platform::File file;
    std::string error;
    if (file.open(path, platform::FileMode::CreateTruncate, error)) file.write(text, error);
}

}  // namespace zelt
