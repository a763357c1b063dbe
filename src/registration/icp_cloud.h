#pragma once
// The settings of the ICP core and the clouds it registers: each cloud is sampled once at every voxel size the
// level schedule needs, with normals and one VoxelHash per level, and then reused for many registrations.
#include <array>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "registration/voxel_hash.h"

namespace zelt {

struct IcpParams {
    double coarseGate = 2.0;  // first level's gate, used as at least 0.05
    double fineVoxel = 0.1;  // finest voxel, used as at least 0.01
    std::uint64_t maxPoints = 60000;  // budget of every sampled set
    std::int32_t iterations = 40;  // per level, at least 1
    bool levelled = true;  // yaw and translation only
    bool sixDofFine = false;  // with levelled: levels with gate <= sixDofGate solve six degrees with a tilt prior
    double sixDofGate = 0.3;
    double tiltPrior = 0.02;
    double maxTiltDeg = 1.0;
    double horizontalNz = 0.9;
    double horizontalShare = 0.5;
    double evalGate = 0.06;  // used as at least 0.005
    double normalAgreement = 0.5;
    std::array<double, 3> refScanner{std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::quiet_NaN(),
                                     std::numeric_limits<double>::quiet_NaN()};
    std::array<double, 3> srcScanner{std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::quiet_NaN(),
                                     std::numeric_limits<double>::quiet_NaN()};
    std::int32_t threads = 0;  // the core's loops split into this many chunks; 0 or less: 8
    double yawSearchDeg = 20.0;  // 0 or less: no search
    double yawStepDeg = 2.5;  // used as at least 0.5
    double guardDeg = 20.0;  // fails past 1.5 x max(guardDeg, 1)
    double minTightFirst = 0;
    std::array<double, 4> minPlaneLevel{0, 0, 0, 0};
    bool evalOnly = false;
    double widestGate = 0;  // above 0: levels with a wider gate (and with the first level the yaw search) are skipped
};

// A level's settings, kept apart from its hash so that a copy of them takes them whole.
struct IcpLevelSettings {
    double voxel = 0;
    double gate = 0;
    double cell = 0;
    bool fourDof = true;
    std::int32_t setIndex = 0;
};

// A level: its settings and the hash of its set's points. The hash refers to the set it was built on, so a copy
// of it would look its matches up in the original cloud's points. A new setting of a level goes in
// IcpLevelSettings, not here, so that the copies taken without hashes carry it.
struct IcpLevel : IcpLevelSettings {
    VoxelHash hash;
};

struct IcpSampleSet {
    double voxel = 0;
    std::vector<float> xyz;
    std::vector<float> normals;
    std::uint64_t horizontalCount = 0;
    std::vector<std::uint8_t> tags;
    double horizontalFraction = 0;
};

// All a prepared cloud holds but its levels: a copy of the cloud without its hashes takes this whole.
struct IcpCloudSamples {
    std::vector<IcpSampleSet> sets;
    bool oriented = false;
    std::array<double, 3> centroid{0, 0, 0};
    std::uint64_t pointCount = 0;
    bool prepared = false;
    std::string error;
};

// The samples and, apart from them, the levels with their hashes (the evaluation level too). Anything new a
// prepared cloud holds goes in IcpCloudSamples, not here, so that the copies taken without hashes carry it.
struct IcpCloud : IcpCloudSamples {
    std::vector<IcpLevel> levels;
    IcpLevel eval;
};

// The levels coarse to fine and the evaluation level (their voxel, gate, cell and fourDof only).
void icpLevelSchedule(const IcpParams& params, std::vector<IcpLevel>& levels, IcpLevel& eval);

// Where each point of a cloud merged from several scans was seen from: point i from scanners[scannerOf[i]].
struct IcpViewpoints {
    std::vector<std::array<double, 3>> scanners;
    std::vector<std::uint32_t> scannerOf;
};

// Replaces `out` with the prepared cloud; on failure `out.prepared` stays false with the reason in `out.error`.
// Tags count only with one byte a point; the scanner only when all three coordinates are numbers. A merged
// cloud has no one scanner: with `viewpoints` (one entry a point, every scanner a number) each normal faces the
// scanner its point was seen from, so that the two faces of a thin wall stay apart as they do in a single scan.
void prepareCloud(const std::vector<float>& xyz, const IcpParams& params, IcpCloud& out,
                  const std::vector<std::uint8_t>* tags = nullptr, const std::array<double, 3>* scanner = nullptr,
                  const IcpViewpoints* viewpoints = nullptr);

}  // namespace zelt
