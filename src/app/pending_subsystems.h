#pragma once
// Stand-ins for the members of App whose subsystems are not built yet. Each is the smallest record the shell
// needs; the owning subsystem replaces it with the real type (and fills in the pump that App calls for it).
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "cad/cad_console.h"
#include "cloud/loaded_octree.h"
#include "render/spectator_view.h"
#include "scene/undo_stack.h"

namespace zelt::pending {

using zelt::LoadedOctree;

// Replaced by the cloud load job record (cloud loading).
struct Loader {
    std::atomic<bool> loading{false};
    std::atomic<bool> landed{false};
    std::shared_ptr<LoadedOctree> result;
    std::string path;
    std::atomic<float> progress{0.0f};
};

// Replaced by the detail-streaming pool inside SpectatorView (cloud loading). It will own three I/O threads that
// may create command pools on the device: App stops and joins it before the device is waited idle.
struct StreamPool {
    void stopAndJoin() { stopped = true; }
    bool stopped = false;
};

// The desktop 3D view with the stand-in streaming pool above. The command framework and the undo stacks are
// members of the 3D view; the shell reaches them as `console` and `history`.
struct SpectatorView : zelt::SpectatorView {
    StreamPool streams;
    CadConsole console;
    UndoHistory history;
};

// Replaced by the live CAD link (DXF and CAD link). Its thread is stopped before the device goes away too.
struct CadLink {
    bool connected() const { return false; }
    bool busy() const { return false; }
    void stopAndJoin() { stopped = true; }
    bool stopped = false;
};

}  // namespace zelt::pending
