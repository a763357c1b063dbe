/*
 * Converts fixture E57 files with e57::convertToLas and reads the resulting LAS back, then checks
 * the XML parser and the GPS time text on in-memory input. A fixture is first copied into a
 * temporary folder, because the LAS and its sidecars land beside the source and the tests inspect
 * that folder afterwards. The conversion fills in the path of the LAS it wrote, and its text
 * argument carries the reason when it refuses.
 */
#include "cloud/e57/e57_convert.h"

#include <gtest/gtest.h>

#include <fstream>
#include <set>

#include "cloud/las_writer_readback.h"
#include "support/test_paths.h"

namespace {
namespace fs = std::filesystem;
using zelt::test::readLasForTest;

fs::path fixture(const char* name) { return zelt::test::fixturesDir() / "e57" / name; }

// Copies a fixture into the test's folder (the conversion writes beside its source).
fs::path copied(const zelt::test::TempDir& dir, const char* name)
{
    fs::copy_file(fixture(name), dir / name);
    return dir / name;
}

TEST(E57Fixtures, ColouredCubesConvertWithTheirPointsAndColours)
{
    ZELT_REQUIRE_FIXTURES();
    for (const char* name : {"ColouredCubeFloat.e57", "ColouredCubeDouble.e57"}) {
        SCOPED_TRACE(name);
        zelt::test::TempDir dir;
        const fs::path src = copied(dir, name);
        e57::FileInfo info;
        std::string text;
        ASSERT_TRUE(e57::readScanList(src, info, &text)) << text;
        ASSERT_EQ(info.scans.size(), 1u);
        EXPECT_TRUE(info.hasColour);
        fs::path las;
        ASSERT_TRUE(e57::convertToLas(src, las, &text, {})) << text;
        // The whole source name is kept before ".las", so ColouredCubeFloat.e57 becomes
        // ColouredCubeFloat.e57.las.
        EXPECT_EQ(las.filename().string(), std::string(fs::path(name).stem().string()) + ".e57.las");
        const auto r = readLasForTest(las);
        ASSERT_TRUE(r.ok);
        EXPECT_EQ(r.software, "ZELTA-E57");
        EXPECT_EQ(r.points.size(), info.totalPoints);
        EXPECT_GT(r.points.size(), 1000u);
        // A cube: the points fill a box, and its faces carry several distinct colours.
        for (int a = 0; a < 3; ++a) EXPECT_LT(r.minimum[a], r.maximum[a]);
        std::set<std::uint32_t> colours;
        // Packs the high byte of the three 16-bit channels into one 24-bit key, so the set counts
        // distinct 8-bit colours.
        for (const auto& p : r.points) colours.insert((p.red >> 8) << 16 | (p.green >> 8) << 8 | (p.blue >> 8));
        EXPECT_GE(colours.size(), 3u);
        for (const auto& p : r.points) {
            // An 8-bit value v is widened to v * 257, which maps 255 to 65535, so a remainder here
            // means the channel was scaled some other way.
            EXPECT_EQ(p.red % 257, 0);
            EXPECT_EQ(p.classification, 0);
        }
        EXPECT_TRUE(fs::exists(fs::path(las.string() + ".station.txt")));
    }
}

TEST(E57Fixtures, FloatAndDoubleCubesHoldTheSamePoints)
{
    ZELT_REQUIRE_FIXTURES();
    zelt::test::TempDir dir;
    fs::path a, b;
    std::string text;
    // Both conversions may share one folder because their output names derive from different
    // source names.
    ASSERT_TRUE(e57::convertToLas(copied(dir, "ColouredCubeFloat.e57"), a, &text, {})) << text;
    ASSERT_TRUE(e57::convertToLas(copied(dir, "ColouredCubeDouble.e57"), b, &text, {})) << text;
    const auto ra = readLasForTest(a), rb = readLasForTest(b);
    ASSERT_EQ(ra.points.size(), rb.points.size());
    for (int k = 0; k < 3; ++k) EXPECT_NEAR(ra.minimum[k], rb.minimum[k], 1e-3);
}

TEST(E57Fixtures, EmptyDamagedAndZeroPointFilesAreRefusedWithASentence)
{
    ZELT_REQUIRE_FIXTURES();
    struct Case {
        const char* name;
        std::string contains;
    };
    const Case cases[] = {
        {"bad-crc.e57", "E57 page checksum failed (file corrupt or not a real E57)"},
        {"empty.e57", "the E57 file holds no 3D scans"},
        {"ZeroPoints.e57", "empty scan"},
        {"InvalidCVHeader.e57", "InvalidCVHeader GUID: not a CompressedVector section (bad section id)."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A new folder for every case keeps the file count below at one: a refused conversion must
        // leave neither a partial LAS nor a sidecar.
        zelt::test::TempDir dir;
        const fs::path src = copied(dir, c.name);
        fs::path las;
        std::string text;
        EXPECT_FALSE(e57::convertToLas(src, las, &text, {}));
        EXPECT_NE(text.find(c.contains), std::string::npos) << text;
        EXPECT_EQ(zelt::test::filesIn(dir.path()).size(), 1u) << "nothing but the source";
    }
}

TEST(E57Fixtures, AnotherConvertersFileReads)
{
    ZELT_REQUIRE_FIXTURES();
    zelt::test::TempDir dir;
    const fs::path src = copied(dir, "ColourRepresentation.e57");
    fs::path las;
    std::string text;
    ASSERT_TRUE(e57::convertToLas(src, las, &text, {})) << text;
    EXPECT_EQ(readLasForTest(las).points.size(), e57::countPoints(src));
}

TEST(E57Xml, NestingLimitAndParserRules)
{
    // None of the 100000 elements is closed, so the parser has to stop at its depth limit;
    // recursing once per level without one could exhaust the stack.
    std::string deep;
    for (int i = 0; i < 100000; ++i) deep += "<a>";
    e57::XmlCursor c{deep, 0};
    e57::XmlNode root;
    std::string error;
    EXPECT_FALSE(e57::parseE57Xml(c, root, &error));
    EXPECT_EQ(error, "malformed E57 XML (nesting too deep)");

    // One string covers several rules: the prefix of e57:root is dropped, &amp;lt; is decoded once
    // to &lt; and not again to <, the unquoted attribute u is skipped, &#65; stays as written,
    // CDATA is taken literally, and the end tag with the wrong name still closes the root.
    const std::string xml = "<?xml version='1.0'?><!-- c --><!DOCTYPE x><e57:root a:type='Float' v=\"&amp;lt;\" u=x>"
                            " &#65; <![CDATA[<b>]]><child/><data3D></data3D></wrong>";
    e57::XmlCursor d{xml, 0};
    ASSERT_TRUE(e57::parseE57Xml(d, root, &error)) << error;
    EXPECT_EQ(root.name, "root");
    EXPECT_EQ(root.attr("type"), "Float");
    EXPECT_EQ(root.attr("v"), "&lt;");
    EXPECT_FALSE(root.hasAttr("u"));
    EXPECT_EQ(root.text, "&#65; <b>");
    ASSERT_EQ(root.children.size(), 2u);
    EXPECT_TRUE(root.children[0].children.empty());
}

TEST(E57Time, GpsSecondsAsUtcWithLeapSeconds)
{
    // Zero stands for "no time" and gives an empty text, not the GPS epoch.
    EXPECT_EQ(e57::gpsTimeText(0), "");
    EXPECT_EQ(e57::gpsTimeText(1), "1980-01-06T00:00:01Z");
    // 2020-01-01T00:00:00Z is GPS 1261872018 (18 leap seconds since 1980).
    EXPECT_EQ(e57::gpsTimeText(1261872018), "2020-01-01T00:00:00Z");
}

}  // namespace
