/*
 * Writes thumbnail entries for a small project file in a temporary settings directory, then
 * disturbs the project or the entry and reads back. An entry is tied to the project's time and
 * size, so a change to either makes the read fail, as does damage to the entry's own bytes. The
 * last test needs no files: it feeds image headers to the check that decides whether a thumbnail
 * may be decoded at all.
 */
#include "ui/thumbnail_cache.h"
#include "platform/paths.h"
#include "support/test_paths.h"

#include <gtest/gtest.h>

#include <fstream>

namespace zelt::ui {
namespace {
namespace fs = std::filesystem;

struct ThumbnailCache : ::testing::Test {
    // Declared before project, whose initialiser uses it.
    test::TempDir dir;
    std::string project = (dir / "Job.zelta").string();
    void SetUp() override
    {
        platform::overrideSettingsDir(dir.path());
        // The unnamed stream closes at the end of the statement, so the file has its final size
        // and time before a test takes its key.
        std::ofstream(project, std::ios::binary) << "project";
    }
    void TearDown() override { platform::overrideSettingsDir({}); }
};

TEST_F(ThumbnailCache, NameIsTheAsciiCaseFoldedPathHash)
{
    EXPECT_EQ(thumbnailPath("/P/Job.zelta"), thumbnailPath("/p/job.ZELTA"));
    // Bytes outside ASCII are hashed as they are: the two names differ in 0x89 against 0xa9 and
    // get separate entries.
    EXPECT_NE(thumbnailPath("/p/\xc3\x89t\xc3\xa9.zelta"), thumbnailPath("/p/\xc3\xa9t\xc3\xa9.zelta"));  // É vs é
    EXPECT_EQ(thumbnailPath("x").parent_path(), dir / "thumbcache");
    // Sixteen characters of hash and the six of ".thumb".
    EXPECT_EQ(thumbnailPath("x").filename().string().size(), 16u + 6u);
}

TEST_F(ThumbnailCache, RoundTripAndEmptyEntry)
{
    writeThumbnail(project, {1, 2, 3});
    std::vector<std::uint8_t> got;
    ASSERT_TRUE(readThumbnail(project, got));
    EXPECT_EQ(got, (std::vector<std::uint8_t>{1, 2, 3}));

    writeThumbnail(project, {});
    // An empty payload leaves just the 24 byte header. Such an entry is a hit with no bytes,
    // unlike a missing one, for which the read returns false.
    EXPECT_EQ(fs::file_size(thumbnailPath(project)), 24u);
    // Filled beforehand so that the check for empty proves the read cleared it.
    got = {9};
    EXPECT_TRUE(readThumbnail(project, got));
    EXPECT_TRUE(got.empty());
    // The temporary has a name of this process and is gone after the move.
    for (const auto& e : fs::directory_iterator(dir / "thumbcache"))
        EXPECT_EQ(e.path().extension(), ".thumb") << e.path();
}

TEST_F(ThumbnailCache, TouchedProjectMakesTheEntryStale)
{
    writeThumbnail(project, {1});
    // Moves the time and leaves the size alone, so the time by itself must be enough. Five seconds
    // is more than the coarse time steps of some file systems.
    fs::last_write_time(project, fs::last_write_time(project) + std::chrono::seconds(5));
    std::vector<std::uint8_t> got;
    EXPECT_FALSE(readThumbnail(project, got));
    removeThumbnail(project);
    EXPECT_FALSE(fs::exists(thumbnailPath(project)));
}

TEST_F(ThumbnailCache, AnEntryWrittenUnderTheKeyBeforeASaveIsStaleAfterIt)
{
    std::uint64_t time = 0, size = 0;
    thumbnailSourceKey(project, time, size);
    // The size goes from 7 to 19 bytes, so the key differs even if both saves fall within one
    // clock tick.
    std::ofstream(project, std::ios::binary) << "project saved again";  // a save between the read and the write
    writeThumbnail(project, {7}, time, size);
    std::vector<std::uint8_t> got;
    EXPECT_FALSE(readThumbnail(project, got));
    // Without an explicit key the write takes the project's present one, so this entry is valid
    // again.
    writeThumbnail(project, {8});
    ASSERT_TRUE(readThumbnail(project, got));
    EXPECT_EQ(got, std::vector<std::uint8_t>{8});
}

TEST_F(ThumbnailCache, DamagedEntriesReadAsMissing)
{
    writeThumbnail(project, {1, 2, 3, 4});
    std::string good;
    {
        std::ifstream in(thumbnailPath(project), std::ios::binary);
        good.assign((std::istreambuf_iterator<char>(in)), {});
    }
    ASSERT_EQ(good.size(), 28u);
    std::string overLimit = good;
    const std::uint32_t tooLong = kThumbnailMaxPayload + 1;
    // The payload length is the last header field, bytes 20 to 23, low byte first.
    for (int i = 0; i < 4; ++i) overLimit[20 + i] = char((tooLong >> (8 * i)) & 0xff);
    std::string badMagic = good;
    badMagic[0] = 'X';
    // A good entry is 24 + 4 bytes: 26 keeps half the payload and 10 ends inside the header.
    const std::vector<std::pair<const char*, std::string>> cases = {
        {"cut in the payload", good.substr(0, 26)},
        {"cut in the header", good.substr(0, 10)},
        {"length over the limit", overLimit},
        {"wrong magic", badMagic},
    };
    for (const auto& [what, bytes] : cases) {
        std::ofstream(thumbnailPath(project), std::ios::binary | std::ios::trunc) << bytes;
        std::vector<std::uint8_t> got{7};
        EXPECT_FALSE(readThumbnail(project, got)) << what;
        EXPECT_TRUE(got.empty()) << what;
    }
}

TEST_F(ThumbnailCache, MissingProjectKeyIsZero)
{
    // Start at 1 so that the zeros must have been written by the call.
    std::uint64_t time = 1, size = 1;
    thumbnailSourceKey((dir / "gone.zelta").string(), time, size);
    EXPECT_EQ(time, 0u);
    EXPECT_EQ(size, 0u);
}

// A PNG signature and IHDR chunk of the given size (enough for the header probe).
std::vector<std::uint8_t> pngHeader(std::uint32_t w, std::uint32_t h)
{
    std::vector<std::uint8_t> b = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n', 0, 0, 0, 13, 'I', 'H', 'D', 'R'};
    for (std::uint32_t v : {w, h})
        for (int s = 24; s >= 0; s -= 8) b.push_back(std::uint8_t(v >> s));
    for (std::uint8_t v : {8, 6, 0, 0, 0, 0, 0, 0, 0}) b.push_back(v);
    return b;
}

TEST(ThumbnailDecode, OnlySmallPngOrJpegIsDecoded)
{
    std::vector<std::uint8_t> huge = pngHeader(256, 256);
    // The header alone would pass, as the first case shows; one byte over the limit is what
    // refuses it.
    huge.resize(kThumbnailDecodeMaxBytes + 1);
    const std::vector<std::pair<const char*, std::vector<std::uint8_t>>> cases = {
        {"256 x 256 PNG", pngHeader(256, 256)},
        {"512 x 512 PNG", pngHeader(512, 512)},
        {"513 wide PNG", pngHeader(513, 10)},
        {"20000 high PNG", pngHeader(10, 20000)},
        {"GIF", {'G', 'I', 'F', '8', '9', 'a', 1, 0, 1, 0, 0, 0}},
        {"JPEG magic, no header", {0xff, 0xd8, 0xff, 0xe0, 0, 0, 0, 0}},
        {"over 2 MiB", huge},
        {"empty", {}},
    };
    // Matched to the cases by position, so a new case needs its entry here. A side of 512 is still
    // accepted, 513 is not.
    const bool expected[] = {true, true, false, false, false, false, false, false};
    for (std::size_t i = 0; i < cases.size(); ++i)
        EXPECT_EQ(thumbnailDecodable(cases[i].second), expected[i]) << cases[i].first;
}

}  // namespace
}  // namespace zelt::ui
