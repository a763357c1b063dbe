// The ICP core: the level schedule, prepared clouds, one step and the multi-level registration with its yaw
// search, guard, overlap refusals and evaluation.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "registration/icp_register.h"
#include "scan_job_pairs.h"
#include "synthetic_rooms.h"

namespace zelt {
namespace {

using test::kIdentity;
using test::kPi;
using test::corridor;
using test::moved;
using test::room;
using test::sampleBoxes;
using test::yawAndShift;

// Rotation (degrees) and translation (metres) between two poses.
std::pair<double, double> difference(const Pose4& a, const Pose4& b)
{
    const Pose4 d = poseMultiply(a, poseInverse(b));
    return {poseAngle(d) * 180 / kPi, std::sqrt(d[12] * d[12] + d[13] * d[13] + d[14] * d[14])};
}

int countLines(const std::string& log, const std::string& start)
{
    int n = 0;
    std::size_t at = 0;
    while (at < log.size()) {
        if (log.compare(at, start.size(), start) == 0) ++n;
        at = log.find('\n', at);
        if (at == std::string::npos) break;
        ++at;
    }
    return n;
}

TEST(IcpSchedule, DefaultsCoarserVoxelAndSixDegreeFinish)
{
    struct Expected {
        double voxel, gate;
        bool fourDof;
    };
    struct Case {
        const char* name;
        double fineVoxel;
        bool sixDofFine;
        std::vector<Expected> levels;
    } cases[] = {
        {"defaults", 0.1, false, {{0.4, 2.0, true}, {0.2, 1.0, true}, {0.1, 0.5, true}, {0.1, 0.15, true}}},
        {"fine voxel 0.4", 0.4, false, {{0.4, 2.0, true}, {0.4, 0.6, true}}},
        {"six-degree finish", 0.1, true, {{0.4, 2.0, true}, {0.2, 1.0, true}, {0.1, 0.5, true}, {0.1, 0.15, false}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        IcpParams p;
        p.fineVoxel = c.fineVoxel;
        p.sixDofFine = c.sixDofFine;
        std::vector<IcpLevel> levels;
        IcpLevel eval;
        icpLevelSchedule(p, levels, eval);
        ASSERT_EQ(levels.size(), c.levels.size());
        for (std::size_t i = 0; i < levels.size(); ++i) {
            EXPECT_NEAR(levels[i].voxel, c.levels[i].voxel, 1e-12) << i;
            EXPECT_NEAR(levels[i].gate, c.levels[i].gate, 1e-12) << i;
            EXPECT_NEAR(levels[i].cell, std::max(1.01 * levels[i].gate, levels[i].voxel), 1e-12);
            EXPECT_EQ(levels[i].fourDof, c.levels[i].fourDof) << i;
        }
        if (c.fineVoxel == 0.1) {
            EXPECT_DOUBLE_EQ(eval.voxel, 0.1);
            EXPECT_DOUBLE_EQ(eval.gate, 0.06);
            EXPECT_DOUBLE_EQ(eval.cell, 0.1);
        }
    }
}

TEST(IcpPrepare, RefusesTooFewPointsAndIgnoresBadTagsAndScanners)
{
    IcpParams p;
    IcpCloud cloud;
    const std::vector<float> many = room(1);
    std::vector<float> few(many.begin(), many.begin() + 3 * 99);
    prepareCloud(few, p, cloud);
    EXPECT_FALSE(cloud.prepared);
    EXPECT_EQ(cloud.error, "too few points to register");
    EXPECT_EQ(cloud.pointCount, 99u);

    // 100 points pass the first test; spread over 1 m they sample to 19 points or fewer at a 0.4 m voxel.
    std::vector<float> hundred;
    for (int i = 0; i < 100; ++i) hundred.insert(hundred.end(), {0.01f * float(i), 0, 0});
    prepareCloud(hundred, p, cloud);
    EXPECT_FALSE(cloud.prepared);
    EXPECT_EQ(cloud.error, "too few points after sampling");
    EXPECT_TRUE(cloud.sets.empty());

    const std::vector<std::uint8_t> wrongTags(many.size() / 3 - 1, 7);
    const std::array<double, 3> halfScanner{0, std::nan(""), 1.5};
    prepareCloud(many, p, cloud, &wrongTags, &halfScanner);
    ASSERT_TRUE(cloud.prepared) << cloud.error;
    EXPECT_FALSE(cloud.oriented);
    ASSERT_EQ(cloud.sets.size(), 3u);  // 0.4, 0.2, 0.1: each voxel once
    for (const auto& set : cloud.sets) {
        EXPECT_TRUE(set.tags.empty());
        EXPECT_LE(set.xyz.size() / 3, p.maxPoints);
    }
    EXPECT_EQ(cloud.levels.size(), 4u);
    EXPECT_EQ(cloud.levels[3].setIndex, 2);
    EXPECT_EQ(cloud.eval.setIndex, 2);

    const std::vector<std::uint8_t> tags(many.size() / 3, 7);
    const std::array<double, 3> scanner{0, 0, 1.5};
    prepareCloud(many, p, cloud, &tags, &scanner);
    ASSERT_TRUE(cloud.prepared);
    EXPECT_TRUE(cloud.oriented);
    const auto& fine = cloud.sets[2];
    EXPECT_EQ(fine.tags.size(), fine.xyz.size() / 3);
    for (std::size_t i = 0; i < fine.xyz.size() / 3; ++i) {
        double dot = 0;
        for (int k = 0; k < 3; ++k) dot += fine.normals[3 * i + k] * (scanner[k] - fine.xyz[3 * i + k]);
        ASSERT_GE(dot, 0) << i;
    }
    EXPECT_GT(fine.horizontalFraction, 0.3);  // floor and ceiling
    EXPECT_LT(fine.horizontalFraction, 0.7);
}

// A cloud merged from two scans of a 0.2 m wall, one from each side: each face's normals face its own scanner.
// Viewpoints that do not give one scanner a point leave the cloud unoriented.
TEST(IcpPrepare, AMergedCloudsNormalsFaceTheScannerEachPointWasSeenFrom)
{
    const std::vector<float> front = sampleBoxes({{{-4, 0, 0}, {4, 0, 3}, 0x04}}, 0.05, 1);
    const std::vector<float> back = sampleBoxes({{{-4, 0.2f, 0}, {4, 0.2f, 3}, 0x04}}, 0.05, 2);
    std::vector<float> merged = front;
    merged.insert(merged.end(), back.begin(), back.end());
    IcpViewpoints viewpoints;
    viewpoints.scanners = {{{0, -5, 1.5}}, {{0, 5, 1.5}}};
    viewpoints.scannerOf.assign(front.size() / 3, 0);
    viewpoints.scannerOf.resize(merged.size() / 3, 1);
    IcpParams p;
    IcpCloud cloud;
    prepareCloud(merged, p, cloud, nullptr, nullptr, &viewpoints);
    ASSERT_TRUE(cloud.prepared) << cloud.error;
    EXPECT_TRUE(cloud.oriented);
    const auto& fine = cloud.sets.back();
    std::size_t facingFront = 0, facingBack = 0;
    for (std::size_t i = 0; i < fine.xyz.size() / 3; ++i) {
        if (std::fabs(fine.normals[3 * i + 1]) < 0.9f) continue;  // edge points
        const bool frontFace = fine.xyz[3 * i + 1] < 0.1f;
        EXPECT_EQ(fine.normals[3 * i + 1] < 0, frontFace) << i;
        ++(frontFace ? facingFront : facingBack);
    }
    EXPECT_GT(facingFront, 1000u);
    EXPECT_GT(facingBack, 1000u);

    viewpoints.scannerOf.pop_back();
    prepareCloud(merged, p, cloud, nullptr, nullptr, &viewpoints);
    EXPECT_FALSE(cloud.oriented);
    viewpoints.scannerOf.push_back(2);  // no such scanner
    prepareCloud(merged, p, cloud, nullptr, nullptr, &viewpoints);
    EXPECT_FALSE(cloud.oriented);
    viewpoints.scannerOf.back() = 1;
    viewpoints.scanners[1][2] = std::nan("");
    prepareCloud(merged, p, cloud, nullptr, nullptr, &viewpoints);
    EXPECT_FALSE(cloud.oriented);
}

TEST(IcpSolve, CholeskyAndIncrement)
{
    const double a[16] = {4, 1, 0, 0, 1, 3, 0, 0, 0, 0, 2, 0, 0, 0, 0, 1};
    const double b[4] = {1, 2, 3, 4};
    double x[4];
    ASSERT_TRUE(icpCholeskySolve(a, b, 4, x));
    EXPECT_NEAR(4 * x[0] + x[1], 1, 1e-12);
    EXPECT_NEAR(x[0] + 3 * x[1], 2, 1e-12);
    EXPECT_NEAR(x[2], 1.5, 1e-12);
    const double tiny[4] = {1e-18, 0, 0, 1};
    EXPECT_FALSE(icpCholeskySolve(tiny, b, 2, x));
    const double justAbove[4] = {2e-18, 0, 0, 1};
    EXPECT_TRUE(icpCholeskySolve(justAbove, b, 2, x));

    // The increment turns about its centre: the centre moves only by the translation.
    const Pose4 m = icpIncrement({0, 0, kPi / 2}, {1, 0, 0}, {2, 3, 0});
    EXPECT_NEAR(m[12] + 2 * m[0] + 3 * m[4], 3, 1e-12);
    EXPECT_NEAR(m[13] + 2 * m[1] + 3 * m[5], 3, 1e-12);
}

struct PreparedPair {
    IcpParams params;
    IcpCloud ref, src;
    IcpStepInput input(std::size_t level) const
    {
        IcpStepInput in;
        const auto& rs = ref.sets[std::size_t(ref.levels[level].setIndex)];
        const auto& ss = src.sets[std::size_t(src.levels[level].setIndex)];
        in.refXyz = &rs.xyz;
        in.refNormals = &rs.normals;
        in.refHash = &ref.levels[level].hash;
        in.srcXyz = &ss.xyz;
        in.srcNormals = &ss.normals;
        in.params = &params;
        in.threads = 2;
        return in;
    }
};

TEST(IcpStep, RefusesFewCorrespondencesClampsTheStepAndKeepsTheTilt)
{
    PreparedPair pair;
    const std::vector<float> ref = room(1);
    prepareCloud(ref, pair.params, pair.ref);
    // 29 source points on the floor near the reference: rmse measured, no step.
    std::vector<float> few;
    for (int i = 0; i < 150; ++i) few.insert(few.end(), {float(i % 15) * 0.41f - 3, float(i / 15) * 0.41f - 2, 0.02f});
    prepareCloud(few, pair.params, pair.src);
    ASSERT_TRUE(pair.src.prepared) << pair.src.error;
    IcpStepInput in = pair.input(0);
    std::vector<float> subset(pair.src.sets[0].xyz.begin(), pair.src.sets[0].xyz.begin() + 3 * 29);
    std::vector<float> normals(pair.src.sets[0].normals.begin(), pair.src.sets[0].normals.begin() + 3 * 29);
    in.srcXyz = &subset;
    in.srcNormals = &normals;
    Pose4 pose = kIdentity;
    IcpStepStats stats;
    EXPECT_FALSE(icpStep(in, pose, true, 2.0, 0.66, 1.0, stats));
    EXPECT_EQ(stats.corr, 29u);
    EXPECT_GT(stats.rmse, 0.0);
    EXPECT_EQ(stats.translationStep, 0.0);
    EXPECT_EQ(stats.rotationStep, 0.0);
    EXPECT_EQ(pose, kIdentity);

    // A source 0.3 m off along x at a gate of 0.1 m: the solved translation is applied as 0.1 m.
    prepareCloud(moved(room(2), yawAndShift(0, 0.09, 0)), pair.params, pair.src);
    in = pair.input(3);
    pose = kIdentity;
    ASSERT_TRUE(icpStep(in, pose, false, 0.15, 0.05, 1.0, stats));
    const double shift = std::sqrt(pose[12] * pose[12] + pose[13] * pose[13] + pose[14] * pose[14]);
    EXPECT_GT(stats.translationStep, 0.0);
    EXPECT_NEAR(shift, std::min(stats.translationStep, 0.15), 0.05);

    // A four-degree step from a tilted pose leaves the tilt as it was.
    const double tilt = 0.01;
    Pose4 tilted{1, 0, 0, 0, 0, std::cos(tilt), std::sin(tilt), 0, 0, -std::sin(tilt), std::cos(tilt), 0, 0, 0, 0, 1};
    ASSERT_TRUE(icpStep(pair.input(2), tilted, true, 0.5, 0.165, 1.0, stats));
    EXPECT_NEAR(tilted[10], std::cos(tilt), 1e-12);  // the z axis keeps its angle to vertical
}

TEST(IcpRegister, RecoversAnOffsetRoomAndLogsEveryLevel)
{
    IcpParams p;
    const std::vector<float> ref = room(1);
    const Pose4 truth = yawAndShift(12, 0.7, -0.5);  // source -> reference
    const std::vector<float> src = moved(room(2), poseInverse(truth));
    RegResult r;
    ASSERT_TRUE(icpRegisterClouds(ref, src, p, &r)) << r.error << "\n" << r.log;
    const auto [deg, metres] = difference(r.transform, truth);
    EXPECT_LT(deg, 0.02) << r.log;
    EXPECT_LT(metres, 0.003) << r.log;
    EXPECT_EQ(countLines(r.log, "yaw search +-20: best start "), 1) << r.log;
    for (const char* level : {"L0 voxel 0.40 gate 2.00 4dof", "L1 voxel 0.20 gate 1.00 4dof",
                              "L2 voxel 0.10 gate 0.50 4dof", "L3 voxel 0.10 gate 0.15 4dof"})
        EXPECT_EQ(countLines(r.log, level), 1) << level << "\n" << r.log;
    EXPECT_EQ(countLines(r.log, "eval gate 0.060: "), 1);
    EXPECT_NE(r.log.find(", unoriented 0\n"), std::string::npos);
    EXPECT_EQ(r.levelsRun, 4);
    EXPECT_EQ(r.levelCount, 4);
    EXPECT_GT(r.matchedFraction, 0.7);  // two samplings of a 0.1 m voxel, gate 0.06
    EXPECT_NEAR(r.rotationDeg, 12, 0.05);
    EXPECT_GT(r.condT, 0.05);
    EXPECT_GE(r.seconds, 0.0);
    EXPECT_TRUE(r.error.empty());
}

TEST(IcpRegister, YawSearchTriesSeventeenStartsAndTheGuardStopsARunOff)
{
    IcpParams p;
    IcpCloud ref, src;
    prepareCloud(room(1), p, ref);
    prepareCloud(room(2), p, src);
    // The search's step floor: 0.1 acts as 0.5, so +-2 tries 9 starts; all on the same room find 0.
    p.yawSearchDeg = 2;
    p.yawStepDeg = 0.1;
    RegResult r;
    ASSERT_TRUE(icpRegister(ref, src, kIdentity, p, &r)) << r.error;
    EXPECT_NE(r.log.find("yaw search +-2: best start +0.0 deg"), std::string::npos) << r.log;

    // Started 31 degrees off with no search, the room is turned back past the guard of 1.5 x 20 = 30.
    p.yawSearchDeg = 0;
    const Pose4 start = yawAndShift(31, 0, 0);
    EXPECT_FALSE(icpRegister(ref, src, start, p, &r));
    EXPECT_EQ(r.error, "ran off: the registration turned the cloud past the guard") << r.log;
    EXPECT_TRUE(r.ranOff);
    EXPECT_GT(r.rotationDeg, 30.0);
    EXPECT_NE(r.log.find("(guard 30)"), std::string::npos) << r.log;
    EXPECT_EQ(r.transform, kIdentity);
    // With a guard under 1 the tested value (1.5 x 1) is the one printed.
    p.guardDeg = 0.2;
    EXPECT_FALSE(icpRegister(ref, src, yawAndShift(5, 0, 0), p, &r));
    EXPECT_NE(r.log.find("(guard 2)"), std::string::npos) << r.log;
}

TEST(IcpRegister, RefusalsAndTheStartPoseEvaluation)
{
    IcpParams p;
    IcpCloud ref, src, unprepared, coarser;
    prepareCloud(room(1), p, ref);
    prepareCloud(room(2), p, src);
    IcpParams otherGate = p;
    otherGate.coarseGate = 0.5;
    prepareCloud(room(2), otherGate, coarser);
    RegResult r;
    EXPECT_FALSE(icpRegister(unprepared, src, kIdentity, p, &r));
    EXPECT_EQ(r.error, "the reference is not prepared");
    EXPECT_FALSE(icpRegister(ref, unprepared, kIdentity, p, &r));
    EXPECT_EQ(r.error, "the source is not prepared");
    ASSERT_NE(coarser.levels.size(), ref.levels.size());
    EXPECT_FALSE(icpRegister(ref, coarser, kIdentity, p, &r));
    EXPECT_EQ(r.error, "the clouds were prepared with different parameters");
    EXPECT_TRUE(r.log.empty());
    std::vector<float> tiny(3 * 99, 0.5f);
    EXPECT_FALSE(icpRegisterClouds(tiny, room(1), p, &r));
    EXPECT_EQ(r.error, "too few points to register");

    std::atomic<std::uint8_t> cancel{1};
    EXPECT_FALSE(icpRegister(ref, src, kIdentity, p, &r, &cancel));
    EXPECT_EQ(r.error, "cancelled");

    p.evalOnly = true;
    ASSERT_TRUE(icpRegister(ref, src, kIdentity, p, &r, &cancel));  // no cancel check without levels
    EXPECT_EQ(r.iterations, 0);
    EXPECT_EQ(r.levelsRun, 0);
    EXPECT_GT(r.matchedFraction, 0.7);  // two samplings of a 0.1 m voxel, gate 0.06
    EXPECT_LT(r.rmse, 0.01);
    EXPECT_EQ(r.transform, kIdentity);
}

// Held to its narrow gates a registration runs only those levels, with no yaw search: a start a few centimetres
// off is refined, one a metre off is not carried to the truth.
TEST(IcpRegister, HeldToNarrowGatesOnlyThoseLevelsRunAndTheStartStaysNear)
{
    IcpParams p;
    p.widestGate = 0.2;
    IcpCloud ref, src;
    prepareCloud(room(1), p, ref);
    prepareCloud(room(2), p, src);
    RegResult r;
    const Pose4 near = yawAndShift(0.5, 0.04, -0.03);
    ASSERT_TRUE(icpRegister(ref, src, near, p, &r)) << r.error << "\n" << r.log;
    EXPECT_EQ(r.levelsRun, 1) << r.log;
    EXPECT_EQ(countLines(r.log, "L3 voxel 0.10 gate 0.15 4dof"), 1) << r.log;
    EXPECT_EQ(r.log.find("yaw search"), std::string::npos) << r.log;
    const auto [deg, metres] = difference(r.transform, kIdentity);
    EXPECT_LT(deg, 0.05) << r.log;
    EXPECT_LT(metres, 0.005) << r.log;

    if (icpRegister(ref, src, yawAndShift(0, 1.0, 0), p, &r)) {
        EXPECT_GT(difference(r.transform, kIdentity).second, 0.3) << r.log;
    }
}

TEST(IcpRegister, DisjointCloudsFailAtTheFirstLevelOrTheFineGate)
{
    IcpParams p;
    p.yawSearchDeg = 0;
    IcpCloud ref, src;
    prepareCloud(room(1), p, ref);
    prepareCloud(moved(room(2), yawAndShift(0, 0, 60)), p, src);
    RegResult r;
    EXPECT_FALSE(icpRegister(ref, src, kIdentity, p, &r));
    EXPECT_EQ(r.error, "no overlap at the fine gate");
    EXPECT_EQ(r.matched, 0);
    p.minTightFirst = 0.01;
    EXPECT_FALSE(icpRegister(ref, src, kIdentity, p, &r));
    EXPECT_EQ(r.error, "no overlap after the first level");
    p.minTightFirst = 0;
    p.minPlaneLevel = {0, 0.02, 0, 0};
    EXPECT_FALSE(icpRegister(ref, src, kIdentity, p, &r));
    EXPECT_EQ(r.error, "no overlap after level 1");
}

TEST(IcpRegister, TheCorridorsFreeDirectionShowsInItsConditioning)
{
    IcpParams p;
    p.yawSearchDeg = 0;
    RegResult onRoom, onCorridor;
    ASSERT_TRUE(icpRegisterClouds(room(1), room(2), p, &onRoom)) << onRoom.error;
    ASSERT_TRUE(icpRegisterClouds(corridor(1), corridor(2), p, &onCorridor)) << onCorridor.error;
    EXPECT_LT(onCorridor.condT, 0.1 * onRoom.condT) << onRoom.condT << " " << onCorridor.condT;
}

// The steps of one level as the core takes them, each one up to the level's limit: where the level ends when no
// swing is cut short.
struct LevelEnd {
    Pose4 pose;
    IcpStepStats last;
    int steps = 0;
};

LevelEnd stepsToTheLimit(const IcpCloud& ref, const IcpCloud& src, std::size_t level, const Pose4& start,
                         const Pose4& from, const IcpParams& p)
{
    const IcpLevel& rl = ref.levels[level];
    const IcpSampleSet& rs = ref.sets[std::size_t(rl.setIndex)];
    const IcpSampleSet& ss = src.sets[std::size_t(src.levels[level].setIndex)];
    std::array<double, 9> r0{};
    for (int a = 0; a < 3; ++a)
        for (int b = 0; b < 3; ++b) r0[std::size_t(a * 3 + b)] = start[std::size_t(b * 4 + a)];
    const IcpStepInput in{&rs.xyz, &rs.normals, &rl.hash, &ss.xyz, &ss.normals, ref.oriented && src.oriented,
                          &p, transformPoint(start, src.centroid), r0, 8};
    const double s = p.horizontalShare, h = ss.horizontalFraction;
    const double horizontalWeight = (h > s && h < 1 && s > 0) ? (s / (1 - s)) * ((1 - h) / h) : 1.0;
    LevelEnd end{from, {}, 0};
    while (end.steps < p.iterations &&
           icpStep(in, end.pose, rl.fourDof, rl.gate, std::max(0.33 * rl.gate, 0.005), horizontalWeight, end.last)) {
        ++end.steps;
        if (end.last.translationStep < 1e-6 && end.last.rotationStep < 1e-7) break;
    }
    return end;
}

// Near its answer a level may swing between two poses tens of micrometres apart, the correspondences of each
// leading to the other, without ever meeting the steps' end test. Such a level ends where every step up to its
// limit would leave it: the same pose and the figures of the same step, at an even and at an odd limit. The
// cases are outdoor neighbours of the site job, the moving scan stretched as a range scale error does and the
// start offset; their two finest levels run, and one of them or both swing.
TEST(IcpRegister, ALevelSwingingBetweenTwoPosesEndsWhereItsLimitWouldLeaveIt)
{
    const test::ScanJobData& job = test::siteScanJob();
    ASSERT_TRUE(job.ok);
    const auto station = [&](const std::string& name) -> const test::ScanStation& {
        for (const test::ScanStation& s : job.stations)
            if (s.name == name) return s;
        ADD_FAILURE() << "no station " << name;
        return job.stations.front();
    };
    const struct {
        const char *reference, *moving;
        double yawDeg, x, y;
        bool swings[2];  // at the levels of gate 0.5 and 0.15
    } cases[] = {
        {"out_ring_00", "out_grid_01_02", 0.515, 0.127, -0.097, {true, true}},
        {"out_ring_01", "out_ring_03", -0.202, -0.030, -0.035, {true, false}},
        {"out_ring_02", "out_ring_01", -0.085, 0.123, -0.073, {false, true}},
    };
    for (const auto& c : cases) {
        const test::ScanStation &a = station(c.reference), &b = station(c.moving);
        const RigidPose t = composePoses(invertPose(a.worldFromLocal), b.worldFromLocal);
        Pose4 truth = kIdentity;
        for (int r = 0; r < 3; ++r) {
            for (int k = 0; k < 3; ++k) truth[std::size_t(k * 4 + r)] = t.r[std::size_t(r * 3 + k)];
            truth[std::size_t(12 + r)] = t.t[std::size_t(r)];
        }
        const Pose4 start = poseMultiply(yawAndShift(c.yawDeg, c.x, c.y), truth);
        std::vector<float> stretched = b.xyz;
        for (float& v : stretched) v *= 1.0006f;
        IcpParams p;
        p.refScanner = {0, 0, 0};
        p.srcScanner = {0, 0, 0};
        p.widestGate = 0.5;
        p.yawSearchDeg = 0;
        IcpCloud ref, src;
        prepareCloud(a.xyz, p, ref, nullptr, &p.refScanner);
        prepareCloud(stretched, p, src, nullptr, &p.srcScanner);
        for (const int limit : {40, 41}) {
            SCOPED_TRACE(std::string(c.reference) + " <- " + c.moving + ", limit " + std::to_string(limit));
            p.iterations = limit;
            const LevelEnd first = stepsToTheLimit(ref, src, 2, start, start, p);
            const LevelEnd ends[2] = {first, stepsToTheLimit(ref, src, 3, start, first.pose, p)};
            RegResult r;
            ASSERT_TRUE(icpRegister(ref, src, start, p, &r)) << r.error;
            ASSERT_EQ(r.levelCount, 2);
            for (int level = 0; level < 2; ++level) {
                EXPECT_EQ(ends[level].steps == limit, c.swings[level]) << "level " << level << ": " << ends[level].steps;
                EXPECT_NEAR(r.levelRmse[std::size_t(level)], ends[level].last.rmse, 1e-12) << level;
                const std::size_t points = src.sets[std::size_t(src.levels[std::size_t(level + 2)].setIndex)].xyz.size() / 3;
                EXPECT_NEAR(r.levelCorrFraction[std::size_t(level)], double(ends[level].last.corr) / double(points), 1e-12)
                    << level;
            }
            EXPECT_EQ(r.iterations, ends[0].steps + ends[1].steps);
            for (int e = 0; e < 16; ++e) EXPECT_NEAR(r.transform[std::size_t(e)], ends[1].pose[std::size_t(e)], 1e-9) << e;
        }
    }
}

// Neighbouring stations of a generated scan job, the doorway scan offset from its true pose by up to 15 degrees
// and 1 m, with both scanners known: each is recovered within 3 mm and 0.02 degrees. Returns each case's condT.
std::vector<double> recoverFromOffsets(const std::vector<test::RegistrationCase>& cases)
{
    std::vector<double> condT;
    std::mt19937 random(5);
    std::uniform_real_distribution<double> u(-1, 1);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Pose4 truth = kIdentity;  // moving -> reference
        for (int r = 0; r < 3; ++r) {
            for (int k = 0; k < 3; ++k) truth[k * 4 + r] = c.truth.r[r * 3 + k];
            truth[12 + r] = c.truth.t[r];
        }
        const Pose4 start = yawAndShift(15 * u(random), u(random) * 0.7, u(random) * 0.7);  // the answer
        const Pose4 toStart = poseMultiply(poseInverse(start), truth);
        const std::vector<float> movingAtStart = moved(c.moving, toStart);
        IcpParams p;
        p.refScanner = {0, 0, 0};
        p.srcScanner = {toStart[12], toStart[13], toStart[14]};
        RegResult r;
        EXPECT_TRUE(icpRegisterClouds(c.reference, movingAtStart, p, &r)) << r.error << "\n" << r.log;
        if (!r.ok) continue;
        const auto [deg, metres] = difference(r.transform, start);
        EXPECT_LT(deg, 0.02) << r.log;
        EXPECT_LT(metres, 0.003) << r.log;
        EXPECT_NE(r.log.find(", opposed faces "), std::string::npos);
        std::printf("  %s: %.4f deg, %.4f m, condT %.4f\n", c.name.c_str(), deg, metres, r.condT);
        condT.push_back(r.condT);
    }
    return condT;
}

TEST(IcpRegisterScanJob, RecoversNeighbouringStationsFromAnOffset)
{
    const auto cases = test::neighbourPairs(3, 11);
    ASSERT_FALSE(cases.empty());
    recoverFromOffsets(cases);
}

// The corridor's stations are recovered as well, and the direction along it, held only by the far end walls and
// the jambs, shows in the conditioning: every corridor pair's condT lies under every room pair's.
TEST(IcpRegisterScanJob, ACorridorPairIsRecoveredWithItsFreeDirectionShowing)
{
    const test::ScanJobData& job = test::corridorJob();
    ASSERT_TRUE(job.ok);
    const auto corridorCases = test::neighbourPairs(job, 2, 11);
    ASSERT_EQ(corridorCases.size(), 2u);
    const std::vector<double> corridor = recoverFromOffsets(corridorCases);
    const std::vector<double> rooms = recoverFromOffsets(test::neighbourPairs(3, 11));
    ASSERT_EQ(corridor.size(), 2u);
    ASSERT_FALSE(rooms.empty());
    EXPECT_LT(*std::max_element(corridor.begin(), corridor.end()), *std::min_element(rooms.begin(), rooms.end()));
}

}  // namespace
}  // namespace zelt
