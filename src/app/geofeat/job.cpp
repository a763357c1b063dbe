// The starters of the geometric-features jobs (UI thread): each copies what its engine needs from the selected
// cloud into the job record and starts the one worker; the worker, the stop and the synchronous Compute normals.
#include <chrono>
#include <cmath>
#include <cstdio>
#include <system_error>
#include <unordered_map>

#include "app/app.h"
#include "app/clouds/list.h"
#include "app/common/chrome_services.h"
#include "app/common/vr_session_service.h"
#include "app/geofeat/part.h"
#include "app/common/point_colouring.h"
#include "cloud/loaded_octree.h"
#include "scene/vr_shared.h"
#include "cloud/features/array_normals.h"
#include "cloud/features/neighbour_measures.h"
#include "core/thread_start.h"

namespace zelt {

namespace {

// A point's position as stored, or, hidden by a view filter, its saved position.
struct HiddenLookup {
    // These pointers lead into the cloud's own hidden lists, so a lookup holds good only while
    // neither list changes. The starters make one on the stack for a single pass and hand the
    // worker copied coordinates instead.
    std::unordered_map<std::uint64_t, const OctPoint*> saved;
    explicit HiddenLookup(const LoadedOctree& c)
    {
        // The confidence list is read first and emplace keeps the entry already there, so a point
        // in both lists keeps its position from confidenceHidden.
        for (const std::vector<HiddenPoint>* list : {&c.confidenceHidden, &c.flatHidden})
            for (const HiddenPoint& h : *list)
                if (h.index < c.points.size()) saved.emplace(h.index, &h.point);
    }
    const OctPoint* at(const LoadedOctree& c, std::size_t i) const
    {
        // A NaN x marks a point whose stored position is gone. If no usable saved position turns
        // up either, the result is null and the callers leave the point out.
        if (!std::isnan(c.points[i].x)) return &c.points[i];
        const auto it = saved.find(i);
        return it == saved.end() || std::isnan(it->second->x) ? nullptr : it->second;
    }
};

// Scales a stored normal to length 1: (3, 4, 0) has length 5 and becomes (0.6, 0.8, 0). The test
// is written as a negation so that a NaN length fails along with a zero one, before anything is
// divided by it. On false, out is left untouched.
bool unitNormal(const OctNormal& n, float out[3])
{
    if (!n.valid) return false;
    const float len = std::sqrt(float(n.nx) * n.nx + float(n.ny) * n.ny + float(n.nz) * n.nz);
    if (!(len >= 1)) return false;
    out[0] = n.nx / len, out[1] = n.ny / len, out[2] = n.nz / len;
    return true;
}

bool trusted(std::uint8_t global, float minConfidence)
{
    // Confidence bytes run from 0 to 250, so a minimum of 0.5 asks for 125. The small slack keeps
    // float rounding from turning away a byte that sits exactly on the limit: 125 passes, 124 does
    // not.
    return float(global) >= std::clamp(minConfidence, 0.0f, 1.0f) * 250.0f - 0.001f;
}

void appendPoint(GeoFeatJob& job, std::size_t index, const OctPoint& p)
{
    // Entry k of indices names the cloud point whose coordinates are at 3k to 3k + 2 in positions.
    // The engines are given the packed arrays alone, so this list is the way back to the cloud,
    // and everything added per point must follow the same order. Indices are kept in 32 bits.
    job.indices.push_back(std::uint32_t(index));
    job.positions.insert(job.positions.end(), {p.x, p.y, p.z});
}

void clearBuffers(GeoFeatJob& job)
{
    // Inputs and results share one record, so both go before the next job fills it; anything left
    // over would put the parallel arrays out of step.
    job.indices.clear(), job.positions.clear(), job.normals.clear(), job.values.clear(), job.labels.clear();
    job.groups.clear(), job.planes.clear(), job.surfaces.clear();
}

// Swapping with an empty vector gives the memory back, where clear() would keep the capacity.
void freeVector(std::vector<float>& v) { std::vector<float>().swap(v); }

}  // namespace

GeoFeaturesPart::GeoFeaturesPart(App& owner) : app(owner)
{
    // The qualified name is needed: inside the class, plain startThread is this member and not the
    // free function.
    startThread = [](std::function<void()> body) { return zelt::startThread(std::move(body)); };
}

GeoFeaturesPart::~GeoFeaturesPart()
{
    // The worker writes into job through a reference, so it has to end before the record is
    // destroyed. Cancel is set first, so the join need not wait for a whole measurement.
    job.control.cancel = true;
    if (job.thread.joinable()) job.thread.join();
}

void GeoFeaturesPart::message(std::string& text, const std::string& value)
{
    text = value;
    app.shared.setStatus(value);
    std::fprintf(stderr, "[geofeat] %s\n", value.c_str());
}

// The opening every starter shares: nothing while a job runs; a finished job's thread is joined.
bool GeoFeaturesPart::refuseStart(int) const { return job.running.load(); }

static void openRecord(GeoFeatJob& job)
{
    // A thread stays joinable after its function has returned, and must be joined before another
    // is assigned to it. Call this after refuseStart has said no job runs, or the UI thread would
    // wait here for the whole job.
    if (job.thread.joinable()) job.thread.join();
}

// Gives null for an index out of range and for a slot with no octree. The pointer is borrowed from
// the slot.
static LoadedOctree* cloudAt(App& app, int index)
{
    if (index < 0 || std::size_t(index) >= app.cloudList.clouds.size()) return nullptr;
    return app.cloudList.clouds[std::size_t(index)].octree.get();
}

// Called once the inputs are packed and before startWorker, whose thread reads kind and later
// clears running. pointCount is the size of the whole cloud, not the number of points packed,
// which can be smaller. The cancel flag left by an earlier stop is reset here.
static void markStarted(GeoFeatJob& job, GeoJobKind kind, const CloudSlot& slot)
{
    job.kind = kind;
    job.cloudId = slot.id;
    job.cloud = slot.octree.get();
    job.pointCount = slot.octree->points.size();
    job.error.clear();
    job.seconds = 0;
    job.control.cancel = false;
    job.control.progress = 0;
    job.done = false;
    job.running = true;
}

void GeoFeaturesPart::measureConfidence(int index, int kind)
{
    if (refuseStart(index)) return;
    openRecord(job);
    // From here on kind serves three ways: as the index of the options, texts and names of a
    // measure, and as the job kind itself.
    if (kind != kGeoDensity && kind != kGeoNormalConfidence) return;
    LoadedOctree* c = cloudAt(app, index);
    if (!c) return;
    const CloudSlot& slot = app.cloudList.clouds[std::size_t(index)];
    const std::size_t n = c->points.size();
    const bool withNormals = kind == kGeoNormalConfidence;
    if (withNormals && (n == 0 || c->normals.size() != n)) {
        message(measureText[1], slot.name + " has no normals -- compute them first.");
        return;
    }
    clearBuffers(job);
    job.indices.reserve(n);
    job.positions.reserve(3 * n);
    if (withNormals) job.normals.reserve(3 * n);
    // Takes a point whole or not at all. The normal is checked before anything is appended, so
    // positions, normals and indices stay parallel when a point without a position or a usable
    // normal is skipped.
    auto take = [&](std::size_t i, const OctPoint& p) {
        if (std::isnan(p.x) || std::isnan(p.y) || std::isnan(p.z)) return;
        if (withNormals) {
            float u[3];
            if (!unitNormal(c->normals[i], u)) return;
            job.normals.insert(job.normals.end(), u, u + 3);
        }
        appendPoint(job, i, p);
    };
    // Points hidden by a filter have NaN here and are skipped; the loop after this one adds those
    // of confidenceHidden from their saved positions. They land at the end, so job.indices need
    // not be ascending.
    for (std::size_t i = 0; i < n; ++i) take(i, c->points[i]);
    // Points the confidence filter hides are measured again from their saved positions.
    for (const HiddenPoint& h : c->confidenceHidden)
        if (h.index < n) take(std::size_t(h.index), h.point);
    const PointColouring::MeasureColouring& options = app.vrSession->pointColouring().measureColouring[std::size_t(kind)];
    // Settings are copied into the record within their limits (100 neighbours become 64), so a
    // change in the panel does not reach a running job.
    job.neighbours = std::clamp(options.neighbours, 3, 64);
    markStarted(job, GeoJobKind(kind), slot);
    measureText[std::size_t(kind)] = "Measuring " + slot.name + "...";
    app.shared.setStatus(std::string("Geometric features: measuring the ") + kMeasureNames[kind] + " of " + slot.name);
    startWorker();
}

void GeoFeaturesPart::groupPlanes(int index)
{
    if (refuseStart(index)) return;
    openRecord(job);
    LoadedOctree* c = cloudAt(app, index);
    if (!c) return;
    const CloudSlot& slot = app.cloudList.clouds[std::size_t(index)];
    const std::size_t n = c->points.size();
    const std::vector<std::uint8_t>& global = c->analysis[2];
    // The loop below reads the confidence and the normal at each point's index without further
    // checks, so both must have exactly one entry per point.
    if (n == 0 || global.size() != n || c->normals.size() != n) {
        message(geoMessage, slot.name + " has no global confidence -- measure its density and normal confidences first.");
        return;
    }
    const HiddenLookup hidden(*c);
    const std::optional<std::array<double, 3>> scanner = app.cloudList.scannerPosition(index);
    clearBuffers(job);
    const PointColouring::SurfaceGroupSettings& settings = app.vrSession->pointColouring().surfaceGroups;
    for (std::size_t i = 0; i < n; ++i) {
        if (!trusted(global[i], settings.minConfidence)) continue;
        const OctPoint* p = hidden.at(*c, i);
        float u[3];
        if (!p || !unitNormal(c->normals[i], u)) continue;
        if (scanner) {
            // The sign of the dot product with the direction to the scanner tells which side the
            // normal faces. With the scanner at (0, 0, 2), a point at the origin and a normal of
            // (0, 0, -1) it is -2, so the normal is turned to (0, 0, 1). This keeps opposite signs
            // from separating points of one surface; without a scanner position the stored signs
            // stay.
            const double facing = ((*scanner)[0] - p->x) * u[0] + ((*scanner)[1] - p->y) * u[1] + ((*scanner)[2] - p->z) * u[2];
            if (facing < 0) u[0] = -u[0], u[1] = -u[1], u[2] = -u[2];
        }
        appendPoint(job, i, *p);
        job.normals.insert(job.normals.end(), u, u + 3);
    }
    if (job.indices.empty()) {
        char text[320];
        std::snprintf(text, sizeof text, "%s: no point has a global confidence of %.2f or more.", slot.name.c_str(),
                      double(settings.minConfidence));
        message(geoMessage, text);
        return;
    }
    job.angleTolDeg = std::clamp(settings.angleTolerance, 1.0f, 45.0f);
    // Kept as set, without a clamp: the comparison in trusted() limits it to 0 to 1 itself.
    job.minConfidence = settings.minConfidence;
    job.planeDistance = std::clamp(settings.planeDistance, 0.001f, 10.0f);
    job.hasScanner = scanner.has_value();
    job.directionCount = 0;
    // The percentage is of the points packed above, not of the whole cloud, with a floor of 50. At
    // 0.5 percent, 200,000 points give 1,000, while 4,000 points would give 20 and so use 50.
    job.minGroupPoints = std::max<std::uint64_t>(
        50, std::uint64_t(std::llround(double(settings.smallestGroupPercent) / 100 * double(job.indices.size()))));
    markStarted(job, kGeoGroups, slot);
    message(geoMessage, "Grouping the planes of " + slot.name + "...");
    startWorker();
}

void GeoFeaturesPart::detectPlanes(int index)
{
    if (refuseStart(index)) return;
    openRecord(job);
    LoadedOctree* c = cloudAt(app, index);
    // hasLayer also proves one label per point, which the loop below relies on when it reads
    // labels[i].
    if (!c || !hasLayer(index, kGroupLayer)) {
        message(geoMessage, "Find the groups first (step 1).");
        return;
    }
    const CloudSlot& slot = app.cloudList.clouds[std::size_t(index)];
    // The label layer says which group each point is in; the groups themselves are kept by cloud
    // id. Both are needed, and clearCloudGroups drops them together.
    const auto result = groupResults.find(slot.id);
    if (result == groupResults.end() || result->second.groups.empty()) {
        message(geoMessage, slot.name + " has no groups to fit planes to.");
        return;
    }
    const HiddenLookup hidden(*c);
    clearBuffers(job);
    const std::size_t n = c->points.size();
    job.indices.reserve(n);
    job.positions.reserve(3 * n);
    job.labels.reserve(n);
    const std::vector<std::uint8_t>& labels = c->analysis[kGroupLayer];
    // Every point with a position: the images show all the points near a plane.
    for (std::size_t i = 0; i < n; ++i)
        if (const OctPoint* p = hidden.at(*c, i)) {
            // Position and label are added as a pair. Points outside the groups come along with
            // their label, and no normals are packed because the fit does not take them.
            appendPoint(job, i, *p);
            job.labels.push_back(labels[i]);
        }
    // A copy, because the UI thread may erase the entry in groupResults while the worker is still
    // fitting.
    job.groups = result->second.groups;
    const PointColouring::SurfaceGroupSettings& s = app.vrSession->pointColouring().surfaceGroups;
    job.keepFraction = std::clamp(s.fitKeepPercent, 50.0f, 100.0f) / 100;
    job.quadMargin = std::clamp(s.quadMargin, 0.0f, 5.0f);
    job.imageBand = std::clamp(s.imageBand, 0.001f, 1.0f);
    job.imagePixel = std::clamp(s.imagePixel, 0.001f, 1.0f);
    markStarted(job, kGeoPlanes, slot);
    message(geoMessage, "Detecting the planes of " + slot.name + "...");
    startWorker();
}

void GeoFeaturesPart::detectComplexSurfaces(int index)
{
    if (refuseStart(index)) return;
    openRecord(job);
    LoadedOctree* c = cloudAt(app, index);
    if (!c || !hasLayer(index, kGroupLayer)) {
        message(geoMessage, "Find the groups first (step 1): the complex surfaces are what they leave.");
        return;
    }
    const CloudSlot& slot = app.cloudList.clouds[std::size_t(index)];
    const std::size_t n = c->points.size();
    if (c->analysis[2].size() != n || c->normals.size() != n) {
        message(geoMessage, slot.name + " has no global confidence or no normals.");
        return;
    }
    const HiddenLookup hidden(*c);
    clearBuffers(job);
    const PointColouring::SurfaceGroupSettings& s = app.vrSession->pointColouring().surfaceGroups;
    const std::vector<std::uint8_t>& groups = c->analysis[kGroupLayer];
    for (std::size_t i = 0; i < n; ++i) {
        // Labels below kGroupNone belong to a flat group, so this keeps the confident points that
        // the grouping left over.
        if (!trusted(c->analysis[2][i], s.minConfidence) || groups[i] < kGroupNone) continue;
        const OctPoint* p = hidden.at(*c, i);
        float u[3];
        if (!p || !unitNormal(c->normals[i], u)) continue;
        appendPoint(job, i, *p);
        job.normals.insert(job.normals.end(), u, u + 3);
    }
    if (job.indices.size() < 30) {
        message(geoMessage, slot.name + ": too few trusted points outside the flat groups.");
        // Some points may have been packed already; they are dropped because no worker will run to
        // use them.
        clearBuffers(job);
        return;
    }
    job.minConfidence = s.minConfidence;
    job.voxel = std::clamp(s.voxel, 0.01f, 2.0f);
    // The maximum is taken while the number is still signed: a negative setting becomes 10 rather
    // than a huge unsigned value.
    job.smallestPatch = std::uint64_t(std::max(10, s.smallestPatch));
    job.normalSpread = std::clamp(s.normalSpread, 0.0f, 0.5f);
    markStarted(job, kGeoComplex, slot);
    message(geoMessage, "Finding the complex surfaces of " + slot.name + "...");
    startWorker();
}

void GeoFeaturesPart::startWorker()
{
    // The worker touches this record and nothing else of the part, neither the clouds nor the
    // settings. The record is a member, so the reference stays good after this call returns; the
    // buffers belong to the worker until running is false.
    GeoFeatJob& j = job;
    auto body = [&j] {
        const auto start = std::chrono::steady_clock::now();
        // An exception that left the thread's function would end the program. Caught here, running
        // out of memory, for example, becomes the job's error text, the same place where the
        // engines report theirs.
        try {
            switch (j.kind) {
            case kGeoDensity: measureDensityConfidence(j.positions, j.neighbours, j.values, &j.control, &j.error); break;
            case kGeoNormalConfidence:
                measureNormalConfidence(j.positions, j.normals, j.neighbours, j.values, &j.control, &j.error);
                break;
            case kGeoGroups:
                growNormalGroups(j.positions, j.normals, j.angleTolDeg, j.planeDistance, j.minGroupPoints, 250, j.labels,
                                 j.groups, &j.control, &j.error, &j.directionCount);
                break;
            case kGeoPlanes:
                fitPlaneGroups(j.positions, j.labels, j.groups, j.keepFraction, j.quadMargin, j.imageBand, j.imagePixel,
                               kGeoFeaturesPixelBudget, j.planes, &j.control, &j.error);
                break;
            case kGeoComplex:
                findComplexSurfaces(j.positions, j.normals, j.voxel, j.smallestPatch, j.normalSpread, 250, j.labels,
                                    j.surfaces, &j.control, &j.error);
                break;
            default: break;
            }
        } catch (const std::exception& e) {
            j.error = e.what();
        }
        j.seconds = double(std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now() - start).count()) / 1e9;
        // The packed inputs can be large and have served their purpose. Indices stay, since they
        // tie the results to the cloud's points.
        freeVector(j.positions);
        freeVector(j.normals);
        // running falls last: refuseStart lets a new job in as soon as it is false, so the time,
        // error and done flag must be in place by then.
        j.done = true;
        j.running = false;
    };
    try {
        job.thread = startThread(body);
    } catch (const std::exception&) {
        // The record is marked running already: without this every later start would be refused silently.
        freeVector(job.positions);
        freeVector(job.normals);
        job.error = "could not start the worker";
        // Leaves the record as a worker that failed would: done, with an error and no longer
        // running.
        job.done = true;
        job.running = false;
    }
}

void GeoFeaturesPart::stopGeometricFeatures()
{
    // The order matters: cancel shortens the wait, the join ends all writing to the record, and
    // only then may the buffers be emptied. Clearing done discards a result that was finished but
    // not yet taken. Cancel stays set until markStarted resets it.
    job.control.cancel = true;
    if (job.thread.joinable()) job.thread.join();
    job.done = false;
    job.running = false;
    clearBuffers(job);
}

bool GeoFeaturesPart::computeNormals(int index)
{
    LoadedOctree* c = cloudAt(app, index);
    if (!c) return false;
    CloudList& list = app.cloudList;
    const CloudSlot& slot = list.clouds[std::size_t(index)];
    // Both paints are noted before the colours are restored, so the right one can be put back at
    // the end.
    const bool byNormal = list.cloudColouredByNormal(index);
    const bool byDensity = isPaintedByMeasure(index, 0);
    list.restoreCloudColours(index);
    const bool ok = list.estimateCloudNormals(index);
    const std::string message = ok ? "Normals computed for " + slot.name : "Could not compute normals for this cloud.";
    app.view3dPanelService->showPointsMessage(message);
    std::fprintf(stderr, "[geofeat] %s\n", message.c_str());
    // The normal confidence and the groups were worked out from the old normals and go with them.
    // Density does not use normals and stays. When the estimate fails, all of them are kept.
    if (ok) {
        c->analysis[1].clear();
        measureStats[1].erase(slot.id);
        clearCloudGroups(index);
    }
    // After a success the normal confidence is gone, so this call drops the global confidence too.
    // The filters are refreshed after it, so that they see the layers as they now are.
    buildGlobalConfidence(index);
    if (c->hideFlat || c->confidenceThreshold > 0) list.refreshPointFilters(index);
    if (ok && byNormal) {
        list.colourCloudByNormal(index);
        return true;
    }
    // Of the three measure paints, density is the one whose layer outlives new normals, so it
    // alone is painted again.
    if (byDensity) paintByMeasure(index, 0);
    app.shared.setStatus(message);
    return ok;
}

}  // namespace zelt
