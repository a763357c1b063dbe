#pragma once
// The work plane and the saved planes: making a saved plane the work plane, clearing it, and editing the list
// the VR session shares (every change under the saved-planes mutex).
#include <array>
#include <cstdint>
#include <string>

#include <glm/vec3.hpp>

#include "scene/work_plane.h"

namespace zelt {

class VrShared;

// A saved plane's frame from its centre, tilt (degrees about its level X axis; 0 level with Z up, 180 facing
// down) and azimuth (degrees, the heading of its X axis; 0 = +X).
std::array<double, 16> planeFrame(const glm::dvec3& centre, double tiltDeg, double azimuthDeg);
// The frame of a plane given by its normal and heading (degrees; it sets the X axis of a level plane only:
// a tilted plane's level line follows from its normal).
std::array<double, 16> planeFrameFromNormal(const glm::dvec3& centre, const glm::dvec3& normal, double headingDeg);
glm::dvec3 planeCentre(const WorkPlane& plane);
glm::dvec3 planeNormal(const WorkPlane& plane);
double planeTilt(const WorkPlane& plane);     // 0 .. 180
double planeAzimuth(const WorkPlane& plane);  // 0 .. 360 (360 reads as 0)

// Makes saved plane `index` the work plane (drafting and VR follow it); false for an index out of range.
bool activateSavedWorkPlane(VrShared& vr, int index);
// The active saved plane's padlock is set (false with no valid active plane).
bool activePlaneLocked(VrShared& vr);
// No work plane: the drafting falls back to level, the VR session is told.
void resetWorkPlane(VrShared& vr);
// Appends "Plane %d" (count plus one) with that frame; its index.
int appendSavedPlane(VrShared& vr, const std::array<double, 16>& frame);

// While the current plane is marked edited, copies it into the active saved plane (clearing the mark). With no
// valid active plane, a locked one, or a tool's request for a new plane, it first appends "Plane %d" and makes it
// active. True when a saved plane was written.
bool storeEditedWorkPlane(VrShared& vr);

// What identifies a saved plane between reading the list and acting on it: the list can change in between
// (the VR session edits it too).
struct SavedPlaneKey {
    int index = -1;
    std::string name;
    std::array<double, 3> centre{0, 0, 0};
};
SavedPlaneKey savedPlaneKey(const WorkPlane& plane, int index);
// Removes the plane only while `key` still names it (else false and nothing changes); the work plane is reset
// when it was the active one, and an active plane below it keeps being active.
bool deleteSavedPlane(VrShared& vr, const SavedPlaneKey& key);
// Moves the active saved plane to a new pose and makes the work plane follow; false when none is active or it
// is locked.
bool setWorkPlanePose(VrShared& vr, const glm::dvec3& centre, double tiltDeg, double azimuthDeg);

}  // namespace zelt
