// Register and solve on the generated house as the Registration window runs it, without a window: the 12
// stations of the scan job in its perturbed frame (0.3 m, 3 degree pose errors, no station records), read into
// one shared frame like the program's open and registered in two passes; every cloud ends within 2 cm / 0.2
// degrees of its true pose relative to the fixed cloud (job.json), read from the report the dialog saves.
#include "app/app_fixture.h"
#include "app/registration/global_run.h"
#include "app/registration/part.h"
#include "app/registration/report_rows.h"
#include "app/registration/load_all.h"
#include "synth/scanjob.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <thread>

namespace zelt {
namespace {

namespace fs = std::filesystem;

struct BatchHouse : test::AppFixture {
    RegistrationPart& reg() { return app->registrationPart; }
    fs::path job = dir / "scan_job";

    // The job the scan-job window writes with its outside stations switched off, every station opened.
    void openHouse()
    {
        ScanJobParams params;
        params.stationsOutside = false;
        params.writeReference = false;
        params.writeObj = false;
        std::string error;
        std::vector<std::string> files;
        ASSERT_TRUE(writeScanJob(job.string(), params, nullptr, nullptr, &error, &files)) << error;
        ASSERT_EQ(files.size(), 12u);
        ASSERT_TRUE(test::loadAllAsTheWindowDoes(*app, files, dir.path()));
        for (CloudSlot& s : list->clouds) s.locked = false;
        reg().fixedCloudId = list->clouds[0].id;
    }
    // The frames of the machinery until the passes are over; the worst station after each pass's solve.
    std::vector<double> runPasses()
    {
        std::vector<double> worst;
        int pass = reg().passCounter;
        while (reg().batchBusy || reg().passCounter > 0) {
            if (reg().passCounter != pass) {
                worst.push_back(worstError().first);
                pass = reg().passCounter;
            }
            reg().batchPump();
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        worst.push_back(worstError().first);
        return worst;
    }
    std::pair<double, double> worstError()
    {
        const fs::path csv = dir / "report.csv";
        reg().writeRegReport(csv.string());
        double metres = 1e9, degrees = 1e9;
        EXPECT_TRUE(test::worstPoseError(test::reportClouds(csv), test::jobPoses(job / "job.json"), metres, degrees));
        return {metres, degrees};
    }
};

TEST_F(BatchHouse, RegisterAndSolvePlacesEveryStationWithinTwoCentimetres)
{
    openHouse();
    reg().registerAndSolve();
    ASSERT_TRUE(reg().batchBusy);
    test::pumpFindPairs(reg());
    const std::vector<double> worst = runPasses();
    std::printf("%s\n", reg().solveNote.c_str());
    ASSERT_EQ(worst.size(), 2u) << "two passes";
    std::printf("worst station after pass 1: %.4f m, after pass 2: %.4f m\n", worst[0], worst[1]);
    EXPECT_EQ(reg().solveNote.rfind("Pose graph (pass 2): 11 clouds moved (1 fixed, 0 not connected)", 0), 0u)
        << reg().solveNote;
    const auto [metres, degrees] = worstError();
    EXPECT_LT(metres, 0.02);
    EXPECT_LT(degrees, 0.2);
    // The second pass re-registers the pairs the first refused from the solved poses: it must not pull the block
    // away from where the first put it.
    EXPECT_LT(worst[1], worst[0] + 0.005);
}

}  // namespace
}  // namespace zelt
