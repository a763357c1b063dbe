/*
 * Checks the text file that stores a cloud's crops: its exact header, the round trip of the
 * numbers, which lines a reader drops, and how the file is replaced on disk. Parsing has two
 * levels of failure: a missing or wrong format line rejects the whole text, while a bad crop line
 * is skipped and the rest is kept. On disk, the new text goes to a temporary file that is then
 * renamed over the old one, so a failed write leaves the earlier crops readable. Injected file
 * errors test this step by step.
 */
#include "render/crops_file.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <limits>
#include <sstream>

#include "platform/file_faults.h"

namespace zelt {
namespace {

namespace fs = std::filesystem;
using platform::FileFailureScope;
using platform::FileOp;

// Written out in full here, so that any change to the text the formatter writes makes a test fail.
// Other tests also use its length to cut the crop line off a whole text.
const std::string kHeader =
    "# ZELTA crops: the crops applied to this cloud, oldest first, one a line.\n"
    "# crop <1 hides inside, 0 outside> <view width> <view height> <16 numbers: the\n"
    "# cloud's file coordinates to the crop view's clip space, column by column>\n"
    "# <outline vertices> <x y of each, view pixels>\n"
    "zelta-crops 1\n";

// Numbers without a short decimal form, very large and very small, so that a writer printing too
// few digits fails the round trip. The outline has three vertices, the fewest the reader keeps,
// and the view size lies in the accepted range.
CropRecord awkwardRecord()
{
    CropRecord r;
    for (int i = 0; i < 16; ++i) r.fileToClip[i] = std::nextafter(1.0 / (i + 3), 2.0) * (i % 2 ? -1e7 : 1e-9);
    r.viewWidth = 1919.77f;
    r.viewHeight = 1.0f / 3.0f;
    r.hideInside = true;
    r.outline = {0.1f, 0.2f, std::nextafter(100.0f, 0.0f), -3.3e-5f, 1e5f / 7.0f, 12.5f};
    return r;
}

// A crop line of width w, with n vertices, after the header.
std::string cropText(const std::string& width, int vertices, const std::string& end = "\n")
{
    std::ostringstream s;
    s << kHeader << "crop 0 " << width << " 600";
    // Indices 0, 5, 10 and 15 are the diagonal, so this writes the identity matrix.
    for (int i = 0; i < 16; ++i) s << (i % 5 == 0 ? " 1" : " 0");
    s << ' ' << vertices;
    for (int i = 0; i < vertices; ++i) s << ' ' << i << ' ' << i * 2;
    s << end;
    return s.str();
}

TEST(CropsFile, HeaderIsTheFixed291Bytes)
{
    EXPECT_EQ(formatCropsFile({}), kHeader);
    EXPECT_EQ(kHeader.size(), 291u);
}

TEST(CropsFile, RecordsRoundTripBitExactly)
{
    CropRecord box;
    box.outline = {10, 10, 200, 10, 200, 150, 10, 150};
    box.viewWidth = 800;
    box.viewHeight = 600;
    const std::vector<CropRecord> written{awkwardRecord(), box};
    const std::string text = formatCropsFile(written);
    std::vector<CropRecord> read;
    ASSERT_TRUE(parseCrops(text, read));
    ASSERT_EQ(read, written);
    // Formatting the parsed records again must give the same text, so loading and saving does not
    // alter the file.
    EXPECT_EQ(formatCropsFile(read), text);
}

TEST(CropsFile, ReadingRules)
{
    struct Case {
        const char* what;
        std::string text;
        bool result;
        std::size_t crops;
    };
    const std::string good = cropText("800", 3);
    const std::string goodLine = good.substr(kHeader.size());
    auto crlf = good;
    // The insertion moves the line feed to at + 1, so the search goes on from at + 2; starting any
    // earlier would find the same line feed again and never end.
    for (std::size_t at = crlf.find('\n'); at != std::string::npos; at = crlf.find('\n', at + 2)) crlf.insert(at, "\r");
    const Case cases[] = {
        {"header only", kHeader, true, 0},
        {"empty text", "", false, 0},
        {"version 2", "# c\n\nzelta-crops 2\n" + goodLine, false, 0},
        {"wrong format word first", "crop-list 1\n" + goodLine, false, 0},
        {"three vertices", good, true, 1},
        {"two vertices", cropText("800", 2), true, 0},
        {"width 1,000,000", cropText("1000000", 3), true, 0},
        {"width just below", cropText("999999.9", 3), true, 1},
        {"width 0", cropText("0", 3), true, 0},
        {"width nan", cropText("nan", 3), true, 0},
        {"CR LF line ends", crlf, true, 1},
        {"trailing words ignored", cropText("800", 3, " 7 extra\n"), true, 1},
        {"last line without line end", cropText("800", 3, ""), true, 1},
        {"other first words and comments skipped", kHeader + "brush 1 2\n# crop x\n\n" + goodLine, true, 1},
        {"bad line dropped, good kept", kHeader + "crop 1 800 600 1 2\n" + goodLine, true, 1},
        {"infinite matrix number", kHeader + "crop 0 800 600 inf" + goodLine.substr(14), true, 0},
        {"missing vertex", good.substr(0, good.size() - 5) + "\n", true, 0},
    };
    for (const Case& c : cases) {
        // Starts with two records, so a parse that added to the list or left it alone on failure
        // would give the wrong count.
        std::vector<CropRecord> crops(2);
        EXPECT_EQ(parseCrops(c.text, crops), c.result) << c.what;
        EXPECT_EQ(crops.size(), c.crops) << c.what;
    }
}

TEST(CropsFile, TooManyVerticesIsSkipped)
{
    std::vector<CropRecord> crops;
    // 100,000 vertices is the last accepted count. One more drops that crop, yet the parse still
    // succeeds because the format line was good.
    ASSERT_TRUE(parseCrops(cropText("800", 100000), crops));
    EXPECT_EQ(crops.size(), 1u);
    ASSERT_TRUE(parseCrops(cropText("800", 100001), crops));
    EXPECT_TRUE(crops.empty());
}

class CropsFileOnDisk : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The test's name keeps the tests of this fixture in separate folders. The path can be the
        // same in a later run, so whatever an interrupted run left there is removed first.
        folder = fs::temp_directory_path() / ("zelt_crops_" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) + "_" + ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(folder);
        fs::create_directories(folder);
    }
    void TearDown() override { fs::remove_all(folder); }
    fs::path folder;
};

TEST_F(CropsFileOnDisk, WriteReadAndRemove)
{
    const std::vector<CropRecord> crops{awkwardRecord()};
    std::string error;
    ASSERT_TRUE(writeCropsFile(folder, crops, &error)) << error;
    EXPECT_FALSE(fs::exists(folder / "crops.txt.tmp"));
    std::vector<CropRecord> back;
    ASSERT_TRUE(readCropsFile(folder, back));
    EXPECT_EQ(back, crops);

    // An empty list is stored as no file at all rather than as a bare header, so reading
    // afterwards returns false.
    ASSERT_TRUE(writeCropsFile(folder, {}, &error));
    EXPECT_FALSE(fs::exists(folder / "crops.txt"));
    EXPECT_TRUE(writeCropsFile(folder, {}, &error)) << "removing a missing file succeeds";
    EXPECT_FALSE(readCropsFile(folder, back));
    // An empty folder path is refused by the reader, just as the writer refuses it in the next
    // test.
    EXPECT_FALSE(readCropsFile({}, back));
}

TEST_F(CropsFileOnDisk, FailuresNameTheirFileAndKeepTheOldOne)
{
    const std::vector<CropRecord> old{awkwardRecord()};
    ASSERT_TRUE(writeCropsFile(folder, old));
    CropRecord other = awkwardRecord();
    // Only this flag differs from the old record, enough for the comparison below to tell which of
    // the two is on disk.
    other.hideInside = false;
    struct Case {
        FileOp op;
        std::string error;
    };
    // Opening and writing concern the temporary file, so their messages name it; a failed rename
    // names the file that was to be replaced.
    const Case cases[] = {
        {FileOp::Open, "cannot write " + (folder / "crops.txt.tmp").string()},
        {FileOp::Write, "cannot write " + (folder / "crops.txt.tmp").string()},
        {FileOp::Rename, "cannot replace " + (folder / "crops.txt").string()},
    };
    for (const Case& c : cases) {
        FileFailureScope fault(c.op, 1, ENOSPC);
        std::string error;
        EXPECT_FALSE(writeCropsFile(folder, {other}, &error));
        EXPECT_EQ(error, c.error);
        std::vector<CropRecord> back;
        // The old file is read while the fault is still in scope, so the injected failure must
        // already be used up by the write.
        ASSERT_TRUE(readCropsFile(folder, back));
        EXPECT_EQ(back, old);
        // The temporary file must be gone after a failure too, including a failed rename, when it
        // had already been written completely.
        EXPECT_FALSE(fs::exists(folder / "crops.txt.tmp"));
    }
    std::string error;
    // The writer does not create a missing folder; it reports one fixed message instead of a path.
    EXPECT_FALSE(writeCropsFile(folder / "missing", old, &error));
    EXPECT_EQ(error, "no octree folder");
    EXPECT_FALSE(writeCropsFile({}, old, &error));
}

}  // namespace
}  // namespace zelt
