#pragma once
// The records every pairwise registration starts and ends with: the caller's parameters, the job's own copy of
// a cloud, the ICP core's result and the result a job hands back whatever engine ran. Plain values.
#include <array>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "core/length_text.h"
#include "registration/rigid_pose.h"

namespace zelt {

// The job's copy of a cloud's points (own coordinates); the job fills only xyz.
struct Cloud {
    std::vector<float> xyz;
    std::vector<std::uint8_t> tags;
    std::wstring name;
};

struct RegParams {
    bool doCoarse = true;
    bool doFine = true;
    bool useGravity = true;
    bool freeSpaceCheck = true;
    std::int32_t maxPoints = 400000;  // each cloud strided down to at most this many points
    double fineOnlyDistance = 0;  // metres: the pipeline's ICP capture distance when the batch runs it fine only; 0: none
    double coarseVoxel = 0;  // metres; 0 or less: automatic
    std::int32_t iterations = 40;  // ICP iterations per level; under 1 acts as 1
    bool useIcp = false;  // the levelled ICP engine
    double icpGate = 2.0;  // 0 or less acts as 2.0
    double yawSearchDeg = 20;
    double guardDeg = 20;
    bool hasReferenceStation = false;
    bool hasMovingStation = false;
    std::array<double, 3> referenceStation{0, 0, 0};  // scanner position, reference cloud coordinates
    std::array<double, 3> movingStation{0, 0, 0};
    // Without a scanner position: a point on the scanned side of every surface of the cloud (same coordinates as
    // the stations), which the levelled ICP turns the normals toward, so that the two faces of a thin wall seen
    // from its two sides are told apart. Nothing else reads it.
    bool hasReferenceViewpoint = false;
    bool hasMovingViewpoint = false;
    std::array<double, 3> referenceViewpoint{0, 0, 0};
    std::array<double, 3> movingViewpoint{0, 0, 0};
    bool globalSearch = false;  // the global (block) search engine
    bool freeSpaceAfterIcp = true;
    bool sixDofFine = false;
    LengthText lengths;  // the unit the log lines name
};

// A reader tests error, then ok, before it trusts confident.
struct PairResult {
    RigidPose pose;  // moving cloud coordinates -> reference cloud coordinates
    bool ok = false;
    bool confident = true;
    double rmse_m = 0;
    double fitness = 0;
    double margin = 1;  // over the runner-up pose; 1 = no rival
    double violation = 0;
    double rot_deg = 0;
    double trans_m = 0;
    double seconds = 0;
    std::string error;
    bool engineStats = false;
    double fit_struct = -1;
    double condT = -1;
    double condR = -1;
    std::array<double, 36> information{};
    std::int32_t matched = 0;
    std::int32_t matchedStructure = 0;
    double yawStartDeg = 0;
    double tagCorrelation = -2;  // -2: not measured
    double violationInReference = -1;  // -1: not measured
    double violationInMoving = -1;
    bool ranOff = false;
    std::string report;
};

struct RegResult {
    std::array<double, 16> transform{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};  // column-major
    bool ok = false;
    double tagCorrelation = -2;
    double structureTagCorrelation = -2;
    std::int32_t tagPairs = 0;
    double rmse = 0;
    double rmsDistance = 0;
    double matchedFraction = 0;
    double structureFraction = 0;
    double condT = 0;
    double condR = 0;
    std::array<double, 36> information{};  // 6 x 6 row-major: rx, ry, rz, tx, ty, tz
    std::array<double, 3> startCentroid{0, 0, 0};
    std::int32_t matched = 0;
    std::int32_t structureMatched = 0;
    std::int32_t iterations = 0;
    std::int32_t levelsRun = 0;
    double rotationDeg = 0;
    double centroidShift = 0;
    double yawStartDeg = 0;
    bool ranOff = false;
    double seconds = 0;
    std::string log;
    std::string error;
    std::array<double, 8> levelCorrFraction{};
    std::array<double, 8> levelTightFraction{};
    std::array<double, 8> levelPlaneFraction{};
    std::array<double, 8> levelRmse{};
    std::int32_t levelCount = 0;
};

// A point moved by a 4 x 4 column-major pose.
inline std::array<double, 3> transformPoint(const std::array<double, 16>& m, const std::array<double, 3>& p)
{
    return {m[0] * p[0] + m[4] * p[1] + m[8] * p[2] + m[12], m[1] * p[0] + m[5] * p[1] + m[9] * p[2] + m[13],
            m[2] * p[0] + m[6] * p[1] + m[10] * p[2] + m[14]};
}

// The straight distance of two points.
inline double pointDistance(const std::array<double, 3>& a, const std::array<double, 3>& b)
{
    return std::sqrt((a[0] - b[0]) * (a[0] - b[0]) + (a[1] - b[1]) * (a[1] - b[1]) + (a[2] - b[2]) * (a[2] - b[2]));
}

}  // namespace zelt
