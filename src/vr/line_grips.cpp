/*
 * Maps selected line indices to their distinct entities and emits a grip at each point and, except
 * for circles, one at the mean of the points. Radii shrink on small entities so that neighbouring
 * grips stay apart.
 */
#include "vr/line_grips.h"

#include "scene/vr_shared.h"

#include <algorithm>
#include <unordered_set>

namespace zelt {

void buildLineGrips(const VrShared& shared, const glm::dvec3& cloudOrigin, const std::vector<std::int32_t>& lineSel,
                    const std::vector<std::uint32_t>& selectedPointIds, float h, std::vector<VrGrip>& out)
{
    out.clear();
    // The ids run parallel to the lines; while the lengths differ an index cannot be mapped to its
    // entity, so no grips are made.
    if (shared.lineEntityIds.size() != shared.lines.size()) return;
    const draw::Drawing& d = shared.drawing;
    std::vector<std::uint32_t> entities;
    std::unordered_set<std::uint32_t> seen;
    for (std::int32_t line : lineSel)
        if (line >= 0 && std::size_t(line) < shared.lineEntityIds.size() &&
            seen.insert(shared.lineEntityIds[std::size_t(line)]).second)
            entities.push_back(shared.lineEntityIds[std::size_t(line)]);
    for (std::uint32_t id : entities) {
        const draw::Entity* e = d.findEntity(id);
        if (!e || e->pts.empty()) continue;
        std::vector<glm::vec3> points;
        for (std::uint32_t pid : e->pts)
            if (const draw::DrawPoint* p = d.findPoint(pid)) points.push_back(glm::vec3(p->p - cloudOrigin));
        // Points and ids are paired by index below, so an entity with a point missing is skipped
        // whole.
        if (points.size() != e->pts.size()) continue;
        float m = 1e30f;
        for (std::size_t i = 0; i < points.size(); ++i)
            for (std::size_t j = i + 1; j < points.size(); ++j) m = std::min(m, glm::length(points[i] - points[j]));
        if (e->k == draw::KindCircle) m = float(e->r);
        // Points 0.1 apart give 0.024; with h = 0.02 the point grips get 0.02 and the centre grip
        // 0.024. A single point has no distance and falls back to h.
        m = m < 1e29f ? 0.24f * m : h;
        const float t = std::min(m, h);
        if (t > 1e-9f)
            for (std::size_t i = 0; i < points.size(); ++i)
                out.push_back({points[i], t, 0, std::int32_t(e->id), std::int32_t(e->pts[i])});
        if (e->k != draw::KindCircle) {
            const float c = std::min(m, 1.3f * h);
            glm::vec3 mean(0);
            for (const glm::vec3& p : points) mean += p;
            if (c > 1e-9f) out.push_back({mean / float(points.size()), c, 1, std::int32_t(e->id), 0});
        }
    }
    for (std::uint32_t id : selectedPointIds)
        if (const draw::DrawPoint* p = d.findPoint(id))
            out.push_back({glm::vec3(p->p - cloudOrigin), h, 0, 0, std::int32_t(id)});
}

}  // namespace zelt
