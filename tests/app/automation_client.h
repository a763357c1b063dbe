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
