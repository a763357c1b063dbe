// Global register on small jobs that are hard to place: a house of one room (nothing to take it for), a corridor
// of identical empty rooms, a job with a station that sees nothing but a blank wall, scans of different
// densities, and an empty room without windows scanned from its middle whose scan opens turned half a turn about
// its scanner (its walls fall on themselves so turned). Each station the result calls solved lies on its truth; any other is reported as not solved
// (suspect or not connected), the notes count the stations as the rows leave them and name the fixed cloud where
// no pair joins it to the others (the blank wall's station stays put), and undoing the run's steps takes every
// cloud back to where it was opened.
#include "app/app_fixture.h"
#include "app/drafting/command_host.h"
#include "app/registration/part.h"
#include "app/registration/global_run.h"
#include "app/registration/report_rows.h"
#include "app/registration/load_all.h"
#include "app/registration/scan_files.h"
#include "synth/scanjob.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <regex>
#include <thread>

namespace zelt {
namespace {

namespace fs = std::filesystem;

struct HardJob {
    const char* what;
    std::int32_t roomsX = 1, roomsY = 1;
    double houseW = 7, houseD = 5;
    bool emptyRooms = false;
    bool blankWallStation = false;
    bool thinEveryOther = false;  // every second scan keeps a quarter of its points
    std::int32_t seed = 3, windowsPerWall = 1;
    const char* turnedStation = nullptr;  // its scan opens turned half a turn about its scanner
};

// x, y -> -x, -y: half a turn about the scanner at the origin of a scan's own frame.
const Eigen::Matrix4d kHalfTurn = Eigen::Vector4d(-1, -1, 1, 1).asDiagonal();

// What the test list shows of a job (and so the name the test runner knows it by): its name.
void PrintTo(const HardJob& c, std::ostream* os) { *os << c.what; }

struct GlobalBadInput : test::AppFixture, ::testing::WithParamInterface<HardJob> {
    RegistrationPart& reg() { return app->registrationPart; }
    fs::path job = dir / "job";
    std::vector<PoseMatrix> opened;

    void openJob(const HardJob& c)
    {
        ScanJobParams params;
        params.seed = c.seed;
        params.windowsPerWall = c.windowsPerWall;
        params.pointsPerScan = 60000;
        params.roomsX = c.roomsX;
        params.roomsY = c.roomsY;
        params.houseW = c.houseW;
        params.houseD = c.houseD;
        params.stationsOutside = false;
        if (c.emptyRooms) params.furnitureMin = params.furnitureMax = 0;
        params.outputFrame = 1;
        params.writeReference = false;
        params.writeObj = false;
        std::vector<std::string> files;
        ASSERT_NO_FATAL_FAILURE(test::writeJobScans(job, params, files));
        ASSERT_GE(files.size(), 2u);
        ASSERT_NO_FATAL_FAILURE(
            test::changeHardJobFiles(job, files, {c.turnedStation, c.thinEveryOther, c.blankWallStation}));
        ASSERT_TRUE(test::loadAllAsTheWindowDoes(*app, files, dir.path()));
        for (CloudSlot& s : list->clouds) {
            s.locked = false;
            opened.push_back(s.pose);
        }
        reg().keepFixedCloudValid();
        // The station that sees nothing stays put.
        if (c.blankWallStation) reg().fixedCloudId = test::blankWallCloudId(*list);
    }
};

TEST_P(GlobalBadInput, EachStationLandsOnItsTruthOrIsReportedNotSolvedAndTheRunUndoes)
{
    const HardJob c = GetParam();
    {
        openJob(c);
        test::runGlobalRegister(reg());
        const std::string notes = reg().globalNote + "\n" + reg().solveNote;
        const std::vector<test::ReportCloudRow> rows = test::reportRows(reg(), dir / "report.csv");
        ASSERT_EQ(rows.size(), opened.size()) << notes;
        auto truth = test::jobPoses(job / "job.json", true);
        for (auto& [file, poses] : truth)
            if (c.turnedStation && file.find(c.turnedStation) != std::string::npos) poses.first = poses.first * kHalfTurn;
        // The blank wall has no truth to be judged by: it must not be reported solved.
        for (const test::ReportCloudRow& r : rows)
            if (!truth.count(r.file)) {
                EXPECT_NE(r.state, "solved") << r.file << "\n" << notes;
                truth[r.file] = {Eigen::Matrix4d::Identity(), Eigen::Matrix4d::Identity()};
            }
        const std::map<std::string, test::PoseError> errors = test::poseErrorsInTheirBundles(rows, truth);
        ASSERT_EQ(errors.size(), rows.size()) << notes;
        int solved = 0;
        for (const test::ReportCloudRow& r : rows) {
            if (r.fixed || r.state == "fixed") continue;
            const test::PoseError& e = errors.at(r.file);
            test::printStation(r, e);
            if (r.state == "solved") {
                ++solved;
                EXPECT_TRUE(e.metres < 0.02 && e.degrees < 0.2) << r.file << " called solved " << e.metres << " m, "
                                                                << e.degrees << " deg off\n" << notes;
            } else {
                EXPECT_TRUE(r.state == "suspect" || r.state == "unconnected" || r.state == "-") << r.state;
            }
        }
        std::printf("%s: %d of %zu stations solved\n%s\n", c.what, solved, rows.size() - 1, notes.c_str());
        // The notes count the stations as the rows leave them: the solve's not connected ones are those left
        // unconnected, and its free-space check counts none of them among the placed stations.
        const int unconnected = int(std::count_if(rows.begin(), rows.end(),
                                                  [](const test::ReportCloudRow& r) { return r.state == "unconnected"; }));
        std::smatch m;
        if (std::regex_search(reg().solveNote, m, std::regex(R"(\((\d+) fixed, (\d+) not connected\))"))) {
            EXPECT_EQ(std::stoi(m[2].str()), unconnected) << notes;
        }
        if (std::regex_search(reg().solveNote, m,
                              std::regex(R"(Free-space check: (\d+) of (\d+) placed stations pass)"))) {
            EXPECT_LE(std::stoi(m[2].str()), int(rows.size()) - unconnected) << notes;
        }
        // The note says whom no pair joins to the block: the fixed cloud by name where the solve joined no cloud
        // to it (the others may be well joined among themselves), else how many clouds are cut off from it; the
        // Clouds table agrees (the fixed cloud the one without a pair, the others' pairs kept).
        const std::uint64_t fixed = reg().fixedCloudId;
        const bool namesTheFixedCloud = std::regex_search(
            reg().globalNote, m, std::regex(R"(No pair joins the fixed cloud (\S+) to the others: (\d+) clouds? not connected)"));
        if (namesTheFixedCloud) {
            EXPECT_EQ(m[1].str(), reg().cloudName(fixed)) << notes;
            EXPECT_LE(std::stoi(m[2].str()), unconnected) << notes;
        }
        if (c.blankWallStation) {
            EXPECT_TRUE(namesTheFixedCloud) << "the station that sees nothing is the fixed cloud\n" << notes;
            EXPECT_EQ(reg().globalNote.find("to the fixed cloud: not connected"), std::string::npos) << notes;
            if (namesTheFixedCloud) {
                EXPECT_EQ(std::stoi(m[2].str()), unconnected) << notes;
            }
            EXPECT_TRUE(reg().pairedClouds(fixed).empty()) << notes;
            for (const CloudSlot& s : list->clouds) {
                if ((reg().solveStateHere(s.id) & 15) == 3) {
                    EXPECT_FALSE(reg().pairedClouds(s.id).empty()) << s.name << " is joined to the others\n" << notes;
                }
            }
        }
        // Every move the run made is an undo step.
        for (int k = 0; k < 50 && app->commands.undoRedo(true); ++k) {
        }
        for (std::size_t i = 0; i < list->clouds.size(); ++i)
            for (std::size_t m = 0; m < 16; ++m)
                EXPECT_NEAR(list->clouds[i].pose[m], opened[i][m], 1e-9) << list->clouds[i].name << " did not undo";
    }
}

const HardJob kJobs[] = {
    {"OneRoom", 1, 1, 7, 5},
    {"CorridorOfIdenticalEmptyRooms", 4, 1, 18, 4.5, true},
    {"AStationSeeingOnlyABlankWall", 2, 1, 10, 5, false, true},
    {"ScansOfDifferentDensities", 2, 1, 10, 5, false, false, true},
    {"ARoomTurnedHalfATurnAboutItsScanner", 2, 1, 10, 6, true, false, false, 5, 0, "room_2_1"},
};
INSTANTIATE_TEST_SUITE_P(Jobs, GlobalBadInput, ::testing::ValuesIn(kJobs),
                         [](const ::testing::TestParamInfo<HardJob>& info) { return std::string(info.param.what); });

}  // namespace
}  // namespace zelt
