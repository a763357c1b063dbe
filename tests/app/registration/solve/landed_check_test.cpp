// The check of the block a solve landed, in an App without a window: three scans of the test room, one of them
// laid half a turn round onto its room, each with its scanner; and scans of an open site without station
// records, each where it belongs. The turned one is marked suspect instead of
// solved and named in the solve's note with what it breaks; the note says how many stations passed.
#include <algorithm>
#include <chrono>
#include <functional>
#include <initializer_list>
#include <set>
#include <thread>

#include "app/app_fixture.h"
#include "app/registration/part.h"
#include "app/registration/solve/landed_check.h"
#include "app/registration/solve/landed_stage.h"
#include "app/registration/job_records.h"
#include "app/registration/solve/solve_apart.h"
#include "app/registration/global_run.h"
#include "app/registration/rooms.h"
#include "app/registration/load_all.h"
#include "cloud/cloud_bake.h"
#include "platform/environment.h"
#include "registration/scan_job_pairs.h"

#include <gtest/gtest.h>

namespace zelt {
namespace {

struct LandedCheck : test::AppFixture {
    RegistrationPart& reg() { return app->registrationPart; }
    // A scan of the room whose scanner stood at `station` (in the scene), solved where it lies.
    void addScan(std::uint32_t seed, double yawDeg, const std::array<double, 3>& station, const char* path, int state)
    {
        list->addLoadedCloud(test::roomCloud(seed, yawDeg, 0, 0), path);
        const CloudSlot& s = list->clouds.back();
        reg().stations[s.id] = station;
        reg().pairingPoses[s.id] = s.pose;
        reg().cloudSolveState[s.id] = state;  // cluster 0
    }
    // Four scans of the room solved from the fixed first one, whose own scanner is not known (its free space is not
    // measured), the third standing at x = `thirdX`; the scans at `laidOff` (indices) laid 0.4 m off along x.
    void roomOfFourOffTheFixedScan(double thirdX, std::initializer_list<std::size_t> laidOff)
    {
        addScan(1, 0, {0, 0, 1.5}, "/job/scan_1.las", 1);
        addScan(2, 0, {1.5, -1, 1.5}, "/job/scan_2.las", 2);
        addScan(3, 0, {thirdX, 1, 1.5}, "/job/scan_3.las", 2);
        addScan(4, 0, {1.9, 1, 1.5}, "/job/scan_4.las", 2);
        for (const std::size_t k : laidOff) list->clouds[k].octree = test::roomCloud(std::uint32_t(k + 1), 0, 0.4, 0);
        reg().fixedCloudId = list->clouds[0].id;
        reg().stations.erase(list->clouds[0].id);
        reg().settings.freeSpaceGate = true;
    }
    // A pair of the list the solve used, with its residual after the solve.
    void joinUsed(std::size_t a, std::size_t b, double residualMetres = 0, double residualDegrees = 0)
    {
        RegPair p;
        p.A = list->clouds[a].id;
        p.B = list->clouds[b].id;
        p.status = kPairPose;
        p.used = true;
        p.residual_m = residualMetres;
        p.residual_deg = residualDegrees;
        reg().pairs.push_back(p);
    }
    // Two rows of three stations 4 m apart, the first fixed, each solved where it lies, every neighbour (along the
    // rows and across them) joined by a used pair with the residual `residualOf` gives it and its fit's
    // information per point.
    void twoRowsOfThree(const std::array<double, 6>& perPoint,
                        const std::function<std::pair<double, double>(std::size_t, std::size_t)>& residualOf)
    {
        list->clouds.clear();
        reg().pairs.clear();
        reg().cloudSolveState.clear();
        reg().stateReasons.clear();
        reg().suspectForPinningOnly.clear();
        for (int i = 0; i < 6; ++i) {
            const std::string path = "/job/scan_" + std::to_string(i) + ".las";
            addScan(std::uint32_t(i + 1), 0, {4.0 * (i % 3), 4.0 * (i / 3), 1.5}, path.c_str(), i == 0 ? 1 : 2);
        }
        reg().fixedCloudId = list->clouds[0].id;
        reg().settings.freeSpaceGate = false;
        for (std::size_t a = 0; a < 6; ++a)
            for (std::size_t b = a + 1; b < 6; ++b) {
                if (std::abs(int(a % 3) - int(b % 3)) > 1) continue;
                const auto [metres, degrees] = residualOf(a, b);
                joinUsed(a, b, metres, degrees);
                PairResult& r = reg().pairs.back().result;
                r.matched = 5000;
                r.rmse_m = 0.007;
                for (int k = 0; k < 6; ++k) r.information[std::size_t(k * 7)] = perPoint[std::size_t(k)] * r.matched;
            }
    }
    // A small generated open site (by default with the scan window's range scale error), its scans without
    // station records, each written where it belongs, opened; its scans' files.
    void openSite(std::vector<std::string>& files, double rangeScaleErr = ScanJobParams().rangeScaleErr)
    {
        ScanJobParams params;
        params.houseW = 8;
        params.houseD = 6;
        params.roomsX = 2;
        params.roomsY = 1;
        params.siteW = 36;
        params.siteD = 30;
        params.trees = 4;
        params.bushes = 6;
        params.stationsRooms = false;
        params.stationsDoors = false;
        params.pointsPerScan = 100000;
        params.outputFrame = 2;
        params.writeReference = false;
        params.writeObj = false;
        params.rangeScaleErr = rangeScaleErr;
        ASSERT_NO_FATAL_FAILURE(test::writeJobScans(dir / "job", params, files));
        ASSERT_FALSE(files.empty());
        ASSERT_TRUE(test::loadAllAsTheWindowDoes(*app, files, dir.path()));
    }
    // Every pair Find pairs offers the opened site used, each fitted as its scans lie, its fit alone pinning the
    // far stations to 1.5-1.8 cm; the first scan fixed, the others solved.
    void useEveryPairAsItsScansLie()
    {
        reg().fixedCloudId = list->clouds[0].id;
        reg().settings.freeSpaceGate = true;
        test::findPairs(reg());
        ASSERT_GE(reg().pairs.size(), 6u);
        for (RegPair& p : reg().pairs) {
            p.status = kPairPose;
            p.used = true;
            p.residual_m = 0.001;
            p.residual_deg = 0.005;
            p.relPose = multiplyPoses(inversePose(list->clouds[std::size_t(list->loadedSlotForId(p.A))].pose),
                                      list->clouds[std::size_t(list->loadedSlotForId(p.B))].pose);
            p.result.matched = 5000;
            p.result.rmse_m = 0.035;
            const std::array<double, 6> perPoint{2, 2, 3, 0.33, 0.33, 0.33};
            for (int k = 0; k < 6; ++k) p.result.information[std::size_t(k * 7)] = perPoint[std::size_t(k)] * p.result.matched;
        }
        for (const CloudSlot& s : list->clouds) reg().cloudSolveState[s.id] = s.id == reg().fixedCloudId ? 1 : 2;
    }
};

TEST_F(LandedCheck, AScanTurnedOntoItsRoomIsSuspectAndNamedAndTheNoteCountsThePassed)
{
    addScan(1, 0, {0, 0, 1.5}, "/job/scan_1.las", 1);
    addScan(2, 0, {1.5, -1, 1.5}, "/job/scan_2.las", 2);
    addScan(3, 180, {2, -1, 1.5}, "/job/scan_3.las", 2);
    reg().fixedCloudId = list->clouds[0].id;
    reg().settings.freeSpaceGate = true;
    joinUsed(0, 1);
    joinUsed(1, 2);
    reg().solveNote = "Pose graph (pass 2): 2 clouds moved.";
    checkLandedBlock(reg());
    EXPECT_EQ(reg().cloudSolveState[list->clouds[0].id] & 15, 1);
    EXPECT_EQ(reg().cloudSolveState[list->clouds[1].id] & 15, 2);
    EXPECT_EQ(reg().cloudSolveState[list->clouds[2].id] & 15, 4);
    EXPECT_TRUE(reg().suspectForPinningOnly.empty()) << "its place is in doubt, not only its pinning";
    const std::string& note = reg().solveNote;
    EXPECT_NE(note.find("Free-space check: 2 of 3 placed stations pass; suspect, not reported solved: scan_3"),
              std::string::npos)
        << note;
    EXPECT_NE(note.find("free space"), std::string::npos) << note;

    // Where the solve left them, the status line leads with the suspect count; once the suspect one is moved
    // (an undo of the solve), nothing is known of its place and the note stands alone.
    StartPoses solved;
    for (const CloudSlot& s : list->clouds) solved.take(*list, s.id);
    jobRecords(reg()).solvedPlaces = {solved};
    EXPECT_EQ(reg().withSuspectCount("Pose graph (pass 2): 2 clouds moved."),
              "1 cloud suspect, not reported solved (the Clouds table says why) -- Pose graph (pass 2): 2 clouds moved.");
    PoseMatrix moved = list->clouds[2].pose;
    moved[12] += 1;
    ASSERT_TRUE(list->clouds[2].setPoseMatrix(moved));
    list->applyCloudTransform(2, false);
    EXPECT_EQ(reg().withSuspectCount("Undo"), "Undo");
}

// A cloud of a cluster the fixed cloud does not reach stays where the run found it, laid half a turn round over
// the block: no pair says where its cluster stands from the block, so the block's station beside it is not blamed
// for what the two break of each other's free space, nor is it judged by the block, whether it is its cluster's
// hub or solved from one.
struct LandedCheckOffTheBlock : LandedCheck, testing::WithParamInterface<int> {};

TEST_P(LandedCheckOffTheBlock, ACloudOffTheFixedCloudsClusterNeitherBlamesNorIsBlamed)
{
    const int offBlockState = GetParam();
    addScan(1, 0, {0, 0, 1.5}, "/job/scan_1.las", 1);
    addScan(2, 0, {1.5, -1, 1.5}, "/job/scan_2.las", 2);
    addScan(3, 180, {2, -1, 1.5}, "/job/scan_3.las", offBlockState);
    reg().fixedCloudId = list->clouds[0].id;
    reg().settings.freeSpaceGate = true;
    joinUsed(0, 1);
    const bool solvedFromAHub = (offBlockState & 15) == 2;
    if (solvedFromAHub) {  // its hub, in a room of its own far off
        list->addLoadedCloud(test::roomCloud(4, 0, 30, 0), "/job/scan_4.las");
        reg().stations[list->clouds.back().id] = {30, 0, 1.5};
        reg().pairingPoses[list->clouds.back().id] = list->clouds.back().pose;
        reg().cloudSolveState[list->clouds.back().id] = 1 + 16;
        joinUsed(2, 3);
    }
    checkLandedBlock(reg());
    EXPECT_EQ(reg().cloudSolveState[list->clouds[1].id] & 15, 2) << reg().stateReasons[list->clouds[1].id];
    EXPECT_EQ(reg().cloudSolveState[list->clouds[2].id], offBlockState) << reg().stateReasons[list->clouds[2].id];
    const std::string passed = solvedFromAHub ? "4 of 4" : "3 of 3";
    EXPECT_NE(reg().solveNote.find("Free-space check: " + passed + " placed stations pass."), std::string::npos)
        << reg().solveNote;
}

// The cloud off the block as its cluster's hub (pinned there), then as one solved from its cluster's hub.
INSTANTIATE_TEST_SUITE_P(HubOrSolvedFromIt, LandedCheckOffTheBlock, testing::Values(1 + 16, 2 + 16));

// A cluster held at a hub of its own is checked among its clouds, as the block is from the fixed cloud: one of its
// scans laid half a turn round onto the hub's room is suspect, not reported solved with its cluster.
TEST_F(LandedCheck, AScanTurnedOntoItsHubsRoomInAClusterOffTheBlockIsSuspect)
{
    addScan(1, 0, {0, 0, 1.5}, "/job/scan_1.las", 1);
    addScan(2, 0, {1.5, -1, 1.5}, "/job/scan_2.las", 2);
    addScan(3, 0, {0, 0, 1.5}, "/job/scan_3.las", 1 + 16);
    addScan(4, 180, {2, -1, 1.5}, "/job/scan_4.las", 2 + 16);
    reg().fixedCloudId = list->clouds[0].id;
    reg().settings.freeSpaceGate = true;
    joinUsed(0, 1);
    joinUsed(2, 3);
    checkLandedBlock(reg());
    EXPECT_EQ(reg().cloudSolveState[list->clouds[1].id] & 15, 2) << reg().stateReasons[list->clouds[1].id];
    EXPECT_EQ(reg().cloudSolveState[list->clouds[2].id], 1 + 16) << "the hub holds its cluster";
    EXPECT_EQ(reg().cloudSolveState[list->clouds[3].id] & 15, 4);
    EXPECT_NE(reg().stateReasons[list->clouds[3].id].find("scan_3"), std::string::npos) << reg().stateReasons[list->clouds[3].id];
    EXPECT_NE(reg().solveNote.find("3 of 4 placed stations pass; suspect, not reported solved: scan_4"), std::string::npos)
        << reg().solveNote;
}

// Each pair's shares, each scan's step and each station's pinning go to the log only when the sweep asks for them:
// a user's console gets a few lines a check, not one for every pair and station.
TEST_F(LandedCheck, ThePairAndStationLinesAreLoggedOnlyWhenAsked)
{
    addScan(1, 0, {0, 0, 1.5}, "/job/scan_1.las", 1);
    addScan(2, 0, {1.5, -1, 1.5}, "/job/scan_2.las", 2);
    addScan(3, 0, {2, -1, 1.5}, "/job/scan_3.las", 2);
    reg().fixedCloudId = list->clouds[0].id;
    reg().settings.freeSpaceGate = true;
    joinUsed(0, 1);
    joinUsed(1, 2);
    for (const bool asked : {false, true}) {
        platform::ScopedEnvironmentVariable trace("ZELTA_REG_LANDED_TRACE", asked ? std::optional<std::string>("1") : std::nullopt);
        testing::internal::CaptureStderr();
        checkLandedBlock(reg());
        const std::string err = testing::internal::GetCapturedStderr();
        EXPECT_NE(err.find("[reg] landed block checked: 3 scans"), std::string::npos) << err;
        EXPECT_EQ(err.find("[reg] landed scan_1.las / scan_2.las: ") != std::string::npos, asked) << err;
        EXPECT_EQ(err.find("[reg] landed scan_2.las: its directions ") != std::string::npos, asked) << err;
        EXPECT_EQ(err.find("[reg] landed scan_3.las pinned to ") != std::string::npos, asked) << err;
        EXPECT_EQ(err.find("[reg] landed scan_1.las fixed, range scale ") != std::string::npos, asked) << err;
    }
}

// A fourth scan stands where it belongs, but the solve placed it only through the turned scan: nothing vouches
// for it, so it is not reported solved either, and the note names the scan it hangs on.
TEST_F(LandedCheck, AScanPlacedOnlyThroughASuspectOneIsSuspectToo)
{
    addScan(1, 0, {0, 0, 1.5}, "/job/scan_1.las", 1);
    addScan(2, 0, {1.5, -1, 1.5}, "/job/scan_2.las", 2);
    addScan(3, 180, {2, -1, 1.5}, "/job/scan_3.las", 2);
    addScan(4, 0, {-1.5, 1, 1.5}, "/job/scan_4.las", 2);
    reg().fixedCloudId = list->clouds[0].id;
    reg().settings.freeSpaceGate = true;
    joinUsed(0, 1);
    joinUsed(1, 2);
    joinUsed(2, 3);
    checkLandedBlock(reg());
    EXPECT_EQ(reg().cloudSolveState[list->clouds[1].id] & 15, 2);
    EXPECT_EQ(reg().cloudSolveState[list->clouds[2].id] & 15, 4);
    EXPECT_EQ(reg().cloudSolveState[list->clouds[3].id] & 15, 4);
    const std::string& note = reg().solveNote;
    EXPECT_NE(note.find("scan_4.las (placed only through suspect stations: scan_3.las)"), std::string::npos) << note;
}

// Three stations of the room solved from the fixed scan, whose own scanner is not known (its free space is not
// measured), one of them laid 0.4 m off: it breaks both others' free space and alone is suspect, its reason saying
// it breaks more than the one pair; the two it breaks stay solved. Of a pair that breaks nobody else's, both are
// named, the reason saying the pair cannot tell which of the two is off.
TEST_F(LandedCheck, AStationLaidOffBesideRightOnesIsNamedAloneForTheFreeSpaceItBreaks)
{
    roomOfFourOffTheFixedScan(-2, {3});
    for (std::size_t k = 1; k < 4; ++k) joinUsed(0, k);
    checkLandedBlock(reg());
    const auto stateOf = [&](std::size_t k) { return reg().cloudSolveState[list->clouds[k].id] & 15; };
    const auto reasonOf = [&](std::size_t k) { return reg().stateReasons[list->clouds[k].id]; };
    EXPECT_EQ(stateOf(1), 2) << reasonOf(1);
    EXPECT_EQ(stateOf(2), 2) << reasonOf(2);
    EXPECT_EQ(stateOf(3), 4);
    EXPECT_NE(reasonOf(3).find("and it breaks 1 other station's free space as well"), std::string::npos) << reasonOf(3);

    // Without the third station, the off one and the second break only each other.
    reg().solveNote.clear();
    for (std::size_t k = 1; k < 4; ++k) reg().cloudSolveState[list->clouds[k].id] = 2;
    reg().stateReasons.clear();
    reg().cloudSolveState[list->clouds[2].id] = 0;
    checkLandedBlock(reg());
    EXPECT_EQ(stateOf(1), 4);
    EXPECT_EQ(stateOf(3), 4);
    for (const std::size_t k : {std::size_t(1), std::size_t(3)})
        EXPECT_NE(reasonOf(k).find("; the pair alone cannot tell which of the two is off"), std::string::npos) << reasonOf(k);
}

// Two stations the solve placed by their pair to each other, slid 0.4 m together off the fixed scan's group (whose
// own scanner is not known): each is suspect, named with the one it moved with; the right one they break is not.
TEST_F(LandedCheck, StationsSlidTogetherAreNamedWithTheStationsTheyMovedWith)
{
    roomOfFourOffTheFixedScan(-1.6, {2, 3});
    joinUsed(0, 1);
    joinUsed(1, 2);
    joinUsed(2, 3);
    checkLandedBlock(reg());
    const auto stateOf = [&](std::size_t k) { return reg().cloudSolveState[list->clouds[k].id] & 15; };
    const auto reasonOf = [&](std::size_t k) { return reg().stateReasons[list->clouds[k].id]; };
    EXPECT_EQ(stateOf(1), 2) << reasonOf(1);
    EXPECT_EQ(stateOf(2), 4);
    EXPECT_EQ(stateOf(3), 4);
    EXPECT_EQ(reasonOf(2).rfind("moved together with scan_4.las: its points break ", 0), 0u) << reasonOf(2);
    EXPECT_EQ(reasonOf(3).rfind("moved together with scan_3.las: its points break ", 0), 0u) << reasonOf(3);
}

// A chain of pairs from the fixed scan: each pair agrees with the block to 3 mm / 0.02 deg, so the station
// beside the fixed one is pinned within 2 cm, but the far one only through the turn of every pair before it,
// 60 m of lever: it is not reported solved, and the note says how closely it is pinned and how far out it is.
TEST_F(LandedCheck, AStationThePairsPinLooselyFarFromTheFixedCloudIsSuspect)
{
    addScan(1, 0, {0, 0, 1.5}, "/job/scan_1.las", 1);
    addScan(2, 0, {5, 0, 1.5}, "/job/scan_2.las", 2);
    addScan(3, 0, {30, 0, 1.5}, "/job/scan_3.las", 2);
    addScan(4, 0, {60, 0, 1.5}, "/job/scan_4.las", 2);
    reg().fixedCloudId = list->clouds[0].id;
    reg().settings.freeSpaceGate = false;
    joinUsed(0, 1, 0.003, 0.02);
    joinUsed(1, 2, 0.003, 0.02);
    joinUsed(2, 3, 0.003, 0.02);
    reg().solveNote = "Pose graph (pass 2): 3 clouds moved.";
    checkLandedBlock(reg());
    EXPECT_EQ(reg().cloudSolveState[list->clouds[1].id] & 15, 2);
    EXPECT_EQ(reg().cloudSolveState[list->clouds[3].id] & 15, 4);
    const std::string& note = reg().solveNote;
    EXPECT_NE(note.find("Suspect, not reported solved: "), std::string::npos) << note;
    EXPECT_NE(note.find("scan_4.las (the pairs pin it to "), std::string::npos) << note;
    EXPECT_NE(note.find(" only, 60 m from the fixed cloud)"), std::string::npos) << note;
    EXPECT_EQ(note.find("scan_2.las"), std::string::npos) << note;
    EXPECT_TRUE(reg().suspectForPinningOnly.count(list->clouds[3].id)) << "laid where its pairs put it";
    EXPECT_FALSE(reg().suspectForPinningOnly.count(list->clouds[1].id));
}

// Three stations 4 m apart in a row from the fixed one, each solved where it lies: when the first pair's own fit
// puts the middle one 5 cm along, the solve left it off by that much (as a solve does that also took pairs to
// stations laid wrong), so it is not reported solved, and neither is the one beyond it, placed only through it;
// 1 cm apart, within what a solved station may lie off, both stay solved.
TEST_F(LandedCheck, AStationTheSolveLeavesCentimetresFromWhereItsPairPutsItIsSuspect)
{
    for (const double shift : {0.05, 0.01}) {
        list->clouds.clear();
        reg().pairs.clear();
        reg().cloudSolveState.clear();
        addScan(1, 0, {0, 0, 1.5}, "/job/scan_1.las", 1);
        addScan(2, 0, {4, 0, 1.5}, "/job/scan_2.las", 2);
        addScan(3, 0, {8, 0, 1.5}, "/job/scan_3.las", 2);
        reg().fixedCloudId = list->clouds[0].id;
        reg().settings.freeSpaceGate = false;
        joinUsed(0, 1);
        reg().pairs.back().relPose[12] = shift;
        joinUsed(1, 2);
        reg().solveNote = "Pose graph (pass 2): 2 clouds moved.";
        checkLandedBlock(reg());
        const bool off = shift > 0.02;
        EXPECT_EQ(reg().cloudSolveState[list->clouds[1].id] & 15, off ? 4 : 2) << shift;
        EXPECT_EQ(reg().cloudSolveState[list->clouds[2].id] & 15, off ? 4 : 2) << shift;
        const std::string& note = reg().solveNote;
        EXPECT_EQ(note.find("scan_2.las (the solve leaves it 5.0 cm / 0.00 deg from where its pair with scan_1.las puts "
                            "it)") != std::string::npos,
                  off)
            << note;
    }
}

// The fixed scan, a right one the solve left 5 cm off its pair with the fixed one (pulled by its pair with a scan
// laid wrong, which agrees with where it lies) and the wrong one, blamed by the free space: solved again without
// the blamed scan's pairs, the right one lands back on its pair and the blamed one stays where it is; with nothing
// blamed nothing moves.
TEST_F(LandedCheck, TheScansNotBlamedAreSolvedAgainWithoutThePairsOfTheBlamed)
{
    for (const bool blame : {true, false}) {
        list->clouds.clear();
        reg().pairs.clear();
        addScan(1, 0, {0, 0, 1.5}, "/job/scan_1.las", 1);
        addScan(2, 0, {4, 0, 1.5}, "/job/scan_2.las", 2);
        addScan(3, 0, {8, 0, 1.5}, "/job/scan_3.las", 2);
        for (CloudSlot& s : list->clouds) s.locked = false;
        reg().fixedCloudId = list->clouds[0].id;
        PoseMatrix pulled = kIdentityPose;
        pulled[12] = 0.05;
        ASSERT_TRUE(list->clouds[1].setPoseMatrix(pulled));
        list->applyCloudTransform(1, false);
        joinUsed(0, 1);
        joinUsed(1, 2);
        reg().pairs.back().relPose = inversePose(pulled);
        for (RegPair& p : reg().pairs) p.useOverride = 1;
        const std::vector<std::uint64_t> blamed = blame ? std::vector<std::uint64_t>{list->clouds[2].id} : std::vector<std::uint64_t>{};
        EXPECT_EQ(solveApartFromBlamed(reg(), blamed), blame ? 1 : 0);
        EXPECT_NEAR(list->clouds[1].pose[12], blame ? 0 : 0.05, 1e-4) << blame;
        EXPECT_NEAR(list->clouds[2].pose[12], 0, 1e-9) << blame;
    }
}

// The same six stations, two rows of three 4 m apart joined to every neighbour, each pair with its fit's
// information: seen among walls facing every way, each pair pins its two stations within millimetres and every
// station is solved; seen on open ground with little to hold the horizontal shift, the pairs pin them no closer
// than centimetres and the stations beyond the fixed one are suspect, named with how closely they are pinned.
TEST_F(LandedCheck, EachPairPinsItsStationsAsCloselyAsItsOwnFitTells)
{
    struct Case {
        const char* name;
        std::array<double, 6> perPoint;  // the fit's information per point: rx, ry, rz, tx, ty, tz
        int suspect;
    };
    const Case cases[] = {{"among walls", {2, 2, 3, 0.33, 0.33, 0.33}, 0}, {"on open ground", {2, 2, 30, 0.0027, 0.0027, 0.99}, 5}};
    for (const Case& c : cases) {
        twoRowsOfThree(c.perPoint, [](std::size_t, std::size_t) { return std::pair{0.001, 0.005}; });
        reg().solveNote = "Pose graph (pass 2): 5 clouds moved.";
        checkLandedBlock(reg());
        int suspect = 0;
        for (int i = 1; i < 6; ++i) suspect += (reg().cloudSolveState[list->clouds[std::size_t(i)].id] & 15) == 4;
        EXPECT_EQ(suspect, c.suspect) << c.name << ": " << reg().solveNote;
        EXPECT_EQ(reg().solveNote.find("(the pairs pin it to ") != std::string::npos, c.suspect > 0) << reg().solveNote;
    }
}

// Two rows of three stations 4 m apart, every neighbour joined by a pair the solve used, the others left 1.2 cm
// apart (within the line, past three of their fits' sigmas: none holds a station): a pair the solve leaves apart
// by a residual just past 2 cm or 0.2 deg (and past three of its fit's sigmas, a few millimetres and hundredths of
// a degree) puts the stations it joins (not the fixed one) in doubt, each named with that pair; just within, all
// stay solved. A pair whose scans share little (its fit's information ten thousand times less, its sigmas 6 cm /
// 1.4 deg) may lie that far off a right solve, and a station the other pairs hold within their fits (left 1 mm
// apart) is where they agree: their stations stay solved.
TEST_F(LandedCheck, AStationOneOfWhosePairsTheSolveLeavesApartPastTheLineIsSuspectAndNamedWithIt)
{
    struct Case {
        std::size_t a, b;
        double metres, degrees;
        std::vector<std::size_t> suspect;
        const char* named;  // the first station's reason, when it is suspect
        double informationShare = 1;  // the pair's fit's information, as a share of the others'
        double othersMetres = 0.012;  // what the solve leaves of the other pairs
    };
    const Case cases[] = {
        {2, 5, 0.0201, 0.05, {2, 5}, "the solve leaves its pair with scan_5.las 2.01 cm / 0.05 deg apart"},
        {2, 5, 0.0199, 0.05, {}, nullptr},
        {0, 1, 0.004, 0.201, {1}, "the solve leaves its pair with scan_0.las 0.4 cm / 0.201 deg apart"},
        {0, 1, 0.004, 0.199, {}, nullptr},
        {2, 5, 0.025, 0.05, {}, nullptr, 1e-4},
        {0, 1, 0.004, 0.25, {}, nullptr, 1e-4},
        {2, 5, 0.025, 0.05, {}, nullptr, 1, 0.001},
        {0, 1, 0.004, 0.25, {}, nullptr, 1, 0.001},
    };
    for (const Case& c : cases) {
        twoRowsOfThree({2, 2, 3, 0.33, 0.33, 0.33}, [&c](std::size_t a, std::size_t b) {
            return a == c.a && b == c.b ? std::pair{c.metres, c.degrees} : std::pair{c.othersMetres, 0.005};
        });
        for (RegPair& p : reg().pairs)
            if (p.A == list->clouds[c.a].id && p.B == list->clouds[c.b].id)
                for (double& v : p.result.information) v *= c.informationShare;
        reg().solveNote = "Pose graph (pass 2): 5 clouds moved.";
        checkLandedBlock(reg());
        const std::string label = std::to_string(c.a) + "-" + std::to_string(c.b) + " " + std::to_string(c.metres) +
                                  " m " + std::to_string(c.degrees) + " deg, information x" + std::to_string(c.informationShare) +
                                  ", the others " + std::to_string(c.othersMetres) + " m: " + reg().solveNote;
        for (std::size_t i = 1; i < 6; ++i) {
            const std::uint64_t id = list->clouds[i].id;
            const bool suspect = std::count(c.suspect.begin(), c.suspect.end(), i) > 0;
            EXPECT_EQ(reg().cloudSolveState[id] & 15, suspect ? 4 : 2) << i << ", " << label;
            EXPECT_EQ(reg().suspectForPinningOnly.count(id), suspect ? 1u : 0u) << i << ", " << label;
        }
        if (c.suspect.empty()) {
            EXPECT_EQ(reg().solveNote.find("Suspect"), std::string::npos) << label;
            continue;
        }
        const std::uint64_t first = list->clouds[c.suspect.front()].id;
        EXPECT_EQ(reg().stateReasons[first].rfind(c.named, 0), 0u) << reg().stateReasons[first];
        EXPECT_NE(reg().solveNote.find("scan_" + std::to_string(c.suspect.front()) + ".las (" + c.named), std::string::npos)
            << label;
    }
}

// A generated house at a point count a station, one station laid wrong (or none): a shift along x, or half a turn
// about its scanner.
struct LaidHouse {
    const char* name;
    std::int32_t seed, pointsPerScan;
    std::size_t station;  // the one laid wrong
    double shift;         // metres along x
    bool turned;
    bool wrong() const { return shift != 0 || turned; }
    friend void PrintTo(const LaidHouse& house, std::ostream* out) { *out << house.name; }
};

struct LandedCheckHouse : LandedCheck, testing::WithParamInterface<LaidHouse> {};

// Each station's scan of the house opened where the case lays it with its scanner's record beside it, the first
// fixed: at 100,000 points a station its beams stand 0.71 deg apart, wider than the pair search's sphere bins, so
// each scan's sphere is binned by the step of its own points, and the room / door pairs that break 3.5 and 5.9 % of
// the room's free space at the finer bins (past the limit for scanners not on record) pass: every station where it
// belongs passes. A station laid 4 m off, or turned half a turn about its scanner, is still suspect at both
// densities. No pair was used by a solve here, so only the free-space verdicts are read.
TEST_P(LandedCheckHouse, TheStationsWhereTheyBelongPassAndOneLaidWrongIsSuspect)
{
    const LaidHouse& c = GetParam();
    ScanJobParams params = test::houseScanParams();
    params.seed = c.seed;
    params.pointsPerScan = c.pointsPerScan;
    const test::ScanJobData job = test::makeScanJob(params);
    ASSERT_TRUE(job.ok);
    for (std::size_t i = 0; i < job.stations.size(); ++i) {
        const test::ScanStation& station = job.stations[i];
        RigidPose laid = station.worldFromLocal;
        if (c.wrong() && i == c.station) {
            laid.t[0] += c.shift;
            // The first two columns negated: the scan turned about its own vertical, its scanner kept.
            if (c.turned)
                for (std::size_t k = 0; k < 6; ++k) laid.r[k / 2 * 3 + k % 2] = -laid.r[k / 2 * 3 + k % 2];
        }
        std::vector<float> world;
        transformXyz(station.xyz, laid, world);
        list->addLoadedCloud(test::cloudOf(world), "/job/scan_" + station.name + ".las");
        const CloudSlot& s = list->clouds.back();
        reg().stations[s.id] = laid.t;
        reg().pairingPoses[s.id] = s.pose;
        reg().cloudSolveState[s.id] = i == 0 ? 1 : 2;
    }
    reg().fixedCloudId = list->clouds[0].id;
    reg().settings.freeSpaceGate = true;
    checkLandedBlock(reg());
    const std::string all = std::to_string(job.stations.size());
    if (!c.wrong())
        EXPECT_NE(reg().solveNote.find("Free-space check: " + all + " of " + all + " placed stations pass"),
                  std::string::npos)
            << reg().solveNote;
    else
        EXPECT_EQ(reg().cloudSolveState[list->clouds[c.station].id] & 15, 4) << reg().solveNote;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, LandedCheckHouse,
    testing::Values(LaidHouse{"Seed12EveryStationWhereItBelongs100k", 12, 100000, 0, 0, false},
                    LaidHouse{"AStationLaid4mOff100k", 7, 100000, 4, 4, false},
                    LaidHouse{"AStationLaid4mOff200k", 7, 200000, 4, 4, false},
                    LaidHouse{"AStationTurnedHalfATurn100k", 7, 100000, 2, 0, true},
                    LaidHouse{"AStationTurnedHalfATurn200k", 7, 200000, 2, 0, true}),
    [](const testing::TestParamInfo<LaidHouse>& info) { return std::string(info.param.name); });

// Scans of an open site, written without station records and each where it belongs: seen from where Find pairs
// puts their scanners, none breaks another's free space (seen from the ground below them, the scanners looked
// through the ground itself, and most of the site's true stations broke 15-80 % of each other's). No pair was
// used by a solve here, so only the free-space verdicts are read.
TEST_F(LandedCheck, StationsOfAnOpenSiteWithoutRecordsWhereTheyBelongAllPass)
{
    std::vector<std::string> files;
    ASSERT_NO_FATAL_FAILURE(openSite(files));
    ASSERT_GE(files.size(), 6u);
    reg().fixedCloudId = list->clouds[0].id;
    reg().settings.freeSpaceGate = true;
    test::findPairs(reg());
    for (const CloudSlot& s : list->clouds) reg().cloudSolveState[s.id] = s.id == reg().fixedCloudId ? 1 : 2;
    checkLandedBlock(reg());
    EXPECT_EQ(reg().solveNote.find("its points break"), std::string::npos) << reg().solveNote;
    const std::string passed = std::to_string(files.size());
    EXPECT_NE(reg().solveNote.find("Free-space check: " + passed + " of " + passed + " placed stations pass"),
              std::string::npos)
        << reg().solveNote;
}

// The same open site with every pair Find pairs offers used, each fitted as its scans lie, its fit alone pinning
// the far stations to 1.5-1.8 cm: the scans' ranges are stretched, so the check takes the move the stretch makes
// of each pair's fit out of it for the solve that follows, and, the stretch measured, the share the pairs' spread
// allows for the ranges' disagreement (which takes six stations past 2 cm) is not taken on top: no station is
// suspect for its pinning.
TEST_F(LandedCheck, OnAStretchedOpenSiteThePairsLoseTheirStretchAndPinAsTheirFitsTell)
{
    std::vector<std::string> files;
    ASSERT_NO_FATAL_FAILURE(openSite(files));
    ASSERT_NO_FATAL_FAILURE(useEveryPairAsItsScansLie());
    const LandedCheckOutcome landed = checkLandedBlock(reg());
    EXPECT_GT(landed.stretchedPairs, 0);
    int taken = 0;
    for (const RegPair& p : reg().pairs) taken += pairStretchInForce(p);
    EXPECT_EQ(taken, int(reg().pairs.size()));
    EXPECT_EQ(reg().solveNote.find("(the pairs pin it to "), std::string::npos) << reg().solveNote;
}

// The same stretched open site checked as a cancelled run ends, the cancel in before the check fits the pairs
// again for the stretch: the linear model's move left in their place tells about half the turn, some of it of the
// wrong sign, so the stations are judged as in a block whose stretch is not measured, the share the pairs' spread
// allows for the ranges' disagreement taken on top (it takes six stations past 2 cm), and no pair takes that move
// out of its fit. The free space is judged all the same.
TEST_F(LandedCheck, ACancelBeforeThePairsAreFittedForTheStretchJudgesTheStationsWithTheRangesAllowance)
{
    std::vector<std::string> files;
    ASSERT_NO_FATAL_FAILURE(openSite(files));
    ASSERT_NO_FATAL_FAILURE(useEveryPairAsItsScansLie());
    reg().passCounter = 0;  // the run was cancelled
    startLandedCheck(reg(), false);
    while (!landedCheckDone(reg())) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    const LandedCheckOutcome landed = endLandedCheck(reg());
    EXPECT_EQ(landed.stretchedPairs, 0);
    for (const RegPair& p : reg().pairs) {
        EXPECT_FALSE(pairStretchInForce(p));
        EXPECT_FALSE(p.stretchPerScaleFitted);
    }
    EXPECT_NE(reg().solveNote.find("(the pairs pin it to "), std::string::npos) << reg().solveNote;
    EXPECT_NE(reg().solveNote.find("Free-space check: "), std::string::npos) << reg().solveNote;
}

// The check as a stage of the run samples the block's clouds one a frame before its job measures them and decides
// from the measures (the frame that ends the stage only puts the verdict in), and judges to the last bit as the
// check in one go: the same samples, notes, states, suspects and pairs' stretch.
TEST_F(LandedCheck, TheStageSamplesOneCloudAFrameAndJudgesAsTheCheckInOneGo)
{
    std::vector<std::string> files;
    ASSERT_NO_FATAL_FAILURE(openSite(files));
    ASSERT_NO_FATAL_FAILURE(useEveryPairAsItsScansLie());
    // Fits twice as loose: the far stations pinned past the line, suspects for both paths to name alike.
    for (RegPair& p : reg().pairs) p.result.rmse_m *= 2;
    reg().passCounter = 1;
    const std::vector<RegPair> pairs = reg().pairs;
    const CloudMap<std::int32_t> states = reg().cloudSolveState;
    LandedMeasures oneGo;
    gatherLandedBlock(reg(), oneGo);
    for (std::size_t k = 0; k < oneGo.toSample.size(); ++k) sampleLandedCloud(reg(), oneGo, k);
    ASSERT_EQ(oneGo.toSample.size(), files.size()) << "every station's free space is measured";
    const LandedCheckOutcome expected = checkLandedBlock(reg());
    const std::string note = reg().solveNote;
    const std::vector<RegPair> pairsAfter = reg().pairs;
    const CloudMap<std::int32_t> statesAfter = reg().cloudSolveState;
    const CloudMap<std::string> reasonsAfter = reg().stateReasons;
    const std::set<std::uint64_t> pinningAfter = reg().suspectForPinningOnly, passedAfter = reg().freeSpacePassed;
    ASSERT_FALSE(reasonsAfter.empty()) << "the site has suspects to compare";

    reg().pairs = pairs;
    reg().cloudSolveState = states;
    reg().solveNote.clear();
    reg().stateReasons.clear();
    reg().suspectForPinningOnly.clear();
    reg().freeSpacePassed.clear();
    startLandedCheck(reg(), false);
    const auto sampled = [&] {
        std::size_t n = 0;
        for (const std::vector<float>& s : reg().landedCheck.work->samples) n += !s.empty();
        return n;
    };
    EXPECT_EQ(sampled(), 0u) << "nothing sampled in the frame that starts it";
    // The samples as the job is handed them (it starts in the frame after the last is taken; the fits let them go).
    std::vector<std::vector<float>> handedOver;
    std::size_t frames = 0;
    for (std::size_t before = 0; !landedCheckDone(reg()); ++frames) {
        EXPECT_LE(sampled(), before + 1) << "one cloud a frame";
        before = sampled();
        if (handedOver.empty() && !reg().landedCheck.onPool.jobStarted && before == files.size())
            handedOver = reg().landedCheck.work->samples;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    EXPECT_GE(frames, files.size());
    EXPECT_EQ(handedOver, oneGo.samples);
    EXPECT_TRUE(reg().landedCheck.work->verdict.decided) << "decided on the job, not in the frame that ends the stage";
    EXPECT_EQ(reg().solveNote, "") << "nothing put in before the stage ends";
    EXPECT_EQ(reg().cloudSolveState, states);
    const LandedCheckOutcome landed = endLandedCheck(reg());
    EXPECT_EQ(landed.blamed, expected.blamed);
    EXPECT_EQ(landed.stretchedPairs, expected.stretchedPairs);
    EXPECT_EQ(reg().solveNote, note);
    EXPECT_EQ(reg().cloudSolveState, statesAfter);
    EXPECT_EQ(reg().stateReasons, reasonsAfter);
    EXPECT_EQ(reg().suspectForPinningOnly, pinningAfter);
    EXPECT_EQ(reg().freeSpacePassed, passedAfter);
    ASSERT_EQ(reg().pairs.size(), pairsAfter.size());
    for (std::size_t k = 0; k < pairsAfter.size(); ++k) {
        const RegPair &p = reg().pairs[k], &q = pairsAfter[k];
        EXPECT_EQ(p.stretchPerScale, q.stretchPerScale) << k;
        EXPECT_EQ(p.stretchPerScaleFit, q.stretchPerScaleFit) << k;
        EXPECT_EQ(p.stretchPerScaleFitted, q.stretchPerScaleFitted) << k;
        EXPECT_EQ(p.relPose, q.relPose) << k;
        EXPECT_EQ(p.stretchTaken, q.stretchTaken) << k;
        EXPECT_EQ(p.stretchFitted, q.stretchFitted) << k;
        EXPECT_EQ(p.stretchCorrected, q.stretchCorrected) << k;
        EXPECT_EQ(p.stretchMove, q.stretchMove) << k;
    }
}

// The same open site scanned without a range scale error: the pairs' scales are their noise, so nothing is taken
// out of their fits, and, the block measured as not stretched, the stations are pinned as their fits tell too.
TEST_F(LandedCheck, OnAnOpenSiteWithoutAStretchThePairsKeepTheirFitsAndPinAsTheyTell)
{
    std::vector<std::string> files;
    ASSERT_NO_FATAL_FAILURE(openSite(files, 0));
    ASSERT_NO_FATAL_FAILURE(useEveryPairAsItsScansLie());
    const LandedCheckOutcome landed = checkLandedBlock(reg());
    EXPECT_EQ(landed.stretchedPairs, 0);
    for (const RegPair& p : reg().pairs) EXPECT_FALSE(pairStretchInForce(p));
    EXPECT_EQ(reg().solveNote.find("(the pairs pin it to "), std::string::npos) << reg().solveNote;
}

}  // namespace
}  // namespace zelt
