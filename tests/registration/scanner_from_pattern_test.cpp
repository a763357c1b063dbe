// The scanner read from its own point pattern: on the generated house and site, where the pair finder's floor
// station lies a tripod's height below it, and on a room sampled at random, which has no pattern to read.
#include <gtest/gtest.h>

#include <cmath>

#include "registration/pair_scoring.h"
#include "registration/scanner_from_pattern.h"
#include "scan_job_pairs.h"
#include "synthetic_rooms.h"

namespace zelt {
namespace {

std::vector<float> inWorld(const test::ScanStation& s)
{
    std::vector<float> w;
    w.reserve(s.xyz.size());
    const auto& r = s.worldFromLocal.r;
    const auto& t = s.worldFromLocal.t;
    for (std::size_t i = 0; i + 2 < s.xyz.size(); i += 3)
        for (int row = 0; row < 3; ++row)
            w.push_back(float(r[3 * row] * s.xyz[i] + r[3 * row + 1] * s.xyz[i + 1] + r[3 * row + 2] * s.xyz[i + 2] + t[row]));
    return w;
}

StationEstimate floorStation(const std::vector<float>& xyz)
{
    std::vector<ScoreCloud> one{{0, xyz.data(), xyz.size() / 3}};
    std::vector<ScoredPair> none;
    std::vector<StationEstimate> stations;
    scorePairs(one, ScoreParams{}, none, &stations, nullptr);
    return stations.at(0);
}

double distance(const std::array<double, 3>& a, const std::array<double, 3>& b)
{
    return std::hypot(a[0] - b[0], a[1] - b[1], a[2] - b[2]);
}

// Every station of the house (100,000 points, rooms and doorways) and of the site (every fourth of its stations,
// among them those outside): found within a centimetre, where the floor station is over a metre off.
TEST(ScannerFromPattern, FindsEveryScannerOfTheGeneratedJobsWithinACentimetre)
{
    for (const test::ScanJobData* job : {&test::scanJob(), &test::siteScanJob()}) {
        ASSERT_TRUE(job->ok);
        const std::size_t every = job == &test::scanJob() ? 1 : 4;
        for (std::size_t i = 0; i < job->stations.size(); i += every) {
            const test::ScanStation& s = job->stations[i];
            const std::vector<float> xyz = inWorld(s);
            const std::array<double, 3> truth = s.worldFromLocal.t;
            const StationEstimate start = floorStation(xyz);
            EXPECT_GT(distance(start, truth), 1.0) << s.name << ": the floor station, below the scanner";
            std::array<double, 3> found{};
            ASSERT_TRUE(scannerFromPointPattern(xyz, start, found)) << s.name;
            EXPECT_LT(distance(found, truth), 0.01) << s.name << " (" << s.kind << ")";
        }
    }
}

// Points sampled at random over a room's faces keep no scan grid: no viewpoint fits them better than another.
TEST(ScannerFromPattern, ARoomSampledAtRandomGivesNoScanner)
{
    const std::vector<float> xyz = test::room(5);
    std::array<double, 3> found{};
    EXPECT_FALSE(scannerFromPointPattern(xyz, {0, 0, 0}, found));
}

}  // namespace
}  // namespace zelt
