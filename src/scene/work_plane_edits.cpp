/*
 * Turns work-plane poses into 4x4 frames and back, and keeps the saved-plane list in step with the
 * current plane the VR session reads. Activating or moving a saved plane publishes its pose as the
 * current one; storeEditedWorkPlane carries an edited current pose back into the list. The list
 * and activePlane are guarded by workPlanesMutex, the current pose by workPlaneMutex, and the
 * functions here take one after the other, never both at once.
 */
#include "scene/vr_shared.h"
#include "scene/work_plane_edits.h"

#include <algorithm>
#include <cmath>
#include <mutex>

#include <glm/geometric.hpp>

namespace zelt {
namespace {

constexpr double kDegrees = 3.14159265358979323846 / 180.0;

// The current work plane's published values (caller holds no lock).
void publishCurrent(VrShared& vr, const WorkPlane& p)
{
    const glm::dvec3 n = planeNormal(p), c = planeCentre(p);
    std::lock_guard lock(vr.workPlaneMutex);
    vr.workPlaneNormal = {float(n.x), float(n.y), float(n.z)};
    vr.workPlaneOrigin = {float(c.x), float(c.y), float(c.z)};
    // A level plane's normal says nothing about its heading, so the azimuth is published too;
    // storeEditedWorkPlane reads it back as the heading.
    vr.workPlaneRoll = float(planeAzimuth(p));
}

}  // namespace

// Turns level axes by the azimuth, then tilts Y and the normal about X, so X stays horizontal and
// the axes stay perpendicular. Tilt 90 with azimuth 0 gives X (1, 0, 0), Y (0, 0, 1) and normal
// (0, -1, 0).
std::array<double, 16> planeFrame(const glm::dvec3& centre, double tiltDeg, double azimuthDeg)
{
    const double t = std::clamp(tiltDeg, 0.0, 180.0) * kDegrees, a = azimuthDeg * kDegrees;
    const glm::dvec3 x(std::cos(a), std::sin(a), 0.0), y0(-std::sin(a), std::cos(a), 0.0), z(0, 0, 1);
    const glm::dvec3 y = std::cos(t) * y0 + std::sin(t) * z;
    const glm::dvec3 n = std::cos(t) * z - std::sin(t) * y0;
    return {x.x, x.y, x.z, 0, y.x, y.y, y.z, 0, n.x, n.y, n.z, 0, centre.x, centre.y, centre.z, 1};
}

std::array<double, 16> planeFrameFromNormal(const glm::dvec3& centre, const glm::dvec3& normal, double headingDeg)
{
    const double length = glm::length(normal);
    const glm::dvec3 n = length > 1e-12 ? normal / length : glm::dvec3(0, 0, 1);
    const double tilt = std::acos(std::clamp(n.z, -1.0, 1.0)) / kDegrees;
    // planeFrame's normal leans along (sin a, -cos a) for azimuth a; a level plane keeps the given heading.
    const bool level = std::hypot(n.x, n.y) < 1e-9;
    // Normal (1, 0, 0) gives atan2(1, 0), 90 degrees, and planeFrame with tilt 90 and azimuth 90
    // returns that same normal.
    const double azimuth = level ? headingDeg : std::atan2(n.x, -n.y) / kDegrees;
    return planeFrame(centre, tilt, azimuth);
}

glm::dvec3 planeCentre(const WorkPlane& p) { return {p.frame[12], p.frame[13], p.frame[14]}; }
glm::dvec3 planeNormal(const WorkPlane& p) { return {p.frame[8], p.frame[9], p.frame[10]}; }

double planeTilt(const WorkPlane& p) { return std::acos(std::clamp(p.frame[10], -1.0, 1.0)) / kDegrees; }

double planeAzimuth(const WorkPlane& p)
{
    double a = std::atan2(p.frame[1], p.frame[0]) / kDegrees;
    if (a < 0) a += 360.0;
    // A tiny negative angle plus 360 can round to exactly 360, which must read as 0.
    return a >= 360.0 ? 0.0 : a;
}

bool activateSavedWorkPlane(VrShared& vr, int index)
{
    WorkPlane plane;
    {
        std::lock_guard lock(vr.workPlanesMutex);
        if (index < 0 || std::size_t(index) >= vr.workPlanes.size()) return false;
        vr.activePlane = index;
        plane = vr.workPlanes[std::size_t(index)];
    }
    // The pose goes out before the flag and the counter change, so a reader reacting to either
    // finds the new plane.
    publishCurrent(vr, plane);
    vr.workPlaneOn.store(1);
    vr.vrWorkPlaneSetCounter.fetch_add(1);
    return true;
}

bool activePlaneLocked(VrShared& vr)
{
    std::lock_guard lock(vr.workPlanesMutex);
    const int a = vr.activePlane;
    return a >= 0 && std::size_t(a) < vr.workPlanes.size() && vr.workPlanes[std::size_t(a)].locked;
}

void resetWorkPlane(VrShared& vr)
{
    {
        std::lock_guard lock(vr.workPlanesMutex);
        vr.activePlane = -1;
    }
    vr.workPlaneOn.store(0);
    vr.vrWorkPlaneClearedCounter.fetch_add(1);
}

int appendSavedPlane(VrShared& vr, const std::array<double, 16>& frame)
{
    std::lock_guard lock(vr.workPlanesMutex);
    WorkPlane p;
    p.name = "Plane " + std::to_string(vr.workPlanes.size() + 1);
    p.frame = frame;
    p.slabThick = vr.sectionThickness.load();
    vr.workPlanes.push_back(p);
    return int(vr.workPlanes.size()) - 1;
}

bool storeEditedWorkPlane(VrShared& vr)
{
    // Taking and clearing the mark in one step leaves an edit marked after this point for the next
    // call.
    if (!vr.workPlaneEdited.exchange(0)) return false;
    glm::dvec3 origin, normal;
    double heading;
    {
        std::lock_guard lock(vr.workPlaneMutex);
        origin = {vr.workPlaneOrigin[0], vr.workPlaneOrigin[1], vr.workPlaneOrigin[2]};
        normal = {vr.workPlaneNormal[0], vr.workPlaneNormal[1], vr.workPlaneNormal[2]};
        heading = vr.workPlaneRoll;
    }
    // The negated comparison also rejects a NaN normal, and one NaN or infinite coordinate is
    // enough to make the sum non-finite.
    if (!(glm::length(normal) > 1e-9) || !std::isfinite(origin.x + origin.y + origin.z)) return false;
    const std::array<double, 16> frame = planeFrameFromNormal(origin, normal, heading);
    const bool wantsNew = vr.newSavedPlaneRequested.exchange(0) != 0;
    std::lock_guard lock(vr.workPlanesMutex);
    const int a = vr.activePlane;
    // A locked plane keeps its pose: the edit becomes a plane of its own rather than moving it.
    if (wantsNew || a < 0 || std::size_t(a) >= vr.workPlanes.size() || vr.workPlanes[std::size_t(a)].locked) {
        // Built in place because appendSavedPlane locks the mutex already held here. The new plane
        // starts unlocked with its slab off, whatever the previous active plane had.
        WorkPlane p;
        p.name = "Plane " + std::to_string(vr.workPlanes.size() + 1);
        p.slabThick = vr.sectionThickness.load();
        vr.workPlanes.push_back(p);
        vr.activePlane = int(vr.workPlanes.size()) - 1;
    }
    vr.workPlanes[std::size_t(vr.activePlane)].frame = frame;
    return true;
}

// Names are made from the list's length and can repeat after a deletion, so the key adds the index
// and the exact centre.
SavedPlaneKey savedPlaneKey(const WorkPlane& plane, int index)
{
    return {index, plane.name, {plane.frame[12], plane.frame[13], plane.frame[14]}};
}

bool deleteSavedPlane(VrShared& vr, const SavedPlaneKey& key)
{
    bool wasActive = false;
    {
        std::lock_guard lock(vr.workPlanesMutex);
        if (key.index < 0 || std::size_t(key.index) >= vr.workPlanes.size()) return false;
        const WorkPlane& p = vr.workPlanes[std::size_t(key.index)];
        const SavedPlaneKey now = savedPlaneKey(p, key.index);
        if (now.name != key.name || now.centre != key.centre || p.locked) return false;
        wasActive = vr.activePlane == key.index;
        vr.workPlanes.erase(vr.workPlanes.begin() + key.index);
        // Erasing moves later planes down one: with plane 4 active, deleting 2 leaves it active as
        // 3, while deleting 5 changes nothing.
        if (wasActive)
            vr.activePlane = -1;
        else if (key.index < vr.activePlane)
            --vr.activePlane;
    }
    // resetWorkPlane locks workPlanesMutex itself, so it must run after the block above has
    // released it.
    if (wasActive) resetWorkPlane(vr);
    return true;
}

bool setWorkPlanePose(VrShared& vr, const glm::dvec3& centre, double tiltDeg, double azimuthDeg)
{
    WorkPlane plane;
    {
        std::lock_guard lock(vr.workPlanesMutex);
        const int a = vr.activePlane;
        if (a < 0 || std::size_t(a) >= vr.workPlanes.size() || vr.workPlanes[std::size_t(a)].locked) return false;
        vr.workPlanes[std::size_t(a)].frame = planeFrame(centre, tiltDeg, azimuthDeg);
        plane = vr.workPlanes[std::size_t(a)];
    }
    publishCurrent(vr, plane);
    vr.vrWorkPlaneSetCounter.fetch_add(1);
    return true;
}

}  // namespace zelt
