// The view's state: GPU set-up and release, window selection, the per-cloud matrices and the small rules the
// frame applies to its settings.
#include "render/desktop_view.h"
#include "render/elapsed_ms.h"

#include "render/cloud_buffers.h"
#include "render/view_targets.h"

#include "cloud/loaded_octree.h"
#include "scene/vr_shared.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>

namespace zelt {
namespace {

bool sameCloud(const std::weak_ptr<const LoadedOctree>& a, const std::shared_ptr<const LoadedOctree>& b)
{
    // Compares the owners, not the addresses, so an expired weak pointer can be tested without
    // locking it, and a new cloud at a reused address doesn't match. An empty weak pointer equals
    // a null cloud, which is why the callers turn null away first.
    return !a.owner_before(b) && !b.owner_before(a);
}

// The first match wins. The result points into the list, so it holds only until that list changes.
const glm::mat4* findMatrix(const std::vector<CloudMatrix>& list, const std::shared_ptr<const LoadedOctree>& cloud)
{
    if (!cloud) return nullptr;
    for (const CloudMatrix& m : list)
        if (sameCloud(m.cloud, cloud)) return &m.matrix;
    return nullptr;
}

}  // namespace

SpectatorView::SpectatorView()
    : gpuStore_(std::make_unique<ViewGpu>()),
      uploaderStore_(std::make_unique<CloudUploader>()),
      servicesStore_(std::make_unique<ViewGpuServices>())
{
    // A cloud first shows from a little above and to the side, not edge-on.
    camera.yaw = 0.6f;
    camera.pitch = 0.45f;
}

SpectatorView::~SpectatorView() { shutdown(); }

void* SpectatorView::displayTexture() const { return gpu_.targets().displayTexture; }

const ViewTargets& SpectatorView::targets() const
{
    // Until the pipelines are built each window answers with its own background targets;
    // afterwards gpu_ holds the active window's.
    return pipelinesOk_ ? gpu_.targets() : backgroundTargets_[std::size_t(activeWindow_)];
}

const ViewTargets& SpectatorView::parkedTargets(int slot) const { return gpu_.parked(slot); }

bool SpectatorView::initGpu(const ViewGpuServices& services, std::string& error)
{
    if (gpuTried_) {
        error = gpuError_;
        return gpuOk_;
    }
    // Set before the checks, so a failure is final too: later calls return the first result and
    // its message, whatever services they pass.
    gpuTried_ = true;
    services_ = services;
    if (!services.device || !services.allocator) {
        gpuError_ = error = "The 3D view has no graphics device.";
        return false;
    }
    uploader_.init({services.device, services.allocator, services.submitOnce});
    overlayOps_ = gpuOverlayBufferOps(services.device, *services.allocator);
    VkPhysicalDeviceFeatures features{};
    vkGetPhysicalDeviceFeatures(services.physicalDevice, &features);
    wideLines_ = features.wideLines == VK_TRUE;
    gpuOk_ = true;
    return true;
}

// Builds on first use and tries once. A call before initGpu has succeeded returns false without
// using up that try, because the flag is set only past the check.
bool SpectatorView::initPipelines()
{
    if (pipelinesTried_ || !gpuOk_) return pipelinesOk_;
    pipelinesTried_ = true;
    const auto start = std::chrono::steady_clock::now();
    std::string why;
    pipelinesOk_ = gpu_.initPipelines(services_, antiAliasing, why);
    // The window shows its own sentence; the builder's reason is for whoever reads the log.
    if (pipelinesOk_)
        std::fprintf(stderr, "[view] the 3D pipelines are built (%.0f ms)\n", msSince(start));
    else
        std::fprintf(stderr, "[view] the 3D pipelines could not be made: %s\n", why.c_str());
    std::fflush(stderr);
    backgroundTargets_ = {};
    return pipelinesOk_;
}

void SpectatorView::selectWindow(int window)
{
    if (window < 0 || window > 3 || window == activeWindow_) return;
    // The main window's targets and camera are the view's own; a further window's wait in its parked slot
    // and are exchanged in while it is drawn. The camera side swaps without a GPU too.
    auto exchange = [this](int slot) {
        if (gpuOk_) gpu_.swapTargets(slot);
        std::swap(camera, parkedCameras_[std::size_t(slot)]);
        std::swap(frame, parkedFrames_[std::size_t(slot)]);
        std::swap(sectionClipsThisView, parkedSectionClips_[std::size_t(slot)]);
    };
    // Each exchange is a swap, so the main window's state has to come back before another slot is
    // touched. From 1 to 2, slot 1 is swapped first and then slot 2; without the first step window
    // 1's state would end up in slot 2 and the main window's would stay in slot 1.
    if (activeWindow_ != 0) exchange(activeWindow_);
    if (window != 0) exchange(window);
    activeWindow_ = window;
}

// Takes the lowest free slot from 1 to 3, or returns -1 when all are open. The new window starts
// from the main window's camera and frame.
int SpectatorView::openViewWindow()
{
    for (int w = 1; w <= 3; ++w) {
        if (windowOpen[std::size_t(w)]) continue;
        // With the main window selected, camera and frame are its own, and the copies below go
        // into a slot that no swap is using.
        selectWindow(0);
        windowOpen[std::size_t(w)] = true;
        // Withdraws a close that closeWindows has not handled yet, so the reopened window's
        // targets are not destroyed.
        windowClosed[std::size_t(w)] = false;
        parkedCameras_[std::size_t(w)] = camera;
        parkedFrames_[std::size_t(w)] = frame;
        parkedSectionClips_[std::size_t(w)] = true;
        return w;
    }
    return -1;
}

// Only marks the window as closed; its targets live on in the parked slot until closeWindows
// destroys them.
void SpectatorView::closeViewWindow(int window)
{
    if (window < 1 || window > 3) return;
    selectWindow(0);
    windowOpen[std::size_t(window)] = false;
    pictures_[std::size_t(window)].forget();
    windowClosed[std::size_t(window)] = true;
}

void SpectatorView::closeWindows()
{
    for (int w = 1; w <= 3; ++w) {
        if (!windowClosed[std::size_t(w)]) continue;
        windowClosed[std::size_t(w)] = false;
        if (windowOpen[std::size_t(w)]) continue;
        // While window w is active its slot holds the main window's targets, so they must be
        // swapped back or the main window's would be destroyed.
        if (activeWindow_ == w) selectWindow(0);
        if (gpuOk_) gpu_.destroyParked(w);
    }
}

void SpectatorView::releaseCloud(const std::shared_ptr<const LoadedOctree>& cloud)
{
    if (!cloud) return;
    std::erase_if(cloudPoses, [&](const CloudMatrix& m) { return sameCloud(m.cloud, cloud); });
    std::erase_if(liveTransforms, [&](const CloudMatrix& m) { return sameCloud(m.cloud, cloud); });
    if (gpuOk_) uploader_.releaseCloud(cloud);
}

void SpectatorView::requestRefresh(const std::shared_ptr<const LoadedOctree>& cloud)
{
    if (!cloud) return;
    for (const auto& c : refreshSet)
        if (sameCloud(c, cloud)) return;
    // The set holds weak pointers, so a waiting request doesn't keep its cloud alive.
    refreshSet.push_back(cloud);
}

// The caller passes the same byte count for each cloud of a frame. A hidden cloud, or one over the
// budget, keeps its request for a later call.
bool SpectatorView::refreshPendingCloud(std::uint64_t& bytesThisFrame, const std::shared_ptr<const LoadedOctree>& cloud,
                                        bool shown)
{
    if (!cloud || !shown) return false;
    const auto pending = std::find_if(refreshSet.begin(), refreshSet.end(),
                                      [&](const std::weak_ptr<const LoadedOctree>& c) { return sameCloud(c, cloud); });
    if (pending == refreshSet.end()) return false;
    const std::uint64_t bytes = std::uint64_t(cloud->points.size()) * sizeof(OctPoint);
    // The first refresh of a frame goes through whatever its size, or a cloud larger than the
    // budget would wait forever. With a budget of 100 MB, a 150 MB cloud goes first and a 10 MB
    // one then waits.
    if (bytesThisFrame != 0 && bytesThisFrame + bytes > refreshBudgetBytes) return false;
    refreshSet.erase(pending);
    refreshCloud(cloud);
    bytesThisFrame += bytes;
    return true;
}

void SpectatorView::shutdown()
{
    // The workers read the shared lines and faces, which may go once the view has shut down.
    linesAhead_.wait();
    facesAhead_.wait();
    drawList_.clear();
    selected_.reset();
    // A second call, such as the destructor's after an explicit shutdown, ends here.
    if (!gpuOk_) return;
    activeWindow_ = 0;
    freePlaneImages();
    releaseOverlayBuffer(highlight_.gpu, overlayOps_);
    releaseOverlayBuffer(brush.gpu, overlayOps_);
    releaseOverlayBuffer(surfacePreview.gpu, overlayOps_);
    // Reset only after its buffer is released, since the reset drops the handle.
    highlight_ = SelectionHighlight{};
    brush.count = 0;
    surfacePreview.count = 0;
    surfacePreview.uploaded = ~std::uint64_t(0);
    uploader_.shutdown();
    gpu_.shutdown();
    // Cleared last, because freePlaneImages above frees nothing without it. gpuTried_ stays set,
    // so a later initGpu returns false.
    gpuOk_ = false;
}

CloudDrawEntry SpectatorView::cloudDrawEntry() const
{
    CloudDrawEntry e;
    e.shown = cloudDisplay.shown ? 1 : 0;
    e.pointSize = cloudDisplay.pointSize;
    e.biggerWhenClose = cloudDisplay.biggerWhenClose ? 1 : 0;
    e.referenceDistance = cloudDisplay.referenceDistance;
    e.roundPoints = cloudDisplay.roundPoints ? 1 : 0;
    e.opacity = cloudDisplay.opacity;
    e.mixingMode = cloudDisplay.mixingMode;
    e.glowAmount = cloudDisplay.glowAmount;
    e.intensityRamp = cloudDisplay.intensityRamp ? 1 : 0;
    e.rampType = cloudDisplay.rampType;
    return e;
}

glm::mat4 SpectatorView::cloudModelMatrix(const glm::mat4& base, const std::shared_ptr<const LoadedOctree>& cloud) const
{
    const glm::mat4* pose = findMatrix(cloudPoses, cloud);
    return pose ? base * *pose : base;
}

// The live transform acts on the points first, then the pose, then base: a live shift of 1 under a
// pose that scales by 2 moves the cloud by 2 in base's space.
glm::mat4 SpectatorView::cloudDrawMatrix(const glm::mat4& base, const std::shared_ptr<const LoadedOctree>& cloud) const
{
    const glm::mat4 model = cloudModelMatrix(base, cloud);
    const glm::mat4* live = findMatrix(liveTransforms, cloud);
    return live ? model * *live : model;
}

bool SpectatorView::roundPointsOn(bool flag, float pointSize) const
{
    // Discs under about one pixel vanish in an orthographic frame, where nothing grows them.
    if (frame.orthographic && pointSize < 1.05f) return false;
    return flag;
}

float SpectatorView::postDepthScale() const
{
    // The qualifier is needed: inside the member the bare name would find the member itself.
    return zelt::postDepthScale(frame.orthographic, frame.nearPlane, frame.farPlane);
}

std::vector<ClipSlab> SpectatorView::clipPlanes(VrShared& shared, const LoadedOctree* cloud) const
{
    static const float zero[3] = {0, 0, 0};
    return viewClipPlanes(sectionSettingsFrom(shared), sectionClipsThisView,
                          collectClipSlabs(shared), cloud ? cloud->boundsMin : zero);
}

// Uses the active window's frame and targets, so that window must be selected first. A point at or
// behind the eye gives false and leaves x and y untouched; one at the centre of an 800 pixel wide
// target gives x = 400.
bool SpectatorView::relativeToScreen(const glm::vec3& relative, float& x, float& y) const
{
    const glm::vec4 c = frame.mvp * glm::vec4(relative, 1.0f);
    if (c.w <= 1e-5f) return false;
    const ViewTargets& t = targets();
    x = (c.x / c.w * 0.5f + 0.5f) * float(t.width);
    y = (c.y / c.w * 0.5f + 0.5f) * float(t.height);
    return true;
}

int blendPipelineIndex(int mode)
{
    // Modes 0, 1 and those out of range share pipeline 1. The result stays within 1 to 5, and
    // planClouds subtracts one from it to index blendPoint.
    return mode >= 2 && mode <= 5 ? mode : 1;
}

float blendTintY(int mode, float glowAmount)
{
    // Only mode 1 carries the glow, held to 0 to 1, so the -1 of modes 4 and 5 can't be mistaken
    // for an amount.
    if (mode == 1) return std::clamp(glowAmount, 0.0f, 1.0f);
    if (mode == 4 || mode == 5) return -1.0f;
    return 0.0f;
}

float focalPixels(const glm::mat4& projection, int height)
{
    // The absolute value allows for a projection that flips y. A factor of 1 at a height of 1080
    // gives 540 pixels.
    return std::fabs(projection[1][1]) * float(height) / 2.0f;
}

double msSince(std::chrono::steady_clock::time_point t)
{
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t).count();
}

bool publishedGlobalShift(VrShared& shared, double out[3])
{
    // Without a published shift, out is still filled, with zeros, so a caller may subtract it
    // unchecked.
    const bool set = shared.globalShiftSet.load() != 0;
    for (int i = 0; i < 3; ++i) out[i] = set ? shared.globalShift[std::size_t(i)].load() : 0.0;
    return set;
}

}  // namespace zelt
