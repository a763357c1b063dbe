#include "platform/message_box.h"

#include <cstdio>
#include <cstdlib>
#include <unistd.h>

namespace zelt::platform {

std::string messageBoxText(const std::string& title, const std::string& text)
{
    std::string line = "[" + title + "] ";
    bool pendingBreak = false;
    for (char c : text) {
        if (c == '\n' || c == '\r') {
            pendingBreak = true;
            continue;
        }
        if (pendingBreak) {
            line += ' ';
            pendingBreak = false;
        }
        line += c;
    }
    return line;
}

void messageBoxLine(const std::string& title, const std::string& text)
{
    std::string line = messageBoxText(title, text) + "\n";
    std::fputs(line.c_str(), stderr);
    std::fflush(stderr);
}

bool interactiveSession()
{
    auto set = [](const char* name) {
        const char* v = std::getenv(name);
        return v && *v && !(v[0] == '0' && v[1] == '\0');
    };
    if (set("ZELT_TEST") || set("CI")) return false;
    return ::isatty(STDIN_FILENO) == 1;
}

}  // namespace zelt::platform
