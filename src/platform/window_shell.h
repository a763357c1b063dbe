#pragma once
// Shell services of the main window that need the operating system: a termination signal (SIGTERM, SIGINT,
// SIGHUP — a logout, a Ctrl+C, "kill") becomes the same close request as the window's close button, so the
// program saves and shuts down in order instead of dying.
struct GLFWwindow;

namespace zelt::platform {

void installCloseRequestSignals();
// True once after each signal (the frame loop polls it every turn).
bool takeSignalledCloseRequest();
// True while a close request waits for the frame loop to see it: a signal not yet taken, or the window's close
// button (the window manager's delete message still in the display's queue). Nothing is taken from either, so
// long work on the frame loop's thread can ask it and give up early. Call it on that thread.
bool closeRequestPending(GLFWwindow* window);

}  // namespace zelt::platform
