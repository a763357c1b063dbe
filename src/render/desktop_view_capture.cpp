// Turning what the desktop view shows into pixels in memory: captures at a multiple of the shown size, the read
// back of the last rendered image, and orthophoto tiles rendered straight down at an exact ground resolution.
#include "render/desktop_view.h"
#include "render/ortho_export.h"
#include "render/view_camera.h"
#include "render/view_targets.h"
#include "scene/vr_shared.h"

#include <glm/gtc/matrix_transform.hpp>

#include <algorithm>
#include <cstring>
#include <utility>

namespace zelt {
namespace {

// The three pixel sizes a capture scales, restored whatever happens.
class ScaledPixelSizes {
public:
    ScaledPixelSizes(VrShared& shared, float scale)
        : shared_(shared), point_(shared.pointSize.load()), line_(shared.lineThickness.load()),
          minimum_(shared.lineMinPx.load())
    {
        shared.pointSize.exchange(point_ * scale);
        shared.lineThickness.exchange(line_ * scale);
        shared.lineMinPx.exchange(minimum_ * scale);
    }
    ~ScaledPixelSizes()
    {
        shared_.pointSize.exchange(point_);
        shared_.lineThickness.exchange(line_);
        shared_.lineMinPx.exchange(minimum_);
    }
    ScaledPixelSizes(const ScaledPixelSizes&) = delete;
    ScaledPixelSizes& operator=(const ScaledPixelSizes&) = delete;

private:
    VrShared& shared_;
    float point_, line_, minimum_;
};

// The capture flag raised for one render, then set back to what it was.
class CaptureFlag {
public:
    explicit CaptureFlag(bool& flag) : flag_(flag), before_(flag) { flag = true; }
    ~CaptureFlag() { flag_ = before_; }
    CaptureFlag(const CaptureFlag&) = delete;
    CaptureFlag& operator=(const CaptureFlag&) = delete;

private:
    bool& flag_;
    bool before_;
};

}  // namespace

bool SpectatorView::capture(VrShared& shared, const std::shared_ptr<const LoadedOctree>& cloud, int scale,
                            std::vector<std::uint8_t>& pixels, int& width, int& height, std::string& error)
{
    if (shownWidth <= 0 || shownHeight <= 0) {
        error = "no spectator view yet";
        return false;
    }
    const std::int64_t w = std::int64_t(scale) * shownWidth, h = std::int64_t(scale) * shownHeight;
    if (scale < 1 || w * h > 268435456) {
        error = "capture larger than 16k x 16k";
        return false;
    }
    ScaledPixelSizes sizes(shared, float(scale));
    CaptureFlag flag(captureFlag);
    // Drawn whole even while a capture over frames holds the view's frames: one of the shown view starts its
    // picture again; an orthophoto tile, in targets of its own, goes on.
    const bool inSteps = std::exchange(captureInSteps_, false);
    const bool drawn = renderFrame(shared, cloud, int(w), int(h));
    captureInSteps_ = inSteps;
    if (!captureOfTile_) captureWhole_ = false;  // the targets hold this capture now (a tile's are its own)
    if (!drawn) {
        error = lastError.empty() ? "the view could not be drawn" : lastError;
        return false;
    }
    return readback(pixels, width, height, error);
}

void SpectatorView::beginCaptureSteps(const CameraSettings& start, bool ofTile)
{
    captureInSteps_ = true;
    captureOfTile_ = ofTile;
    captureSteps_ = 0;
    captureRestarts_ = 0;
    captureCamera_ = start;
    tilePostBands_ = {};
}

bool SpectatorView::drawCaptureStep(VrShared& shared, const std::shared_ptr<const LoadedOctree>& cloud,
                                    const CameraSettings& start, bool ofTile, int width, int height, std::string& error)
{
    if (!captureInSteps_) beginCaptureSteps(start, ofTile);
    ++captureSteps_;
    bool drawn = false;
    {
        CaptureFlag flag(captureFlag);
        std::swap(camera, captureCamera_);
        drawn = renderFrame(shared, cloud, width, height);
        std::swap(camera, captureCamera_);
    }
    if (drawn && sceneStep_.restart && captureSteps_ > 1) ++captureRestarts_;
    // A tile's picture is whole once its post passes ran over all of its points and all of its rows.
    captureWhole_ = drawn && pictureComplete() && (!ofTile || stats.postWhole);
    const std::uint64_t drawnNow = sceneStep_.to - sceneStep_.from;
    if (drawn && ofTile && drawnNow >= kPictureFloorPoints / 4)
        tilePointsPerMs_ = double(drawnNow) / std::max(stats.recordMs + stats.submitMs, 1.0);
    if (!drawn) {
        endCaptureSteps();
        error = lastError.empty() ? "the view could not be drawn" : lastError;
    }
    return drawn;
}

bool SpectatorView::captureStep(VrShared& shared, const std::shared_ptr<const LoadedOctree>& cloud,
                                std::vector<std::uint8_t>& pixels, int& width, int& height, std::string& error,
                                bool& done)
{
    done = false;
    if (orthoTileInSteps()) {
        error = "the view is drawing an orthophoto";
        return false;
    }
    if (shownWidth <= 0 || shownHeight <= 0) {
        abandonCaptureSteps();
        error = "no spectator view yet";
        return false;
    }
    if (!drawCaptureStep(shared, cloud, camera, false, shownWidth, shownHeight, error)) return false;
    if (!pictureComplete()) return true;
    done = true;
    const bool read = readback(pixels, width, height, error);
    endCaptureSteps();
    return read;
}

void SpectatorView::endCaptureSteps()
{
    if (!captureInSteps_) return;
    // The targets hold the shown view's capture: the view's next frame starts its own picture again. A tile's
    // targets are its own: the view's picture is as it was, and the next tile starts anew.
    if (captureOfTile_)
        tilePicture_.forget();
    else
        pictures_[std::size_t(activeWindow_)].forget();
    captureInSteps_ = false;
    captureOfTile_ = false;
    captureWhole_ = false;
    tileTaken_ = false;
    tilePostBands_ = {};
}

void SpectatorView::abandonCaptureSteps()
{
    if (!captureOfTile_) endCaptureSteps();
}

void SpectatorView::abandonOrthoTileSteps()
{
    if (captureOfTile_) endCaptureSteps();
    gpu_.destroyTileTargets();
}

double SpectatorView::pictureShare() const
{
    if (pictureComplete() || sceneStep_.total == 0) return 1.0;
    return double(sceneStep_.to) / double(sceneStep_.total);
}

bool SpectatorView::readback(std::vector<std::uint8_t>& pixels, int& width, int& height, std::string& error)
{
    const ViewTargets& t = targets();
    if (!t.postColour.image || t.width <= 0 || t.height <= 0 || !services_.allocator || !services_.submitOnce) {
        error = "no rendered image";
        return false;
    }
    const VkDeviceSize bytes = VkDeviceSize(t.width) * VkDeviceSize(t.height) * 4;
    auto bi = gpu::vkStruct<VkBufferCreateInfo>(VK_STRUCTURE_TYPE_BUFFER_CREATE_INFO);
    bi.size = bytes;
    bi.usage = VK_BUFFER_USAGE_TRANSFER_DST_BIT;
    VkBuffer buffer = VK_NULL_HANDLE;
    gpu::Allocation memory;
    std::string why;
    if (!services_.allocator->createBuffer(bi, gpu::MemoryUse::HostRead, buffer, memory, why) || !memory.mapped) {
        if (buffer) services_.allocator->destroyBuffer(buffer, memory);
        error = "readback buffer allocation failed";
        return false;
    }
    services_.submitOnce([&](VkCommandBuffer cmd) {
        auto toCopy = gpu::vkStruct<VkImageMemoryBarrier>(VK_STRUCTURE_TYPE_IMAGE_MEMORY_BARRIER);
        toCopy.srcAccessMask = VK_ACCESS_SHADER_READ_BIT;
        toCopy.dstAccessMask = VK_ACCESS_TRANSFER_READ_BIT;
        toCopy.oldLayout = VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL;
        toCopy.newLayout = VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL;
        toCopy.srcQueueFamilyIndex = toCopy.dstQueueFamilyIndex = VK_QUEUE_FAMILY_IGNORED;
        toCopy.image = t.postColour.image;
        toCopy.subresourceRange = {VK_IMAGE_ASPECT_COLOR_BIT, 0, 1, 0, 1};
        vkCmdPipelineBarrier(cmd, VK_PIPELINE_STAGE_FRAGMENT_SHADER_BIT, VK_PIPELINE_STAGE_TRANSFER_BIT, 0, 0, nullptr,
                             0, nullptr, 1, &toCopy);
        VkBufferImageCopy region{};
        region.imageSubresource = {VK_IMAGE_ASPECT_COLOR_BIT, 0, 0, 1};
        region.imageExtent = {std::uint32_t(t.width), std::uint32_t(t.height), 1};
        vkCmdCopyImageToBuffer(cmd, t.postColour.image, VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL, buffer, 1, &region);
        VkImageMemoryBarrier back = toCopy;
        back.srcAccessMask = VK_ACCESS_TRANSFER_READ_BIT;
        back.dstAccessMask = VK_ACCESS_SHADER_READ_BIT;
        back.oldLayout = VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL;
        back.newLayout = VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL;
        vkCmdPipelineBarrier(cmd, VK_PIPELINE_STAGE_TRANSFER_BIT, VK_PIPELINE_STAGE_FRAGMENT_SHADER_BIT, 0, 0, nullptr,
                             0, nullptr, 1, &back);
    });
    services_.allocator->invalidate(memory);
    pixels.resize(std::size_t(bytes));
    std::memcpy(pixels.data(), memory.mapped, std::size_t(bytes));
    width = t.width;
    height = t.height;
    services_.allocator->destroyBuffer(buffer, memory);
    return true;
}

bool SpectatorView::orthoTileCamera(const LoadedOctree& c, double metresPerPixel, double west, double north,
                                    int imageWidth, int imageHeight, int column, int row, CameraSettings& tileCamera,
                                    int& x0, int& y0, int& w, int& h) const
{
    if (!orthoTileRect(imageWidth, imageHeight, column, row, x0, y0, w, h)) return false;
    const int margin = kOrthoTileMargin;
    const int renderW = w + 2 * margin, renderH = h + 2 * margin;
    // The ground rectangle of the render, margins included, in world metres.
    const double groundWest = west + double(x0 - margin) * metresPerPixel;
    const double groundNorth = north - double(y0 - margin) * metresPerPixel;
    const double groundWidth = double(renderW) * metresPerPixel, groundHeight = double(renderH) * metresPerPixel;
    const double centreX = groundWest + groundWidth / 2, centreY = groundNorth - groundHeight / 2;
    const double heightRange = double(c.boundsMax[2]) - double(c.boundsMin[2]);
    const double depth = std::max(4.0 * heightRange + 1000.0, 8000.0);
    // In the octree's relative frame (world less the cloud's origin), then in the view's Y-up render frame.
    const glm::mat4 base = cloudBaseMatrix(c.centre);
    const glm::vec3 eyeRelative(float(centreX - c.cloudMin[0]), float(centreY - c.cloudMin[1]),
                                float(double(c.boundsMax[2]) + 50.0));
    const glm::vec3 eye = glm::vec3(base * glm::vec4(eyeRelative, 1.0f));
    const glm::vec3 down(0.0f, -1.0f, 0.0f), northUp(0.0f, 0.0f, -1.0f);
    const float halfW = float(groundWidth / 2), halfH = float(groundHeight / 2);
    glm::mat4 projection = glm::orthoRH_ZO(-halfW, halfW, -halfH, halfH, float(-depth), float(depth));
    for (int k = 0; k < 4; ++k) projection[k][1] = -projection[k][1];  // Vulkan's screen y points down

    tileCamera = camera;
    tileCamera.orthoTile = true;
    tileCamera.explicitView = glm::lookAt(eye, eye + down, northUp);
    tileCamera.explicitProjection = projection;
    tileCamera.explicitEye = eye;
    return true;
}

bool SpectatorView::readTileInto(int x0, int y0, int w, int h, std::uint8_t* target, int targetWidth, int targetTop,
                                 std::string& error)
{
    const int margin = kOrthoTileMargin;
    const int renderW = w + 2 * margin, renderH = h + 2 * margin;
    std::vector<std::uint8_t> pixels;
    int gotW = 0, gotH = 0;
    if (!readback(pixels, gotW, gotH, error)) return false;
    if (gotW != renderW || gotH != renderH) {
        error = "tile size mismatch";
        return false;
    }
    for (int y = 0; y < h; ++y) {
        const std::uint8_t* from = pixels.data() + (std::size_t(y + margin) * std::size_t(renderW) + std::size_t(margin)) * 4;
        std::uint8_t* to = target + (std::size_t(y0 + y - targetTop) * std::size_t(targetWidth) + std::size_t(x0)) * 4;
        std::memcpy(to, from, std::size_t(w) * 4);
    }
    return true;
}

bool SpectatorView::renderOrthoTile(VrShared& shared, const std::shared_ptr<const LoadedOctree>& cloud,
                                    double metresPerPixel, double west, double north, int imageWidth, int imageHeight,
                                    int column, int row, std::uint8_t* target, int targetWidth, int targetTop,
                                    std::string& error)
{
    int x0 = 0, y0 = 0, w = 0, h = 0;
    if (!orthoTileRect(imageWidth, imageHeight, column, row, x0, y0, w, h)) return true;  // nothing to render
    if (!cloud) {
        error = "no cloud";
        return false;
    }
    CameraSettings tileCamera;
    orthoTileCamera(*cloud, metresPerPixel, west, north, imageWidth, imageHeight, column, row, tileCamera, x0, y0, w, h);
    const int margin = kOrthoTileMargin;
    CameraSettings saved = camera;
    camera = tileCamera;
    bool drawn = false;
    {
        CaptureFlag flag(captureFlag);
        drawn = renderFrame(shared, cloud, w + 2 * margin, h + 2 * margin);
    }
    camera = saved;
    if (!drawn) {
        error = lastError.empty() ? "the view could not be drawn" : lastError;
        return false;
    }
    return readTileInto(x0, y0, w, h, target, targetWidth, targetTop, error);
}

namespace {

// The tiles' own targets stand in for the view's while a tile's step draws or reads back.
class TileTargetsIn {
public:
    explicit TileTargetsIn(ViewGpu& gpu) : gpu_(gpu) { gpu.swapTileTargets(); }
    ~TileTargetsIn() { gpu_.swapTileTargets(); }
    TileTargetsIn(const TileTargetsIn&) = delete;
    TileTargetsIn& operator=(const TileTargetsIn&) = delete;

private:
    ViewGpu& gpu_;
};

}  // namespace

bool SpectatorView::renderOrthoTileStep(VrShared& shared, const std::shared_ptr<const LoadedOctree>& cloud,
                                        double metresPerPixel, double west, double north, int imageWidth,
                                        int imageHeight, int column, int row, std::uint8_t* target, int targetWidth,
                                        int targetTop, std::string& error, bool& done)
{
    done = false;
    if (captureInSteps_ && !captureOfTile_) return true;  // the shown view's capture first
    int x0 = 0, y0 = 0, w = 0, h = 0;
    if (!orthoTileRect(imageWidth, imageHeight, column, row, x0, y0, w, h)) {
        done = true;  // nothing to render
        return true;
    }
    if (!cloud) {
        abandonOrthoTileSteps();
        error = "no cloud";
        return false;
    }
    // The frame after the tile's post passes reads it back; the view's frames wait until the next tile begins (or
    // the export lets the tiles go), so that the view's own picture does not come in the same frame as either.
    if (tileTaken_) endCaptureSteps();
    TileTargetsIn tileTargets(gpu_);
    if (orthoTileInSteps() && captureWhole_) {
        done = true;
        captureWhole_ = false;
        tileTaken_ = true;
        if (readTileInto(x0, y0, w, h, target, targetWidth, targetTop, error)) return true;
        endCaptureSteps();
        return false;
    }
    CameraSettings tileCamera;
    orthoTileCamera(*cloud, metresPerPixel, west, north, imageWidth, imageHeight, column, row, tileCamera, x0, y0, w, h);
    const int margin = kOrthoTileMargin;
    int renderW = w + 2 * margin, renderH = h + 2 * margin;
    if (!orthoTileInSteps()) {
        beginCaptureSteps(tileCamera, true);
        // A tile of another size than the last one's makes its targets in a step of its own: on a CPU device that
        // takes about as long as a part of the drawing.
        const ViewTargets& t = gpu_.targets();
        if (pipelinesOk_ && (t.width != renderW || t.height != renderH)) {
            if (prepareTargets(renderW, renderH)) return true;
            endCaptureSteps();
            error = lastError.empty() ? "the tile's targets could not be made" : lastError;
            return false;
        }
    }
    return drawCaptureStep(shared, cloud, tileCamera, true, renderW, renderH, error);
}

}  // namespace zelt
