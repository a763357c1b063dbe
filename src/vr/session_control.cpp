// Starting the session thread; stopping and reaping it are the shared state's own (scene/vr_shared.cpp).
#include "core/thread_start.h"
#include "scene/vr_shared.h"
#include "vr/xr_viewer.h"

#include <exception>
#include <memory>
#include <mutex>
#include <string>

namespace zelt {
namespace {

struct SessionArguments {
    VrShared* shared;
    float initialSize, pointSize;
};

void vrSessionMain(std::unique_ptr<SessionArguments> args)
{
    VrShared& shared = *args->shared;
    std::string error;
    bool ran = false;
    try {
        ran = runXrViewer(*shared.vrCloud, args->initialSize, args->pointSize, shared, &error);
    } catch (const std::exception& e) {
        // What the standard library throws (memory for the point grid, ...) ends the session with its text
        // instead of the program; the session released what it held on the way out.
        error = std::string("the VR session stopped: ") + e.what();
    } catch (...) {
        error = "the VR session stopped on an unexpected error";
    }
    if (!ran) shared.setStatus("Error: " + error);
    {
        // The ended session's last picture is no live view: the mirror goes back to its placeholder.
        std::lock_guard lock(shared.mirrorMutex);
        shared.mirrorWidth = shared.mirrorHeight = 0;
        ++shared.mirrorSerial;
    }
    shared.vrLive.store(0);
    shared.vrRunning.store(0);
    shared.vrEnded.store(1);
}

}  // namespace

void VrShared::startVr(std::shared_ptr<const LoadedOctree> cloud, float initialSize, float pointSize)
{
    if (vrSessionThread.joinable() || !cloud) return;
    vrCloud = std::move(cloud);
    vrStopRequested.store(0);
    vrRunning.store(0);
    vrEnded.store(0);
    setStatus("Starting...");
    try {
        auto args = std::make_unique<SessionArguments>(SessionArguments{this, initialSize, pointSize});
        vrSessionThread = startThread(vrSessionMain, std::move(args));
    } catch (const std::exception& e) {
        // No session: the cloud is let go and Start is offered again.
        vrCloud.reset();
        vrEnded.store(1);
        setStatus(std::string("Error: the VR session could not start: ") + e.what());
    }
}

}  // namespace zelt
