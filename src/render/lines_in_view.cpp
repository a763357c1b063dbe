#include "render/lines_in_view.h"

#include <algorithm>
#include <cstdint>

#include "core/parallel.h"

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
    // The pairs [from, to) kept, appended to `into` a run of kept pairs at a time.
    auto keep = [&](std::size_t from, std::size_t to, std::vector<OctPoint>& into) {
        std::size_t runFrom = from;  // the first pair of the run of kept pairs not yet copied
        for (std::size_t i = from; i < to; ++i) {
            if ((outside(pieces[2 * i]) & outside(pieces[2 * i + 1])) == 0) continue;
            into.insert(into.end(), pieces.begin() + std::ptrdiff_t(2 * runFrom), pieces.begin() + std::ptrdiff_t(2 * i));
            runFrom = i + 1;
        }
        into.insert(into.end(), pieces.begin() + std::ptrdiff_t(2 * runFrom), pieces.begin() + std::ptrdiff_t(2 * to));
    };
    const std::size_t pairs = pieces.size() / 2;
    const std::uint64_t threads = parallelWorkerCount(pairs);
    if (threads <= 1) {
        keep(0, pairs, out);
        return;
    }
    // Many pieces (a big drawing's lines, cut again when the view or the lines change) are cut in runs by this
    // thread and the pool's free workers, each into its own list, joined in order.
    std::vector<std::vector<OctPoint>> runs(4 * threads);
    parallelForFromCaller(pairs, runs.size(), [&](std::uint64_t r, std::uint64_t begin, std::uint64_t end) {
        runs[r].reserve(std::size_t(2 * (end - begin)));
        keep(std::size_t(begin), std::size_t(end), runs[r]);
    });
    std::size_t total = out.size();
    for (const std::vector<OctPoint>& run : runs) total += run.size();
    out.reserve(total);
    for (const std::vector<OctPoint>& run : runs) out.insert(out.end(), run.begin(), run.end());
}

}  // namespace zelt
