// What the guided review shows and moves: the two bundles on show in Jet and Hot at half opacity (every other
// cloud hidden, each cloud's own look kept aside), the view from above, the horizontal points out of the view,
// the residual paint, the moving cloud placed by a candidate pose or taken back, the side-by-side placing when
// no pose passed, and the provisional pair record of the pair on show.
#include "app/registration/guided/guided.h"
#include "core/plural.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "app/app.h"
#include "app/clouds/list.h"
#include "app/registration/part.h"
#include "app/common/view_picture.h"
#include "app/document/document.h"
#include "cloud/loaded_octree.h"
#include "app/common/camera_ops.h"
#include "cloud/cloud_bake.h"
#include "render/view_camera.h"
#include "render/view_display.h"

namespace zelt {

namespace {

bool holds(const GuidedBundle& b, std::uint64_t id)
{
    return std::find(b.members.begin(), b.members.end(), id) != b.members.end();
}

constexpr int kJet = 0, kHot = 4;

}  // namespace

SavedLook GuidedRegistrationPart::currentLook(int index) const
{
    const CloudSlot& slot = app.cloudList.clouds[std::size_t(index)];
    // The current cloud's look is the 3D view's.
    if (index == app.cloudList.selectedCloud) {
        const CloudDisplay& d = app.document.picture.cloudDisplay();
        return {d.shown, d.intensityRamp, d.rampType, d.opacity};
    }
    return {slot.style.visible, slot.style.intensityColor, slot.style.intensityRamp, slot.style.pointOpacity};
}

void GuidedRegistrationPart::setLook(int index, const SavedLook& look)
{
    CloudPointStyle& s = app.cloudList.clouds[std::size_t(index)].style;
    s.visible = look.visible;
    s.intensityColor = look.colourSwitch;
    s.intensityRamp = look.scale;
    s.pointOpacity = look.opacity;
    if (index == app.cloudList.selectedCloud) {
        CloudDisplay& d = app.document.picture.cloudDisplay();
        d.shown = look.visible;
        d.intensityRamp = look.colourSwitch;
        d.rampType = look.scale;
        d.opacity = look.opacity;
    }
}

void GuidedRegistrationPart::applyReviewLook(std::uint64_t id, bool visible, bool applyLook, bool colourSwitch, int scale,
                                             float opacity)
{
    const int i = app.cloudList.loadedSlotForId(id);
    if (i < 0) return;
    SavedLook look = currentLook(i);
    state.savedLooks.try_emplace(id, look);  // the first look seen is the cloud's own
    look.visible = visible;
    if (applyLook) {
        look.colourSwitch = colourSwitch;
        look.scale = scale;
        look.opacity = opacity;
    }
    setLook(i, look);
}

void GuidedRegistrationPart::restoreLooks()
{
    for (const auto& [id, look] : state.savedLooks)
        if (const int i = app.cloudList.loadedSlotForId(id); i >= 0) setLook(i, look);
    state.savedLooks.clear();
}

void GuidedRegistrationPart::showReviewBundles(bool frame)
{
    for (const CloudSlot& slot : app.cloudList.clouds) {
        if (!slot.octree) continue;
        const std::uint64_t id = slot.id;
        if (holds(state.bundleA, id))
            applyReviewLook(id, true, true, !state.residualPaint, kJet, 0.5f);
        else if (holds(state.bundleB, id))
            applyReviewLook(id, true, true, !state.residualPaint, kHot, 0.5f);
        else
            applyReviewLook(id, false, false, false, 0, 0);
    }
    if (frame) frameReviewBundles();
}

void GuidedRegistrationPart::frameReviewBundles()
{
    const glm::vec3 east(1, 0, 0);
    lookAlong(app.document.picture.camera(), glm::vec3(0, 1, 0), &east);
    float lo[3] = {1e30f, 1e30f, 1e30f}, hi[3] = {-1e30f, -1e30f, -1e30f};
    int counted = 0;
    for (const CloudSlot& slot : app.cloudList.clouds) {
        if (!slot.octree || !slot.style.visible || slot.octree->points.empty()) continue;
        for (int a = 0; a < 3; ++a) {
            lo[a] = std::min(lo[a], slot.octree->boundsMin[a]);
            hi[a] = std::max(hi[a], slot.octree->boundsMax[a]);
        }
        ++counted;
    }
    if (counted > 0) app.document.viewActions.frameBox(glm::vec3(lo[0], lo[1], lo[2]), glm::vec3(hi[0], hi[1], hi[2]));
}

std::string GuidedRegistrationPart::hideHorizontalPoints()
{
    CloudList& list = app.cloudList;
    double total = 0;
    int withoutNormals = 0;
    for (std::size_t i = 0; i < list.clouds.size(); ++i) {
        CloudSlot& slot = list.clouds[i];
        if (!slot.octree || slot.octree->points.empty()) continue;
        LoadedOctree& c = *slot.octree;
        savedHorizontalFilters.try_emplace(slot.id, c.hideFlat, c.flatAngle);
        if (hideHorizontal && c.normals.size() < c.points.size()) {
            ++withoutNormals;
            continue;
        }
        if (c.hideFlat == hideHorizontal) {
            total += double(c.flatHidden.size());
        } else {
            c.hideFlat = hideHorizontal;
            total += double(list.refreshPointFilters(int(i)));
        }
    }
    char text[220];
    if (!hideHorizontal)
        std::snprintf(text, sizeof text, "Guided registration: horizontal points shown in every cloud");
    else if (withoutNormals > 0)
        std::snprintf(text, sizeof text,
                      "Guided registration: horizontal points hidden (%.1f M); %d cloud%s carry no normals and keep theirs",
                      total / 1e6, withoutNormals, plural(withoutNormals));
    else
        std::snprintf(text, sizeof text, "Guided registration: horizontal points hidden in every cloud (%.1f M)", total / 1e6);
    return text;
}

void GuidedRegistrationPart::restoreHorizontalFilters()
{
    CloudList& list = app.cloudList;
    for (const auto& [id, filter] : savedHorizontalFilters) {
        const int i = list.loadedSlotForId(id);
        if (i < 0) continue;
        LoadedOctree& c = *list.clouds[std::size_t(i)].octree;
        if (c.hideFlat == filter.first && c.flatAngle == filter.second) continue;
        c.hideFlat = filter.first;
        c.flatAngle = filter.second;
        list.refreshPointFilters(i);
    }
    savedHorizontalFilters.clear();
}

void GuidedRegistrationPart::guidedPaintResidual(bool on)
{
    RegistrationPart& reg = app.registrationPart;
    if (on) {
        if (state.pairCloudA == 0 || state.pairCloudB == 0 || reg.residualJob.running.load()) return;
        guidedProvisionalPair();
        state.residualPaint = true;
        showReviewBundles(true);
        const std::set<std::uint64_t> pair{state.pairCloudA, state.pairCloudB};
        reg.startResidualColour(&pair);
        return;
    }
    reg.restoreAllCloudColours();
    state.residualPaint = false;
    showReviewBundles(true);
}

void GuidedRegistrationPart::moveMovingCloud(const PoseMatrix& change, const std::string& label)
{
    CloudList& list = app.cloudList;
    const int b = list.loadedSlotForId(state.pairCloudB);
    if (b < 0) return;
    const PoseMatrix before = list.clouds[std::size_t(b)].pose;
    double values[12];
    for (int i = 0; i < 3; ++i) {
        for (int j = 0; j < 3; ++j) values[3 * i + j] = change[std::size_t(4 * j + i)];
        values[9 + i] = change[std::size_t(12 + i)];
    }
    // The moving cloud and the members of its bundle that follow it undo as one step.
    app.document.picture.bumpTransformRevision();
    list.undoGroup = ++list.undoGroupCounter;
    list.applyRegistrationPose(b, values);
    list.moveBundleWith(b, state.pairCloudA, before, nullptr, nullptr, label);
    list.undoGroup = 0;
}

bool GuidedRegistrationPart::guidedShowPose(int n)
{
    CloudList& list = app.cloudList;
    if (state.poses.empty() || list.loadedSlotForId(state.pairCloudA) < 0) return false;
    const int b = list.loadedSlotForId(state.pairCloudB);
    if (b < 0) return false;
    n = std::clamp(n, 0, int(state.poses.size()) - 1);
    const PoseMatrix change = multiplyPoses(multiplyPoses(state.poses[std::size_t(n)].pose, state.movingPoseAtStart),
                                            inversePose(list.clouds[std::size_t(b)].pose));
    moveMovingCloud(change, "guided alignment");
    state.poseIndex = n;
    return true;
}

void GuidedRegistrationPart::takeBackRefusedPose()
{
    CloudList& list = app.cloudList;
    if (state.poses.empty() || list.loadedSlotForId(state.pairCloudA) < 0) return;
    const int b = list.loadedSlotForId(state.pairCloudB);
    if (b < 0) return;
    const PoseMatrix change = multiplyPoses(state.movingPoseAtStart, inversePose(list.clouds[std::size_t(b)].pose));
    state.poses.clear();
    state.poseIndex = 0;
    if (poseUnchanged(change, kIdentityPose)) return;
    moveMovingCloud(change, "guided: refused");
}

bool GuidedRegistrationPart::bundleExtent(const GuidedBundle& bundle, Extent& extent)
{
    CloudList& list = app.cloudList;
    const std::uint64_t n = pointCountOf(app, bundle.members);
    std::uint64_t stride = n / 200000;
    if (stride < 2) stride = 1;
    std::vector<float> xs, ys, zs;
    for (const std::uint64_t id : bundle.members) {
        const int i = list.loadedSlotForId(id);
        if (i < 0) continue;
        const std::shared_ptr<LoadedOctree> cloud = list.clouds[std::size_t(i)].octree;
        auto held = list.collectHiddenPointClouds(cloud);
        for (std::size_t p = 0; p < cloud->points.size(); p += stride) {
            const OctPoint& q = cloud->points[p];
            if (std::isnan(q.x)) continue;
            xs.push_back(q.x);
            ys.push_back(q.y);
            zs.push_back(q.z);
        }
        list.rehideFilteredPoints(held);
    }
    if (xs.size() < 10) return false;
    extent.x1 = percentileOf(xs, 0.01);
    extent.x99 = percentileOf(xs, 0.99);
    extent.y1 = percentileOf(ys, 0.01);
    extent.y99 = percentileOf(ys, 0.99);
    extent.z5 = percentileOf(zs, 0.05);
    extent.z95 = percentileOf(zs, 0.95);
    return extent.x99 > extent.x1 && extent.y99 > extent.y1;
}

bool GuidedRegistrationPart::setBeside()
{
    GuidedState& g = state;
    if (g.bundleA.members.empty() || g.bundleB.members.empty()) return false;
    // The bigger bundle stays.
    const std::size_t na = g.bundleA.members.size(), nb = g.bundleB.members.size();
    if (nb > na || (nb == na && pointCountOf(app, g.bundleB.members) > pointCountOf(app, g.bundleA.members))) {
        std::swap(g.bundleA, g.bundleB);
        std::swap(g.pairCloudA, g.pairCloudB);
    }
    Extent a, b;
    if (!bundleExtent(g.bundleA, a) || !bundleExtent(g.bundleB, b)) return false;
    const double cax = (a.x1 + a.x99) / 2, cay = (a.y1 + a.y99) / 2, cbx = (b.x1 + b.x99) / 2, cby = (b.y1 + b.y99) / 2;
    double dx, dy;
    if (std::fabs(cbx - cax) >= std::fabs(cby - cay)) {
        dx = cbx >= cax ? a.x99 + 5 - b.x1 : a.x1 - 5 - b.x99;
        dy = cay - cby;
    } else {
        dy = cby >= cay ? a.y99 + 5 - b.y1 : a.y1 - 5 - b.y99;
        dx = cax - cbx;
    }
    const double dz = a.z5 - b.z5;
    if ((std::fabs(dx) < 1e-6 && std::fabs(dy) < 1e-6 && std::fabs(dz) < 1e-6) ||
        app.cloudList.loadedSlotForId(g.pairCloudB) < 0)
        return false;
    PoseMatrix change = kIdentityPose;
    change[12] = dx;
    change[13] = dy;
    change[14] = dz;
    moveMovingCloud(change, "guided: set beside");
    return true;
}

void GuidedRegistrationPart::guidedProvisionalPair()
{
    CloudList& list = app.cloudList;
    const int a = list.loadedSlotForId(state.pairCloudA), b = list.loadedSlotForId(state.pairCloudB);
    if (a < 0 || b < 0) return;
    RegPair p;
    p.A = state.pairCloudA;
    p.B = state.pairCloudB;
    p.status = kPairPose;
    p.useOverride = 1;
    p.poseA = list.clouds[std::size_t(a)].pose;
    p.poseB = list.clouds[std::size_t(b)].pose;
    p.relPose = p.foundPose = relativePose(p.poseA, p.poseB);
    p.land_m = 1e9;
    const std::array<double, 3> sa = jobs().scannerOrCentre(p.A), sb = jobs().scannerOrCentre(p.B);
    p.station_dist_m = std::hypot(sa[0] - sb[0], sa[1] - sb[1], sa[2] - sb[2]);
    if (!state.poses.empty()) {
        const GuidedCandidate& c = state.poses[std::size_t(std::clamp(state.poseIndex, 0, int(state.poses.size()) - 1))];
        p.overlap = c.fit;
        PairResult& r = p.result;
        r.fitness = c.fit;
        r.engineStats = true;
        r.fit_struct = c.structure;
        r.rmse_m = c.rmse;
        r.tagCorrelation = c.colour;
        r.violationInReference = c.freeSpaceRef;
        r.violationInMoving = c.freeSpaceMoving;
        r.violation = std::max(c.freeSpaceRef, c.freeSpaceMoving);
        r.ok = true;
        r.confident = true;
    }
    std::vector<RegPair>& pairs = app.registrationPart.pairs;
    bool written = false;
    for (RegPair& q : pairs)
        if ((q.A == p.A && q.B == p.B) || (q.A == p.B && q.B == p.A)) {
            q = p;
            written = true;
        }
    if (!written) pairs.push_back(p);
    state.provisionalPair = true;
}

void GuidedRegistrationPart::dropProvisionalPair()
{
    if (!state.provisionalPair) return;
    const std::uint64_t a = state.pairCloudA, b = state.pairCloudB;
    std::vector<RegPair>& pairs = app.registrationPart.pairs;
    pairs.erase(std::remove_if(pairs.begin(), pairs.end(),
                               [&](const RegPair& q) { return (q.A == a && q.B == b) || (q.A == b && q.B == a); }),
                pairs.end());
    state.provisionalPair = false;
}

}  // namespace zelt
