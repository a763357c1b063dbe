// The global search in an App without a window, on every station of the generated house, each written in its
// scanner's own frame (nothing placed) and opened as the scan window's Load all opens the folder its generator
// writes, with the growing block on: the house's rooms are alike, so a room swapped for another fits its walls
// about as well as the truth; every pose the search hands to the pair list must be the true one, and once the
// passes have run every cloud sits within 2 cm / 0.2 degrees of its truth.
#include "app/app_fixture.h"
#include "app/registration/global_run.h"
#include "app/registration/part.h"
#include "app/registration/load_all.h"
#include "app/registration/report_rows.h"
#include "synth/scanjob.h"

#include <gtest/gtest.h>

#include <Eigen/Dense>
#include <chrono>
#include <cmath>
#include <thread>

namespace zelt {
namespace {

namespace fs = std::filesystem;

Eigen::Matrix4d matrixOf(const std::array<double, 16>& m)
{
    Eigen::Matrix4d out;
    for (int c = 0; c < 4; ++c)
        for (int r = 0; r < 4; ++r) out(r, c) = m[std::size_t(4 * c + r)];
    return out;
}

// Distance at the station (the origin of its frame) and turn between two poses of one cloud.
std::pair<double, double> poseOff(const Eigen::Matrix4d& got, const Eigen::Matrix4d& want)
{
    const double metres = (got.block<3, 1>(0, 3) - want.block<3, 1>(0, 3)).norm();
    return {metres, test::turnDegrees(want.block<3, 3>(0, 0).transpose() * got.block<3, 3>(0, 0))};
}

struct GlobalHouse : test::AppFixture {
    RegistrationPart& reg() { return app->registrationPart; }
    fs::path job = dir / "job";
    std::vector<std::string> files;
    std::map<std::string, std::pair<Eigen::Matrix4d, Eigen::Matrix4d>> truth;

    void SetUp() override
    {
        test::AppFixture::SetUp();
        ScanJobParams params;
        params.pointsPerScan = 100000;
        params.stationsOutside = false;
        params.outputFrame = 1;  // scanner-local
        params.writeReference = false;
        params.writeObj = false;
        ASSERT_NO_FATAL_FAILURE(test::writeJobScans(job, params, files));
        ASSERT_GE(files.size(), 10u);
        ASSERT_TRUE(test::loadAllAsTheWindowDoes(*app, files, dir.path()));
        for (CloudSlot& s : list->clouds) s.locked = false;
        truth = test::jobPoses(job / "job.json", true);
        reg().keepFixedCloudValid();
    }
    // A pose between the clouds' shared float frame (each cloud re-expressed in the first one's) as the same pose
    // between the files' own frames, whose origin is the scanner.
    Eigen::Matrix4d inFileFrames(const Eigen::Matrix4d& m)
    {
        Eigen::Matrix4d origin = Eigen::Matrix4d::Identity();
        for (int a = 0; a < 3; ++a) origin(a, 3) = test::sharedFrameOrigin(*list)[a];
        return origin * m * origin.inverse();
    }
    // Slot i's pose in the files' frames, and its true one relative to the fixed cloud's there.
    Eigen::Matrix4d poseOf(std::size_t i) { return inFileFrames(matrixOf(list->clouds[i].pose)); }
    Eigen::Matrix4d expectedPose(std::size_t i, std::size_t fixed)
    {
        const auto& f = truth.at(fs::path(list->clouds[fixed].sourcePath).filename().string()).first;
        const auto& t = truth.at(fs::path(list->clouds[i].sourcePath).filename().string()).first;
        return poseOf(fixed) * f.inverse() * t;
    }
    void printOffTruth(const char* when)
    {
        const std::size_t fixed = std::size_t(list->loadedSlotForId(reg().fixedCloudId));
        std::printf("%s, against the truth around %s:\n", when, list->clouds[fixed].name.c_str());
        for (std::size_t i = 0; i < list->clouds.size(); ++i) {
            const auto [metres, degrees] = poseOff(poseOf(i), expectedPose(i, fixed));
            std::printf("  %s: %.4f m, %.4f deg\n", list->clouds[i].name.c_str(), metres, degrees);
        }
    }
};

// About a minute. A start that breaks several times the free space its rival breaks loses to it; a start the
// registration would carry a room away is judged held near where it was proposed; a start refused against a
// reference that hardly sees its place is checked again against one holding its proposer; and a placement that
// breaks far more of the placed scanners' free space than the block's own placements waits. So the block places
// every room on its own station and the passes keep them there.
TEST_F(GlobalHouse, EveryPoseHandedToThePairsIsTrueAndEveryCloudEndsOnItsTruth)
{
    reg().settings.growingBlock = true;
    reg().startGlobalSearch();
    test::pumpFindPairs(reg());
    ASSERT_EQ(reg().globalState, 1);
    test::landGlobalSearch(reg());
    std::printf("%s\n", reg().globalNote.c_str());
    ASSERT_EQ(reg().globalNote.find("nothing placed"), std::string::npos);

    // Every accepted verdict against the truth of its two scans.
    const GlobalSearchJob& g = reg().globalJob;
    std::vector<int> degree(g.scanIds.size(), 0);
    for (const PairEdge& e : g.results) {
        if (!e.accepted) continue;
        const auto name = [&](std::int32_t s) {
            return fs::path(list->clouds[std::size_t(list->loadedSlotForId(g.scanIds[std::size_t(s)]))].sourcePath)
                .filename()
                .string();
        };
        const Eigen::Matrix4d want = truth.at(name(e.a)).first.inverse() * truth.at(name(e.b)).first;
        const auto [metres, degrees] = poseOff(inFileFrames(matrixOf(e.pose)), want);
        std::printf("  %s <- %s: %.4f m, %.4f deg, free space broken %.2f / %.2f %%%s\n", name(e.a).c_str(),
                    name(e.b).c_str(), metres, degrees, e.freeSpaceA * 100, e.freeSpaceB * 100,
                    e.createdByBlock ? " (block)" : "");
        EXPECT_LT(metres, 0.02) << name(e.a) << " <- " << name(e.b);
        EXPECT_LT(degrees, 0.2) << name(e.a) << " <- " << name(e.b);
        ++degree[std::size_t(e.a)], ++degree[std::size_t(e.b)];
    }
    for (std::size_t s = 0; s < degree.size(); ++s) EXPECT_GT(degree[s], 0) << "scan " << s << " joined by no pair";

    printOffTruth("landed");
    while (reg().batchBusy || reg().passCounter > 0) {
        reg().batchPump();
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    const std::size_t fixed = std::size_t(list->loadedSlotForId(reg().fixedCloudId));
    printOffTruth("after the passes");
    for (std::size_t i = 0; i < list->clouds.size(); ++i) {
        const auto [metres, degrees] = poseOff(poseOf(i), expectedPose(i, fixed));
        EXPECT_LT(metres, 0.02) << list->clouds[i].name;
        EXPECT_LT(degrees, 0.2) << list->clouds[i].name;
    }
}

}  // namespace
}  // namespace zelt
