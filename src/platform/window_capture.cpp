/*
 * Copies the client area of a GLFW window from the X server into an RGBA byte array. The size
 * comes from GLFW, the pixels from one XGetImage call made under a temporary error handler, and
 * each pixel is then unpacked through the image's colour masks. The outputs are reset first and
 * the size is set last, so a failed call leaves an empty picture of 0 by 0 and a sentence in
 * error.
 */
#include "platform/window_capture.h"

#include <X11/Xutil.h>

#include "platform/glfw_x11.h"

namespace zelt::platform {
namespace {

int ignoreXError(Display*, XErrorEvent*) { return 0; }

}  // namespace

bool captureWindowRgba(GLFWwindow* window, std::vector<std::uint8_t>& rgba, int& width, int& height,
                       std::string& error)
{
    rgba.clear();
    width = height = 0;
    int w = 0, h = 0;
    if (window) glfwGetFramebufferSize(window, &w, &h);
    if (!window || glfwGetWindowAttrib(window, GLFW_ICONIFIED) || w <= 0 || h <= 0) {
        error = "ZELTA's window is minimised or has no size: there is nothing to take a picture of";
        return false;
    }
    Display* display = glfwGetX11Display();
    const Window xwindow = glfwGetX11Window(window);
    if (!display || !xwindow) {
        error = "the display server could not copy ZELTA's window";
        return false;
    }
    // A window that vanished between the check and the copy must not end the program through the default
    // X error handler.
    auto* previous = XSetErrorHandler(ignoreXError);
    XImage* image = XGetImage(display, xwindow, 0, 0, unsigned(w), unsigned(h), AllPlanes, ZPixmap);
    // Waits until errors of the requests so far have arrived, while the ignoring handler is still
    // in place.
    XSync(display, False);
    XSetErrorHandler(previous);
    if (!image) {
        error = "the display server could not copy ZELTA's window";
        return false;
    }
    rgba.resize(std::size_t(w) * std::size_t(h) * 4);
    bool anyLight = false;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const unsigned long p = XGetPixel(image, x, y);
            std::uint8_t* o = &rgba[(std::size_t(y) * std::size_t(w) + std::size_t(x)) * 4];
            // The mask picks the channel and its trailing zero bits give the shift: with red_mask
            // 0xff0000, pixel 0x123456 gives 0x12. A zero mask is swapped for 1 because
            // __builtin_ctzl(0) is undefined.
            o[0] = std::uint8_t((p & image->red_mask) >> __builtin_ctzl(image->red_mask ? image->red_mask : 1));
            o[1] = std::uint8_t((p & image->green_mask) >> __builtin_ctzl(image->green_mask ? image->green_mask : 1));
            o[2] = std::uint8_t((p & image->blue_mask) >> __builtin_ctzl(image->blue_mask ? image->blue_mask : 1));
            o[3] = 255;
            anyLight = anyLight || o[0] || o[1] || o[2];
        }
    XDestroyImage(image);
    if (!anyLight) {
        rgba.clear();
        error = "the window's copy came back black (the display server could not read the picture); try what = view";
        return false;
    }
    width = w;
    height = h;
    return true;
}

}  // namespace zelt::platform
