// Files written by outside programs (Open3D, CloudCompare), made in the test's set-up, converted by our
// converters: the points of our LAS equal the outside program's points to the stored precision.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <sstream>

#include "cloud/formats/ascii_convert.h"
#include "cloud/las_writer_readback.h"
#include "cloud/formats/ply_reader.h"
#include "cloud/formats/pts_reader.h"
#include "platform/child_process.h"
#include "support/outside_tools.h"
#include "support/test_paths.h"

namespace {
namespace fs = std::filesystem;
using zelt::test::readLasForTest;

// One point as the outside program sees it, with colours in 0 to 255 and not in the 16-bit range
// that LAS stores.
struct RefPoint {
    double x, y, z;
    int r, g, b;
};

// Reading stops at the first value that does not parse, and a file that cannot be opened gives an
// empty list. A caller must therefore check the size, or an empty reference could pass for a good
// one.
std::vector<RefPoint> readRef(const fs::path& p)
{
    std::vector<RefPoint> out;
    std::ifstream f(p);
    RefPoint q;
    while (f >> q.x >> q.y >> q.z >> q.r >> q.g >> q.b) out.push_back(q);
    return out;
}

// Runs a program (no shell) in a folder; true when it exits with 0.
bool run(std::vector<std::string> argv, const fs::path& folder = {})
{
    zelt::platform::ChildRun r;
    r.argv = std::move(argv);
    r.workingDir = folder;
    // Three minutes at most, so an outside program that hangs fails the test instead of blocking
    // the run.
    r.timeoutMs = 180000;
    zelt::platform::ChildResult result;
    std::string error;
    return zelt::platform::runProcess(r, result, error) && result.succeeded();
}

// The same fixed path is started in exportAs(), so the two have to change together.
bool haveCloudCompare() { return fs::exists("/usr/bin/CloudCompare"); }

// Compares by index, so a converter must also keep the order of the points. A failed ASSERT leaves
// only this helper, not the test that called it.
void expectSamePoints(const fs::path& las, const std::vector<RefPoint>& ref, bool colours = true)
{
    const auto r = readLasForTest(las);
    ASSERT_TRUE(r.ok) << las;
    ASSERT_EQ(r.points.size(), ref.size());
    for (std::size_t i = 0; i < ref.size(); ++i) {
        SCOPED_TRACE(i);
        // Stored to the millimetre: within half a unit of the scale.
        ASSERT_NEAR(r.x(i), ref[i].x, 0.0005 + 1e-9);
        ASSERT_NEAR(r.y(i), ref[i].y, 0.0005 + 1e-9);
        ASSERT_NEAR(r.z(i), ref[i].z, 0.0005 + 1e-9);
        if (colours) {
            // Multiplying by 257 spreads 8 bits over 16 without a gap at the top: 255 * 257 =
            // 65535.
            ASSERT_EQ(r.points[i].red, ref[i].r * 257);
            ASSERT_EQ(r.points[i].green, ref[i].g * 257);
            ASSERT_EQ(r.points[i].blue, ref[i].b * 257);
        }
    }
}

TEST(OutsidePrograms, Open3dAsciiAndBinaryPly)
{
    ZELT_REQUIRE_PYTHON("open3d");
    zelt::test::TempDir dir;
    const fs::path script = dir / "make.py";
    // The unnamed stream closes at the end of this statement, so the script is complete before
    // Python starts. The seed is fixed to give the same cloud in each run. Coordinates near
    // 7654321 lie 0.5 apart in 32-bit floats, so a converter going through float would miss the
    // millimetre check. The reference is what Open3D reads back from its own file, written with 17
    // digits so the doubles survive the text.
    std::ofstream(script) << "import sys, numpy as np, open3d as o3d\n"
                             "d = sys.argv[1]\n"
                             "rs = np.random.RandomState(7)\n"
                             "p = o3d.geometry.PointCloud()\n"
                             "p.points = o3d.utility.Vector3dVector(rs.uniform(0, 500, (2000, 3)) + [654321, 7654321, 12])\n"
                             "p.colors = o3d.utility.Vector3dVector(rs.uniform(0, 1, (2000, 3)))\n"
                             "for name, asc in (('a.ply', True), ('b.ply', False)):\n"
                             "    o3d.io.write_point_cloud(d + '/' + name, p, write_ascii=asc)\n"
                             "    q = o3d.io.read_point_cloud(d + '/' + name)\n"
                             "    pts = np.asarray(q.points); col = np.rint(np.asarray(q.colors) * 255).astype(int)\n"
                             "    with open(d + '/' + name + '.ref', 'w') as f:\n"
                             "        for a, c in zip(pts, col):\n"
                             "            f.write('%.17g %.17g %.17g %d %d %d\\n' % (a[0], a[1], a[2], c[0], c[1], c[2]))\n";
    ASSERT_TRUE(run({zelt::test::kPython, script.string(), dir.path().string()}));
    for (const char* name : {"a.ply", "b.ply"}) {
        SCOPED_TRACE(name);
        const auto ref = readRef(dir / (std::string(name) + ".ref"));
        ASSERT_EQ(ref.size(), 2000u);
        fs::path las;
        std::string text;
        ASSERT_TRUE(ply::convertToLas(dir / name, las, &text, {})) << text;
        expectSamePoints(las, ref);
    }
}

// CloudCompare keeps 32-bit float coordinates; the reference is the input rounded to float.
class CloudCompareExports : public testing::Test {
protected:
    // A skip in SetUp keeps the test body from running. The stream is local, so in.txt is flushed
    // and closed before a test calls exportAs().
    void SetUp() override
    {
        if (!haveCloudCompare()) GTEST_SKIP() << "CloudCompare (Debian cloudcompare) is not installed";
        std::ofstream in(dir / "in.txt");
        in.precision(17);
        for (int i = 0; i < 500; ++i) {
            // The remainders keep the colours within a byte and make them differ between channels:
            // i = 100 gives 188, 20 and 84.
            RefPoint p{i * 0.731 - 150, i * 1.37 + 20, std::sin(i) * 30, (i * 7) % 256, (i * 13) % 256, (i * 29) % 256};
            in << p.x << ' ' << p.y << ' ' << p.z << ' ' << p.r << ' ' << p.g << ' ' << p.b << '\n';
            // Rounded only after the text was written, so CloudCompare gets the full doubles and
            // does its own rounding.
            p.x = static_cast<float>(p.x);
            p.y = static_cast<float>(p.y);
            p.z = static_cast<float>(p.z);
            ref.push_back(p);
        }
    }
    // CloudCompare works through its arguments in order, so the format options must stand before
    // -SAVE_CLOUDS. File names are relative to the working folder, which is the fixture's
    // temporary folder. The final exists() catches a run that exits with 0 but writes nothing.
    bool exportAs(std::vector<std::string> options, const std::string& file)
    {
        // There is no shell to set a variable, so env does it; the offscreen platform lets the Qt
        // program run without a display.
        std::vector<std::string> argv = {"env", "QT_QPA_PLATFORM=offscreen", "/usr/bin/CloudCompare", "-SILENT",
                                         "-AUTO_SAVE", "OFF", "-O", "in.txt"};
        argv.insert(argv.end(), options.begin(), options.end());
        for (const char* a : {"-SAVE_CLOUDS", "FILE"}) argv.push_back(a);
        argv.push_back(file);
        return run(argv, dir.path()) && fs::exists(dir / file);
    }
    zelt::test::TempDir dir;
    std::vector<RefPoint> ref;
};

TEST_F(CloudCompareExports, BinaryBigEndianPly)
{
    ASSERT_TRUE(exportAs({"-C_EXPORT_FMT", "PLY", "-PLY_EXPORT_FMT", "BINARY_BE"}, "be.ply"));
    fs::path las;
    std::string text;
    ASSERT_TRUE(ply::convertToLas(dir / "be.ply", las, &text, {})) << text;
    expectSamePoints(las, ref);
}

TEST_F(CloudCompareExports, AsciiWithSeparatorAndHeader)
{
    ASSERT_TRUE(exportAs({"-C_EXPORT_FMT", "ASC", "-SEP", "SEMICOLON", "-ADD_HEADER", "-PREC", "6"}, "cc.csv"));
    ascii::TextSample sample;
    std::string text;
    ASSERT_TRUE(ascii::readSample(dir / "cc.csv", sample, &text)) << text;
    ascii::DecoderSettings s;
    ascii::guessSettings(sample, s);
    // The same separator appears as sep=59 in the settings line below, 59 being the character code
    // of the semicolon.
    EXPECT_EQ(s.sep, ';');
    EXPECT_EQ(s.skip, 1);
    EXPECT_EQ(ascii::settingsLine(s), "sep=59 merge=1 comma=0 skip=1 color=0 inten=0 roles=1,2,3,4,5,6");
    fs::path las;
    ASSERT_TRUE(ascii::convertToLas(dir / "cc.csv", s, las, &text, {})) << text;
    EXPECT_EQ(text, "");
    expectSamePoints(las, ref);
}

TEST_F(CloudCompareExports, PtsWithCountLine)
{
    ASSERT_TRUE(exportAs({"-C_EXPORT_FMT", "ASC", "-EXT", "pts", "-ADD_PTS_COUNT", "-PREC", "6"}, "cc.pts"));
    // The count line on top gives the number; the conversion below must not take that line for a
    // point, or the sizes would differ.
    EXPECT_EQ(pts::countPoints(dir / "cc.pts"), ref.size());
    fs::path las;
    std::string text;
    ASSERT_TRUE(pts::convertToLas(dir / "cc.pts", las, &text, {})) << text;
    expectSamePoints(las, ref);
}

}  // namespace
