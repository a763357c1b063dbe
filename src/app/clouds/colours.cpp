// Colour modes and point filters of the open clouds: by normal and by height with the stored colours kept
// aside, the horizontal-points filter, and normals estimated with the filtered points put back.
#include <algorithm>
#include <cmath>
#include <cstdio>

#include "app/app.h"
#include "app/clouds/list.h"
#include "app/common/chrome_services.h"
#include "app/document/document.h"
#include "cloud/loaded_octree.h"
#include "scene/vr_shared.h"
#include "cloud/point_filters.h"
#include "registration/voxel_sampling.h"
#include "render/colour_ramp.h"
#include "render/line_geometry.h"
#include "render/vr_point_dirty.h"

namespace zelt {

namespace {

LoadedOctree* loadedAt(CloudList& list, int index)
{
    if (index < 0 || std::size_t(index) >= list.clouds.size()) return nullptr;
    LoadedOctree* c = list.clouds[std::size_t(index)].octree.get();
    return c && !c->points.empty() ? c : nullptr;
}

// Colours the 3D view's class colouring had put aside go back before a colour mode starts.
void putBackSlotColours(CloudSlot& slot)
{
    LoadedOctree& c = *slot.octree;
    if (slot.coloursReplaced && slot.savedColours.size() == c.points.size() * 3)
        for (std::size_t i = 0; i < c.points.size(); ++i) {
            c.points[i].r = slot.savedColours[3 * i];
            c.points[i].g = slot.savedColours[3 * i + 1];
            c.points[i].b = slot.savedColours[3 * i + 2];
        }
    slot.savedColours.clear();
    slot.coloursReplaced = false;
}

}  // namespace

// Every colour of the cloud changed: its GPU copy goes up again, and the other views (VR) hear of it. The moved
// points generation is also what wakes an idle window to draw the new colours.
void CloudList::recolouredWhole(int index)
{
    if (index < 0 || std::size_t(index) >= clouds.size() || !clouds[std::size_t(index)].octree) return;
    const std::shared_ptr<LoadedOctree>& c = clouds[std::size_t(index)].octree;
    app.document.changed(c);
    markPointsDirty(app.shared, c->points.size(), {}, true);
}

bool CloudList::colourCloudByNormal(int index)
{
    LoadedOctree* c = loadedAt(*this, index);
    if (!c || c->normals.size() != c->points.size()) return false;
    {
        const auto points = lockPointsForEdit(app.shared);
        if (restoreStoredColours(*c)) app.document.changed(clouds[std::size_t(index)].octree);
        putBackSlotColours(clouds[std::size_t(index)]);
        colourByNormal(*c, normalColours);
    }
    recolouredWhole(index);
    pointsNote = clouds[std::size_t(index)].name + " coloured by normal";
    app.shared.setStatus(pointsNote);
    return true;
}

std::array<std::uint8_t, 768> CloudList::heightColourRamp() const
{
    std::array<glm::vec4, 6> stops{};
    int type = std::max(heightScale, 0);
    if (type >= 5) {
        // The user's scales (the first when the number is beyond them; black to white without any).
        std::lock_guard lock(app.shared.rampMutex);
        stops = packColourRamp(customRampStops(app.shared.gradientPresets, type));
        type = 5;
    }
    std::array<std::uint8_t, 768> table{};
    for (int i = 0; i < 256; ++i) {
        const glm::vec3 rgb = colourRamp(type, float(i) / 255.0f, stops);
        for (int k = 0; k < 3; ++k) table[std::size_t(3 * i + k)] = std::uint8_t(std::clamp<long>(std::lround(rgb[k] * 255.0f), 0, 255));
    }
    return table;
}

bool CloudList::colourCloudByHeight(int index)
{
    LoadedOctree* c = loadedAt(*this, index);
    if (!c) return false;
    CloudSlot& slot = clouds[std::size_t(index)];
    auto points = lockPointsForEdit(app.shared);
    if (restoreStoredColours(*c)) app.document.changed(slot.octree);
    putBackSlotColours(slot);
    if (heightStart == heightEnd && c->boundsMin[2] <= c->boundsMax[2]) {
        const double start = c->boundsMin[2] + c->cloudMin[2], end = c->boundsMax[2] + c->cloudMin[2];
        if (end > start) heightStart = start, heightEnd = end;
    }
    colourByHeight(*c, heightColourRamp(), heightStart, heightEnd);
    points.unlock();
    recolouredWhole(index);
    char text[320];
    std::snprintf(text, sizeof text, app.shared.lengthText()("%s coloured by height, %.3f to %.3f m").c_str(),
                  slot.name.c_str(), heightStart, heightEnd);
    pointsNote = text;
    return true;
}

void CloudList::restoreCloudColours(int index)
{
    LoadedOctree* c = loadedAt(*this, index);
    if (!c) return;
    auto points = lockPointsForEdit(app.shared);
    const bool restored = restoreStoredColours(*c);
    points.unlock();
    if (restored) recolouredWhole(index);
}

bool CloudList::cloudColouredByNormal(int index) const
{
    const LoadedOctree* c = index >= 0 && std::size_t(index) < clouds.size() ? clouds[std::size_t(index)].octree.get() : nullptr;
    return c && colourBackupFull(*c) && c->colouring == kColourModeStored;
}

bool CloudList::cloudColouredByHeight(int index) const
{
    const LoadedOctree* c = index >= 0 && std::size_t(index) < clouds.size() ? clouds[std::size_t(index)].octree.get() : nullptr;
    return c && colourBackupFull(*c) && c->colouring == kColourModeHeight;
}

int CloudList::refreshPointFilters(int index)
{
    if (index < 0 || std::size_t(index) >= clouds.size() || !clouds[std::size_t(index)].octree) return 0;
    LoadedOctree& c = *clouds[std::size_t(index)].octree;
    auto points = lockPointsForEdit(app.shared);
    const bool putBack = restoreFilteredPoints(c);
    const std::uint64_t hidden = hideHorizontalPoints(c);
    // Points both flat and of low confidence stay in the horizontal list: the confidence pass skips NaN.
    const std::uint64_t lowConfidence = hideLowConfidencePoints(c);
    points.unlock();
    if (putBack || hidden || lowConfidence) app.document.changed(clouds[std::size_t(index)].octree);
    return int(std::min<std::uint64_t>(hidden, 0x7fffffff));
}

bool CloudList::estimateCloudNormals(int index)
{
    if (!loadedAt(*this, index)) return false;
    CloudSlot& slot = clouds[std::size_t(index)];
    LoadedOctree& cloud = *slot.octree;
    auto held = collectHiddenPointClouds(slot.octree);
    const double radius = normalSearchRadius(cloud, double(app.view3dPanelService->normalRadius()));
    try {
        const std::vector<float> xyz = pointTriples(cloud);
        VoxelHash hash;
        hash.build(xyz, radius);
        std::vector<float> estimated;
        estimateNormals(xyz, hash, radius, estimated);
        storeEstimatedNormals(cloud, estimated, scannerPosition(index));
    } catch (const std::exception& e) {
        // The filtered points go back into hiding whatever the estimate met.
        rehideFilteredPoints(held);
        std::fprintf(stderr, "[normals] %s: %s\n", slot.name.c_str(), e.what());
        return false;
    }
    rehideFilteredPoints(held);
    std::fprintf(stderr, "[normals] %s: within %.3f m\n", slot.name.c_str(), radius);
    return true;
}

std::optional<std::array<double, 3>> CloudList::scannerPosition(int index) const
{
    if (index < 0 || std::size_t(index) >= clouds.size() || !clouds[std::size_t(index)].pivotAtScanner) return std::nullopt;
    // The station is the pivot, mapped by the pose: a move is baked into the points, so this is where the scanner
    // stands among them.
    const CloudSlot& slot = clouds[std::size_t(index)];
    const PoseMatrix& m = slot.pose;
    const double* p = slot.pivot;
    return std::array<double, 3>{m[0] * p[0] + m[4] * p[1] + m[8] * p[2] + m[12], m[1] * p[0] + m[5] * p[1] + m[9] * p[2] + m[13],
                                 m[2] * p[0] + m[6] * p[1] + m[10] * p[2] + m[14]};
}

void CloudList::takeBackSlotColours(int index)
{
    if (index >= 0 && std::size_t(index) < clouds.size() && clouds[std::size_t(index)].octree) {
        const auto points = lockPointsForEdit(app.shared);
        putBackSlotColours(clouds[std::size_t(index)]);
    }
}

std::vector<std::shared_ptr<LoadedOctree>> CloudList::collectHiddenPointClouds(const std::shared_ptr<LoadedOctree>& a,
                                                                               const std::shared_ptr<LoadedOctree>& b)
{
    std::vector<std::shared_ptr<LoadedOctree>> held;
    const auto points = lockPointsForEdit(app.shared);
    for (const auto& c : {a, b}) {
        if (!c || std::find(held.begin(), held.end(), c) != held.end()) continue;
        if (c->flatHidden.empty() && c->confidenceHidden.empty()) continue;
        restoreFilteredPoints(*c);
        held.push_back(c);
    }
    return held;
}

void CloudList::rehideFilteredPoints(std::vector<std::shared_ptr<LoadedOctree>>& held)
{
    for (const auto& c : held) {
        {
            const auto points = lockPointsForEdit(app.shared);
            hideHorizontalPoints(*c);
            hideLowConfidencePoints(*c);
        }
        app.document.changed(c);
    }
    held.clear();
}

}  // namespace zelt

namespace zelt {

void CloudList::applyPendingPointFilter(int index, const PendingPointFilter& wish)
{
    if (index < 0 || std::size_t(index) >= clouds.size() || !clouds[std::size_t(index)].octree) return;
    LoadedOctree& c = *clouds[std::size_t(index)].octree;
    c.flatAngle = float(wish.flatterThanDeg);
    // The filter and colour by normal need one normal a point; without them the wish is dropped.
    const bool normals = !c.points.empty() && c.normals.size() == c.points.size();
    c.hideFlat = wish.hideHorizontal && normals;
    if (c.hideFlat) refreshPointFilters(index);
    if (wish.colourByNormal && normals) colourCloudByNormal(index);
    if (wish.colourByHeight) colourCloudByHeight(index);
}

}  // namespace zelt
