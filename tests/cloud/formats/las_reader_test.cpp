/*
 * Checks the LAS and LAZ reader against bytes decoded separately, against a second reader and
 * against small generated files. A test opens a reader, drains it in batches until a read returns
 * 0, then looks at the points and often at warning(), which is empty after a full read and states
 * the shortfall after a short one. The fixtures cover ordinary files and compression, the
 * generated files damaged headers, cut data and extreme numbers. The extents scan works from the
 * stored integers, so its bounds are compared bit for bit with those of the decoded points.
 */
#include "cloud/formats/las_reader.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>

#include "cloud/las_reader_testfile.h"
#include "support/test_paths.h"

namespace zelt {
namespace octfiles = test::octfiles;
namespace {

using octfiles::TestLas;
using octfiles::TestLasPoint;

// Reads a value at any byte position. It goes through memcpy because LAS fields are not aligned,
// such as the doubles from byte 131 on, and reading them through a cast pointer would be
// undefined. The bytes are taken in the machine's own order, so this needs a little-endian host,
// and the caller must keep at + sizeof(T) within the buffer.
template <class T>
T le(const std::vector<std::uint8_t>& b, std::size_t at)
{
    T v;
    std::memcpy(&v, b.data() + at, sizeof v);
    return v;
}

// Collects what the reader still has from its current position. The whole batch is appended after
// every read, so a read must replace the batch's contents and not add to them. The size of the
// result is the number of points delivered, whatever the header claims.
std::vector<LasPoint> readAll(LasReader& r, std::uint64_t batchSize = 1000)
{
    std::vector<LasPoint> all, batch;
    while (r.read(batch, batchSize) > 0) all.insert(all.end(), batch.begin(), batch.end());
    return all;
}

// The point count is used twice: the header must report it, and a full read must deliver it.
struct FixtureCase {
    const char* file;
    int format;
    std::uint64_t points;
};

// Counts and formats as the fixture collection documents them; the points themselves are decoded here
// straight from the file's bytes at the offsets of the LAS record layout.
TEST(LasReader, EveryFixtureReadsItsPointsAsStoredInTheFile)
{
    ZELT_REQUIRE_FIXTURES();
    const FixtureCase cases[] = {
        {"simple.las", 3, 1065},       {"simple1_1.las", 1, 1065}, {"simple1_3.las", 4, 999},
        {"vegetation_1_3.las", 1, 10683}, {"simple1_4.las", 7, 22600}, {"test1_4.las", 6, 1000},
        {"1_4_w_evlr.las", 6, 1000},   {"extrabytes.las", 3, 1065},
    };
    for (const FixtureCase& c : cases) {
        SCOPED_TRACE(c.file);
        const auto path = test::fixturesDir() / "las" / c.file;
        const auto bytes = octfiles::readFile(path);
        LasReader reader;
        std::string error;
        ASSERT_TRUE(reader.open(path.string(), &error)) << error;
        EXPECT_EQ(reader.header.pointFormat, c.format);
        EXPECT_EQ(reader.header.pointCount, c.points);
        // 4096 is more than the 1065 points of simple.las and less than the 22600 of
        // simple1_4.las, so both a single short batch and a run of several batches occur.
        const auto points = readAll(reader, 4096);
        ASSERT_EQ(points.size(), c.points);
        EXPECT_TRUE(reader.warning().empty()) << reader.warning();

        // Byte 96 holds the start of the point data and byte 105 the record length. Stepping by
        // the stored length, not by the size of the format, passes over extra bytes at the end of
        // a record.
        const std::uint32_t dataAt = le<std::uint32_t>(bytes, 96);
        const std::uint16_t len = le<std::uint16_t>(bytes, 105);
        // Colour comes after the fields before it: 20 bytes in format 2, 8 more of GPS time in
        // formats 3 and 5, 30 bytes in format 7. The other formats in the table have no colour and
        // get -1.
        const int rgbAt = c.format == 3 || c.format == 5 ? 28 : c.format == 7 ? 30 : c.format == 2 ? 20 : -1;
        // Formats 6 and up spend two bytes on return numbers and flags where the older ones spend
        // one, which moves the classification from byte 15 to byte 16.
        const int classAt = c.format >= 6 ? 16 : 15;
        bool anyColour = false;
        for (std::uint64_t i = 0; i < c.points; ++i) {
            const std::size_t rec = dataAt + i * len;
            // The three scales start at byte 131 and the three offsets at byte 155, eight bytes
            // apart in the order x, y, z. For y that is the scale at 139 and the offset at 163.
            for (int a = 0; a < 3; ++a) {
                const double expected = le<std::int32_t>(bytes, rec + 4 * a) * le<double>(bytes, 131 + 8 * a) +
                                        le<double>(bytes, 155 + 8 * a);
                const double got = a == 0 ? points[i].x : a == 1 ? points[i].y : points[i].z;
                ASSERT_DOUBLE_EQ(got, expected) << "point " << i << " axis " << a;
            }
            ASSERT_EQ(points[i].intensity, le<std::uint16_t>(bytes, rec + 12)) << i;
            ASSERT_EQ(points[i].cls, bytes[rec + classAt]) << i;
            if (rgbAt >= 0) {
                ASSERT_EQ(points[i].hasColor, 1);
                ASSERT_EQ(points[i].red, le<std::uint16_t>(bytes, rec + rgbAt)) << i;
                ASSERT_EQ(points[i].green, le<std::uint16_t>(bytes, rec + rgbAt + 2)) << i;
                ASSERT_EQ(points[i].blue, le<std::uint16_t>(bytes, rec + rgbAt + 4)) << i;
                // The comparisons above would also hold if both sides looked at the same wrong
                // place and found zeros there, so at least one channel in the file has to be
                // non-zero.
                anyColour |= points[i].red != 0 || points[i].green != 0 || points[i].blue != 0;
            } else {
                ASSERT_EQ(points[i].hasColor, 0);
            }
        }
        if (rgbAt >= 0) {
            EXPECT_TRUE(anyColour) << "a colour format whose points are all black was decoded at the wrong offset";
        }
    }
}

TEST(LasReader, RewindReadsTheSamePointsAgain)
{
    ZELT_REQUIRE_FIXTURES();
    LasReader reader;
    ASSERT_TRUE(reader.open((test::fixturesDir() / "las" / "simple.las").string(), nullptr));
    // Neither batch size divides 1065: the first pass ends with a batch of 65 and the second with
    // one of 66. The rewind thus starts from a reader that has run to its end.
    const auto first = readAll(reader, 100);
    reader.rewind();
    const auto second = readAll(reader, 333);
    ASSERT_EQ(first.size(), second.size());
    for (std::size_t i = 0; i < first.size(); ++i) ASSERT_EQ(first[i].x, second[i].x) << i;
}

// Reading positions alone gives each point's position exactly as a whole read decodes it, in batches of any size,
// uncompressed or compressed, and leaves the point's other fields zero.
TEST(LasReader, PositionsAloneAreThoseOfAWholeRead)
{
    ZELT_REQUIRE_FIXTURES();
    for (const char* file : {"simple.las", "simple1_4.las", "extrabytes.las", "simple.laz"}) {
        SCOPED_TRACE(file);
        const std::string path = (test::fixturesDir() / "las" / file).string();
        LasReader whole, placed;
        ASSERT_TRUE(whole.open(path, nullptr));
        ASSERT_TRUE(placed.open(path, nullptr));
        const auto expected = readAll(whole);
        std::vector<LasPoint> positions, batch;
        // The batch held whole points before: a read of positions leaves none of their other fields.
        whole.rewind();
        ASSERT_GT(whole.read(batch, 333), 0u);
        while (placed.readPositions(batch, 333) > 0) positions.insert(positions.end(), batch.begin(), batch.end());
        EXPECT_TRUE(placed.warning().empty()) << placed.warning();
        ASSERT_EQ(positions.size(), expected.size());
        for (std::size_t i = 0; i < positions.size(); ++i) {
            const LasPoint& p = positions[i];
            // Comparing bytes also tells -0.0 from 0.0. It takes 24 bytes from the address of x,
            // so x, y and z must stay next to each other in LasPoint.
            ASSERT_EQ(std::memcmp(&p.x, &expected[i].x, 3 * sizeof(double)), 0) << i;
            ASSERT_TRUE(p.red == 0 && p.green == 0 && p.blue == 0 && p.intensity == 0 && p.cls == 0 && p.hasColor == 0)
                << i;
        }
    }
}

// A LAZ file decodes to exactly the points of its LAS twin.
TEST(LasReader, LazFixturesMatchTheirTwins)
{
    ZELT_REQUIRE_FIXTURES();
    for (auto [laz, las] : {std::pair{"simple.laz", "simple.las"}, std::pair{"1_4_w_evlr.laz", "1_4_w_evlr.las"}}) {
        SCOPED_TRACE(laz);
        LasReader compressed;
        std::string error;
        ASSERT_TRUE(compressed.open((test::fixturesDir() / "las" / laz).string(), &error)) << error;
        EXPECT_TRUE(compressed.header.compressed);
        LasReader plain;
        ASSERT_TRUE(plain.open((test::fixturesDir() / "las" / las).string(), nullptr));
        // The twins are read in batches of 700 and 1000, so their batch borders fall on different
        // points.
        const auto a = readAll(compressed, 700), b = readAll(plain);
        EXPECT_TRUE(compressed.warning().empty()) << compressed.warning();
        ASSERT_EQ(a.size(), b.size());
        for (std::size_t i = 0; i < a.size(); ++i) {
            ASSERT_EQ(a[i].x, b[i].x) << i;
            ASSERT_EQ(a[i].y, b[i].y) << i;
            ASSERT_EQ(a[i].z, b[i].z) << i;
            ASSERT_EQ(a[i].intensity, b[i].intensity) << i;
            ASSERT_EQ(a[i].cls, b[i].cls) << i;
            ASSERT_EQ(a[i].red, b[i].red) << i;
            ASSERT_EQ(a[i].blue, b[i].blue) << i;
        }
        // rewinding a LAZ file opens the decoder again
        compressed.rewind();
        EXPECT_EQ(readAll(compressed).size(), b.size());
    }
    // This file is checked by its count alone. Its 28185 points take six full batches of 4096 and
    // a last one of 3609.
    LasReader plane;
    ASSERT_TRUE(plane.open((test::fixturesDir() / "las" / "plane.laz").string(), nullptr));
    EXPECT_EQ(readAll(plane, 4096).size(), 28185u);
}

// A cut LAZ file is either refused by name or read as far as it goes, never silently short.
TEST(LasReader, ATruncatedLazFileSaysSo)
{
    ZELT_REQUIRE_FIXTURES();
    test::TempDir dir;
    auto bytes = octfiles::readFile(test::fixturesDir() / "las" / "simple.laz");
    bytes.resize(bytes.size() / 2);
    const auto path = dir / "cut.laz";
    octfiles::writeBytes(path, bytes);
    LasReader reader;
    std::string error;
    // Both outcomes pass, as open may already need something from the lost half. A refusal has to
    // name the path; otherwise the test goes on to the points that could be decoded.
    if (!reader.open(path.string(), &error)) {
        EXPECT_NE(error.find(path.string()), std::string::npos) << error;
        return;
    }
    const auto points = readAll(reader, 500);
    EXPECT_LT(points.size(), 1065u);
    // The expected number is taken from the points received, because the test does not fix how far
    // a cut stream can be decoded.
    EXPECT_NE(reader.warning().find("the file ended after " + std::to_string(points.size()) + " of 1065 points"),
              std::string::npos)
        << reader.warning();
}

// Each case spoils one thing in the same valid one-point file, so the words expected in the
// message belong to that fault alone.
TEST(LasReader, RefusesImpossibleHeadersWithASentenceNamingTheFile)
{
    test::TempDir dir;
    TestLas base;
    base.points = {{1, 2, 3, 0, 2, 0, 0, 0}};
    // The positions are those of the LAS header: 94 for the header size, 96 for the start of the
    // points, 104 for the format, 105 for the record length. Byte 139 is 131 + 8, the scale of y,
    // and 147 that of z. Bit 0x80 of the format marks compressed points, which need a laszip
    // record that this file does not have.
    struct Case {
        const char* name;
        void (*damage)(std::vector<std::uint8_t>&);
        const char* says;
    } cases[] = {
        {"short", [](std::vector<std::uint8_t>& b) { b.resize(200); }, "too small"},
        {"signature", [](std::vector<std::uint8_t>& b) { b[0] = 'X'; }, "LASF"},
        {"record length", [](std::vector<std::uint8_t>& b) { octfiles::putLe<std::uint16_t>(b, 105, 13); }, "record length"},
        {"format", [](std::vector<std::uint8_t>& b) { b[104] = 11; }, "point format 11"},
        {"offset past end", [](std::vector<std::uint8_t>& b) { octfiles::putLe<std::uint32_t>(b, 96, 1u << 30); }, "past the end"},
        {"offset inside header", [](std::vector<std::uint8_t>& b) { octfiles::putLe<std::uint32_t>(b, 96, 100); }, "inside the"},
        {"header size", [](std::vector<std::uint8_t>& b) { octfiles::putLe<std::uint16_t>(b, 94, 100); }, "header size"},
        {"zero scale", [](std::vector<std::uint8_t>& b) { octfiles::putLe<double>(b, 139, 0.0); }, "scale of axis y"},
        {"nan scale", [](std::vector<std::uint8_t>& b) {
             octfiles::putLe<double>(b, 147, std::numeric_limits<double>::quiet_NaN()); }, "scale of axis z"},
        {"compressed without its record", [](std::vector<std::uint8_t>& b) { b[104] |= 0x80; }, "laszip encoded"},
        {"infinite offset", [](std::vector<std::uint8_t>& b) {
             octfiles::putLe<double>(b, 155, std::numeric_limits<double>::infinity()); }, "offset of axis x"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The bytes are built anew for every case because damage changes them in place.
        auto bytes = octfiles::testLasBytes(base);
        c.damage(bytes);
        const auto path = dir / "bad.las";
        octfiles::writeBytes(path, bytes);
        LasReader reader;
        std::string error;
        EXPECT_FALSE(reader.open(path.string(), &error));
        EXPECT_NE(error.find(path.string()), std::string::npos) << error;
        EXPECT_NE(error.find(c.says), std::string::npos) << error;
        std::vector<LasPoint> batch;
        // After a failed open a read must return 0, so that a loop like the one in readAll ends at
        // once.
        EXPECT_EQ(reader.read(batch, 10), 0u);
    }
    LasReader missing;
    std::string error;
    EXPECT_FALSE(missing.open((dir / "nothing.las").string(), &error));
    EXPECT_NE(error.find("cannot open file: "), std::string::npos) << error;
}

TEST(LasReader, ATruncatedFileReadsItsWholeRecordsAndSaysWhereItEnded)
{
    test::TempDir dir;
    TestLas las;
    for (int i = 0; i < 10; ++i) las.points.push_back({i, i, i, 0, 1, 0, 0, 0});
    auto bytes = octfiles::testLasBytes(las);
    // Ten records of 34 bytes make 340. Taking off 107 leaves 233, which is 6 * 34 = 204 and 29
    // bytes of the seventh record.
    bytes.resize(bytes.size() - 34 * 3 - 5);  // 6 whole records and part of a seventh remain
    const auto path = dir / "cut.las";
    octfiles::writeBytes(path, bytes);
    LasReader reader;
    ASSERT_TRUE(reader.open(path.string(), nullptr));
    // With batches of 4 the data ends inside the second batch, which must still deliver its two
    // whole records.
    const auto points = readAll(reader, 4);
    EXPECT_EQ(points.size(), 6u);
    EXPECT_NE(reader.warning().find("the file ended after 6 of 10 points"), std::string::npos) << reader.warning();
    EXPECT_NE(reader.warning().find(path.string()), std::string::npos);
}

// The bounds from the stored integers are bit for bit the decoded points' smallest and largest coordinates,
// whatever the scales' signs, and the intensity range and largest colour channel are theirs too.
void expectExtentsMatchDecoding(const std::filesystem::path& path, std::uint64_t step)
{
    LasReader decoding, scanning;
    ASSERT_TRUE(decoding.open(path.string(), nullptr));
    ASSERT_TRUE(scanning.open(path.string(), nullptr));
    ASSERT_TRUE(lasExtentsGiveBounds(scanning.header));
    const auto points = readAll(decoding, 4096);
    LasExtents extents;
    std::uint64_t scanned = 0;
    // The same extents object goes through all calls and gathers the result, so the outcome must
    // not depend on step. A return of 0 marks the end of the points.
    for (std::uint64_t m; (m = scanning.readExtents(extents, step)) > 0;) scanned += m;
    ASSERT_EQ(scanned, points.size());
    EXPECT_EQ(scanning.warning(), decoding.warning());
    double lo[3], hi[3];
    lasBoundsOf(scanning.header, extents, lo, hi);
    std::uint32_t imin = 65535, imax = 0, colorMax = 0;
    for (int a = 0; a < 3; ++a) {
        double dlo = 1e300, dhi = -1e300;
        for (const LasPoint& p : points) {
            const double v = a == 0 ? p.x : a == 1 ? p.y : p.z;
            dlo = std::min(dlo, v);
            dhi = std::max(dhi, v);
        }
        // The bytes are compared because == would accept -0.0 for 0.0.
        EXPECT_EQ(std::memcmp(&lo[a], &dlo, 8), 0) << "axis " << a << ": " << lo[a] << " against " << dlo;
        EXPECT_EQ(std::memcmp(&hi[a], &dhi, 8), 0) << "axis " << a << ": " << hi[a] << " against " << dhi;
    }
    for (const LasPoint& p : points) {
        imin = std::min<std::uint32_t>(imin, p.intensity);
        imax = std::max<std::uint32_t>(imax, p.intensity);
        colorMax = std::max<std::uint32_t>(colorMax, std::max({p.red, p.green, p.blue}));
    }
    EXPECT_EQ(extents.intensityMin, imin);
    EXPECT_EQ(extents.intensityMax, imax);
    EXPECT_EQ(extents.colorMax, colorMax);
}

TEST(LasReader, ExtentsGiveTheBoundsOfTheDecodedPoints)
{
    test::TempDir dir;
    // The limits INT32_MAX and INT32_MIN are stored on purpose: negating INT32_MIN, for instance,
    // does not fit in 32 bits. The intensities reach both ends of their range, 0 and 65535.
    const std::vector<TestLasPoint> spread = {{-7, 40, 3, 9, 1, 300, 2, 4464},
                                              {INT32_MAX, -5, INT32_MIN, 65535, 2, 0, 65535, 0},
                                              {12, INT32_MIN, 0, 0, 0, 255, 0, 1},
                                              {0, 0, -1, 400, 3, 0, 0, 0}};
    struct Case {
        const char* name;
        std::uint8_t format;
        double scale[3];
        double offset[3];
        std::uint64_t cutRecords;  // whole records cut off the end of the file
    };
    // A negative scale turns the order round: with -0.01 and an offset of 1000 the largest
    // integer, 2147483647, gives the smallest x, -21473836.47. With a scale of 1e300 the same
    // integer passes the range of a double, so the bound must come out infinite as the decoded
    // point does.
    const Case cases[] = {
        {"positive", 3, {0.01, 0.001, 0.25}, {1000.0, -2000.0, 50.0}, 0},
        {"negative", 3, {-0.01, 0.001, -3.0}, {1000.0, 0.0, -0.0}, 0},
        {"huge scale", 2, {1e300, -1e300, 1e-300}, {0.0, 5.0, -7.0}, 0},
        {"no colour", 1, {-0.5, 0.5, 1.0}, {3.0, -3.0, 0.0}, 0},
        {"cut short", 7, {0.1, -0.1, 0.1}, {0.0, 0.0, 0.0}, 1},
    };
    for (const Case& c : cases) {
        // The colours turned round, so that each channel in turn holds the largest value.
        for (int turn = 0; turn < 3; ++turn) {
            SCOPED_TRACE(std::string(c.name) + ", colours turned " + std::to_string(turn));
            TestLas las;
            las.format = c.format;
            las.versionMinor = c.format >= 6 ? 4 : 2;
            std::copy(c.scale, c.scale + 3, las.scale);
            std::copy(c.offset, c.offset + 3, las.offset);
            las.points = spread;
            // The new point is complete before it is assigned, so no channel is overwritten too
            // early. The 65535 starts in green, is in red after one turn and in blue after two.
            for (TestLasPoint& p : las.points)
                for (int t = 0; t < turn; ++t) p = {p.x, p.y, p.z, p.intensity, p.cls, p.g, p.b, p.r};
            auto bytes = octfiles::testLasBytes(las);
            // Only the format 7 case loses a record. Three of its four points remain, and the scan
            // must then give the same warning as the decoding reader.
            bytes.resize(bytes.size() - c.cutRecords * octfiles::testMinRecordLength(c.format));
            const auto path = dir / (std::string(c.name) + std::to_string(turn) + ".las");
            octfiles::writeBytes(path, bytes);
            // For four points these steps mean one point per call, a call of three followed by one
            // of a single point, and everything in one call.
            for (std::uint64_t step : {1, 3, 100}) expectExtentsMatchDecoding(path, step);
        }
    }
    // The generated files come first, so they are checked even where the fixtures are not
    // available.
    ZELT_REQUIRE_FIXTURES();
    for (const char* file : {"simple.las", "simple1_4.las", "test1_4.las", "simple.laz"}) {
        SCOPED_TRACE(file);
        expectExtentsMatchDecoding(test::fixturesDir() / "las" / file, 1000);
    }
}

// Where scale and offset could turn the stored integers' order or make a zero of either sign, the bounds need
// the decoded points.
TEST(LasReader, ExtentsGiveNoBoundsThroughAZeroOrNonFiniteScaleOrOffset)
{
    const double inf = std::numeric_limits<double>::infinity(), nan = std::numeric_limits<double>::quiet_NaN();
    struct Case {
        double scale, offset;
        bool gives;
    };
    // An infinite scale turns a stored 0 into NaN, which has no order, and a zero scale sends
    // every integer to the offset. 1e-310 lies below the smallest normal double, about 2.2e-308,
    // and is refused as well. A scale of -2.0 is accepted, since it only swaps the smallest and
    // the largest.
    const Case cases[] = {{0.001, 100.0, true},  {-2.0, -0.0, true}, {0.0, 1.0, false},   {-0.0, 1.0, false},
                          {1e-310, 0.0, false}, {nan, 0.0, false},  {inf, 0.0, false},   {1.0, inf, false},
                          {1.0, nan, false}};
    for (const Case& c : cases) {
        // The pair is put on each axis in turn with ordinary values on the other two, so one bad
        // axis must be enough for a refusal.
        for (int axis = 0; axis < 3; ++axis) {
            LasHeader header;
            for (int a = 0; a < 3; ++a) header.scale[a] = 0.01, header.offset[a] = 0.0;
            header.scale[axis] = c.scale;
            header.offset[axis] = c.offset;
            EXPECT_EQ(lasExtentsGiveBounds(header), c.gives) << c.scale << " " << c.offset << " axis " << axis;
        }
    }
}

TEST(LasReader, HeaderEdgeCases)
{
    test::TempDir dir;
    {
        // LAS 1.4 whose legacy count is 0 and whose 64-bit count exceeds 32 bits: the 64-bit count holds.
        TestLas las;
        las.versionMinor = 4;
        las.format = 6;
        las.legacyCountZero = true;
        // 32 bits end at 4,294,967,295; cut down to them, this count would read 705,032,704.
        las.claimedCount = 5000000000ull;
        las.points = {{1, 1, 1, 0, 0, 0, 0, 0}};
        octfiles::writeTestLas(dir / "big.las", las);
        LasReader reader;
        ASSERT_TRUE(reader.open((dir / "big.las").string(), nullptr));
        EXPECT_EQ(reader.header.pointCount, 5000000000ull);
        // The one record present is still delivered, although the header claims five thousand
        // million.
        EXPECT_EQ(readAll(reader).size(), 1u);
        EXPECT_NE(reader.warning().find("after 1 of 5000000000 points"), std::string::npos);
    }
    {
        // A header alone: opens, reads nothing, and nothing is missing.
        TestLas las;
        octfiles::writeTestLas(dir / "empty.las", las);
        LasReader reader;
        ASSERT_TRUE(reader.open((dir / "empty.las").string(), nullptr));
        std::vector<LasPoint> batch;
        EXPECT_EQ(reader.read(batch, 100), 0u);
        // Nothing claimed and nothing read is a complete read, so there must be no warning.
        EXPECT_TRUE(reader.warning().empty());
    }
    {
        // Format 1 keeps the whole classification byte (flags included); masking is the octree's business.
        TestLas las;
        las.format = 1;
        // 0x82 is class 2 with the flag bit 0x80 set; a reader that masked the byte would return
        // 2.
        las.points = {{0, 0, 0, 7, 0x82, 0, 0, 0}};
        octfiles::writeTestLas(dir / "flags.las", las);
        LasReader reader;
        ASSERT_TRUE(reader.open((dir / "flags.las").string(), nullptr));
        const auto p = readAll(reader);
        ASSERT_EQ(p.size(), 1u);
        EXPECT_EQ(p[0].cls, 0x82);
        EXPECT_EQ(p[0].hasColor, 0);
        EXPECT_EQ(p[0].intensity, 7);
    }
    {
        // Records of 65,535 bytes claimed for far more points than the file holds: read in bounded blocks,
        // the points present come back and the shortfall is reported.
        TestLas las;
        las.recordLength = 65535;
        las.claimedCount = 65536;
        las.points = {{5, 6, 7, 0, 3, 256, 512, 768}, {8, 9, 10, 0, 4, 0, 0, 0}};
        octfiles::writeTestLas(dir / "wide.las", las);
        LasReader reader;
        ASSERT_TRUE(reader.open((dir / "wide.las").string(), nullptr));
        // One call asks for all the claimed records, which at 65,535 bytes each would come to
        // 4,294,901,760 bytes. The size of the request must therefore not decide how much is read
        // at once.
        const auto p = readAll(reader, 65536);
        ASSERT_EQ(p.size(), 2u);
        EXPECT_EQ(p[0].green, 512);
        // The second record starts 65,535 bytes after the first, so finding its class shows that
        // the reader steps by the length in the header.
        EXPECT_EQ(p[1].cls, 4);
        EXPECT_NE(reader.warning().find("after 2 of 65536 points"), std::string::npos);
    }
}

}  // namespace
}  // namespace zelt
