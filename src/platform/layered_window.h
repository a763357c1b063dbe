#pragma once
// A borderless window above every other, without a taskbar entry and never taking the keyboard, that shows a
// picture with per-pixel alpha and one more constant alpha for fading. It keeps its own display connection, so
// the thread that owns it runs its events apart from the main window's.
#include <cstdint>
#include <memory>
#include <string>

namespace zelt::platform {

struct ScreenArea {
    int left = 0, top = 0, right = 0, bottom = 0;
};

// Where a picture of width x height goes to sit in the middle of the area (integer division).
void centreInArea(const ScreenArea& area, int width, int height, int& x, int& y);

class LayeredWindow {
public:
    LayeredWindow();
    ~LayeredWindow();
    LayeredWindow(const LayeredWindow&) = delete;
    LayeredWindow& operator=(const LayeredWindow&) = delete;

    // Opens it at the centre of the primary screen's work area (the whole screen when the desktop names none),
    // not shown yet. False when there is no display or the window cannot be made.
    bool open(const std::string& title, const std::string& className, int width, int height);
    // Shows it without giving it the keyboard.
    void show();
    // Shows premultiplied BGRA pixels (width x height x 4, rows from the top) at a constant alpha of 0 to 255.
    bool update(const std::uint8_t* bgra, int alpha);
    // Handles every event waiting for the window.
    void dispatchEvents();
    void close();
    bool isOpen() const;
    int x() const;
    int y() const;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace zelt::platform
