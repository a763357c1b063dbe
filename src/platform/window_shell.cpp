/*
 * Gathers close requests from two sources: termination signals, kept in one atomic flag, and the
 * window, through GLFW's close flag or a delete message still in the X queue. The frame loop takes
 * the signal with an exchange, while the pending check only loads it and scans the queue without
 * removing events. The handlers must be installed before a signal can set the flag.
 */
#include "platform/window_shell.h"

#include <atomic>
#include <csignal>

#include "platform/glfw_x11.h"

namespace zelt::platform {
namespace {

std::atomic<bool> gCloseSignalled{false};

void onCloseSignal(int) { gCloseSignalled.store(true); }

struct DeleteMessage {
    Window window;
    Atom protocols;
    Atom deleteWindow;
    bool seen = false;
};

// Looks at every queued event and takes none.
Bool noteDeleteMessage(Display*, XEvent* event, XPointer arg)
{
    auto* wanted = reinterpret_cast<DeleteMessage*>(arg);
    const XClientMessageEvent& m = event->xclient;
    if (event->type == ClientMessage && m.window == wanted->window && m.message_type == wanted->protocols &&
        m.format == 32 && Atom(m.data.l[0]) == wanted->deleteWindow)
        wanted->seen = true;
    // False tells XCheckIfEvent that the event does not match, so it goes on through the queue and
    // removes nothing; the result travels in seen.
    return False;
}

bool deleteMessageQueued(GLFWwindow* window)
{
    Display* display = window ? glfwGetX11Display() : nullptr;
    if (!display) return false;
    DeleteMessage wanted{glfwGetX11Window(window), XInternAtom(display, "WM_PROTOCOLS", True),
                         XInternAtom(display, "WM_DELETE_WINDOW", True)};
    // An atom that nobody has created yet comes back as None, and then no such message can be
    // queued.
    if (!wanted.window || wanted.protocols == None || wanted.deleteWindow == None) return false;
    // What the connection holds is read into the queue (the frame loop's next poll finds it there).
    XEventsQueued(display, QueuedAfterReading);
    XEvent unused;
    XCheckIfEvent(display, &unused, noteDeleteMessage, reinterpret_cast<XPointer>(&wanted));
    return wanted.seen;
}

}  // namespace

void installCloseRequestSignals()
{
    struct sigaction sa{};
    sa.sa_handler = onCloseSignal;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = SA_RESTART;
    sigaction(SIGTERM, &sa, nullptr);
    sigaction(SIGINT, &sa, nullptr);
    sigaction(SIGHUP, &sa, nullptr);
}

// Several signals before one call count as a single request, since they share the flag.
bool takeSignalledCloseRequest() { return gCloseSignalled.exchange(false); }

bool closeRequestPending(GLFWwindow* window)
{
    return gCloseSignalled.load() || (window && glfwWindowShouldClose(window)) || deleteMessageQueued(window);
}

}  // namespace zelt::platform
