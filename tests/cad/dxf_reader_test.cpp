/*
 * Tests the DXF reader on generated samples, on hand-written group codes and on files from the
 * project's own writer. For the samples a Python script first produces drawings with a JSON
 * description of their geometry, and the import is compared with that description in both
 * directions. The other tests build a drawing from strings, write it to a temporary file and
 * inspect the resulting import. They cover refusal, damage, counting of skipped entities, text
 * decoding, layers and colours. A refused read must leave the caller's result as it was, and
 * several tests rely on that by reusing one import.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <map>
#include <sstream>

#include <glm/geometric.hpp>

#include "cad/dxf_reader.h"
#include "cad/dxf_writer.h"
#include "core/json_value.h"
#include "scene/geometry.h"
#include "support/outside_tools.h"
#include "support/test_paths.h"

namespace zelt {
namespace {

using Points = std::vector<glm::dvec3>;

// A DXF of one ENTITIES section (and optional BLOCKS) from "code\nvalue\n" lines.
std::string dxfFile(const std::string& entities, const std::string& blocks = {}, const std::string& header = {})
{
    std::string s;
    // Empty header or blocks text leaves its whole section out, so most tests also exercise a file
    // that holds nothing but ENTITIES.
    if (!header.empty()) s += "0\nSECTION\n2\nHEADER\n" + header + "0\nENDSEC\n";
    if (!blocks.empty()) s += "0\nSECTION\n2\nBLOCKS\n" + blocks + "0\nENDSEC\n";
    return s + "0\nSECTION\n2\nENTITIES\n" + entities + "0\nENDSEC\n0\nEOF\n";
}

bool readText(const test::TempDir& dir, const std::string& text, DxfImport& out, std::string* error = nullptr,
              bool textsAsPoints = false, const DxfReadLimits& limits = {})
{
    // Each call overwrites the same file, and the stream is gone before the reader opens it, so
    // the text is fully flushed by then.
    const auto path = dir / "in.dxf";
    { std::ofstream(path, std::ios::binary) << text; }
    return readDxf(path.string(), out, error, textsAsPoints, limits);
}

// Sampled geometry of an import, as segments.
void arcPoints(const DxfImport::Arc& a, Points& out)
{
    glm::dvec3 c, x, y;
    double r = 0, sweep = 0;
    // When no arc can be fitted nothing is appended. The caller then keeps an empty curve, which
    // distanceToCurves passes over.
    if (!draw::arcFromThreePoints(a.start, a.mid, a.end, c, r, x, y, sweep)) return;
    // Three points only give the sweep from start to end, so a full circle needs its sweep
    // replaced by a whole turn in the same direction.
    if (a.fullCircle) sweep = sweep > 0 ? 2 * M_PI : -2 * M_PI;
    // 256 chords keep the sampling error small: on a full circle a chord lies at most about
    // 0.000075 of the radius inside the arc, or 0.00015 for radius 2, well under the 2e-3
    // tolerance.
    for (int i = 0; i <= 256; ++i) {
        double t = sweep * i / 256;
        out.push_back(c + r * (std::cos(t) * x + std::sin(t) * y));
    }
}

std::vector<Points> importCurves(const DxfImport& d)
{
    std::vector<Points> curves;
    for (const LineRecord& l : d.lines) curves.push_back({l.a, l.b});
    for (const auto* list : {&d.polylines, &d.splines})
        for (const DxfImport::Polyline& p : *list) {
            curves.push_back(p.points);
            // Repeating the first point adds the closing edge, which the distance check would
            // otherwise not see. A closed polyline must therefore have at least one point.
            if (p.closed) curves.back().push_back(p.points.front());
        }
    for (const DxfImport::Arc& a : d.arcs) {
        curves.emplace_back();
        arcPoints(a, curves.back());
    }
    for (const DxfImport::Ellipse& e : d.ellipses) {
        glm::dvec3 major = e.majorEnd - e.center;
        // The minor axis is perpendicular to both the normal and the major axis. With normal (0,
        // 0, 1), major (4, 0, 0) and ratio 0.5 it becomes (0, 2, 0).
        glm::dvec3 minor = glm::normalize(glm::cross(e.normal, major)) * glm::length(major) * e.ratio;
        double t0 = e.startParam, t1 = e.endParam;
        // Two zero parameters stand for the whole ellipse. Otherwise an end at or before the start
        // is moved on by full turns, so 270 to 90 degrees is sampled as 270 to 450.
        if (t0 == 0 && t1 == 0) t1 = 2 * M_PI;
        while (t1 <= t0) t1 += 2 * M_PI;
        curves.emplace_back();
        for (int i = 0; i <= 256; ++i) {
            double t = t0 + (t1 - t0) * i / 256;
            curves.back().push_back(e.center + std::cos(t) * major + std::sin(t) * minor);
        }
    }
    return curves;
}

double distanceToCurves(const glm::dvec3& p, const std::vector<Points>& curves)
{
    // With no curves to measure against this huge value is returned, so a distance check fails
    // instead of passing on nothing.
    double best = 1e300;
    for (const Points& c : curves) {
        // A one-point curve has no segments, so the loop below would ignore it.
        if (c.size() == 1) best = std::min(best, glm::length(p - c[0]));
        for (std::size_t i = 0; i + 1 < c.size(); ++i) {
            glm::dvec3 ab = c[i + 1] - c[i];
            double l2 = glm::dot(ab, ab);
            // Projects the point on the segment and clamps to its ends. A zero-length segment
            // takes t = 0, which avoids dividing by zero and measures to its start.
            double t = l2 > 0 ? std::clamp(glm::dot(p - c[i], ab) / l2, 0.0, 1.0) : 0.0;
            best = std::min(best, glm::length(p - (c[i] + t * ab)));
        }
    }
    return best;
}

glm::dvec3 vecOf(const JsonValue& v) { return {v.at(0).number(0), v.at(1).number(0), v.at(2).number(0)}; }

// Shares one set of generated samples between the parameterised tests. The directory, the two
// flags and the tool's output are static because the script runs once for the suite, before the
// first test reads them.
class DxfReaderEzdxf : public ::testing::TestWithParam<const char*> {
public:
    static void SetUpTestSuite()
    {
        dir_ = new test::TempDir;
        absent_ = !test::havePythonModules("ezdxf");
        // Leaves made_ false, so a test has to look at absent_ first to tell a missing module from
        // a failed script.
        if (absent_) return;
        made_ = test::runTool(
            {test::kPython, (test::sourceDir() / "tests/cad/data/dxf/make_samples.py").string(), dir_->path().string()},
            why_);
    }
    static void TearDownTestSuite()
    {
        // The samples have to outlive each single test, so the directory is released here and not
        // by a fixture object.
        delete dir_;
        dir_ = nullptr;
    }

protected:
    static test::TempDir* dir_;
    static bool absent_;
    static bool made_;
    static std::string why_;
};
test::TempDir* DxfReaderEzdxf::dir_ = nullptr;
bool DxfReaderEzdxf::absent_ = false;
bool DxfReaderEzdxf::made_ = false;
std::string DxfReaderEzdxf::why_;

// Our import and ezdxf's own flattening of the same file cover the same geometry, texts and points, and what
// is left out is what ezdxf finds of the kinds we do not read.
TEST_P(DxfReaderEzdxf, GeometryMatchesEzdxfFlattening)
{
    // Must come before the made_ check: without ezdxf the script never ran, and the order is what
    // makes this a skip and not a failure.
    if (absent_) GTEST_SKIP() << "python3-ezdxf is not installed";
    ASSERT_TRUE(made_) << why_;
    // The parameter picks the pair of files: "R12" reads sample_R12.dxf and compares it with
    // sample_R12.json.
    const std::string base = (dir_->path() / (std::string("sample_") + GetParam())).string();
    DxfImport in;
    std::string error;
    ASSERT_TRUE(readDxf(base + ".dxf", in, &error, false)) << error;
    std::string json, why;
    std::ifstream f(base + ".json");
    std::stringstream ss;
    ss << f.rdbuf();
    JsonValue truth;
    ASSERT_TRUE(JsonValue::parse(ss.str(), truth, &why)) << why;

    std::vector<Points> theirs;
    const JsonValue& curves = truth.get("curves");
    const std::vector<Points> ours = importCurves(in);
    // First direction: each reference point must lie near an imported curve, which catches
    // geometry the import lost or bent.
    for (std::size_t i = 0; i < curves.size(); ++i) {
        const JsonValue& c = curves.at(std::uint64_t(i));
        Points pts;
        for (std::size_t k = 0; k < c.get("points").size(); ++k) pts.push_back(vecOf(c.get("points").at(std::uint64_t(k))));
        // Our spline is sampled at a fixed count of parameter steps: its chords sit a little inside the curve.
        const double tol = c.get("kind").asString() == "SPLINE" ? 0.02 : 2e-3;
        for (const glm::dvec3& p : pts)
            EXPECT_LT(distanceToCurves(p, ours), tol) << c.get("kind").asString() << " point " << p.x << " " << p.y
                                                      << " " << p.z << " is not in our import";
        theirs.push_back(std::move(pts));
    }
    // Second direction: each imported point must lie near a reference curve, which catches
    // geometry that was added or misplaced. Here our sample points are measured and not our
    // chords, so splines need no wider tolerance.
    for (const Points& c : ours)
        for (const glm::dvec3& p : c)
            EXPECT_LT(distanceToCurves(p, theirs), 2e-3) << "imported point " << p.x << " " << p.y << " " << p.z
                                                         << " is not in ezdxf's model space";

    const JsonValue& texts = truth.get("texts");
    ASSERT_EQ(in.texts.size(), texts.size());
    // Texts may come in a different order, so each reference text searches the whole import for
    // equal content at the same anchor.
    for (std::size_t i = 0; i < texts.size(); ++i) {
        const JsonValue& t = texts.at(std::uint64_t(i));
        bool found = false;
        for (const DxfImport::Text& mine : in.texts)
            if (mine.text == t.get("text").asString() && glm::length(mine.pos - vecOf(t.get("anchor"))) < 1e-6)
                found = true;
        EXPECT_TRUE(found) << "text \"" << t.get("text").asString() << "\" at its anchor";
    }
    ASSERT_EQ(in.points.size(), truth.get("points").size());
    EXPECT_LT(glm::length(in.points[0].pos - vecOf(truth.get("points").at(0))), 1e-9);

    // Comparing whole maps makes a kind that appears on one side only fail, as well as a wrong
    // count.
    std::map<std::string, std::int64_t> skipped;
    for (const auto& [kind, count] : truth.get("skipped").members) skipped[kind] = std::int64_t(count.number(0));
    EXPECT_EQ(in.skipped, skipped);
}

INSTANTIATE_TEST_SUITE_P(Versions, DxfReaderEzdxf, ::testing::Values("R12", "R2000", "R2018"));

TEST(DxfReader, RefusedInputSaysWhyAndLeavesTheResultAlone)
{
    test::TempDir dir;
    DxfImport out;
    // Three dummy points mark the result. Their count must still be 3 after each refusal, which
    // shows that nothing was cleared or half filled.
    out.points.resize(3);
    const std::string oneLine = "0\nLINE\n8\nA\n10\n0\n20\n0\n30\n0\n11\n1\n21\n1\n31\n1\n";
    // B inserts itself twice, so the copies double with each level: 1, 2, 4 and so on, which makes
    // 131071 copies over 17 levels. A depth limit alone would still let that through.
    const std::string selfInsert = "0\nBLOCK\n2\nB\n10\n0\n20\n0\n30\n0\n0\nLINE\n10\n0\n11\n1\n0\nINSERT\n2\nB\n"
                                   "0\nINSERT\n2\nB\n10\n1\n0\nENDBLK\n";
    // Explicit lengths keep the NUL bytes in the first two texts, since a plain literal would end
    // at the first one. The array case asks for 100000 x 100000, or ten thousand million copies,
    // and must be refused by its counts without being expanded.
    struct Case {
        const char* name;
        std::string text;
        const char* expect;
    } cases[] = {
        {"binary", std::string("AutoCAD Binary DXF\r\n\x1a\0", 22) + "junk", "is a binary DXF"},
        {"nul bytes", std::string("0\nSECTION\n\0\0", 13), "is not a text DXF"},
        {"empty", "", "no LINE, POLYLINE"},
        {"tables only", "0\nSECTION\n2\nHEADER\n9\n$ACADVER\n1\nAC1009\n0\nENDSEC\n0\nEOF\n", "no LINE, POLYLINE"},
        {"array", dxfFile("0\nINSERT\n2\nB\n70\n100000\n71\n100000\n", "0\nBLOCK\n2\nB\n" + oneLine + "0\nENDBLK\n"),
         "has 100000 x 100000 copies"},
        {"doubling cycle", dxfFile("0\nINSERT\n2\nB\n", selfInsert), "expand to more than"},
    };
    DxfReadLimits limits;
    // Lowered so that the cycle hits the record limit before the depth limit ends it.
    limits.maxExpandedRecords = 100000;  // the doubling cycle reaches 400000 records
    for (const Case& c : cases) {
        std::string error;
        EXPECT_FALSE(readText(dir, c.text, out, &error, false, limits)) << c.name;
        EXPECT_NE(error.find(c.expect), std::string::npos) << c.name << ": " << error;
        EXPECT_EQ(out.points.size(), 3u) << c.name;
    }
    std::string error;
    EXPECT_FALSE(readDxf((dir / "missing.dxf").string(), out, &error, false));
    EXPECT_EQ(error, "cannot open " + (dir / "missing.dxf").string());
}

TEST(DxfReader, DamagedButReadableFilesGiveWhatTheyHold)
{
    test::TempDir dir;
    DxfImport out;
    // Group 999 is a comment and 1071 is a code the line has no use for. Both must be passed over
    // as whole pairs, or the coordinates after them would shift.
    const std::string line = "0\nLINE\n8\nA\n999\ncomment\n1071\n12\n10\n1\n20\n2\n30\n3\n11\n4\n21\n5\n31\n6\n";
    // Truncated in the middle of the second entity, unknown codes, a number that does not parse, CR LF ends.
    const std::string truncated = "0\nSECTION\n2\nENTITIES\n" + line + "0\nLINE\n10\n7\n20\n";
    ASSERT_TRUE(readText(dir, truncated, out));
    ASSERT_EQ(out.lines.size(), 2u);
    // The complete first entity is intact. The second ends on a code 20 with no value, so it keeps
    // x = 7 and zero for what never arrived.
    EXPECT_EQ(out.lines[0].b, glm::dvec3(4, 5, 6));
    EXPECT_EQ(out.lines[1].a, glm::dvec3(7, 0, 0));
    std::string crlf;
    // Also pads the group code and the layer name with blanks, which must be trimmed. Neither
    // "abc" nor 1e400, which is beyond the range of a double, counts as a number, so both
    // coordinates stay 0 while the valid 21 is still read as 2.
    for (char c : dxfFile("0\nLINE\n 8 \n  walls \n10\nabc\n11\n1e400\n21\n2\n")) {
        if (c == '\n') crlf += '\r';
        crlf += c;
    }
    ASSERT_TRUE(readText(dir, crlf, out));
    ASSERT_EQ(out.lines.size(), 1u);
    EXPECT_STREQ(out.lines[0].layer, "walls");
    EXPECT_EQ(out.lines[0].a, glm::dvec3(0));
    EXPECT_EQ(out.lines[0].b, glm::dvec3(0, 2, 0));

    // A block that inserts itself once per level stops after 17 copies.
    const std::string self = "0\nBLOCK\n2\nB\n0\nLINE\n10\n0\n11\n1\n0\nINSERT\n2\nB\n20\n1\n0\nENDBLK\n";
    ASSERT_TRUE(readText(dir, dxfFile("0\nINSERT\n2\nB\n", self), out));
    EXPECT_EQ(out.lines.size(), 17u);
    // The INSERT inside the seventeenth copy is the one refused, so it is counted once while the
    // 17 lines before it are kept.
    EXPECT_EQ(out.skipped, (std::map<std::string, std::int64_t>{{"INSERT nested too deep", 1}}));
}

// Nothing the reader leaves out goes unmentioned: unread kinds, meshes, attributes, paper space, a missing
// block, each copy of a block's unread entity; an attribute definition is the block's template, not a loss.
TEST(DxfReader, WhatIsNotReadIsCountedByKind)
{
    DxfImport out;
    std::string error;
    ASSERT_TRUE(readDxf((test::sourceDir() / "tests/cad/data/dxf/unread_kinds.dxf").string(), out, &error, false))
        << error;
    EXPECT_EQ(out.lines.size(), 3u);  // the top-level LINE and the block's LINE in both array copies
    const std::map<std::string, std::int64_t> expected = {
        {"3DFACE", 1},        {"ATTRIB", 1},    {"DIMENSION", 1}, {"HATCH", 2}, {"INSERT of a missing block", 1},
        {"POLYLINE polyface mesh", 1}, {"SOLID", 1}, {"paper space", 1}};
    EXPECT_EQ(out.skipped, expected);

    // A drawing of unread kinds alone still has nothing to import.
    test::TempDir dir;
    // Flag 16 in group 70 makes the POLYLINE a polygon mesh, so neither entity here can be
    // imported.
    EXPECT_FALSE(readText(dir, dxfFile("0\nHATCH\n0\nPOLYLINE\n70\n16\n0\nVERTEX\n0\nSEQEND\n"), out, &error));
    EXPECT_EQ(error, "no LINE, POLYLINE, CIRCLE, ARC, SPLINE, POINT, TEXT or INSERT found in the DXF");
    // These are still the counts of the first read, because the refused one did not touch the
    // result.
    EXPECT_EQ(out.skipped, expected);
}

TEST(DxfReader, PaperSpaceStaysOutOfTheModel)
{
    test::TempDir dir;
    DxfImport out;
    // Group 67 with value 1 marks the first two entities as paper space. The polyline's vertices
    // belong to it and are not counted on their own, so the total is 2 and not 4.
    const std::string text = dxfFile("0\nLINE\n67\n1\n10\n0\n11\n420\n"
                                     "0\nPOLYLINE\n67\n1\n70\n0\n0\nVERTEX\n10\n0\n0\nVERTEX\n10\n5\n0\nSEQEND\n"
                                     "0\nLINE\n8\nM\n10\n1\n11\n2\n");
    ASSERT_TRUE(readText(dir, text, out));
    ASSERT_EQ(out.lines.size(), 1u);
    EXPECT_STREQ(out.lines[0].layer, "M");
    EXPECT_TRUE(out.polylines.empty());
    EXPECT_EQ(out.skipped, (std::map<std::string, std::int64_t>{{"paper space", 2}}));
}

TEST(DxfReader, ClosedTwoVertexBulgedOutlineIsAWholeCircle)
{
    test::TempDir dir;
    DxfImport out;
    // A bulge is the tangent of a quarter of the arc's angle, so 1 means a half circle, and a
    // positive one runs counter-clockwise. From (0, 0) to (2, 0) it passes (1, -1), and the
    // closing edge returns through (1, 1).
    ASSERT_TRUE(readText(dir, dxfFile("0\nLWPOLYLINE\n90\n2\n70\n1\n10\n0\n20\n0\n42\n1\n10\n2\n20\n0\n42\n1\n"), out));
    ASSERT_EQ(out.arcs.size(), 2u);
    EXPECT_LT(glm::length(out.arcs[0].start - glm::dvec3(0, 0, 0)), 1e-12);
    EXPECT_LT(glm::length(out.arcs[0].mid - glm::dvec3(1, -1, 0)), 1e-12);
    EXPECT_LT(glm::length(out.arcs[1].start - glm::dvec3(2, 0, 0)), 1e-12);
    EXPECT_LT(glm::length(out.arcs[1].mid - glm::dvec3(1, 1, 0)), 1e-12);
    EXPECT_TRUE(out.polylines.empty());
}

TEST(DxfReader, TextAlignmentAnchors)
{
    test::TempDir dir;
    // The text's first point is (1, 1) and its second (5, 6). Groups 72 and 73 hold the horizontal
    // and vertical alignment, and they decide which point is the anchor: centre with middle, or 72
    // = 4 alone, gives (5, 6) and align 9.
    struct Case {
        const char* codes;
        glm::dvec3 anchor;
        int align;
    } cases[] = {
        {"72\n0\n", {1, 1, 0}, 0},
        {"72\n1\n73\n2\n", {5, 6, 0}, 9},
        {"72\n4\n", {5, 6, 0}, 9},
        {"72\n2\n73\n3\n", {5, 6, 0}, 14},
        {"72\n3\n", {1, 1, 0}, 0},  // aligned: from the first point
        {"72\n5\n", {1, 1, 0}, 0},  // fit: from the first point
    };
    for (const Case& c : cases) {
        DxfImport out;
        std::string e = std::string("0\nTEXT\n10\n1\n20\n1\n11\n5\n21\n6\n40\n2\n1\n  P17  \n") + c.codes;
        ASSERT_TRUE(readText(dir, dxfFile(e), out)) << c.codes;
        ASSERT_EQ(out.texts.size(), 1u);
        EXPECT_EQ(out.texts[0].pos, c.anchor) << c.codes;
        EXPECT_EQ(out.texts[0].align, c.align) << c.codes;
        EXPECT_EQ(out.texts[0].text, "  P17  ");
        ASSERT_TRUE(readText(dir, dxfFile(e), out, nullptr, true));
        ASSERT_EQ(out.points.size(), 1u);
        // Read as a point, the text loses its outer blanks to serve as a name and stands at the
        // first point whatever its alignment, while the text import above keeps the blanks.
        EXPECT_EQ(out.points[0].name, "P17");
        EXPECT_EQ(out.points[0].pos, glm::dvec3(1, 1, 0));
    }
}

TEST(DxfReader, MTextCodes)
{
    // A paragraph break turns into a blank, and both 1/2 and 1^2 in a stacked fraction come out as
    // 1/2. Case matters: \P stands alone, while \p takes arguments up to the semicolon. Braces
    // vanish unless escaped, and a lone backslash at the end is kept.
    struct Case {
        const char* in;
        const char* out;
    } cases[] = {
        {"{\\fArial|b1;Two}\\Plines", "Two lines"},
        {"\\S1/2;\"", "1/2\""},
        {"\\S1^2; in", "1/2 in"},
        {"non\\~breaking", "non breaking"},
        {"\\Lunder\\l \\Oover\\o \\Kstrike\\k", "under over strike"},
        {"\\Lnote\\l: a; b", "note: a; b"},  // a code without arguments does not run to a later ';'
        {"\\H2.5x;big \\C1;red \\W0.8;narrow \\Q15;slant \\T1.2;wide \\A1;mid", "big red narrow slant wide mid"},
        {"a\\\\b \\{c\\}", "a\\b {c}"},
        {"\\pxi-3,l3,t3;item", "item"},
        {"end\\", "end\\"},
    };
    for (const Case& c : cases) EXPECT_EQ(dxfStripMText(c.in), c.out) << c.in;
}

TEST(DxfReader, UnicodeEscapesAndOldCodePages)
{
    test::TempDir dir;
    DxfImport out;
    ASSERT_TRUE(readText(dir, dxfFile("0\nTEXT\n40\n1\n1\nCaf\\U+00E9 \\U+20AC\n"), out));
    ASSERT_EQ(out.texts.size(), 1u);
    // The reader hands out UTF-8: U+00E9 becomes two bytes and U+20AC three.
    EXPECT_EQ(out.texts[0].text, "Caf\xC3\xA9 \xE2\x82\xAC");
    // Before AC1021 the bytes are in the drawing's code page.
    ASSERT_TRUE(readText(dir, dxfFile("0\nTEXT\n40\n1\n1\nStra\xDF" "e \x80\n", {},
                                      "9\n$ACADVER\n1\nAC1015\n9\n$DWGCODEPAGE\n3\nANSI_1252\n"),
                         out));
    // In code page 1252 byte DF is the sharp s and byte 80 the euro sign. The literals are split
    // before "e" because a hex escape would otherwise take that letter as another digit.
    EXPECT_EQ(out.texts[0].text, "Stra\xC3\x9F" "e \xE2\x82\xAC");
}

TEST(DxfReader, OwnFilesComeBackWithTheirLinetypesAndLayers)
{
    test::TempDir dir;
    DxfExportData d;
    struct Style {
        std::uint8_t type;
        float dash;
    } styles[] = {{0, 0.5f}, {1, 0.25f}, {2, 0.5f}, {3, 2.0f}};
    for (int i = 0; i < 4; ++i) {
        LineRecord l;
        l.a = {double(i), 0, 0};
        l.b = {double(i), 1, 0};
        // The first line goes on layer "0" and the others on L1 to L3, so that the colour checks
        // below meet both the fixed yellow and the palette.
        draw::setFixedText(l.layer, i == 0 ? "0" : ("L" + std::to_string(i)).c_str());
        l.dashStyle = styles[i].type;
        l.dashLength = styles[i].dash;
        d.lines.push_back(l);
    }
    ASSERT_TRUE(writeDxf((dir / "own.dxf").string(), d));
    DxfImport in;
    std::string error;
    ASSERT_TRUE(readDxf((dir / "own.dxf").string(), in, &error, false)) << error;
    ASSERT_EQ(in.lines.size(), 4u);
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(in.lines[i].dashStyle, styles[i].type) << i;
        // A solid line has no linetype in the file, so its dash length has nowhere to be stored
        // and cannot be compared.
        if (styles[i].type) {
            EXPECT_FLOAT_EQ(in.lines[i].dashLength, styles[i].dash) << i;
        }
    }
    EXPECT_EQ(in.lines[0].colour, (DxfImport::Rgba{255, 234, 0, 255}));
    EXPECT_EQ(in.lines[1].colour, (DxfImport::Rgba{52, 168, 83, 255}));  // the second layer met
}

TEST(DxfReader, LayersInheritedFromTheInsert)
{
    test::TempDir dir;
    DxfImport out;
    // The block holds a line on layer "0", one with no layer and one on OWN. The first two take
    // the layer of the INSERT, and the third keeps its own.
    const std::string block = "0\nBLOCK\n2\nB\n10\n0\n20\n0\n30\n0\n0\nLINE\n8\n0\n11\n1\n0\nLINE\n11\n2\n"
                              "0\nLINE\n8\nOWN\n11\n3\n0\nENDBLK\n";
    ASSERT_TRUE(readText(dir, dxfFile("0\nINSERT\n8\nWALLS\n2\nB\n0\nLINE\n8\n0\n11\n9\n", block), out));
    ASSERT_EQ(out.lines.size(), 4u);
    EXPECT_STREQ(out.lines[0].layer, "WALLS");
    EXPECT_STREQ(out.lines[1].layer, "WALLS");
    EXPECT_STREQ(out.lines[2].layer, "OWN");
    // Layer "0" is only replaced inside a block, so this top-level line keeps it.
    EXPECT_STREQ(out.lines[3].layer, "0");
    ASSERT_EQ(out.inserts.size(), 1u);
    // Each entry is the index of the insert its line came from, or -1 for a line drawn directly in
    // model space.
    EXPECT_EQ(out.lineInsert, (std::vector<std::int32_t>{0, 0, 0, -1}));
}

TEST(DxfReader, LayerPaletteAndRecordGrouping)
{
    test::TempDir dir;
    DxfImport out;
    std::string lines;
    // Thirteen layers, one more than the palette holds, with "0" in second place. The lines carry
    // no coordinates because only their layers matter.
    for (int i = 0; i < 13; ++i) lines += "0\nLINE\n8\n" + (i == 1 ? std::string("0") : "L" + std::to_string(i)) + "\n";
    // A polyline whose vertices are interrupted by an ATTRIB, and a block defined twice.
    lines += "0\nPOLYLINE\n8\nL0\n70\n8\n0\nVERTEX\n10\n1\n0\nATTRIB\n0\nVERTEX\n10\n2\n0\nVERTEX\n10\n3\n"
             "0\nSEQEND\n0\nINSERT\n2\nB\n";
    // The second definition adds its entities and replaces the base point. With base x = 1 for
    // both, the points at 5 and 6 land at 4 and 5. Using each definition's own base would give 0
    // and 5.
    const std::string blocks = "0\nBLOCK\n2\nB\n10\n5\n0\nPOINT\n10\n5\n0\nENDBLK\n"
                               "0\nBLOCK\n2\nB\n10\n1\n0\nPOINT\n10\n6\n0\nENDBLK\n";
    ASSERT_TRUE(readText(dir, dxfFile(lines, blocks), out));
    ASSERT_EQ(out.lines.size(), 13u);
    EXPECT_EQ(out.lines[0].colour, (DxfImport::Rgba{66, 133, 244, 255}));
    EXPECT_EQ(out.lines[1].colour, (DxfImport::Rgba{255, 234, 0, 255}));  // "0" is yellow and takes index 1
    EXPECT_EQ(out.lines[2].colour, (DxfImport::Rgba{251, 188, 5, 255}));
    EXPECT_EQ(out.lines[12].colour, (DxfImport::Rgba{66, 133, 244, 255}));  // the thirteenth wraps round
    ASSERT_EQ(out.polylines.size(), 1u);
    // The ATTRIB in between must not end the polyline, or the vertices at 2 and 3 would be lost.
    EXPECT_EQ(out.polylines[0].points.size(), 3u);
    EXPECT_EQ(out.polylines[0].colour, (DxfImport::Rgba{66, 133, 244, 255}));  // L0, met first among the lines
    ASSERT_EQ(out.points.size(), 2u);  // both definitions' entities, with the second base point
    EXPECT_EQ(out.points[0].pos.x, 4);
    EXPECT_EQ(out.points[1].pos.x, 5);
}

}  // namespace
}  // namespace zelt
