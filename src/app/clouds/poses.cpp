// Cloud poses: bringing a slot's points to its Transform (live during a gesture, baked at its end), the
// in-view gesture, registration results, the clouds that follow a moved one, and framing all clouds.
#include <algorithm>
#include <cmath>
#include <cstdio>

#include <glm/gtc/type_ptr.hpp>
#include <glm/matrix.hpp>

#include "app/app.h"
#include "app/clouds/list.h"
#include "app/common/view_picture.h"
#include "app/document/document.h"
#include "cloud/loaded_octree.h"
#include "scene/vr_shared.h"
#include "cloud/cloud_bake.h"
#include "render/view_camera.h"

namespace zelt {

namespace {

constexpr double kPi = 3.14159265358979323846;

// Matrices here are column-major: elements 12 to 14 are the fourth column, the translation.
PoseMatrix translation(double x, double y, double z)
{
    PoseMatrix m = kIdentityPose;
    m[12] = x;
    m[13] = y;
    m[14] = z;
    return m;
}

// The pose that turns (or scales) about a point of the frame: T(p) x A x T(-p).
PoseMatrix aboutPoint(const PoseMatrix& a, const double p[3])
{
    // Read from right to left: p goes to the origin, a acts, p goes back, so p itself stays put.
    // Scaling by 2 about x = 10 takes x = 12 to 2, then 4, then 14.
    return multiplyPoses(translation(p[0], p[1], p[2]), multiplyPoses(a, translation(-p[0], -p[1], -p[2])));
}

// Takes axis 0 to 2 and turns counter-clockwise seen from the axis tip. For axis 2, i = 0 and j =
// 1, so m[1] = s and m[4] = -s, and 90 degrees takes +X to +Y.
PoseMatrix axisRotation(int axis, double degrees)
{
    const double r = degrees * kPi / 180.0, c = std::cos(r), s = std::sin(r);
    PoseMatrix m = kIdentityPose;
    const int i = (axis + 1) % 3, j = (axis + 2) % 3;  // the plane the axis turns
    m[std::size_t(4 * i + i)] = c;
    m[std::size_t(4 * j + j)] = c;
    m[std::size_t(4 * i + j)] = s;
    m[std::size_t(4 * j + i)] = -s;
    return m;
}

// Moves only the drawn picture of the cloud, not its points; a null change takes the preview away.
// The matrix is narrowed to float here, while the poses stay in double.
void setLiveTransform(ViewPicture& picture, const std::shared_ptr<LoadedOctree>& octree, const PoseMatrix* change)
{
    const glm::mat4 matrix = change ? glm::mat4(glm::make_mat4(change->data())) : glm::mat4(1.0f);
    picture.setLiveTransform(octree, change ? &matrix : nullptr);
}

}  // namespace

// slot.pose is where the points already are and the Transform is where they should be; the step
// between them is target x inverse(pose). With the points at x = 5 and the Transform at x = 8 the
// change is +3. Live only previews that step, otherwise it is baked into the points.
void CloudList::applyCloudTransform(int index, bool live)
{
    if (index < 0 || std::size_t(index) >= clouds.size() || !clouds[std::size_t(index)].octree) return;
    CloudSlot& slot = clouds[std::size_t(index)];
    const PoseMatrix target = poseFromTransform(slot.transform(), slot.activePivotPosition());
    const PoseMatrix change = multiplyPoses(target, inversePose(slot.pose));
    // Followers move only while followBundle is on, and then either for a bundle-linked cloud or
    // for one in a multiple selection that moves together.
    const bool followDue = followBundle && (slot.bundleLinked || (followSelection && multiSelectedClouds.size() > 1 &&
                                                                 multiSelectedClouds.count(slot.id)));
    // Nothing to bake, but an earlier preview may still be showing. Followers are told as well, so
    // that they drop theirs.
    if (poseIsIdentity(change)) {
        setLiveTransform(app.document.picture, slot.octree, nullptr);
        if (followDue) followBundleChange(index, kIdentityPose, live);
        return;
    }
    // slot.pose stays as it is, so each live frame is measured from the last bake and the steps do
    // not add up.
    if (live) {
        setLiveTransform(app.document.picture, slot.octree, &change);
        if (followDue) followBundleChange(index, change, true);
        return;
    }
    // The preview goes before the bake; left on, it would move the already moved points a second
    // time.
    setLiveTransform(app.document.picture, slot.octree, nullptr);
    const std::shared_ptr<LoadedOctree> octree = slot.octree;
    const CloudBakeResult baked = bakeCloudChange(*octree, change);
    // Saved edit positions get the same change as the points, or undo would work with coordinates
    // the cloud has left.
    moveEditHistory(index, change);
    // From here the next call finds no remaining change for the same Transform.
    slot.pose = target;
    // The GPU copy still holds the old positions: the whole cloud goes up again.
    app.document.changed(octree);
    if (baked.tilted && octree->hideFlat && app.onRefreshPointFilters) app.onRefreshPointFilters(index);
    if (followDue) followBundleChange(index, change, false);
}

void CloudList::moveEditHistory(int index, const PoseMatrix& change)
{
    if (index < 0 || std::size_t(index) >= clouds.size()) return;
    // The view keeps the current cloud's history; every other cloud's is parked under its id.
    PointEditHistory* h = index == selectedCloud ? &app.document.pointEdits.current
                                                 : app.document.pointEdits.findStash(clouds[std::size_t(index)].id);
    // Only a parked history can be absent; for the selected cloud h is the address of a member, so
    // its class-hidden points below are reached even when there are no edits.
    if (!h) return;
    const PoseMatrix& m = change;  // column-major
    // The first three rows of the matrix, row by row: m[0], m[4], m[8], m[12] come first. The last
    // row, 0 0 0 1, is left out.
    const std::array<float, 12> rows{float(m[0]), float(m[4]), float(m[8]),  float(m[12]), float(m[1]),  float(m[5]),
                                     float(m[9]), float(m[13]), float(m[2]), float(m[6]),  float(m[10]), float(m[14])};
    h->transformSavedPoints(rows);
    if (index == selectedCloud) transformClassHiddenPoints(app.document.classHidden, rows);
}

// values holds a 3 x 3 rotation row by row, then the translation in 9 to 11. The result is applied
// on top of the cloud's present pose, baked at once and recorded for undo.
void CloudList::applyRegistrationPose(int index, const double values[12])
{
    if (index < 0 || std::size_t(index) >= clouds.size() || !clouds[std::size_t(index)].octree) return;
    CloudSlot& slot = clouds[std::size_t(index)];
    PoseMatrix change = kIdentityPose;
    for (int i = 0; i < 3; ++i) {
        // Turns rows into columns: values[1], row 0 and column 1, lands in change[4].
        for (int j = 0; j < 3; ++j) change[std::size_t(4 * j + i)] = values[3 * i + j];
        change[std::size_t(12 + i)] = values[9 + i];
    }
    // Kept for undo, because the bake below replaces slot.pose.
    const PoseMatrix before = slot.pose;
    std::string error;
    // A matrix the slot refuses ends here with its error text, before any bake or undo entry.
    if (!slot.setPoseMatrix(multiplyPoses(change, slot.pose), &error)) {
        app.shared.setStatus(error);
        return;
    }
    applyCloudTransform(index, false);
    pushCloudPoseUndo(index, before, "registration");
    farCloudWarning.clear();
}

// Carries the moved cloud's change over to its companions, as a preview when live and as a bake
// otherwise. Followers are gathered by id first and looked up again when they are moved.
void CloudList::followBundleChange(int index, const PoseMatrix& change, bool live)
{
    const CloudSlot& moved = clouds[std::size_t(index)];
    const std::uint64_t movedId = moved.id;
    // The companions: the members of the moved cloud's bundle that carry their own group lock, and with a
    // selection that moves together every selected cloud with the locked members of its bundle.
    const CloudBundles b = computeBundles();
    // Starts with the moved cloud so it never follows itself; the insert test also keeps a cloud
    // reached by two routes from moving twice.
    std::set<std::uint64_t> seen{movedId};
    std::vector<std::uint64_t> followers;
    auto addLockedMates = [&](std::uint64_t x) {
        const auto it = b.bundleOf.find(x);
        if (it == b.bundleOf.end()) return;
        for (std::uint64_t id : b.lists[std::size_t(it->second)]) {
            const int j = loadedSlotForId(id);
            if (j >= 0 && clouds[std::size_t(j)].bundleLinked && seen.insert(id).second) followers.push_back(id);
        }
    };
    if (moved.bundleLinked) addLockedMates(movedId);
    if (followSelection && multiSelectedClouds.size() > 1 && multiSelectedClouds.count(movedId))
        for (std::uint64_t id : multiSelectedClouds) {
            const int j = loadedSlotForId(id);
            if (j < 0) continue;
            if (seen.insert(id).second) followers.push_back(id);
            if (clouds[std::size_t(j)].bundleLinked) addLockedMates(id);
        }
    // A follower's bake must not make its own followers move again.
    const bool wasFollowing = followBundle;
    followBundle = false;
    for (std::uint64_t id : followers) {
        const int j = loadedSlotForId(id);
        // A locked cloud stays where it is even when it is selected or linked.
        if (j < 0 || clouds[std::size_t(j)].locked) continue;
        CloudSlot& f = clouds[std::size_t(j)];
        // try_emplace stores the pose only on the first call of a gesture; later calls read that
        // start back. finishCloudGesture uses these entries for undo and then clears them.
        const PoseMatrix start = bundleFollowStart.try_emplace(id, f.pose).first->second;
        if (live) {
            // The gesture's change is relative to the moved cloud's start, and so is the follower's.
            const PoseMatrix followerChange = multiplyPoses(multiplyPoses(change, start), inversePose(f.pose));
            setLiveTransform(app.document.picture, f.octree, poseIsIdentity(followerChange) ? nullptr : &followerChange);
            continue;
        }
        // Unlike the live branch this moves the follower from its present pose, which may no
        // longer be its start if something was baked in between.
        PoseMatrix target = multiplyPoses(change, f.pose);
        bool backAtStart = true;
        // Each of the 16 elements may differ from the start by at most 1e-9, which absorbs the
        // rounding of the matrix products.
        for (std::size_t k = 0; k < 16; ++k) backAtStart = backAtStart && std::fabs(target[k] - start[k]) <= 1e-9;
        if (backAtStart) {
            // A gesture that came back leaves the cloud exactly where it started.
            setLiveTransform(app.document.picture, f.octree, nullptr);
            // An exact match needs no bake. A near one is set to the stored start, so that
            // rounding does not build up over repeated moves.
            if (f.pose == start) continue;
            target = start;
        }
        // With followBundle off this call bakes the follower alone and does not come back here.
        if (f.setPoseMatrix(target)) applyCloudTransform(j, false);
    }
    followBundle = wasFollowing;
}

// Changes the point the Transform refers to without moving the cloud: the pose is read first and
// then expressed again about the new pivot. An index outside the list selects -1; with two pivots,
// 2 does.
void CloudList::setActivePivot(int index, int pivot)
{
    if (index < 0 || std::size_t(index) >= clouds.size()) return;
    CloudSlot& slot = clouds[std::size_t(index)];
    const PoseMatrix pose = slot.pose;
    slot.activePivot = pivot >= 0 && std::size_t(pivot) < slot.pivots.size() ? pivot : -1;
    slot.setPoseMatrix(pose);
}

void CloudList::beginCloudGesture(int index)
{
    if (index < 0 || std::size_t(index) >= clouds.size() || !clouds[std::size_t(index)].octree) return;
    const CloudSlot& slot = clouds[std::size_t(index)];
    CloudGestureStart& g = gestureStart;
    // Has to be read before the reset below and before gestureCloud is assigned, since it asks
    // whether the same cloud was already being dragged.
    const bool keepMouse = gestureCloud == index && g.mouseStarted;
    const float mouse[2] = {g.mouse[0], g.mouse[1]}, last[2] = {g.lastMouse[0], g.lastMouse[1]};
    g = CloudGestureStart{};
    if (keepMouse) {  // a new axis constraint restarts the gesture, not the mouse
        g.mouseStarted = true;
        g.mouse[0] = mouse[0], g.mouse[1] = mouse[1], g.lastMouse[0] = last[0], g.lastMouse[1] = last[1];
    }
    for (int a = 0; a < 3; ++a) {
        g.position[a] = slot.position[a];
        g.rotation[a] = slot.rotation[a];
    }
    g.scale = slot.scale;
    // Taken from the Transform rather than slot.pose, so it includes movement that has not been
    // baked yet.
    g.pose = poseFromTransform(slot.transform(), slot.activePivotPosition());
    // The pivot is carried through the pose into the frame, where the scale and turn steps need
    // it. With a pose that only shifts x by 5, a pivot at x = 1 ends at 6.
    const auto p = slot.activePivotPosition();
    for (int r = 0; r < 3; ++r)
        g.pivot[r] = g.pose[std::size_t(r)] * p[0] + g.pose[std::size_t(4 + r)] * p[1] + g.pose[std::size_t(8 + r)] * p[2] +
                     g.pose[std::size_t(12 + r)];
    gestureCloud = index;
}

// Works out the Transform for the present mouse position from the values kept at the start; true
// means the slot was changed. It bakes nothing: applyCloudTransform brings the points along. In
// modes 1, 2 and 3 the first step only records a reference and returns false.
bool CloudList::cloudGestureStep(int index, int mode, int axis, float mouseX, float mouseY, bool fine)
{
    if (index != gestureCloud || index < 0 || std::size_t(index) >= clouds.size() || !clouds[std::size_t(index)].octree)
        return false;
    CloudSlot& slot = clouds[std::size_t(index)];
    CloudGestureStart& g = gestureStart;
    // The first step takes the cursor as its own reference, so the cloud does not jump when the
    // gesture begins.
    if (!g.mouseStarted) {
        g.mouse[0] = g.lastMouse[0] = mouseX;
        g.mouse[1] = g.lastMouse[1] = mouseY;
        g.mouseStarted = true;
    }
    // Only the increments are scaled, so fine can be switched in mid-drag without a jump: 50
    // pixels count as 5 while it is on.
    const float gain = fine ? 0.1f : 1.0f;
    g.mouse[0] += (mouseX - g.lastMouse[0]) * gain;
    g.mouse[1] += (mouseY - g.lastMouse[1]) * gain;
    g.lastMouse[0] = mouseX;
    g.lastMouse[1] = mouseY;
    // Ties the movement to the zoom: at an orbit distance of 100 one pixel is 0.18 units.
    const double metresPerPixel = 0.0018 * double(app.document.picture.camera().orbitDistance);
    const CameraView eye = cameraView(app.document.picture.camera());
    // The camera's right and up, from the view's Y-up render axes into the frame's Z-up ones.
    const glm::vec3 right(eye.view[0][0], eye.view[1][0], eye.view[2][0]), up(eye.view[0][1], eye.view[1][1], eye.view[2][1]);
    // Render (x, y, z) becomes frame (x, -z, y), so render up (0, 1, 0) gives (0, 0, 1).
    const double rightFrame[3] = {right.x, -right.z, right.y}, upFrame[3] = {up.x, -up.z, up.y};
    const double dx = g.mouse[0] - gestureCentre[0], dy = g.mouse[1] - gestureCentre[1];
    switch (mode) {
    case 4: {  // free move in the screen plane
        // This mode keeps the starting mouse x in accumulatedAngle and the starting y in
        // previousAngle; they hold no angles here.
        if (!g.started) {
            g.started = true;
            g.startValue = 0;
            g.accumulatedAngle = g.mouse[0];
            g.previousAngle = g.mouse[1];
        }
        const double px = g.mouse[0] - g.accumulatedAngle, py = g.mouse[1] - g.previousAngle;
        for (int a = 0; a < 3; ++a)
            slot.position[a] = g.position[a] + (px * rightFrame[a] - py * upFrame[a]) * metresPerPixel;
        return true;
    }
    case 1: {  // along one axis: the mouse's vertical movement, signed by the side the camera looks from
        if (axis < 0 || axis > 2) return false;
        // If the axis points down the screen, its component of the up vector is negative and the
        // sign flips, so dragging up still moves the cloud up the screen. The vertical axis needs
        // no flip.
        const double side = (axis == 2 || upFrame[axis] >= 0) ? 1.0 : -1.0;
        const double value = -double(g.mouse[1]) * metresPerPixel * side;
        if (!g.started) {
            g.started = true;
            g.startValue = value;
            return false;
        }
        // All three coordinates go back to the start first, so only the chosen axis differs and
        // repeated steps do not add up.
        for (int a = 0; a < 3; ++a) slot.position[a] = g.position[a];
        slot.position[axis] += value - g.startValue;
        return true;
    }
    case 3: {  // scale by the distance from the gizmo centre
        const double d = std::sqrt(dx * dx + dy * dy);
        if (!g.started) {
            g.started = true;
            // The floor of 8 pixels keeps a gesture begun at the centre from dividing by almost
            // nothing.
            g.startValue = d > 8 ? d : 8;
            return false;
        }
        // Starting 100 pixels out and moving to 150 gives 1.5. The factor stays between 0.01 and
        // 100, so it can neither reach zero nor mirror the cloud.
        g.scaleFactor = std::clamp(std::max(d, 1.0) / g.startValue, 0.01, 100.0);
        PoseMatrix s = kIdentityPose;
        s[0] = s[5] = s[10] = g.scaleFactor;
        return slot.setPoseMatrix(multiplyPoses(aboutPoint(s, g.pivot), g.pose));
    }
    case 2: {  // turn about an axis by the mouse's angle round the gizmo centre
        if (axis < 0 || axis > 2) return false;
        const double angle = std::atan2(dy, dx);
        if (!g.started) {
            g.started = true;
            g.previousAngle = angle;
            return false;
        }
        // atan2 jumps at half a turn: from 179 to -179 degrees the raw step is -358, and the wrap
        // below makes it +2. Summing such steps lets a turn go past a full circle.
        double step = angle - g.previousAngle;
        while (step > kPi) step -= 2 * kPi;
        while (step < -kPi) step += 2 * kPi;
        g.accumulatedAngle += step * (fine ? 0.1 : 1.0);
        g.previousAngle = angle;
        // Screen y grows downwards, so a clockwise drag gives a growing angle and the sign is
        // turned: 0.5236 radians become -30 degrees.
        g.degrees = -g.accumulatedAngle * 57.29577951308232;
        return slot.setPoseMatrix(multiplyPoses(aboutPoint(axisRotation(axis, g.degrees), g.pivot), g.pose));
    }
    default:
        return false;
    }
}

void CloudList::finishCloudGesture(bool confirm)
{
    const int index = gestureCloud;
    gestureCloud = -1;
    const CloudGestureStart start = gestureStart;
    // The gesture state is copied and cleared first, so every way out of this function leaves no
    // gesture active.
    gestureStart = CloudGestureStart{};
    if (index < 0 || std::size_t(index) >= clouds.size() || !clouds[std::size_t(index)].octree) {
        bundleFollowStart.clear();
        return;
    }
    CloudSlot& slot = clouds[std::size_t(index)];
    if (!confirm) {
        for (int a = 0; a < 3; ++a) {
            slot.position[a] = start.position[a];
            slot.rotation[a] = start.rotation[a];
        }
        slot.scale = start.scale;
        // On for this one call, so that the followers' previews are taken back together with the
        // cloud's own.
        followBundle = followSelection = true;
        applyCloudTransform(index, true);  // back at the start: the live transforms go
        followBundle = followSelection = false;
        bundleFollowStart.clear();
        app.shared.setStatus("Cloud transform: cancelled");
        return;
    }
    followBundle = followSelection = true;
    applyCloudTransform(index, false);
    followBundle = followSelection = false;
    // Gives the moved cloud's undo entry and those of its followers one common group number; it is
    // set back to 0 after the last of them.
    undoGroup = ++undoGroupCounter;
    pushCloudPoseUndo(index, start.pose, "transform");
    for (const auto& [id, pose] : bundleFollowStart)
        if (const int j = slotIndexForId(id); j >= 0 && clouds[std::size_t(j)].octree) pushCloudPoseUndo(j, pose, "bundle follow");
    bundleFollowStart.clear();
    undoGroup = 0;
    farCloudWarning.clear();
    app.shared.setStatus("Cloud transform: set");
}

void CloudList::frameAllClouds()
{
    // An inside-out box, so the first cloud's bounds replace it whatever their values.
    float lo[3] = {1e30f, 1e30f, 1e30f}, hi[3] = {-1e30f, -1e30f, -1e30f};
    int count = 0;
    for (const DrawnCloud& d : drawnClouds()) {
        // Minimum above maximum marks a cloud without bounds; it is neither measured nor counted.
        if (d.octree->boundsMin[0] > d.octree->boundsMax[0]) continue;
        for (int a = 0; a < 3; ++a) {
            lo[a] = std::min(lo[a], d.octree->boundsMin[a]);
            hi[a] = std::max(hi[a], d.octree->boundsMax[a]);
        }
        ++count;
    }
    // One cloud alone: the view frames it itself on the next frame.
    if (count < 2 || !app.cloudList.current) {
        app.document.picture.camera().framed = false;
        return;
    }
    app.document.viewActions.frameBox(glm::vec3(lo[0], lo[1], lo[2]), glm::vec3(hi[0], hi[1], hi[2]));
}

void CloudList::setViewTarget(const std::array<double, 3>& world)
{
    const LoadedOctree* cloud = app.cloudList.current.get();
    if (!cloud) return;
    // Render space is the point less the cloud's origin, turned by the view's base matrix.
    const glm::dvec3 relative =
        glm::dvec3(world[0], world[1], world[2]) - glm::dvec3(cloud->cloudMin[0], cloud->cloudMin[1], cloud->cloudMin[2]);
    // The origin was subtracted in double; only the small remainder is narrowed to float, which
    // keeps precision with large map coordinates.
    app.document.picture.camera().orbitCentre = glm::vec3(glm::dmat4(cloudBaseMatrix(cloud->centre)) * glm::dvec4(relative, 1.0));
    // Marks the view as framed so it keeps this target; frameAllClouds clears the same flag to ask
    // for framing.
    app.document.picture.camera().framed = true;
}

// The reverse of setViewTarget: the orbit centre goes back through the inverse base matrix and the
// origin is added. Without a current cloud or points it returns false and leaves world as it was.
bool CloudList::viewAnchorPosition(std::array<double, 3>& world) const
{
    const LoadedOctree* cloud = app.cloudList.current.get();
    if (!cloud || cloud->points.empty()) return false;
    const glm::dvec4 relative =
        glm::inverse(glm::dmat4(cloudBaseMatrix(cloud->centre))) * glm::dvec4(glm::dvec3(app.document.picture.camera().orbitCentre), 1.0);
    for (int a = 0; a < 3; ++a) world[std::size_t(a)] = relative[a] + cloud->cloudMin[a];
    return true;
}

void CloudList::frameOnKeptTarget()
{
    setViewTarget(frameTarget);
    if (frameDistance > 0.0f) app.document.picture.camera().orbitDistance = frameDistance;
    // A distance of 0 means none is kept, so it is used once and a later call moves only the
    // target.
    frameDistance = 0.0f;
}

}  // namespace zelt
