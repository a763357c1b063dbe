// The global search in an App without a window: three scans of a room, each in its own frame with its station
// beside its file, placed with no help from their poses and handed to the passes; a cloud closed while the search
// runs loses only its pairs; a cancel moves nothing; the survey neighbours from file names or scan times, the
// indoor / outdoor groups, the refusal of fewer than two clouds, the note and the overlay's line.
#include "app/app_fixture.h"
#include "app/registration/global_run.h"
#include "app/registration/guided/guided_align.h"
#include "app/registration/part.h"
#include "scene/vr_shared.h"
#include "app/project/flow.h"
#include "app/registration/rooms.h"
#include "core/thread_start.h"
#include "registration/icp_step.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <fstream>
#include <thread>

namespace zelt {
namespace {

// An L-shaped suite with a pillar and a cupboard: no turn maps it onto itself.
std::vector<float> suite(std::uint32_t seed)
{
    return test::sampleBoxes({{{-5, -3, 0}, {5, 4, 3}, 0x3F & ~0x02},
                              {{5, -3, 0}, {9, 0, 3}, 0x3F & ~0x01},
                              {{5, 0, 0}, {6, 4, 3}, 0x01},
                              {{2, 2.5, 0}, {4.5, 4, 2}, 0x3F & ~0x20},
                              {{-3, -1, 0}, {-2.6, -0.6, 3}, 0x0F}},
                             0.06, seed);
}

struct GlobalSearch : test::AppFixture {
    RegistrationPart& reg() { return app->registrationPart; }
    CloudSlot& slot(int i) { return list->clouds[std::size_t(i)]; }
    // The suite scanned from three stations, each scan in its own frame (world = truth x local).
    const std::array<Pose4, 3> truths{test::kIdentity, test::yawAndShift(40, 1, 0.5), test::yawAndShift(-70, -1.5, 0.8)};
    const std::array<std::array<double, 3>, 3> stations{{{-3.5, 1.5, 1.5}, {0, 0.5, 1.5}, {7, -1.5, 1.5}}};
    void openScans()
    {
        for (std::size_t i = 0; i < 3; ++i) {
            const std::string path = (dir / ("scan_" + std::to_string(i + 1) + ".las")).string();
            const Pose4 local = poseInverse(truths[i]);
            const std::array<double, 3> s = transformPoint(local, stations[i]);
            std::ofstream(path + ".station.txt") << s[0] << ' ' << s[1] << ' ' << s[2] << '\n';
            list->addLoadedCloud(test::cloudOf(test::moved(suite(std::uint32_t(i + 1)), local)), path);
        }
        for (CloudSlot& s : list->clouds) s.locked = false;
        reg().fixedCloudId = slot(0).id;
    }
    // Frames of the machinery's landing step until the search has landed.
    void landSearch()
    {
        while (reg().globalState == 1) {
            reg().globalSearchEnd();
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        ASSERT_NE(reg().globalState, 1);
    }
    // The verdict's fit as one the search's gates pass: tight and well matched.
    static PairEdge withAGoodFit(PairEdge e)
    {
        e.result.ok = true;
        e.result.rmse = 0.004;
        e.result.matchedFraction = 0.4;
        e.result.structureFraction = 0.3;
        e.result.matched = 20000;
        e.result.structureMatched = 6000;
        return e;
    }
    // How far cloud i's first point lies from where it belongs.
    double offTruth(int i)
    {
        const OctPoint& p = slot(i).octree->points[0];
        const std::vector<float> xyz = suite(std::uint32_t(i + 1));
        return std::hypot(p.x - xyz[0], p.y - xyz[1], p.z - xyz[2]);
    }
};

TEST_F(GlobalSearch, ThreeScansInTheirOwnFramesArePlacedAndThePassesRefineThem)
{
    openScans();
    reg().startGlobalSearch();
    test::pumpFindPairs(reg());
    ASSERT_EQ(reg().globalState, 1);
    std::vector<JobProgressEntry> lines;
    reg().listProgress(lines);
    ASSERT_FALSE(lines.empty());
    EXPECT_STREQ(lines.back().title, "Global register");
    EXPECT_EQ(lines.back().detail.rfind("global search: ", 0), 0u);
    EXPECT_TRUE(reg().busy());
    landSearch();
    const std::string note = reg().globalNote;
    EXPECT_EQ(note.rfind("Global search: 3 clouds mapped, 3 pairs searched in ", 0), 0u) << note;
    EXPECT_EQ(note.find("nothing placed"), std::string::npos) << note;
    ASSERT_FALSE(reg().pairMemory.empty());
    for (const auto& [ids, pair] : reg().pairMemory) EXPECT_LT(ids.first, ids.second);
    EXPECT_TRUE(reg().blockPlaced);
    // The search's copies of the clouds are not carried into the passes.
    EXPECT_TRUE(reg().globalJob.samples.empty());
    EXPECT_TRUE(reg().globalJob.shades.empty());
    // The passes run on from the placed poses.
    while ((reg().batchBusy || reg().passCounter > 0)) {
        reg().batchPump();
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    EXPECT_EQ(reg().globalState, 0);
    EXPECT_LT(offTruth(0), 1e-6);  // the fixed cloud stays
    for (int i = 1; i < 3; ++i) EXPECT_LT(offTruth(i), 0.02) << i;
}

// The scans are sampled for the search one a frame, then its worker starts on samples equal to the last bit to
// those taken in one go; cancelled while they are sampled, the search ends there, nothing moved, and says so.
TEST_F(GlobalSearch, TheScansAreSampledOneAFrameAsInOneGoAndACancelMeanwhileMovesNothing)
{
    openScans();
    std::vector<std::vector<float>> samples(3);
    std::vector<std::vector<std::uint8_t>> shades(3);
    for (int i = 0; i < 3; ++i) sampleSearchCloud(*slot(i).octree, samples[std::size_t(i)], shades[std::size_t(i)]);
    std::vector<PoseMatrix> poses;
    for (const CloudSlot& c : list->clouds) poses.push_back(c.pose);
    for (const bool cancel : {true, false}) {
        SCOPED_TRACE(cancel);
        reg().startGlobalSearch();
        test::pumpFindPairs(reg());
        ASSERT_EQ(reg().globalState, 1);
        for (std::size_t frame = 0; reg().globalJob.sampling(); ++frame) {
            EXPECT_EQ(reg().globalJob.sampled, frame) << "one scan a frame";
            EXPECT_FALSE(reg().globalJob.running.load()) << "the worker waits for the samples";
            if (cancel && frame == 1) reg().cancelGlobalSearch();
            reg().globalSearchEnd();
        }
        if (cancel) {
            EXPECT_EQ(reg().globalState, 0);
            EXPECT_EQ(app->shared.statusText(), "Global search: cancelled.");
            EXPECT_FALSE(reg().globalJob.worker.joinable());
            EXPECT_FALSE(reg().busy());
            for (std::size_t i = 0; i < poses.size(); ++i) EXPECT_EQ(slot(int(i)).pose, poses[i]) << i;
            continue;
        }
        EXPECT_EQ(reg().globalJob.samples, samples);
        EXPECT_EQ(reg().globalJob.shades, shades);
        landSearch();
        EXPECT_TRUE(reg().blockPlaced);
    }
}

// With the growing block on, the rounds place the two scans from the fixed one and say so in the program's log.
TEST_F(GlobalSearch, TheGrowingBlockLogsItsRounds)
{
    openScans();
    reg().settings.growingBlock = true;
    testing::internal::CaptureStderr();
    reg().startGlobalSearch();
    test::pumpFindPairs(reg());
    landSearch();
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("[reg] block round 1: "), std::string::npos) << err;
    EXPECT_NE(err.find(" references built\n"), std::string::npos) << err;
    EXPECT_NE(err.find("[reg] block round 1: verified\n"), std::string::npos) << err;
    EXPECT_TRUE(reg().blockPlaced) << reg().globalNote;
    while (reg().batchBusy || reg().passCounter > 0) {
        reg().batchPump();
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

TEST_F(GlobalSearch, AClosedCloudLosesOnlyItsPairsAndACancelMovesNothing)
{
    openScans();
    const std::uint64_t closed = slot(2).id;
    reg().startGlobalSearch();
    test::pumpFindPairs(reg());
    list->removeCloud(2);
    landSearch();
    EXPECT_FALSE(reg().pairs.empty()) << reg().globalNote;
    for (const RegPair& p : reg().pairs) EXPECT_TRUE(p.A != closed && p.B != closed);
    for (const auto& [ids, pair] : reg().pairMemory) EXPECT_TRUE(ids.first != closed && ids.second != closed);
    while (reg().batchBusy || reg().passCounter > 0) {
        reg().batchPump();
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }

    const PoseMatrix before = slot(1).pose;
    reg().startGlobalSearch();
    test::pumpFindPairs(reg());
    reg().cancelGlobalSearch();
    landSearch();
    EXPECT_EQ(reg().globalNote, "Global search: cancelled.");
    EXPECT_EQ(reg().globalState, 0);
    EXPECT_EQ(slot(1).pose, before);
    EXPECT_EQ(app->shared.statusText(), "Global search: cancelled.");
}

// A landed search finds its pairs again over frames before its passes; Cancel then ends the run there: no pair is
// found again, the clouds stay where the search's solve put them (one undo takes them back, as after a cancel of
// its passes), and the search's note says so.
TEST_F(GlobalSearch, ACancelWhileTheLandingFindsThePairsEndsTheRunWhereTheSearchsSolvePutTheClouds)
{
    openScans();
    reg().startGlobalSearch();
    test::pumpFindPairs(reg());
    landSearch();
    ASSERT_TRUE(reg().findPairs.running()) << reg().globalNote;
    EXPECT_EQ(reg().globalState, 2) << "Cancel registration is the run's";
    const std::vector<RegPair> pairs = reg().pairs;
    std::vector<PoseMatrix> landed;
    for (const CloudSlot& s : list->clouds) landed.push_back(s.pose);
    reg().cancelBatch();
    while (reg().batchBusy || reg().passCounter > 0) {
        reg().batchPump();
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    EXPECT_EQ(reg().globalState, 0);
    EXPECT_EQ(reg().runUndoGroup, 0);
    ASSERT_EQ(reg().pairs.size(), pairs.size()) << "no pair found again";
    for (std::size_t k = 0; k < pairs.size(); ++k) EXPECT_EQ(reg().pairs[k].relPose, pairs[k].relPose) << k;
    for (std::size_t i = 0; i < landed.size(); ++i) EXPECT_EQ(slot(int(i)).pose, landed[i]) << i;
    EXPECT_NE(reg().globalNote.find(" Find pairs cancelled: the pairs, the stations and the clouds are as they were."),
              std::string::npos)
        << reg().globalNote;
}

TEST_F(GlobalSearch, SurveyNeighboursComeFromScanTimesElseFromTheFileNames)
{
    const char* names[] = {"scan_010", "scan_007", "scan_008", "scan_012", "scan_009", "scan_011", "scan_7", "other"};
    for (const char* name : names) list->addLoadedCloud(test::tinyCloud(), std::string("/job/") + name + ".las");
    using Pairs = std::vector<std::pair<std::int32_t, std::int32_t>>;
    reg().startGlobalSearch();
    test::pumpFindPairs(reg());
    // 007..012 in number order, each with its next two; the one-digit 7 and the name without digits have none.
    EXPECT_EQ(reg().globalJob.surveyPairs, (Pairs{{1, 2}, {1, 4}, {2, 4}, {2, 0}, {4, 0}, {4, 5}, {0, 5}, {0, 3}, {5, 3}}));
    landSearch();
    EXPECT_EQ(reg().globalNote, "Global search: fewer than two clouds with walls in their map.");
    EXPECT_EQ(app->shared.statusText(), reg().globalNote);
    EXPECT_EQ(reg().globalState, 0);

    // Every cloud with a scan time: the times' order; one without: the names again.
    const double times[] = {5, 4, 3, 2, 1, 0, 6, 7};
    for (std::size_t i = 0; i < 8; ++i) slot(int(i)).scanTime = times[i];
    reg().startGlobalSearch();
    test::pumpFindPairs(reg());
    EXPECT_EQ(reg().globalJob.surveyPairs, (Pairs{{5, 4}, {5, 3}, {4, 3}, {4, 2}, {3, 2}, {3, 1}, {2, 1}, {2, 0}, {1, 0},
                                                  {1, 6}, {0, 6}, {0, 7}, {6, 7}}));
    landSearch();
    slot(7).scanTime = std::nan("");
    reg().startGlobalSearch();
    test::pumpFindPairs(reg());
    EXPECT_EQ(reg().globalJob.surveyPairs.size(), 9u);
    landSearch();
}

// A verdict the growing block agrees with lands where the block placed it, though its refinement started from a
// map pose 25 deg away (a solution of another hypothesis the block adopted): the run-off gates measure from the
// block's pose. The same verdict without the block's agreement ran off its map pose and places nothing. A Cancel
// of the passes then ends the run: Global register can start again.
TEST_F(GlobalSearch, AVerdictTheBlockAgreesWithIsFoundWhereTheBlockPlacedIt)
{
    for (const bool agrees : {true, false}) {
        SCOPED_TRACE(agrees ? "the block agrees" : "a pair verdict alone");
        list->clouds.clear();
        openScans();
        GlobalSearchJob& job = reg().globalJob;
        job.scanIds = {slot(0).id, slot(1).id};
        job.posesAtStart = {slot(0).pose, slot(1).pose};
        job.scanners.assign(2, {std::nan(""), 0, 0});
        job.kinds.assign(2, 0);
        job.note.clear();
        PairEdge e;
        e.a = 0, e.b = 1;
        e.pose = truths[1];
        e.mapPose = poseMultiply(e.pose, test::yawAndShift(25, 0.5, 0));
        e.accepted = true;
        e.agreesWithBlock = agrees;
        job.results = {withAGoodFit(e)};
        reg().globalState = 1;
        job.done = 1;
        landSearch();  // the search's solve lands in a later frame
        if (agrees)
            EXPECT_LT(offTruth(1), 1e-6);
        else
            EXPECT_GT(offTruth(1), 0.5);
        reg().cancelBatch();
        while (reg().batchBusy || reg().passCounter > 0) {
            reg().batchPump();
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        EXPECT_EQ(reg().globalState, 0) << "Cancel ends the run's passes: Global register can start again";
    }
}

// Scans in their scanners' own frames: a verdict may name a hypothesis whose map pose lies 25 deg from its fit
// while another of the pair's hypotheses, 2 deg from it, refined to the same fit (a look-alike wall direction
// pulled back by the fit). Its run-off is measured from the nearer start, so it lands; a near start that refined
// elsewhere, or was refused, proves nothing, and the verdict places nothing, as one that ran off.
TEST_F(GlobalSearch, AVerdictReachedAlsoFromANearerStartIsFoundFromIt)
{
    const struct {
        const char* name;
        bool nearStartPassed;
        bool nearStartReachedTheFit;
        bool lands;
    } cases[] = {
        {"the near start passed and reached the same fit", true, true, true},
        {"the near start reached another fit", true, false, false},
        {"the near start was refused", false, true, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        list->clouds.clear();
        openScans();
        GlobalSearchJob& job = reg().globalJob;
        job.scanIds = {slot(0).id, slot(1).id};
        job.posesAtStart = {slot(0).pose, slot(1).pose};
        job.scanners.clear();
        for (int i = 0; i < 2; ++i) {
            std::array<double, 3> s{};
            ASSERT_TRUE(list->scannerPositionWorld(i, s));
            job.scanners.push_back(s);
        }
        job.kinds.assign(2, 0);
        job.note.clear();
        PairEdge e;
        e.a = 0, e.b = 1;
        e.pose = truths[1];
        e.mapPose = poseMultiply(e.pose, test::yawAndShift(25, 0.5, 0));
        PairHypothesis named, nearer;
        named.verified = named.accepted = true;
        named.mapPose = e.mapPose;
        named.refinedPose = e.pose;
        nearer.verified = true;
        nearer.accepted = c.nearStartPassed;
        nearer.mapPose = poseMultiply(e.pose, test::yawAndShift(2, 0.1, 0));
        nearer.refinedPose = c.nearStartReachedTheFit ? e.pose : poseMultiply(e.pose, test::yawAndShift(0, 0.3, 0));
        e.hypotheses = {nearer, named};
        e.hypothesis = 1;
        e.accepted = true;
        job.results = {withAGoodFit(e)};
        reg().globalState = 1;
        job.done = 1;
        landSearch();
        if (c.lands)
            EXPECT_LT(offTruth(1), 1e-6);
        else
            EXPECT_GT(offTruth(1), 0.5);
        reg().cancelBatch();
        while (reg().batchBusy || reg().passCounter > 0) {
            reg().batchPump();
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
    }
}

TEST_F(GlobalSearch, FewerThanTwoCloudsWithPointsStartNothing)
{
    list->addLoadedCloud(test::tinyCloud(), "/job/a.las");
    list->addLoadedCloud(test::cloudOf({}), "/job/empty.las");
    list->addLoadedCloud(test::tinyCloud(), "/job/b.las");
    reg().unpicked.insert(slot(2).id);
    reg().startGlobalSearch();
    test::pumpFindPairs(reg());
    EXPECT_EQ(reg().globalNote, "Global search: pick at least two clouds.");
    EXPECT_EQ(reg().globalState, 0);
    EXPECT_FALSE(reg().globalJob.worker.joinable());
    reg().unpicked.clear();
    // The system refuses a thread: nothing is left running. The first thread is Find pairs' job that reads the
    // scanners from the clouds' patterns: refused, the search does not start and the status line names the step.
    const struct {
        unsigned refused;
        const char* status;
    } cases[] = {{1, "Find pairs: the scanner positions from the scans' patterns could not start (no thread for the job): "
                     "the pairs, the stations and the clouds are as they were."},
                 {2, "Global search: the worker could not start."}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.status);
        reg().globalNote.clear();
        {
            ThreadStartFailureScope refused(c.refused);
            reg().startGlobalSearch();
            test::pumpFindPairs(reg());
            test::landGlobalSearch(reg());  // the scans sampled, then the worker's start
            EXPECT_EQ(threadStartCalls(), c.refused);
        }
        EXPECT_EQ(app->shared.statusText(), c.status);
        EXPECT_EQ(reg().globalState, 0);
        EXPECT_FALSE(reg().batchBusy);
        EXPECT_FALSE(reg().globalJob.running.load());
        EXPECT_FALSE(reg().globalJob.worker.joinable());
    }
}

TEST(GlobalSearchGroups, IndoorAndOutdoorApartWithTheUnknownJoiningTheMajority)
{
    using Members = std::vector<std::int32_t>;
    const struct {
        std::vector<std::int32_t> kinds;
        bool apart;
        std::vector<std::pair<std::int32_t, Members>> groups;
    } cases[] = {
        {{1, 1, 1, 2, 2, 2, 0}, true, {{1, {0, 1, 2, 6}}, {2, {3, 4, 5}}}},  // a tie: the unknown goes indoor
        {{1, 2, 2, 0}, true, {{2, {1, 2, 3}}}},                            // outdoor majority; one indoor dropped
        {{0, 0, 1}, true, {{1, {0, 1, 2}}}},
        {{0, 0, 0}, true, {{1, {0, 1, 2}}}},
        {{1, 1, 2, 2}, false, {{0, {0, 1, 2, 3}}}},
        {{1, 2}, true, {{0, {0, 1}}}},  // both groups too small: one search of all
    };
    for (const auto& c : cases) {
        const std::vector<SearchGroup> groups = searchGroups(c.kinds, c.apart);
        ASSERT_EQ(groups.size(), c.groups.size());
        for (std::size_t g = 0; g < groups.size(); ++g) {
            EXPECT_EQ(groups[g].kind, c.groups[g].first);
            EXPECT_EQ(groups[g].members, c.groups[g].second);
        }
    }
}

TEST(GlobalSearchNote, TheSummaryWithItsParts)
{
    BlockSearchReport r;
    r.scansWithWalls = 12;
    r.candidatePairs = 66;
    r.mapSeconds = 1.2;
    r.matchSeconds = 2.6;
    r.icpRuns = 80;
    r.verifySeconds = 14.4;
    EXPECT_EQ(globalSearchNote(r, true, 12, 0, 15),
              "Global search: 12 clouds mapped, 66 pairs searched in 4 s, 80 candidates verified in 14 s, 15 pairs accepted.");
    r.placed = 10;
    r.unplaced = 2;
    r.blockSeconds = 3.4;
    r.freeSpaceRefusals = 3;
    EXPECT_EQ(globalSearchNote(r, true, 7, 5, 0),
              "Global search: 12 clouds mapped, 66 pairs searched in 4 s, 80 candidates verified in 14 s, the block placed "
              "10 of 12 in 3 s, 7 indoor and 5 outdoor searched apart (the second bundle parks beside the first), 0 pairs "
              "accepted -- nothing placed (the maps found no walls in common; place the clouds roughly by hand and use "
              "Register and solve). 3 poses refused by the free space (walls where the other scanner saw empty space).");
    EXPECT_EQ(globalSearchNote(r, false, 7, 5, 1).find("apart"), std::string::npos);

    const struct {
        float progress;
        bool growing;
        const char* detail;
    } details[] = {{0.05f, false, "global search: wall maps"},
                   {0.3f, true, "global search: correlating every pair"},
                   {0.7f, true, "global search: verifying the best hypotheses"},
                   {0.95f, false, "global search: verifying the best hypotheses"},
                   {0.95f, true, "global search: growing the block"}};
    for (const auto& d : details) EXPECT_STREQ(globalSearchDetail(d.progress, d.growing), d.detail) << d.progress;
}

}  // namespace
}  // namespace zelt
