#include "platform/layered_window.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace zelt::platform {

void centreInArea(const ScreenArea& area, int width, int height, int& x, int& y)
{
    x = area.left + (area.right - area.left - width) / 2;
    y = area.top + (area.bottom - area.top - height) / 2;
}

struct LayeredWindow::Impl {
    Display* display = nullptr;
    Window window = 0;
    Colormap colormap = 0;
    GC gc = nullptr;
    Visual* visual = nullptr;
    int depth = 0;
    bool argb = false;  // a 32-bit visual: the alpha reaches a compositing desktop
    int width = 0, height = 0, x = 0, y = 0;
    std::vector<std::uint8_t> shown;  // the last picture as sent, for redrawing an exposed window
    Atom opacity = 0;

    // The desktop's work area of its first desktop, else the whole screen.
    ScreenArea workArea() const
    {
        const int screen = DefaultScreen(display);
        ScreenArea area{0, 0, DisplayWidth(display, screen), DisplayHeight(display, screen)};
        const Atom property = XInternAtom(display, "_NET_WORKAREA", True);
        if (property == None) return area;
        Atom type = None;
        int format = 0;
        unsigned long count = 0, after = 0;
        unsigned char* data = nullptr;
        if (XGetWindowProperty(display, RootWindow(display, screen), property, 0, 4, False, XA_CARDINAL, &type, &format,
                               &count, &after, &data) == Success &&
            data && format == 32 && count >= 4) {
            const long* v = reinterpret_cast<const long*>(data);
            if (v[2] > 0 && v[3] > 0) area = {int(v[0]), int(v[1]), int(v[0] + v[2]), int(v[1] + v[3])};
        }
        if (data) XFree(data);
        return area;
    }
    void setAtomProperty(const char* name, const std::vector<const char*>& values)
    {
        std::vector<Atom> atoms;
        for (const char* v : values) atoms.push_back(XInternAtom(display, v, False));
        XChangeProperty(display, window, XInternAtom(display, name, False), XA_ATOM, 32, PropModeReplace,
                        reinterpret_cast<const unsigned char*>(atoms.data()), int(atoms.size()));
    }
    void put(const std::uint8_t* pixels)
    {
        XImage* image = XCreateImage(display, visual, unsigned(depth), ZPixmap, 0,
                                     reinterpret_cast<char*>(const_cast<std::uint8_t*>(pixels)), unsigned(width),
                                     unsigned(height), 32, width * 4);
        if (!image) return;
        XPutImage(display, window, gc, image, 0, 0, 0, 0, unsigned(width), unsigned(height));
        image->data = nullptr;  // the pixels are not the image's to free
        XDestroyImage(image);
        XFlush(display);
    }
};

LayeredWindow::LayeredWindow() : impl_(std::make_unique<Impl>()) {}
LayeredWindow::~LayeredWindow() { close(); }

bool LayeredWindow::open(const std::string& title, const std::string& className, int width, int height)
{
    close();
    Impl& w = *impl_;
    if (width <= 0 || height <= 0) return false;
    w.display = XOpenDisplay(nullptr);
    if (!w.display) return false;
    const int screen = DefaultScreen(w.display);
    const Window root = RootWindow(w.display, screen);
    XVisualInfo info;
    if (XMatchVisualInfo(w.display, screen, 32, TrueColor, &info)) {
        w.visual = info.visual;
        w.depth = 32;
        w.argb = true;
    } else {
        w.visual = DefaultVisual(w.display, screen);
        w.depth = DefaultDepth(w.display, screen);
    }
    w.width = width;
    w.height = height;
    centreInArea(w.workArea(), width, height, w.x, w.y);
    w.colormap = XCreateColormap(w.display, root, w.visual, AllocNone);
    XSetWindowAttributes attributes{};
    attributes.colormap = w.colormap;
    attributes.background_pixel = 0;
    attributes.border_pixel = 0;
    // Outside the window manager's care: no frame, no taskbar entry, never given the keyboard, above the others.
    attributes.override_redirect = True;
    attributes.event_mask = ExposureMask | StructureNotifyMask;
    w.window = XCreateWindow(w.display, root, w.x, w.y, unsigned(width), unsigned(height), 0, w.depth, InputOutput,
                             w.visual, CWColormap | CWBackPixel | CWBorderPixel | CWOverrideRedirect | CWEventMask,
                             &attributes);
    if (!w.window) {
        close();
        return false;
    }
    XStoreName(w.display, w.window, title.c_str());
    XClassHint hint;
    std::string name = className;
    hint.res_name = name.data();
    hint.res_class = name.data();
    XSetClassHint(w.display, w.window, &hint);
    XWMHints wmHints{};
    wmHints.flags = InputHint;
    wmHints.input = False;
    XSetWMHints(w.display, w.window, &wmHints);
    w.setAtomProperty("_NET_WM_WINDOW_TYPE", {"_NET_WM_WINDOW_TYPE_SPLASH"});
    w.setAtomProperty("_NET_WM_STATE", {"_NET_WM_STATE_ABOVE", "_NET_WM_STATE_SKIP_TASKBAR", "_NET_WM_STATE_SKIP_PAGER"});
    w.opacity = XInternAtom(w.display, "_NET_WM_WINDOW_OPACITY", False);
    w.gc = XCreateGC(w.display, w.window, 0, nullptr);
    if (!w.gc) {
        close();
        return false;
    }
    return true;
}

void LayeredWindow::show()
{
    Impl& w = *impl_;
    if (!w.display) return;
    XMapRaised(w.display, w.window);
    XFlush(w.display);
}

bool LayeredWindow::update(const std::uint8_t* bgra, int alpha)
{
    Impl& w = *impl_;
    if (!w.display || !bgra) return false;
    alpha = std::clamp(alpha, 0, 255);
    const std::size_t bytes = std::size_t(w.width) * std::size_t(w.height) * 4;
    w.shown.resize(bytes);
    if (w.argb) {
        // Premultiplied pixels scaled by the constant alpha are what a compositor blends.
        for (std::size_t i = 0; i < bytes; ++i) w.shown[i] = std::uint8_t(unsigned(bgra[i]) * unsigned(alpha) / 255u);
    } else {
        std::memcpy(w.shown.data(), bgra, bytes);
    }
    if (!w.argb) {
        // Without a 32-bit visual the desktop's own window opacity fades it, where it has one.
        const unsigned long opacity = (unsigned long)(double(alpha) / 255.0 * 4294967295.0);
        XChangeProperty(w.display, w.window, w.opacity, XA_CARDINAL, 32, PropModeReplace,
                        reinterpret_cast<const unsigned char*>(&opacity), 1);
    }
    w.put(w.shown.data());
    return true;
}

void LayeredWindow::dispatchEvents()
{
    Impl& w = *impl_;
    if (!w.display) return;
    bool exposed = false;
    while (XPending(w.display) > 0) {
        XEvent event;
        XNextEvent(w.display, &event);
        exposed |= event.type == Expose && event.xexpose.count == 0;
    }
    if (exposed && !w.shown.empty()) w.put(w.shown.data());
}

void LayeredWindow::close()
{
    Impl& w = *impl_;
    if (!w.display) return;
    if (w.gc) XFreeGC(w.display, w.gc);
    if (w.window) XDestroyWindow(w.display, w.window);
    if (w.colormap) XFreeColormap(w.display, w.colormap);
    XCloseDisplay(w.display);
    w = Impl{};
}

bool LayeredWindow::isOpen() const { return impl_->display != nullptr; }
int LayeredWindow::x() const { return impl_->x; }
int LayeredWindow::y() const { return impl_->y; }

}  // namespace zelt::platform
