// One VR session from set-up to teardown: the call layer's mode, the values taken from the cloud, OpenXR and
// the Vulkan device through the runtime, the session's OpenXR objects, the frame loop and the orderly
// teardown. Whatever way the function is left, the log file is written, everything made is released and the
// call layer is back on the real runtime.
#include "vr/xr_viewer.h"

#include "cloud/loaded_octree.h"
#include "scene/vr_shared.h"
#include "vr/frame_loop.h"
#include "vr/gpu_buffers.h"
#include "vr/render_targets.h"
#include "vr/session_record.h"
#include "vr/session_setup.h"
#include "vr/vram_warning.h"
#include "vr/work_plane_guides.h"
#include "vr/xr_layer.h"

#include <cstdio>
#include <memory>

namespace zelt {
namespace {

// On every way out: writes the log, releases what the session holds (when the orderly teardown has not), and
// switches the call layer back to the real runtime.
struct TeardownGuard {
    VrSession& session;
    bool armed = true;
    ~TeardownGuard()
    {
        if (armed) releaseSession(session);
        session.log.write(session.shared->vrLogPath);
        xrLayer::setVirtual(false, nullptr);
    }
};

bool fail(std::string* error, const std::string& sentence)
{
    if (error) *error = sentence;
    return false;
}

}  // namespace

bool runXrViewer(const LoadedOctree& cloud, float initialSize, float pointSize, VrShared& shared, std::string* error)
{
    std::setvbuf(stdout, nullptr, _IONBF, 0);
    auto owned = std::make_unique<VrSession>();
    VrSession& session = *owned;
    session.shared = &shared;
    session.simulated = shared.virtualVr.load() != 0;
    xrLayer::setVirtual(session.simulated, session.simulated ? &shared : nullptr);
    TeardownGuard guard{session};
    if (session.simulated) std::printf("VIRTUAL VR session: no headset, poses/input from the GUI.\n");

    takeInitialValuesFromCloud(session, cloud, initialSize, pointSize, shared);
    setSessionProgress(shared, "Initializing OpenXR...");
    std::string sentence;
    if (!bringUpOpenXrAndVulkan(session, sentence)) return fail(error, sentence);
    session.cloud = &cloud;
    session.cloudOrigin = glm::dvec3(cloud.cloudMin[0], cloud.cloudMin[1], cloud.cloudMin[2]);
    if (!createSessionBuffers(session, cloud, sentence)) return fail(error, sentence);
    if (!session.markerError.empty()) {
        // The start goes on without that marker; its text stays in the error text and the output.
        if (error) *error = session.markerError;
        std::printf("[diag] %s\n", session.markerError.c_str());
    }
    buildVrTextAtlas(session.textAtlas, shared.vrTextFontPath.empty() ? kVrTextFontPath : shared.vrTextFontPath,
                     shared.vrSymbolFontPath.empty() ? kVrSymbolFontPath : shared.vrSymbolFontPath);
    if (!createSessionObjects(session, sentence)) return fail(error, sentence);
    if (!createRenderTargets(session, sentence)) return fail(error, sentence);

    takeWorkPlaneAtStart(session);
    runFrameLoop(session, cloud.points.size());

    shared.vrRunning.store(0);
    shared.vrPlanePublished.store(0);
    shared.setStatus(session.stopReason.empty() ? std::string("Stopped") : session.stopReason);
    if (!session.stopReason.empty()) session.log.line(session.stopReason);
    guard.armed = false;
    releaseSession(session);
    return true;
}

}  // namespace zelt
