#pragma once
// The generated house scanned from its rooms and doorways in the true world frame (no pose errors in the files),
// as the window tests of the registration part open it: each station's file, name, kind, room and scanner
// position from scans.csv, and chains of stations that see each other.
#include "synth/scan_job_rows.h"
#include "synth/scanjob.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

namespace zelt::test {

struct Station {
    std::string file, name, kind;
    int room = -1;
    std::array<double, 3> position{};
};

// The house scanned from its rooms and doorways in the true world frame (no pose errors in the files).
inline std::vector<Station> writeHouseJob(const std::filesystem::path& folder)
{
    ScanJobParams params;
    params.pointsPerScan = 150000;
    params.stationsOutside = false;
    params.outputFrame = 2;
    params.rangeScaleErr = 0;
    params.writeReference = false;
    params.writeObj = false;
    std::string error;
    std::vector<std::string> files;
    EXPECT_TRUE(writeScanJob(folder.string(), params, nullptr, nullptr, &error, &files)) << error;
    std::vector<Station> out;
    for (const ScanJobRow& r : readScanJobRows(folder))
        out.push_back({(folder / r.file).string(), r.name, r.kind, r.room, r.position});
    return out;
}

// Stations that see each other in a chain: a room, a doorway of it, the room behind, and so on.
inline std::vector<Station> stationChain(const std::vector<Station>& all, std::size_t count)
{
    std::vector<Station> out;
    auto roomStation = [&](int room) {
        return std::find_if(all.begin(), all.end(), [&](const Station& s) { return s.kind == "room" && s.room == room; });
    };
    int room = 0;
    out.push_back(*roomStation(0));
    std::vector<int> rooms{0};
    while (out.size() < count) {
        bool grew = false;
        for (const Station& s : all) {
            int a = 0, b = 0;
            if (s.kind != "door" || std::sscanf(s.name.c_str(), "door_%d-%d", &a, &b) != 2) continue;
            const int other = a - 1 == room ? b - 1 : b - 1 == room ? a - 1 : -1;
            if (other < 0 || std::count(rooms.begin(), rooms.end(), other)) continue;
            out.push_back(s);
            if (out.size() < count && roomStation(other) != all.end()) out.push_back(*roomStation(other));
            rooms.push_back(other);
            room = other;
            grew = true;
            break;
        }
        if (!grew) break;
    }
    return out;
}

}  // namespace zelt::test
