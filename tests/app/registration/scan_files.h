#pragma once
// Generated scans changed on disk before they are opened, so a hard job is a folder of files as a user would
// open it: a scan turned half a turn about its scanner, a scan keeping a quarter of its points, and a station
// that sees only a blank wall.
#include "app/clouds/list.h"
#include "app/registration/rooms.h"
#include "cloud/formats/las_reader.h"
#include "synth/synth_las.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

namespace zelt::test {

// Writes the scan anew with each point as `edit` leaves it, without those it returns false for (given the point's
// index in the file).
inline void rewriteScanFile(const std::string& path, const std::function<bool(std::size_t, ScanPoint&)>& edit)
{
    std::vector<ScanPoint> kept;
    std::string why;
    {
        LasReader reader;
        ASSERT_TRUE(reader.open(path, &why)) << why;
        std::vector<LasPoint> batch;
        std::size_t index = 0;
        const auto byte = [](std::uint16_t v) { return std::uint8_t(v > 255 ? v >> 8 : v); };
        while (reader.read(batch, 1 << 20) > 0)
            for (const LasPoint& p : batch) {
                ScanPoint s{p.x, p.y, p.z, p.intensity, byte(p.red), byte(p.green), byte(p.blue), p.cls};
                if (edit(index++, s)) kept.push_back(s);
            }
    }
    ASSERT_TRUE(writeScanLas(path, kept, &why)) << why;
}

// x, y -> -x, -y: the scan turned half a turn about the origin of its frame (its scanner, in a scanner-local job).
inline void turnScanFileHalfAboutItsOrigin(const std::string& path)
{
    rewriteScanFile(path, [](std::size_t, ScanPoint& p) {
        p.x = -p.x, p.y = -p.y;
        return true;
    });
}

// The scan with every fourth of its points.
inline void keepAQuarterOfTheScanFile(const std::string& path)
{
    rewriteScanFile(path, [](std::size_t i, ScanPoint&) { return i % 4 == 0; });
}

// A station that sees only a flat wall 1.5 m in front of it (blankWall), as a scan file in the job's folder with
// its scanner's record ("0 0 0": its own frame), added to the files to open.
inline constexpr const char* kBlankWallScan = "scan_blank_wall.las";
inline void addBlankWallScan(const std::filesystem::path& job, std::vector<std::string>& files)
{
    const std::string path = (job / kBlankWallScan).string();
    const std::vector<float> xyz = blankWall();
    std::vector<ScanPoint> points;
    for (std::size_t i = 0; i + 2 < xyz.size(); i += 3)
        points.push_back(ScanPoint{xyz[i], xyz[i + 1], xyz[i + 2], 0, 100, 100, 100, 0});
    std::string why;
    ASSERT_TRUE(writeScanLas(path, points, &why)) << why;
    std::ofstream(path + ".station.txt") << "0 0 0\n";
    files.push_back(path);
}

// What a hard job changes in its generated folder before it is opened.
struct HardJobChanges {
    const char* turnedStation = nullptr;  // the scan whose name holds this is turned half a turn about its scanner
    bool thinEveryOther = false;          // every other scan keeps a quarter of its points
    bool blankWall = false;               // a station that sees only a blank wall is added
};

// Each scan given its scanner's record ("0 0 0": its own frame), as a converted scanner file carries it, and the
// changes written to disk, so the folder opens as a user's would.
inline void changeHardJobFiles(const std::filesystem::path& job, std::vector<std::string>& files,
                               const HardJobChanges& changes)
{
    for (std::size_t k = 0; k < files.size(); ++k) {
        std::ofstream(files[k] + ".station.txt") << "0 0 0\n";
        if (changes.turnedStation && files[k].find(changes.turnedStation) != std::string::npos) {
            ASSERT_NO_FATAL_FAILURE(turnScanFileHalfAboutItsOrigin(files[k]));
        }
        if (changes.thinEveryOther && k % 2 == 1) {
            ASSERT_NO_FATAL_FAILURE(keepAQuarterOfTheScanFile(files[k]));
        }
    }
    if (changes.blankWall) {
        ASSERT_NO_FATAL_FAILURE(addBlankWallScan(job, files));
    }
}

// The opened blank wall's cloud, or 0.
inline std::uint64_t blankWallCloudId(const CloudList& list)
{
    for (const CloudSlot& s : list.clouds)
        if (std::filesystem::path(s.sourcePath).filename() == kBlankWallScan) return s.id;
    return 0;
}

}  // namespace zelt::test
