#pragma once
// The picture of the 3D view as the work parts read and set it: the camera the user steers, the matrices the last
// frame was drawn with, the clouds' display settings and live poses, the cleaning tools, the capture of the shown view, the 3D surfaces'
// preview and contours and the detected planes. The view shell answers it (app/view/shell_picture.h); the work
// parts reach it as the document face's `picture`, not through the view record. The records it hands out are the
// view's own (render/view_camera.h, render/view_display.h, render/highlight_buffers.h,
// render/surface_contours.h), not copies.
#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include <glm/mat4x4.hpp>
#include <glm/vec2.hpp>
#include <glm/vec3.hpp>

namespace zelt {

class CloudUploader;
class VrShared;
struct CameraFrame;
struct ClipSlab;
struct CloudMatrix;
struct CameraSettings;
struct CloudDisplay;
struct CloudDrawEntry;
struct GuideLine;
struct RegionTint;
struct LoadedOctree;
struct NoiseTool;
struct PlaneQuad;
struct PointPreview;
struct SubsampleTool;
struct SurfaceContourCache;
struct WireBox;

class ViewPicture {
public:
    virtual ~ViewPicture() = default;

    // ---- the camera and the last frame ----
    virtual CameraSettings& camera() = 0;
    virtual const CameraFrame& frame() const = 0;
    // The shown picture's size in pixels.
    virtual glm::vec2 pictureSize() const = 0;
    // The visible point under the cursor (cloud-relative), streamed detail included; false when none.
    virtual bool nearestVisibleCloudPoint(VrShared& shared, const LoadedOctree& cloud, float x, float y, float radius,
                                          glm::vec3& out) const = 0;
    // The construction guides the view draws (world coordinates).
    virtual const std::vector<GuideLine>& guides() const = 0;

    // ---- the clouds ----
    // The selected cloud's display settings, and the other clouds as the last frame drew them.
    virtual CloudDisplay& cloudDisplay() = 0;
    virtual const std::vector<CloudDrawEntry>& otherClouds() const = 0;
    // Cloud poses changed: the picture and the gestures read them again.
    virtual void bumpTransformRevision() = 0;
    // A cloud's upload or landing runs; any upload runs or a picture is still drawn over frames.
    virtual bool landingBusy() const = 0;
    virtual bool busyUploading() const = 0;
    // The poses of the clouds a gesture moves right now, relative to the selected cloud; `matrix` null ends the
    // cloud's.
    virtual const std::vector<CloudMatrix>& liveTransforms() const = 0;
    virtual void setLiveTransform(const std::shared_ptr<const LoadedOctree>& cloud, const glm::mat4* matrix) = 0;
    // The section's and the boundary's clip slabs as the view cuts `cloud` with them.
    virtual std::vector<ClipSlab> clipPlanes(VrShared& shared, const LoadedOctree* cloud) const = 0;
    // The cloud's GPU copy let go (it left the program); the clouds' GPU copies (render/cloud_buffers.h).
    virtual void releaseCloud(const std::shared_ptr<const LoadedOctree>& cloud) = 0;
    virtual CloudUploader& uploader() = 0;
    // The points outside the full-detail region, tinted; and a box drawn in the next frame.
    virtual RegionTint& regionTint() = 0;
    virtual void addWireBox(const WireBox& box) = 0;

    // ---- the current cloud's noise filter and subsample (render/cleaning_tools.h) ----
    virtual NoiseTool& noiseTool() = 0;
    virtual SubsampleTool& subsampleTool() = 0;
    virtual void startNoise(VrShared& shared, const std::shared_ptr<LoadedOctree>& cloud, bool cancelFirst) = 0;
    virtual void startSubsample(VrShared& shared, const std::shared_ptr<LoadedOctree>& cloud) = 0;
    virtual void cancelSubsample() = 0;

    // ---- the shown view captured over frames (false with a sentence ends it; `done` once it is whole) ----
    virtual bool captureStep(VrShared& shared, const std::shared_ptr<const LoadedOctree>& cloud,
                             std::vector<std::uint8_t>& pixels, int& width, int& height, std::string& error,
                             bool& done) = 0;
    virtual void abandonCaptureSteps() = 0;
    virtual bool capturingInSteps() const = 0;

    // ---- the 3D surfaces ----
    virtual PointPreview& surfacePreview() = 0;
    virtual const SurfaceContourCache& surfaceContours() const = 0;
    // Counts the changes of the surfaces' contour look (their colours and widths), which the view draws anew.
    virtual void contourStyleChanged() = 0;
    virtual std::int64_t contourStyleRevision() const = 0;

    // ---- the detected planes ----
    // Replaces the planes' images by these quads; false with err after freeing all.
    virtual bool uploadPlaneImages(const std::vector<PlaneQuad>& quads, std::string* err) = 0;
    virtual void freePlaneImages() = 0;
    // Places the quads: column-major, applied to the coordinates of their cloud, whose origin is `origin`.
    virtual void placePlanes(const std::array<float, 16>& matrix) = 0;
    virtual void setPlanesOrigin(const double origin[3]) = 0;
    virtual bool& showPlanes() = 0;
    virtual float& planeOpacity() = 0;
};

}  // namespace zelt
