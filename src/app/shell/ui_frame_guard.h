#pragma once
// The UI frame's boundary: a lock that cannot be taken (the standard library's system error) ends the frame
// cleanly instead of ending the program, and is said on stderr and in the status line.
#include <functional>

namespace zelt {

struct VrShared;

// Runs one UI frame between NewFrame and Render; false when it stopped on a system error, after the windows and
// style values it left open were closed so that Render still works.
bool runGuardedUiFrame(const std::function<void()>& frame, VrShared& shared);

}  // namespace zelt
