/*
 * Builds PLY files in memory, converts them and checks the LAS read back together with the exact
 * text handed to the user. The text carries the reason when a conversion fails and remarks when it
 * succeeds, such as skipped points or a file that ends early. The same cloud goes through ASCII
 * and binary encodings, whose LAS files have to match byte for byte. The result lands in an
 * .octree folder beside the source and is reused while it is not older than the source, so a test
 * that rewrites its source must also move the time stamp.
 */
#include "cloud/formats/ply_reader.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstring>
#include <fstream>
#include <sstream>

#include "cloud/formats/converter_lines.h"
#include "cloud/las_writer_readback.h"
#include "platform/file.h"
#include "support/test_files.h"
#include "support/test_paths.h"

namespace {
namespace fs = std::filesystem;
using zelt::test::writeFile;
using zelt::test::filesIn;
using zelt::test::readLasForTest;

// A PLY of double x, y, z, uchar red/green/blue and float intensity in the given encoding.
struct Vtx {
    double x, y, z;
    int r, g, b;
    float intensity;
};
// Writes the vertices in the named encoding. A non-zero declared count replaces the true one in
// the header only, which gives a file that promises more than it holds. A binary vertex takes 3 *
// 8 + 3 + 4 = 31 bytes.
std::string makePly(const std::vector<Vtx>& v, const std::string& format, std::uint64_t declared = 0)
{
    std::ostringstream h;
    h << "ply\nformat " << format << " 1.0\ncomment test\nelement vertex " << (declared ? declared : v.size())
      << "\nproperty double x\nproperty double y\nproperty double z\nproperty uchar red\nproperty uchar green\n"
         "property uchar blue\nproperty float intensity\nend_header\n";
    std::string s = h.str();
    const bool big = format == "binary_big_endian";
    // Copies a value byte by byte, backwards for big endian, which relies on a little-endian host:
    // the float 1 lies in memory as 00 00 80 3F and is written as 3F 80 00 00.
    auto put = [&](const void* p, int n) {
        const char* c = static_cast<const char*>(p);
        for (int i = 0; i < n; ++i) s += c[big ? n - 1 - i : i];
    };
    for (const auto& p : v) {
        if (format == "ascii") {
            char line[200];
            // 17 digits for a double and 9 for a float are enough to read back the identical
            // value, which the byte comparison of the encodings needs.
            std::snprintf(line, sizeof line, "%.17g %.17g %.17g %d %d %d %.9g\n", p.x, p.y, p.z, p.r, p.g, p.b,
                          p.intensity);
            s += line;
        } else {
            put(&p.x, 8);
            put(&p.y, 8);
            put(&p.z, 8);
            // Single bytes have no byte order, so they bypass put().
            unsigned char c[3] = {static_cast<unsigned char>(p.r), static_cast<unsigned char>(p.g),
                                  static_cast<unsigned char>(p.b)};
            s.append(reinterpret_cast<char*>(c), 3);
            put(&p.intensity, 4);
        }
    }
    return s;
}

// Runs a conversion without a progress callback; text receives the reason of a failure or the
// remarks of a success.
bool convert(const fs::path& src, fs::path& las, std::string& text, const zelt::CancelFlag* cancel = nullptr)
{
    return ply::convertToLas(src, las, &text, {}, cancel);
}

// The first vertex sets the offset to 1000, 2000, 30. The others lie partly below it, so negative
// stored values occur: x = 999.001 becomes -999.
const std::vector<Vtx> kSample = {{1000.5, 2000.25, 30.125, 255, 0, 128, 12.6f},
                                  {1001.75, 1999.0, 31.0, 10, 20, 30, 1000.f},
                                  {999.001, 2001.999, 29.5, 0, 0, 0, 0.4f}};

TEST(PlyHeader, FirstLineAndFormatRules)
{
    struct Case {
        std::string text;
        bool ok;
        std::string error;
    };
    // The magic may be in capitals and end with CR LF, but a blank after it is refused. The
    // overlong comment is the third line of its header, hence the number in its message.
    const Case cases[] = {
        {"PLY\r\nformat ascii 1.0\nend_header\n", true, ""},
        {"ply \nformat ascii 1.0\nend_header\n", false, "not a PLY file (missing the ply magic)"},
        {"", false, "empty file"},
        {"ply\nformat binary_middle_endian 1.0\nend_header\n", false, "unknown PLY format 'binary_middle_endian'"},
        {"ply\nelement vertex 1\nend_header\n", false, "PLY header has no format line"},
        {"ply\nformat ascii 1.0\nelement vertex 1\n", false, "PLY header has no end_header"},
        {"ply\nformat ascii 1.0\ncomment " + std::string(zelt::kMaxLineBytes + 10, 'x') + "\nend_header\n", false,
         "PLY header line 3 is longer than 1 MiB"},
    };
    for (const auto& c : cases) {
        // Cut to 40 characters because one of the headers is longer than 1 MiB.
        SCOPED_TRACE(c.text.substr(0, 40));
        zelt::test::TempDir dir;
        writeFile(dir / "h.ply", c.text);
        zelt::platform::File f;
        std::string error;
        ASSERT_TRUE(f.open(dir / "h.ply", zelt::platform::FileMode::Read, error)) << error;
        zelt::LineReader in(f);
        ply::Header h;
        EXPECT_EQ(ply::readHeader(in, h, &error), c.ok);
        // Also checks that a good header leaves the error empty.
        EXPECT_EQ(error, c.error);
    }
}

TEST(PlyConvert, AsciiLittleAndBigEndianGiveTheSameLas)
{
    zelt::test::TempDir dir;
    std::string first;
    for (const char* format : {"ascii", "binary_little_endian", "binary_big_endian"}) {
        SCOPED_TRACE(format);
        // A folder per encoding keeps the file name the same, and with it the LAS name, while the
        // results stay apart.
        const fs::path src = dir / format / "scan.ply";
        writeFile(src, makePly(kSample, format));
        fs::path las;
        std::string text;
        ASSERT_TRUE(convert(src, las, text)) << text;
        // The LAS keeps the full source name including .ply.
        EXPECT_EQ(las, dir / format / "scan.ply.octree" / "scan.ply.las");
        const auto r = readLasForTest(las);
        ASSERT_TRUE(r.ok);
        EXPECT_EQ(r.software, "ZELTA-PLY");
        ASSERT_EQ(r.points.size(), 3u);
        // The floor of the first vertex: 1000.5, 2000.25 and 30.125 give 1000, 2000 and 30.
        EXPECT_EQ(r.offset[0], 1000);
        EXPECT_EQ(r.offset[1], 2000);
        EXPECT_EQ(r.offset[2], 30);
        for (std::size_t i = 0; i < 3; ++i) {
            EXPECT_NEAR(r.x(i), kSample[i].x, 0.0005);
            EXPECT_NEAR(r.y(i), kSample[i].y, 0.0005);
            EXPECT_NEAR(r.z(i), kSample[i].z, 0.0005);
            EXPECT_EQ(r.points[i].red, kSample[i].r * 257);
            EXPECT_EQ(r.points[i].blue, kSample[i].b * 257);
            EXPECT_EQ(r.points[i].classification, 0);
        }
        // Intensity: 12.6 rounds to 13, 1000 clamps to 255, 0.4 rounds to 0.
        EXPECT_EQ(r.points[0].intensity, 13 * 257);
        EXPECT_EQ(r.points[1].intensity, 255 * 257);
        EXPECT_EQ(r.points[2].intensity, 0);
        // The extents are the coordinates as read, not the rounded stored ones, so they compare
        // exactly.
        EXPECT_EQ(r.minimum[0], 999.001);
        EXPECT_EQ(r.maximum[1], 2001.999);
        const std::string bytes = zelt::test::readFile(las);
        // The ASCII result, converted first, becomes the reference. Equal bytes also mean that
        // nothing about the source encoding may enter the LAS.
        if (first.empty()) first = bytes;
        EXPECT_EQ(bytes, first);
        EXPECT_EQ(filesIn(dir / format), (std::vector<std::string>{"scan.ply", "scan.ply.octree/scan.ply.las"}));
    }
}

TEST(PlyConvert, ColourAndRoleRules)
{
    struct Case {
        const char* name;
        std::string header;
        std::string row;
        bool colour;
        int red, intensity;
    };
    // Expected values are in 8 bits, before the factor 257. A float colour of 0.5 gives 127.5,
    // which rounds up to 128, and an intensity of 77.5 rounds to 78. A lone red channel is not
    // taken as a colour, so red stays 0.
    const Case cases[] = {
        {"float colours scale by 255", "property float red\nproperty float green\nproperty float blue\n",
         "0.5 0 1", true, 128, 0},
        {"integer colours clamp", "property int red\nproperty int green\nproperty int blue\n", "300 0 0", true,
         255, 0},
        {"red without green and blue", "property uchar red\n", "40", false, 0, 0},
        {"intensity found by its lower-cased name", "property float Scalar_Intensity\n", "77.5", false, 0, 78},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        zelt::test::TempDir dir;
        const fs::path src = dir / "c.ply";
        // The case's properties follow x, y and z in the header, so its row has to follow the
        // three coordinates too.
        writeFile(src, "ply\nformat ascii 1.0\nelement vertex 1\nproperty float x\nproperty float y\n"
                       "property float z\n" + c.header + "end_header\n1 2 3 " + c.row + "\n");
        fs::path las;
        std::string text;
        ASSERT_TRUE(convert(src, las, text)) << text;
        const auto r = readLasForTest(las);
        ASSERT_EQ(r.points.size(), 1u);
        EXPECT_EQ(r.points[0].red, c.red * 257);
        EXPECT_EQ(r.points[0].intensity, c.intensity * 257);
    }
}

TEST(PlyConvert, MeshWithFacesFirstAndElementWithAnotherName)
{
    zelt::test::TempDir dir;
    const fs::path mesh = dir / "mesh.ply";
    // The face element is declared first, so its row 3 0 1 2 stands before the vertices. Unless it
    // is stepped over, it would read as a point at 3, 0, 1 and push out the last vertex.
    writeFile(mesh, "ply\nformat ascii 1.0\nelement face 1\nproperty list uchar int vertex_indices\n"
                    "element vertex 3\nproperty float x\nproperty float y\nproperty float z\nend_header\n"
                    "3 0 1 2\n0 0 0\n1 0 0\n0 1 0\n");
    fs::path las;
    std::string text;
    ASSERT_TRUE(convert(mesh, las, text)) << text;
    // The conversion succeeds; the text is a remark that the faces are not used.
    EXPECT_EQ(text, "mesh file: its 3 vertices load as points");
    EXPECT_EQ(readLasForTest(las).points.size(), 3u);

    const fs::path other = dir / "other.ply";
    // No element is called vertex here; the one that has x, y and z supplies the points.
    writeFile(other, "ply\nformat ascii 1.0\nelement point 2\nproperty float x\nproperty float y\n"
                     "property float z\nend_header\n1 1 1\n2 2 2\n");
    // The remark about the mesh is still in the string, so it is cleared before the next
    // conversion.
    text.clear();
    ASSERT_TRUE(convert(other, las, text)) << text;
    EXPECT_EQ(readLasForTest(las).points.size(), 2u);
}

TEST(PlyConvert, BinaryListBeforeVerticesIsRefused)
{
    zelt::test::TempDir dir;
    const fs::path src = dir / "l.ply";
    // A binary list row has no fixed length: here a count byte plus 4 bytes per index. The start
    // of the vertices cannot be computed from the header alone, and the header is enough for the
    // refusal, as no data follows it.
    writeFile(src, "ply\nformat binary_little_endian 1.0\nelement face 1\nproperty list uchar int idx\n"
                   "element vertex 1\nproperty float x\nproperty float y\nproperty float z\nend_header\n");
    fs::path las;
    std::string text;
    EXPECT_FALSE(convert(src, las, text));
    EXPECT_EQ(text, "unsupported PLY layout (a list element precedes the vertices)");
}

// A header promising more vertices than the file holds converts what is there and says where the file ends.
TEST(PlyConvert, ShortFilesSayWhereTheyEnd)
{
    zelt::test::TempDir dir;
    const fs::path bin = dir / "b.ply";
    std::string bytes = makePly(kSample, "binary_little_endian", 5);
    // Of the third vertex's 31 bytes 21 remain. Only complete vertices count, so 2 of the 5
    // declared are converted.
    bytes.resize(bytes.size() - 10);  // the third vertex is cut
    writeFile(bin, bytes);
    fs::path las;
    std::string text;
    ASSERT_TRUE(convert(bin, las, text)) << text;
    EXPECT_EQ(readLasForTest(las).points.size(), 2u);
    EXPECT_EQ(text, "PLY ended after 2 of 5 vertices (the file ends at byte " +
                        std::to_string(bytes.size()) + ")")
        << text;

    const fs::path asc = dir / "a.ply";
    writeFile(asc, "ply\nformat ascii 1.0\nelement vertex 4\nproperty float x\nproperty float y\n"
                   "property float z\nend_header\n1 2 3\nnot numbers\n\n4 5 6\n");
    text.clear();
    ASSERT_TRUE(convert(asc, las, text)) << text;
    EXPECT_EQ(readLasForTest(las).points.size(), 2u);
    EXPECT_EQ(text, "PLY ended after 2 of 4 vertices (the file ends at line 11); 1 line(s) could not be read "
                    "(the first at line 9)");
}

TEST(PlyConvert, NonFiniteVerticesAreSkippedAndFarOnesRefused)
{
    zelt::test::TempDir dir;
    const double nan = std::nan("");
    const fs::path src = dir / "n.ply";
    // The two bad vertices stand between good ones, so reading has to carry on behind them.
    writeFile(src, makePly({{1, 2, 3, 0, 0, 0, 0}, {nan, 2, 3, 0, 0, 0, 0}, {1, INFINITY, 3, 0, 0, 0, 0},
                            {4, 5, 6, 0, 0, 0, 0}},
                           "binary_little_endian"));
    fs::path las;
    std::string text;
    ASSERT_TRUE(convert(src, las, text)) << text;
    EXPECT_EQ(readLasForTest(las).points.size(), 2u);
    EXPECT_EQ(text, "2 point(s) with a coordinate that is not a finite number were skipped");

    // An earlier conversion stays when the new one is refused.
    const std::string earlier = zelt::test::readFile(las);
    // The z distance is about 3e6 m, or 3e9 steps of 0.001, more than a 32-bit integer holds.
    writeFile(src, makePly({{1, 2, 3, 0, 0, 0, 0}, {1, 2, 3e6, 0, 0, 0, 0}}, "binary_little_endian"));
    // Makes the source newer than the LAS. Otherwise the earlier result would be reused and the
    // far vertex never read.
    fs::last_write_time(src, fs::last_write_time(las) + std::chrono::seconds(5));
    EXPECT_FALSE(convert(src, las, text));
    // Vertices are numbered from 1 in messages, so the second one is vertex 2.
    EXPECT_EQ(text, "the point at vertex 2 lies more than 2,147 km from the first point: its coordinates do not fit "
                    "a LAS file");
    EXPECT_EQ(zelt::test::readFile(las), earlier);
    EXPECT_EQ(filesIn(dir.path()), (std::vector<std::string>{"n.ply", "n.ply.octree/n.ply.las"}));
}

// Enough vertices to be shared among workers: the file is the one of a vertex-by-vertex pass (the ASCII form
// of the same cloud takes that pass), non-finite vertices are skipped wherever they fall (the first one too,
// which leaves the offset to the next), and a far vertex deep in a later share is named by its number.
TEST(PlyConvert, ManyVerticesGiveTheFileOfAVertexByVertexPass)
{
    zelt::test::TempDir dir;
    const double nan = std::nan("");
    std::vector<Vtx> cloud(300000);
    for (std::size_t i = 0; i < cloud.size(); ++i)
        cloud[i] = {500.0 + 0.001 * double(i % 1000), 20.0 + 0.37 * double(i % 777), -3.0 + 1e-4 * double(i),
                    int(i % 256), int(i * 7 % 256), int(i * 13 % 256), float(i % 300)};
    // The bad vertices include the very first and the very last one, and two at 2^16 and 2^17 - 1,
    // where splitting by powers of two would have its edges.
    for (std::size_t i : {0, 65536, 131071, 200001, 299999}) cloud[i].x = nan;
    std::string las[2], text;
    // ASCII goes first and supplies the reference file for the binary form.
    for (int k = 0; k < 2; ++k) {
        const fs::path src = dir / (k == 0 ? "ascii" : "binary") / "big.ply";
        writeFile(src, makePly(cloud, k == 0 ? "ascii" : "binary_little_endian"));
        fs::path out;
        ASSERT_TRUE(convert(src, out, text)) << text;
        las[k] = zelt::test::readFile(out);
        // 300000 vertices less the 5 bad ones.
        EXPECT_EQ(readLasForTest(out).points.size(), 299995u);
    }
    // The string is shared by both rounds, so this is the remark of the binary conversion.
    EXPECT_EQ(text, "5 point(s) with a coordinate that is not a finite number were skipped");
    // Compared inside EXPECT_TRUE so that a difference does not print two strings of nearly 8 MB.
    EXPECT_TRUE(las[1] == las[0]);

    // Index 250000 is vertex 250001 in the message below. The four skipped vertices before it are
    // still counted, so the number fits the source file and not the LAS.
    cloud[250000].z = 3e6;
    const fs::path far = dir / "far" / "far.ply";
    writeFile(far, makePly(cloud, "binary_little_endian"));
    fs::path out;
    EXPECT_FALSE(convert(far, out, text));
    EXPECT_EQ(text, "the point at vertex 250001 lies more than 2,147 km from the first point: its coordinates do not "
                    "fit a LAS file");
    // A refusal this late, with most vertices already good, still leaves nothing but the source.
    EXPECT_EQ(filesIn(dir / "far"), (std::vector<std::string>{"far.ply"}));
}

TEST(PlyConvert, CancelLeavesNoFileAndReuseSkipsReading)
{
    zelt::test::TempDir dir;
    std::vector<Vtx> many(70000, Vtx{1, 2, 3, 0, 0, 0, 0});
    const fs::path src = dir / "big.ply";
    writeFile(src, makePly(many, "binary_little_endian"));
    fs::path las;
    std::string text;
    // Set before the conversion starts, so the outcome does not depend on timing.
    std::atomic<bool> cancel{true};
    EXPECT_FALSE(convert(src, las, text, &cancel));
    EXPECT_EQ(text, "cancelled");
    EXPECT_EQ(filesIn(dir.path()), std::vector<std::string>{"big.ply"});

    std::vector<std::string> phases;
    ASSERT_TRUE(ply::convertToLas(src, las, &text, [&](float f, std::string_view phase) {
        EXPECT_GE(f, 0.f);
        EXPECT_LE(f, 1.f);
        // The phase arrives as a view, so it is copied into a string to outlive the callback.
        phases.emplace_back(phase);
    }));
    ASSERT_FALSE(phases.empty());
    EXPECT_EQ(phases.front(), "Reading PLY vertices");
    // A target not older than the source is reused without reading the source again.
    const auto stamp = fs::last_write_time(las);
    EXPECT_TRUE(convert(src, las, text));
    // An unchanged time stamp shows that the file was not written again.
    EXPECT_EQ(fs::last_write_time(las), stamp);
    EXPECT_EQ(ply::cachedCloudPath(src), las);
}

TEST(PlyConvert, ProbeAndNames)
{
    zelt::test::TempDir dir;
    EXPECT_EQ(ply::lasPathBeside("/d/site.ply"), fs::path("/d/site.ply.las"));
    // The path is computed from the name alone; neither the source nor the LAS has to exist.
    EXPECT_EQ(ply::cachedCloudPath(dir / "never.ply"), dir / "never.ply.octree" / "never.ply.las");
    writeFile(dir / "p.ply", makePly(kSample, "ascii"));
    EXPECT_EQ(ply::countPoints(dir / "p.ply"), 3u);
    // A file that cannot be read counts as 0 points, with no separate error.
    EXPECT_EQ(ply::countPoints(dir / "absent.ply"), 0u);
    writeFile(dir / "noxyz.ply", "ply\nformat ascii 1.0\nelement vertex 1\nproperty float a\nend_header\n1\n");
    ply::Info info;
    std::string text;
    // The header is well formed, so it is the missing coordinates that make the probe fail.
    EXPECT_FALSE(ply::probe(dir / "noxyz.ply", info, &text));
    EXPECT_EQ(text, "the PLY vertex element has no x/y/z properties");
}

}  // namespace
