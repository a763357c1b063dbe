#pragma once
// The drawing tools of the headset: each placement adds the pointer's tip to the tool's placed points, and a
// tool with enough points commits its shape (or a dimension) to the shared drawing as one undo step.
#include <glm/glm.hpp>

namespace zelt {

struct VrSession;

// How many points a tool needs before it commits (0: any, finished by a repeated point or Close polygon).
int pointsNeeded(int tool);
// The tool's placement at p (cloud-local) with the acting hand.
void placeToolPoint(VrSession& session, int hand, const glm::vec3& p);
// Close polygon: closes a polyline or spline, else the continuous chain back to its start.
void closePolygon(VrSession& session, int hand);
// Drops the placed points.
void clearPlacedPoints(VrSession& session);
// Drops the placed points after a commit: the ortho locks end with the shape.
void endShape(VrSession& session);
// A dimension between two cloud-local points, as one undo step of the dimension list.
void addVrDimension(VrSession& session, const glm::vec3& a, const glm::vec3& b);

}  // namespace zelt
