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

// The program's frame number (-1 when it does not answer).
inline int frameNumber(platform::PipeConnection& c)
{
    std::smatch m;
    const std::string reply = askAutomation(c, R"({"cmd":"ping"})");
    return std::regex_search(reply, m, std::regex(R"re("frame":(\d+))re")) ? std::stoi(m[1]) : -1;
}

// Waits until the program has drawn `frames` more frames, so that it took an input in (fixed sleeps race a
// busy machine).
inline void settleFrames(platform::PipeConnection& c, int frames = 3)
{
    const int start = frameNumber(c);
    for (int i = 0; i < 300 && frameNumber(c) < start + frames; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(30));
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

// The 3D view's image on the screen (x, y, width, height) from the "windows" reply, waiting up to `seconds` while
// the view shows none yet; `reply` keeps the last reply for a failure message.
inline bool viewImageRect(platform::PipeConnection& c, int rect[4], std::string* reply = nullptr, double seconds = 10)
{
    static const std::regex kView(R"re("view":\[(-?\d+),(-?\d+),(\d+),(\d+)\])re");
    for (int i = 0; i < int(seconds * 10); ++i) {
        const std::string windows = askAutomation(c, R"({"cmd":"windows"})");
        if (reply) *reply = windows;
        std::smatch m;
        if (std::regex_search(windows, m, kView)) {
            for (int k = 0; k < 4; ++k) rect[k] = std::stoi(m[k + 1]);
            return true;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return false;
}

// Waits up to `seconds` for a shown item of that label; false when none showed.
inline bool waitShownItem(platform::PipeConnection& c, const std::string& label, int rect[4], double seconds = 5)
{
    const auto until = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (!findShownItem(c, label, rect)) {
        if (std::chrono::steady_clock::now() > until) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return true;
}

// Waits up to `seconds` for a shown item of that label and clicks its centre; false when none showed.
inline bool clickShownItem(platform::PipeConnection& c, const std::string& label, double seconds = 5)
{
    int r[4];
    if (!waitShownItem(c, label, r, seconds)) return false;
    // The pointer arrives first, so the frame that sees the press already has it over the item.
    if (runShell("xdotool mousemove " + std::to_string(r[0] + r[2] / 2) + " " + std::to_string(r[1] + r[3] / 2)) != 0)
        return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    return runShell("xdotool click 1") == 0;
}

// Turns the mouse wheel down at (x, y) until an item of that label is shown (a panel's lower cards sit below
// its bottom edge); false when it never shows.
inline bool scrollToShownItem(platform::PipeConnection& c, const std::string& label, int x, int y, int rect[4])
{
    for (int round = 0; round < 12; ++round) {
        if (findShownItem(c, label, rect)) return true;
        if (runShell("xdotool mousemove " + std::to_string(x) + " " + std::to_string(y) +
                     " sleep 0.2 click --repeat 10 --delay 40 5 sleep 0.3") != 0)
            return false;
    }
    return findShownItem(c, label, rect);
}

// Types `path` into the open file dialog's name field and presses its `button` ("Save##fd_ok", "Open##fd_ok").
// A busy frame can miss the press into the field or a key, which leaves the dialog open with another name: then
// the name is typed and the button pressed again. True once the dialog has closed.
inline bool answerFileDialog(platform::PipeConnection& c, const std::string& path, const std::string& button)
{
    for (int attempt = 0; attempt < 3; ++attempt) {
        int r[4];
        if (!waitShownItem(c, "##fd_path", r, attempt == 0 ? 10 : 1)) return attempt > 0;
        // The pointer settles on the field before the press, so the frame that sees the press gives it the keyboard;
        // Ctrl+A is held over a few frames (a press and release between two frames is lost) to replace the name.
        if (runShell("xdotool mousemove " + std::to_string(r[0] + r[2] / 2) + " " + std::to_string(r[1] + r[3] / 2) +
                     " sleep 0.4 click 1 sleep 0.5 keydown ctrl+a sleep 0.25 keyup ctrl+a sleep 0.3 type --delay 20 '" +
                     path + "'") != 0)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(800));
        if (!clickShownItem(c, button, 10)) return false;
        for (int i = 0; i < 50 && findShownItem(c, "##fd_path", r); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    int r[4];
    return !findShownItem(c, "##fd_path", r);
}

// Answers the program's quit question with its "Quit" button (a click where the automation snapshot puts it);
// false when the question did not open within the time.
inline bool answerQuitQuestion(double seconds)
{
    platform::PipeConnection c;
    std::string error;
    if (!platform::connectPipe(links::kAutomationPipeName, 5000, c, error)) return false;
    std::smatch m;
    std::string quit;  // the match points into it
    const auto until = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (std::chrono::steady_clock::now() < until) {
        quit = askAutomation(c, R"({"cmd":"find","label":"Quit","visible_only":true})");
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

// The end of a window test: the window's close (Alt+F4), with answerIfAsked the quit question answered "Quit"
// when it comes (a session with unsaved work), and the program's exit code (-1 when it did not end in time).
inline int closeApp(AppProcess& app, bool answerIfAsked = false, double seconds = 60)
{
    if (app.exited()) return app.waitForExit(1);
    if (runShell("xdotool key alt+F4") != 0) return -1;
    if (answerIfAsked && !app.waitForText("[app] exit", 5)) answerQuitQuestion(10);
    return app.waitForExit(seconds);
}

}  // namespace zelt::test
