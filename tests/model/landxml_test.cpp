/*
 * Checks the LandXML writer on small square surfaces. Some tests compare the text of
 * landXmlDocument() or landXmlEscape() directly, with date and time passed in so that the result
 * is fixed. Others write a file and let Python or xmllint read it, so that a parser other than the
 * program's own confirms it. The refusal test makes sure that a failed export changes neither the
 * old file nor the caller's statistics.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "core/json_value.h"
#include "exchange_tools.h"
#include "model/landxml.h"
#include "support/outside_tools.h"
#include "support/test_files.h"

namespace zelt {
namespace {

LandXmlSurface square(const std::string& name, double x, double y)
{
    LandXmlSurface s;
    s.name = name;
    s.points = {x + 1.5, y + 2.25, 10, x + 11.5, y + 2.25, 10.5, x + 11.5, y + 12.25, 11, x + 1.5, y + 12.25, 12.125};
    s.triangles = {0, 1, 2, 0, 2, 3};
    return s;
}

TEST(LandXml, DocumentLayout)
{
    LandXmlSurface s = square("a&b<c>", 0, 0);
    s.points.resize(6 * 3 / 2);  // three points: the fourth index is checked but forms no face
    s.triangles = {0, 1, 2, 1};
    // A breakline is six numbers, two points. The seventh starts a piece that is not complete and
    // must not be written.
    s.breaklines = {1, 2, 3, 4, 5, 6, 7};
    const std::string x = landXmlDocument({s}, "", "2026-01-02", "03:04:05");
    EXPECT_EQ(x.substr(0, 156),
              "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
              "<LandXML xmlns=\"http://www.landxml.org/schema/LandXML-1.2\" version=\"1.2\" date=\"2026-01-02\" "
              "time=\"03:04:05\">\n <Units>\n");
    // An empty project name leaves the element out.
    EXPECT_EQ(x.find("<Project"), std::string::npos);
    EXPECT_NE(x.find("  <Surface name=\"a&amp;b&lt;c&gt;\">\n   <SourceData>\n    <Breaklines>\n"
                     "     <Breakline brkType=\"standard\">\n      <PntList3D>2.000000 1.000000 3.000000 5.000000 "
                     "4.000000 6.000000</PntList3D>\n     </Breakline>\n    </Breaklines>\n   </SourceData>\n"),
              std::string::npos)
        << x;
    // The point (1.5, 2.25, 10) is written with y first, as LandXML puts northing before easting.
    // Ids start at 1, so the face 0, 1, 2 becomes 1 2 3.
    EXPECT_NE(x.find("     <P id=\"1\">2.250000 1.500000 10.000000</P>\n"), std::string::npos);
    EXPECT_NE(x.find("    <Faces>\n     <F>1 2 3</F>\n    </Faces>\n"), std::string::npos);
    EXPECT_EQ(x.find('\r'), std::string::npos);
}

// The units follow the source's system: feet give Imperial with the foot it states, metric or unstated sources
// keep the Metric line; a CoordinateSystem element only for a system that was read. An XML parser reads it back.
TEST(LandXml, UnitsAndSystemFollowTheSource)
{
    ZELT_REQUIRE_PYTHON("xml.etree.ElementTree");
    const std::string metricLine = "  <Metric areaUnit=\"squareMeter\" linearUnit=\"meter\" volumeUnit=\"cubicMeter\" "
                                   "temperatureUnit=\"celsius\" pressureUnit=\"milliBars\"/>\n";
    // Written without the system argument; the case without a source must give the same text when
    // it passes a default system.
    const std::string plain = landXmlDocument({square("s", 0, 0)}, "P", "2026-01-02", "03:04:05");
    struct Case {
        const char* source;  // "" for a source without a system
        const char* units;   // the element and linear unit an XML parser reads back
        const char* epsg;    // the CoordinateSystem's epsgCode, "-" for no element
    };
    const Case cases[] = {
        {"", "Metric meter", "-"},
        {"EPSG:32633", "Metric meter", "32633"},
        {"EPSG:2903", "Imperial USSurveyFoot", "2903"},
        {"EPSG:3361", "Imperial foot", "3361"},
    };
    test::TempDir dir;
    for (const Case& c : cases) {
        CoordinateSystem system;
        std::string why;
        if (*c.source) {
            ASSERT_TRUE(coordinateSystemFromText(c.source, system, why)) << why;
        }
        const std::string x = landXmlDocument({square("s", 0, 0)}, "P", "2026-01-02", "03:04:05", system);
        // rfind from position 0 tests only whether the text begins with "Metric".
        const bool metric = std::string(c.units).rfind("Metric", 0) == 0;
        EXPECT_EQ(x.find(metricLine) != std::string::npos, metric) << c.source;
        if (!*c.source) {
            EXPECT_EQ(x, plain);
        }
        const std::string path = (dir / "s.xml").string();
        test::writeFile(path, x);
        std::string read;
        // Prints the tag of the first element under Units without its namespace, then its linear
        // unit and the EPSG code, or "-" if there is no CoordinateSystem.
        ASSERT_TRUE(test::runTool({test::kPython, "-c",
                                   "import sys, xml.etree.ElementTree as E\n"
                                   "n = '{http://www.landxml.org/schema/LandXML-1.2}'\n"
                                   "r = E.parse(sys.argv[1]).getroot()\n"
                                   "u = r.find(n + 'Units')[0]\n"
                                   "c = r.find(n + 'CoordinateSystem')\n"
                                   "print(u.tag[len(n):], u.get('linearUnit'), '-' if c is None else c.get('epsgCode'))",
                                   path},
                                  read))
            << read;
        EXPECT_EQ(read, std::string(c.units) + " " + c.epsg + "\n") << c.source;
    }
}

TEST(LandXml, EscapeKeepsTheDocumentReadable)
{
    EXPECT_EQ(landXmlEscape("a\"b'c"), "a&quot;b&apos;c");
    // A two-byte UTF-8 letter and a tab pass unchanged.
    EXPECT_EQ(landXmlEscape("Caf\xC3\xA9\tok"), "Caf\xC3\xA9\tok");
    // Control characters that XML 1.0 does not allow are dropped, not replaced.
    EXPECT_EQ(landXmlEscape(std::string("x\x01y\x1Fz", 5)), "xyz");
    // Each byte that is not valid UTF-8 becomes U+FFFD, including the lone first byte of a
    // sequence cut off at the end.
    EXPECT_EQ(landXmlEscape("bad \xFF end \xC3"), "bad \xEF\xBF\xBD end \xEF\xBF\xBD");
}

TEST(LandXml, RefusalsLeaveTheOldFile)
{
    test::TempDir dir;
    const std::string path = (dir / "s.xml").string();
    test::writeFile(path, "old");
    struct Case {
        std::vector<LandXmlSurface> surfaces;
        const char* text;
    };
    LandXmlSurface outOfRange = square("s", 0, 0);
    // The square has points 0 to 3, so index 4 is one too many.
    outOfRange.triangles = {0, 1, 4};
    LandXmlSurface none = square("flat", 0, 0);
    // Two indices make no whole triangle. In the table a good surface stands before this one, so
    // the export has to be refused as a whole, not stopped halfway.
    none.triangles = {0, 1};
    const Case cases[] = {{{}, "nothing to export"},
                          {{square("ok", 0, 0), none}, "surface 'flat' has no triangles"},
                          {{outOfRange}, "triangle index out of range"}};
    for (const Case& c : cases) {
        std::string error;
        LandXmlStats stats;
        // A marker value: it must still be 99 after the refusal.
        stats.surfaces = 99;
        EXPECT_FALSE(exportLandXml(path, c.surfaces, "P", &stats, &error));
        EXPECT_EQ(error, c.text);
        EXPECT_EQ(stats.surfaces, 99u);
        EXPECT_EQ(test::readFile(path), "old");
    }
}

TEST(LandXml, WellFormedValidAndReReadByPython)
{
    ZELT_REQUIRE_PROGRAM("xmllint");
    ZELT_REQUIRE_PYTHON("xml.etree.ElementTree");
    test::TempDir dir;
    LandXmlSurface first = square("first", 512345.123456, 6123456.654321);
    // Twelve numbers are two segments, the second starting where the first ends.
    first.breaklines = {512346.5, 6123458.25, 10, 512356.5, 6123458.25, 10.5, 512356.5, 6123458.25, 10.5, 512356.5,
                        6123468.25, 11};
    const std::vector<LandXmlSurface> surfaces{first, square("second", 0, 0)};
    const std::string path = (dir / "surface.xml").string();
    LandXmlStats stats;
    std::string error;
    // The name holds a control character, markup and an invalid byte at once; the project name
    // read back below shows what each becomes.
    ASSERT_TRUE(exportLandXml(path, surfaces, "Site \x01<North> & \xFF", &stats, &error)) << error;
    EXPECT_EQ(stats.surfaces, 2u);
    EXPECT_EQ(stats.points, 8u);
    EXPECT_EQ(stats.triangles, 4u);
    EXPECT_EQ(stats.breaklines, 2u);

    std::string out;
    EXPECT_TRUE(test::runTool({"xmllint", "--noout", path}, out)) << out;
    // The call before checks only that the XML is well formed; this one checks it against the
    // schema.
    EXPECT_TRUE(test::runTool({"xmllint", "--noout", "--schema", test::exchangeData("landxml_subset.xsd").string(), path}, out))
        << out;
    ASSERT_TRUE(test::runTool({test::kPython, test::exchangeData("read_landxml.py").string(), path}, out)) << out;
    JsonValue doc;
    ASSERT_TRUE(JsonValue::parse(out, doc)) << out;
    EXPECT_EQ(doc.get("project").asString(), "Site <North> & \xEF\xBF\xBD");
    ASSERT_EQ(doc.get("surfaces").size(), 2u);
    for (std::size_t s = 0; s < 2; ++s) {
        const JsonValue& got = doc.get("surfaces").at(std::uint64_t(s));
        EXPECT_EQ(got.get("name").asString(), surfaces[s].name);
        ASSERT_EQ(got.get("points").size(), 4u);
        for (std::uint64_t k = 0; k < 4; ++k) {
            const JsonValue& p = got.get("points").at(k);
            EXPECT_EQ(p.at(std::uint64_t(0)).number(0), double(k + 1));  // ids from 1 in every surface
            const double* xyz = &surfaces[s].points[3 * k];
            char expected[3][64];
            // The expected order is y, x, z. The comparison is on text with six decimals, so the
            // written digits are checked, not just a value close to them.
            std::snprintf(expected[0], 64, "%.6f", xyz[1]);
            std::snprintf(expected[1], 64, "%.6f", xyz[0]);
            std::snprintf(expected[2], 64, "%.6f", xyz[2]);
            for (int a = 0; a < 3; ++a) EXPECT_EQ(p.at(std::uint64_t(a + 1)).asString(), expected[a]);
        }
        ASSERT_EQ(got.get("faces").size(), 2u);
        // The last corner of the second triangle 0, 2, 3 is index 3, written as id 4.
        EXPECT_EQ(got.get("faces").at(std::uint64_t(1)).at(std::uint64_t(2)).number(0), 4);
        EXPECT_EQ(got.get("breaklines").size(), s == 0 ? 2u : 0u);
    }
    // The fourth value of the second breakline is the y of its end point, since each point is
    // written y, x, z.
    EXPECT_EQ(doc.get("surfaces").at(std::uint64_t(0)).get("breaklines").at(std::uint64_t(1)).at(std::uint64_t(3)).asString(),
              "6123468.250000");
}

}  // namespace
}  // namespace zelt
