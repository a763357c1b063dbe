/*
 * Converts small PTS and PTX texts and checks the points in the LAS read back and the remark or
 * refusal given to the user. The intensity mapping is chosen from the lowest and highest value of
 * a column and then applied to its values, so the mapping is tested on its own first. PTX goes
 * through the same entry points, told apart by the file extension, and adds a transform per scan
 * block. Line numbers in messages count from 1 and include blank lines.
 */
#include "cloud/formats/pts_reader.h"

#include <gtest/gtest.h>

#include <fstream>

#include "cloud/formats/converter_lines.h"
#include "cloud/las_writer_readback.h"
#include "support/test_files.h"
#include "support/test_paths.h"

namespace {
namespace fs = std::filesystem;
using zelt::test::writeFile;
using zelt::test::filesIn;
using zelt::test::readLasForTest;

// One file decides one mapping: the values of a file keep their order (a value-by-value choice turned
// 200 -> 200 but 300 -> 19 within one file).
TEST(PtsIntensity, RangeOfTheWholeColumnDecidesTheMapping)
{
    using pts::IntensityScale;
    struct Case {
        double lo, hi;
        IntensityScale scale;
        double v;
        int expected;
    };
    // A 12-bit value scales by 255 / 4095: 300 gives 18.7, stored as 19, and 200 gives 12.45,
    // stored as 12. The signed range is first shifted by 2048, so -1 becomes 2047 and gives 127.
    // In the unit range -0.5 is clamped to 0. A column from 1 to 2 is already bytes, because its
    // top lies above 1.
    const Case cases[] = {
        {0, 1, IntensityScale::unit, 0.5, 128},           {-1, 1, IntensityScale::unit, -0.5, 0},
        {-2048, 2047, IntensityScale::signed12, -2048, 0}, {-2048, 2047, IntensityScale::signed12, 2047, 255},
        {-2048, 2047, IntensityScale::signed12, -1, 127},  {-2048, 2047, IntensityScale::signed12, -2, 127},
        {0, 255, IntensityScale::byte, 200, 200},          {0, 300, IntensityScale::unsigned12, 200, 12},
        {0, 300, IntensityScale::unsigned12, 300, 19},     {0, 4095, IntensityScale::unsigned12, 4095, 255},
        {0, 65535, IntensityScale::unsigned16, 65535, 255}, {0, 255, IntensityScale::byte, 2, 2},
        {1, 2, IntensityScale::byte, 1, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.lo << ".." << c.hi << " v=" << c.v);
        EXPECT_EQ(pts::intensityScaleFor(c.lo, c.hi), c.scale);
        EXPECT_EQ(pts::intensityTo8bit(c.v, c.scale), c.expected);
    }
}

TEST(PtsConvert, LineKindsGiveColourAndIntensity)
{
    zelt::test::TempDir dir;
    const fs::path src = dir / "site.pts";
    // The 5 on top is the count line and no point. The blank line after it still counts in the
    // numbering, which puts the comma line at 7.
    writeFile(src, "5\n"
                   "\n"
                   "  1 2 3 100 10 20 30\r\n"   // 7 numbers: intensity and colour
                   "4 5 6 254.9 0 300\n"      // 6 numbers: colour only (truncated, clamped)
                   "7 8 9 1 2\n"              // 5 numbers: position only
                   "0 0 0 50\n"               // a PTS point at 0,0,0 is kept
                   "1,2,3\n"                  // one number: not a point
                   "10 11 12 250\n");
    fs::path las;
    std::string text;
    ASSERT_TRUE(pts::convertToLas(src, las, &text, {})) << text;
    EXPECT_EQ(las, dir / "site.pts.octree" / "site.pts.las");
    EXPECT_EQ(text, "1 line(s) could not be read (the first at line 7)");
    const auto r = readLasForTest(las);
    ASSERT_TRUE(r.ok);
    EXPECT_EQ(r.software, "ZELTA-PTS");
    ASSERT_EQ(r.points.size(), 5u);
    // The highest intensity of the column is 250, so it is read as bytes and 100 stays 100 before
    // the factor 257.
    EXPECT_EQ(r.points[0].intensity, 100 * 257);
    EXPECT_EQ(r.points[0].red, 10 * 257);
    EXPECT_EQ(r.points[1].red, 254 * 257);
    EXPECT_EQ(r.points[1].blue, 255 * 257);
    EXPECT_EQ(r.points[1].intensity, 0);
    EXPECT_EQ(r.points[2].red, 0);
    EXPECT_EQ(r.points[3].X, std::int32_t(-1000));  // offset = floor of the first point (1, 2, 3)
    EXPECT_EQ(r.points[4].intensity, 250 * 257);
    EXPECT_NEAR(r.z(4), 12, 1e-9);
}

TEST(PtsConvert, PtxBlocksArePlacedByTheirTransformsAndMissesDropped)
{
    zelt::test::TempDir dir;
    const fs::path src = dir / "scan.PTX";
    // The head of a scan block: 2 columns and 1 row, so two cells follow, then the scanner's
    // position and its three axes. The 4 x 4 transform is added by each block below.
    const std::string header2x1 = "2\n1\n0 0 0\n1 0 0\n0 1 0\n0 0 1\n";
    // The first block has the identity transform, so its point must come out unchanged. Its second
    // cell is a miss although it has an intensity: the position 0, 0, 0 decides.
    writeFile(src, header2x1 +
                       "1 0 0 0\n0 1 0 0\n0 0 1 0\n0 0 0 1\n"
                       "1 2 3 0.5\n0 0 0 0.5\n" +
                       header2x1 +
                       // a quarter turn about z, then a shift of (100, 200, 300)
                       "0 1 0 0\n-1 0 0 0\n0 0 1 0\n100 200 300 1\n"
                       "1 2 3 0.25\n0 0 0 0\n");
    pts::ScanInfo info;
    std::string text;
    ASSERT_TRUE(pts::scanFile(src, info, &text));
    EXPECT_EQ(info.blocks, 2u);
    // Grid cells are counted, 2 per block, so the two misses are still included here.
    EXPECT_EQ(info.expectedPoints, 4u);
    fs::path las;
    ASSERT_TRUE(pts::convertToLas(src, las, &text, {})) << text;
    // The extension is lower-cased in the name of the LAS file.
    EXPECT_EQ(las.filename(), "scan.ptx.las");
    EXPECT_EQ(text, "2 grid cells were misses (dropped); 2 scans, each placed by its own transform");
    const auto r = readLasForTest(las);
    ASSERT_EQ(r.points.size(), 2u);
    EXPECT_EQ(r.software, "ZELTA-PTX");
    EXPECT_NEAR(r.x(0), 1, 1e-9);
    EXPECT_NEAR(r.y(0), 2, 1e-9);
    // (1, 2, 3) x M: x' = 1*0 + 2*-1 + 100 = 98, y' = 1*1 + 200 = 201, z' = 303.
    EXPECT_NEAR(r.x(1), 98, 1e-9);
    EXPECT_NEAR(r.y(1), 201, 1e-9);
    EXPECT_NEAR(r.z(1), 303, 1e-9);
    // Unit intensities of the file: 0.5 -> 128.
    EXPECT_EQ(r.points[0].intensity, 128 * 257);
}

TEST(PtsConvert, RefusalsSayWhatIsWrong)
{
    struct Case {
        const char* name;
        const char* file;
        std::string content;
        std::string error;
    };
    const Case cases[] = {
        {"empty", "e.pts", "\n  \n", "empty PTS file"},
        {"zero count", "z.pts", "0\n", "the PTS file holds no points"},
        {"no block", "n.ptx", "1 2 3\n", "no PTX scan blocks found"},
        {"no point line", "t.pts", "title line\nmore words\n", "no points read"},
        {"far point", "f.pts", "0 0 0\n1 1 1\n0 3000000 0\n",
         "the point at line 3 lies more than 2,147 km from the first point: its coordinates do not fit a LAS "
         "file"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        zelt::test::TempDir dir;
        writeFile(dir / c.file, c.content);
        fs::path las;
        std::string text;
        EXPECT_FALSE(pts::convertToLas(dir / c.file, las, &text, {}));
        EXPECT_EQ(text, c.error);
        EXPECT_EQ(filesIn(dir.path()).size(), 1u) << "only the source stays";
    }
}

TEST(PtsConvert, OverlongAndNonFiniteLinesAreSkipped)
{
    zelt::test::TempDir dir;
    const fs::path src = dir / "l.pts";
    writeFile(src, "1 2 3\n" + std::string(zelt::kMaxLineBytes + 5, '7') + "\nnan 1 1\n4 5 6\n");
    fs::path las;
    std::string text;
    ASSERT_TRUE(pts::convertToLas(src, las, &text, {})) << text;
    EXPECT_EQ(readLasForTest(las).points.size(), 2u);
    EXPECT_EQ(text, "2 line(s) could not be read (the first at line 2)");
}

TEST(PtsConvert, NamesAndCounts)
{
    EXPECT_TRUE(pts::isPtx("a/b.PtX"));
    EXPECT_FALSE(pts::isPtx("a/b.pts"));
    EXPECT_EQ(pts::lasPathBeside("/d/site.PTX"), fs::path("/d/site.ptx.las"));
    zelt::test::TempDir dir;
    // The three lines have the same length, 6 bytes of 18, so the estimate comes out exact.
    writeFile(dir / "c.pts", "1 2 3\n4 5 6\n7 8 9\n");
    EXPECT_EQ(pts::countPoints(dir / "c.pts"), 3u);  // estimated from the first line's length
    EXPECT_EQ(pts::countPoints(dir / "absent.pts"), 0u);
}

}  // namespace
