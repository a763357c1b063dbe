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
    while (frameNumber(c) < start + frames && !pastTestDeadline())
        std::this_thread::sleep_for(std::chrono::milliseconds(30));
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

// The 3D view's image on the screen (x, y, width, height) from the "windows" reply, waiting while the view shows
// none yet; `reply` keeps the last reply for a failure message.
inline bool viewImageRect(platform::PipeConnection& c, int rect[4], std::string* reply = nullptr)
{
    static const std::regex kView(R"re("view":\[(-?\d+),(-?\d+),(\d+),(\d+)\])re");
    while (!pastTestDeadline()) {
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

// Waits for a shown item of that label; false when none showed by the test's deadline.
inline bool waitShownItem(platform::PipeConnection& c, const std::string& label, int rect[4])
{
    while (!findShownItem(c, label, rect)) {
        if (pastTestDeadline()) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return true;
}

// Whether a shown item of that label comes within the next `frames` frames: for an item that should not come,
// or a press a busy frame may have missed.
inline bool shownWithinFrames(platform::PipeConnection& c, const std::string& label, int rect[4], int frames)
{
    const int start = frameNumber(c);
    while (!findShownItem(c, label, rect)) {
        if (frameNumber(c) >= start + frames || pastTestDeadline()) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return true;
}

// A click at the centre of the rectangle (x, y, w, h). The pointer arrives first and the program draws a frame
// with it there, so the frame that sees the press already has it over the item.
inline bool clickRect(platform::PipeConnection& c, const int r[4])
{
    if (runShell("xdotool mousemove " + std::to_string(r[0] + r[2] / 2) + " " + std::to_string(r[1] + r[3] / 2)) != 0)
        return false;
    settleFrames(c, 2);
    return runShell("xdotool click 1") == 0;
}

// Waits for a shown item of that label and clicks its centre; false when none showed.
inline bool clickShownItem(platform::PipeConnection& c, const std::string& label)
{
    int r[4];
    return waitShownItem(c, label, r) && clickRect(c, r);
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
        if (attempt == 0 ? !waitShownItem(c, "##fd_path", r) : !shownWithinFrames(c, "##fd_path", r, 10))
            return attempt > 0;
        // The pointer settles on the field before the press, so the frame that sees the press gives it the keyboard;
        // Ctrl+A is held over a few frames (a press and release between two frames is lost) to replace the name.
        if (runShell("xdotool mousemove " + std::to_string(r[0] + r[2] / 2) + " " + std::to_string(r[1] + r[3] / 2) +
                     " sleep 0.4 click 1 sleep 0.5 keydown ctrl+a sleep 0.25 keyup ctrl+a sleep 0.3 type --delay 20 '" +
                     path + "'") != 0)
            return false;
        settleFrames(c, 4);
        if (!clickShownItem(c, button)) return false;
        // The dialog closes in the frames after the press, or stays open with another name.
        const int pressed = frameNumber(c);
        while (findShownItem(c, "##fd_path", r) && frameNumber(c) < pressed + 20 && !pastTestDeadline())
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    int r[4];
    return !findShownItem(c, "##fd_path", r);
}

// The rectangle of the quit question's "Quit" button, when the question is shown.
inline bool quitButton(platform::PipeConnection& c, int rect[4])
{
    std::smatch m;
    const std::string quit = askAutomation(c, R"({"cmd":"find","label":"Quit","visible_only":true})");
    if (quit.find("\"found\":true") == std::string::npos ||
        !std::regex_search(quit, m, std::regex(R"re("rect":\[(-?\d+),(-?\d+),(\d+),(\d+)\])re")))
        return false;
    for (int i = 0; i < 4; ++i) rect[i] = std::stoi(m[i + 1]);
    return true;
}

// Answers the program's quit question with its "Quit" button (a click where the automation snapshot puts it).
// With `app`, waits until either the question shows or the program exits without asking; without it, until the
// question shows. False when no question was answered.
inline bool answerQuitQuestion(AppProcess* app = nullptr)
{
    platform::PipeConnection c;
    std::string error;
    bool connected = false;
    int r[4] = {0, 0, 0, 0};
    while (!pastTestDeadline()) {
        if (app && (app->exited() || app->stderrText().find("[app] exit") != std::string::npos)) return false;
        if (!connected) connected = platform::connectPipe(links::kAutomationPipeName, 2000, c, error);
        if (connected && quitButton(c, r)) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return r[2] > 0 && clickRect(c, r);
}

// The end of a window test: the window's close (Alt+F4), with answerIfAsked the quit question answered "Quit"
// when it comes (a session with unsaved work), and the program's exit code (-1 when it did not end by the test's
// deadline).
inline int closeApp(AppProcess& app, bool answerIfAsked = false)
{
    if (app.exited()) return app.waitForExit();
    if (runShell("xdotool key alt+F4") != 0) return -1;
    if (answerIfAsked) answerQuitQuestion(&app);
    return app.waitForExit();
}

// The forms with a limit of their own, as older tests call them: each wait ends at the test's deadline all the
// same (shownWithinFrames is the look for an item that should not come).
inline bool viewImageRect(platform::PipeConnection& c, int rect[4], std::string* reply, double /*seconds*/)
{
    return viewImageRect(c, rect, reply);
}
inline bool waitShownItem(platform::PipeConnection& c, const std::string& label, int rect[4], double /*seconds*/)
{
    return waitShownItem(c, label, rect);
}
inline bool clickShownItem(platform::PipeConnection& c, const std::string& label, double /*seconds*/)
{
    return clickShownItem(c, label);
}
inline bool answerQuitQuestion(double /*seconds*/) { return answerQuitQuestion(); }
inline int closeApp(AppProcess& app, bool answerIfAsked, double /*seconds*/) { return closeApp(app, answerIfAsked); }

}  // namespace zelt::test
