/*
 * Writes contour lines to text, reads them back and checks what survives the trip and which
 * sentence a bad text gets. The text is base64 around a zstd frame around a binary record that
 * begins with ZCL1, so the failure tests build a record or a frame by hand and wrap it in the same
 * layers. A refused text gives a null result and a sentence, which one helper returns for
 * comparison. A separate Python decoder also reads the text, which would show a mistake that our
 * writer and reader share.
 */
#include "analysis/contour_blob.h"

#include <gtest/gtest.h>
#include <zstd.h>

#include <cstring>

#include "core/base64.h"
#include "core/json_value.h"
#include "platform/child_process.h"
#include "support/test_paths.h"

namespace {

using zelt::ContourLines;

// The first line owns points 0 to 2 and the second points 3 to 6. One is major and open, the other
// minor and closed, so swapped flags or a wrong first index show up in the tests.
ContourLines twoLines()
{
    ContourLines set;
    set.origin = {1000.5, -2000.25, 35.125};
    set.lines.push_back({0, 3, 1.25f, 1, 0});
    set.lines.push_back({3, 4, 2.5f, 0, 1});
    const float xy[7][2] = {{0, 0}, {1.5f, 2}, {-3, 4.001f}, {10, 10}, {11, 10}, {11, 11}, {10, 11}};
    for (auto& p : xy) set.points.push_back({p[0], p[1]});
    return set;
}

// The buffer starts at zstd's worst-case size and is then cut to the bytes really written; without
// the second resize the base64 text would carry trailing zeros after the frame.
std::string encodeRecord(const std::vector<std::uint8_t>& record)
{
    std::vector<std::uint8_t> packed(ZSTD_compressBound(record.size()));
    packed.resize(ZSTD_compress(packed.data(), packed.size(), record.data(), record.size(), 3));
    return zelt::base64Encode(packed);
}

// The null check does not stop the test, so a text that is wrongly accepted fails here and its
// sentence is still returned to the caller.
std::string readError(const std::string& text)
{
    std::string error;
    EXPECT_EQ(zelt::readContourBlob(text, &error), nullptr);
    return error;
}

TEST(ContourBlob, LinesRoundTripWithTheirFirstIndicesFlagsAndLevels)
{
    const ContourLines set = twoLines();
    std::string error;
    auto back = zelt::readContourBlob(zelt::writeContourBlob(set), &error);
    ASSERT_TRUE(back) << error;
    EXPECT_EQ(back->origin, set.origin);
    ASSERT_EQ(back->lines.size(), 2u);
    EXPECT_EQ(back->lines[0].first, 0u);
    EXPECT_EQ(back->lines[1].first, 3u);
    EXPECT_EQ(back->lines[1].count, 4u);
    EXPECT_EQ(back->lines[0].major, 1);
    EXPECT_EQ(back->lines[0].closed, 0);
    EXPECT_EQ(back->lines[1].major, 0);
    EXPECT_EQ(back->lines[1].closed, 1);
    EXPECT_EQ(back->lines[1].elevation, 2.5f);
    ASSERT_EQ(back->points.size(), set.points.size());
    for (std::size_t i = 0; i < set.points.size(); ++i) {
        // Rounding to a millimetre moves a coordinate by up to 0.0005; the rest of the tolerance
        // leaves room for float error.
        EXPECT_NEAR(back->points[i].x, set.points[i].x, 0.0006) << i;
        EXPECT_NEAR(back->points[i].y, set.points[i].y, 0.0006) << i;
    }
}

TEST(ContourBlob, CoordinatesKeepTheNearestMillimetreAndLevelsKeepTheirFloat)
{
    ContourLines set;
    set.lines.push_back({0, 1, 0.1234567f, 0, 0});
    set.points.push_back({12.3454f, -7.0006f});
    auto back = zelt::readContourBlob(zelt::writeContourBlob(set), nullptr);
    ASSERT_TRUE(back);
    // Rounding goes to the nearest millimetre on both sides of zero: 12345.4 becomes 12345 and
    // -7000.6 becomes -7001, where cutting off the fraction would give -7000.
    EXPECT_EQ(back->points[0].x, float(12345 / 1000.0));
    EXPECT_EQ(back->points[0].y, float(-7001 / 1000.0));
    EXPECT_EQ(back->lines[0].elevation, 0.1234567f);
}

TEST(ContourBlob, AnEmptySetIsTheHeaderAlone)
{
    ContourLines set;
    auto back = zelt::readContourBlob(zelt::writeContourBlob(set), nullptr);
    ASSERT_TRUE(back);
    EXPECT_TRUE(back->lines.empty());
    EXPECT_TRUE(back->points.empty());
}

TEST(ContourBlob, LineBreaksAndBlanksAreSkippedButOtherCharactersAreDamage)
{
    const std::string text = zelt::writeContourBlob(twoLines());
    std::string wrapped;
    for (std::size_t i = 0; i < text.size(); ++i) {
        // The test on i keeps the text from starting with a line break; after that one follows
        // every 76 characters.
        if (i && i % 76 == 0) wrapped += "\r\n";
        wrapped += text[i];
    }
    EXPECT_TRUE(zelt::readContourBlob(wrapped, nullptr));
    EXPECT_EQ(readError(text.substr(0, 8) + "\t" + text.substr(8)), "the contours' text is damaged");
}

TEST(ContourBlob, DamagedCutAndNewerRecordsAreRefusedWithTheirSentences)
{
    // The order of the reader's checks shows in these sentences. A right mark with nothing behind
    // it is cut short, while a wrong or incomplete mark is reported as a newer format even though
    // those records are too short as well.
    EXPECT_EQ(readError(encodeRecord({'Z', 'C', 'L', '1'})), "the contours' data is cut short");
    EXPECT_EQ(readError(encodeRecord({'Z', 'C', 'L', '2', 0, 0, 0, 0})), "the contours are in a newer format");
    EXPECT_EQ(readError(encodeRecord({'Z', 'C'})), "the contours are in a newer format");
    EXPECT_EQ(readError("QUJDRA=="), "the contours' data is damaged");  // not a zstd frame

    // A header that claims more lines than the record could hold fails before any line is read.
    std::vector<std::uint8_t> header(32, 0);
    std::memcpy(header.data(), "ZCL1", 4);
    const std::uint32_t many = 1000;
    std::memcpy(header.data() + 4, &many, 4);
    EXPECT_EQ(readError(encodeRecord(header)), "the contours' data is damaged");

    // The table fits but the points do not.
    const std::string good = zelt::writeContourBlob(twoLines());
    // Our own text is unpacked, shortened by 8 bytes and packed again, so the base64 and zstd
    // layers stay whole and only the record inside is short.
    std::vector<std::uint8_t> packed = zelt::base64Decode(good);
    std::vector<std::uint8_t> record(ZSTD_getFrameContentSize(packed.data(), packed.size()));
    ZSTD_decompress(record.data(), record.size(), packed.data(), packed.size());
    record.resize(record.size() - 8);
    EXPECT_EQ(readError(encodeRecord(record)), "the contours' data is cut short");
}

TEST(ContourBlob, AnIndependentDecoderReadsWhatWeWrite)
{
    if (zelt::platform::findExecutable("zstd").empty()) GTEST_SKIP() << "the zstd program is not installed";
    const ContourLines set = twoLines();
    zelt::platform::ChildRun run;
    run.argv = {"/usr/bin/python3", (zelt::test::sourceDir() / "tests/analysis/data/outside/contour_blob_decode.py").string()};
    run.input = zelt::writeContourBlob(set);
    run.timeoutMs = 60000;
    zelt::platform::ChildResult result;
    std::string error;
    ASSERT_TRUE(zelt::platform::runProcess(run, result, error)) << error;
    ASSERT_TRUE(result.succeeded()) << result.errors;
    JsonValue read;
    ASSERT_TRUE(JsonValue::parse(result.output, read)) << result.output;
    for (int a = 0; a < 3; ++a) EXPECT_EQ(read.get("origin").at(a).number(0), set.origin[std::size_t(a)]);
    ASSERT_EQ(read.get("lines").size(), 2u);
    EXPECT_EQ(read.get("lines").at(0).at(0).number(0), 3);
    EXPECT_EQ(read.get("lines").at(0).at(1).number(0), 1.25);
    // The third entry holds the flags as bits, 1 for major and 2 for closed, so the second line
    // reads 2 and not 1.
    EXPECT_EQ(read.get("lines").at(0).at(2).number(0), 1) << "major";
    EXPECT_EQ(read.get("lines").at(1).at(2).number(0), 2) << "closed";
    ASSERT_EQ(read.get("points").size(), set.points.size());
    for (std::size_t i = 0; i < set.points.size(); ++i) {
        EXPECT_NEAR(read.get("points").at(std::uint64_t(i)).at(0).number(1e9), set.points[i].x, 0.0005) << i;
        EXPECT_NEAR(read.get("points").at(std::uint64_t(i)).at(1).number(1e9), set.points[i].y, 0.0005) << i;
    }
}

TEST(ContourBlob, ADeclaredSizeTheDataDoesNotHoldIsDamageWithoutReservingIt)
{
    // A frame by hand: its header declares 4 GiB (the largest allowed), its one raw block holds a 32-byte header.
    std::vector<std::uint8_t> frame = {0x28, 0xB5, 0x2F, 0xFD, 0xC0, 0x00};  // magic; 8-byte size; window 1 KiB
    const std::uint64_t declared = 4294967296ull;
    // The size goes lowest byte first: 2^32 is four zero bytes, a 1 and three more zeros.
    for (int i = 0; i < 8; ++i) frame.push_back(std::uint8_t(declared >> (8 * i)));
    // Bit 0 marks the last block, bits 1 and 2 the type (0 is raw) and the size starts at bit 3: 1
    // + 32 * 8 = 257, stored as the bytes 1, 1, 0.
    const std::uint32_t block = 1u | (32u << 3);  // last block, raw, 32 bytes
    for (int i = 0; i < 3; ++i) frame.push_back(std::uint8_t(block >> (8 * i)));
    std::vector<std::uint8_t> record(32, 0);
    std::memcpy(record.data(), "ZCL1", 4);
    frame.insert(frame.end(), record.begin(), record.end());
    // Asking zstd first proves that the handmade header parses, so the refusal below is about the
    // size and not about a malformed frame.
    ASSERT_EQ(ZSTD_getFrameContentSize(frame.data(), frame.size()), declared);
    EXPECT_EQ(readError(zelt::base64Encode(frame)), "the contours' data is damaged");

    // The same record declared at its own size reads.
    std::vector<std::uint8_t> honest = {0x28, 0xB5, 0x2F, 0xFD, 0xC0, 0x00};
    // Only the size field differs from the frame above, which pins the refusal on the declared
    // size.
    for (int i = 0; i < 8; ++i) honest.push_back(std::uint8_t(32ull >> (8 * i)));
    for (int i = 0; i < 3; ++i) honest.push_back(std::uint8_t(block >> (8 * i)));
    honest.insert(honest.end(), record.begin(), record.end());
    std::string error;
    const auto set = zelt::readContourBlob(zelt::base64Encode(honest), &error);
    ASSERT_TRUE(set) << error;
    EXPECT_TRUE(set->lines.empty());
}

TEST(ContourBlob, ALineRunningPastThePointListKeepsOnlyItsPoints)
{
    ContourLines set = twoLines();
    // The line starts at point 3 of 7, so of the 40 claimed points 7 - 3 = 4 remain after the
    // round trip.
    set.lines[1].count = 40;  // only 4 points exist
    auto back = zelt::readContourBlob(zelt::writeContourBlob(set), nullptr);
    ASSERT_TRUE(back);
    EXPECT_EQ(back->lines[1].count, 4u);
    EXPECT_EQ(back->points.size(), 7u);
}

}  // namespace
