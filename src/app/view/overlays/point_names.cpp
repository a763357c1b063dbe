/*
 * Turns the named points of the given clouds into labels, through each cloud's pose and then the
 * caller's projection. A label only points at the name in its slot, so it holds no longer than
 * that name does.
 */
#include "app/view/overlays/point_names.h"
#include <imgui.h>

namespace zelt {

std::vector<PointNameLabel> pointNameLabels(const std::vector<NamedCloud>& clouds, const FrameToImage& project,
                                            std::size_t cap)
{
    std::vector<PointNameLabel> out;
    for (const NamedCloud& c : clouds) {
        const PoseMatrix& m = c.slot->pose;
        for (const PointName& p : c.slot->pointNames) {
            // Only points that projected count towards the cap.
            if (out.size() >= cap) return out;
            const std::array<double, 3> f = {m[0] * p.x + m[4] * p.y + m[8] * p.z + m[12],
                                             m[1] * p.x + m[5] * p.y + m[9] * p.z + m[13],
                                             m[2] * p.x + m[6] * p.y + m[10] * p.z + m[14]};
            ImVec2 at;
            if (project(f, at)) out.push_back({at, &p.name, c.current});
        }
    }
    return out;
}

}  // namespace zelt
