#pragma once
// Global register as the frame loop drives it, for the tests that run whole jobs headless: the search's landing
// asked each frame until it has landed, then the batch's passes pumped until they are over; the generated jobs
// they run on and the report they read back.
#include "app/registration/part.h"
#include "app/registration/report_rows.h"
#include "synth/scanjob.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <map>
#include <string>
#include <thread>
#include <vector>

namespace zelt::test {

inline void landGlobalSearch(RegistrationPart& reg)
{
    while (reg.globalState == 1) {
        reg.globalSearchEnd();
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}

// The frames of Find pairs' stage, while the scanners of the clouds without a record are read from their patterns.
inline void pumpFindPairs(RegistrationPart& reg)
{
    while (reg.findPairs.running()) {
        reg.batchPump();
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
}

// Find pairs as the frames run it: the pairs listed once its stage is over.
inline void findPairs(RegistrationPart& reg, bool keepAccepted = false)
{
    reg.startBatchRegistration(keepAccepted);
    pumpFindPairs(reg);
}

inline void pumpBatchPasses(RegistrationPart& reg)
{
    while (reg.batchBusy || reg.passCounter > 0) {
        reg.batchPump();
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

// The frames of the machinery from the start of the search until the batch passes are over.
inline void runGlobalRegister(RegistrationPart& reg)
{
    reg.startGlobalSearch();
    pumpFindPairs(reg);
    ASSERT_EQ(reg.globalState, 1);
    landGlobalSearch(reg);
    pumpBatchPasses(reg);
}

// Two rooms and their doorway, few points a scan, written in the generator's perturbed frame: a job whose whole
// registration run takes seconds.
inline ScanJobParams smallTwoRoomJob()
{
    ScanJobParams params;
    params.roomsX = 2;
    params.roomsY = 1;
    params.houseW = 9;
    params.houseD = 5;
    params.pointsPerScan = 40000;
    params.stationsOutside = false;
    params.writeReference = false;
    params.writeObj = false;
    return params;
}

// Writes the generated job into the folder; its scans (the scan_*.las files) in name order.
inline void writeJobScans(const std::filesystem::path& job, const ScanJobParams& params,
                          std::vector<std::string>& scans)
{
    std::string error;
    std::vector<std::string> written;
    ASSERT_TRUE(writeScanJob(job.string(), params, nullptr, nullptr, &error, &written)) << error;
    scans.clear();
    for (const std::string& f : written) {
        const std::filesystem::path p = job / std::filesystem::path(f).filename();
        if (p.extension() == ".las" && p.filename().string().rfind("scan_", 0) == 0) scans.push_back(p.string());
    }
    std::sort(scans.begin(), scans.end());
}

// The run's register report as the window writes it, read back cloud by cloud.
inline std::vector<ReportCloudRow> reportRows(RegistrationPart& reg, const std::filesystem::path& csv)
{
    reg.writeRegReport(csv.string());
    return reportClouds(csv);
}

// A station's line of the run's table: its file, its state and how far it lies from its truth.
inline void printStation(const ReportCloudRow& r, const PoseError& e)
{
    std::printf("  %-28s %-11s %.4f m, %.3f deg\n", r.file.c_str(), r.state.c_str(), e.metres, e.degrees);
}

// Which way a station is off, beside where it stands from the fixed station (a bend shows as errors one way); no
// line without its true place or the fixed one's.
inline void printWhichWayOff(const ReportCloudRow& r, const std::map<std::string, TruePlace>& places,
                             const TruePlace* fixedPlace)
{
    if (!places.count(r.file) || !fixedPlace) return;
    const TruePlace& t = places.at(r.file);
    const Eigen::Vector3d off = (r.pose * t.station - t.pose * t.station).head<3>();
    const Eigen::Vector3d from = (t.pose * t.station - fixedPlace->pose * fixedPlace->station).head<3>();
    std::printf("    off %+.4f %+.4f %+.4f m, %.1f m from the fixed station at %+.1f %+.1f\n", off.x(), off.y(), off.z(),
                from.head<2>().norm(), from.x(), from.y());
}

}  // namespace zelt::test
