/*
 * Builds E57 files with known records and checks what the reader and the LAS conversion make of
 * them: coordinates, poses, colours, intensity, times, coordinate systems and the sentences for
 * input that is refused. Some tests go through e57::convertToLas and read the LAS and its sidecars
 * back; others stop at the decoded points by way of decodeScan, where invalid points can still be
 * seen. A conversion can succeed and still return text, which then names what was left out or
 * assumed, so tests check the result and the text separately.
 */
#include "cloud/e57/e57_scans.h"

#include <gtest/gtest.h>

#include <cmath>

#include "cloud/e57/e57_convert.h"
#include "cloud/e57/e57_test_writer.h"
#include "cloud/formats/las_crs.h"
#include "cloud/las_writer_readback.h"
#include "support/test_paths.h"

namespace {
namespace fs = std::filesystem;
using zelt::test::E57Field;
using zelt::test::E57Scan;
using zelt::test::E57TestWriter;

// Takes the reader's steps one by one: open the container, find the scan under data3D, read its
// prototype, then decode its records into a vector. The scan must have a points element with a
// prototype, as both are dereferenced unchecked. The index counts from 0, and at() throws when it
// is past the last scan.
std::vector<e57::Pt> decodeScan(const fs::path& path, std::size_t index, bool* defaultRange = nullptr)
{
    e57::Reader reader;
    e57::XmlNode root;
    std::string error;
    EXPECT_TRUE(e57::openE57(path, reader, root, &error)) << error;
    const e57::XmlNode& scan = root.child("data3D")->children.at(index);
    const e57::XmlNode* points = scan.child("points");
    std::vector<e57::ProtoField> fields;
    EXPECT_TRUE(e57::readPrototypeField(*points->child("prototype"), fields, &error)) << error;
    std::vector<e57::Pt> out;
    // The reader raises this when it had to assume an intensity range; it is handed on only to a
    // caller that asked for it.
    bool flag = false;
    EXPECT_TRUE(e57::readCompressedVector(reader, std::uint64_t(points->attrNumber("fileOffset", 0)), fields,
                                          std::uint64_t(points->attrNumber("recordCount", 0)), e57::readLimits(scan),
                                          [&](const e57::Pt& p) { out.push_back(p); }, {}, &error, &flag))
        << error;
    if (defaultRange) *defaultRange = flag;
    return out;
}

// Values follow from the index, so a test can recompute record i. Steps of 0.25 and 0.125 are
// whole multiples of the 0.001 scale and survive the integer encoding. The colours wrap at 256:
// record 100 has red 100, green 300 - 256 = 44 and blue 700 - 512 = 188. Intensity is field 6,
// which some tests replace by that index, so the order of the fields matters.
E57Scan cartesianScan(const std::string& name, int n, double shift)
{
    E57Scan s;
    s.name = name;
    s.fields = {{"cartesianX", "ScaledInteger", false, -1000000, 1000000, 0.001, 0},
                {"cartesianY", "ScaledInteger", false, -1000000, 1000000, 0.001, 0},
                {"cartesianZ", "Float", true},
                {"colorRed", "Integer", false, 0, 255},
                {"colorGreen", "Integer", false, 0, 255},
                {"colorBlue", "Integer", false, 0, 255},
                {"intensity", "Integer", false, 0, 4095}};
    for (int i = 0; i < n; ++i)
        s.records.push_back({shift + i * 0.25, -i * 0.125, 0.5 * i, double(i % 256), double((3 * i) % 256),
                             double((7 * i) % 256), double((i * 100) % 4096)});
    return s;
}

// The file's coordinateMetadata travels beside the converted LAS as its ".prj"; a text PROJ cannot read is
// named and no sidecar is left.
TEST(E57Reader, CoordinateMetadataTravelsBesideTheConvertedLas)
{
    zelt::test::TempDir dir;
    const struct {
        const char* metadata;
        int epsg;
        const char* says;
    } cases[] = {{"EPSG:32633", 32633, ""}, {"not a system", 0, "its coordinateMetadata cannot be read"}};
    for (const auto& c : cases) {
        E57TestWriter w;
        w.rootXml = std::string("<coordinateMetadata type=\"String\"><![CDATA[") + c.metadata + "]]></coordinateMetadata>";
        w.add(cartesianScan("only", 50, 0));
        const fs::path src = dir / (std::to_string(c.epsg) + ".e57");
        w.write(src);
        fs::path las;
        std::string text;
        // Metadata that cannot be read does not stop the conversion; it only adds a sentence to
        // the text.
        ASSERT_TRUE(e57::convertToLas(src, las, &text, {})) << text;
        const zelt::LasCoordinateSystem read = zelt::readLasCoordinateSystem(las);
        EXPECT_EQ(read.system.epsg, c.epsg) << c.metadata;
        EXPECT_EQ(fs::exists(zelt::prjSidecarPath(las)), c.epsg != 0) << c.metadata;
        if (*c.says) EXPECT_NE(text.find(c.says), std::string::npos) << text;
        else EXPECT_EQ(text, "");
    }
}

// A scan placed too far from the first one is refused naming the reach in the unit the file's coordinateMetadata
// states.
TEST(E57Reader, AScanTooFarAwayIsRefusedInTheStatedUnit)
{
    zelt::test::TempDir dir;
    // A LAS coordinate is a 32-bit integer, so with a step of 0.001 it reaches 2147483.647 units.
    // In metres that is 2,147 km; in the US survey feet of EPSG:2903 it is 2147483.647 / 5280 =
    // 406.7, given as 406 mi. Missing or unreadable metadata counts as metres.
    const struct {
        const char* metadata;
        const char* reach;
    } cases[] = {{"", "2,147 km"}, {"EPSG:32633", "2,147 km"}, {"EPSG:2903", "406 mi"}, {"not a system", "2,147 km"}};
    int index = 0;
    for (const auto& c : cases) {
        E57TestWriter w;
        if (*c.metadata)
            w.rootXml = std::string("<coordinateMetadata type=\"String\"><![CDATA[") + c.metadata +
                        "]]></coordinateMetadata>";
        w.add(cartesianScan("near", 20, 0));
        E57Scan far = cartesianScan("far", 20, 0);
        // The pose alone moves the scan: both scans hold the same records, and 3000000 units is
        // beyond the reach in feet as well as in metres.
        far.extraXml = "<pose><rotation><w>1</w><x>0</x><y>0</y><z>0</z></rotation>"
                       "<translation><x>3000000</x><y>0</y><z>0</z></translation></pose>";
        w.add(far);
        const fs::path src = dir / ("far" + std::to_string(index++) + ".e57");
        w.write(src);
        fs::path las;
        std::string text;
        EXPECT_FALSE(e57::convertToLas(src, las, &text, {})) << c.metadata;
        // The text is compared whole, so the refusal stands alone even where the metadata is
        // unreadable too. Points are counted from 1 within their scan.
        EXPECT_EQ(text, std::string("the point at point 1 of scan far lies more than ") + c.reach +
                            " from the first point: its coordinates do not fit a LAS file")
            << c.metadata;
    }
}

// Two scans with poses, scaled-integer and float coordinates, integer colours, an intensity scaled by the scan's
// intensityLimits, times from the scan and from the file: every point comes back exactly.
TEST(E57Reader, TwoPosedScansRoundTripThroughTheConversion)
{
    zelt::test::TempDir dir;
    E57TestWriter w;
    // The south scan states no time of its own and falls back to this one.
    w.creationTime = 1.2e9;
    E57Scan a = cartesianScan("north", 300, 10);
    // A quaternion with w = z = 0.7071 is a quarter turn about z. Record 0 at (10, 0, 0) turns to
    // (0, 10, 0) and moves to (100, 210, 5).
    a.extraXml = "<pose><rotation><w>0.70710678118654757</w><x>0</x><y>0</y><z>0.70710678118654757</z></rotation>"
                 "<translation><x>100</x><y>200</y><z>5</z></translation></pose>"
                 "<acquisitionStart><dateTimeValue>1261872018.5</dateTimeValue>"
                 "<isAtomicClockReferenced>1</isAtomicClockReferenced></acquisitionStart>"
                 "<intensityLimits><intensityMinimum>0</intensityMinimum><intensityMaximum>4095</intensityMaximum>"
                 "</intensityLimits>";
    E57Scan b = cartesianScan("south", 200, -50);
    b.extraXml = "<intensityLimits><intensityMinimum>0</intensityMinimum><intensityMaximum>4095</intensityMaximum>"
                 "</intensityLimits>";
    w.add(a);
    w.add(b);
    const fs::path src = dir / "two.e57";
    w.write(src);

    e57::FileInfo info;
    std::string text;
    ASSERT_TRUE(e57::readScanList(src, info, &text)) << text;
    ASSERT_EQ(info.scans.size(), 2u);
    EXPECT_EQ(info.totalPoints, 500u);
    EXPECT_EQ(info.scans[0].name, "north");
    EXPECT_TRUE(info.scans[0].hasTime);
    EXPECT_TRUE(info.scans[0].atomicClock);
    EXPECT_DOUBLE_EQ(info.scans[0].translation[1], 200);

    fs::path las;
    ASSERT_TRUE(e57::convertToLas(src, las, &text, {})) << text;
    // Nothing had to be assumed or left out: both scans state their intensity limits and the north
    // scan its time.
    EXPECT_EQ(text, "");
    const auto r = zelt::test::readLasForTest(las);
    ASSERT_EQ(r.points.size(), 500u);
    // The first scan is turned a quarter about z and moved by (100, 200, 5): (x, y) -> (-y, x).
    for (int i = 0; i < 300; i += 37) {
        const auto& rec = a.records[i];
        // Half of the 0.001 step is the most that rounding to the LAS grid can cost; the 1e-9
        // allows for floating-point error in the comparison.
        EXPECT_NEAR(r.x(i), -rec[1] + 100, 0.0005 + 1e-9);
        EXPECT_NEAR(r.y(i), rec[0] + 200, 0.0005 + 1e-9);
        EXPECT_NEAR(r.z(i), float(rec[2]) + 5, 0.0005 + 1e-9);
        EXPECT_EQ(r.points[i].red, int(rec[3]) * 257);
        EXPECT_EQ(r.points[i].blue, int(rec[5]) * 257);
        // The declared limits 0 to 4095 are stretched over 16 bits: record 37 holds 3700, and 3700
        // / 4095 * 65535 = 59213.6 becomes 59214.
        EXPECT_EQ(r.points[i].intensity, std::lround(rec[6] / 4095 * 65535));
    }
    for (int i = 0; i < 200; i += 41) {
        // The south scan follows after the 300 points of the north one. It has no pose, so its
        // coordinates come through unchanged.
        EXPECT_NEAR(r.x(300 + i), b.records[i][0], 0.0005 + 1e-9);
        EXPECT_NEAR(r.y(300 + i), b.records[i][1], 0.0005 + 1e-9);
    }
    // One line per scan in file order, holding the translation of its pose. A scan without a pose
    // still gets a line of zeros, which keeps line and scan number in step.
    EXPECT_EQ(zelt::test::readFile(fs::path(las.string() + ".station.txt")),
              "100.000000 200.000000 5.000000\n0.000000 0.000000 0.000000\n");
    // The fields are start, end, atomic clock flag, source and UTC text. Neither scan states an
    // end, so the start is repeated. The UTC text drops the fraction: 1261872018.5 shows as
    // 00:00:00Z. The word "file" marks the time taken from the file's creation.
    EXPECT_EQ(zelt::test::readFile(fs::path(las.string() + ".time.txt")),
              "1261872018.500 1261872018.500 1 scan 2020-01-01T00:00:00Z\n"
              "1200000000.000 1200000000.000 0 file " + e57::gpsTimeText(1.2e9) + "\n");
}

// Spherical coordinates, invalid states, row and column indices and fields without bits.
TEST(E57Reader, SphericalInvalidStatesGridAndConstantFields)
{
    zelt::test::TempDir dir;
    E57Scan s;
    // The order here is the order of the values in a record. Only the elevation is stored in
    // single precision.
    s.fields = {{"sphericalRange", "Float", false},
                {"sphericalAzimuth", "Float", false},
                {"sphericalElevation", "Float", true},
                {"sphericalInvalidState", "Integer", false, 0, 2},
                {"rowIndex", "Integer", false, 0, 9},
                {"columnIndex", "Integer", false, 0, 4},
                {"intensity", "ScaledInteger", false, 7, 7, 0.5, 1}};  // no bits: always 7 * 0.5 + 1
    for (int i = 0; i < 50; ++i)
        s.records.push_back({10.0 + i, 0.1 * i, 0.25, double(i % 7 == 3 ? 1 : 0), double(i / 5), double(i % 5), 4.5});
    s.extraXml = "<indexBounds><rowMinimum>0</rowMinimum><rowMaximum>9</rowMaximum><columnMinimum>0</columnMinimum>"
                 "<columnMaximum>4</columnMaximum></indexBounds>";
    E57TestWriter w;
    w.add(s);
    const fs::path src = dir / "sph.e57";
    w.write(src);
    e57::FileInfo info;
    std::string text;
    ASSERT_TRUE(e57::readScanList(src, info, &text)) << text;
    EXPECT_TRUE(info.scans[0].spherical);
    EXPECT_TRUE(info.scans[0].hasRowColumn);
    // Both bounds are inclusive, so rows 0 to 9 make 10.
    EXPECT_EQ(info.scans[0].gridRows, 10);
    EXPECT_EQ(info.scans[0].gridColumns, 5);
    // A scan without a name is called by its position, counted from 1.
    EXPECT_EQ(info.scans[0].name, "scan 1");

    const auto pts = decodeScan(src, 0);
    ASSERT_EQ(pts.size(), 50u);
    for (int i = 0; i < 50; ++i) {
        // 0.25 is exact in single precision, so storing the elevation that way adds no error and
        // the 1e-9 tolerances hold.
        const double r = 10.0 + i, az = 0.1 * i, el = 0.25f;
        EXPECT_NEAR(pts[i].x, r * std::cos(el) * std::cos(az), 1e-9);
        EXPECT_NEAR(pts[i].y, r * std::cos(el) * std::sin(az), 1e-9);
        EXPECT_NEAR(pts[i].z, r * std::sin(el), 1e-9);
        // Decoding passes invalid points on with their coordinates and a cleared flag, and leaves
        // dropping them to the conversion. The records 3, 10, 17, 24, 31, 38 and 45 are marked, so
        // 50 - 7 = 43 remain in the LAS.
        EXPECT_EQ(pts[i].valid, i % 7 != 3);
        EXPECT_EQ(pts[i].row, i / 5);
        EXPECT_EQ(pts[i].column, i % 5);
    }
    fs::path las;
    ASSERT_TRUE(e57::convertToLas(src, las, &text, {})) << text;
    EXPECT_EQ(zelt::test::readLasForTest(las).points.size(), 43u);  // invalid points are not written
}

TEST(E57Reader, UnusableScansAreNamedAndUsableOnesStillOpen)
{
    zelt::test::TempDir dir;
    E57Scan bad = cartesianScan("strings", 3, 0);
    // One field of an unsupported type makes the whole scan unusable, even though its coordinates
    // could be read.
    bad.fields[6] = {"intensity", "String"};
    E57Scan good = cartesianScan("good", 5, 0);
    E57TestWriter w;
    w.add(bad);
    w.add(good);
    const fs::path src = dir / "mixed.e57";
    w.write(src);
    fs::path las;
    std::string text;
    ASSERT_TRUE(e57::convertToLas(src, las, &text, {})) << text;
    // The conversion succeeds with the other scan alone; the text is the only sign that one was
    // skipped.
    EXPECT_EQ(text, "strings: unsupported prototype field 'intensity' (type String).");
    EXPECT_EQ(zelt::test::readLasForTest(las).points.size(), 5u);
}

TEST(E57Reader, AScanWithoutPointsIsEmptyAndNamedByItsName)
{
    struct Case {
        const char* name;  // "" for a scan with only a GUID
        bool section;
        const char* problem;
    } cases[] = {
        {"North", false, "North: empty scan."},
        {"North", true, "North: empty scan."},
        {"", false, "{6107-guid}: empty scan."},
    };
    for (const Case& c : cases) {
        zelt::test::TempDir dir;
        // The empty scan carries a GUID in all three cases, so the first two also show that a name
        // is preferred to it.
        E57Scan empty = cartesianScan(c.name, 0, 0);
        empty.section = c.section;
        empty.extraXml = "<guid type=\"String\"><![CDATA[{6107-guid}]]></guid>";
        E57TestWriter w;
        // The empty scan comes first, so the good one is reached only if the reader carries on
        // past it.
        w.add(empty);
        w.add(cartesianScan("good", 4, 0));
        const fs::path src = dir / "empty.e57";
        w.write(src);
        e57::FileInfo info;
        std::string error;
        ASSERT_TRUE(e57::readScanList(src, info, &error)) << error;
        // An empty scan is reported in problems and not as an error, since the list itself was
        // read. The conversion below returns the same sentence.
        EXPECT_EQ(info.problems, c.problem);
        fs::path las;
        std::string text;
        ASSERT_TRUE(e57::convertToLas(src, las, &text, {})) << text;
        EXPECT_EQ(text, c.problem);
    }
}

TEST(E57Reader, IntensityWithoutAnyRangeRaisesTheDefaultFlag)
{
    zelt::test::TempDir dir;
    E57Scan s = cartesianScan("plain", 10, 0);
    // The integer field it replaces has bounds 0 to 4095, which serve as a range when no limits
    // are declared. This one leaves nothing to scale by.
    s.fields[6] = {"intensity", "Float", true};  // a float without bounds, and no intensityLimits
    E57TestWriter w;
    w.add(s);
    const fs::path src = dir / "plain.e57";
    w.write(src);
    bool flag = false;
    decodeScan(src, 0, &flag);
    EXPECT_TRUE(flag);
    fs::path las;
    std::string text;
    ASSERT_TRUE(e57::convertToLas(src, las, &text, {}));
    // Compares just the first 32 characters, the part of the sentence up to its list of what was
    // not found.
    EXPECT_EQ(text.substr(0, 32), "No intensity range declared (no ");
}

// A record count the file cannot hold is refused before anything is allocated or decoded.
TEST(E57Reader, ImpossibleRecordCountIsRefused)
{
    zelt::test::TempDir dir;
    E57TestWriter w;
    w.add(cartesianScan("s", 10, 0));
    const fs::path src = dir / "c.e57";
    w.write(src);
    e57::Reader reader;
    e57::XmlNode root;
    std::string error;
    // The container and the prototype are intact, so the refusal can come only from the record
    // count passed below.
    ASSERT_TRUE(e57::openE57(src, reader, root, &error));
    const e57::XmlNode* points = root.child("data3D")->children[0].child("points");
    std::vector<e57::ProtoField> fields;
    ASSERT_TRUE(e57::readPrototypeField(*points->child("prototype"), fields, &error));
    // The count replaces the one in the file. A record here takes more than 32 bits, and 2^60 * 32
    // = 2^65 no longer fits 64 bits, so a plain product for the size could wrap to a small number
    // and pass a comparison with the file size.
    EXPECT_FALSE(e57::readCompressedVector(reader, std::uint64_t(points->attrNumber("fileOffset", 0)), fields,
                                           std::uint64_t(1) << 60, {}, [](const e57::Pt&) {}, {}, &error, nullptr));
    EXPECT_NE(error.find("more than its file can hold"), std::string::npos) << error;
}

TEST(E57Reader, ContainerRefusals)
{
    zelt::test::TempDir dir;
    struct Case {
        const char* name;
        std::string bytes;
        std::string error;
    };
    // The 48 bytes are the whole header. The zeros after the signature leave the place and length
    // of the XML section at 0.
    std::string header(48, '\0');
    std::memcpy(header.data(), "ASTM-E57", 8);
    // Writes the page size as 8 little-endian bytes at offset 40: 1024 becomes 00 04 followed by
    // zeros.
    auto withPage = [&](std::uint64_t page) {
        std::string h = header;
        for (int i = 0; i < 8; ++i) h[40 + i] = static_cast<char>(page >> (8 * i));
        return h;
    };
    // The cases follow the order of the checks, each getting further than the one before: length,
    // signature, page size, XML section. 47 bytes is one short of a header. 1024 is accepted as a
    // page size, so the last case fails only on the XML.
    const Case cases[] = {
        {"47 bytes", std::string(47, 'x'), "too small to be an E57 file"},
        {"bad signature", std::string(48, 'x'), "bad.e57: not an E57 file (bad signature)"},
        {"page size 32", withPage(32), "E57 header declares an implausible page size"},
        {"page size 1022", withPage(1022), "E57 header declares an implausible page size"},
        {"no XML", withPage(1024), "E57 XML section is missing or implausibly large"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The same file is overwritten for each case. The temporary stream closes at the end of
        // the statement, so the bytes are on disk before openE57 reads them.
        std::ofstream(dir / "bad.e57", std::ios::binary) << c.bytes;
        e57::Reader reader;
        e57::XmlNode root;
        std::string error;
        EXPECT_FALSE(e57::openE57(dir / "bad.e57", reader, root, &error));
        EXPECT_EQ(error, c.error);
    }
}

}  // namespace
