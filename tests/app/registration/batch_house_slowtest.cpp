// Register and solve on the generated house as the Registration window runs it, without a window: the 12
// stations of the scan job in its perturbed frame (0.3 m, 3 degree pose errors, no station records), read into
// one shared frame like the program's open and registered in two passes; every cloud ends within 2 cm / 0.2
// degrees of its true pose relative to the fixed cloud (job.json), read from the report the dialog saves.
#include "app/app_fixture.h"
#include "app/registration/report_rows.h"
#include "cloud/las_reader.h"
#include "synth/scanjob.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <thread>

namespace zelt {
namespace {

namespace fs = std::filesystem;

// A station's file read into the shared frame whose origin is `origin` (the first cloud's, as the open does).
std::shared_ptr<LoadedOctree> readStation(const std::string& path, const double origin[3])
{
    LasReader reader;
    std::string error;
    EXPECT_TRUE(reader.open(path, &error)) << error;
    std::vector<LasPoint> batch;
    auto c = std::make_shared<LoadedOctree>();
    const auto eight = [](std::uint16_t v) { return std::uint8_t(v > 255 ? v >> 8 : v); };
    while (reader.read(batch, 1 << 20) > 0)
        for (const LasPoint& p : batch)
            c->points.push_back(OctPoint{float(p.x - origin[0]), float(p.y - origin[1]), float(p.z - origin[2]),
                                         eight(p.red), eight(p.green), eight(p.blue), 255});
    float lo[3] = {1e30f, 1e30f, 1e30f}, hi[3] = {-1e30f, -1e30f, -1e30f};
    for (const OctPoint& p : c->points) {
        const float xyz[3] = {p.x, p.y, p.z};
        for (int a = 0; a < 3; ++a) {
            lo[a] = std::min(lo[a], xyz[a]);
            hi[a] = std::max(hi[a], xyz[a]);
        }
    }
    c->filePoints = c->points.size();
    for (int a = 0; a < 3; ++a) {
        c->boundsMin[a] = lo[a];
        c->boundsMax[a] = hi[a];
        c->cloudMin[a] = origin[a];
    }
    const float size = std::max({hi[0] - lo[0], hi[1] - lo[1], hi[2] - lo[2]});
    c->loadedNodes.push_back(LoadedNode{0, std::uint32_t(c->points.size()), {lo[0], lo[1], lo[2]}, size, 0, 1, 0.02f, 0});
    return c;
}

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
        LasReader first;
        ASSERT_TRUE(first.open(files[0], &error)) << error;
        const double origin[3] = {first.header.min[0], first.header.min[1], first.header.min[2]};
        for (const std::string& f : files) list->addLoadedCloud(readStation(f, origin), f);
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
