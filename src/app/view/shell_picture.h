/*
 * Declares the adapter that lets code work with the view's picture through ViewPicture without
 * knowing SpectatorView. ViewShell creates it with itself as the view and owns it through a
 * ViewPicture pointer.
 */
#pragma once
// The view record's picture as the work parts see it (app/common/view_picture.h): each answer is the record's
// own member or operation.
#include "app/common/view_picture.h"

namespace zelt {

// A forward declaration is enough because the class only holds a reference; the view's full
// definition is needed in the source file alone.
class SpectatorView;

class ShellPicture final : public ViewPicture {
public:
    explicit ShellPicture(SpectatorView& view);
    // Returned by mutable reference, so callers move the real camera; keep no reference beyond the
    // view's life.
    CameraSettings& camera() override;
    const CameraFrame& frame() const override;
    glm::vec2 pictureSize() const override;
    bool nearestVisibleCloudPoint(VrShared& shared, const LoadedOctree& cloud, float x, float y, float radius,
                                  glm::vec3& out) const override;
    const std::vector<GuideLine>& guides() const override;
    CloudDisplay& cloudDisplay() override;
    const std::vector<CloudDrawEntry>& otherClouds() const override;
    void bumpTransformRevision() override;
    bool landingBusy() const override;
    bool busyUploading() const override;
    const std::vector<CloudMatrix>& liveTransforms() const override;
    // Replaces the cloud's matrix, or removes it when `matrix` is null; the matrix is copied.
    void setLiveTransform(const std::shared_ptr<const LoadedOctree>& cloud, const glm::mat4* matrix) override;
    std::vector<ClipSlab> clipPlanes(VrShared& shared, const LoadedOctree* cloud) const override;
    void releaseCloud(const std::shared_ptr<const LoadedOctree>& cloud) override;
    CloudUploader& uploader() override;
    RegionTint& regionTint() override;
    void addWireBox(const WireBox& box) override;
    NoiseTool& noiseTool() override;
    SubsampleTool& subsampleTool() override;
    void startNoise(VrShared& shared, const std::shared_ptr<LoadedOctree>& cloud, bool cancelFirst) override;
    void startSubsample(VrShared& shared, const std::shared_ptr<LoadedOctree>& cloud) override;
    void cancelSubsample() override;
    bool captureStep(VrShared& shared, const std::shared_ptr<const LoadedOctree>& cloud,
                     std::vector<std::uint8_t>& pixels, int& width, int& height, std::string& error,
                     bool& done) override;
    void abandonCaptureSteps() override;
    bool capturingInSteps() const override;
    PointPreview& surfacePreview() override;
    const SurfaceContourCache& surfaceContours() const override;
    void contourStyleChanged() override;
    std::int64_t contourStyleRevision() const override;
    bool uploadPlaneImages(const std::vector<PlaneQuad>& quads, std::string* err) override;
    void freePlaneImages() override;
    void placePlanes(const std::array<float, 16>& matrix) override;
    void setPlanesOrigin(const double origin[3]) override;
    bool& showPlanes() override;
    float& planeOpacity() override;

private:
    // Not owned, so the view must outlive this object. In ViewShell that holds because members are
    // destroyed before the base class they refer to. The reference cannot be bound to another view
    // later.
    SpectatorView& view_;
};

}  // namespace zelt
