#pragma once
// The headset's half of the desktop's mesh edit mode: while that mode is on, the right trigger drives it instead
// of drawing. Once a frame the session hands the desktop its press, its controller tips and radii through the
// shared state's edit channel, and takes back the markers to draw over the mesh and the message to show.
#include <cstdint>

namespace zelt {

struct VrSession;

struct VrMeshEditHeadset {
    std::uint64_t pressSerial = 0;  // one more for every press the edit mode takes
    std::uint64_t markersSeen = ~std::uint64_t(0), messageSeen = 0;
    bool messageSeenSet = false;  // the message found when the session starts is not shown again
    std::uint32_t pointCount = 0, lineCount = 0;  // what the marker buffers hold
};

// After the radial menus, before the buttons are dispatched. Marks the session live for the desktop (the
// session's end clears it, and the desktop then takes back a pull under way).
void runMeshEditHeadset(VrSession& session);

}  // namespace zelt
