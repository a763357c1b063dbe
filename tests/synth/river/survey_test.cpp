// A whole survey on a small site: the LAS against its header and an independent reader, the side files, the
// same bytes whatever the number of workers, and the run's failures (cancel, unwritable file, full disk).
#include "synth/river/parallel.h"
#include "synth/river/survey.h"
#include "cloud/formats/las_reader.h"
#include "cloud/octree/octree_builder.h"
#include "platform/file_faults.h"
#include "support/test_paths.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>

namespace zelt::synth::river {
namespace {

// Runs whole surveys into temporary folders and judges them by the bytes, messages and phases they
// leave. The survey helper calls writeRiverSurvey and gathers its outcome in a SurveyRun, and
// bytesOf and at then take the written files apart. Other tests compare worker counts, force
// failures, switch off the side files or hand the files to outside programs. Settings made through
// the ForTesting calls are not tied to a run, so a test puts them back to 0 itself.
std::string bytesOf(const std::filesystem::path& p)
{
    std::ifstream in(p, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// Copies the bytes because record fields need not be aligned: records are 34 bytes long, so a
// 4-byte coordinate often starts off its boundary. There is no bounds check, so the caller must
// first know that the string is long enough.
template <class T>
T at(const std::string& b, std::size_t offset)
{
    T v;
    std::memcpy(&v, b.data() + offset, sizeof v);
    return v;
}

// The small preset: a 400 x 300 m site flown once, at a pulse rate that keeps the run short.
Params smallSurvey(double pulseRate = 4000)
{
    Params p;
    p.siteLength = 400;
    p.siteWidth = 300;
    p.missions = 1;
    p.pulseRate = pulseRate;
    return p;
}

// What one run left behind. phases takes one entry per progress report, so a phase that reports
// repeatedly appears repeatedly.
struct SurveyRun {
    bool ok = false;
    std::string summary, error;
    std::vector<std::string> phases;
};

// cancelAtReport counts reports from 1. The default -1 never matches, because the list already
// holds the new entry when its size is compared.
SurveyRun survey(const std::string& path, const Params& p, std::atomic<bool>* cancel = nullptr, int cancelAtReport = -1)
{
    SurveyRun r;
    SynthProgress progress;
    progress.cancel = cancel;
    progress.progress = [&](float, const std::string& phase) {
        r.phases.push_back(phase);
        // The flag is raised inside the callback, so the run is cancelled at a known report
        // instead of after some time, and the test does not depend on the machine's speed.
        if (cancel && int(r.phases.size()) == cancelAtReport) cancel->store(true);
    };
    r.ok = writeRiverSurvey(path, p, &progress, &r.summary, &r.error);
    return r;
}

TEST(RiverSurvey, SmallSiteWritesAConsistentLasAndItsSideFiles)
{
    test::TempDir dir;
    const std::string path = (dir / "river.las").string();
    const SurveyRun r = survey(path, smallSurvey());
    ASSERT_TRUE(r.ok) << r.error;
    const std::string las = bytesOf(path);
    ASSERT_GE(las.size(), 227u);
    const std::uint32_t n = at<std::uint32_t>(las, 107);
    ASSERT_GT(n, 1000u);
    // A 227-byte header and 34 bytes per point account for the whole file, so nothing may stand
    // between them or after the last record: 2000 points give 227 + 68000 = 68227 bytes.
    EXPECT_EQ(las.size(), 227u + 34u * n);
    EXPECT_EQ(las.substr(0, 4), "LASF");
    EXPECT_EQ(las[104], 3);
    EXPECT_EQ(at<std::uint16_t>(las, 105), 34);
    EXPECT_EQ(at<double>(las, 155), 461000.0);
    std::uint64_t byReturn[5] = {};
    // The bounds start inverted, beyond any site coordinate, so that the first point sets both
    // ends.
    double lo[3] = {1e300, 1e300, 1e300}, hi[3] = {-1e300, -1e300, -1e300};
    for (std::uint32_t i = 0; i < n; ++i) {
        const std::size_t o = 227 + 34 * std::size_t(i);
        // One byte packs the return number in bits 0 to 2 and the pulse's number of returns in
        // bits 3 to 5: 26 gives return 26 & 7 = 2 of 26 >> 3 = 3.
        const unsigned char rb = std::uint8_t(las[o + 14]);
        const int ret = rb & 7, count = (rb >> 3) & 7;
        ASSERT_GE(ret, 1);
        ASSERT_LE(ret, count);
        ++byReturn[ret - 1];
        // Byte 15 of a record is its classification and byte 17 its user data; in this mode the
        // two must agree.
        EXPECT_EQ(std::uint8_t(las[o + 15]), std::uint8_t(las[o + 17])) << "the truth is written in class mode 0";
        // Coordinates are stored as whole millimetres from the header's offset: a stored x of 1500
        // is 1.5 + 461000 = 461001.5. The z offset is 0.
        const double v[3] = {at<std::int32_t>(las, o) * 0.001 + 461000, at<std::int32_t>(las, o + 4) * 0.001 + 7702000,
                             at<std::int32_t>(las, o + 8) * 0.001};
        for (int a = 0; a < 3; ++a) lo[a] = std::min(lo[a], v[a]), hi[a] = std::max(hi[a], v[a]);
    }
    for (int r5 = 0; r5 < 5; ++r5) EXPECT_EQ(at<std::uint32_t>(las, 111 + 4 * r5), byReturn[r5]);
    for (int a = 0; a < 3; ++a) {
        // The tolerance lets the header's bounds differ by one 0.001 m step from the rounded
        // coordinates, with a little room for floating-point error.
        EXPECT_NEAR(at<double>(las, 179 + 16 * a), hi[a], 0.0011);
        EXPECT_NEAR(at<double>(las, 187 + 16 * a), lo[a], 0.0011);
    }
    // The program's own reader agrees with the header.
    LasReader reader;
    std::string error;
    ASSERT_TRUE(reader.open(path, &error)) << error;
    std::vector<LasPoint> batch;
    std::uint64_t read = 0;
    while (reader.read(batch, 1 << 20) > 0) read += batch.size();
    EXPECT_EQ(read, n);
    // And the octree builder takes every record.
    OctreeBuildStats stats;
    ASSERT_TRUE(buildOctree(path, (dir / "river.octree").string(), nullptr, &stats, &error)) << error;
    EXPECT_EQ(stats.sourceHeaderCount, n);
    EXPECT_EQ(stats.pointCount, n);
    EXPECT_EQ(stats.warning, "");

    for (const char* side : {"river_trajectory.csv", "river_truth.dxf", "river_truth.json", "river_trees.csv"})
        EXPECT_TRUE(std::filesystem::exists(dir / side)) << side;
    const std::string trajectory = bytesOf(dir / "river_trajectory.csv");
    EXPECT_EQ(trajectory.rfind("gps_time,x,y,z,roll_deg,pitch_deg,heading_deg,strip,mission\r\n", 0), 0u);
    // The line end in the search text ties the time to the start of a row, so the same digits
    // inside another column would not pass.
    EXPECT_NE(trajectory.find("\r\n219600.00,"), std::string::npos);
    const std::string json = bytesOf(dir / "river_truth.json");
    EXPECT_NE(json.find("\"name\": \"river (at the west end; it falls 0.220000 m per km)\""), std::string::npos);
    EXPECT_NE(json.find("\"riverLevelChangePerMission\": [0.000]"), std::string::npos);
    const std::string dxf = bytesOf(dir / "river_truth.dxf");
    EXPECT_NE(dxf.find("WATER_TRUTH\r\n"), std::string::npos);
    EXPECT_NE(dxf.find("FLIGHT_LINES\r\n"), std::string::npos);
    EXPECT_NE(dxf.find("ROADS_INPUT\r\n"), std::string::npos);
    EXPECT_NE(dxf.find("ROADS_TRUTH\r\n"), std::string::npos);
    EXPECT_NE(dxf.find("BRIDGE_TRUTH\r\n"), std::string::npos);
    EXPECT_NE(json.find("\"name\": \"main road\""), std::string::npos);
    EXPECT_NE(r.summary.find("wrote " + path), std::string::npos);
    // The phases in order: the valley, its truth lines, the rays, every strip, the truth files.
    ASSERT_GE(r.phases.size(), 7u);
    // The size check above must stay an ASSERT, since the range and the index 6 below need at
    // least seven entries.
    EXPECT_EQ(std::vector<std::string>(r.phases.begin(), r.phases.begin() + 6),
              (std::vector<std::string>{"The valley and the river...", "Roads and the bridge...",
                                        "The town and the farms...", "Vegetation...",
                                        "Truth lines...", "Preparing the rays..."}));
    EXPECT_EQ(r.phases[6].rfind("Flying strip 1 of 3 (mission 1): ", 0), 0u) << r.phases[6];
    // The last two reports are the truth files and the end, so the third from the end is the
    // flight's last report.
    EXPECT_EQ(r.phases[r.phases.size() - 3].rfind("Flying strip 3 of 3 (mission 1): ", 0), 0u);
    EXPECT_EQ(r.phases[r.phases.size() - 2], "Writing the truth...");
    EXPECT_EQ(r.phases.back(), "Done");
}

TEST(RiverSurvey, TheSameSettingsGiveTheSameBytesOnOneAndManyWorkers)
{
    test::TempDir dir;
    Params p = smallSurvey(2000);
    p.missions = 2;
    setRiverWorkersForTesting(1);
    const SurveyRun one = survey((dir / "one.las").string(), p);
    setRiverWorkersForTesting(7);
    const SurveyRun many = survey((dir / "many.las").string(), p);
    // Reset before the ASSERT, which leaves the test when it fails and would otherwise carry seven
    // workers into later tests.
    setRiverWorkersForTesting(0);
    ASSERT_TRUE(one.ok && many.ok) << one.error << many.error;
    for (const char* suffix : {".las", "_trajectory.csv", "_truth.dxf", "_truth.json", "_trees.csv"})
        EXPECT_TRUE(bytesOf(dir / (std::string("one") + suffix)) == bytesOf(dir / (std::string("many") + suffix)))
            << suffix;
}

TEST(RiverSurvey, CancelAndFailuresLeaveNoHalfWrittenFiles)
{
    test::TempDir dir;
    const std::string path = (dir / "river.las").string();
    // Cancelled while the valley is built, and during the flight: no file of the run is left.
    for (int report : {1, 4}) {
        // A new flag for each round, because the run before leaves its flag raised and would
        // cancel the next one at its start.
        std::atomic<bool> cancel{false};
        // In the phase order the small-site test expects, report 1 is the valley and report 4 the
        // vegetation.
        const SurveyRun r = survey(path, smallSurvey(), &cancel, report);
        EXPECT_FALSE(r.ok);
        EXPECT_EQ(r.error, "cancelled");
        EXPECT_TRUE(std::filesystem::is_empty(dir.path())) << "cancel at report " << report;
    }
    {
        // The forced write failure ends with this block, so the runs further down write normally
        // again.
        platform::FileFailureScope full(platform::FileOp::Write, 3, ENOSPC, 0);
        const SurveyRun r = survey(path, smallSurvey());
        EXPECT_FALSE(r.ok);
        EXPECT_EQ(r.error, "write failed (disk full?): " + path);
    }
    EXPECT_TRUE(std::filesystem::is_empty(dir.path()));
    {
        // Past the most points a LAS 1.2 file counts, the flight stops at once and leaves no LAS.
        setSurveyPointLimitForTesting(5000);
        const SurveyRun r = survey(path, smallSurvey());
        // Lifted right after the run, before the checks, so that the low limit cannot reach
        // another survey.
        setSurveyPointLimitForTesting(0);
        EXPECT_FALSE(r.ok);
        EXPECT_EQ(r.error, "more than 4.29 billion points: LAS 1.2 cannot count them (lower the pulse rate or the site)");
        EXPECT_EQ(std::count_if(r.phases.begin(), r.phases.end(),
                                [](const std::string& s) { return s.rfind("Flying strip", 0) == 0; }),
                  0)
            << "it stops with the first batch that passes the count";
    }
    EXPECT_TRUE(std::filesystem::is_empty(dir.path()));
    // "file" is made as an ordinary file below, so a path that uses it as a folder cannot be
    // created.
    const std::string blocked = (dir / "file" / "river.las").string();
    { std::ofstream(dir / "file") << "x"; }
    const SurveyRun r = survey(blocked, smallSurvey());
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.error, "cannot create " + blocked);
}

// With both switches off only the LAS is written, and the summary's last line is the run's seconds.
TEST(RiverSurvey, WithoutTruthAndTrajectoryOnlyTheLasIsWritten)
{
    test::TempDir dir;
    Params p = smallSurvey(1000);
    p.writeTruth = false;
    p.writeTrajectory = false;
    // The path has no extension, and the check on the names shows that none is added.
    const SurveyRun r = survey((dir / "river").string(), p);
    ASSERT_TRUE(r.ok) << r.error;
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(dir.path())) names.push_back(e.path().filename().string());
    EXPECT_EQ(names, std::vector<std::string>{"river"});
    const std::string last = r.summary.substr(r.summary.rfind('\n') + 1);
    EXPECT_EQ(last.substr(0, 2), "  ");
    EXPECT_EQ(last.substr(last.size() - 2), " s");
    // The first character after the two spaces that is not a digit must be the space before the s.
    // In "  12 s", six characters long, that is index 4 = 6 - 2.
    EXPECT_EQ(last.find_first_not_of("0123456789", 2), last.size() - 2) << last;
}

// Returns what the command prints to standard output and drops its exit status. If the pipe cannot
// be opened the result is empty, which the caller's check for a leading "ok " then reports. Error
// text arrives only if the command itself redirects it.
std::string run(const std::string& command)
{
    std::string out;
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe) return out;
    char buffer[512];
    while (std::fgets(buffer, sizeof buffer, pipe)) out += buffer;
    pclose(pipe);
    return out;
}

// The small preset (400 x 300 m, 20 kHz, one mission: about 1.9 million pulses) read from outside: numpy against
// the header and the JSON for each class mode, ezdxf's audit of the DXF, jq reading the JSON, the CSVs' line ends.
TEST(RiverSurvey, OutsideReadersAgreeWithTheFiles)
{
    if (std::system("/usr/bin/python3 -c 'import numpy, ezdxf' >/dev/null 2>&1") != 0)
        GTEST_SKIP() << "no numpy and ezdxf for /usr/bin/python3";
    test::TempDir dir;
    for (int mode : {0, 1, 2}) {
        // Only mode 0 is flown at the full 20 kHz, for the count of over a million below; the
        // other modes use 3 kHz to stay short.
        Params p = smallSurvey(mode == 0 ? 20000 : 3000);
        p.classMode = mode;
        const std::string path = (dir / ("mode" + std::to_string(mode) + ".las")).string();
        const SurveyRun r = survey(path, p);
        ASSERT_TRUE(r.ok) << r.error;
        const std::string verdict =
            run("/usr/bin/python3 " ZELT_SOURCE_DIR "/tests/synth/river/survey_check.py '" + path + "' " +
                std::to_string(mode) + " 2>&1");
        EXPECT_EQ(verdict.rfind("ok ", 0), 0u) << "class mode " << mode << ": " << verdict;
        if (mode == 0) {
            // Skips the three characters of "ok " and reads the number that follows.
            EXPECT_GT(std::stoi(verdict.substr(3)), 1000000) << verdict;
            if (std::system("command -v jq >/dev/null") == 0) {
                // With -e, jq exits with 0 only if the expression's last result is neither false
                // nor null, so the status covers both the parsing and the condition.
                EXPECT_EQ(std::system(("jq -e '.points > 0 and (.water | length) >= 1' '" +
                                       (dir / "mode0_truth.json").string() + "' >/dev/null")
                                          .c_str()),
                          0);
            }
        }
    }
}

TEST(RiverSurvey, SideFilesAreNamedFromThePathWithoutItsExtension)
{
    // Only a dot in the last part of the path starts an extension, with either slash as separator,
    // and only the last extension goes: river.tar.las keeps its .tar.
    EXPECT_EQ(basePath("/a/b/river.las"), "/a/b/river");
    EXPECT_EQ(basePath("/a/b/river"), "/a/b/river");
    EXPECT_EQ(basePath("/a/b.c/river"), "/a/b.c/river");
    EXPECT_EQ(basePath("C:\\x.y\\river"), "C:\\x.y\\river");
    EXPECT_EQ(basePath("river.tar.las"), "river.tar");
}

}  // namespace
}  // namespace zelt::synth::river
