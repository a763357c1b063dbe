#pragma once
// The geometry of the 3D view's draw tools, apart from the view: how many clicks make each shape, the
// rubber-band segments of a shape in progress, the axis-locked point, the dimension line's offset and the
// label of a point info box.
#include <utility>
#include <vector>

#include <glm/vec3.hpp>

namespace zelt {

using WorldSegment = std::pair<glm::dvec3, glm::dvec3>;

// The clicks after which a tool commits on its own (0: it is finished by Enter or a right-click, or every
// click is a result of its own).
std::size_t drawToolPointCount(int tool);

// The shape's segments as the drawing would show it (a scratch drawing, the real one is not touched); the
// dimension, measure and point info tools give lines between their points, the area tool its outline closed
// after the third corner. A centre+radius circle with only its two points lies in the plane of `normal`.
std::vector<WorldSegment> drawShapeSegments(int tool, const std::vector<glm::dvec3>& points, const glm::dvec3& normal);

// The rubber band of a shape in progress, from the headset's own preview builder (so both draw the same band):
// the view's tools 0 .. 7 by their own codes, Measure and Point info as a Line, the Area tool's outline as above.
// The points are taken relative to the first, so survey coordinates keep their precision in the builder's
// floats; a centre+radius circle's radius point is turned into the plane of `normal`, where the commit puts it.
std::vector<WorldSegment> rubberBandSegments(int tool, const std::vector<glm::dvec3>& points, const glm::dvec3& normal);

// The point on the axis through `base`: the projection of a snapped target when one was found, else the
// point of the axis line nearest to the cursor ray. False for a zero axis or a ray along the axis.
bool axisLockedPoint(const glm::dvec3& base, const glm::dvec3& axis, const glm::dvec3* snapped,
                     const glm::dvec3& rayOrigin, const glm::dvec3& rayDirection, glm::dvec3& out);

// The offset of a dimension line measured between a and b and placed at the cursor c: along the locked axis
// (null: none) by the cursor's projection, else square to the measured line.
glm::dvec3 dimensionOffset(const glm::dvec3& a, const glm::dvec3& b, const glm::dvec3& c, const glm::dvec3* lockedAxis);
// The unit direction a typed offset is laid off in: the locked axis turned to the cursor's side, else square to
// the measured line towards the cursor; false without either.
bool dimensionOffsetDirection(const glm::dvec3& a, const glm::dvec3& b, const glm::dvec3* cursor,
                              const glm::dvec3* lockedAxis, glm::dvec3& out);

// "P<n>" for the next point info box, n one more than the boxes there are.
void pointInfoLabel(int existingBoxes, char (&label)[40]);

}  // namespace zelt
