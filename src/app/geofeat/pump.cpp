// The per-frame pump: the repaint requests, the planes following their cloud, and a finished job applied to the
// cloud it came from (its layer, its result record, its message), after which the job's buffers are dropped.
#include <cmath>
#include <cstdio>

#include "app/app.h"
#include "app/clouds/list.h"
#include "app/common/vr_session_service.h"
#include "app/geofeat/part.h"
#include "app/common/view_picture.h"
#include "app/document/document.h"
#include "app/common/point_colouring.h"
#include "cloud/loaded_octree.h"
#include "cloud/cloud_bake.h"
#include "render/plane_images.h"

namespace zelt {

// Swapping with an empty vector gives the memory back at once, where clear() would keep the
// capacity. Whatever a result record or a message needs from the job has to be taken before this
// call, as counts such as job.indices.size() read zero afterwards.
void GeoFeaturesPart::releaseJobBuffers()
{
    std::vector<std::uint32_t>().swap(job.indices);
    std::vector<float>().swap(job.values);
    std::vector<std::uint8_t>().swap(job.labels);
    job.groups.clear();
    job.surfaces.clear();
    std::vector<FittedPlane>().swap(job.planes);
}

// Keeps the shown planes attached to their cloud. With no planes it does nothing, and when the
// cloud is no longer loaded it drops the planes instead of leaving them in the picture without an
// owner.
void GeoFeaturesPart::placePlanes()
{
    if (planes.cloudId == 0) return;
    const int index = app.cloudList.loadedSlotForId(planes.cloudId);
    if (index < 0) {
        clearPlanes();
        return;
    }
    const CloudSlot& slot = app.cloudList.clouds[std::size_t(index)];
    // The planes were fitted under poseAtDetection, so they need just the movement since then:
    // undo that pose, then apply the current one. A cloud detected at x = 2 and now at x = 5 moves
    // its planes by 3, and an unmoved cloud gives the identity.
    const PoseMatrix m = multiplyPoses(slot.pose, inversePose(planes.poseAtDetection));
    for (int i = 0; i < 16; ++i) planesMatrix[std::size_t(i)] = float(m[std::size_t(i)]);
    app.document.picture.placePlanes(planesMatrix);
    app.document.picture.setPlanesOrigin(slot.octree->cloudMin);
}

// Runs on the UI thread. Repaint requests and plane placement are served whether or not a job
// exists; below the test of job.done the code runs once for a finished job, because the flag is
// reset before the result is applied.
void GeoFeaturesPart::pumpGeometricFeatures()
{
    // The flag is lowered before the work, so a request raised during the repaint survives to the
    // next frame.
    if (recolourMeasuresRequested) {
        recolourMeasuresRequested = false;
        repaintMeasures();
    }
    if (recolourHeightRequested) {
        recolourHeightRequested = false;
        for (std::size_t i = 0; i < app.cloudList.clouds.size(); ++i)
            if (app.cloudList.cloudColouredByHeight(int(i))) app.cloudList.colourCloudByHeight(int(i));
    }
    placePlanes();
    if (!job.done.load()) return;
    // The worker sets done before it clears running, so it may still be in its last statements
    // here. After the join the record belongs to this thread alone, and the apply methods can read
    // and empty it without a lock.
    if (job.thread.joinable()) job.thread.join();
    job.done = false;
    switch (job.kind) {
    case kGeoDensity:
    case kGeoNormalConfidence: applyMeasure(); break;
    case kGeoGroups: applyGroups(); break;
    case kGeoComplex: applyComplex(); break;
    case kGeoPlanes: applyPlanes(); break;
    // A kind without an apply method still has its buffers dropped.
    default: releaseJobBuffers(); break;
    }
}

namespace {

// The job's result still fits its cloud: the same object, the same point count, one output a job point.
bool resultFits(const GeoFeatJob& job, const CloudSlot* slot, std::size_t outputs)
{
    // The cloud pointer is compared as an address and never followed, since the cloud may have
    // been freed during the job. The last test protects the apply loops, which run over
    // job.indices and read the output at the same position: 1000 indices with 999 labels would
    // read past the end.
    return slot && slot->octree.get() == job.cloud && slot->octree->points.size() == job.pointCount &&
           outputs == job.indices.size();
}

}  // namespace

int GeoFeaturesPart::finishedJobSlot(std::string& text, const std::string& failurePrefix, std::size_t outputs,
                                     const char* staleText)
{
    // The error is tested first, so a failed job shows its own reason even when its cloud has also
    // gone. Both failing paths release the buffers, so a caller that gets -1 can return straight
    // away.
    if (!job.error.empty()) {
        message(text, failurePrefix + job.error);
        releaseJobBuffers();
        return -1;
    }
    const int index = app.cloudList.loadedSlotForId(job.cloudId);
    if (index < 0 || !resultFits(job, &app.cloudList.clouds[std::size_t(index)], outputs)) {
        message(text, staleText);
        releaseJobBuffers();
        return -1;
    }
    return index;
}

void GeoFeaturesPart::applyMeasure()
{
    // The kind doubles as the index of the layer, text and statistics: density is 0 and normal
    // confidence 1.
    const int m = int(job.kind);
    const char* name = kMeasureNames[m];
    std::string& text = measureText[std::size_t(m)];
    const int index = finishedJobSlot(text, std::string(name) + ": ", job.values.size(),
                                      "The cloud changed (or closed) while it was being measured -- run it again.");
    if (index < 0) return;
    CloudSlot* slot = &app.cloudList.clouds[std::size_t(index)];
    LoadedOctree& c = *slot->octree;
    std::vector<std::uint8_t>& layer = c.analysis[std::size_t(m)];
    // The job may have covered part of the cloud, so the layer starts as 255, not measured, and
    // job.indices then maps output j back to its point.
    layer.assign(c.points.size(), 255);
    double sum = 0;
    std::uint64_t below = 0;
    for (std::size_t j = 0; j < job.indices.size(); ++j) {
        const float v = std::clamp(job.values[j], 0.0f, 1.0f);
        // Confidence 0 to 1 is stored as 0 to 250, which keeps measured values clear of the 255
        // marker. For example 0.5 becomes 125 and 1.0 becomes 250.
        layer[job.indices[j]] = std::uint8_t(std::lround(v * 250));
        sum += v;
        below += v < 0.5f;
    }
    MeasureStats& stats = measureStats[std::size_t(m)][slot->id];
    stats = MeasureStats{};
    stats.points = job.indices.size();
    stats.mean = stats.points ? sum / double(stats.points) : 0;
    stats.belowHalf = stats.points ? double(below) / double(stats.points) : 0;
    stats.seconds = job.seconds;
    stats.neighbours = job.neighbours;
    char buffer[256];
    std::snprintf(buffer, sizeof buffer, "%s, %s: %zu points measured in %.1f s -- mean %.2f, %.1f%% below 0.5",
                  slot->name.c_str(), name, std::size_t(stats.points), stats.seconds, stats.mean, stats.belowHalf * 100);
    message(text, buffer);
    releaseJobBuffers();
    // The order matters: the global confidence is built from the measured layers, so it follows
    // the new layer, and the point filter is refreshed last, when a threshold is set, so that it
    // sees the new values.
    if (isPaintedByMeasure(index, m)) paintByMeasure(index, m);
    buildGlobalConfidence(index);
    if (c.confidenceThreshold > 0) app.cloudList.refreshPointFilters(index);
}

void GeoFeaturesPart::applyGroups()
{
    const int index = finishedJobSlot(geoMessage, "Normal groups: ", job.labels.size(),
                                      "The cloud changed (or closed) while its normals were being grouped -- "
                                      "run it again.");
    if (index < 0) return;
    CloudSlot* slot = &app.cloudList.clouds[std::size_t(index)];
    LoadedOctree& c = *slot->octree;
    // New groups replace what was found earlier on this cloud: its planes, its complex surfaces
    // and their record. The cloud's own colours come back before the complex layer is emptied, so
    // no paint is left showing labels that are gone.
    if (slot->id == planes.cloudId) clearPlanes();
    if (isPaintedByComplex(index)) app.cloudList.restoreCloudColours(index);
    c.analysis[kComplexLayer].clear();
    complexResults.erase(slot->id);
    std::vector<std::uint8_t>& layer = c.analysis[kGroupLayer];
    // Points outside the job keep kGroupUnused, while points that took part but fitted no group
    // carry kGroupNone. The percentage in the message is taken over the points used, so 800
    // grouped of 1000 used reads 80.0% whatever the size of the cloud.
    layer.assign(c.points.size(), kGroupUnused);
    std::uint64_t grouped = 0;
    for (std::size_t j = 0; j < job.indices.size(); ++j) {
        layer[job.indices[j]] = job.labels[j];
        grouped += job.labels[j] != kGroupNone;
    }
    GroupsResult& r = groupResults[slot->id];
    r.pointsUsed = job.indices.size();
    r.pointsGrouped = grouped;
    r.seconds = job.seconds;
    r.minConfidence = job.minConfidence;
    r.angleTolDeg = job.angleTolDeg;
    r.planeDistance = job.planeDistance;
    r.smallestGroupPct = app.vrSession->pointColouring().surfaceGroups.smallestGroupPercent;
    r.directionCount = job.directionCount;
    r.hasScanner = job.hasScanner;
    r.groups = job.groups;
    char buffer[256];
    std::snprintf(buffer, sizeof buffer, "%s: %zu plane groups in %d directions from %zu points (%.1f%% grouped) in %.1f s",
                  slot->name.c_str(), r.groups.size(), r.directionCount, std::size_t(r.pointsUsed),
                  r.pointsUsed ? double(grouped) * 100 / double(r.pointsUsed) : 0.0, r.seconds);
    message(geoMessage, buffer);
    releaseJobBuffers();
    paintByGroups(index);
}

// Works like applyGroups on the complex layer, but leaves the group layer and the planes alone.
// The surfaces are copied into the record before the buffers are released, and painting comes last
// because it reads the layer filled here.
void GeoFeaturesPart::applyComplex()
{
    const int index = finishedJobSlot(geoMessage, "Complex surfaces: ", job.labels.size(),
                                      "The cloud changed (or closed) while its complex surfaces were being found "
                                      "-- run it again.");
    if (index < 0) return;
    CloudSlot* slot = &app.cloudList.clouds[std::size_t(index)];
    LoadedOctree& c = *slot->octree;
    std::vector<std::uint8_t>& layer = c.analysis[kComplexLayer];
    layer.assign(c.points.size(), kGroupUnused);
    std::uint64_t inSurfaces = 0;
    for (std::size_t j = 0; j < job.indices.size(); ++j) {
        layer[job.indices[j]] = job.labels[j];
        inSurfaces += job.labels[j] != kGroupNone;
    }
    ComplexResult& r = complexResults[slot->id];
    const PointColouring::SurfaceGroupSettings& s = app.vrSession->pointColouring().surfaceGroups;
    r.candidates = job.indices.size();
    r.inSurfaces = inSurfaces;
    r.seconds = job.seconds;
    r.minConfidence = job.minConfidence;
    r.voxel = s.voxel;
    r.smallestPatch = s.smallestPatch;
    r.normalSpread = s.normalSpread;
    r.surfaces = job.surfaces;
    char buffer[256];
    std::snprintf(buffer, sizeof buffer, "%s: %zu complex surfaces from %zu candidate points (%zu in them) in %.1f s",
                  slot->name.c_str(), r.surfaces.size(), std::size_t(r.candidates), std::size_t(inSurfaces), r.seconds);
    message(geoMessage, buffer);
    releaseJobBuffers();
    paintByComplexSurfaces(index);
}

void GeoFeaturesPart::applyPlanes()
{
    // Planes are not one per point, so the index count is passed as its own output count. That
    // test then holds trivially, and the cloud's identity and point count decide.
    const int index = finishedJobSlot(geoMessage, "Detect planes: ", job.indices.size(),
                                      "The cloud changed (or closed) while its planes were being detected -- "
                                      "run it again.");
    if (index < 0) return;
    CloudSlot* slot = &app.cloudList.clouds[std::size_t(index)];
    std::vector<PlaneQuad> quads;
    double pixels = 0;
    for (FittedPlane& p : job.planes) {
        PlaneQuad q;
        for (int k = 0; k < 3; ++k) {
            // The corners run around the rectangle from the origin: with sizes 2 and 3 along x and
            // y they are (0,0), (2,0), (2,3) and (0,3), relative to the origin.
            const float u = p.sizeU * p.axisU[k], v = p.sizeV * p.axisV[k];
            q.corners[0][k] = p.origin[k];
            q.corners[1][k] = p.origin[k] + u;
            q.corners[2][k] = p.origin[k] + u + v;
            q.corners[3][k] = p.origin[k] + v;
        }
        q.width = p.pixelsU;
        q.height = p.pixelsV;
        // The image is moved, not copied, so the planes kept in the record hold no pixels. The
        // clear() gives the moved-from vector a definite empty state.
        q.pixels = std::move(p.image);
        p.image.clear();
        pixels += double(p.pixelsU) * double(p.pixelsV);
        quads.push_back(std::move(q));
    }
    std::string uploadError;
    const bool shown = app.document.picture.uploadPlaneImages(quads, &uploadError);
    quads.clear();
    planes = PlanesState{};
    // The record is kept even when the upload failed, so the planes stay listed and the message
    // gives the reason.
    planes.cloudId = slot->id;
    planes.planes = std::move(job.planes);
    planes.poseAtDetection = slot->pose;
    planes.seconds = job.seconds;
    planes.pointsUsed = job.indices.size();
    planes.keepPct = job.keepFraction * 100;
    planes.quadMargin = job.quadMargin;
    planes.imageBand = job.imageBand;
    planes.imagePixel = job.imagePixel;
    // The pose recorded is the current one, so the relative movement starts as the identity.
    planesMatrix = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    app.document.picture.placePlanes(planesMatrix);
    char buffer[256];
    if (shown)
        std::snprintf(buffer, sizeof buffer, "%s: %zu planes detected in %.1f s, images %.1f Mpx", slot->name.c_str(),
                      planes.planes.size(), planes.seconds, pixels / 1000000);
    else
        std::snprintf(buffer, sizeof buffer, "%s: %zu planes detected, but they could not be shown: %s", slot->name.c_str(),
                      planes.planes.size(), uploadError.c_str());
    message(geoMessage, buffer);
    releaseJobBuffers();
}

const char* GeoFeaturesPart::runningJobName() const
{
    // The order must match GeoJobKind, whose value is the index: kGeoPlanes is 4 and gives "Detect
    // planes". The names are literals, so a returned pointer stays valid after the job ends.
    static const char* names[] = {"Density confidence", "Normal confidence", "Global confidence",
                                  "Normal groups",      "Detect planes",     "Complex surfaces"};
    return job.running.load() ? names[std::clamp(int(job.kind), 0, 5)] : nullptr;
}

}  // namespace zelt
