/*
 * Turns the selected lines into a point selection: copies their end points under the locks, has
 * them joined into one loop, projects the loop's corners to pixels and hands that polygon to the
 * screen selection. Each failed step returns its own message before the point selection is
 * touched. The final text reads back the count that the selection left in the shared state.
 */
#include "render/points_from_lines.h"

#include "cloud/loaded_octree.h"
#include "render/face_loop.h"
#include "scene/vr_shared.h"

#include <cstdio>
#include <mutex>
#include <vector>

namespace zelt {

std::string pointsFromLines(VrShared& shared, const LoadedOctree& cloud, const ScreenProjection& view,
                            const PointSection& section, const double cloudOrigin[3], int mode)
{
    // Written as !(x > 0) so that a NaN size is turned away as well.
    if (cloud.points.empty() || !(view.width > 0) || !(view.height > 0)) return {};
    std::vector<FaceSegment> segments;
    {
        std::lock_guard editLock(shared.editMutex);
        std::lock_guard stateLock(shared.stateMutex);
        // Indices that no longer fit the line list are skipped, so the minimum of two below counts
        // only lines that exist.
        for (std::int32_t i : shared.selectedLines)
            if (i >= 0 && std::size_t(i) < shared.lines.size())
                segments.push_back({shared.lines[std::size_t(i)].a, shared.lines[std::size_t(i)].b});
    }
    if (segments.size() < 2) return "Points from lines: select at least 2 lines forming a loop or chain.";
    const FaceLoop loop = buildFaceLoop(segments);
    if (loop.error) return *loop.error;
    if (loop.vertices.size() < 3) return "Points from lines: those lines do not enclose an area.";
    const glm::dvec3 origin(cloudOrigin[0], cloudOrigin[1], cloudOrigin[2]);
    std::vector<glm::vec2> polygon;
    for (const glm::dvec3& v : loop.vertices) {
        // The origin is subtracted in double and only the small remainder narrowed to float; large
        // world coordinates would lose digits otherwise.
        const glm::vec4 clip = view.mvp * glm::vec4(glm::vec3(v - origin), 1.0f);
        // Dividing by a zero or negative w would blow up or mirror the corner, so one such corner
        // refuses the whole loop.
        if (!(clip.w > 1e-5f))
            return "Points from lines: part of the loop is behind the camera -- orbit so the whole outline is in view.";
        // From -1..1 to pixels: clip.x 1 with w 2 gives 0.5, then 0.75, which is pixel 600 of a
        // width of 800.
        polygon.push_back({(clip.x / clip.w * 0.5f + 0.5f) * view.width, (clip.y / clip.w * 0.5f + 0.5f) * view.height});
    }
    selectInScreenPolygon(shared, cloud, view, section, polygon, mode);
    std::int32_t selected = 0;
    {
        std::lock_guard lock(shared.pointSelectionMutex);
        selected = shared.selectedPointCount;
    }
    const char* word = mode == kSelectAdd        ? "added"
                       : mode == kSelectSubtract ? "subtracted"
                       : mode == kSelectIntersect ? "intersected"
                                                  : "replaced";
    char text[128];
    std::snprintf(text, sizeof text, "Points from lines: %d selected (%s).", selected, word);
    return text;
}

}  // namespace zelt
