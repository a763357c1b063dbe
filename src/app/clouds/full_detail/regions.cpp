// The full-detail region of a cloud: its frame and box arithmetic, the reload with a new region and its
// landing report, and the region boxes the 3D view draws.
#include "app/app.h"
#include "app/clouds/full_detail/part.h"
#include "app/clouds/list.h"
#include "app/common/object_tool_service.h"
#include "app/common/vr_session_service.h"
#include "app/common/project_service.h"
#include "app/common/view_picture.h"
#include "app/document/document.h"
#include "cloud/cloud_loader.h"
#include "cloud/loaded_octree.h"
#include "render/stream_pool.h"
#include "scene/vr_shared.h"
#include <imgui.h>
#include "cloud/load_reuse.h"
#include "cloud/octree/region_nodes.h"
#include "core/thread_start.h"
#include "render/view_camera.h"
#include "render/line_geometry.h"

#include <glm/gtc/matrix_transform.hpp>
#include <glm/gtc/type_ptr.hpp>
#include <glm/mat4x4.hpp>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>

namespace zelt {

// Turns region boxes between a cloud's octree frame and the world, gets the chosen region loaded,
// and hands the boxes to the view. A request enters at moveOrReloadRegion, which tries a region
// move and falls back to reloadCloud. The reload saves the view's state in reloadRestore and marks
// the slot in reloadingSlotId; a later regionLoadPump sees the loader idle, puts the state back
// and reports. Region lists are computed on a detached thread through a shared job, which
// finishAutoRegions collects into regionLists. Clouds are remembered by slot id between calls and
// looked up again, since a slot's index may change.
double regionClockNow()
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// The point must already be in the region's own frame, and the active flag is not looked at.
// Points on a face count as inside. The comparison is written as a negation so that a NaN
// coordinate is rejected.
bool regionContains(const LoadRegion& region, const double p[3])
{
    for (int k = 0; k < 3; ++k)
        if (!(p[k] >= double(region.min[k]) && p[k] <= double(region.max[k]))) return false;
    return true;
}

bool sameRegion(const LoadRegion& a, const LoadRegion& b)
{
    // The tolerance is a thousandth of a's coordinate, but at least 0.001: at 5000 the two may
    // differ by 5, at 0.2 only by 0.001. The active flag and the point count play no part.
    auto close = [](float x, float y) { return std::fabs(x - y) <= 0.001f * std::max(std::fabs(x), 1.0f); };
    for (int k = 0; k < 3; ++k)
        if (!close(a.min[k], b.min[k]) || !close(a.max[k], b.max[k])) return false;
    return true;
}

// Hashes the overview's sizes and a sample of its node offsets, so the cost stays small for a big
// octree. Equal values make the same overview likely but do not prove it.
std::uint64_t nodeFingerprint(const LoadedOctree& cloud)
{
    constexpr std::uint64_t prime = 0x100000001b3ull;
    std::uint64_t h = (cloud.overviewNodeCount ^ cloud.overviewPoints ^ 0x14650fb0739d0383ull) * prime;
    // Only the overview's share at the front of loadedNodes is read, so nodes loaded behind it do
    // not change the result.
    const std::uint64_t c = std::min<std::uint64_t>(cloud.loadedNodes.size(), cloud.overviewNodeCount);
    if (c == 0) return h;
    // With 1000 nodes the step is 15 and the loop reads nodes 0, 15 and so on up to 990; below 128
    // nodes the step is 1 and it reads them all. The last node is mixed in after the loop because
    // a step can pass over it.
    const std::uint64_t step = std::max<std::uint64_t>(c / 64, 1);
    for (std::uint64_t a = 0; a < c; a += step) h = (h ^ cloud.loadedNodes[a].fileFirst) * prime;
    return (h ^ cloud.loadedNodes[c - 1].fileFirst) * prime;
}

FullDetailPart::FullDetailPart(App& owner) : app(owner) {}

FullDetailPart::~FullDetailPart()
{
    // Destroying a std::thread that is still joinable ends the program, so the read is waited for.
    // The prefetch is only told to stop.
    if (move.readThread.joinable()) move.readThread.join();
    if (regionPrefetch) regionPrefetch->stop.store(true);
}

bool FullDetailPart::regionFrame(const CloudSlot& slot, RegionFrame& frame) const
{
    // The octree origin travels with the cloud (read when it loaded), so no cache keyed by a freed object's
    // address can hand another cloud's origin out.
    if (!slot.octree || !slot.octree->source) return false;
    const LoadedOctree& c = *slot.octree;
    frame.pose = slot.pose;
    // The offset takes a region coordinate to the cloud's local one, before the pose. With origin
    // 1000, shift -990 and cloudMin 4 it is 6, so region x = 2 lies at local x = 8.
    for (int a = 0; a < 3; ++a) frame.offset[a] = c.octreeOrigin[a] + slot.shift[a] - c.cloudMin[a];
    // The frame is already filled in here, so after a false return its contents must not be used.
    for (double v : frame.offset)
        if (!std::isfinite(v)) return false;
    return true;
}

namespace {

// glm reads the sixteen numbers column by column, so the translation is in elements 12 to 14.
glm::dmat4 poseOf(const RegionFrame& f) { return glm::make_mat4(f.pose.data()); }

}  // namespace

// Adds the frame's offset to each corner and then applies the pose, in that order; regionFromBox
// undoes the two in reverse. An inactive region or a missing frame gives false and leaves the
// corners as they were.
bool FullDetailPart::regionCornersWorld(const CloudSlot& slot, const LoadRegion& region,
                                        std::array<std::array<float, 3>, 8>& corners) const
{
    RegionFrame f;
    if (!region.active || !regionFrame(slot, f)) return false;
    const glm::dmat4 pose = poseOf(f);
    // Each row picks min (0) or max (1) per axis: {1, 1, 0} is max x, max y, min z. Corner i + 4
    // lies over corner i, which the drawing of the edges relies on.
    static const int order[8][3] = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}, {0, 0, 1}, {1, 0, 1}, {1, 1, 1}, {0, 1, 1}};
    for (int i = 0; i < 8; ++i) {
        glm::dvec4 p(1.0);
        for (int k = 0; k < 3; ++k) p[k] = double(order[i][k] ? region.max[k] : region.min[k]) + f.offset[k];
        const glm::dvec4 w = pose * p;
        for (int k = 0; k < 3; ++k) corners[std::size_t(i)][std::size_t(k)] = float(w[k]);
    }
    return true;
}

// The given box is aligned to the world, the result to the octree. For a rotated cloud the region
// is therefore the bounds of the turned box and larger than it: a square of side 1 turned by 45
// degrees gives about 1.41 on both axes.
bool FullDetailPart::regionFromBox(const CloudSlot& slot, const double centre[3], const double size[3],
                                   LoadRegion& out) const
{
    RegionFrame f;
    if (!regionFrame(slot, f)) return false;
    const glm::dmat4 inverse = glm::inverse(poseOf(f));
    LoadRegion r;
    r.active = true;
    // Starting from an inverted box lets the first corner set both limits.
    for (int k = 0; k < 3; ++k) r.min[k] = 3.4e38f, r.max[k] = -3.4e38f;
    for (int i = 0; i < 8; ++i) {
        glm::dvec4 w(1.0);
        // Bit k of i picks the side on axis k: i = 5 is binary 101, so plus half the size on x and
        // z and minus half on y.
        for (int k = 0; k < 3; ++k) w[k] = centre[k] + ((i >> k) & 1 ? 0.5 : -0.5) * size[k];
        const glm::dvec4 p = inverse * w;
        for (int k = 0; k < 3; ++k) {
            const float v = float(p[k] - f.offset[k]);
            r.min[k] = std::min(r.min[k], v);
            r.max[k] = std::max(r.max[k], v);
        }
    }
    out = r;
    return true;
}

// Takes the camera's orbit centre back through the inverse of the picture's base matrix, in double
// precision. There is no division by w, so the base has to be an affine transform.
void FullDetailPart::orbitCentreInView(double out[3]) const
{
    const glm::dvec4 p = glm::inverse(glm::dmat4(app.document.picture.frame().base)) * glm::dvec4(glm::dvec3(app.document.picture.camera().orbitCentre), 1.0);
    for (int k = 0; k < 3; ++k) out[k] = p[k];
}

// A cloud with a region budget counts its overview on top of it: 40 M of overview and a budget of
// 60 M make 100 M. Without one, the points in memory are the measure.
std::uint64_t FullDetailPart::cloudPointBudget(const LoadedOctree& cloud) const
{
    return cloud.regionBudget != 0 ? cloud.overviewPoints + cloud.regionBudget : cloud.points.size();
}

// A slot without a request gets a default LoadRegion, so callers test its active flag.
LoadRegion FullDetailPart::requestedRegionFor(std::uint64_t slotId) const
{
    const auto it = requestedRegions.find(slotId);
    return it == requestedRegions.end() ? LoadRegion{} : it->second;
}

// True means busy, and only then is the text written; text may be null.
bool FullDetailPart::regionBusyReason(std::string* text) const
{
    auto say = [&](const char* t) {
        if (text) *text = t;
        return true;
    };
    if (app.document.pointEdits.current.resampled)
        return say("This cloud has a resample that is not saved. Save the project first (Ctrl+S).");
    if (app.vrSession->sessionRunning()) return say("Stop VR first.");
    // Both loader flags are tested, so a load that has stopped running but still has done set
    // counts as busy. An open waiting in the queue blocks as well.
    if (reloadingSlotId != 0 || app.loader.running.load() || app.loader.done.load() ||
        !app.cloudList.queuedOpens.empty() || app.projectService->saveRunning() || moveBusy())
        return say("Wait for the load, the save or the region move that is running.");
    return false;
}

// The selected cloud's edits are in the current history, those of another cloud in its stash,
// found by slot id. No stash means no edits, and a bad index or an empty slot also gives false.
bool FullDetailPart::cloudHasUnsavedEdits(int index) const
{
    const CloudList& list = app.cloudList;
    if (index < 0 || std::size_t(index) >= list.clouds.size() || !list.clouds[std::size_t(index)].octree) return false;
    const PointEditHistory& h = app.document.pointEdits.current;
    if (index == list.selectedCloud)
        return h.pointsEdited || h.classesEdited || h.resampled || !h.deleteBatchSizes.empty();
    const PointEditStash* stash = const_cast<PointEditStore&>(app.document.pointEdits).findStash(list.clouds[std::size_t(index)].id);
    return stash && (stash->pointsEdited || stash->classesEdited || stash->resampled || !stash->deleteBatchSizes.empty());
}

// Every check that depends on the present state comes before the first change, so a refusal there
// leaves the requested region and the saved view state alone. An inactive region asks for the
// overview alone.
bool FullDetailPart::reloadCloud(int index, const LoadRegion& region, std::string* text)
{
    CloudList& list = app.cloudList;
    auto refuse = [&](const char* t) {
        if (text) *text = t;
        return false;
    };
    if (index < 0 || std::size_t(index) >= list.clouds.size() || !list.clouds[std::size_t(index)].octree)
        return refuse("No cloud is selected.");
    if (app.loader.running.load() || app.loader.done.load() || !list.queuedOpens.empty())
        return refuse("A cloud is loading: wait for it.");
    if (app.projectService->saveRunning() || reloadingSlotId != 0) return refuse("The project is saving: wait for it.");
    if (app.vrSession->sessionRunning()) return refuse("Stop VR first: the VR session holds its own copy of the cloud.");
    if (cloudHasUnsavedEdits(index))
        return refuse("This cloud has point edits that are not saved (deleted points, a resample or classes). Save "
                      "the project first (Ctrl+S): reloading the cloud would lose them.");
    CloudSlot& slot = list.clouds[std::size_t(index)];
    if (region.active) requestedRegions[slot.id] = region;
    else requestedRegions.erase(slot.id);
    // The old octree's serial is how regionLoadPump later tells a new cloud from a failed load, so
    // it is taken before the slot is reloaded.
    reloadOldSerial = slot.octree->serial.value();
    reloadStartTime = regionClockNow();
    // The snapshot reads the slot and its octree, so it has to come before reloadCloudSlot.
    keepReloadState(slot, index);
    reloadingSlotId = slot.id;
    const std::string name = slot.name;
    list.reloadCloudSlot(index);
    // Neither flag set means that no load has begun. The marker must go, or regionBusyReason and
    // later reloads would keep refusing.
    if (!app.loader.running.load() && !app.loader.done.load()) {
        reloadingSlotId = 0;
        return refuse("A cloud is loading: wait for it.");
    }
    app.shared.setStatus("Loading " + name + (region.active ? " with full detail in the region..." : " as the overview alone..."));
    return true;
}

// Takes down what restoreReloadState puts back after the landing: transform, point filter,
// selection and class state. The record is cleared first, so nothing from an earlier reload is
// carried over.
void FullDetailPart::keepReloadState(const CloudSlot& slot, int index)
{
    const CloudList& list = app.cloudList;
    ReloadRestore& r = reloadRestore;
    r = ReloadRestore{};
    // The reload lands at the file's own frame; the Transform is applied again once it has landed.
    for (int a = 0; a < 3; ++a) r.position[a] = slot.position[a], r.rotation[a] = slot.rotation[a];
    r.scale = slot.scale;
    const bool selected = index == list.selectedCloud;
    // The selection is kept as a slot id because the index may differ by the time the load lands;
    // 0 stands for no selection.
    r.selectedCloudId = list.selectedCloud >= 0 && std::size_t(list.selectedCloud) < list.clouds.size()
                            ? list.clouds[std::size_t(list.selectedCloud)].id
                            : 0;
    r.horizontalFilter = slot.octree->hideFlat;
    r.horizontalFilterValue = slot.octree->flatAngle;
    r.colouredByNormals = list.cloudColouredByNormal(index);
    r.colouredByHeight = list.cloudColouredByHeight(index);
    // The class colours and the hidden classes are the view's, so they belong to the selected cloud only.
    if (selected && app.document.colourByClass) {
        r.classColourCloudId = slot.id;
        r.classColourMix = app.document.classColourMix;
    }
    bool classState = false;
    for (int c = 0; c < 256; ++c) {
        r.classHidden[std::size_t(c)] = app.document.hiddenClasses[std::size_t(c)];
        r.classLocked[std::size_t(c)] = app.shared.classLocks[std::size_t(c)].load();
        classState = classState || r.classHidden[std::size_t(c)] || r.classLocked[std::size_t(c)];
    }
    // The class arrays are always copied, but this id decides whether they are put back. It is set
    // only if the cloud is selected and at least one class is hidden or locked.
    if (selected && classState) r.classStateCloudId = slot.id;
}

// Transform and filter go to the reloaded slot whether it is selected or not. The earlier
// selection is then restored, and the class colours and class state follow only if the view shows
// this cloud.
void FullDetailPart::restoreReloadState(int index)
{
    CloudList& list = app.cloudList;
    CloudSlot& slot = list.clouds[std::size_t(index)];
    const ReloadRestore r = reloadRestore;
    // The record is copied and emptied at once, so it is applied for one reload only.
    reloadRestore = ReloadRestore{};
    // A slot left at no offset, no rotation and scale 1 needs no transform, since the reload lands
    // there anyway.
    bool moved = r.scale != 1.0;
    for (int a = 0; a < 3; ++a) moved = moved || r.position[a] != 0 || r.rotation[a] != 0;
    if (moved) {
        for (int a = 0; a < 3; ++a) slot.position[a] = r.position[a], slot.rotation[a] = r.rotation[a];
        slot.scale = r.scale;
        list.applyCloudTransform(index, false);
    }
    if (r.horizontalFilter || r.colouredByNormals || r.colouredByHeight) {
        PendingPointFilter filter;
        filter.hideHorizontal = r.horizontalFilter;
        filter.flatterThanDeg = r.horizontalFilterValue;
        filter.colourByNormal = r.colouredByNormals;
        filter.colourByHeight = r.colouredByHeight;
        list.applyPendingPointFilter(index, filter);
    }
    const int selected = r.selectedCloudId ? list.slotIndexForId(r.selectedCloudId) : -1;
    if (selected >= 0 && selected != list.selectedCloud && list.clouds[std::size_t(selected)].octree) list.selectCloud(selected);
    if (index != list.selectedCloud || app.cloudList.current != slot.octree) return;
    if (r.classColourCloudId == slot.id) {
        app.document.classColourMix = r.classColourMix;
        list.setClassColouring(true);
    }
    // The locks and their count are written together: lockedClassCount has to equal the number of
    // classes with a lock set.
    if (r.classStateCloudId == slot.id) {
        int locked = 0;
        for (std::size_t c = 0; c < 256; ++c) {
            app.shared.classLocks[c].store(r.classLocked[c]);
            locked += r.classLocked[c] != 0;
        }
        app.shared.lockedClassCount = locked;
        app.document.hiddenClasses = r.classHidden;
        app.document.applyClassVisibility(app.shared, app.cloudList.current);
    }
}

// Unsaved edits must first be accepted by keepEditsForMove, or nothing starts. If the move is
// refused, its reason goes into reloadReason rather than text, and the landing report adds it to
// the status.
bool FullDetailPart::moveOrReloadRegion(int index, const LoadRegion& region, std::string* text)
{
    if (cloudHasUnsavedEdits(index) && !keepEditsForMove(index, text)) return false;
    std::string reason;
    if (startRegionMove(index, region, &reason)) return true;
    reloadReason = reason;
    return reloadCloud(index, region, text);
}

// Does nothing until a marked reload has left both loader flags clear. The marker is then cleared
// before anything else, so one reload gets at most one report. If the cloud was closed meanwhile,
// it ends without a message.
void FullDetailPart::regionLoadPump()
{
    if (reloadingSlotId == 0 || app.loader.running.load() || app.loader.done.load()) return;
    const std::uint64_t id = reloadingSlotId;
    reloadingSlotId = 0;
    CloudList& list = app.cloudList;
    const int index = list.slotIndexForId(id);
    if (index < 0 || !list.clouds[std::size_t(index)].octree) return;
    CloudSlot& slot = list.clouds[std::size_t(index)];
    LoadedOctree& c = *slot.octree;
    // The same serial means that the old octree is still in the slot: the load failed and the
    // cloud stays as it was.
    if (c.serial.value() == reloadOldSerial) {
        reloadReason.clear();
        app.shared.setStatus("The region could not be loaded: " + app.loader.text());
        return;
    }
    // The streamed detail of the old cloud stays for the new one when the octree is the same.
    const bool kept = app.document.streams.resetForRegion(reloadOldSerial, &c);
    // The old serial is cleared only now because resetForRegion needs it to match the streamed
    // detail.
    reloadOldSerial = 0;
    // slot and c are references that are read again below, so nothing done in this call may add or
    // remove cloud slots.
    restoreReloadState(index);
    char text[512];
    if (c.region.active && c.regionLoadedPoints >= c.regionPoints)
        std::snprintf(text, sizeof text, "%s: full detail in the region (all %.1f M of its points), the overview elsewhere.",
                      slot.name.c_str(), double(c.regionPoints) / 1e6);
    else if (c.region.active)
        std::snprintf(text, sizeof text,
                      "%s: the region is bigger than the memory budget -- %.1f M of its %.1f M points loaded. Make it "
                      "smaller for full detail.",
                      slot.name.c_str(), double(c.regionLoadedPoints) / 1e6, double(c.regionPoints) / 1e6);
    else
        std::snprintf(text, sizeof text, "%s: the overview alone, %.1f M of %.1f M points.", slot.name.c_str(),
                      double(c.points.size()) / 1e6, double(c.filePoints) / 1e6);
    // The text is copied out before the same buffer is used for the time.
    std::string status = text;
    std::snprintf(text, sizeof text, " (%.1f s%s)", regionClockNow() - reloadStartTime, kept ? ", the streamed detail kept" : "");
    status += text;
    if (!reloadReason.empty()) status += " Reloaded whole: " + reloadReason;
    reloadReason.clear();
    app.shared.setStatus(status);
}

// Publishes a box on every call, even without a selected cloud, so that an old one never stays
// behind. A fully loaded cloud without a region gets the default box.
void FullDetailPart::publishSharedRegionBox()
{
    const CloudList& list = app.cloudList;
    const int s = list.selectedCloud;
    SharedRegionBox box;
    const CloudSlot* slot = s >= 0 && std::size_t(s) < list.clouds.size() ? &list.clouds[std::size_t(s)] : nullptr;
    const LoadedOctree* cloud = slot ? slot->octree.get() : nullptr;
    RegionFrame f;
    if (cloud && cloud->region.active && regionFrame(*slot, f)) {
        box.active = 1;
        box.cloud = cloud;
        // The matrices apply from right to left: first out of the pose, then minus the offset. The
        // product is formed in double and only the result is narrowed to float.
        const glm::dmat4 toRegion = glm::translate(glm::dmat4(1.0), -glm::dvec3(f.offset[0], f.offset[1], f.offset[2])) *
                                    glm::inverse(poseOf(f));
        box.worldToRegion = glm::mat4(toRegion);
        box.min = glm::vec3(cloud->region.min[0], cloud->region.min[1], cloud->region.min[2]);
        box.max = glm::vec3(cloud->region.max[0], cloud->region.max[1], cloud->region.max[2]);
    } else if (cloud && !cloud->region.active && cloud->points.size() < cloud->filePoints) {
        // Loaded in part without a region: an empty box, so no point of the overview counts as inside.
        box.active = 1;
        box.overviewOnly = 1;
        box.cloud = cloud;
        box.min = glm::vec3(1.0f);
        box.max = glm::vec3(0.0f);
    }
    app.shared.publishRegionBox(box);
}

// The shared box is published before the early return, so it is also renewed when no cloud is
// selected. The wire boxes are added after it, and placing a region ends once another cloud is
// selected.
void FullDetailPart::publishRegionBox()
{
    publishSharedRegionBox();
    CloudList& list = app.cloudList;
    const int s = list.selectedCloud;
    if (s < 0 || std::size_t(s) >= list.clouds.size() || !list.clouds[std::size_t(s)].octree) return;
    const CloudSlot& slot = list.clouds[std::size_t(s)];
    if (placingRegion && placeCloudId != slot.id) placingRegion = false;
    // The view's wire boxes take the corners in the same order: round the bottom, then round the top.
    auto add = [&](const LoadRegion& region, std::uint8_t r, std::uint8_t g, std::uint8_t b) {
        std::array<std::array<float, 3>, 8> corners;
        if (!regionCornersWorld(slot, region, corners)) return;
        WireBox box;
        for (int k = 0; k < 8; ++k) {
            const auto& p = corners[std::size_t(k)];
            box.corners[std::size_t(k)] = glm::vec3(p[0], p[1], p[2]);
        }
        box.r = r, box.g = g, box.b = b;
        app.document.picture.addWireBox(box);
    };
    if (slot.octree->region.active) add(slot.octree->region, 60, 210, 235);
    if (const auto listed = regionLists.find(slot.id); listed != regionLists.end())
        for (std::size_t i = 0; i < listed->second.size(); ++i) {
            // The hovered row is drawn even when the other listed regions are hidden. The row is
            // reset after the loop, so the highlight lasts for one call unless it is set again.
            const bool hovered = int(i) == hoveredRegionRow;
            if (hovered) add(listed->second[i].region, 245, 245, 245);
            else if (showAllRegions) add(listed->second[i].region, 70, 120, 135);
        }
    hoveredRegionRow = -1;
    if (placingRegion) {
        LoadRegion placed;
        // The preview passes through regionFromBox, so for a rotated cloud it shows the larger
        // region and not the box as placed.
        if (regionFromBox(slot, placeCentre, placeSize, placed)) add(placed, 255, 180, 60);
    }
}

// Lets either points or drawing be selected, unless Ctrl or Shift is held. selectionOwners
// remembers which of the two existed at the end of the last call, points first; the one that was
// missing then is the newer and stays. With {false, true} before and both now, the drawing
// selection is cleared. If both were there already, both stay. The two mutexes are taken one after
// the other, never nested.
void FullDetailPart::keepSelectionsApart()
{
    std::int32_t points = 0;
    {
        std::lock_guard lock(app.shared.pointSelectionMutex);
        points = app.shared.selectedPointCount;
    }
    bool pointsSelected = points > 0;
    bool drawingSelected = app.document.viewActions.viewHasSelection();
    if (!drawingSelected) {
        std::lock_guard lock(app.shared.editMutex);
        drawingSelected = !app.shared.selectedLines.empty();
    }
    // ImGui::GetIO needs a context, so that is tested first.
    const bool adding = ImGui::GetCurrentContext() && (ImGui::GetIO().KeyCtrl || ImGui::GetIO().KeyShift);
    if (pointsSelected && drawingSelected && !adding) {
        if (!selectionOwners[0]) {
            // The point selection is the newer one: the drawing selection goes.
            app.document.viewActions.clearViewSelection();
            std::lock_guard lock(app.shared.editMutex);
            if (!app.shared.selectedLines.empty()) {
                app.shared.selectedLines.clear();
                app.shared.editCounter.fetch_add(1);
            }
            drawingSelected = false;
        } else if (!selectionOwners[1]) {
            std::lock_guard lock(app.shared.pointSelectionMutex);
            // The mask is zeroed and keeps its size; the count and the generation change under the
            // same lock, so a reader holding it sees all three agree.
            std::fill(app.shared.pointSelectionMask.begin(), app.shared.pointSelectionMask.end(), std::uint8_t(0));
            app.shared.selectedPointCount = 0;
            ++app.shared.selectionGeneration;
            pointsSelected = false;
        }
    }
    selectionOwners = {pointsSelected, drawingSelected};
}

// The order matters: finished automatic lists are stored first, and the lists from the state line
// then fill only clouds that have none. The double click comes last and can use both.
void FullDetailPart::regionPump()
{
    finishAutoRegions();
    takeStateLineRegions();
    classDeletePump();
    startRegionPrefetch();
    doubleClickRegion();
}

void FullDetailPart::doubleClickRegion()
{
    glm::vec3 pick;
    const std::uint64_t counter = app.objectToolService->pivotPick(pick);
    if (counter == lastDoubleClick) return;
    // The pick is marked as used before the checks, so one that leads nowhere is dropped and not
    // tried again on the next call.
    lastDoubleClick = counter;
    CloudList& list = app.cloudList;
    const int index = list.selectedCloud;
    if (index < 0 || std::size_t(index) >= list.clouds.size() || !list.clouds[std::size_t(index)].octree) return;
    const CloudSlot& slot = list.clouds[std::size_t(index)];
    // The picked point is relative to the cloud the view shows; another cloud's point says nothing here.
    if (app.cloudList.current != slot.octree) return;
    const double at[3] = {pick.x, pick.y, pick.z};
    const int i = regionAtPoint(slot, at, nullptr);
    if (i < 0) return;  // no list, no listed region there, or inside the region loaded now
    std::int32_t selected = 0;
    {
        std::lock_guard lock(app.shared.pointSelectionMutex);
        selected = app.shared.selectedPointCount;
    }
    if (selected > 0) {
        app.shared.setStatus("That point is in region " + std::to_string(i + 1) +
                             ", but points are selected in this one: it stays (clear the selection to change region).");
        return;
    }
    std::string text;
    if (!loadRegionAndNeighbours(index, i, &text)) app.shared.setStatus("Region " + std::to_string(i + 1) + " not loaded: " + text);
}

// One job runs at a time. The thread gets the job, the nodes and the settings as captured values,
// so it reads neither this object nor the slot.
bool FullDetailPart::startAutoRegions(int index)
{
    CloudList& list = app.cloudList;
    if (regionAutoJob || index < 0 || std::size_t(index) >= list.clouds.size() || !list.clouds[std::size_t(index)].octree ||
        !list.clouds[std::size_t(index)].octree->nodes)
        return false;
    const CloudSlot& slot = list.clouds[std::size_t(index)];
    auto job = std::make_shared<RegionAutoJob>();
    job->cloudId = slot.id;
    job->cloudName = slot.name;
    // A share of 0.25 of an 80 M budget gives 20 M points per region; the lower limit of 1 keeps
    // the value from being zero.
    job->pointsPerRegion = std::max<std::uint64_t>(1, std::uint64_t(double(pointsPerRegionShare) * double(cloudPointBudget(*slot.octree))));
    regionAutoJob = job;
    try {
        startThread([job, nodes = slot.octree->nodes, level = slot.octree->maxLevel, overlap = regionOverlap] {
            const double start = regionClockNow();
            // An exception leaving a thread function would end the program. A failed run leaves an
            // empty list instead, which finishAutoRegions reports.
            try {
                job->regions = autoRegions(*nodes, level, job->pointsPerRegion, overlap, 5000, &job->tooMany, &job->overfull);
            } catch (const std::exception&) {
                job->regions.clear();
            }
            job->seconds = regionClockNow() - start;
            // Set last, because finishAutoRegions reads the other fields once it sees this flag.
            job->done = true;
        }).detach();
    } catch (const std::exception& e) {
        // Without the reset, the job that never ran would block every later start.
        regionAutoJob.reset();
        app.shared.setStatus(slot.name + ": the regions could not be created: " + e.what() + ".");
        return false;
    }
    app.shared.setStatus(slot.name + ": creating the regions...");
    return true;
}

void FullDetailPart::finishAutoRegions()
{
    if (!regionAutoJob || !regionAutoJob->done.load()) return;
    // The job is taken out of the member first, so a new run can start whatever the outcome. The
    // cloud's earlier list is replaced only at the end; too many regions or none leave it in
    // place.
    std::shared_ptr<RegionAutoJob> job = std::move(regionAutoJob);
    regionAutoJob.reset();
    const int index = app.cloudList.slotIndexForId(job->cloudId);
    if (index < 0 || !app.cloudList.clouds[std::size_t(index)].octree) return;  // the cloud was closed meanwhile
    char text[512];
    if (job->tooMany) {
        std::snprintf(text, sizeof text, "%s: %.1f M points per region would need more than %d regions. Raise Points per "
                      "region. Nothing was changed.", job->cloudName.c_str(), double(job->pointsPerRegion) / 1e6, 5000);
        app.shared.setStatus(text);
        return;
    }
    if (job->regions.empty()) {
        app.shared.setStatus(job->cloudName + ": no regions could be made (the octree has no points?).");
        return;
    }
    std::snprintf(text, sizeof text, "%s: %zu overlapping regions of up to %.1f M points (%.1f s). Click one in the list, "
                  "or double-click the cloud, to load it.", job->cloudName.c_str(), job->regions.size(),
                  double(job->pointsPerRegion) / 1e6, job->seconds);
    std::string status = text;
    if (job->overfull) {
        std::snprintf(text, sizeof text, " %llu of them hold more: the octree cannot be cut finer there.",
                      static_cast<unsigned long long>(job->overfull));
        status += text;
    }
    regionLists[job->cloudId] = std::move(job->regions);
    app.shared.setStatus(status);
}

// Loads the listed region at the zero-based row, with its neighbours if that is switched on. The
// region handed on carries in points the room to set aside, while the local points is the count
// shown in the status.
bool FullDetailPart::loadRegionAndNeighbours(int index, int row, std::string* text)
{
    CloudList& list = app.cloudList;
    if (index < 0 || std::size_t(index) >= list.clouds.size() || !list.clouds[std::size_t(index)].octree) {
        if (text) *text = "No cloud is selected.";
        return false;
    }
    const CloudSlot& slot = list.clouds[std::size_t(index)];
    const auto listed = regionLists.find(slot.id);
    if (listed == regionLists.end() || row < 0 || std::size_t(row) >= listed->second.size()) {
        if (text) *text = "No such region.";
        return false;
    }
    if (regionBusyReason(text)) return false;
    // Every listed region loads into the same room: the largest of them.
    std::uint64_t largest = 0;
    for (const AutoRegion& a : listed->second) largest = std::max(largest, a.points);
    LoadRegion region = listed->second[std::size_t(row)].region;
    // With listed regions of 8, 12 and 10 M points, each one asks for room for 12 M.
    region.points = largest;
    std::uint64_t regions = 1, points = listed->second[std::size_t(row)].points;
    const LoadedOctree& c = *slot.octree;
    if (loadNeighbours && c.nodes) {
        // The region and its rings of neighbours in one box, within the share of the budget; the rest of the
        // budget stays for the overview.
        const double share = std::clamp(double(neighbourShare), 0.05, 0.9);
        // A cloud budget of 100 M and a share of 0.4 give 40 M for the region and its neighbours.
        const std::uint64_t budget = std::uint64_t(double(cloudPointBudget(c)) * share);
        std::vector<LoadRegion> boxes;
        boxes.reserve(listed->second.size());
        for (const AutoRegion& a : listed->second) boxes.push_back(a.region);
        region = planRegionLoad(*c.nodes, c.maxLevel, boxes, std::size_t(row), budget, &regions, &points);
        region.active = true;
        // The room never falls below the largest listed region: a 40 M budget with a largest
        // region of 55 M asks for 55 M.
        region.points = std::max(budget, largest);
    }
    // The count and the name are copied so that the status below does not rely on the list entry
    // or the slot after the load has been started.
    const std::size_t count = listed->second.size();
    const std::string name = slot.name;
    const bool ok = moveOrReloadRegion(index, region, text);
    if (ok) {
        placingRegion = false;
        // The line is for the reload; while a region move is under way, the status is left alone.
        if (!moveBusy()) {
            char line[300];
            if (regions < 2)
                std::snprintf(line, sizeof line, "Region %d of %zu of %s: loading its full detail...", row + 1, count, name.c_str());
            else
                std::snprintf(line, sizeof line, "Region %d of %zu of %s and its neighbours (%llu regions, %.1f M points): loading...",
                              row + 1, count, name.c_str(), static_cast<unsigned long long>(regions), double(points) / 1e6);
            app.shared.setStatus(line);
        }
    }
    return ok;
}

}  // namespace zelt
