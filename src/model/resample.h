#pragma once
// The resampler: selected cloud points into an even grid of surface samples on a plane frame, one (sometimes
// two) per occupied cell, with outlier rejection, placement fits, edge reading, hole filling and the limit
// lines. Runs on whichever thread calls it; the fits start and join worker threads of their own.
#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include <glm/vec3.hpp>

#include "cloud/octree/octree_format.h"
#include "render/job_progress.h"

namespace zelt {

// The resample settings of one run (a snapshot).
struct ResParams {
    float spacing = 0.25f;
    std::int32_t keep = 0;     // 0 Average, 1 Lowest
    std::int32_t placeAt = 0;  // Calculated position, Cell centre, Eigenvalue, Edges, Adaptive, Edges (robust)
    bool rejectOutliers = true;
    bool interpolateEmpty = false;
    float planarity = 0.08f;
    float creaseStrength = 0.30f;
    float minCreaseAngleDeg = 15.0f;
    float wingFlatness = 0.05f;
    std::int32_t minNeighbours = 12;
    float creaseReach = 1.2f;
    bool detectHoles = false;
    std::int32_t rimSensitivity = 3;
    bool mergeToEdges = false;
    float mergeRadius = 0.75f;
    bool preserveVertical = false;
    float verticalFactor = 3.0f;
    bool sampleTopEdge = false;
    float topEdgeOffset = 0.35f;
    bool recoverRejected = true;
    std::int32_t maxFillDistance = 8;  // cells, 0 unlimited
    std::int32_t fillShape = 1;        // 0 Membrane, 1 Natural
    bool fillToLimitLines = true;
    bool keepVerticalSteps = true;
    float stepTolerance = 0.0f;  // 0: 2 x spacing
    bool detectWater = false;
    float levelTolerance = 0.15f;
    std::int32_t minWaterArea = 40;
    bool worldAxes = false;

    bool operator==(const ResParams&) const = default;  // NaN never equals: a changed setting
};

inline constexpr std::int32_t kPlaceCalculated = 0, kPlaceCellCentre = 1, kPlaceEigen = 2, kPlaceEdges = 3,
                              kPlaceAdaptive = 4, kPlaceEdgesRobust = 5;

// One output sample, in the cloud's local float frame.
struct ResPoint {
    float x = 0, y = 0, z = 0;
    std::uint8_t r = 0, g = 0, b = 0, a = 0;
    std::int64_t cellI = 0, cellJ = 0;
    std::uint8_t isLimit = 0, isInterpolated = 0, isWater = 0, isEdge = 0, isRim = 0, isVertical = 0, isTopEdge = 0;
    float bandHeight = 0;
    float uphillU = 0, uphillV = 0;
};

struct LimitSegment {
    glm::vec3 a{0.0f}, b{0.0f};
};

// The terrain height grid's clip: its polygon's segments, a test of a cell, and the window water must lie in.
struct ResClip {
    std::vector<LimitSegment> segments;
    std::function<bool(std::int64_t, std::int64_t)> insideCell;
    bool restrictWater = false;
    std::int64_t i0 = 0, j0 = 0, i1 = 0, j1 = 0;
};

// Origin and orthonormal axes of the resample grid, in the cloud's local frame.
struct ResampleFrame {
    glm::vec3 o{0.0f}, u{1, 0, 0}, v{0, 1, 0}, n{0, 0, 1};
};

// What one run reads. Flags are one byte per cloud point; with flagsMutex the flags are live and read under it.
struct ResampleSource {
    const std::vector<OctPoint>* points = nullptr;
    const std::vector<std::uint8_t>* flags = nullptr;
    std::mutex* flagsMutex = nullptr;
    ResampleFrame frame;                     // ignored with worldAxes
    std::vector<LimitSegment> limits;        // the selected lines (local frame); the clip's replace them
    const ResClip* clip = nullptr;
    std::function<std::uint64_t()> freeRamBytes;  // 0 when unknown
    unsigned threads = 0;                    // fit threads at most; 0: the hardware's
};

// Appends the samples to out. On cancellation it returns early with out partly filled; callers discard it.
void resampleSelection(const ResampleSource& source, const ResParams& params, JobProgress* progress,
                       std::vector<ResPoint>& out);

// True when the segments, at least 3, form one closed loop by themselves.
bool linesFormClosedLoop(const std::vector<LimitSegment>& segments);

// Position of key in the ascending list, or -1.
std::int64_t findCellIndex(const std::vector<std::uint64_t>& keys, std::uint64_t key);

}  // namespace zelt
