#pragma once
// The 3D view's own keys over its image: F frames the selection (or the clouds), Shift+F flies first person in
// the main view, or makes a face of the selected lines when two or more are selected.

namespace zelt {

class App;

inline constexpr const char* kFirstPersonMainViewOnly =
    "First-person works in the main Spectator 3D window (extra views stay in orbit).";

// Shift+F in view window `window` (0 the main view): with two or more selected lines a face of them; otherwise
// first person on or off in the main view, and in an extra view only the refusal on the status line.
void shiftF(App& app, int window);

// F with a cloud loaded: the selected lines framed, else the shown clouds; the global-shift banner ends.
void frameKey(App& app);

// Once a frame in each 3D view window, before its clicks. While the main view flies, its key still lands (the
// hidden cursor may rest anywhere).
void runViewKeys(App& app, bool hovered);

}  // namespace zelt
