#pragma once
// The test side of the UI-automation pipe: one request, one reply, with the limits the program uses.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "app/app_process.h"
#include "links/automation_pipe.h"
#include "platform/local_pipe.h"
#include "support/x_input.h"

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
    if (start < 0) return;  // the program does not answer (it ended): no frame to wait for
    for (int now = start; now >= 0 && now < start + frames && !pastTestDeadline(); now = frameNumber(c))
        std::this_thread::sleep_for(std::chrono::milliseconds(30));
}

// What the program's UI took in by its last frame: the pointer (screen coordinates), the buttons held (bit 0 left,
// 1 right, 2 middle), how many keys are held and how many presses it has seen. frame is -1 when the program does
// not answer.
struct HeldInput {
    int frame = -1, x = 0, y = 0, mouseDown = 0, keysDown = 0;
    long long presses = 0;
};

inline HeldInput heldInput(platform::PipeConnection& c)
{
    static const std::regex kFrame(R"re("frame":(\d+),"mouse_down":(\d+),"keys_down":(\d+),"presses":(\d+))re");
    static const std::regex kMouse(R"re("mouse":\[(-?\d+),(-?\d+)\])re");
    const std::string reply = askAutomation(c, R"({"cmd":"windows"})");
    // The pointer off every window reads as a huge coordinate: clamped, not parsed into an overflow.
    auto number = [](const std::string& s) { return int(std::clamp(std::strtoll(s.c_str(), nullptr, 10), -1000000LL, 1000000LL)); };
    HeldInput in;
    std::smatch m;
    if (!std::regex_search(reply, m, kFrame)) return in;
    in.frame = number(m[1]), in.mouseDown = number(m[2]), in.keysDown = number(m[3]);
    in.presses = std::strtoll(m[4].str().c_str(), nullptr, 10);
    if (std::regex_search(reply, m, kMouse)) in.x = number(m[1]), in.y = number(m[2]);
    return in;
}

// Waits until the UI shows `taken`, or `frames` frames went by without it (input the UI does not count, such as
// a key it has no code for, or the pointer outside the window), or the program no longer answers (a key that
// ends it); false at the test's deadline.
template <class Taken>
bool waitHeldInput(platform::PipeConnection& c, Taken&& taken, int frames = 60)
{
    const int start = frameNumber(c);
    while (!pastTestDeadline()) {
        const HeldInput in = heldInput(c);
        if (in.frame < 0) return true;
        if (taken(in) || in.frame >= start + frames) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return false;
}

// Waits until a frame has seen the press sent after `start`: false when the program ended first, or at the test's
// deadline. The program hands every press that reaches it to one of its frames (a release that follows it in a
// batch waits for the next frame), so a press no frame has seen yet is still on its way: on a loaded machine the
// X server can hand it over many frames late, and a second press sent then would act twice (two tabs stepped, a
// Shift+Tab that floats the panels and docks them back at once).
inline bool pressSeenSince(platform::PipeConnection& c, const HeldInput& start)
{
    while (!pastTestDeadline()) {
        const HeldInput in = heldInput(c);
        if (in.frame < 0) return false;
        if (in.presses > start.presses) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return false;
}

// A key pressed and let go with its modifiers held round it (held until the UI holds them, as keydown does). The
// key's press and release go to the X server together and reach the program in one batch of events (xdotool where
// XTest cannot send the key): the program holds a release that follows its press in a batch back to the next frame,
// so exactly one frame sees the key down and the UI's key repeat (a key down in a later frame 0.275 s on) never
// starts. A gap between the two would not keep that on a busy machine: a late release or slow frames stretched a
// Ctrl+Z into two undo steps. The modifiers are let go once a frame has seen the press.
inline bool tapKey(platform::PipeConnection& c, const std::string& combo)
{
    const auto plus = combo.rfind('+', combo.size() - 2);
    const std::string mods = plus == std::string::npos ? "" : combo.substr(0, plus);
    const std::string key = plus == std::string::npos ? combo : combo.substr(plus + 1);
    const int modKeys = mods.empty() ? 0 : int(std::count(mods.begin(), mods.end(), '+')) + 1;
    const int before = heldInput(c).keysDown;
    if (!mods.empty()) {
        if (runShell("xdotool keydown " + mods) != 0) return false;
        waitHeldInput(c, [&](const HeldInput& in) { return in.keysDown >= before + modKeys; });
    }
    const HeldInput start = heldInput(c);
    if (start.frame >= 0) {  // else the program ended
        if (!tapKeyByServer(key, 0) && runShell("xdotool keydown " + key + " keyup " + key) != 0) return false;
        pressSeenSince(c, start);
    }
    if (!mods.empty()) {
        if (runShell("xdotool keyup " + mods) != 0) return false;
        waitHeldInput(c, [&](const HeldInput& in) { return in.keysDown <= before; });
    }
    return true;
}

namespace detail {

// The words of an xdotool command line, quotes kept (they go back to the shell as they are).
inline std::vector<std::string> shellWords(const std::string& line)
{
    std::vector<std::string> words;
    std::string word;
    char quote = 0;
    for (char ch : line) {
        if (quote) {
            word += ch;
            if (ch == quote) quote = 0;
        } else if (ch == '\'' || ch == '"') {
            word += ch;
            quote = ch;
        } else if (ch == ' ' || ch == '\t') {
            if (!word.empty()) words.push_back(word), word.clear();
        } else {
            word += ch;
        }
    }
    if (!word.empty()) words.push_back(word);
    return words;
}

inline bool isInputCommand(const std::string& w)
{
    static const char* const kCommands[] = {"mousemove", "mousemove_relative", "click", "mousedown", "mouseup",
                                            "key", "keydown", "keyup", "type", "sleep"};
    for (const char* k : kCommands)
        if (w == k) return true;
    return false;
}

// The UI's bit of an xdotool button (1 left, 2 middle, 3 right); 0 for the wheel's buttons.
inline int buttonBit(const std::string& button)
{
    return button == "1" ? 1 : button == "3" ? 2 : button == "2" ? 4 : 0;
}

inline int comboKeys(const std::string& combo) { return int(std::count(combo.begin(), combo.end(), '+')) + 1; }

// The words after the command's options (--delay 20, --repeat 2, --).
inline std::vector<std::string> operands(const std::vector<std::string>& args)
{
    std::vector<std::string> out;
    for (std::size_t i = 0; i < args.size(); ++i) {
        if (args[i] == "--") {
            out.insert(out.end(), args.begin() + long(i) + 1, args.end());
            break;
        }
        if (args[i].rfind("--", 0) == 0) {
            if (args[i] == "--delay" || args[i] == "--repeat" || args[i] == "--window") ++i;
            continue;
        }
        out.push_back(args[i]);
    }
    return out;
}

inline std::string joined(const std::vector<std::string>& words)
{
    std::string s;
    for (const std::string& w : words) s += (s.empty() ? "" : " ") + w;
    return s;
}

}  // namespace detail

// Runs an xdotool command line (`xdotool` left out) one command at a time, and after each waits until the UI took
// it in instead of pausing: a move until the UI reports the pointer there, a press until the UI holds the button
// or the keys, a release until it lets go, then two frames drawn with it. A `click` is a press held until the UI
// saw it, then a release (a double click's second press follows as soon as the UI saw the first let go); a `key`
// is a tap the UI saw once (tapKey); a `type` goes to the X server as one batch of taps timed by the server. A
// `sleep` while a button or key is held keeps it held for frames (a drag, a held key); any other `sleep` is left out.
// 0 when every command ran, as runShell gives; without an answering program the line runs as it stands.
inline int sendInput(platform::PipeConnection& c, const std::string& line)
{
    HeldInput now = heldInput(c);
    if (now.frame < 0) {
        std::fprintf(stderr, "[test] no program answers the automation pipe: sent without waiting: %s\n", line.c_str());
        return runShell("xdotool " + line);
    }
    const std::vector<std::string> words = detail::shellWords(line);
    int held = 0;  // buttons and keys this line pressed and has not let go
    for (std::size_t i = 0; i < words.size();) {
        const std::string command = words[i];
        std::vector<std::string> args;
        for (++i; i < words.size() && !detail::isInputCommand(words[i]); ++i) args.push_back(words[i]);
        const std::vector<std::string> ops = detail::operands(args);
        auto run = [&](const std::string& what) { return runShell("xdotool " + what) == 0; };
        bool ok = true;
        if (command == "sleep") {
            if (held > 0 && !ops.empty()) settleFrames(c, std::max(2, int(std::ceil(std::atof(ops[0].c_str()) * 20))));
            continue;
        }
        now = heldInput(c);
        if (command == "mousemove" && ops.size() >= 2) {
            const int x = std::atoi(ops[0].c_str()), y = std::atoi(ops[1].c_str());
            ok = run(command + " " + detail::joined(args)) &&
                 waitHeldInput(c, [&](const HeldInput& in) { return in.x == x && in.y == y; });
        } else if (command == "mousemove_relative" && ops.size() >= 2) {
            const int x = now.x + std::atoi(ops[0].c_str()), y = now.y + std::atoi(ops[1].c_str());
            ok = run(command + " " + detail::joined(args)) &&
                 waitHeldInput(c, [&](const HeldInput& in) { return in.x == x && in.y == y; });
        } else if ((command == "click" || command == "mousedown" || command == "mouseup") && !ops.empty() &&
                   detail::buttonBit(ops.back()) != 0) {
            const int bit = detail::buttonBit(ops.back());
            // A double click's presses follow each other as soon as the UI saw each (it counts the time between
            // them in its own frames).
            const auto repeat = std::find(args.begin(), args.end(), "--repeat");
            const int times = repeat != args.end() && repeat + 1 != args.end() ? std::max(1, std::atoi(repeat[1].c_str())) : 1;
            for (int n = 0; n < times && ok; ++n) {
                if (command != "mouseup")
                    ok = run("mousedown " + ops.back()) &&
                         waitHeldInput(c, [&](const HeldInput& in) { return (in.mouseDown & bit) != 0; });
                if (ok && command != "mousedown")
                    ok = run("mouseup " + ops.back()) &&
                         waitHeldInput(c, [&](const HeldInput& in) { return (in.mouseDown & bit) == 0; });
            }
            held += command == "mousedown" ? 1 : command == "mouseup" ? -1 : 0;
        } else if (command == "key") {
            for (const std::string& combo : ops) ok = ok && tapKey(c, combo);
        } else if (command == "keydown" || command == "keyup") {
            for (const std::string& combo : ops) {
                const int keys = detail::comboKeys(combo);
                const int before = heldInput(c).keysDown;
                if (command != "keyup")
                    ok = ok && run("keydown " + combo) &&
                         waitHeldInput(c, [&](const HeldInput& in) { return in.keysDown >= before + keys; });
                if (ok && command != "keydown")
                    ok = run("keyup " + combo) && waitHeldInput(c, [&](const HeldInput& in) {
                             return in.keysDown <= std::max(0, before - keys);
                         });
                held += command == "keydown" ? 1 : command == "keyup" ? -1 : 0;
            }
        } else if (command == "type" && ops.size() == 1) {
            // The taps of the text go to the X server together, each at its time by the server's clock.
            const auto delay = std::find(args.begin(), args.end(), "--delay");
            const double seconds =
                delay != args.end() && delay + 1 != args.end() ? std::atof(delay[1].c_str()) / 1000 : 0.012;
            std::string text = ops[0];
            if (text.size() >= 2 && (text[0] == '\'' || text[0] == '"') && text.back() == text[0])
                text = text.substr(1, text.size() - 2);
            ok = typeByServer(text, seconds) || run(command + " " + detail::joined(args));
        } else {
            ok = run(command + " " + detail::joined(args));
        }
        if (!ok) return 1;
        settleFrames(c, 2);
    }
    return 0;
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

// An entry of the open main menu `menu`, which may be taller than the screen: the menu's popup is turned down
// with the wheel, as a user reaches its end, until the whole entry is on the screen; `rect` gets where.
inline bool menuEntryIntoView(platform::PipeConnection& c, const std::string& menu, const std::string& entry,
                              int rect[4])
{
    constexpr int kScreenHeight = 900;  // the test display's
    int header[4];
    if (!findShownItem(c, menu, header)) return false;
    for (int turn = 0; turn < 30; ++turn) {
        if (findShownItem(c, entry, rect) && rect[1] + rect[3] <= kScreenHeight) return true;
        // Turn the wheel only over an open menu that holds the entry (out of sight); else wait a few frames.
        const std::string listed = askAutomation(c, R"({"cmd":"find","label":")" + entry + R"("})");
        if (listed.find("\"found\":true") == std::string::npos) {
            settleFrames(c, 3);
            continue;
        }
        if (sendInput(c, "mousemove " + std::to_string(header[0] + 60) + " " + std::to_string(kScreenHeight / 2) +
                             " click 5") != 0)
            return false;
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

// Waits until a text field of the UI holds the keyboard (a field just opened takes it in a frame that follows);
// false at the test's deadline.
inline bool waitTextInput(platform::PipeConnection& c)
{
    while (askAutomation(c, R"({"cmd":"windows"})").find("\"want_text_input\":true") == std::string::npos) {
        if (pastTestDeadline()) return false;
        settleFrames(c, 1);
    }
    return true;
}

// Waits until no item of that label is shown; false when one still shows at the test's deadline.
inline bool waitItemGone(platform::PipeConnection& c, const std::string& label)
{
    int r[4];
    while (findShownItem(c, label, r)) {
        if (pastTestDeadline()) return false;
        settleFrames(c, 1);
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
    return sendInput(c, "mousemove " + std::to_string(r[0] + r[2] / 2) + " " + std::to_string(r[1] + r[3] / 2) +
                            " click 1") == 0;
}

// Waits for a shown item of that label and clicks its centre; false when none showed.
inline bool clickShownItem(platform::PipeConnection& c, const std::string& label)
{
    int r[4];
    return waitShownItem(c, label, r) && clickRect(c, r);
}

// Clicks the shown item `label` until `shows` comes on the screen: a busy frame can miss the press, and an item
// just scrolled to can still move under the pointer while the wheel's last turns land. Only the last try waits to
// the test's deadline.
inline bool clickUntilShown(platform::PipeConnection& c, const std::string& label, const std::string& shows)
{
    for (int attempt = 0; attempt < 5; ++attempt) {
        int r[4];
        if (!clickShownItem(c, label)) return false;
        if (attempt == 4 ? waitShownItem(c, shows, r) : shownWithinFrames(c, shows, r, 40)) return true;
    }
    return false;
}

// A panel opened from a main-menu entry (such as View > Properties) until `shows`, an item of the panel, is on the
// screen. The entry may toggle a panel that was shown already behind another tab (the next press brings it to the
// front), and a busy frame can miss the press on the menu: so the menu is opened again, and only the last try waits
// to the test's deadline.
inline bool showFromMenu(platform::PipeConnection& c, const std::string& menu, const std::string& entry,
                         const std::string& shows)
{
    for (int attempt = 0; attempt < 5; ++attempt) {
        int r[4];
        if (!findShownItem(c, entry, r) && !clickShownItem(c, menu)) return false;
        if (!menuEntryIntoView(c, menu, entry, r)) continue;
        if (!clickRect(c, r)) return false;
        if (attempt == 4 ? waitShownItem(c, shows, r) : shownWithinFrames(c, shows, r, 40)) return true;
    }
    return false;
}

// Turns the mouse wheel down at (x, y) until an item of that label is shown (a panel's lower cards sit below
// its bottom edge); false when it never shows.
inline bool scrollToShownItem(platform::PipeConnection& c, const std::string& label, int x, int y, int rect[4])
{
    for (int round = 0; round < 12; ++round) {
        if (findShownItem(c, label, rect)) return true;
        if (sendInput(c, "mousemove " + std::to_string(x) + " " + std::to_string(y) + " click --repeat 10 --delay 40 5") != 0)
            return false;
    }
    return findShownItem(c, label, rect);
}

// The text a shown field reports (nullopt when none shows or it reports none).
inline std::optional<std::string> shownItemValue(platform::PipeConnection& c, const std::string& label)
{
    static const std::regex kValue(R"re("value":"((?:[^"\\]|\\.)*)")re");
    const std::string found = askAutomation(c, R"({"cmd":"find","visible_only":true,"label":")" + label + R"("})");
    std::smatch m;
    if (found.find("\"found\":true") == std::string::npos || !std::regex_search(found, m, kValue)) return std::nullopt;
    return m[1].str();
}

// Waits until the shown field holds `text`. Typed characters reach the UI a frame at a time, on a loaded machine
// many frames after they were sent, and a press sent meanwhile waits behind them. False when the field's text
// stood still for `frames` frames without holding it (a key was lost), or at the test's deadline.
inline bool waitFieldText(platform::PipeConnection& c, const std::string& label, const std::string& text, int frames = 30)
{
    std::optional<std::string> seen;
    int since = frameNumber(c);
    while (!pastTestDeadline()) {
        const std::optional<std::string> now = shownItemValue(c, label);
        if (now == text) return true;
        const int frame = frameNumber(c);
        if (frame < 0) return false;
        if (now != seen || since < 0) {
            seen = now;
            since = frame;
        } else if (frame >= since + frames) {
            return false;
        }
        settleFrames(c, 1);
    }
    return false;
}

// Types `path` into the open file dialog's name field and presses its `button` ("Save##fd_ok", "Open##fd_ok")
// once the field holds the whole name. A busy frame can miss the press into the field or a key, which leaves
// another name: then the name is typed again. True once the dialog has closed.
inline bool answerFileDialog(platform::PipeConnection& c, const std::string& path, const std::string& button)
{
    for (int attempt = 0; attempt < 3; ++attempt) {
        int r[4];
        if (attempt == 0 ? !waitShownItem(c, "##fd_path", r) : !shownWithinFrames(c, "##fd_path", r, 10))
            return attempt > 0;
        // The pointer settles on the field before the press, so the frame that sees the press gives it the keyboard;
        // Ctrl+A is held until the UI holds it (a press and release between two frames is lost) to replace the name.
        if (sendInput(c, "mousemove " + std::to_string(r[0] + r[2] / 2) + " " + std::to_string(r[1] + r[3] / 2) +
                             " click 1 key ctrl+a type --delay 20 '" + path + "'") != 0)
            return false;
        if (!waitFieldText(c, "##fd_path", path)) continue;
        if (!clickShownItem(c, button)) return false;
        // The dialog closes in the frames after the press, or stays open with another name.
        const int pressed = frameNumber(c);
        while (findShownItem(c, "##fd_path", r) && frameNumber(c) < pressed + 20 && !pastTestDeadline())
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    int r[4];
    return !findShownItem(c, "##fd_path", r);
}

// Draw / Edit > DXF interchange > Import DXF... with `path` answered in its file dialog, in a session whose DXF
// interchange card has not been opened yet (the press on its heading opens it).
inline bool importDxfFromDrawEdit(platform::PipeConnection& c, const std::string& path)
{
    int card[4], button[4];
    if (!showFromMenu(c, "View", "Draw / Edit", "Draw and Snap") || !findShownItem(c, "Draw and Snap", card))
        return false;
    const int panelX = card[0] + card[2] / 2, panelY = card[1] + 40;
    return scrollToShownItem(c, "DXF interchange", panelX, panelY, card) && clickRect(c, card) &&
           scrollToShownItem(c, "Import DXF...", panelX, panelY, button) &&
           clickUntilShown(c, "Import DXF...", "##fd_path") && answerFileDialog(c, path, "Open##fd_ok");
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
// With `app`, waits until either the question shows or the program exits without asking, and clicks again while
// the question stays; without it, until the question shows. False when no question was answered.
inline bool answerQuitQuestion(AppProcess* app = nullptr)
{
    platform::PipeConnection c;
    std::string error;
    bool connected = false, answered = false;
    int r[4] = {0, 0, 0, 0};
    while (!pastTestDeadline()) {
        if (app && (app->exited() || app->stderrText().find("[app] exit") != std::string::npos)) return answered;
        if (!connected) connected = platform::connectPipe(links::kAutomationPipeName, 2000, c, error);
        if (connected && quitButton(c, r)) {
            answered = clickRect(c, r) || answered;
            if (!app) return answered;
            settleFrames(c, 30);
            continue;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return answered;
}

// The window's close keys (Alt+F4) as a tap the UI saw, through a connection of its own to the automation pipe
// (the test's own is closed by then); the plain keys when no program answers. 0 once sent, as runShell gives.
inline int pressCloseKeys()
{
    platform::PipeConnection c;
    std::string error;
    if (!platform::connectPipe(links::kAutomationPipeName, 5000, c, error)) return runShell("xdotool key alt+F4");
    return tapKey(c, "alt+F4") ? 0 : 1;
}

// The end of a window test: the window's close (Alt+F4), with answerIfAsked the quit question answered "Quit"
// when it comes (a session with unsaved work), and the program's exit code (-1 when it did not end by the test's
// deadline).
inline int closeApp(AppProcess& app, bool answerIfAsked = false)
{
    if (app.exited()) return app.waitForExit();
    if (pressCloseKeys() != 0) return -1;
    if (answerIfAsked) answerQuitQuestion(&app);
    return app.waitForExit();
}

}  // namespace zelt::test
