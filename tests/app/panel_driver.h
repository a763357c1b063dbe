#pragma once
// Drives panels of the running program through the automation pipe: finds items by label (rows of a table in
// top-to-bottom order), brings a panel to the front, clicks items with xdotool, types lines and takes screenshots.
#include "app/app_process.h"
#include "app/automation_client.h"
#include "links/automation_pipe.h"
#include "platform/local_pipe.h"
#include "render/stream_test_cloud.h"
#include "support/test_paths.h"

#include <algorithm>
#include <fstream>
#include <map>
#include <regex>
#include <string_view>
#include <thread>

namespace zelt::test {

struct Rect {
    int x = 0, y = 0, w = 0, h = 0;
    std::string reply;
    bool checked() const { return reply.find("\"checked\":true") != std::string::npos; }
    std::string centre() const { return std::to_string(x + w / 2) + " " + std::to_string(y + h / 2); }
};

struct Ui {
    platform::PipeConnection pipe;
    std::string last;

    bool connect()
    {
        std::string error;
        return platform::connectPipe(links::kAutomationPipeName, 10000, pipe, error);
    }
    std::string ask(const std::string& request) { return last = askAutomation(pipe, request); }
    // The nth visible item with this label (or containing it); only among the items of the windows whose name
    // holds `window`, when one is given (a cloud's name shows in more than one panel).
    bool find(const std::string& label, Rect& r, int nth = 0, bool contains = false, const std::string& window = {})
    {
        last = askAutomation(pipe, R"({"cmd":"find","visible_only":true,"label":")" + label + "\",\"nth\":" +
                                             std::to_string(nth) + (contains ? R"(,"contains":true)" : "") +
                                             (window.empty() ? "" : R"(,"window":")" + window + "\"") + "}");
        std::smatch m;
        if (!std::regex_search(last, m, std::regex(R"re("rect":\[(-?\d+),(-?\d+),(\d+),(\d+)\])re"))) return false;
        r = {std::stoi(m[1]), std::stoi(m[2]), std::stoi(m[3]), std::stoi(m[4]), last};
        return r.w > 0;
    }
    // The part of the window the item is drawn in that shows its contents (within its padding and scroll bar; a
    // scrolling region is a window of its own), from the program's list of windows.
    bool windowClip(const Rect& item, Rect& window)
    {
        std::smatch m;
        if (!std::regex_search(item.reply, m, std::regex(R"re("window":"((?:[^"\\]|\\.)*)")re"))) return false;
        const std::string windows = ask(R"({"cmd":"windows"})");
        // The window's own entry (its name followed by its id), not the modal's record of it.
        const std::size_t at = windows.find("{\"name\":\"" + m[1].str() + "\",\"id\":");
        if (at == std::string::npos) return false;
        const std::string entry = windows.substr(at, windows.find('}', at) - at);
        if (!std::regex_search(entry, m, std::regex(R"re("clip":\[(-?\d+),(-?\d+),(\d+),(\d+)\])re"))) return false;
        window = {std::stoi(m[1]), std::stoi(m[2]), std::stoi(m[3]), std::stoi(m[4]), entry};
        return true;
    }
    // An idle program draws a new frame (and publishes what it shows) only on input: a nudge of the pointer.
    static void nudge() { runShell("xdotool mousemove_relative 1 0 mousemove_relative -- -1 0"); }
    // An xdotool command line, each command waiting until the program took it in (sendInput).
    bool send(const std::string& line) { return sendInput(pipe, line) == 0; }
    // nth 0 waits for any item of the label on screen (a tab and its window share one; one may be clipped).
    bool waitFor(const std::string& label, Rect* out = nullptr, int nth = 0, bool contains = false)
    {
        return shownBefore(-1, label, out, nth, contains);
    }
    // Whether the item shows within the next `frames` frames: for an item that should not come, or a press a
    // busy frame may have missed.
    bool shownWithinFrames(const std::string& label, int frames, Rect* out = nullptr, int nth = 0,
                           bool contains = false)
    {
        return shownBefore(frameNumber(pipe) + frames, label, out, nth, contains);
    }
    bool gone(const std::string& label)
    {
        Rect r;
        while (!pastTestDeadline()) {
            if (!find(label, r)) return true;
            nudge();
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        return false;
    }
    // Waits for the item until frame `lastFrame` (-1: until the test's deadline).
    bool shownBefore(int lastFrame, const std::string& label, Rect* out, int nth, bool contains)
    {
        Rect r;
        while (!pastTestDeadline() && (lastFrame < 0 || frameNumber(pipe) < lastFrame)) {
            for (int k = 0; k < (nth == 0 ? 6 : 1); ++k)
                if (find(label, r, nth == 0 ? k : nth, contains)) {
                    if (out) *out = r;
                    return true;
                }
            nudge();
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        return false;
    }
    // Every item with exactly this label, top to bottom (rows of a table share their widgets' labels); only in the
    // windows whose name holds `window`, when one is given.
    std::vector<Rect> rows(const std::string& label, const std::string& window = {})
    {
        last = askAutomation(pipe, R"({"cmd":"list","max":2000,"q":")" + label + "\"" +
                                       (window.empty() ? "" : R"(,"window":")" + window + "\"") + "}");
        std::vector<Rect> out;
        const std::regex item(
            R"re("label":"([^"]*)".*?"rect":\[(-?\d+),(-?\d+),(\d+),(\d+)\].*?"checkable":(true|false),"checked":(true|false))re");
        for (auto it = std::sregex_iterator(last.begin(), last.end(), item); it != std::sregex_iterator(); ++it) {
            const std::smatch& m = *it;
            if (m[1] != label || std::stoi(m[4]) == 0) continue;
            // An item may be listed twice (its box and its state); the state is on the checkable one.
            Rect r{std::stoi(m[2]), std::stoi(m[3]), std::stoi(m[4]), std::stoi(m[5]),
                   m[7] == "true" ? "\"checked\":true" : ""};
            auto same = std::find_if(out.begin(), out.end(), [&](const Rect& o) { return o.x == r.x && o.y == r.y; });
            if (same == out.end())
                out.push_back(r);
            else if (m[6] == "true")
                *same = r;
        }
        std::sort(out.begin(), out.end(), [](const Rect& a, const Rect& b) { return a.y < b.y; });
        return out;
    }
    bool clickRow(const std::string& label, std::size_t row)
    {
        const std::vector<Rect> all = rows(label);
        if (row >= all.size()) return false;
        // The pointer moves off after the click: the frames that follow publish the row's new state.
        return send("mousemove " + all[row].centre() + " click 1 mousemove_relative 3 0 mousemove_relative -- -3 0");
    }
    // Whether the row's toggle is on, once it shows `expected` (or after twenty frames).
    bool rowChecked(const std::string& label, std::size_t row, bool expected)
    {
        bool on = false;
        const int until = frameNumber(pipe) + 20;
        while (frameNumber(pipe) < until && !pastTestDeadline()) {
            const std::vector<Rect> all = rows(label);
            on = row < all.size() && all[row].checked();
            if (on == expected) break;
            nudge();
        }
        return on;
    }
    // nth 0 is the first of the label that is on screen (items of that label clipped away are passed over).
    bool click(const std::string& label, int nth = 0, const std::string& how = "click 1")
    {
        Rect r;
        bool found = false;
        while (!found && !pastTestDeadline()) {
            for (int k = 0; k < (nth == 0 ? 6 : 1) && !found; ++k) found = find(label, r, nth == 0 ? k : nth);
            if (!found) {
                nudge();
                std::this_thread::sleep_for(std::chrono::milliseconds(100));
            }
        }
        if (!found) return false;
        return send("mousemove " + r.centre() + " " + how);
    }
    // A double click on the item (doubleClickHere) until `shows` is on the screen (an item whose label holds it when
    // `contains`): on a busy machine the program can draw its frames too far apart for two presses to make one.
    bool doubleClick(const std::string& label, const std::string& shows, bool contains = false)
    {
        for (int attempt = 0; attempt < 8; ++attempt) {
            if (!click(label, 0, "") || !doubleClickHere()) return false;
            if (attempt == 7 ? waitFor(shows, nullptr, 0, contains) : shownWithinFrames(shows, 30, nullptr, 0, contains))
                return true;
        }
        return false;
    }
    // Two clicks where the pointer is, sent to the X server at once and timed by its clock (a loaded test would
    // space them past the UI's double-click time), until the UI saw both presses and the button let go.
    bool doubleClickHere()
    {
        const HeldInput start = heldInput(pipe);
        if (!doubleClickByServer(1, 0.05)) return send("click --repeat 2 1");
        waitHeldInput(pipe,
                      [&](const HeldInput& in) { return in.presses >= start.presses + 2 && (in.mouseDown & 1) == 0; });
        settleFrames(pipe, 2);
        return true;
    }
    // The nth shown item of that label among the items of one window (a menu's popup, a dialog); a label shown
    // twice (a tab and its window) counts its shown ones.
    bool clickIn(const std::string& window, const std::string& label, int nth = 0)
    {
        Rect r;
        while (r.w == 0 && !pastTestDeadline()) {
            for (int k = 0, shown = 0; k < 6 && r.w == 0; ++k)
                if (findIn(window, label, k, r) && shown++ != nth) r.w = 0;
            if (r.w == 0) std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        if (r.w == 0) return false;
        return send("mousemove " + r.centre() + " click 1");
    }
    bool findIn(const std::string& window, const std::string& label, int nth, Rect& r)
    {
        ask(R"({"cmd":"find","visible_only":true,"label":")" + label + R"(","window":")" + window + R"(","nth":)" +
            std::to_string(nth) + "}");
        std::smatch m;
        if (!std::regex_search(last, m, std::regex(R"re("rect":\[(-?\d+),(-?\d+),(\d+),(\d+)\])re"))) return false;
        r = {std::stoi(m[1]), std::stoi(m[2]), std::stoi(m[3]), std::stoi(m[4]), last};
        return r.w > 0;
    }
    // A main-menu entry: the menu's title in the bar, then the entry in its popup.
    bool chooseMenu(const std::string& menu, const std::string& entry)
    {
        int r[4];
        return click(menu) && menuEntryIntoView(pipe, menu, entry, r) && clickIn("##Menu_00", entry);
    }
    // The labels and disabled states of the items in the open menu (the popup window of that level).
    std::map<std::string, bool> menuItems(const std::string& window)
    {
        ask(R"({"cmd":"list","labeled_only":true,"window":")" + window + R"("})");
        std::map<std::string, bool> items;
        const std::regex item(R"re(\{"id":\d+,"label":"((?:[^"\\]|\\.)*)","window":"([^"]*)".*?"disabled":(true|false))re");
        for (auto it = std::sregex_iterator(last.begin(), last.end(), item); it != std::sregex_iterator(); ++it)
            if ((*it)[2] == window) items[(*it)[1]] = (*it)[3] == "true";
        return items;
    }
    // A panel opened from a main-menu entry (such as View > Properties) until `shows`, an item of the panel,
    // is on the screen (test::showFromMenu).
    bool showFromMenu(const std::string& menu, const std::string& entry, const std::string& shows)
    {
        return test::showFromMenu(pipe, menu, entry, shows);
    }
    // An item scrolled out of its window's sight: the wheel turns, down and then up, at the point the snapshot
    // names for the item, or at `wheelX`, `wheelY` (a point of its window) when the snapshot holds no such item
    // yet, until the item is on the screen; `shown` gets where.
    bool scrollIntoView(const std::string& label, Rect& shown, int wheelX = -1, int wheelY = -1)
    {
        int r[4];
        for (const char* button : {"5", "4"})
            for (int round = 0; round < 12; ++round) {
                if (findShownItem(pipe, label, r)) {
                    shown = {r[0], r[1], r[2], r[3], {}};
                    return true;
                }
                Rect any;
                std::smatch pt;
                int x = wheelX, y = wheelY;
                if (find(label, any) && std::regex_search(any.reply, pt, std::regex(R"re("pt":\[(-?\d+),(-?\d+)\])re")))
                    x = std::stoi(pt[1]), y = std::stoi(pt[2]);
                if (x < 0 || !send("mousemove " + std::to_string(x) + " " + std::to_string(y) + " click --repeat 6 --delay 40 " + button))
                    return false;
            }
        return false;
    }
    // An item turned into sight (scrollIntoView) and then held still for some frames, wholly within its window's
    // sight: a panel can still be turning by itself (a card opened at its foot turns into sight over its first
    // frames), and an item at its window's edge shows in part, so a click at its centre would land off it. One at
    // an edge is turned in by a notch of the wheel; one taller than its window counts as shown. `shown` gets where.
    bool steadyInSight(const std::string& label, Rect& shown, int wheelX = -1, int wheelY = -1)
    {
        constexpr int kStillFrames = 3;
        Rect seen;
        int stillSince = -1;
        for (int notch = 0; notch < 8 && !pastTestDeadline();) {
            Rect now, clip;
            if (!scrollIntoView(label, now, wheelX, wheelY) || !findUnclipped(label, now) || !windowClip(now, clip))
                return false;
            const int frame = frameNumber(pipe);
            const bool same =
                stillSince >= 0 && now.x == seen.x && now.y == seen.y && now.w == seen.w && now.h == seen.h;
            seen = now;
            if (!same) stillSince = frame;
            if (!same || frame < stillSince + kStillFrames) {
                settleFrames(pipe, 1);
                continue;
            }
            const bool above = now.y < clip.y, below = now.y + now.h > clip.y + clip.h;
            if ((!above && !below) || now.h > clip.h) {
                shown = now;
                return true;
            }
            // The wheel over the part of the item that shows.
            const int y = std::clamp(now.y + now.h / 2, clip.y + 2, clip.y + clip.h - 3);
            if (!send("mousemove " + std::to_string(now.x + now.w / 2) + " " + std::to_string(y) + " click " +
                      (above ? "4" : "5")))
                return false;
            ++notch;
            stillSince = -1;
        }
        return false;
    }
    // The first item of the label that is not clipped away, with the program's answer (its window) in `r.reply`.
    bool findUnclipped(const std::string& label, Rect& r)
    {
        for (int nth = 0; nth < 8; ++nth) {
            if (!find(label, r, nth)) {
                if (last.find("\"found\":true") == std::string::npos) return false;
                continue;
            }
            if (r.reply.find("\"clipped\":true") == std::string::npos) return true;
        }
        return false;
    }
    // The 3D view's image on the screen (waiting while the view shows none yet).
    bool viewRect(Rect& out)
    {
        int r[4];
        if (!viewImageRect(pipe, r, &last)) return false;
        out = {r[0], r[1], r[2], r[3], {}};
        return true;
    }
    // The part of the view that shows the drawing: without its toolbar column and status strip.
    static Rect drawingArea(const Rect& view) { return {view.x, view.y + 40, view.w - 140, view.h - 110, {}}; }
    // A panel brought to the front of its dock region (or shown in a window of its own), and `shows` (an item of
    // the panel) turned into sight; `window` gets the panel's window. A panel already drawn takes no press.
    // Otherwise its tab is clicked when the tab is in sight (a click on a tab only selects it), else its View-menu
    // entry is chosen (which shows a hidden panel and brings one that lies behind another tab to the front, but
    // hides one in front: so it is chosen only while the panel is not drawn). A busy frame can miss a press: each
    // try waits a number of the program's frames for the panel's window, and only the last waits to the test's
    // deadline.
    bool bringPanelToFront(const std::string& panel, const std::string& shows, Rect* window = nullptr)
    {
        constexpr int kTries = 6;
        Rect drawn;
        for (int attempt = 0; attempt < kTries && !pastTestDeadline(); ++attempt) {
            if (!panelDrawn(panel, drawn)) {
                Rect tab;
                const bool pressed = !viewMenuOpen(panel) && tabInSight(panel, tab) ? send("mousemove " + tab.centre() + " click 1")
                                                                                    : chooseViewEntry(panel);
                if (!pressed || !panelDrawnWithin(panel, attempt == kTries - 1 ? -1 : 40, drawn)) continue;
            }
            if (window) *window = drawn;
            Rect at;
            return scrollIntoView(shows, at, drawn.x + drawn.w / 2, drawn.y + drawn.h / 2);
        }
        return false;
    }
    // Whether the panel's window was drawn in the last frame, not folded: in a dock region, a floating group of
    // tabs, or a window of its own.
    bool panelDrawn(const std::string& panel, Rect& window)
    {
        std::string name;
        for (char ch : panel) {
            if (std::string_view(R"(\^$.|?*+()[]{})").find(ch) != std::string_view::npos) name += '\\';
            name += ch;
        }
        const std::regex drawn(R"re(\{"name":"(?:##(?:dock|group)-[^"/]*/##panel )re" + name + "_[0-9A-F]+|" + name +
                               R"re()"[^{}]*?"rect":\[(-?\d+),(-?\d+),(\d+),(\d+)\][^{}]*?"visible":true[^{}]*?"collapsed":false)re");
        const std::string windows = ask(R"({"cmd":"windows"})");
        std::smatch m;
        if (!std::regex_search(windows, m, drawn)) return false;
        window = {std::stoi(m[1]), std::stoi(m[2]), std::stoi(m[3]), std::stoi(m[4]), {}};
        return true;
    }
    // Waits for the panel's window up to `frames` of the program's frames (-1: to the test's deadline).
    bool panelDrawnWithin(const std::string& panel, int frames, Rect& window)
    {
        const int last = frames < 0 ? -1 : frameNumber(pipe) + frames;
        while (!pastTestDeadline() && (last < 0 || frameNumber(pipe) < last)) {
            if (panelDrawn(panel, window)) return true;
            nudge();
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        return false;
    }
    // The panel's tab in its region's strip (or its floating group's), not clipped by the strip's end.
    bool tabInSight(const std::string& panel, Rect& tab)
    {
        static const std::regex kStrip(R"re("window":"##(dock|group)-[^"/]*")re");
        for (int nth = 0; nth < 6; ++nth) {
            // An item can be listed twice, once without a place on the screen.
            if (!find(panel, tab, nth)) {
                if (last.find("\"found\":true") == std::string::npos) return false;
                continue;
            }
            if (std::regex_search(tab.reply, kStrip) && tab.reply.find("\"clipped\":true") == std::string::npos) return true;
        }
        return false;
    }
    // Whether the open main menu lists the panel's entry (an open menu covers what lies under it).
    bool viewMenuOpen(const std::string& entry)
    {
        Rect any;
        return findIn("##Menu_00", entry, 0, any);
    }
    // The View menu opened (unless it is) and the entry pressed; false when a busy frame missed a press on the way.
    bool chooseViewEntry(const std::string& entry)
    {
        Rect r;
        if (!viewMenuOpen(entry) && (!find("View", r) || !send("mousemove " + r.centre() + " click 1"))) return false;
        int shown[4];
        if (!menuEntryIntoView(pipe, "View", entry, shown) || !findIn("##Menu_00", entry, 0, r)) return false;
        return send("mousemove " + r.centre() + " click 1");
    }
};

// The start of a test on one cloud file of the test's folder: the file opened and drawn, the automation
// connected and, when `drawing` is given, the part of the view that shows the drawing. Call it under
// ASSERT_NO_FATAL_FAILURE.
inline void startOnCloud(const TempDir& dir, const std::filesystem::path& cloud, AppProcess& app, Ui& ui,
                         Rect* drawing = nullptr, std::vector<std::string> extraEnv = {})
{
    ASSERT_TRUE(app.startOnClouds(dir.path(), {cloud.string()}, std::move(extraEnv))) << app.stderrText();
    ASSERT_TRUE(ui.connect());
    if (!drawing) return;
    Rect shown;
    ASSERT_TRUE(ui.viewRect(shown)) << ui.last;
    *drawing = Ui::drawingArea(shown);
}

// The view turned to look straight down in orthographic projection.
inline void lookFromTop(Ui& ui)
{
    ASSERT_TRUE(ui.click("Z axis"));
    ASSERT_TRUE(ui.click("ORTHO"));
    Ui::nudge();
}

// The start most view tests share: a cube of `points` points (1000..1100, 2000..2100, 100..200) as "cube.las" in
// the test's folder, opened and drawn, the automation connected, and the part of the view that shows the drawing.
inline void startOnCube(const TempDir& dir, std::size_t points, AppProcess& app, Ui& ui, Rect& drawing,
                        std::vector<std::string> extraEnv = {})
{
    const auto las = dir / "cube.las";
    std::string error;
    ASSERT_TRUE(writeCubeLas(las, points, &error)) << error;
    ASSERT_NO_FATAL_FAILURE(startOnCloud(dir, las, app, ui, &drawing, std::move(extraEnv)));
}

// The same start, with the view turned to look straight down in orthographic projection.
inline void startOnCubeFromTop(const TempDir& dir, std::size_t points, AppProcess& app, Ui& ui, Rect& drawing,
                               std::vector<std::string> extraEnv = {})
{
    ASSERT_NO_FATAL_FAILURE(startOnCube(dir, points, app, ui, drawing, std::move(extraEnv)));
    ASSERT_NO_FATAL_FAILURE(lookFromTop(ui));
}

// The start of a window test on a generated survey of `points` points written as `las`: opened and drawn, some
// frames more laid out, the automation connected and the view's image on the screen (`view`).
inline void startOnSample(const TempDir& dir, const std::filesystem::path& las, int points, AppProcess& app, Ui& ui,
                          Rect& view)
{
    ASSERT_TRUE(writeSampleLas(las, points));
    ASSERT_TRUE(app.startOnClouds(dir.path(), {las.string()})) << app.stderrText();
    ASSERT_TRUE(app.settleFrames());
    ASSERT_TRUE(ui.connect());
    ASSERT_TRUE(ui.viewRect(view)) << ui.last;
}

struct Image {
    int width = 0, height = 0;
    std::vector<unsigned char> rgb;
    const unsigned char* at(int x, int y) const { return &rgb[(std::size_t(y) * std::size_t(width) + std::size_t(x)) * 3]; }
};

inline bool screenshot(const std::filesystem::path& path, const Rect& r, Image& out)
{
    if (runShell("import -window root -crop " + std::to_string(r.w) + "x" + std::to_string(r.h) + "+" +
                       std::to_string(r.x) + "+" + std::to_string(r.y) + " +repage -depth 8 " + path.string()) != 0)
        return false;
    std::ifstream in(path, std::ios::binary);
    std::string magic;
    int maxval = 0;
    in >> magic >> out.width >> out.height >> maxval;
    if (magic != "P6" || maxval != 255) return false;
    in.get();
    out.rgb.resize(std::size_t(out.width) * std::size_t(out.height) * 3);
    in.read(reinterpret_cast<char*>(out.rgb.data()), std::streamsize(out.rgb.size()));
    return bool(in);
}

// Pictures of the rectangle, one every few frames, until `shows` holds for one or `frames` frames went by (the
// view draws a change a few frames after the UI took it); `out` is the last picture. False when none was taken.
template <class Shows>
bool screenshotUntil(platform::PipeConnection& c, const std::filesystem::path& path, const Rect& r, Image& out,
                     Shows&& shows, int frames = 90)
{
    const int start = frameNumber(c);
    for (;;) {
        settleFrames(c, 3);
        if (!screenshot(path, r, out)) return false;
        const int now = frameNumber(c);
        if (shows(out) || now < 0 || now >= start + frames || pastTestDeadline()) return true;
    }
}

// Pixels that differ from the view's background (13, 15, 23).
inline std::size_t cloudPixels(const Image& image)
{
    std::size_t n = 0;
    for (std::size_t i = 0; i + 2 < image.rgb.size(); i += 3)
        if (std::abs(image.rgb[i] - 13) + std::abs(image.rgb[i + 1] - 15) + std::abs(image.rgb[i + 2] - 23) > 30) ++n;
    return n;
}

}  // namespace zelt::test
