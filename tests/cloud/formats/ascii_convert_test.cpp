/*
 * Exercises the conversion of text point clouds to LAS from end to end: the conversion tests write
 * a small text file into a temporary folder, convert it under chosen column roles and read the
 * resulting LAS back. Besides the values they check the message returned, the point names stored
 * with the cloud, when an earlier result is reused, and that failed runs leave existing files
 * untouched. Several tests convert the same source repeatedly, so the order of their calls
 * matters.
 */
#include "cloud/formats/ascii_convert.h"

#include <gtest/gtest.h>

#include <atomic>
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

ascii::DecoderSettings withRoles(std::vector<std::int32_t> roles)
{
    ascii::DecoderSettings s;
    s.roles = std::move(roles);
    return s;
}

struct Converted {
    bool ok = false;
    std::string info;
    zelt::test::ReadLas las;
    fs::path path;
};

// The info text is the reason after a failure and holds the remarks, if any, after a success, so
// tests read it in both cases. The LAS file is read back only on success; otherwise las stays
// empty.
Converted convert(const fs::path& src, const ascii::DecoderSettings& s, const zelt::CancelFlag* cancel = nullptr)
{
    Converted c;
    c.ok = ascii::convertToLas(src, s, c.path, &c.info, {}, cancel);
    if (c.ok) c.las = readLasForTest(c.path);
    return c;
}

using ascii::B;
using ascii::Class;
using ascii::G;
using ascii::Ignore;
using ascii::Intensity;
using ascii::Name;
using ascii::R;
using ascii::X;
using ascii::Y;
using ascii::Z;

TEST(AsciiConvert, AutoScalesAndGreyFallbacks)
{
    struct Case {
        const char* name;
        std::string rows;
        std::vector<std::int32_t> roles;
        // Byte levels from 0 to 255, multiplied by 257 when compared because LAS stores 16 bits:
        // 255 * 257 = 65535. In the first case 0.5 * 255 = 127.5 rounds to 128; the signed range
        // maps -2048 to 0 and 2047 to 255.
        int intensity0, red0, red1;
    };
    const Case cases[] = {
        {"unit intensities x 255, grey at their level", "1 2 3 0.5\n1 2 3 1\n", {X, Y, Z, Intensity}, 128, 128, 255},
        {"signed 12-bit intensities", "1 2 3 -2048\n1 2 3 2047\n", {X, Y, Z, Intensity}, 0, 0, 255},
        {"byte intensities kept", "1 2 3 7\n1 2 3 255\n", {X, Y, Z, Intensity}, 7, 7, 255},
        {"word intensities / 257", "1 2 3 514\n1 2 3 65535\n", {X, Y, Z, Intensity}, 2, 2, 255},
        {"unit colours x 255", "1 2 3 0.5 0 0\n1 2 3 1 1 1\n", {X, Y, Z, R, G, B}, 0, 128, 255},
        {"word colours / 257", "1 2 3 257 0 0\n1 2 3 65535 0 0\n", {X, Y, Z, R, G, B}, 0, 1, 255},
        {"no colour, no intensity: grey 200", "1 2 3\n4 5 6\n", {X, Y, Z}, 0, 200, 200},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        zelt::test::TempDir dir;
        writeFile(dir / "c.txt", c.rows);
        const auto r = convert(dir / "c.txt", withRoles(c.roles));
        ASSERT_TRUE(r.ok) << r.info;
        ASSERT_EQ(r.las.points.size(), 2u);
        EXPECT_EQ(r.las.software, "ZELTA-ASCII");
        EXPECT_EQ(r.las.points[0].intensity, c.intensity0 * 257);
        EXPECT_EQ(r.las.points[0].red, c.red0 * 257);
        EXPECT_EQ(r.las.points[1].red, c.red1 * 257);
    }
}

TEST(AsciiConvert, AutoScaleIsDecidedFromTheFirst4096Points)
{
    zelt::test::TempDir dir;
    std::string rows;
    // Values of 10 in the first 4096 points settle on the byte scale. The last row comes too late
    // to change it, so its 1000 is clamped to 255; had it counted, the word scale would have
    // turned 10 into 0.
    for (int i = 0; i < 4096; ++i) rows += "1 2 3 10 10 10\n";
    rows += "1 2 3 1000 1000 1000\n";
    writeFile(dir / "d.txt", rows);
    const auto r = convert(dir / "d.txt", withRoles({X, Y, Z, R, G, B}));
    ASSERT_TRUE(r.ok) << r.info;
    EXPECT_EQ(r.las.points.front().red, 10 * 257);
    EXPECT_EQ(r.las.points.back().red, 255 * 257);
}

TEST(AsciiConvert, ClassNamesAndUnreadableLines)
{
    zelt::test::TempDir dir;
    const fs::path src = dir / "site.csv";
    writeFile(src, "\n\nE;N;H;Class;Name\n"       // two blank lines, then the header (skip = 1 non-blank line)
                   "1,5;2,5;3,5;300;P1\n"
                   "2,5;3,5;4,5;-5;\n"           // empty name: no names line
                   "3,5;4,5;5,5;word;P 3\n"
                   "x;1;2;3;bad\n"               // X does not read
                   "4,5;5,5\n"                   // too few fields
                   "\n"
                   "5,5;6,5;7,5;2;P5\n");
    ascii::DecoderSettings s = withRoles({X, Y, Z, Class, Name});
    s.sep = ';';
    s.comma = true;
    s.skip = 1;
    const auto r = convert(src, s);
    ASSERT_TRUE(r.ok) << r.info;
    EXPECT_EQ(r.info, "3 point names kept; 2 line(s) could not be read and were skipped (the first at line 7)");
    ASSERT_EQ(r.las.points.size(), 4u);
    // Classes are clamped to a byte: 300 becomes 255 and -5 becomes 0. A word reads as 0 without
    // losing the point, unlike a coordinate that cannot be read.
    EXPECT_EQ(r.las.points[0].classification, 255);
    EXPECT_EQ(r.las.points[1].classification, 0);
    EXPECT_EQ(r.las.points[2].classification, 0);
    EXPECT_EQ(r.las.points[3].classification, 2);
    EXPECT_NEAR(r.las.x(3), 5.5, 1e-9);
    EXPECT_EQ(r.las.offset[0], 1);

    std::vector<ascii::PointName> names;
    ASSERT_TRUE(ascii::readPointNames(src, names));
    // A name carries its own coordinates because its index is not the point's: the second point
    // has no name, so names[1] belongs to the third, at x = 3.5.
    ASSERT_EQ(names.size(), 3u);
    EXPECT_EQ(names[1].name, "P 3");
    EXPECT_EQ(names[1].x, 3.5);
    const std::string text = zelt::test::readFile(ascii::namesPathInOctree(src));
    EXPECT_EQ(text.substr(0, text.find('\n')), "# ZELTA point names for site.csv  (x y z name)");
    EXPECT_NE(text.find("1.5000 2.5000 3.5000 P1\n"), std::string::npos);

    // Converting again without a Name column removes the names beside the source and in the octree folder.
    writeFile(ascii::namesSidecarPath(src), "# old\n1 2 3 old\n");
    const auto again = convert(src, withRoles({X, Y, Z}));
    ASSERT_FALSE(again.ok);  // ';' data under white-space settings decodes nothing
    s.roles = {X, Y, Z};
    ASSERT_TRUE(convert(src, s).ok);
    EXPECT_FALSE(fs::exists(ascii::namesPathInOctree(src)));
    EXPECT_FALSE(fs::exists(ascii::namesSidecarPath(src)));
}

TEST(AsciiConvert, SkipCountsNonBlankLinesAsTheSampleDoes)
{
    zelt::test::TempDir dir;
    const fs::path src = dir / "b.txt";
    writeFile(src, "\n\n\nX Y Z\n1 2 3\n4 5 6\n");
    ascii::TextSample sample;
    ASSERT_TRUE(ascii::readSample(src, sample, nullptr));
    ascii::DecoderSettings guessed;
    ascii::guessSettings(sample, guessed);
    // Three blank lines precede the header, yet the guess is 1. If the converter counted blank
    // lines too, the header would reach the decoder and be reported as unreadable, so the empty
    // info below shows that both count alike.
    ASSERT_EQ(guessed.skip, 1);
    const auto r = convert(src, guessed);
    ASSERT_TRUE(r.ok) << r.info;
    EXPECT_EQ(r.las.points.size(), 2u);
    EXPECT_EQ(r.info, "");
}

TEST(AsciiConvert, ReuseNeedsTheSameSettings)
{
    zelt::test::TempDir dir;
    const fs::path src = dir / "r.xyz";
    writeFile(src, "1 2 3 10 20 30\n");
    auto s = withRoles({X, Y, Z, R, G, B});
    const auto first = convert(src, s);
    ASSERT_TRUE(first.ok);
    // An unchanged write time after the second call shows that the existing file was reused and
    // not written again with equal content.
    const auto stamp = fs::last_write_time(first.path);
    EXPECT_TRUE(convert(src, s).ok);
    EXPECT_EQ(fs::last_write_time(first.path), stamp);
    s.color = ascii::Word;
    const auto other = convert(src, s);
    ASSERT_TRUE(other.ok);
    EXPECT_EQ(other.las.points[0].red, 0);  // 10 / 257 rounds to 0: converted again under the new scale
}

// site.txt and site.csv in one folder share the derived name site.ascii.las (stored projects find it by that
// name): the one converted first keeps it, and the other is refused with the reason, its points never the
// first one's and the first's files left as they are.
TEST(AsciiConvert, SameStemDifferentExtensionsShareTheirFilesButNeverReuseTheOther)
{
    zelt::test::TempDir dir;
    writeFile(dir / "site.txt", "1 1 1\n");
    writeFile(dir / "site.csv", "2 2 2\n3 3 3\n");
    const auto first = convert(dir / "site.txt", withRoles({X, Y, Z}));
    ASSERT_TRUE(first.ok) << first.info;
    EXPECT_EQ(first.path, dir / "site.ascii.octree" / "site.ascii.las");
    const auto stamp = fs::last_write_time(first.path);

    const auto other = convert(dir / "site.csv", withRoles({X, Y, Z}));
    EXPECT_FALSE(other.ok);
    EXPECT_EQ(other.info.rfind("site.csv was not opened: its converted file site.ascii.las belongs to another cloud of "
                               "that name, site.txt",
                               0),
              0u)
        << other.info;
    EXPECT_EQ(ascii::convertedFilesOwner(dir / "site.csv"), "site.txt");
    EXPECT_EQ(fs::last_write_time(first.path), stamp);
    EXPECT_EQ(readLasForTest(first.path).points.size(), 1u);

    // The refusal must not have cost the owner its file: the first source still opens, with its
    // single point.
    const auto again = convert(dir / "site.txt", withRoles({X, Y, Z}));
    ASSERT_TRUE(again.ok) << again.info;
    EXPECT_EQ(again.path, first.path);
    EXPECT_EQ(readLasForTest(again.path).points.size(), 1u);
}

TEST(AsciiConvert, FailuresLeaveEarlierFilesAndNoTemporaries)
{
    zelt::test::TempDir dir;
    const fs::path src = dir / "f.txt";
    writeFile(src, "1 2 3 A\n4 5 6 B\n");
    const auto good = convert(src, withRoles({X, Y, Z, Name}));
    ASSERT_TRUE(good.ok) << good.info;
    const std::string las = zelt::test::readFile(good.path);
    const std::string names = zelt::test::readFile(ascii::namesPathInOctree(src));
    // The list of files is taken after one good run, so a temporary left behind by a failed run
    // would show up as a difference.
    const auto before = filesIn(dir.path());

    struct Case {
        const char* name;
        std::string content;
        ascii::DecoderSettings settings;
        std::string error;
    };
    std::atomic<bool> cancelFlag{true};
    // The distance limit is that of a signed 32-bit LAS coordinate in steps of 1 mm: 2^31 * 0.001
    // m is about 2,147 km. In that case the first line decodes, so the failure comes after a valid
    // point. The settings case expects its three problems in one message.
    const Case cases[] = {
        {"nothing decodes", "a b c\n", withRoles({X, Y, Z, Name}),
         "no points decoded (check the separator and the X / Y / Z columns)"},
        {"a point 3,000 km away", "1 2 3 C\n1 3000000 3 D\n", withRoles({X, Y, Z, Name}),
         "the point at line 2 lies more than 2,147 km from the first point: its coordinates do not fit a LAS file"},
        {"incomplete settings", "1 2 3\n", withRoles({X, X}),
         "decoder settings incomplete: no Y column, no Z column, a coordinate is assigned twice"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        writeFile(src, c.content);
        // Dated 10 s after the LAS file so that the source is plainly newer, whatever the
        // resolution of the file clock, and the earlier result cannot pass as up to date.
        fs::last_write_time(src, fs::last_write_time(good.path) + std::chrono::seconds(10));
        const auto r = convert(src, c.settings);
        EXPECT_FALSE(r.ok);
        EXPECT_EQ(r.info, c.error);
        EXPECT_EQ(zelt::test::readFile(good.path), las);
        EXPECT_EQ(zelt::test::readFile(ascii::namesPathInOctree(src)), names);
        EXPECT_EQ(filesIn(dir.path()), before);
    }
    writeFile(src, "7 8 9 Z\n");
    fs::last_write_time(src, fs::last_write_time(good.path) + std::chrono::seconds(20));
    const auto cancelled = convert(src, withRoles({X, Y, Z, Name}), &cancelFlag);
    EXPECT_FALSE(cancelled.ok);
    EXPECT_EQ(cancelled.info, "cancelled");
    EXPECT_EQ(zelt::test::readFile(good.path), las);
    EXPECT_EQ(filesIn(dir.path()), before);
}

TEST(AsciiConvert, OverlongLinesAreUnreadableNotFatal)
{
    zelt::test::TempDir dir;
    const fs::path src = dir / "long.txt";
    // One line longer than the limit in the middle, and one at the end without a line end.
    writeFile(src, "1 2 3\n" + std::string(zelt::kMaxLineBytes + 100, '5') + "\n4 5 6\n" +
                       std::string(3 * zelt::kMaxLineBytes, '6'));
    const auto r = convert(src, withRoles({X, Y, Z}));
    ASSERT_TRUE(r.ok) << r.info;
    EXPECT_EQ(r.las.points.size(), 2u);
    // An overlong line counts once, whatever its length: the last one, three times the limit and
    // without a line end, adds one and not three.
    EXPECT_EQ(r.info, "2 line(s) could not be read and were skipped (the first at line 2)");
}

TEST(AsciiConvert, ManyLinesAcrossChunksKeepOrderAndLineNumbers)
{
    zelt::test::TempDir dir;
    const fs::path src = dir / "many.txt";
    std::string rows;
    const int n = 300000;
    // About 4.7 MB of rows whose x is the row index plus 0.25, so a point out of order shows in
    // its own value.
    for (int i = 0; i < n; ++i) rows += std::to_string(i) + ".25 " + std::to_string(i % 1000) + " 7\n";
    rows += "bad line here\n";
    writeFile(src, rows);
    const auto r = convert(src, withRoles({X, Y, Z}));
    ASSERT_TRUE(r.ok) << r.info;
    ASSERT_EQ(r.las.points.size(), std::size_t(n));
    for (int i = 0; i < n; i += 9973) EXPECT_NEAR(r.las.x(i), i + 0.25, 1e-9);
    EXPECT_EQ(r.info, "1 line(s) could not be read and were skipped (the first at line " + std::to_string(n + 1) + ")");

    // A point out of range far into the file is named by its line.
    rows.resize(rows.size() - 14);
    rows += "5 5000000 5\n1 1 1\n";
    writeFile(src, rows);
    const auto far = convert(src, withRoles({X, Y, Z}));
    EXPECT_FALSE(far.ok);
    EXPECT_EQ(far.info, "the point at line " + std::to_string(n + 1) +
                            " lies more than 2,147 km from the first point: its coordinates do not fit a LAS file");
}

TEST(AsciiNames, ParserRules)
{
    std::vector<ascii::PointName> names;
    // The comment and the two lines without a name are passed over. Blanks before a name are
    // dropped, blanks inside it are kept, and the CR of a CRLF line end does not become part of
    // it.
    ASSERT_TRUE(ascii::parsePointNames("# note\r\n12.5 7.25 3 Tree  42\r\n1 2\n1 2 3\n4 5 6   Gate\n", names));
    ASSERT_EQ(names.size(), 2u);
    EXPECT_EQ(names[0].x, 12.5);
    EXPECT_EQ(names[0].y, 7.25);
    EXPECT_EQ(names[0].name, "Tree  42");
    EXPECT_EQ(names[1].name, "Gate");
    EXPECT_FALSE(ascii::readNamesFile("/nonexistent/names.txt", names));
}

}  // namespace
