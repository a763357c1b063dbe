// The side-by-side tool's posegraph, control and refine commands on small files written by the test.
#include <gtest/gtest.h>

#include <Eigen/Geometry>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "support/test_paths.h"
#include "synth/synth_las.h"
#include "synthetic_rooms.h"

namespace zelt {
namespace {

// Puts the tool's path in front of the arguments and merges standard error into the text, because
// the refusals checked below may be printed there.
std::pair<int, std::string> run(const std::string& arguments)
{
    const std::string tool = (test::binaryDir() / "tests/tools/zelt_regtool").string();
    std::string out;
    FILE* pipe = ::popen((tool + " " + arguments + " 2>&1").c_str(), "r");
    if (!pipe) return {-1, out};
    char buffer[4096];
    while (std::fgets(buffer, sizeof buffer, pipe)) out += buffer;
    return {WEXITSTATUS(::pclose(pipe)), out};
}

// Writes the sixteen numbers row by row, each with a space in front, so the result can follow a
// keyword or an index directly.
std::string rowMajor(const Eigen::Matrix4d& m)
{
    std::ostringstream s;
    s.precision(12);
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c) s << ' ' << m(r, c);
    return s.str();
}

// Turns about z first and shifts afterwards, so t is where the origin ends up, whatever the angle.
Eigen::Matrix4d yawShift(double degrees, const Eigen::Vector3d& t)
{
    Eigen::Matrix4d m = Eigen::Matrix4d::Identity();
    m.topLeftCorner<3, 3>() = Eigen::AngleAxisd(degrees * M_PI / 180, Eigen::Vector3d::UnitZ()).toRotationMatrix();
    m.topRightCorner<3, 1>() = t;
    return m;
}

// The four rows printed after the line that starts with `heading`.
Eigen::Matrix4d matrixAfter(const std::string& out, const std::string& heading)
{
    // Stays NaN when the heading is missing. Comparisons with NaN are false, so the checks on the
    // matrix then fail, where a zero or identity matrix might pass.
    Eigen::Matrix4d m = Eigen::Matrix4d::Constant(NAN);
    const std::size_t at = out.find(heading);
    if (at == std::string::npos) return m;
    // Skips the rest of the heading's own line, so a heading may be given by its beginning and
    // numbers further along that line are not read as entries.
    std::istringstream in(out.substr(out.find('\n', at) + 1));
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c) in >> m(r, c);
    return m;
}

// The stream is a temporary, closed at the end of the statement, so the file is complete before
// the tool opens it.
void writeText(const std::filesystem::path& path, const std::string& text) { std::ofstream(path) << text; }

TEST(RegtoolMultiway, PosegraphSolvesALoopOfFourClouds)
{
    test::TempDir dir;
    // Four clouds on a square, the true poses yawed; the edges carry the true relative poses, one shifted 2 cm.
    std::vector<Eigen::Matrix4d> truth{yawShift(0, {0, 0, 0}), yawShift(10, {5, 0, 0}), yawShift(20, {5, 5, 0}),
                                       yawShift(30, {0, 5, 0})};
    std::string text = "# square\n";
    // The first number is the fixed flag, set for cloud 0 only. All clouds start at the identity,
    // so the edges alone have to carry the others to their places.
    for (int i = 0; i < 4; ++i) text += "node " + std::string(i == 0 ? "1" : "0") + rowMajor(Eigen::Matrix4d::Identity()) + "\n";
    for (int i = 0; i < 4; ++i) {
        // The pose of the next cloud seen from cloud i. The modulo makes the fourth edge run from
        // 3 back to 0, which closes the loop.
        Eigen::Matrix4d rel = truth[std::size_t(i)].inverse() * truth[std::size_t((i + 1) % 4)];
        // This 2 cm is the misfit around the loop. The solver shares it among the edges, so each
        // cloud is expected to end less than the full 2 cm from its true place.
        if (i == 2) rel(0, 3) += 0.02;
        text += "edge " + std::to_string(i) + " " + std::to_string((i + 1) % 4) + " 1" + rowMajor(rel) + "\n";
    }
    writeText(dir / "graph.txt", text);
    const auto [status, out] = run("posegraph " + (dir / "graph.txt").string());
    ASSERT_EQ(status, 0) << out;
    for (int i = 0; i < 4; ++i) {
        const Eigen::Matrix4d pose = matrixAfter(out, "node " + std::to_string(i) + ": reached 1, component 0");
        EXPECT_LT((pose.topRightCorner<3, 1>() - truth[std::size_t(i)].topRightCorner<3, 1>()).norm(), 0.02) << out;
    }
    EXPECT_NE(out.find("report: "), std::string::npos);
    EXPECT_NE(out.find("moved 3, fixed 1, not connected 0, edges 4"), std::string::npos) << out;

    // No fixed cloud: the engine's refusal, exit 1; a line it cannot read, exit 2.
    std::string unfixed = text;
    // The first "node 1" is the line of cloud 0 with its flag set; clearing it leaves the graph
    // with nothing held.
    unfixed.replace(unfixed.find("node 1"), 6, "node 0");
    writeText(dir / "unfixed.txt", unfixed);
    const auto [refused, refusal] = run("posegraph " + (dir / "unfixed.txt").string());
    EXPECT_EQ(refused, 1);
    EXPECT_NE(refusal.find("error: no fixed cloud"), std::string::npos) << refusal;
    writeText(dir / "bad.txt", text + "edge 0 1 x\n");
    const auto [bad, badOut] = run("posegraph " + (dir / "bad.txt").string());
    EXPECT_EQ(bad, 2);
    // One comment line, four nodes and four edges make nine lines, so the appended one is the
    // tenth; comment lines count in the numbering.
    EXPECT_NE(badOut.find("bad.txt:10: cannot read"), std::string::npos) << badOut;
    // An option that lacks its value is a bad argument, even though the graph itself can be
    // solved.
    EXPECT_EQ(run("posegraph " + (dir / "graph.txt").string() + " --iterations").first, 2);
}

TEST(RegtoolMultiway, ControlFitsPairsAndAdjustsACloudToSurveyedPoints)
{
    test::TempDir dir;
    const Eigen::Matrix4d motion = yawShift(25, {100, 200, 3});
    // The points do not lie on one line, which would leave the turn about that line undetermined.
    const std::vector<Eigen::Vector3d> picks{{0, 0, 0}, {4, 0, 0.5}, {0, 3, 1}, {2, 2, 2.5}};
    // The adjustment starts the cloud half a metre and three degrees off.
    std::string pairs, adjust = "node 0" + rowMajor(yawShift(22, {99.5, 200.3, 3})) + "\n";
    for (const Eigen::Vector3d& p : picks) {
        // Where the motion takes the pick. Each line gives the pick first and this surveyed place
        // second, so the fitted transform maps the cloud to the survey.
        const Eigen::Vector3d q = (motion * p.homogeneous()).head<3>();
        std::ostringstream line;
        // The default of six significant digits would write 200.1234567 as 200.123, too coarse for
        // the 1e-6 limit below.
        line.precision(12);
        line << p.x() << ' ' << p.y() << ' ' << p.z() << ' ' << q.x() << ' ' << q.y() << ' ' << q.z();
        pairs += "pair " + line.str() + "\n";
        adjust += "obs 0 " + line.str() + " 0.01 0.01\n";
    }
    writeText(dir / "pairs.txt", pairs);
    writeText(dir / "adjust.txt", adjust);
    const auto [status, out] = run("control pairs " + (dir / "pairs.txt").string());
    ASSERT_EQ(status, 0) << out;
    // The pairs are exact up to their printed digits, so the fit has to return the motion almost
    // exactly; the adjustment, which starts from a wrong pose, is given 1e-4.
    EXPECT_LT((matrixAfter(out, "transform:") - motion).cwiseAbs().maxCoeff(), 1e-6) << out;
    EXPECT_NE(out.find("result: 4 pairs, dof 3"), std::string::npos) << out;
    const auto [adjusted, adjustOut] = run("control adjust " + (dir / "adjust.txt").string());
    ASSERT_EQ(adjusted, 0) << adjustOut;
    EXPECT_LT((matrixAfter(adjustOut, "node 0:") - motion).cwiseAbs().maxCoeff(), 1e-4) << adjustOut;
    EXPECT_NE(adjustOut.find("control points 4"), std::string::npos) << adjustOut;
    // A single pair is a translation only; no pair at all is refused.
    writeText(dir / "one.txt", "pair 0 0 0 1 2 3\n");
    const auto [one, oneOut] = run("control pairs " + (dir / "one.txt").string());
    // One pair still counts as success: the note tells the user that no rotation was determined.
    EXPECT_EQ(one, 0);
    EXPECT_NE(oneOut.find("note: one pair: a translation only"), std::string::npos) << oneOut;
    writeText(dir / "none.txt", "# nothing\n");
    const auto [none, noneOut] = run("control pairs " + (dir / "none.txt").string());
    EXPECT_EQ(none, 1);
    EXPECT_NE(noneOut.find("error: no point pairs"), std::string::npos) << noneOut;
    // The file is a good one here; it is the unknown word fit that gives status 2.
    EXPECT_EQ(run("control fit " + (dir / "pairs.txt").string()).first, 2);
}

// Takes flat x, y, z triples and ignores an incomplete last one. A failed write marks the test
// failed, yet the caller goes on, since an ASSERT leaves only the function it stands in.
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

TEST(RegtoolMultiway, RefineV1BringsAShiftedRoomBack)
{
    test::TempDir dir;
    writeCloud(dir / "a.las", test::room(1));
    // Here the shift itself is applied, not its inverse, so the correction the tool prints for
    // this scan has to be the inverse motion.
    writeCloud(dir / "b.las", test::moved(test::room(2), test::yawAndShift(1, 0.04, -0.03)));
    const std::string files = (dir / "a.las").string() + " " + (dir / "b.las").string();
    const auto [status, out] = run("refine v1 " + files + " --voxel 0.1 --gate 0.2 --rounds 60 --threads 2");
    ASSERT_EQ(status, 0) << out;
    const Eigen::Matrix4d correction = matrixAfter(out, "scan 1: ");
    const Eigen::Matrix4d expected = yawShift(1, {0.04, -0.03, 0}).inverse();
    // The largest difference over all sixteen entries covers turn and shift together. A yaw of 1
    // degree left uncorrected would show as about 0.017, far above the limit.
    EXPECT_LT((correction - expected).cwiseAbs().maxCoeff(), 2e-3) << out;
    EXPECT_NE(out.find("scan 0: "), std::string::npos);
    // No --fixed was given, so the tool holds a scan in place by itself.
    EXPECT_NE(out.find(", fixed, "), std::string::npos) << out;
    EXPECT_NE(out.find("report: "), std::string::npos) << out;
    // Both fixed: refused; one scan: refused; a fixed index past the scans: bad arguments.
    const auto [refused, refusal] = run("refine v1 " + files + " --fixed 0,1");
    EXPECT_EQ(refused, 1);
    EXPECT_NE(refusal.find("error: no free cloud with a neighbour"), std::string::npos) << refusal;
    EXPECT_NE(run("refine v1 " + (dir / "a.las").string()).second.find("error: fewer than two clouds"),
              std::string::npos);
    // Two scans have the indices 0 and 1, so 2 is the first one out of range. It is caught as a
    // bad argument, while fixing both valid scans is refused by the engine.
    EXPECT_EQ(run("refine v1 " + files + " --fixed 2").first, 2);
    EXPECT_EQ(run("refine v1 " + files + " --voxel 0").first, 2);
    EXPECT_EQ(run("refine v1 " + (dir / "missing.las").string() + " " + files).first, 2);
}

TEST(RegtoolMultiway, RefineV2BringsAShiftedRoomBack)
{
    test::TempDir dir;
    writeCloud(dir / "a.las", test::room(1));
    // No yaw in this pair, so the inverse is just the negated shift and the two translation
    // entries can be checked on their own, against -0.04 and 0.03.
    writeCloud(dir / "b.las", test::moved(test::room(2), test::yawAndShift(0, 0.04, -0.03)));
    const std::string files = (dir / "a.las").string() + " " + (dir / "b.las").string();
    const auto [status, out] = run("refine v2 " + files + " --voxel 0.05 --gate 0.1");
    ASSERT_EQ(status, 0) << out;
    const Eigen::Matrix4d correction = matrixAfter(out, "scan 1: ");
    EXPECT_NEAR(correction(0, 3), -0.04, 0.005) << out;
    EXPECT_NEAR(correction(1, 3), 0.03, 0.005) << out;
    EXPECT_NE(out.find("free: none"), std::string::npos) << out;
    const auto [refused, refusal] = run("refine v2 " + files + " --fixed 0,1");
    EXPECT_EQ(refused, 1);
    EXPECT_NE(refusal.find("error: every cloud of the bundle is fixed"), std::string::npos) << refusal;
    // An unknown engine name is a bad argument, not a refusal.
    EXPECT_EQ(run("refine v4 " + files).first, 2);
    // The range images need the scanners: without stations no scan can move.
    const auto [v3, v3Out] = run("refine v3 " + files);
    EXPECT_EQ(v3, 1);
    EXPECT_NE(v3Out.find("error: no scan can move"), std::string::npos) << v3Out;
    // One station for each scan, parted by a semicolon that the quotes keep from the shell. This
    // run checks only that the engine finishes and reports, not how well it aligns.
    const auto [v3Stations, v3StationsOut] = run("refine v3 " + files + " --stations '0.5,0.5,1.5;0.5,0.5,1.5'");
    EXPECT_EQ(v3Stations, 0) << v3StationsOut;
    EXPECT_NE(v3StationsOut.find("report: "), std::string::npos) << v3StationsOut;
}

}  // namespace
}  // namespace zelt
