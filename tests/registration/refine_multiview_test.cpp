#include "registration/refine_multiview.h"

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <thread>

#include "multiview_bundle.h"
#include "open3d_side.h"
#include "registration/reg_threads.h"
#include "synthetic_rooms.h"

namespace zelt {
namespace {

MwCloud roomCloud(const std::vector<float>& xyz, double voxel)
{
    MwCloud c;
    voxelSample(xyz, voxel, 1'000'000, c.points);
    c.hash.build(c.points, voxel);
    estimateNormals(c.points, c.hash, 2.5 * voxel, c.normals);
    return c;
}

std::array<double, 16> asArray(const Pose4& p)
{
    std::array<double, 16> a{};
    std::copy(p.begin(), p.end(), a.begin());
    return a;
}

TEST(RefineMultiview, RefusesWithoutTwoCloudsOrAFreeCloudWithANeighbour)
{
    const MwCloud room = roomCloud(test::room(1), 0.1);
    struct Case {
        const char* name;
        std::vector<MwCloud> clouds;
        const char* error;
    };
    std::vector<Case> cases;
    cases.push_back({"one cloud", {room}, "fewer than two clouds"});
    cases.push_back({"all fixed", {room, room}, "no free cloud with a neighbour"});
    cases.back().clouds[0].fixed = cases.back().clouds[1].fixed = true;
    cases.back().clouds[0].neighbours = {1};
    cases.back().clouds[1].neighbours = {0};
    cases.push_back({"free cloud alone", {room, room}, "no free cloud with a neighbour"});
    cases.back().clouds[0].fixed = true;
    cases.back().clouds[0].neighbours = {1};
    for (Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (MwCloud& cloud : c.clouds) cloud.pose = asArray(test::yawAndShift(3, 0.1, 0));
        MwReport report;
        EXPECT_FALSE(refineMultiview(c.clouds, MwParams{}, nullptr, nullptr, &report));
        EXPECT_EQ(report.error, c.error);
        for (const MwCloud& cloud : c.clouds) EXPECT_EQ(cloud.pose, asArray(test::yawAndShift(3, 0.1, 0)));
    }
}

TEST(RefineMultiview, FitsARoomOntoItsFixedTwinAndStopsOnASmallStep)
{
    std::vector<MwCloud> clouds{roomCloud(test::room(1), 0.1),
                                roomCloud(test::moved(test::room(2), test::yawAndShift(1, 0.06, -0.04)), 0.1)};
    clouds[0].fixed = true;
    clouds[0].neighbours = {1};
    clouds[1].neighbours = {0, 1, 7, -1};  // itself and out of range are passed over
    MwParams params;
    params.gate = 0.2;
    params.huber = params.gate / 4;
    params.rounds = 60;
    std::atomic<float> progress{0};
    MwReport report;
    ASSERT_TRUE(refineMultiview(clouds, params, nullptr, &progress, &report)) << report.error;
    const Pose4 expected = poseInverse(test::yawAndShift(1, 0.06, -0.04));
    for (int i = 0; i < 16; ++i) EXPECT_NEAR(clouds[1].pose[std::size_t(i)], expected[std::size_t(i)], 1e-3) << i;
    EXPECT_LT(report.roundsRun, 60);  // ended on the small step
    EXPECT_FLOAT_EQ(progress.load(), float(report.roundsRun) / 60);
    EXPECT_LT(report.rmseAfter, 0.006);  // corner points carry blended normals
    EXPECT_GT(report.rmseBefore, 5 * report.rmseAfter);
    EXPECT_GT(report.pairsAfter, report.pairsBefore);
    ASSERT_EQ(report.cloudPairs.size(), 2u);
    EXPECT_GT(report.cloudPairs[0], 1000u);  // a fixed cloud with neighbours is measured too
    EXPECT_GT(report.cloudPairs[1], 1000u);
    EXPECT_EQ(clouds[0].pose, asArray(test::kIdentity));
}

TEST(RefineMultiview, LevelledKeepsEveryTiltExactly)
{
    // The moving cloud's correction starts with half a degree of tilt: levelled, only yaw and the shift change,
    // so the bottom row of the pose (how every point's height depends on its coordinates) stays bit for bit.
    Pose4 tilt = test::kIdentity;
    const double a = 0.5 * test::kPi / 180;
    tilt[5] = std::cos(a), tilt[6] = std::sin(a), tilt[9] = -std::sin(a), tilt[10] = std::cos(a);
    std::vector<MwCloud> clouds{roomCloud(test::room(1), 0.1),
                                roomCloud(test::moved(test::room(2), test::yawAndShift(1, 0.05, 0)), 0.1)};
    clouds[0].fixed = true;
    clouds[1].neighbours = {0};
    clouds[1].pose = asArray(tilt);
    MwParams params;
    params.levelled = true;
    params.gate = 0.2;
    params.huber = 0.05;
    MwReport report;
    ASSERT_TRUE(refineMultiview(clouds, params, nullptr, nullptr, &report)) << report.error;
    EXPECT_GT(report.roundsRun, 1);
    const auto& p = clouds[1].pose;
    for (int c = 0; c < 3; ++c) EXPECT_EQ(p[std::size_t(4 * c + 2)], tilt[std::size_t(4 * c + 2)]) << c;
    // The yaw and shift were found although the tilt is not undone.
    EXPECT_NEAR(std::atan2(p[1], p[0]) * 180 / test::kPi, -1, 0.1);
    EXPECT_NEAR(p[12], -0.05, 0.01);
}

TEST(RefineMultiview, ARoundWithTooFewCorrespondencesEndsTheRounds)
{
    // The moving cloud shares 20 points with the fixed one: fewer than 30 correspondences, no move, no more rounds.
    std::vector<MwCloud> clouds(2);
    for (int i = 0; i < 200; ++i) clouds[0].points.insert(clouds[0].points.end(), {float(i % 20) * 0.05f, float(i / 20) * 0.05f, 0});
    for (int i = 0; i < 20; ++i) clouds[1].points.insert(clouds[1].points.end(), {float(i) * 0.05f, 0, 0.01f});
    for (int i = 0; i < 40; ++i) clouds[1].points.insert(clouds[1].points.end(), {50.0f + i, 0, 0});
    for (MwCloud& c : clouds) {
        c.hash.build(c.points, 0.1);
        c.normals.assign(c.points.size(), 0);
        for (std::size_t i = 2; i < c.normals.size(); i += 3) c.normals[i] = 1;
    }
    clouds[0].fixed = true;
    clouds[1].neighbours = {0};
    MwParams params;
    params.rounds = 0;  // behaves as 1
    params.gate = 0.1;
    MwReport report;
    std::atomic<float> progress{0};
    ASSERT_TRUE(refineMultiview(clouds, params, nullptr, &progress, &report)) << report.error;
    EXPECT_EQ(report.roundsRun, 1);
    EXPECT_EQ(progress.load(), 1.0f);
    EXPECT_EQ(clouds[1].pose, asArray(test::kIdentity));
    EXPECT_EQ(report.pairsBefore, 20u);
    EXPECT_EQ(report.pairsAfter, 20u);
    EXPECT_EQ(report.cloudPairs, (std::vector<std::uint64_t>{0, 20}));
    EXPECT_NEAR(report.rmseAfter, 0.01, 1e-6);
    params.rounds = 50;
    ASSERT_TRUE(refineMultiview(clouds, params, nullptr, nullptr, &report));
    EXPECT_EQ(report.roundsRun, 1);
}

TEST(RefineMultiview, NormalTestRejectsCrossingSurfacesUnlessSwitchedOff)
{
    // A floor against a wall standing on it: the nearest points lie within the gate but the normals cross.
    std::vector<MwCloud> clouds(2);
    for (int i = 0; i < 400; ++i) {
        clouds[0].points.insert(clouds[0].points.end(), {float(i % 20) * 0.02f, float(i / 20) * 0.02f, 0});
        clouds[1].points.insert(clouds[1].points.end(), {float(i % 20) * 0.02f, 0.01f, 0.005f + float(i / 20) * 0.02f});
    }
    for (int k = 0; k < 2; ++k) {
        clouds[std::size_t(k)].hash.build(clouds[std::size_t(k)].points, 0.05);
        clouds[std::size_t(k)].normals.assign(clouds[std::size_t(k)].points.size(), 0);
        for (std::size_t i = 0; i < clouds[std::size_t(k)].normals.size(); i += 3)
            clouds[std::size_t(k)].normals[i + (k == 0 ? 2 : 1)] = 1;
    }
    clouds[0].fixed = true;
    clouds[1].neighbours = {0};
    MwParams params;
    params.gate = 0.05;
    params.rounds = 1;
    MwReport report;
    ASSERT_TRUE(refineMultiview(clouds, params, nullptr, nullptr, &report));
    EXPECT_EQ(report.pairsBefore, 0u);
    params.minNormalDot = -1;
    clouds[1].pose = asArray(test::kIdentity);
    ASSERT_TRUE(refineMultiview(clouds, params, nullptr, nullptr, &report));
    EXPECT_GT(report.pairsBefore, 20u);
}

TEST(RefineMultiview, PartnersListingEachOtherSeeTheFirstOnesNewPose)
{
    // Two free clouds fitted to a fixed room and to each other: the second is fitted in the same round against the
    // first's corrected pose, so one round brings both most of the way.
    std::vector<MwCloud> clouds{roomCloud(test::room(1), 0.1),
                                roomCloud(test::moved(test::room(2), test::yawAndShift(0, 0.04, 0)), 0.1),
                                roomCloud(test::moved(test::room(3), test::yawAndShift(0, 0.04, 0)), 0.1)};
    clouds[0].fixed = true;
    clouds[1].neighbours = {0};
    clouds[2].neighbours = {1};  // sees the room only through cloud 1
    MwParams params;
    params.gate = 0.2;
    params.huber = 0.05;
    params.rounds = 1;
    MwReport report;
    ASSERT_TRUE(refineMultiview(clouds, params, nullptr, nullptr, &report));
    // After one round cloud 2 is as close to the truth as cloud 1 is, not 4 cm off still.
    EXPECT_NEAR(clouds[2].pose[12], -0.04, 0.01);
    EXPECT_NEAR(clouds[2].pose[12], clouds[1].pose[12], 0.005);
}

TEST(RefineMultiview, CancelBeforeARoundLeavesThePosesAndSaysSo)
{
    std::vector<MwCloud> clouds{roomCloud(test::room(1), 0.1),
                                roomCloud(test::moved(test::room(2), test::yawAndShift(1, 0.05, 0)), 0.1)};
    clouds[0].fixed = true;
    clouds[1].neighbours = {0};
    const std::atomic<std::uint8_t> cancel{1};
    MwReport report;
    EXPECT_FALSE(refineMultiview(clouds, MwParams{}, &cancel, nullptr, &report));
    EXPECT_EQ(report.error, "cancelled");
    EXPECT_EQ(report.roundsRun, 0);
    EXPECT_GT(report.pairsBefore, 0u);
    EXPECT_EQ(clouds[1].pose, asArray(test::kIdentity));
}

TEST(RefineMultiview, CancelRaisedMidRunFromAnotherThreadStopsTheRounds)
{
    std::vector<MwCloud> clouds{roomCloud(test::room(1), 0.05),
                                roomCloud(test::moved(test::room(2), test::yawAndShift(1, 0.05, 0)), 0.05)};
    clouds[0].fixed = true;
    clouds[1].neighbours = {0};
    MwParams params;
    params.rounds = 200;
    params.stopStep = 0;  // never converges: only the cancel ends it early
    std::atomic<std::uint8_t> cancel{0};
    std::atomic<float> progress{0};
    MwReport report;
    bool ok = true;
    std::thread worker([&] { ok = refineMultiview(clouds, params, &cancel, &progress, &report); });
    while (progress.load() == 0) std::this_thread::yield();
    cancel.store(1);
    worker.join();
    EXPECT_FALSE(ok);
    EXPECT_EQ(report.error, "cancelled");
    EXPECT_GE(report.roundsRun, 1);
    EXPECT_LT(report.roundsRun, 200);
}

// Six scans of the generated house (a room, then doorways and the rooms beyond them), every scan but the first
// moved by 5 cm / 0.2 degrees about its scanner. Started at the truth, the rounds drift up to 0.06 degrees /
// 7.4 mm away (9 mm after 200 rounds). Two things put the optimum off the truth: the normals of points within
// 2.5 voxels of an edge blend the two faces (a job without any noise still drifts 0.045 degrees / 5.6 mm; keeping
// only the points of flat neighbourhoods, 0.01 degrees / 0.6 mm), and the scans' own noise (3 mm + 0.2 mm a metre
// in range, 0.01 degrees in angle, stray points: without any one of them, still 5-8 mm on the flat points only).
// From the moved start the clouds, each fitted in turn to neighbours that are off too, come back only slowly in
// the mode where they turn together against the fixed scan: after 50 rounds about 0.13 degrees / 2 cm remain, at
// an RMS 10 % above the settled one (noise-free flat points alike: 0.18 degrees after 50 rounds, 0.05 after 200).
TEST(RefineMultiview, SixScanHouseBundleReturnsToTheTruth)
{
    ASSERT_TRUE(test::rigidScanJob().ok);
    pinHardwareThreads(4);
    MwParams params;
    params.gate = 0.15;
    params.huber = params.gate / 4;
    params.rounds = 50;
    MwReport fromTruth, report;
    test::MultiviewBundle settled = test::houseBundle(test::connectedStations(6), 0, 0, 0.08, 100000, 21);
    ASSERT_TRUE(refineMultiview(settled.clouds, params, nullptr, nullptr, &fromTruth)) << fromTruth.error;
    test::MultiviewBundle bundle = test::houseBundle(test::connectedStations(6), 0.2, 0.05, 0.08, 100000, 21);
    ASSERT_EQ(bundle.clouds.size(), 6u);
    const auto start = std::chrono::steady_clock::now();
    ASSERT_TRUE(refineMultiview(bundle.clouds, params, nullptr, nullptr, &report)) << report.error;
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    pinHardwareThreads(-1);
    for (std::size_t k = 0; k < bundle.clouds.size(); ++k) {
        const auto [settledDegrees, settledMetres] = test::bundleError(settled, k);
        EXPECT_LT(settledDegrees, 0.1) << k;
        EXPECT_LT(settledMetres, 0.015) << k;
        const auto [degrees, metres] = test::bundleError(bundle, k);
        EXPECT_LT(degrees, 0.2) << k << " pairs " << report.cloudPairs[k];
        EXPECT_LT(metres, 0.03) << k << " pairs " << report.cloudPairs[k];
        std::printf("scan %zu: from the truth %.3f deg %.4f m, from the moved start %.3f deg %.4f m\n", k,
                    settledDegrees, settledMetres, degrees, metres);
    }
    EXPECT_LT(report.rmseAfter, 1.2 * fromTruth.rmseAfter);
    EXPECT_GT(report.rmseBefore, 3 * report.rmseAfter);
    std::printf("bundle: %d rounds, rmse %.4f -> %.4f m (from the truth %.4f), pairs %llu -> %llu\n", report.roundsRun,
                report.rmseBefore, report.rmseAfter, fromTruth.rmseAfter, (unsigned long long)report.pairsBefore,
                (unsigned long long)report.pairsAfter);

    // The peer: Open3D's multiway recipe (pairwise point-to-plane ICP, then a pose graph) on the same thinned
    // clouds from the same moved start.
    if (!test::haveOpen3d()) {
        std::printf("Open3D side by side skipped: python3-open3d and numpy are needed\n");
        return;
    }
    test::TempDir dir;
    std::string files;
    for (std::size_t k = 0; k < bundle.clouds.size(); ++k) {
        const auto path = dir.path() / ("cloud" + std::to_string(k) + ".f32");
        test::writeFloats(path, bundle.clouds[k].points);
        files += " " + path.string();
    }
    const auto out = dir.path() / "poses.f64";
    const auto lines = test::runOpen3d("multiway " + out.string() + " 0.08 0.15" + files);
    ASSERT_FALSE(lines.empty());
    std::ifstream file(out, std::ios::binary);
    std::vector<double> poses(16 * bundle.clouds.size());
    file.read(reinterpret_cast<char*>(poses.data()), std::streamsize(poses.size() * sizeof(double)));
    ASSERT_TRUE(file.good());
    test::MultiviewBundle theirs = bundle;
    double ourWorst = 0, theirWorst = 0;
    for (std::size_t k = 0; k < bundle.clouds.size(); ++k) {
        Eigen::Matrix4d m;
        for (int r = 0; r < 4; ++r)
            for (int c = 0; c < 4; ++c) m(r, c) = poses[16 * k + std::size_t(4 * r + c)];
        Eigen::Map<Eigen::Matrix4d>(theirs.clouds[k].pose.data()) = m;
        const auto [degrees, metres] = test::bundleError(theirs, k);
        std::printf("scan %zu: Open3D %.3f deg %.4f m\n", k, degrees, metres);
        ourWorst = std::max(ourWorst, test::bundleError(bundle, k).second);
        theirWorst = std::max(theirWorst, metres);
    }
    std::printf("Open3D multiway: %s, worst shift %.4f m (ours %.4f m, %.2f s on 4 threads)\n", lines.back().c_str(),
                theirWorst, ourWorst, seconds);
    EXPECT_LE(ourWorst, theirWorst + 0.005);
}

}  // namespace
}  // namespace zelt
