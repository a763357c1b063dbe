#pragma once
// The test side of the UI-automation pipe: one request, one reply, with the limits the program uses.
#include <chrono>
#include <regex>
#include <string>
#include <thread>

#include "app/app_process.h"
#include "links/automation_pipe.h"
#include "platform/local_pipe.h"

namespace zelt::test {

inline std::string askAutomation(platform::PipeConnection& c, const std::string& request)
{
    std::string error, reply;
    if (!c.writeMessage(request, 5000, error)) return "write failed: " + error;
    if (!c.readMessage(reply, 1 << 26, 10000, error)) return "read failed: " + error;
    return reply;
}

// The rectangle (x, y, w, h) of the first match of a label that is drawn on the screen: an item in a shown
// window, not scrolled out of sight, with an area (info-only records have none). False when there is none.
inline bool findShownItem(platform::PipeConnection& c, const std::string& label, int rect[4])
{
    static const std::regex kRect(R"re("rect":\[(-?\d+),(-?\d+),(\d+),(\d+)\])re");
    for (int nth = 0; nth < 8; ++nth) {
        const std::string found = askAutomation(
            c, R"({"cmd":"find","visible_only":true,"label":")" + label + R"(","nth":)" + std::to_string(nth) + "}");
        std::smatch m;
        if (found.find("\"found\":true") == std::string::npos) return false;
        if (found.find("\"clipped\":true") != std::string::npos || !std::regex_search(found, m, kRect)) continue;
        for (int i = 0; i < 4; ++i) rect[i] = std::stoi(m[i + 1]);
        if (rect[2] > 0 && rect[3] > 0) return true;
    }
    return false;
}

// Waits up to `seconds` for a shown item of that label and clicks its centre; false when none showed.
inline bool clickShownItem(platform::PipeConnection& c, const std::string& label, double seconds = 5)
{
    int r[4];
    const auto until = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (!findShownItem(c, label, r)) {
        if (std::chrono::steady_clock::now() > until) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    // The pointer arrives first, so the frame that sees the press already has it over the item.
    if (runShell("xdotool mousemove " + std::to_string(r[0] + r[2] / 2) + " " + std::to_string(r[1] + r[3] / 2)) != 0)
        return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    return runShell("xdotool click 1") == 0;
}

// Answers the program's quit question with its "Quit" button (a click where the automation snapshot puts it);
// false when the question did not open within the time.
inline bool answerQuitQuestion(double seconds)
{
    platform::PipeConnection c;
    std::string error;
    if (!platform::connectPipe(links::kAutomationPipeName, 5000, c, error)) return false;
    std::smatch m;
    const auto until = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (std::chrono::steady_clock::now() < until) {
        const std::string quit = askAutomation(c, R"({"cmd":"find","label":"Quit","visible_only":true})");
        if (quit.find("\"found\":true") != std::string::npos &&
            std::regex_search(quit, m, std::regex(R"re("rect":\[(-?\d+),(-?\d+),(\d+),(\d+)\])re")))
            break;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    c.close();
    if (m.empty()) return false;
    return runShell("xdotool mousemove " + std::to_string(std::stoi(m[1]) + std::stoi(m[3]) / 2) + " " +
                    std::to_string(std::stoi(m[2]) + std::stoi(m[4]) / 2) + " sleep 0.3 click 1") == 0;
}

}  // namespace zelt::test
