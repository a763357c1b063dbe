#pragma once
// Refine V2's matching surfaces: each cloud of a bundle measured once (its planes with an occupancy image, and on
// request its complex points and samples), and the matching that pairs the surfaces of connected clouds at the
// current poses into weighted point-to-plane samples.
#include <Eigen/Core>

#include <array>
#include <atomic>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "registration/refine_v2_records.h"

namespace zelt::pr {

struct SurfacePlane {
    Vec3 normal{};
    Vec3 corner{};
    Vec3 u{};
    Vec3 v{};
    double extentU = 0;
    double extentV = 0;
    double cell = 0.1;
    std::int32_t width = 0;
    std::int32_t height = 0;
    std::vector<std::uint8_t> occupancy;  // width x height, row by row (a row along u, rows along v)
    std::uint64_t filled = 0;
    double rms = 0;
};

struct Sample {
    std::int32_t cloudA = 0;  // owns the point
    std::int32_t cloudB = 0;  // owns the surface
    Vec3 point{};
    Vec3 normal{};
    double offset = 0;
    double weight = 0;
};

// What measuring one cloud leaves for the rounds.
struct CloudSurfaces {
    std::vector<SurfacePlane> planes;
    Vec3 centroid{};
    std::int32_t complexSurfaces = 0;
    std::vector<Vec3> complexPoints, complexPointNormals;    // moved against other clouds
    std::vector<Vec3> complexSamples, complexSampleNormals;  // targets of other clouds' complex points
};

struct MatchState {
    std::int32_t clouds = 0;
    const std::vector<CloudSurfaces>* surfaces = nullptr;  // as measured
    std::vector<Eigen::Matrix4d> poses;
    std::vector<std::pair<std::int32_t, std::int32_t>> pairs;  // i < j, ascending
    std::vector<bool> hasScanner;
    double cosMatchAngle = 1;
    Params params;
    std::vector<std::uint64_t> complexCounts;
    std::uint64_t complexTotal = 0;
};

// Measures one cloud; false only when `cancel` was raised between its steps. A cloud whose surfaces cannot be
// made gets none. Releases the cloud's points and normals once its planes are fitted.
bool measureCloudSurfaces(CloudIn& cloud, const Params& params, CloudSurfaces& out,
                          const std::atomic<bool>* cancel = nullptr);

// The refit of a fitted plane on its group's points; false when the plane is dropped.
bool refitPlane(const std::vector<float>& points, const std::vector<std::uint32_t>& members, const Params& params,
                SurfacePlane& plane);

SurfacePlane planeInPose(const SurfacePlane& plane, const Eigen::Matrix4d& pose);

// Area of posed plane a (cloud i) lying where posed plane b (cloud j) has points; up to 64 samples appended.
// The occupancies are read from the measured planes.
double overlapSamples(const SurfacePlane& a, const SurfacePlane& measuredA, const SurfacePlane& b,
                      const SurfacePlane& measuredB, std::int32_t i, std::int32_t j, std::vector<Sample>& samples);

// The samples of every match at the state's poses; returns the number of plane matches.
std::int32_t matchSurfaces(MatchState& state, std::vector<Sample>& samples, std::vector<std::int32_t>& matchCounts);

}  // namespace zelt::pr
