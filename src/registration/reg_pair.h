#pragma once
// One registered pair of clouds of a registration job and the list every workflow shares (at most one entry per
// unordered pair of cloud ids), the confidence shown for a pair, and the pose arithmetic the workflows do on
// pairs. Clouds are named by their 64-bit cloud id; 0 means none.
#include <array>
#include <cstdint>
#include <cstring>
#include <string>
#include <unordered_map>
#include <vector>

#include "cloud/cloud_pose.h"
#include "registration/reg_records.h"

namespace zelt {

enum PairStatus : std::int32_t { kPairQueued = 0, kPairRunning = 1, kPairPose = 2, kPairFailed = 3 };
inline constexpr double kLandNotMeasured = 1e9;

struct RegPair {
    std::uint64_t A = 0;  // the reference: the relative poses are in A's frame
    std::uint64_t B = 0;
    double overlap = 0;
    std::int32_t status = kPairQueued;
    PairResult result;
    PoseMatrix poseA = kIdentityPose;  // A's pose when the registration started
    PoseMatrix poseB = kIdentityPose;
    PoseMatrix relPose = kIdentityPose;  // inverse(poseA) x T x poseB: B's frame in A's
    std::int32_t useOverride = -1;  // -1 the thresholds decide, 0 refused by hand, 1 accepted by hand
    double residual_m = 0;
    double residual_deg = 0;
    double move_m = 0;
    double rot_orig_deg = 0;
    double land_m = kLandNotMeasured;
    PoseMatrix foundPose = kIdentityPose;  // inverse(pose of A) x pose of B when the pair was found
    double station_dist_m = 0;
    bool graph_dropped = false;
    bool used = false;
    // While the scans' range stretch is taken out of the pair: its own fit, the relPose that took it out and the
    // move of B it took (the shift at B's scanner and the turn, in the scene). A new fit writes relPose anew, which
    // ends it.
    bool stretchTaken = false;
    PoseMatrix stretchFitted = kIdentityPose, stretchCorrected = kIdentityPose;
    std::array<double, 6> stretchMove{};
    // How far the pair's own fit moves B per unit of its range scale once fitted again for it (the shift at B's
    // scanner and the turn, in A's frame), and the fit it was fitted again from: it holds while that fit stands.
    bool stretchPerScaleFitted = false;
    PoseMatrix stretchPerScaleFit = kIdentityPose;
    std::array<double, 6> stretchPerScale{};
    // The fit the finer fit left the pair at its narrow gate (a pair with an outdoor scan): while it stands, the
    // pair's range stretch is read at that gate.
    bool narrowGateFitted = false;
    PoseMatrix narrowGateFit = kIdentityPose;
};

// The result's measures under the names the workflows read them by.
inline bool resultHasStruct(const PairResult& r) { return r.engineStats; }
inline std::int32_t resultStructurePoints(const PairResult& r) { return r.matchedStructure; }
inline double resultColourAgreement(const PairResult& r) { return r.tagCorrelation; }  // <= -1.5: not measured
inline double resultFreeSpaceB(const PairResult& r) { return r.violationInReference; }  // B's points in A's free space
inline double resultFreeSpaceA(const PairResult& r) { return r.violationInMoving; }

// Per-cloud maps hash the 8 bytes of the id with FNV-1a.
struct CloudIdHash {
    std::size_t operator()(std::uint64_t id) const
    {
        std::uint64_t h = 0xcbf29ce484222325ull;
        unsigned char bytes[8];
        std::memcpy(bytes, &id, 8);
        for (unsigned char b : bytes) h = (h ^ b) * 0x100000001b3ull;
        return std::size_t(h);
    }
};
template <class T>
using CloudMap = std::unordered_map<std::uint64_t, T, CloudIdHash>;

// The confidence of a pair in 0..1: the geometric mean of its overlap and RMSE factors and, when measured, its
// structure overlap and colour factors. False (no confidence) when both overlap and rmse are 0 or less.
bool pairConfidence(double overlap, double rmse, bool hasStruct, double fitStruct, double colour, double& confidence);

// The index of the pair of these two clouds in either order, -1 when the list has none.
int findPairIndex(const std::vector<RegPair>& pairs, std::uint64_t a, std::uint64_t b);

// Whether relPose is still the one that took the range stretch out of the pair's fit.
bool pairStretchInForce(const RegPair& p);
// B's frame in A's as the pair's own fit put it, before any range stretch was taken out.
const PoseMatrix& pairFittedRelPose(const RegPair& p);
// Takes `undo` (a scene move of B's, with A where `poseA` places it) out of the pair's own fit; `move` is what it
// undoes, kept beside it.
void takeStretchOutOfPair(RegPair& p, const PoseMatrix& poseA, const PoseMatrix& undo, const std::array<double, 6>& move);

// The result's rigid transform (B's points onto A's) as a 4x4 pose.
PoseMatrix resultTransform(const PairResult& r);
// The rotation angle of inverse(m1) x m2 in degrees.
double poseAngleBetweenDeg(const PoseMatrix& m1, const PoseMatrix& m2);

}  // namespace zelt
