#pragma once
// Where the right pointer's tip lands: snapped to a vertex, midpoint or point of a drawing line, a guide, the
// cloud's surface or nearest point, the chain start or the work plane, then held to the world axes or to
// 15-degree steps from the last placed point. Also the point-grid queries and the small geometric helpers the
// tool step and the Edge Finder share.
#include "vr/point_grid.h"

#include <glm/glm.hpp>

#include <cstdint>
#include <optional>
#include <vector>

namespace zelt {

struct VrSession;
class VrShared;

// A line end excluded from snapping while a drawing point is dragged: the line's index and which end.
struct VrLineEnd {
    std::int32_t line = 0;
    std::uint8_t end = 0;  // 0 the first, 1 the second
};

struct VrSnapState {
    glm::vec3 tip{0};  // the tip the candidates are measured from (this frame's right tip before snapping)
    glm::vec3 snapPoint{0};
    bool snapped = false, snapVertex = false, prevSnapped = false;
    float snapBest = 0;
    std::vector<glm::vec3> placedPoints;
    bool continuousMode = false, chainStartSet = false;
    glm::vec3 chainStart{0};
    std::vector<VrLineEnd> dragEnds;
    bool orthoNormalLock = false;
    int orthoAxisShown = -1;
    bool angleLockShown = false;
    glm::vec3 angleLockOrigin{0}, angleLockU{1, 0, 0}, angleLockV{0, 0, 1};
    float angleLockDegrees = 0, angleLockSpan = 0;
    std::int32_t rememberedSnapMode = 1;
    double snapToggledAt = -1e9;
};

// A plane for the locks: a point and a unit normal.
struct VrLockPlane {
    glm::vec3 origin{0}, normal{0, 0, 1};
};

// Makes p the best target when it is strictly nearer the tip than the best so far (and marks it a vertex).
void snapCandidate(VrSnapState& snap, const glm::vec3& p);

// The cloud points within r of the centre, at most maxCount (the grid's cell order); returns the count.
std::size_t gridPointsInRadius(const VrPointGrid& grid, const glm::vec3& centre, float r, std::vector<glm::vec3>& out,
                               std::size_t maxCount);
// The cloud point nearest the centre strictly within r; false when none.
bool nearestGridPoint(const VrPointGrid& grid, const glm::vec3& centre, float r, glm::vec3& out);

// The least-squares plane of the points (weighted determinant sum); false for 2 points or fewer or a
// degenerate set.
bool fitPlane(const std::vector<glm::vec3>& points, glm::vec3& centroid, glm::vec3& normal);

// The tip held to the one axis (of the plane's frame, else the cloud's X, Y, Z) the move from `last` follows
// most; axisIndex gets that axis.
glm::vec3 orthoWorldLock(const std::optional<VrLockPlane>& plane, const glm::vec3& last, const glm::vec3& tip,
                         int& axisIndex);
// The tip held to 15-degree steps (or to the references' parallels and perpendiculars) in the plane of the
// references, with its elevation in 15-degree steps.
glm::vec3 orthoLocalLock(const std::optional<VrLockPlane>& plane, const glm::vec3& last, const glm::vec3& tip,
                         const std::vector<glm::vec3>& references, glm::vec3& u, glm::vec3& v, float& angle,
                         float& span);
// Keeps a reference direction unless it is too short or nearly parallel to one already kept.
void addReferenceDirection(std::vector<glm::vec3>& directions, const glm::vec3& offer);
// Up to two directions of the drawing lines that end within the radius of the point (cloud-local).
std::vector<glm::vec3> nearbyLineDirections(VrShared& shared, const glm::dvec3& cloudOrigin, const glm::vec3& point,
                                            float radius, const std::vector<VrLineEnd>* excluded);

// The wrist HUD's SNAP button and the Cycle snap action: off, or back to the mask it had.
void toggleSnapRemembered(VrSession& session);
// The drawing point exists and belongs to the object. Caller holds the state mutex.
bool pointInObject(const VrShared& shared, std::uint32_t pointId, std::uint32_t objectId);
// Any end of line record i strictly closer than the tolerance to any end of line j. Caller holds the state mutex.
bool linesShareEnd(const VrShared& shared, const glm::dvec3& cloudOrigin, std::size_t i, std::size_t j,
                   float tolerance);
// The key of a lattice point at half a cell.
std::int64_t halfCellKey(double cellSize, double originX, double originY, double x, double y);

// The frame's snapping and locks of the right tip (nothing when the right hand is not tracked).
void snapRightTip(VrSession& session);

}  // namespace zelt
