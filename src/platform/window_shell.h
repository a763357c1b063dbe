#pragma once
// Shell services of the main window that need the operating system: a termination signal (SIGTERM, SIGINT,
// SIGHUP — a logout, a Ctrl+C, "kill") becomes the same close request as the window's close button, so the
// program saves and shuts down in order instead of dying.
namespace zelt::platform {

void installCloseRequestSignals();
// True once after each signal (the frame loop polls it every turn).
bool takeSignalledCloseRequest();

}  // namespace zelt::platform
