#pragma once
// The geometric-features part: one background job at a time on the selected cloud (density and normal
// confidence, flat groups, planes with their images, complex surfaces), its per-frame pump, the per-point
// layers it leaves on the clouds (confidences, labels) with the global confidence, its confidence filter and
// paints, and the Geometric features panel. It calls clouds and view.
#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "cloud/features/chunked_loop.h"
#include "cloud/features/complex_surfaces.h"
#include "cloud/features/normal_groups.h"
#include "cloud/features/plane_fit.h"
#include "cloud/cloud_pose.h"

namespace zelt {

class App;
struct LoadedOctree;

enum GeoJobKind : int { kGeoDensity = 0, kGeoNormalConfidence = 1, kGeoGlobal = 2, kGeoGroups = 3, kGeoPlanes = 4, kGeoComplex = 5 };

// The layers of LoadedOctree::analysis and the colour modes of the paints.
inline constexpr std::size_t kGroupLayer = 3, kComplexLayer = 4;
inline constexpr std::uint8_t kColourModeGroups = 4, kColourModeComplex = 5;

// The single job record: the UI thread writes it only while `running` is false (apart from the cancel flag),
// the worker only while it is true; `done` is set before `running` is cleared.
struct GeoFeatJob {
    std::atomic<bool> running{false};
    std::atomic<bool> done{false};
    CancelProgress control;
    std::thread thread;
    GeoJobKind kind = kGeoDensity;
    std::uint64_t cloudId = 0;
    const LoadedOctree* cloud = nullptr;  // identity only, never read through
    std::uint64_t pointCount = 0;
    std::vector<std::uint32_t> indices;
    std::vector<float> positions, normals, values;
    std::vector<std::uint8_t> labels;
    std::vector<FlatGroup> groups;
    float angleTolDeg = 10, minConfidence = 0.5f, planeDistance = 0.05f;
    std::uint64_t minGroupPoints = 1;
    std::vector<FittedPlane> planes;
    std::vector<ComplexSurface> surfaces;
    float keepFraction = 0.98f, quadMargin = 0.05f, imageBand = 0.03f, imagePixel = 0.01f;
    float voxel = 0.1f, normalSpread = 0.1f;
    std::uint64_t smallestPatch = 100;
    int directionCount = 0;
    bool hasScanner = false;
    int neighbours = 10;
    double seconds = 0;
    std::string error;
};

struct MeasureStats {
    std::uint64_t points = 0;
    double mean = 0, belowHalf = 0, seconds = 0;
    int neighbours = 0;
    std::uint64_t unmeasured = 0, nearScanner = 0, farFromScanner = 0;
    bool hasScanner = false;
};

struct GroupsResult {
    std::uint64_t pointsUsed = 0, pointsGrouped = 0;
    double seconds = 0;
    float minConfidence = 0, angleTolDeg = 0, smallestGroupPct = 0, planeDistance = 0;
    int directionCount = 0;
    bool hasScanner = false;
    std::vector<FlatGroup> groups;
};

struct ComplexResult {
    std::uint64_t candidates = 0, inSurfaces = 0;
    double seconds = 0;
    float minConfidence = 0, voxel = 0, normalSpread = 0;
    int smallestPatch = 0;
    std::vector<ComplexSurface> surfaces;
};

struct PlanesState {
    std::uint64_t cloudId = 0;  // 0: no planes
    std::vector<FittedPlane> planes;  // their images handed to the GPU
    PoseMatrix poseAtDetection = kIdentityPose;
    double seconds = 0;
    std::uint64_t pointsUsed = 0;
    float keepPct = 0, quadMargin = 0, imageBand = 0, imagePixel = 0;
};

// The names of the measures as the panel and the messages say them.
inline constexpr const char* kMeasureNames[3] = {"density confidence", "normal confidence", "global confidence"};

// The colour of a label byte: golden-angle hues, mid grey for 254 (in none), dark grey for 255 (not used).
void labelColour(std::uint8_t label, std::uint8_t out[3]);
// Global confidence of two measured bytes (255: not measured gives 0).
std::uint8_t globalConfidenceByte(std::uint8_t density, std::uint8_t normal);

struct GeoFeaturesPart {
    explicit GeoFeaturesPart(App& owner);
    ~GeoFeaturesPart();
    GeoFeaturesPart(const GeoFeaturesPart&) = delete;
    GeoFeaturesPart& operator=(const GeoFeaturesPart&) = delete;
    App& app;

    // ---- the jobs (UI thread) ----
    void measureConfidence(int index, int kind);
    void groupPlanes(int index);
    void detectPlanes(int index);
    void detectComplexSurfaces(int index);
    void stopGeometricFeatures();
    bool computeNormals(int index);
    // Starts the worker on the filled record; a thread that cannot start ends the job with an error.
    void startWorker();
    // Replaces the thread start (tests make it fail).
    std::function<std::thread(std::function<void()>)> startThread;
    bool running() const { return job.running.load(); }

    // ---- the pump (once a frame) ----
    void pumpGeometricFeatures();
    void releaseJobBuffers();

    // ---- layers, global confidence, the filter and the paints ----
    void buildGlobalConfidence(int index);
    void rebuildAllGlobalConfidence();
    bool paintByMeasure(int index, int measure);
    bool paintByGroups(int index);
    bool paintByComplexSurfaces(int index);
    void repaintMeasures();
    void measurePalette(int measure, std::uint8_t out[768]) const;
    void clearCloudGroups(int index);
    void clearPlanes();
    bool hasMeasure(int index, int measure) const;
    bool isPaintedByMeasure(int index, int measure) const;
    bool isPaintedByComplex(int index) const;
    bool isPaintedBy(int index, std::uint8_t mode) const;
    bool cloudHasGroups(int index) const;
    bool hasLayer(int index, std::size_t layer) const;

    // ---- the panel ----
    void drawGeometricFeatures();
    void drawMeasureSection(int measure, const char* title, const float accent[4], const char* shortText,
                            const char* tooltip);
    void drawMatchingSurfaces();
    // What the machinery lists in its job progress: the running job's kind name (null when none).
    const char* runningJobName() const;

    GeoFeatJob job;
    std::array<std::string, 3> measureText;
    std::string geoMessage;
    std::array<std::map<std::uint64_t, MeasureStats>, 3> measureStats;
    std::map<std::uint64_t, GroupsResult> groupResults;
    std::map<std::uint64_t, ComplexResult> complexResults;
    PlanesState planes;
    bool recolourMeasuresRequested = false, recolourHeightRequested = false;
    int customScaleRequester = 0;
    std::array<float, 16> planesMatrix{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};

private:
    void message(std::string& text, const std::string& value);
    void paintWithPalette(int index, std::size_t layer, const std::uint8_t palette[768], std::uint8_t mode);
    bool paintLayer(int index, std::size_t layer, std::uint8_t mode);
    bool refuseStart(int index) const;
    // The slot of the cloud a finished job's result (of outputs values) belongs to; -1, once the job's failure
    // (after failurePrefix) or staleText is shown and its buffers are released, when it failed or its cloud changed.
    int finishedJobSlot(std::string& text, const std::string& failurePrefix, std::size_t outputs,
                        const char* staleText);
    void applyMeasure();
    void applyGroups();
    void applyComplex();
    void applyPlanes();
    void placePlanes();
};

}  // namespace zelt
