#include "platform/message_box.h"

#include <cstdio>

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

}  // namespace zelt::platform
