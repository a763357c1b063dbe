#pragma once
// The records of Refine V2, the matching-surfaces refinement of a bundle: what the driver hands in per cloud, the
// settings, and the results, with the engine's entry. Plain records, so that the driver needs none of the engine's
// maths.
#include <glm/mat4x4.hpp>

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "registration/refine_progress.h"

namespace zelt::pr {

using Vec3 = std::array<double, 3>;

struct CloudIn {
    std::uint64_t id = 0;
    bool fixed = false;
    std::vector<float> points;   // x, y, z a point, in the bundle's common frame
    std::vector<float> normals;  // nx, ny, nz a point, or another length (then estimated)
    bool hasScanner = false;
    Vec3 scanner{};
    std::vector<std::int32_t> neighbours;
};

struct Params {
    std::int32_t confidenceNeighbours = 16;
    std::int32_t normalNeighbours = 16;
    float nearDistance = 0;
    float farDistance = 0;
    float minConfidence = 0.3f;
    float angleTolerance = 10;
    float planeDistance = 0.02f;
    float smallestGroupPercent = 1;
    float fitShare = 0.8f;
    float quadMargin = 0.05f;
    float imageBand = 0.03f;
    float occupancyCell = 0.1f;
    float matchAngle = 5;
    float matchDistance = 0.1f;
    float minOverlap = 0.5f;
    std::int32_t rounds = 20;
    bool levelled = false;
    double robustDistance = 0.02;
    double stepCapMetres = 0.05;
    double stepCapDegrees = 0.2;
    float refitBand = 0.015f;
    float refitMinShare = 0.3f;
    float maxPlaneRms = 0.01f;
    bool useComplex = false;
    float complexVoxel = 0.1f;
    std::int32_t complexSmallest = 50;
    float complexSpread = 0.1f;
    float complexAngle = 30;
    float complexWeight = 1;
    std::int32_t complexPointsCap = 4000;
    std::int32_t complexSamplesCap = 60000;
};

struct CloudOut {
    std::uint64_t id = 0;
    std::int32_t planes = 0;
    std::int32_t matches = 0;
    std::uint64_t samples = 0;
    double rmsBefore = 0;
    double rmsAfter = 0;
    double moved = 0;
    double turned = 0;  // degrees
    std::string freeDirections;
    glm::dmat4 correction{1.0};  // new pose = correction x current pose
    std::int32_t complexSurfaces = 0;
    std::uint64_t complexPoints = 0;
    std::uint64_t complexSamples = 0;
};

struct Result {
    std::vector<CloudOut> clouds;
    double rmsBefore = 0;
    double rmsAfter = 0;
    std::uint64_t samplesBefore = 0;
    std::uint64_t samplesAfter = 0;
    std::int32_t matches = 0;
    std::uint64_t complexSamples = 0;
    std::int32_t rounds = 0;
    double seconds = 0;
    std::string message;
};

// Moves the clouds so that their matching surfaces lie on each other (refine_bundle_v2.cpp).
bool refineBundleV2(std::vector<CloudIn>& clouds, const Params& params, Progress* progress, Result* result);

}  // namespace zelt::pr
