// The side-by-side tool's icp and job commands on a generated room pair written to LAS files.
#include <gtest/gtest.h>

#include <cstdio>
#include <regex>
#include <string>
#include <vector>

#include "support/test_paths.h"
#include "synth/synth_las.h"
#include "synthetic_rooms.h"

namespace zelt {
namespace {

// The bound i + 2 < size skips an incomplete triple at the end. The ASSERT returns from this
// helper only: the test is marked failed but carries on with its next line.
void writeCloud(const std::filesystem::path& path, const std::vector<float>& xyz)
{
    std::vector<ScanPoint> points;
    for (std::size_t i = 0; i + 2 < xyz.size(); i += 3) {
        ScanPoint p;
        p.x = xyz[i], p.y = xyz[i + 1], p.z = xyz[i + 2];
        points.push_back(p);
    }
    std::string error;
    ASSERT_TRUE(writeScanLas(path.string(), points, &error)) << error;
}

// Returns the exit status and standard output, or -1 when the pipe cannot be opened. Errors are
// thrown away, so messages checked here have to be printed on standard output.
std::pair<int, std::string> run(const std::string& command)
{
    std::string out;
    FILE* pipe = ::popen((command + " 2>/dev/null").c_str(), "r");
    if (!pipe) return {-1, out};
    char buffer[4096];
    while (std::fgets(buffer, sizeof buffer, pipe)) out += buffer;
    // pclose waits for the child, so the status is final and files in the temporary folder are no
    // longer in use.
    return {WEXITSTATUS(::pclose(pipe)), out};
}

// The translation column of the printed pose.
std::vector<double> poseShift(const std::string& out)
{
    std::smatch m;
    // Each match starts at the newline before its row and leaves the one after it, so the next row
    // can match too. For "\n0.9945 -0.1045 0 0.5" group 4 is 0.5.
    const std::regex row("\n(-?[0-9.]+) (-?[0-9.]+) (-?[0-9.]+) (-?[0-9.]+)");
    std::vector<double> t;
    // The output has to contain "pose:", since substr throws when find returns npos.
    std::string rest = out.substr(out.find("pose:"));
    while (std::regex_search(rest, m, row) && t.size() < 3) {
        t.push_back(std::stod(m[4]));
        // m points into rest, so the number is taken out of it before rest is replaced.
        rest = m.suffix();
    }
    return t;
}

TEST(RegtoolEngines, IcpAndJobRecoverAnOffsetRoom)
{
    test::TempDir dir;
    const Pose4 truth = test::yawAndShift(6, 0.5, 0.25);
    writeCloud(dir / "reference.las", test::room(1));
    // The moving cloud is stored with the inverse of truth applied, so the pose the tool should
    // print is truth itself.
    writeCloud(dir / "moving.las", test::moved(test::room(2), poseInverse(truth)));
    const std::string tool = (test::binaryDir() / "tests/tools/zelt_regtool").string();
    const std::string files = " " + (dir / "reference.las").string() + " " + (dir / "moving.las").string();
    for (const std::string& command : {"icp" + files + " --threads 2", "job" + files + " --engine icp --threads 2"}) {
        // Both commands have to print the same search, gate and result lines, so one set of checks
        // serves the two.
        SCOPED_TRACE(command);
        const auto [status, out] = run(tool + " " + command);
        EXPECT_EQ(status, 0) << out;
        EXPECT_NE(out.find("yaw search +-20: best start "), std::string::npos) << out;
        EXPECT_NE(out.find("eval gate 0.060: "), std::string::npos) << out;
        EXPECT_NE(out.find("result: ok 1"), std::string::npos) << out;
        const auto t = poseShift(out);
        ASSERT_EQ(t.size(), 3u) << out;
        // Entries 12 and 13 of the pose are its x and y translation; row 0 and row 1 of the
        // printed matrix give the same two.
        EXPECT_NEAR(t[0], truth[12], 0.005);
        EXPECT_NEAR(t[1], truth[13], 0.005);
    }
    // A guard of 2 degrees: the 6 degree turn runs off.
    const auto [status, out] = run(tool + " icp" + files + " --yaw-search 0 --guard 2");
    // With the yaw search off, the registration itself has to make the 6 degree turn, which breaks
    // the guard. A refusal by the engine exits with 1, not with the 2 of bad arguments.
    EXPECT_EQ(status, 1);
    EXPECT_NE(out.find("error: ran off: the registration turned the cloud past the guard"), std::string::npos) << out;
}

TEST(RegtoolEngines, BlockSearchesTheScansAndPrintsItsVerdicts)
{
    test::TempDir dir;
    writeCloud(dir / "a.las", test::room(1));
    // 40 degrees lies well outside the +-20 search of the icp command, so the block command has to
    // find this turn by its own search.
    writeCloud(dir / "b.las", test::moved(test::room(2), poseInverse(test::yawAndShift(40, 1, 0.5))));
    const std::string tool = (test::binaryDir() / "tests/tools/zelt_regtool").string();
    const auto [status, out] = run(tool + " block " + (dir / "a.las").string() + " " + (dir / "b.las").string() +
                                   " --threads 2");
    EXPECT_EQ(status, 0) << out;
    EXPECT_NE(out.find("0 <- 1: "), std::string::npos) << out;
    // Two scans make one pair, and that pair has to be accepted as an edge.
    EXPECT_NE(out.find("search: ran, 2 scans, 2 with walls, 1 pairs, 1 edges"), std::string::npos) << out;
    const auto [one, refused] = run(tool + " block " + (dir / "a.las").string());
    EXPECT_EQ(one, 1);
    EXPECT_NE(refused.find("search: refused: fewer than two clouds"), std::string::npos) << refused;
}

TEST(RegtoolEngines, BlockGrowsFromTheAnchorAndChecksLoops)
{
    test::TempDir dir;
    writeCloud(dir / "a.las", test::room(1));
    writeCloud(dir / "b.las", test::moved(test::room(2), poseInverse(test::yawAndShift(40, 1, 0.5))));
    const std::string tool = (test::binaryDir() / "tests/tools/zelt_regtool").string();
    const auto [status, out] = run(tool + " block " + (dir / "a.las").string() + " " + (dir / "b.las").string() +
                                   " --threads 2 --grow --anchor 0 --pairs 0,1 --loop-check --start-kinds 1");
    EXPECT_EQ(status, 0) << out;
    // A single edge between two scans closes no loop, so the check runs but has nothing to
    // examine.
    EXPECT_NE(out.find("loops: 0 examined"), std::string::npos) << out;
    // The anchor is not among the placed: of two scans only scan 1 is counted.
    EXPECT_NE(out.find("block: anchor 0, 1 placed, 0 forced, 0 unplaced"), std::string::npos) << out;
    EXPECT_NE(out.find("placed 1 from 0 (round 1)"), std::string::npos) << out;
    EXPECT_NE(out.find("agrees with the block"), std::string::npos) << out;
}

TEST(RegtoolEngines, BadArgumentsExitWithTwo)
{
    const std::string tool = (test::binaryDir() / "tests/tools/zelt_regtool").string();
    // Each entry breaks one rule, such as a missing value, an option of another command or two
    // stations for one scan. The quotes around the stations keep the shell from ending the command
    // at the semicolon. Files that do not exist give 2 as well.
    for (const std::string args : {"icp", "icp a.las", "job /nonexistent/a.las /nonexistent/b.las",
                                   "icp a.las b.las --gate", "job a.las b.las --engine bogus",
                                   "icp a.las b.las --engine icp", "job a.las b.las --ref-station 1,2",
                                   "icp a.las b.las --threads 0", "block", "block a.las --stations '1,2,3;4,5,6'",
                                   "block a.las --bogus", "block a.las --pairs 1", "block a.las --start-kinds 0",
                                   "block a.las --gate-m 0.1", "block a.las --anchor"})
        EXPECT_EQ(run(tool + " " + args).first, 2) << args;
}

}  // namespace
}  // namespace zelt
