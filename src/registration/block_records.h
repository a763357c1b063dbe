#pragma once
// The records the stages of the block search hand to each other and to its driver. A scan is named by its
// index in the search's scan list; poses are 4 x 4 column-major doubles, a pair (a, b) pose maps scan b into
// scan a. -1: share not measured, -2: colour agreement not measured, 1e9: no distance found.
#include <array>
#include <functional>
#include <limits>
#include <cstdint>
#include <string>
#include <vector>

#include "cloud/cloud_pose.h"  // kIdentityPose: a Pose4 is a PoseMatrix
#include "registration/icp_cloud.h"
#include "registration/icp_step.h"
#include "registration/reg_records.h"
#include "registration/voxel_hash.h"

namespace zelt {


struct SearchScan {
    const std::vector<float>* points = nullptr;  // null: the scan takes no part
    const std::vector<std::uint8_t>* tags = nullptr;  // ignored unless one byte a point
    std::array<double, 3> station{std::numeric_limits<double>::quiet_NaN(), 0, 0};  // x NaN: no station
};

struct WallMap {
    std::int32_t n = 0;
    double cell = 0.5;
    double originX = 0, originY = 0;
    double centreX = 0, centreY = 0;
    std::vector<float> walls;  // n x n, rows along y
    std::vector<float> floor;
    std::vector<std::uint8_t> hasFloor;
    std::array<float, 180> orientations{};
    double energy = 0;
    std::int32_t wallCells = 0;
    bool hasWalls = false;
};

struct MapCandidate {
    double angle = 0;
    double score = 0;
    double wallOverlap = 0;
    std::int32_t dx = 0, dy = 0;
    Pose4 pose = kIdentityPose;
};

struct MapPair {
    std::int32_t a = 0, b = 0;
    std::vector<MapCandidate> candidates;
    double bestMapScore = -1;
    double bestWallOverlap = -1;
};

struct WallPoints {
    std::vector<float> points;
    std::vector<float> sample;
    VoxelHash index;
};

struct PairHypothesis {
    Pose4 mapPose = kIdentityPose;
    Pose4 refinedPose = kIdentityPose;
    double mapScore = 0, wallOverlap = 0;
    bool verified = false, accepted = false;
    double overlap = 0, structureOverlap = 0, rmse = 0;
    double colour = -2, structureColour = -2;
    double freeSpaceMax = -1, freeSpaceA = -1, freeSpaceB = -1, looseFreeSpaceMax = -1;
    std::string reason;
    std::array<double, 8> levelCorrFraction{}, levelTightFraction{}, levelPlaneFraction{}, levelRmse{};
    std::int32_t levelCount = 0;
};

struct HypothesisCheck {
    std::int32_t hypothesis = -1;
    RegResult result;
    Pose4 pose = kIdentityPose;
    double stationDistance = 1e9;
    std::string reason;
    bool accepted = false;
    double freeSpaceMax = -1, freeSpaceA = -1, freeSpaceB = -1, looseFreeSpaceMax = -1;
};

struct EdgeSolution {
    std::int32_t hypothesis = 0;
    Pose4 pose = kIdentityPose;
    RegResult result;
    double stationDistance = 0;
    std::int32_t support = 0;
    double freeSpaceMax = -1, freeSpaceA = -1, freeSpaceB = -1;
};

struct PairEdge {
    std::int32_t a = 0, b = 0;
    Pose4 mapPose = kIdentityPose;
    Pose4 pose = kIdentityPose;
    RegResult result;
    double mapScore = 0, wallOverlap = 0;
    std::int32_t hypothesis = 0;
    double stationDistance = 1e9;
    bool accepted = false;
    std::string reason;
    std::vector<PairHypothesis> hypotheses;
    double freeSpaceMax = -1, freeSpaceA = -1, freeSpaceB = -1;
    std::vector<EdgeSolution> solutions;
    bool confirmed = false;
    std::int32_t support = 0;
    bool createdByBlock = false;
    bool agreesWithBlock = false;
};

struct BlockStart {
    std::int32_t scan = 0;
    std::int32_t neighbour = 0;
    std::int32_t hypothesis = 0;
    std::int32_t kind = 0;  // 1 solution, 2 verified with overlap, 3 verified without, 4 never verified
    std::int32_t support = 1;
    Pose4 startPose{};
    // Made from a hypothesis the pair's free-space gate refused: the start must pass that gate itself.
    bool freeSpaceRefused = false;
    std::string referenceKey;
    bool verified = false, accepted = false;
    std::string referenceUsed;
    std::string reason;
    RegResult result;
    Pose4 refinedPose = kIdentityPose;
    double stationDistance = 1e9;
    // Free-space shares of the refined start at the member nearest to failing: the scan's points in the member's
    // free space and the member's in the scan's; -1 when not measured.
    double freeSpaceA = -1, freeSpaceB = -1;
    std::uint32_t memberCount = 0;
    double memberRmse = 0;
    double memberColour = -2;
    std::int32_t matched = 0;
    std::int32_t strongMembers = 0;
    std::int64_t reportRow = 0;
};

struct ReferenceSpec {
    double centreX = 0, centreY = 0, centreZ = 0;
    double radius = 0;
    std::vector<std::int32_t> members;
};

struct BlockReference {
    IcpCloud cloud;
    std::int64_t memberCount = 0;
};


// The scan's station, or its wall map's centre at height 0 when it has none.
std::array<double, 3> stationPosition(const SearchScan& scan, const WallMap& map);

// One line of the search's log, without a newline; called on the thread that runs the search.
using SearchLog = std::function<void(const std::string&)>;

// body(i) for i in [0, count): in order on the caller's thread with one thread or fewer, else on
// min(threads, count) threads taking indices from one shared counter. When a thread cannot be started, the
// started ones are joined and the error is rethrown.
void searchParallelFor(std::size_t count, int threads, const std::function<void(std::size_t)>& body);

}  // namespace zelt
