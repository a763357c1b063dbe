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
#include "render/desktop_view.h"
#include "render/stream_pool.h"
#include "render/stream_pool_gpu.h"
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

// The desktop 3D view. It keeps the detail-streaming pool: its three I/O threads are stopped and joined before
// the device is waited idle, its buffers freed at the view's shutdown. The command framework and the undo
// stacks are members of the 3D view; the shell reaches them as `console` and `history`.
struct SpectatorView : zelt::SpectatorView {
    zelt::StreamPool streams;
    zelt::StreamPoolGpu streamGpu;
    CadConsole console;
    UndoHistory history;
    void shutdown()
    {
        streamGpu.release(streams);
        zelt::SpectatorView::shutdown();
    }
};

// Replaced by the live CAD link (DXF and CAD link). Its thread is stopped before the device goes away too.
struct CadLink {
    bool connected() const { return false; }
    bool busy() const { return false; }
    void stopAndJoin() { stopped = true; }
    bool stopped = false;
};

}  // namespace zelt::pending
