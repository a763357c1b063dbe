/*
 * Generates synthetic dam clouds with writeDam in temporary folders and checks the LAS files
 * against the truth CSV written beside them. The LAS points come back through two independent
 * readers, the truth rows through a small CSV parser, and both are compared by count, position or
 * region. Further cases cover repeatability, the limits on spacing, the naming of the truth file,
 * and what is left on disk after a failure or a cancel.
 */
#include "synth/dam.h"

#include "platform/file_faults.h"
#include "synth/las_check.h"

#include <cerrno>
#include <fstream>
#include <sstream>

namespace zelt {
namespace {

// One CSV line: v[0] to v[2] are the position, v[3] to v[5] the surface normal.
struct TruthRow {
    std::string kind;
    double v[6];
};

std::vector<TruthRow> readTruth(const std::filesystem::path& p)
{
    std::ifstream in(p);
    std::string line;
    std::getline(in, line);
    EXPECT_EQ(line, "kind,x,y,z,nx,ny,nz");
    std::vector<TruthRow> rows;
    while (std::getline(in, line)) {
        std::istringstream ls(line);
        TruthRow r;
        std::getline(ls, r.kind, ',');
        std::string f;
        for (double& v : r.v) {
            std::getline(ls, f, ',');
            // std::stod throws on an empty or non-numeric field, which ends the test as a failure.
            v = std::stod(f);
        }
        rows.push_back(r);
    }
    return rows;
}

TEST(Dam, TruthRowsAreThePointsWithoutNoise)
{
    test::TempDir dir;
    const std::string path = (dir / "dam.las").string();
    DamParams P;
    P.spacing = 0.25;
    // Without noise and defects each LAS point has its truth row at the same index, which the loop
    // below relies on.
    P.noiseSigma = 0;
    P.defects = false;
    P.writeTruth = true;
    std::string summary;
    ASSERT_TRUE(writeDam(path, P, nullptr, &summary, nullptr));
    const auto pts = test::expectReadersAgree(path);
    const auto truth = readTruth(dir / "dam_truth.csv");
    ASSERT_EQ(truth.size(), pts.size());
    EXPECT_NE(summary.find("truth: " + (dir / "dam_truth.csv").string() + " (" + std::to_string(truth.size())),
              std::string::npos);
    for (std::size_t i = 0; i < pts.size(); ++i) {
        ASSERT_EQ(pts[i].cls, 2);
        // LAS stores coordinates as scaled integers, so they come back rounded; half a millimetre
        // is allowed for that.
        ASSERT_NEAR(pts[i].x, truth[i].v[0], 5e-4);
        ASSERT_NEAR(pts[i].y, truth[i].v[1], 5e-4);
        ASSERT_NEAR(pts[i].z, truth[i].v[2], 5e-4);
        const double n = std::hypot(truth[i].v[3], truth[i].v[4], truth[i].v[5]);
        ASSERT_NEAR(n, 1.0, 1e-3);
    }
    // The downstream face rows lie on the plane through the crest's back edge and the toe.
    for (const TruthRow& r : truth) {
        // A normal with a clearly positive y selects the downstream face. Its plane passes through
        // y = 6 at z = 24 and y = 24 at z = 0.
        if (r.kind == "face" && r.v[4] > 0.5) {
            ASSERT_NEAR(r.v[1], 6 + 0.75 * (24 - r.v[2]), 1e-6);
        }
    }
}

TEST(Dam, DefectsAndReproducibility)
{
    test::TempDir dir;
    DamParams P;
    P.spacing = 0.1;
    P.writeTruth = true;
    const std::string a = (dir / "a.las").string(), b = (dir / "b.las").string();
    ASSERT_TRUE(writeDam(a, P, nullptr, nullptr, nullptr));
    ASSERT_TRUE(writeDam(b, P, nullptr, nullptr, nullptr));
    // Same parameters, different file names: equal bytes show that the content depends neither on
    // the name nor on the run.
    EXPECT_EQ(test::fileBytes(a), test::fileBytes(b));
    EXPECT_EQ(test::fileBytes(dir / "a_truth.csv"), test::fileBytes(dir / "b_truth.csv"));
    const auto truth = readTruth(dir / "a_truth.csv");
    int crack = 0, gap = 0, spall = 0, bulge = 0;
    for (const TruthRow& r : truth) {
        const double x = r.v[0], y = r.v[1], z = r.v[2];
        const bool upstream = r.kind == "face" && r.v[4] < 0;
        // The crack and the gap are places where the face has no surface, so no truth row may fall
        // in them. The crack window is 2 cm wide round x = 18.
        if (upstream && z > 6 && z < 14 && std::fabs(x - 18) < 0.01) ++crack;
        if (r.kind == "face" && r.v[4] > 0 && x > 8 && x < 12 && z > 4 && z < 9) ++gap;
        if (upstream && y > 0.01) ++spall;                                 // hollow into the face
        // A point must stand more than 1 cm beyond the plane to count: at z = 12 the plane is at y
        // = 15, so y has to exceed 15.01.
        if (r.kind == "face" && r.v[4] > 0 && y > 6 + 0.75 * (24 - z) + 0.01) ++bulge;  // out of the face
    }
    EXPECT_EQ(crack, 0);
    EXPECT_EQ(gap, 0);
    EXPECT_GT(spall, 100);
    EXPECT_GT(bulge, 5);
    const auto pts = test::expectReadersAgree(a);
    int veg = 0, stray = 0;
    for (const auto& p : pts) veg += p.cls == 5, stray += p.cls == 7;
    EXPECT_GE(veg, 40 * 200);
    EXPECT_GT(stray, 0);
    // Points of classes 5 and 7 have no truth row; all the others have one each.
    EXPECT_EQ(pts.size() - veg - stray, truth.size());
}

TEST(Dam, SpacingIsClampedAndTooFineARunIsRefused)
{
    test::TempDir dir;
    const std::string path = (dir / "d.las").string();
    DamParams coarse;
    coarse.spacing = 5;
    std::string summary, error;
    ASSERT_TRUE(writeDam(path, coarse, nullptr, &summary, nullptr));
    EXPECT_NE(summary.find("spacing 2.000 m"), std::string::npos) << summary;
    DamParams fine;
    fine.spacing = 0;  // 0.005 m: about 225 million points
    EXPECT_FALSE(writeDam((dir / "f.las").string(), fine, nullptr, nullptr, &error));
    EXPECT_NE(error.find("0.005 m is about 224 million points"), std::string::npos) << error;
    EXPECT_FALSE(std::filesystem::exists(dir / "f.las"));
    // Point counts grow with the inverse square of the spacing: about 2.25 million at 0.05 m
    // becomes about 225 million at 0.005 m.
    EXPECT_NEAR(damSampleEstimate(0.05), 2.25e6, 0.01e6);
}

TEST(Dam, TruthPathAndWriteFailure)
{
    EXPECT_EQ(damTruthPath("/a/b/dam.las"), "/a/b/dam_truth.csv");
    // A dot in a folder name is not taken for the start of an extension, and the backslash below
    // counts as a separator too.
    EXPECT_EQ(damTruthPath("/a.b/dam"), "/a.b/dam_truth.csv");
    EXPECT_EQ(damTruthPath("C:\\x.y\\dam"), "C:\\x.y\\dam_truth.csv");
    test::TempDir dir;
    DamParams P;
    P.spacing = 1;
    P.writeTruth = true;
    std::string error;
    {
        // The LAS is one write of its block; the truth file's first write fails (a full disk).
        platform::FileFailureScope fault(platform::FileOp::Write, 3, ENOSPC);
        EXPECT_FALSE(writeDam((dir / "d.las").string(), P, nullptr, nullptr, &error));
    }
    EXPECT_EQ(error.rfind("cannot write " + (dir / "d_truth.csv").string(), 0), 0u) << error;
    // The truth file whose write failed must not stay behind half written.
    EXPECT_FALSE(std::filesystem::exists(dir / "d_truth.csv"));
    // The flag is already set when writeDam starts, so no LAS file may appear, and the error text
    // of the previous failure must be replaced.
    std::atomic<bool> cancel{true};
    SynthProgress progress{&cancel, nullptr};
    EXPECT_FALSE(writeDam((dir / "c.las").string(), P, &progress, nullptr, &error));
    EXPECT_EQ(error, "cancelled");
    EXPECT_FALSE(std::filesystem::exists(dir / "c.las"));
}

}  // namespace
}  // namespace zelt
