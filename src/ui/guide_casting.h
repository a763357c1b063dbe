#pragma once
// Construction guides derived from the selected drawing lines and from the saved work planes. Each guide is the
// stretch of its line that spans the cloud, centred on the point of the line nearest to the cloud's centre.
#include <cstdint>
#include <vector>

#include <glm/vec3.hpp>

#include "render/line_geometry.h"

namespace zelt {
class VrShared;
}  // namespace zelt

namespace zelt::ui {

// The cloud a guide has to span, in world coordinates.
struct GuideSpan {
    glm::dvec3 centre{0.0};
    double diagonal = 0.0;
};
GuideSpan guideSpanOf(const float boundsMin[3], const float boundsMax[3], const double cloudOrigin[3]);

enum GuideCastMode : std::int32_t { GuideAlongLines = 0, GuideParallelPair = 1, GuidePerpendicularAtEnds = 2 };

// Appends the guide through `point` along `direction`; nothing for a zero direction.
void castGuide(const GuideSpan& span, const glm::dvec3& point, const glm::dvec3& direction, std::vector<GuideLine>& out);
// The unit sideways direction of `direction` with `up` (another up when the two are parallel).
glm::dvec3 guideSideways(const glm::dvec3& up, const glm::dvec3& direction);
// The least-squares plane normal of the selected lines' end points; false for fewer than two lines or a
// collinear set.
bool selectedLinesNormal(VrShared& shared, glm::dvec3& normal);
// Which guide line `line` casts at its end `end` (unit direction `direction`) among the selected lines: 0 the
// sideways perpendicular, 1 the normal of its plane with a touching line (in `normal`), 2 none (another line casts
// it). The caller holds the edit and the state mutex.
int jointGuideDirection(const VrShared& shared, std::int32_t line, const glm::dvec3& end, const glm::dvec3& direction,
                        glm::dvec3& normal);

// Casts guides from every selected line (see GuideCastMode; any other mode casts perpendiculars) and appends them.
void guidesFromLines(VrShared& shared, const GuideSpan& span, std::int32_t mode, double distance,
                     std::vector<GuideLine>& guides);
// One guide along the intersection of every non-parallel pair of saved work planes; the number cast.
int guidesFromWorkPlanePairs(VrShared& shared, const GuideSpan& span, const double cloudOrigin[3],
                             std::vector<GuideLine>& guides);

}  // namespace zelt::ui
