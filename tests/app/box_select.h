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

// Draws the point box between two screen pixels of the view: X arms it (unless it is armed already: X again
// would put it away), a left drag draws it, and the drag's end puts the tool away. The drag is made again while
// the tool stays armed (a busy frame lost the press). True once a drag ended the tool; `reply` keeps the last
// automation reply for a failure message.
inline bool dragSelectionBox(platform::PipeConnection& c, int x0, int y0, int x1, int y1, int attempts = 3,
                             std::string* reply = nullptr)
{
    auto shell = [&c](const std::string& xdotool, int frames) {
        const bool ok = sendInput(c, xdotool) == 0;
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
    for (int attempt = 0; attempt < attempts; ++attempt) {
        if (!moveTo(x0, y0)) return false;
        if (!armed()) {
            if (!shell("key x", 3)) return false;
            for (int i = 0; i < 10 && !armed(); ++i) settleFrames(c, 1);
            if (!armed()) continue;
        }
        if (!shell("mousedown 1", 2)) return false;
        for (int i = 1; i <= 6; ++i)
            if (!moveTo(x0 + (x1 - x0) * i / 6, y0 + (y1 - y0) * i / 6)) return false;
        if (!shell("mouseup 1", 4)) return false;
        for (int i = 0; i < 20; ++i) {
            if (!armed()) return true;
            settleFrames(c, 1);
        }
    }
    return false;
}

// Selects the points in the box between two screen pixels of the view (dragSelectionBox). Returns the count the
// status line gives once a drag has selected more than none (the drag's end counts the selection in the same
// frame); else the last count seen after `attempts` drags, -1 when none showed.
inline long long boxSelectPoints(platform::PipeConnection& c, int x0, int y0, int x1, int y1, int attempts = 3,
                                 std::string* reply = nullptr)
{
    long long selected = -1;
    for (int attempt = 0; attempt < attempts; ++attempt) {
        if (!dragSelectionBox(c, x0, y0, x1, y1, 1, reply)) continue;
        selected = -1;
        for (int i = 0; i < 20 && (selected = selectedPointsStatus(c, reply)) < 0; ++i) settleFrames(c, 1);
        if (selected > 0) return selected;
    }
    return selected;
}

}  // namespace zelt::test
