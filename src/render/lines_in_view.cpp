#include "render/lines_in_view.h"

#include <algorithm>
#include <cstdint>

namespace zelt {

void appendPiecesInView(const std::vector<OctPoint>& pieces, const glm::mat4& clip, int width, int height,
                        std::vector<OctPoint>& out)
{
    // A point with clip space x or y beyond k w (k a little over 1: the margin) lies outside the widened view,
    // behind the eye too. Clip space is linear along a piece, so a piece with both ends beyond one side lies
    // beyond it whole.
    const float kx = 1.0f + 2.0f * kPieceMarginPixels / float(std::max(width, 1));
    const float ky = 1.0f + 2.0f * kPieceMarginPixels / float(std::max(height, 1));
    const glm::vec4 rowX(clip[0][0], clip[1][0], clip[2][0], clip[3][0]);
    const glm::vec4 rowY(clip[0][1], clip[1][1], clip[2][1], clip[3][1]);
    const glm::vec4 rowW(clip[0][3], clip[1][3], clip[2][3], clip[3][3]);
    const glm::vec4 sides[4] = {rowX - kx * rowW, -rowX - kx * rowW, rowY - ky * rowW, -rowY - ky * rowW};
    auto outside = [&sides](const OctPoint& v) {
        unsigned code = 0;
        for (unsigned s = 0; s < 4; ++s) {
            const glm::vec4& r = sides[s];
            if (r.x * v.x + r.y * v.y + r.z * v.z + r.w > 0.0f) code |= 1u << s;
        }
        return code;
    };
    const std::size_t pairs = pieces.size() / 2;
    std::size_t runFrom = 0;  // the first pair of the run of kept pairs not yet copied
    for (std::size_t i = 0; i < pairs; ++i) {
        if ((outside(pieces[2 * i]) & outside(pieces[2 * i + 1])) == 0) continue;
        out.insert(out.end(), pieces.begin() + std::ptrdiff_t(2 * runFrom), pieces.begin() + std::ptrdiff_t(2 * i));
        runFrom = i + 1;
    }
    out.insert(out.end(), pieces.begin() + std::ptrdiff_t(2 * runFrom), pieces.begin() + std::ptrdiff_t(2 * pairs));
}

}  // namespace zelt
