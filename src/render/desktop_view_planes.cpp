// The detected planes in the 3D view: their GPU objects and their textured quads in the scene pass, hidden
// behind the cloud like any geometry.
#include <cstring>

#include <glm/gtc/type_ptr.hpp>

#include "render/desktop_view.h"
#include "render/view_targets.h"

namespace zelt {

bool SpectatorView::uploadPlaneImages(const std::vector<PlaneQuad>& quads, std::string* err)
{
    // The old images go even if the new upload fails, and planesMatrix returns to identity with
    // them, so a caller that moves the planes has to set the matrix after this call.
    freePlaneImages();
    PlaneImageSet::Services s;
    // The set layout and sampler are read only once initPipelines has succeeded. Otherwise the
    // services keep their defaults and upload still runs, so the result and err come from it
    // either way.
    if (gpuOk_ && initPipelines()) {
        s.device = services_.device;
        s.allocator = services_.allocator;
        s.submitOnce = services_.submitOnce;
        s.layout = gpu_.texQuadSetLayout;
        s.sampler = gpu_.texQuadSampler;
    }
    return planeImages.upload(s, quads, err);
}

void SpectatorView::freePlaneImages()
{
    if (!planeImages.empty() && gpuOk_) planeImages.free(services_.device, services_.allocator);
    planesMatrix = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
}

void SpectatorView::recordPlanes(VkCommandBuffer cmd)
{
    if (!showPlanes || planeImages.empty() || !gpu_.texQuad.pipeline) return;
    static const double noOrigin[3] = {0, 0, 0};
    // The right-hand factor acts first: planesMatrix moves the quads, then contourMatrix takes
    // them from planesOrigin to the screen.
    const glm::mat4 mvp = contourMatrix(frame.mvp, planesOrigin, selected_ ? selected_->cloudMin : noOrigin) *
                          glm::make_mat4(planesMatrix.data());
    struct {
        float mvp[16];
        float params[4];
    } push{};
    std::memcpy(push.mvp, &mvp[0][0], sizeof push.mvp);
    // An opacity of 0 still draws at 0.05; the other three params stay zero from the initialiser.
    push.params[0] = std::clamp(planeOpacity, 0.05f, 1.0f);
    vkCmdBindPipeline(cmd, VK_PIPELINE_BIND_POINT_GRAPHICS, gpu_.texQuad.pipeline);
    vkCmdPushConstants(cmd, gpu_.texQuad.layout, VK_SHADER_STAGE_VERTEX_BIT | VK_SHADER_STAGE_FRAGMENT_BIT, 0, sizeof push, &push);
    planeImages.draw(cmd, gpu_.texQuad.layout);
}

}  // namespace zelt
