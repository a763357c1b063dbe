/*
 * Checks how plain-text point clouds are understood: guessing the separator and column roles from
 * sample lines, splitting lines, parsing numbers, and storing and finding the settings. Most tests
 * run a table of cases through one function of the ascii namespace, with DecoderSettings as the
 * state passed in or filled. The settings tests work on real files in a temporary folder, since
 * the names and contents of the files there decide what is read. The path tests need just names,
 * and the last test samples a generated file.
 */
#include "cloud/formats/ascii_layout.h"
#include "cloud/formats/ascii_convert.h"
#include "cloud/octree/octree_paths.h"

#include <gtest/gtest.h>

#include <clocale>
#include <fstream>

#include "support/test_files.h"
#include "support/test_paths.h"

namespace {
namespace fs = std::filesystem;

// Fills in the lines alone, so a guess made from this sample has no file behind it and can rest on
// nothing but the text of the case.
ascii::TextSample sampleOf(std::vector<std::string> lines)
{
    ascii::TextSample s;
    s.lines = std::move(lines);
    return s;
}

// Joins the role names with single blanks, so {1, 2, 3} becomes "X Y Z" and a failed comparison
// shows names instead of numbers. A role is used as an index into roleNames without a range check,
// so it has to lie within that table.
std::string rolesOf(const ascii::DecoderSettings& s)
{
    std::string t;
    for (int r : s.roles) t += std::string(t.empty() ? "" : " ") + ascii::roleNames[r];
    return t;
}

TEST(AsciiGuess, SettingsAndLayoutFromTypicalFiles)
{
    struct Case {
        const char* name;
        std::vector<std::string> lines;
        // 0 means that blanks and tabs separate the fields; other values are the separator's
        // character code.
        std::uint8_t sep;
        bool comma;
        // Lines before the first data line: a title and a line of header words give 2.
        int skip;
        std::string roles;
    };
    // The comma cases differ in the separator. With semicolons, "1,5;2,5;3,5;P1" holds decimal
    // commas and makes four columns; "1,5,2,5,3,5" has no other separator and makes six whole
    // numbers. A first column counting 1, 2, 3 is taken as a running number and gets Name, while
    // 10, 20, 30 is not consecutive and stays X. In "1.5 2,5 3 4" the dotted field rules out a
    // decimal comma, so "2,5" is no number, its column becomes Name, and Y and Z move on to the
    // next two. Two columns cannot hold three coordinates, so both are ignored.
    const Case cases[] = {
        {"title and header words", {"Survey of the yard", "X Y Z Intensity", "1.5 2.5 3.5 100", "2.5 3.5 4.5 200"},
         0, false, 2, "X Y Z Intensity"},
        {"semicolons with decimal comma", {"Easting;Northing;Elevation;Name", "1,5;2,5;3,5;P1", "2,5;3,5;4,5;P2"},
         ';', true, 1, "X Y Z Name"},
        {"commas are separators", {"1,5,2,5,3,5", "1,6,2,6,3,6"}, ',', false, 0, "X Y Z R G B"},
        {"coordinates and colours", {"1.5 2.5 3.5 10 20 30", "1.6 2.6 3.6 40 50 60"}, 0, false, 0, "X Y Z R G B"},
        {"coordinates, intensity and colours", {"1.5 2.5 3.5 4000 10 20 30", "1.6 2.6 3.6 0 50 60 70"}, 0, false, 0,
         "X Y Z Intensity R G B"},
        {"running number before coordinates", {"1 10.5 20.5 30.5", "2 11.5 21.5 31.5", "3 12.5 22.5 32.5"}, 0,
         false, 0, "Name X Y Z"},
        {"consecutive number before integer coordinates", {"1 10 20 30", "2 11 21 31", "3 12 22 32"}, 0, false, 0,
         "Name X Y Z"},
        {"steps of ten before integer coordinates are X", {"10 20 30 40", "20 21 31 41", "30 22 32 42"}, 0, false,
         0, "X Y Z Intensity"},
        {"colours then a class", {"1.5 2.5 3.5 10 20 30 2", "1.6 2.6 3.6 40 50 60 5"}, 0, false, 0,
         "X Y Z Intensity R G B"},
        {"a negative extra stays ignored, a class after it", {"1.5 2.5 3.5 -4 7", "1.6 2.6 3.6 -1 9"}, 0, false, 0,
         "X Y Z Ignore Class"},
        {"dotted field keeps the decimal comma off", {"1.5 2,5 3 4", "1.5 2,5 3 4"}, 0, false, 0,
         "X Name Y Z"},
        {"two numeric columns", {"1 2", "3 4"}, 0, false, 0, "Ignore Ignore"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Fresh settings for each case, so that a separator or skip count guessed for one file
        // cannot carry over into the next.
        ascii::DecoderSettings s;
        ascii::guessSettings(sampleOf(c.lines), s);
        EXPECT_EQ(s.sep, c.sep);
        EXPECT_EQ(s.comma, c.comma);
        EXPECT_EQ(s.skip, c.skip);
        EXPECT_EQ(rolesOf(s), c.roles);
    }
}

TEST(AsciiGuess, CheckNamesWhatIsMissing)
{
    struct Case {
        std::vector<std::int32_t> roles;
        bool ok;
        std::string problem;
    };
    // The problems are gathered instead of stopping at the first: {1, 1, 3} has X twice and no Y,
    // and both are reported, joined by a comma. The order of the parts is fixed by the expected
    // text.
    const Case cases[] = {
        {{1, 2, 3}, true, ""},
        {{0, 0}, false, "no X column, no Y column, no Z column"},
        {{1, 1, 3}, false, "no Y column, a coordinate is assigned twice"},
    };
    for (const auto& c : cases) {
        ascii::DecoderSettings s;
        s.roles = c.roles;
        // Starts empty, so the valid case also shows that no text is written when nothing is
        // wrong.
        std::string problem;
        EXPECT_EQ(ascii::checkSettings(s, &problem), c.ok);
        EXPECT_EQ(problem, c.problem);
    }
}

TEST(AsciiSplit, SeparatorsMergeAndTrim)
{
    struct Case {
        std::uint8_t sep;
        bool merge;
        std::string line;
        std::vector<std::string> fields;
    };
    // With merging, a run of separators counts as one and the run at the end adds no field, but a
    // leading comma still opens an empty first field: ",1,,2, 3 ,," gives "", 1, 2, 3. That keeps
    // the columns aligned when the first value is missing. Without merging, "1,,2," keeps its
    // empty fields, including the last one. Blanks around a field are trimmed with a visible
    // separator too.
    const Case cases[] = {
        {0, true, "  1\t2   3 ", {"1", "2", "3"}},
        {',', true, ",1,,2, 3 ,,", {"", "1", "2", "3"}},
        {',', false, "1,,2,", {"1", "", "2", ""}},
        {';', true, "a ; b", {"a", "b"}},
    };
    for (const auto& c : cases) {
        ascii::DecoderSettings s;
        s.sep = c.sep;
        s.merge = c.merge;
        // The views own no text, so the line they are cut from must outlive them; they are copied
        // into strings for the comparison.
        std::vector<std::string_view> f;
        ascii::splitFields(c.line, s, f);
        EXPECT_EQ(std::vector<std::string>(f.begin(), f.end()), c.fields) << c.line;
    }
}

// Numbers read the same whatever the process locale, and non-finite spellings are not numbers.
TEST(AsciiNumbers, LocaleFreeAndFinite)
{
    // A null locale only asks for the current one. The text returned may be overwritten by the
    // next setlocale call, so it is copied before the locale is changed.
    const char* old = std::setlocale(LC_ALL, nullptr);
    const std::string saved = old ? old : "C";
    std::setlocale(LC_ALL, "de_DE.UTF-8");  // a comma-decimal locale when installed; harmless otherwise
    struct Case {
        const char* text;
        bool comma;
        bool ok;
        double value;
    };
    // Surrounding blanks and a leading plus are accepted, but the whole text has to be a number,
    // so "12abc" fails. "1e999" is spelled correctly but exceeds the range of a double, and is
    // refused instead of becoming infinity. "1,5" is a number only when the decimal comma is
    // switched on.
    const Case cases[] = {
        {"1.5", false, true, 1.5},   {" -2.25 ", false, true, -2.25}, {"+3e2", false, true, 300},
        {"1,5", true, true, 1.5},    {"1,5", false, false, 0},        {"nan", false, false, 0},
        {"-inf", false, false, 0},   {"1e999", false, false, 0},      {"", false, false, 0},
        {"12abc", false, false, 0},  {".5", false, true, 0.5},
    };
    for (const auto& c : cases) {
        double v = -1;
        EXPECT_EQ(ascii::parseNumber(c.text, c.comma, &v), c.ok) << c.text;
        // The value is compared on success alone; the test sets no rule for what v holds after a
        // failed parse.
        if (c.ok) {
            EXPECT_EQ(v, c.value) << c.text;
        }
    }
    // The locale belongs to the whole process, so tests that run later would inherit it. The
    // checks above are EXPECTs, which do not leave the test early and skip this line.
    std::setlocale(LC_ALL, saved.c_str());
}

TEST(AsciiSettings, LineAndSpecFileRoundTrip)
{
    ascii::DecoderSettings s;
    s.roles = {1, 2, 3, 4, 5, 6};
    EXPECT_EQ(ascii::settingsLine(s), "sep=0 merge=1 comma=0 skip=0 color=0 inten=0 roles=1,2,3,4,5,6");

    ascii::DecoderSettings r;
    // Out-of-range values are pulled in, not refused: role 12 becomes 9, -3 becomes 0 and skip=-4
    // becomes 0. The empty entry between the two commas is dropped, which leaves three roles. The
    // sep=44 line holds no roles and is passed over, so sep keeps its default of 0.
    ASSERT_TRUE(ascii::parseSettingsText("# comment\r\nsep=44 merge=0\nroles=12,-3,,2 skip=-4\n", r));
    EXPECT_EQ(r.sep, 0) << "only the line holding the roles counts";
    EXPECT_EQ(r.roles, (std::vector<std::int32_t>{9, 0, 2}));
    EXPECT_EQ(r.skip, 0);
    EXPECT_FALSE(ascii::parseSettingsText("sep=44\n", r));

    zelt::test::TempDir dir;
    const fs::path src = dir / "site.txt";
    // The unnamed stream is closed at the end of the statement, so the source is complete on disk
    // before its settings are written.
    std::ofstream(src) << "1 2 3\n";
    // Values other than the defaults, so a field lost on the way to the file and back would show
    // in the final comparison.
    s.sep = ';';
    s.skip = 2;
    s.inten = 4;
    ASSERT_TRUE(ascii::writeSettings(src, s, nullptr));
    EXPECT_TRUE(fs::exists(dir / "site.ascii.octree" / "site.ascii.spec"));
    ascii::DecoderSettings back;
    ASSERT_TRUE(ascii::readSettings(src, back));
    EXPECT_EQ(ascii::settingsLine(back), ascii::settingsLine(s));
}

TEST(AsciiSettings, SettingsKeptUnderTheWholeNameByAnEarlierVersionAreRead)
{
    struct Case {
        const char* file;  // relative to the source's folder
        bool found;
    } cases[] = {
        {"site.ascii.octree/site.ascii.spec", true},
        {"site.ascii.spec", true},
        {"site.txt.octree/site.txt.ascii.spec", true},
        {"site.txt.ascii.spec", true},
        {"site.csv.ascii.spec", false},
    };
    // A new folder for each case, so the one settings file written is the only one that can be
    // found.
    for (const Case& c : cases) {
        zelt::test::TempDir dir;
        zelt::test::writeFile(dir / "site.txt", "1;2;3\n");
        // 59 is the code of ';' and differs from the default 0, so the check of sep below proves
        // that the file's content was used.
        zelt::test::writeFile(dir / c.file, "roles=1,2,3 sep=59\n");
        ascii::DecoderSettings back;
        ASSERT_EQ(ascii::readSettings(dir / "site.txt", back), c.found) << c.file;
        if (c.found) { EXPECT_EQ(back.sep, ';') << c.file; }
    }
}

// site.txt and site.csv share "site.ascii.spec": settings naming one file are not the other's; a file that names
// no source (written before the heading was read) is taken by either.
TEST(AsciiSettings, SettingsNamingAnotherSourceOfTheStemAreNotRead)
{
    zelt::test::TempDir dir;
    zelt::test::writeFile(dir / "site.txt", "1 2 3\n");
    zelt::test::writeFile(dir / "site.csv", "1;2;3\n");
    ascii::DecoderSettings s;
    s.sep = ';';
    s.roles = {1, 2, 3};
    ASSERT_TRUE(ascii::writeSettings(dir / "site.csv", s, nullptr));
    const fs::path spec = dir / "site.ascii.octree" / "site.ascii.spec";
    EXPECT_EQ(ascii::settingsSourceName(zelt::test::readFile(spec)), "site.csv");
    struct Case {
        const char* text;
        bool forCsv, forTxt;
    } cases[] = {
        {nullptr, true, false},  // as written above
        {"# ZELTA ASCII decoder settings for site.txt\r\nsep=59 roles=1,2,3\n", false, true},
        {"sep=59 roles=1,2,3\n", true, true},
        {"# a note of the user's\nsep=59 roles=1,2,3\n", true, true},
    };
    // The order matters: the first case has no text and tests the file writeSettings left, which
    // the following cases overwrite.
    for (const Case& c : cases) {
        if (c.text) zelt::test::writeFile(spec, c.text);
        const std::string label = c.text ? c.text : "written";
        ascii::DecoderSettings back;
        EXPECT_EQ(ascii::readSettings(dir / "site.csv", back), c.forCsv) << label;
        // The handwritten texts give the same separator and roles as s and leave the rest at its
        // defaults, so one comparison serves all of the cases.
        if (c.forCsv) { EXPECT_EQ(ascii::settingsLine(back), ascii::settingsLine(s)) << label; }
        EXPECT_EQ(ascii::readSettings(dir / "site.txt", back), c.forTxt) << label;
        // Converted files follow the same ownership as the settings: if the settings are not this
        // source's, neither is the conversion beside them.
        EXPECT_EQ(ascii::convertedFilesAreFor(dir / "site.csv"), c.forCsv) << label;
        EXPECT_EQ(ascii::convertedFilesAreFor(dir / "site.txt"), c.forTxt) << label;
    }
}

TEST(AsciiPaths, DerivedNamesAreTheStemWithAscii)
{
    // Each derived name drops the source's extension and adds ".ascii" to the stem, whose letter
    // case is kept: Site.CSV gives Site.ascii.names.
    struct Case {
        fs::path (*of)(const fs::path&);
        const char* source;
        const char* derived;
    } cases[] = {
        {ascii::lasPathBeside, "/d/site.txt", "/d/site.ascii.las"},
        {ascii::specSidecarPath, "/d/a.asc", "/d/a.ascii.spec"},
        {ascii::namesSidecarPath, "/d/Site.CSV", "/d/Site.ascii.names"},
        {ascii::specPathInOctree, "/d/site.csv", "/d/site.ascii.octree/site.ascii.spec"},
        {ascii::namesPathInOctree, "/d/site.xyz", "/d/site.ascii.octree/site.ascii.names"},
        {ascii::cachedCloudPath, "/d/site.txt", "/d/site.ascii.octree/site.ascii.las"},
    };
    for (const Case& c : cases) EXPECT_EQ(c.of(c.source), fs::path(c.derived)) << c.source;
    // Two text clouds of one stem share their derived files.
    EXPECT_EQ(ascii::lasPathBeside("/d/site.txt"), ascii::lasPathBeside("/d/site.csv"));
    EXPECT_EQ(zelt::octreeDirForSource("/d/site.txt"), fs::path("/d/site.ascii.octree"));
    EXPECT_TRUE(ascii::isTextCloud("a.XYZ"));
    EXPECT_FALSE(ascii::isTextCloud("a.ply"));
}

TEST(AsciiSample, SkipsBlankLinesCutsLongOnesAndEstimates)
{
    zelt::test::TempDir dir;
    const fs::path src = dir / "s.txt";
    // Two blank lines, one line of 500 digits and 300 lines of 18 bytes make 5905 bytes and 301
    // non-blank lines. The sample stops at 192 lines and cuts the long one to 400 characters, so
    // the estimate must be worked out from a part of the file and is checked as a range.
    std::string text = "\n  \n" + std::string(500, '1') + "\n";
    for (int i = 0; i < 300; ++i) text += "1.000 2.000 3.000\n";
    // Binary mode keeps a line end at one byte on Windows too; otherwise the file would be larger
    // than text.size().
    std::ofstream(src, std::ios::binary) << text;
    ascii::TextSample s;
    std::string error;
    ASSERT_TRUE(ascii::readSample(src, s, &error)) << error;
    EXPECT_EQ(s.lines.size(), 192u);
    EXPECT_EQ(s.lines[0].size(), 400u);
    EXPECT_EQ(s.fileSize, text.size());
    EXPECT_GT(s.estimatedLines, 250u);
    EXPECT_LT(s.estimatedLines, 320u);
    std::ofstream(dir / "blank.txt") << "\n \n";
    EXPECT_FALSE(ascii::readSample(dir / "blank.txt", s, &error));
    EXPECT_EQ(error, "the file has no non-empty lines");
}

}  // namespace
