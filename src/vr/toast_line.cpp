/*
 * Rebuilds the toast's text, backing quad and head-relative placement from the session's message
 * and its end time.
 */
#include "vr/toast_line.h"

#include "vr/gpu_buffers.h"

#include <glm/gtc/matrix_transform.hpp>

namespace zelt {

// Ten bytes give 0.003 * 26.5 = 0.0795. Bytes are counted, not characters, so accented text gets a
// wider backing.
float toastHalfWidth(std::size_t bytes) { return 0.003f * (float(bytes) * 5.0f * 0.5f + 1.5f); }

void buildToastLine(VrSession& s)
{
    // Zeroed before the early return, so an expired toast draws nothing.
    s.toastTextBuffer.count = 0;
    s.toastQuadBuffer.count = 0;
    if (!(s.hudToastUntil > s.now) || s.hudToast.empty()) return;
    s.textScratch.clear();
    vrTextMesh(s.textScratch, s.textAtlas, s.hudToast, 0.0f, 0.0f, 0.003f, 255, 255, 255);
    fillTextBuffer(s.toastTextBuffer, s.textScratch.data(), s.textScratch.size());
    s.toastPlacement = glm::translate(glm::mat4(1), s.headPos + 0.7f * s.headForward + 0.12f * s.headUp) *
                       glm::mat4_cast(s.headOrient);
    // The negative z puts the backing just behind the text.
    const float w = toastHalfWidth(s.hudToast.size()), h = 0.0135f, z = -0.0005f;
    const VrVertex corners[4] = {{-w, -h, z, 0, 0, 0, 128}, {w, -h, z, 0, 0, 0, 128}, {w, h, z, 0, 0, 0, 128},
                                 {-w, h, z, 0, 0, 0, 128}};
    const VrVertex quad[6] = {corners[0], corners[1], corners[2], corners[0], corners[2], corners[3]};
    fillBuffer(s.toastQuadBuffer, quad, 6);
}

}  // namespace zelt
