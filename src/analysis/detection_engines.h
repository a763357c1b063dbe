#pragma once
// The moving-object and foliage engines of the point-cloud analysis, as the detection driver reaches them:
// per cloud its points, normals, scan grid and scanner position in; per cloud the indices of the points found
// and the objects (or clumps) they make out. The engines run on the driver's worker thread.
#include "cloud/octree/octree_format.h"

#include <atomic>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

namespace zelt {

struct MovCloudInput {
    const OctPoint* points = nullptr;
    std::uint64_t count = 0;
    std::uint64_t stride = 16;
    double scanner[3] = {std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::quiet_NaN(),
                         std::numeric_limits<double>::quiet_NaN()};
    const OctNormal* normals = nullptr;  // null unless one normal a point
    std::uint64_t normalStride = 4;
    const std::int32_t* gridCells = nullptr;  // a scan-grid cell a point or -1; null when not filled
    std::int32_t gridWidth = 0, gridHeight = 0;
};

struct MovCloudResult {
    std::vector<std::uint32_t> indices;  // into that cloud's point array
    std::uint64_t objects = 0;           // objects (moving) or clumps (foliage) found in it
};

struct MovDetectReport {
    std::string message;
    double seconds = 0;
    int cloudsWithoutNormals = 0;  // foliage: clouds passed over for lack of normals
};

class DetectionEngines {
public:
    virtual ~DetectionEngines() = default;
    // Empty when the engines can run here, else the sentence why not.
    virtual std::string unavailable() const = 0;
    // Each gives one result a cloud; false with the report's message (on cancel: "cancelled").
    virtual bool detectMovingObjects(const std::vector<MovCloudInput>& clouds, const std::atomic<bool>& cancel,
                                     std::atomic<float>& progress, std::vector<MovCloudResult>& results,
                                     MovDetectReport& report) = 0;
    virtual bool detectFoliage(const std::vector<MovCloudInput>& clouds, const std::atomic<bool>& cancel,
                               std::atomic<float>& progress, std::vector<MovCloudResult>& results,
                               MovDetectReport& report) = 0;
};

}  // namespace zelt
