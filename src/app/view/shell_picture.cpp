/*
 * Answers the ViewPicture interface from a SpectatorView, mostly by returning the view's own
 * member or passing the call on. It keeps no copy, so a change made through a returned non-const
 * reference is at once a change of the view. The few methods that do more maintain the view's live
 * transforms, count changes of contour style, add wire boxes and copy in the placement of the
 * plane images.
 */
#include "app/view/shell_picture.h"

#include "render/desktop_view.h"

namespace zelt {

ShellPicture::ShellPicture(SpectatorView& view) : view_(view) {}

CameraSettings& ShellPicture::camera() { return view_.camera; }

const CameraFrame& ShellPicture::frame() const { return view_.frame; }

glm::vec2 ShellPicture::pictureSize() const
{
    // The target's dimensions are converted explicitly, since the braces reject a narrowing
    // conversion from integer to float.
    return {float(view_.targets().width), float(view_.targets().height)};
}

bool ShellPicture::nearestVisibleCloudPoint(VrShared& shared, const LoadedOctree& cloud, float x, float y,
                                            float radius, glm::vec3& out) const
{
    return view_.nearestVisibleCloudPointRel(shared, cloud, x, y, radius, out);
}

const std::vector<GuideLine>& ShellPicture::guides() const { return view_.guides; }

CloudDisplay& ShellPicture::cloudDisplay() { return view_.cloudDisplay; }

const std::vector<CloudDrawEntry>& ShellPicture::otherClouds() const { return view_.otherClouds; }

void ShellPicture::bumpTransformRevision() { view_.bumpTransformRevision(); }

bool ShellPicture::landingBusy() const { return view_.landingBusy; }

bool ShellPicture::busyUploading() const { return view_.busyUploading; }

const std::vector<CloudMatrix>& ShellPicture::liveTransforms() const { return view_.liveTransforms; }

void ShellPicture::setLiveTransform(const std::shared_ptr<const LoadedOctree>& cloud, const glm::mat4* matrix)
{
    // The old entry goes first, so setting a cloud's matrix twice leaves one entry holding the
    // second. A null matrix stops after the removal, which is how an override is taken off.
    // Entries of clouds that have since been destroyed lock to null and do not match a live cloud.
    std::erase_if(view_.liveTransforms, [&](const CloudMatrix& m) { return m.cloud.lock() == cloud; });
    if (matrix) view_.liveTransforms.push_back({cloud, *matrix});
    // Raised even when nothing was removed or added, so a call always counts as a change.
    view_.bumpTransformRevision();
}

std::vector<ClipSlab> ShellPicture::clipPlanes(VrShared& shared, const LoadedOctree* cloud) const
{
    return view_.clipPlanes(shared, cloud);
}

void ShellPicture::releaseCloud(const std::shared_ptr<const LoadedOctree>& cloud) { view_.releaseCloud(cloud); }

CloudUploader& ShellPicture::uploader() { return view_.uploader(); }

RegionTint& ShellPicture::regionTint() { return view_.regionTint; }

// Boxes accumulate: each call appends one, and nothing in this class takes them out again.
void ShellPicture::addWireBox(const WireBox& box) { view_.wireBoxes.push_back(box); }

NoiseTool& ShellPicture::noiseTool() { return view_.noise; }

SubsampleTool& ShellPicture::subsampleTool() { return view_.subsample; }

void ShellPicture::startNoise(VrShared& shared, const std::shared_ptr<LoadedOctree>& cloud, bool cancelFirst)
{
    view_.startNoise(shared, cloud, cancelFirst);
}

void ShellPicture::startSubsample(VrShared& shared, const std::shared_ptr<LoadedOctree>& cloud)
{
    view_.startSubsample(shared, cloud);
}

void ShellPicture::cancelSubsample() { view_.cancelSubsample(); }

bool ShellPicture::captureStep(VrShared& shared, const std::shared_ptr<const LoadedOctree>& cloud,
                               std::vector<std::uint8_t>& pixels, int& width, int& height, std::string& error,
                               bool& done)
{
    return view_.captureStep(shared, cloud, pixels, width, height, error, done);
}

void ShellPicture::abandonCaptureSteps() { view_.abandonCaptureSteps(); }

bool ShellPicture::capturingInSteps() const { return view_.capturingInSteps(); }

PointPreview& ShellPicture::surfacePreview() { return view_.surfacePreview; }

const SurfaceContourCache& ShellPicture::surfaceContours() const { return view_.surfaceContours; }

// ViewShell::refreshSurfaceCaches has this counter in its key, so a new contour look reaches the
// headset's arrays only after the counter moves.
void ShellPicture::contourStyleChanged() { ++view_.contourStyleRevision; }

std::int64_t ShellPicture::contourStyleRevision() const { return view_.contourStyleRevision; }

bool ShellPicture::uploadPlaneImages(const std::vector<PlaneQuad>& quads, std::string* err)
{
    return view_.uploadPlaneImages(quads, err);
}

void ShellPicture::freePlaneImages() { view_.freePlaneImages(); }

void ShellPicture::placePlanes(const std::array<float, 16>& matrix) { view_.planesMatrix = matrix; }

void ShellPicture::setPlanesOrigin(const double origin[3])
{
    // The parameter is really a pointer, so the caller must supply three readable doubles; they
    // are copied and need not outlive the call.
    for (int k = 0; k < 3; ++k) view_.planesOrigin[k] = origin[k];
}

bool& ShellPicture::showPlanes() { return view_.showPlanes; }

float& ShellPicture::planeOpacity() { return view_.planeOpacity; }

}  // namespace zelt
