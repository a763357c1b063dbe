/*
 * Tests the DXF writer from whole files down to its naming and colour helpers. One drawing with
 * many entity kinds is written and handed to a Python script that reads it back with ezdxf and
 * compares it with stored expectations. Other tests make the write fail or give it nothing to
 * write, and check that an existing file survives unchanged. The rest call the text builder and
 * the helpers for linetypes, layers, colours and escapes directly. The linetype and layer helpers
 * fill a table passed in by the caller, so the order of calls in those tests matters.
 */
#include <gtest/gtest.h>

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include "cad/dxf_writer.h"
#include "platform/file_faults.h"
#include "support/outside_tools.h"
#include "support/test_paths.h"
#include "scene/drawing.h"

namespace zelt {
namespace {

LineRecord line(glm::dvec3 a, glm::dvec3 b, const char* layer, std::uint8_t own = 0,
                std::array<std::uint8_t, 4> rgb = {255, 255, 255, 255}, std::uint8_t type = 0, float dash = 0.5f)
{
    LineRecord r;
    r.a = a;
    r.b = b;
    draw::setFixedText(r.layer, layer);
    r.ownColour = own;
    r.colour = rgb;
    r.dashStyle = type;
    r.dashLength = dash;
    return r;
}

std::string readAll(const std::filesystem::path& p)
{
    // Binary mode keeps carriage returns as they are in the file, which the check for '\r' depends
    // on.
    std::ifstream in(p, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// One drawing with every entity kind the writer knows, in model space and in a block.
DxfExportData everyKind()
{
    DxfExportData d;
    Layer wall;
    draw::setFixedText(wall.name, "Wall 1");
    wall.r = 0, wall.g = 0, wall.b = 255;
    d.layers.push_back(wall);
    // Only "Wall 1" is listed in d.layers, so layers such as DIM and X_PROF appear through the
    // entities that use them.
    d.lines.push_back(line({0, 0, 0}, {10, 0, 0}, "DIM"));
    d.lines.push_back(line({0, 1, 0}, {10, 1, 2}, "DIM", 1, {0, 0, 255, 255}, 1, 0.25f));
    d.lines.push_back(line({0, 2, 0}, {1, 2, 0}, "", 0, {255, 255, 255, 255}, 2, 0.5f));
    DxfCircle c;
    c.centre = {5, 5, 1};
    c.radius = 2;
    c.layer = "Wall 1";
    d.circles.push_back(c);
    // The same record is reused as an arc from 10 to 100 degrees, and this arc version is also
    // what goes into the block further down.
    c.isArc = true;
    c.startDeg = 10;
    c.endDeg = 100;
    c.lineType = 3;
    c.dashLength = 1.0f;
    d.circles.push_back(c);
    DxfPolyline closed;
    closed.points = {{0, 0, 3}, {4, 0, 3}, {4, 4, 3}, {0, 0, 3}};
    closed.elevation = 3;
    closed.layer = "X_PROF";
    d.polylines.push_back(closed);
    DxfPolyline two;
    two.points = {{1, 1, 1}, {1, 1, 1}};
    two.layer = "X_PROF";
    two.elevation = 1;
    d.polylines.push_back(two);
    DxfText t;
    t.position = {1, 2, 0};
    t.height = 0.5;
    t.text = "Ab\xC3\xA9\n";  // e acute and a line feed
    t.layer = "TITLE";
    t.hasAxes = true;
    t.xAxis = {0, 1, 0};
    d.texts.push_back(t);
    DxfText down = t;
    down.text = "down";
    // Copies the text above but faces it downwards, so this one is seen from below and carries its
    // own colour.
    down.normal = {0, 0, -1};
    down.xAxis = {1, 0, 0};
    down.hasColour = true;
    down.colour = {255, 0, 0, 255};
    d.texts.push_back(down);
    d.points.push_back(DxfPoints{{{7, 7, 7}, {8, 8, 8}}, "SURVEY_POINTS"});
    DxfFace flat;
    flat.corners = {glm::dvec3{0, 0, 1}, glm::dvec3{1, 0, 1}, glm::dvec3{0, 1, 1}};
    flat.layer = "F";
    d.faces.push_back(flat);
    DxfFace tilted = flat;
    // Lifting one corner from 1 to 2 means the three corners no longer share one height, unlike
    // the flat face before it.
    tilted.corners[2].z = 2;
    tilted.hasColour = true;
    tilted.colour = {0, 255, 0, 255};
    d.faces.push_back(tilted);
    DxfBlock b;
    b.name = "Door";
    b.lines.push_back(line({0, 0, 0}, {1, 0, 0}, "0"));
    b.circles.push_back(c);
    d.blocks.push_back(b);
    DxfInsert plain;
    plain.block = "Door";
    plain.layer = "Wall 1";
    plain.position = {3, 4, 5};
    d.inserts.push_back(plain);
    DxfInsert turned = plain;
    // The matrix is given by rows, so the X axis is its first column, (0, 1, 0).
    turned.axes = {{{0, -1, 0}, {1, 0, 0}, {0, 0, 1}}};  // X axis along +y: 90 degrees
    turned.scale = {2, 2, 2};
    d.inserts.push_back(turned);
    return d;
}

TEST(DxfWriter, EzdxfReadsBackWhatWasWritten)
{
    test::TempDir dir;
    const auto path = dir / "every kind.dxf";
    std::string error;
    ASSERT_TRUE(writeDxf(path.string(), everyKind(), &error)) << error;
    // These checks on the raw text come before the Python requirement, so they do not depend on
    // ezdxf being installed.
    const std::string text = readAll(path);
    EXPECT_EQ(text.find('\r'), std::string::npos);
    EXPECT_NE(text.find("Ab\\U+00E9"), std::string::npos);

    ZELT_REQUIRE_PYTHON("ezdxf");
    std::vector<std::string> check = {test::kPython, (test::sourceDir() / "tests/cad/data/dxf/check_written.py").string(),
                                      path.string(),
                                      (test::sourceDir() / "tests/cad/data/dxf/every_kind_expected.json").string()};
    if (std::getenv("ZELT_DXF_DUMP")) check.back() = "-";  // prints what ezdxf read instead of comparing
    std::string differences;
    EXPECT_TRUE(test::runTool(check, differences, 60000)) << differences;
}

TEST(DxfWriter, NothingAtTopLevelLeavesAnExistingFileAlone)
{
    test::TempDir dir;
    const auto path = dir / "keep.dxf";
    { std::ofstream(path) << "old drawing"; }
    DxfExportData onlyBlocks;
    // Layers and block definitions alone draw nothing, because no insert places the block, so this
    // counts as an empty drawing.
    onlyBlocks.layers.resize(2);
    onlyBlocks.blocks.push_back(DxfBlock{"B", {}, {line({0, 0, 0}, {1, 1, 1}, "0")}, {}, {}, {}, {}, {}});
    DxfExportData degenerate;  // nothing that can be written: zero radius, one-point polyline, empty text, NaN
    degenerate.circles.push_back(DxfCircle{});
    degenerate.polylines.push_back(DxfPolyline{{{1, 1, 1}}, "0", false, 0, 0, 0.5f});
    degenerate.texts.push_back(DxfText{});
    degenerate.lines.push_back(line({NAN, 0, 0}, {1, 1, 1}, "0"));
    // Both drawings must be refused before the target is touched: the old content stays, and no
    // temporary file is left beside it.
    for (const DxfExportData* d : {&onlyBlocks, &degenerate}) {
        std::string error;
        EXPECT_FALSE(writeDxf(path.string(), *d, &error));
        EXPECT_EQ(error, "nothing to export");
        EXPECT_EQ(readAll(path), "old drawing");
    }
    EXPECT_FALSE(std::filesystem::exists(dir / "keep.dxf.tmp"));
}

TEST(DxfWriter, FailedWriteKeepsTheOldFile)
{
    test::TempDir dir;
    const auto path = dir / "keep.dxf";
    { std::ofstream(path) << "old drawing"; }
    DxfExportData d;
    d.lines.push_back(line({0, 0, 0}, {1, 0, 0}, "0"));
    struct Case {
        platform::FileOp op;
        const char* prefix;
    } cases[] = {{platform::FileOp::Open, "cannot write "},
                 {platform::FileOp::Write, "write failed: "},
                 {platform::FileOp::Sync, "write failed: "},
                 {platform::FileOp::Rename, "write failed: "}};
    for (const Case& c : cases) {
        // Lives for one pass of the loop, so each case meets a single kind of failure and the next
        // starts without it.
        platform::FileFailureScope fail(c.op, 1, ENOSPC);
        std::string error;
        EXPECT_FALSE(writeDxf(path.string(), d, &error));
        // Failing to open has its own wording, while the later steps share one. The path named is
        // the requested file and not the temporary one.
        EXPECT_EQ(error, c.prefix + path.string());
        EXPECT_EQ(readAll(path), "old drawing");
        EXPECT_FALSE(std::filesystem::exists(dir / "keep.dxf.tmp"));
    }
}

TEST(DxfWriter, NonFiniteEntitiesAreSkippedAndHugeNumbersWrittenWhole)
{
    DxfExportData d;
    d.lines.push_back(line({INFINITY, 0, 0}, {1, 0, 0}, "0"));
    // Huge but finite, so this line must be kept although the one before it is dropped.
    d.lines.push_back(line({1e300, -1e300, 0}, {1, 0, 0}, "0"));
    // Points are judged one by one: the NaN is left out and (2, 2, 2) is still written, which
    // gives the single POINT counted below.
    d.points.push_back(DxfPoints{{{NAN, 0, 0}, {2, 2, 2}}, "P"});
    DxfText t;
    t.text = "x";
    t.height = NAN;
    d.texts.push_back(t);
    std::string text;
    ASSERT_TRUE(buildDxfText(d, text));
    EXPECT_EQ(text.find("nan"), std::string::npos);
    EXPECT_EQ(text.find("inf"), std::string::npos);
    EXPECT_EQ(text.find("TEXT\n"), std::string::npos);
    // The double nearest to 1e300, written out with all 301 digits before the decimal point. An
    // exponent or a cut-off number would not match.
    const std::string big = "1000000000000000052504760255204420248704468581108159154915854115511802457988908195786371375080447864043704443832883878176942523235360430575644792184786706982848387200926575803737830233794788090059368953234970799945081119038967640880074652742780142494579258788820056842838115669472196386865459400540160.000000";
    EXPECT_NE(text.find("\n" + big + "\n"), std::string::npos);
    EXPECT_NE(text.find("\n-" + big + "\n"), std::string::npos);
    std::size_t lines = 0, points = 0;
    // The leading line feed keeps POLYLINE from matching, and advancing p past each hit lets the
    // search move on.
    for (std::size_t p = 0; (p = text.find("\nLINE\n", p)) != std::string::npos; ++p) ++lines;
    for (std::size_t p = 0; (p = text.find("\nPOINT\n", p)) != std::string::npos; ++p) ++points;
    EXPECT_EQ(lines, 1u);
    EXPECT_EQ(points, 1u);
}

TEST(DxfWriter, LinetypeNames)
{
    // The number in a name is the dash length in thousandths, so 0.25 gives 250, and 0.5004 rounds
    // to 500 and shares the entry of 0.5. Solid lines and lengths of zero or less get no name.
    // Type 7 is handled like 3, and the tiny 0.0005 ends as 1 and not 0.
    std::vector<DxfLinetypeDef> table;
    struct Case {
        std::uint8_t type;
        float dash;
        const char* name;
    } cases[] = {{0, 0.5f, ""},          {1, 0.0f, ""},           {1, -1.0f, ""},          {1, 0.25f, "ZLDASHED_250"},
                 {1, 0.5f, "ZLDASHED_500"}, {1, 0.5004f, "ZLDASHED_500"}, {2, 0.5f, "ZLDOT_500"},
                 {3, 1.0f, "ZLDASHDOT_1000"}, {7, 0.0005f, "ZLDASHDOT_1"}};
    for (const Case& c : cases) EXPECT_EQ(dxfLinetypeName(table, c.type, c.dash), c.name) << int(c.type) << " " << c.dash;
    // Nine calls leave five entries: three return no name and one finds a name already there.
    ASSERT_EQ(table.size(), 5u);
    // Positive numbers are dashes and negative ones gaps. For a length of 0.25 the gap is half of
    // that.
    EXPECT_EQ(dxfLinetypePattern(table[0]), (std::vector<double>{0.25, -0.125}));
}

TEST(DxfWriter, ColourIndexes)
{
    // Covers exact palette colours as well as near misses: 250, 250, 250 has to settle on 7, the
    // same index as pure white.
    struct Case {
        std::uint8_t r, g, b;
        int aci;
    } cases[] = {{255, 0, 0, 1},     {255, 255, 0, 2},   {0, 0, 255, 5},     {255, 255, 255, 7},
                 {128, 128, 128, 8}, {0, 0, 0, 18},      {250, 250, 250, 7}, {255, 127, 0, 30},
                 {200, 0, 0, 12}};
    for (const Case& c : cases) EXPECT_EQ(aciFromRgb(c.r, c.g, c.b), c.aci) << int(c.r) << "," << int(c.g) << "," << int(c.b);
    for (int i = 1; i <= 255; ++i) {
        auto rgb = rgbFromAci(i);
        int back = aciFromRgb(rgb[0], rgb[1], rgb[2]);
        EXPECT_LE(back, i) << i;  // duplicates resolve to the lower index
    }
}

TEST(DxfWriter, LayerNamesAndColours)
{
    // Starts with layer "0" in place, so the empty name resolves to it and adds no entry.
    std::vector<DxfLayerDef> table{{"0", 7}};
    const std::uint8_t blue[3] = {0, 0, 255};
    EXPECT_EQ(dxfLayerFor(table, "Wall 1", blue), "Wall_1");
    EXPECT_EQ(dxfLayerFor(table, "Wall_1"), "Wall_1");  // the first registration's colour stays
    // DIM has a fixed colour that wins over the blue passed in, which is why its entry below is 1,
    // whereas Wall_1 has none and takes 5 from the blue.
    EXPECT_EQ(dxfLayerFor(table, "DIM", blue), "DIM");
    EXPECT_EQ(dxfLayerFor(table, "a_PROF"), "a_PROF");
    EXPECT_EQ(dxfLayerFor(table, ""), "0");
    // Replacement works on bytes: the accented letter takes two in UTF-8 and the slash one, which
    // makes three underscores.
    EXPECT_EQ(dxfLayerFor(table, "x\xC3\xA9/"), "x___");
    ASSERT_EQ(table.size(), 5u);
    EXPECT_EQ(table[1].aci, 5);
    EXPECT_EQ(table[2].aci, 1);
    EXPECT_EQ(table[3].aci, 5);
    EXPECT_EQ(table[4].aci, 7);
    // The more specific contour names have their own colours, so they must not fall through to the
    // 8 of plain A_CONTOUR.
    EXPECT_EQ(dxfLayerAci("A_CONTOUR_MAJOR"), 30);
    EXPECT_EQ(dxfLayerAci("A_CONTOUR_TEXT"), 7);
    EXPECT_EQ(dxfLayerAci("A_CONTOUR"), 8);
    EXPECT_EQ(dxfLayerAci("GRID"), 8);
    // Names are matched with their case, and 0 reports that the name has no fixed colour.
    EXPECT_EQ(dxfLayerAci("dim"), 0);
}

TEST(DxfWriter, TextValuesCarryNoLineBreaksAndEscapeNonAscii)
{
    // A DXF value takes exactly one line. A line break inside it would make the rest of the text
    // read as the next group code.
    EXPECT_EQ(dxfEscapeText("a\r\nb"), "ab");
    EXPECT_EQ(dxfEscapeText("\xC3\xA9\xE2\x82\xAC"), "\\U+00E9\\U+20AC");
    // The escape has room for four hex digits, so a character above U+FFFF cannot be expressed and
    // becomes a question mark.
    EXPECT_EQ(dxfEscapeText("\xF0\x9F\x98\x80!"), "?!");
    // A lead byte with nothing after it turns into the replacement character, without reading past
    // the end of the text.
    EXPECT_EQ(dxfEscapeText("\xC3"), "\\U+FFFD");
    // An invalid byte uses up only itself, so the z after it survives.
    EXPECT_EQ(dxfEscapeText("\xFFz"), "\\U+FFFDz");
}

}  // namespace
}  // namespace zelt
