/*
 * Compares the output of the LAS writers with values at fixed byte offsets. i32At, f64At and u16At
 * pick fields out of a whole file held in a string; the header takes 227 bytes, so the first point
 * starts there. Other tests make the writers fail: on a missing folder, in the middle of writing,
 * and on counts or coordinates that do not fit 32 bits.
 */
#include "synth/synth_las.h"

#include "platform/file_faults.h"
#include "synth/las_check.h"

#include <cerrno>
#include <cstring>

namespace zelt {
namespace {

using test::fileBytes;

// Copies the bytes instead of casting the pointer, since fields such as the one at 107 are not
// aligned. The value takes the machine's byte order, which matches the file on little-endian
// machines. The caller must make sure that b reaches to at + 4.
std::int32_t i32At(const std::string& b, std::size_t at)
{
    std::int32_t v;
    std::memcpy(&v, b.data() + at, 4);
    return v;
}

double f64At(const std::string& b, std::size_t at)
{
    double v;
    std::memcpy(&v, b.data() + at, 8);
    return v;
}

std::uint16_t u16At(const std::string& b, std::size_t at)
{
    std::uint16_t v;
    std::memcpy(&v, b.data() + at, 2);
    return v;
}

TEST(SyntheticLas, EmptyListIsAHeaderOnlyFile)
{
    test::TempDir dir;
    const std::string path = (dir / "e.las").string();
    ASSERT_TRUE(writeScanLas(path, {}));
    const std::string b = fileBytes(path);
    ASSERT_EQ(b.size(), 227u);
    EXPECT_EQ(i32At(b, 107), 0);
    // These nine doubles are the three offsets and the bounds. Without points they must be 0, not
    // the start values of a search for minimum and maximum.
    for (std::size_t at = 155; at < 227; at += 8) EXPECT_EQ(f64At(b, at), 0.0) << at;
}

TEST(SyntheticLas, CoordinatesRoundHalfAwayFromZero)
{
    test::TempDir dir;
    const std::string path = (dir / "r.las").string();
    const std::vector<TestPoint> pts = {{0.0005, -0.0005, 0.0025, 1, 2, 3}};
    ASSERT_TRUE(writeSyntheticLas(path, pts));
    const std::string b = fileBytes(path);
    // In steps of 1 mm the inputs are 0.5, -0.5 and 2.5; rounding to even would give 0, 0 and 2
    // instead.
    EXPECT_EQ(i32At(b, 227), 1);
    EXPECT_EQ(i32At(b, 231), -1);
    EXPECT_EQ(i32At(b, 235), 3);
    // 9 is 1 + 8: return number 1 in the low three bits and one return in the next three.
    EXPECT_EQ(std::uint8_t(b[227 + 14]), 9);
    EXPECT_EQ(std::uint8_t(b[227 + 15]), 0);
    EXPECT_EQ(std::string(b.data() + 58, 12), "zelt-las-gen");
    EXPECT_EQ(std::string(b.data() + 70, 20), std::string(20, '\0'));
    EXPECT_EQ(std::string(b.data() + 26, 32), std::string(32, '\0'));  // no system identifier
    EXPECT_EQ(std::string(b.data() + 90, 4), std::string(4, '\0'));    // no creation date
}

TEST(SyntheticLas, ScanWriterOffsetsAtTheFloorOfTheMinimaAndWidensColour)
{
    test::TempDir dir;
    const std::string path = (dir / "s.las").string();
    std::vector<ScanPoint> pts = {{5.7, 10.25, -0.2, 1234, 255, 1, 0, 6}, {8, 12, 3, 0, 0, 0, 0, 2}};
    ASSERT_TRUE(writeScanLas(path, pts));
    const std::string b = fileBytes(path);
    EXPECT_EQ(f64At(b, 155), 5.0);
    EXPECT_EQ(f64At(b, 163), 10.0);
    // Floor, not truncation: -0.2 goes to -1, so no stored step is negative. For x, 5.7 less the
    // offset 5 is 700 steps of 1 mm.
    EXPECT_EQ(f64At(b, 171), -1.0);
    EXPECT_EQ(i32At(b, 227), 700);
    EXPECT_EQ(i32At(b, 111), 2);  // first-return count
    EXPECT_EQ(u16At(b, 227 + 12), 1234);
    // Colours are multiplied by 257, which takes 255 exactly to 65535.
    EXPECT_EQ(u16At(b, 227 + 20), 65535);
    EXPECT_EQ(u16At(b, 227 + 22), 257);
    EXPECT_EQ(u16At(b, 227 + 24), 0);
    EXPECT_EQ(f64At(b, 179), 8.0);  // max x
    EXPECT_EQ(f64At(b, 187), 5.7);  // min x, exact
    const auto read = test::expectReadersAgree(path);
    ASSERT_EQ(read.size(), 2u);
    EXPECT_NEAR(read[0].x, 5.7, 1e-9);
    EXPECT_EQ(read[0].cls, 6);
}

TEST(SyntheticLas, OpenFailureTextsNameThePath)
{
    test::TempDir dir;
    const std::string path = (dir / "missing" / "a.las").string();
    struct Case {
        std::function<bool(std::string*)> write;
        std::string prefix;
    };
    const std::vector<Case> cases = {
        {[&](std::string* e) { return writeSyntheticLas(path, {}, e); }, "cannot create file: "},
        {[&](std::string* e) { return writeLessonLas(path, {}, e); }, "cannot create "},
        {[&](std::string* e) { return writeDamLas(path, {}, e); }, "cannot create "},
        {[&](std::string* e) { return writeScanLas(path, {}, e); }, "cannot create "},
    };
    for (const Case& c : cases) {
        std::string error;
        EXPECT_FALSE(c.write(&error));
        EXPECT_EQ(error, c.prefix + path);
    }
}

TEST(SyntheticLas, FailedWriteKeepsTheOldFileAndLeavesNoPartOne)
{
    test::TempDir dir;
    const std::string path = (dir / "keep.las").string();
    // Enough points to need a second write, the one that fails, so that part of the new data is
    // already out by then.
    std::vector<Pt> pts(200000, Pt{1, 2, 3, 4, 5, 6, 2});
    ASSERT_TRUE(writeLessonLas(path, {Pt{}}));
    const std::string before = fileBytes(path);
    std::string error;
    {
        platform::FileFailureScope fault(platform::FileOp::Write, 2, ENOSPC);
        EXPECT_FALSE(writeLessonLas(path, pts, &error));
    }
    EXPECT_NE(error.find("cannot write " + path), std::string::npos) << error;
    EXPECT_NE(error.find("system error"), std::string::npos) << error;
    EXPECT_EQ(fileBytes(path), before);
    int files = 0;
    for (auto& e : std::filesystem::directory_iterator(dir.path())) files += e.is_regular_file();
    // Only the old file may remain; a temporary one left behind would make this 2.
    EXPECT_EQ(files, 1);
}

TEST(SyntheticLas, RefusesWhatLasCannotHold)
{
    EXPECT_EQ(lasCountProblem(4294967295ull), "");
    EXPECT_NE(lasCountProblem(4294967296ull), "");
    test::TempDir dir;
    std::string error;
    // 3e6 m is 3,000,000,000 steps of 1 mm, above the 32-bit limit of 2,147,483,647, and must be
    // refused rather than wrap round.
    EXPECT_FALSE(writeDamLas((dir / "far.las").string(), {DamPoint{3e6, 0, 0}}, &error));
    EXPECT_NE(error.find("2,147 km"), std::string::npos);
    EXPECT_FALSE(std::filesystem::exists(dir / "far.las"));
}

}  // namespace
}  // namespace zelt
