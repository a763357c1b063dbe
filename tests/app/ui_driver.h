#pragma once
// Drives the running program through the UI-automation pipe the way a user would: find an item by its label,
// click it (left or right), type into it, read whether it is checked.
#include "app/automation_client.h"

#include <chrono>
#include <regex>
#include <string>
#include <thread>

namespace zelt::test {

struct UiDriver {
    platform::PipeConnection pipe;
    std::string last;  // the last reply, for failure messages

    // The program answering is ours when it reports the pointer where this display's pointer was just put.
    bool connectToOurs()
    {
        for (int i = 0; !pastTestDeadline(); ++i) {
            std::string error;
            pipe.close();
            if (platform::connectPipe(links::kAutomationPipeName, 2000, pipe, error)) {
                const int x = 700 + i % 50, y = 450;
                runShell("xdotool mousemove " + std::to_string(x) + " " + std::to_string(y));
                waitHeldInput(pipe, [&](const HeldInput& in) { return in.x == x && in.y == y; }, 20);
                last = askAutomation(pipe, R"({"cmd":"windows"})");
                if (last.find("\"mouse\":[" + std::to_string(x) + "," + std::to_string(y) + "]") != std::string::npos)
                    return true;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(700));
        }
        return false;
    }
    std::string find(const std::string& label, int nth = 0)
    {
        const std::string request =
            R"({"cmd":"find","visible_only":true,"nth":)" + std::to_string(nth) + R"(,"label":")" + label + "\"}";
        last = askAutomation(pipe, request);
        if (last.rfind("write failed", 0) == 0 || last.rfind("read failed", 0) == 0) {
            if (connectToOurs()) last = askAutomation(pipe, request);
        }
        return last;
    }
    // The rectangle (x, y, w, h) of the first item with the label that is on screen (several items may share
    // a label, some of them clipped away).
    bool locate(const std::string& label, int rect[4])
    {
        for (int nth = 0; nth < 8; ++nth) {
            const std::string reply = find(label, nth);
            std::smatch m;
            if (!std::regex_search(reply, m, std::regex(R"re("rect":\[(-?\d+),(-?\d+),(\d+),(\d+)\])re"))) return false;
            for (int i = 0; i < 4; ++i) rect[i] = std::stoi(m[i + 1]);
            if (rect[2] > 0) return true;
        }
        return false;
    }
    bool waitFor(const std::string& label) { return shownBefore(-1, label); }
    // Whether the item shows within the next `frames` frames: for an item that should not come, or a press a
    // busy frame may have missed.
    bool shownWithinFrames(const std::string& label, int frames) { return shownBefore(frameNumber(pipe) + frames, label); }
    // Waits for the item until frame `lastFrame` (-1: until the test's deadline).
    bool shownBefore(int lastFrame, const std::string& label)
    {
        int r[4];
        while (!pastTestDeadline() && (lastFrame < 0 || frameNumber(pipe) < lastFrame)) {
            if (locate(label, r)) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        return false;
    }
    bool click(const std::string& label, int button = 1)
    {
        int r[4] = {0, 0, 0, 0};
        while (!locate(label, r) && !pastTestDeadline()) std::this_thread::sleep_for(std::chrono::milliseconds(50));
        if (r[2] == 0) return false;
        return sendInput(pipe, "mousemove " + std::to_string(r[0] + r[2] / 2) + " " + std::to_string(r[1] + r[3] / 2) +
                                   " click " + std::to_string(button)) == 0;
    }
    // Clicks the item and types the text (xdotool's own escaping; no shell quoting inside the text).
    bool typeInto(const std::string& label, const std::string& text)
    {
        if (!click(label)) return false;
        return sendInput(pipe, "type --delay 30 '" + text + "'") == 0;
    }
    bool key(const std::string& keys) { return sendInput(pipe, "key " + keys) == 0; }
    bool checked(const std::string& label) { return find(label).find("\"checked\":true") != std::string::npos; }
};

}  // namespace zelt::test
