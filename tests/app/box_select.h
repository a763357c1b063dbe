#pragma once
// X and a box drag over the 3D view select the cloud's points in the box, and the status line counts them. A
// loaded machine can lose the key or a step of the drag: the steps wait for the program's frames, and the drag
// is made again until the count shows.
#include "app/automation_client.h"

#include <chrono>
#include <regex>
#include <string>
#include <thread>

namespace zelt::test {

// The count of the status line's "N point(s) selected", -1 while it says something else.
inline long long selectedPointsStatus(platform::PipeConnection& c, std::string* reply = nullptr)
{
    const std::string found =
        askAutomation(c, R"({"cmd":"find","visible_only":true,"contains":true,"label":"point(s) selected"})");
    if (reply) *reply = found;
    std::smatch m;
    return std::regex_search(found, m, std::regex(R"re("label":"(\d+) point\(s\) selected")re")) ? std::stoll(m[1]) : -1;
}

// Selects the points in the box between two screen pixels of the view: X arms the point box (unless it is armed
// already: X again would put it away), a left drag draws it. Returns the count the status line gives once the
// box tool has put itself away with a count above zero; else the last count seen after `attempts` drags (-1 when
// none showed). `reply` keeps the last automation reply for a failure message.
inline long long boxSelectPoints(platform::PipeConnection& c, int x0, int y0, int x1, int y1, int attempts = 3,
                                 std::string* reply = nullptr)
{
    auto shell = [&c](const std::string& xdotool, int frames) {
        const bool ok = runShell("xdotool " + xdotool) == 0;
        settleFrames(c, frames);
        return ok;
    };
    auto moveTo = [&shell](int x, int y) { return shell("mousemove " + std::to_string(x) + " " + std::to_string(y), 2); };
    auto armed = [&c, reply] {
        const std::string found =
            askAutomation(c, R"({"cmd":"find","visible_only":true,"contains":true,"label":"SELECT POINTS BOX"})");
        if (reply) *reply = found;
        return found.find("\"found\":true") != std::string::npos;
    };
    long long selected = -1;
    for (int attempt = 0; attempt < attempts; ++attempt) {
        if (!moveTo(x0, y0)) return -1;
        if (!armed()) {
            if (!shell("keydown x sleep 0.2 keyup x", 3)) return -1;
            for (int i = 0; i < 10 && !armed(); ++i) settleFrames(c, 1);
            if (!armed()) continue;
        }
        if (!shell("mousedown 1", 2)) return -1;
        for (int i = 1; i <= 6; ++i)
            if (!moveTo(x0 + (x1 - x0) * i / 6, y0 + (y1 - y0) * i / 6)) return -1;
        if (!shell("mouseup 1", 4)) return -1;
        // The drag's end puts the box tool away and counts the selection in the same frame.
        for (int i = 0; i < 20; ++i) {
            if (!armed()) {
                selected = selectedPointsStatus(c, reply);
                if (selected > 0) return selected;
                if (selected == 0) break;
            }
            settleFrames(c, 1);
        }
    }
    return selected;
}

}  // namespace zelt::test
