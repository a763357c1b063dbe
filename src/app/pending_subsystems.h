#pragma once
// Stand-ins for the members of App whose subsystems are not built yet. Each is the smallest record the shell
// needs; the owning subsystem replaces it with the real type (and fills in the pump that App calls for it).
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "cloud/loaded_octree.h"
#include "render/spectator_view.h"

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

// The desktop 3D view with the stand-in streaming pool above.
struct SpectatorView : zelt::SpectatorView {
    StreamPool streams;
};

// Replaced by the live CAD link (DXF and CAD link). Its thread is stopped before the device goes away too.
struct CadLink {
    bool connected() const { return false; }
    bool busy() const { return false; }
    void stopAndJoin() { stopped = true; }
    bool stopped = false;
};

// Replaced by CloudSlot (cloud set management).
struct CloudSlot {
    std::string sourcePath;
    std::shared_ptr<LoadedOctree> cloud;
};

// Replaced by the command framework's drafting settings (CAD command framework); the defaults before
// "zelta_drafting.txt" is read.
struct DraftingSettings {
    bool polarOn = true;
    int polarInc = 45;
    bool otrackOn = true;
    bool otrackAllPolar = false;
    bool orthoOn = false;
    bool dynOn = true;
    bool typeAnywhere = false;
    bool acadFKeys = true;
    bool pickAdd = false;
    bool blenderKeys = false;
    bool blenderNav = false;
    bool emulate3 = false;
    int xfOrient = 1;
    int xfPivot = 3;
    bool showStats = false;
    bool commandRunning = false;
    bool historyOpen = false;
};

}  // namespace zelt::pending
