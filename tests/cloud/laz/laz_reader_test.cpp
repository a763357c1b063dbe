#include "cloud/laz/laz_reader.h"

#include <gtest/gtest.h>

#include <cstring>

#include "cloud/laz/laz_byte_source.h"
#include "cloud/laz/laz_open.h"
#include "laz_test_files.h"
#include "support/test_paths.h"

namespace zelt::laz {
namespace {

using test::fileBytes;
using test::sourceOf;

struct Decoded {
    bool opened = false;
    std::vector<std::uint8_t> records;
    std::uint64_t count = 0;
    std::string error;
};

// Reads everything in batches of `batch` records, as the LAS reader does.
Decoded decodeAll(const LazSource& s, std::shared_ptr<const ByteSource> bytes, unsigned threads,
                  std::uint64_t batch = 1000, std::uint64_t maxChunk = kMaxChunkRecordBytes)
{
    Decoded d;
    auto reader = openLaz(s, std::move(bytes), threads, d.error, maxChunk);
    if (!reader) return d;
    d.opened = true;
    std::vector<std::uint8_t> buf(batch * s.recordLength);
    for (;;) {
        const std::uint64_t n = reader->read(batch, buf.data(), d.error);
        d.records.insert(d.records.end(), buf.begin(), buf.begin() + std::ptrdiff_t(n * s.recordLength));
        d.count += n;
        if (n < batch) break;
    }
    return d;
}

Decoded decodeBytes(const std::string& name, const std::vector<std::uint8_t>& file, unsigned threads,
                    std::uint64_t batch = 1000, std::uint64_t maxChunk = kMaxChunkRecordBytes)
{
    return decodeAll(sourceOf(name, file), memoryBytes(file), threads, batch, maxChunk);
}

std::filesystem::path lasDir() { return zelt::test::fixturesDir() / "las"; }

// The records of `las` repeated `copies` times.
std::vector<std::uint8_t> repeated(const std::vector<std::uint8_t>& las, std::size_t copies)
{
    std::vector<std::uint8_t> out;
    for (std::size_t i = 0; i < copies; ++i) out.insert(out.end(), las.begin(), las.end());
    return out;
}

// Index of the first differing record, or -1.
long firstDifference(const std::vector<std::uint8_t>& a, const std::vector<std::uint8_t>& b, std::size_t length)
{
    const std::size_t n = std::min(a.size(), b.size()) / length;
    for (std::size_t i = 0; i < n; ++i)
        if (std::memcmp(a.data() + i * length, b.data() + i * length, length) != 0) return long(i);
    return a.size() == b.size() ? -1 : long(n);
}

TEST(LazReader, DecodesFixturesToTheRecordsOfTheirUncompressedTwins)
{
    ZELT_REQUIRE_FIXTURES();
    for (const char* name : {"simple", "1_4_w_evlr"}) {
        SCOPED_TRACE(name);
        const auto lazPath = lasDir() / (std::string(name) + ".laz");
        const auto las = test::lasRecords(fileBytes(lasDir() / (std::string(name) + ".las")));
        const LazSource s = sourceOf(lazPath, fileBytes(lazPath));
        // From the file itself, in odd batch sizes, on the caller's thread and on workers.
        for (unsigned threads : {1u, 4u}) {
            std::string error;
            auto reader = LazReader::open(s, error, threads);
            ASSERT_TRUE(reader) << error;
            EXPECT_EQ(reader->pointCount(), s.pointCount);
            std::vector<std::uint8_t> records(las.size() + 7 * s.recordLength);
            std::uint64_t got = 0, n;
            while ((n = reader->read(7, records.data() + got * s.recordLength, error)) > 0) got += n;
            EXPECT_EQ(error, "");
            ASSERT_EQ(got, s.pointCount);
            records.resize(las.size());
            EXPECT_EQ(firstDifference(records, las, s.recordLength), -1);
        }
    }
}

TEST(LazReader, PlaneGivesAllPointsInsideTheHeaderBounds)
{
    ZELT_REQUIRE_FIXTURES();
    const auto file = fileBytes(lasDir() / "plane.laz");
    const auto h = test::parseHeader(file);
    const Decoded d = decodeBytes("plane.laz", file, 0, 4096);
    EXPECT_EQ(d.error, "");
    ASSERT_EQ(d.count, 28185u);
    for (std::uint64_t i = 0; i < d.count; ++i) {
        for (int axis = 0; axis < 3; ++axis) {
            std::int32_t raw;
            std::memcpy(&raw, d.records.data() + i * h.recordLength + 4 * axis, 4);
            const double v = raw * h.scale[axis] + h.offset[axis];
            ASSERT_GE(v, h.min[axis] - h.scale[axis]) << "point " << i << " axis " << axis;
            ASSERT_LE(v, h.max[axis] + h.scale[axis]) << "point " << i << " axis " << axis;
        }
    }
    // GPS times of a scan only grow or repeat within a short window; decoding them wrongly scatters them.
    double previous = 0;
    std::uint64_t backwards = 0;
    for (std::uint64_t i = 0; i < d.count; ++i) {
        double t;
        std::memcpy(&t, d.records.data() + i * h.recordLength + 20, 8);
        if (i > 0 && t < previous) ++backwards;
        previous = t;
    }
    EXPECT_LT(backwards, d.count / 100);
}

// Many chunks, fixed and variable chunk tables, point-wise and layered, one thread and several.
TEST(LazReader, ReadsChunkTablesOfFixedAndVariableChunkSizes)
{
    ZELT_REQUIRE_FIXTURES();
    for (const char* name : {"simple", "1_4_w_evlr"}) {
        const auto laz = fileBytes(lasDir() / (std::string(name) + ".laz"));
        const auto las = test::lasRecords(fileBytes(lasDir() / (std::string(name) + ".las")));
        for (bool variable : {false, true}) {
            for (unsigned threads : {1u, 3u}) {
                SCOPED_TRACE(std::string(name) + (variable ? " variable" : " fixed") + " threads " +
                             std::to_string(threads));
                test::Repeated r;
                r.copies = 5;
                r.variable = variable;
                const auto built = test::repeatChunk(laz, r);
                const Decoded d = decodeBytes(name, built.bytes, threads, 333);
                EXPECT_EQ(d.error, "");
                EXPECT_EQ(d.count, 5 * built.chunkPoints);
                EXPECT_EQ(firstDifference(d.records, repeated(las, 5), las.size() / built.chunkPoints), -1);
            }
        }
    }
}

// Chunks too large to hold decoded are decoded straight into the caller's batches: the same records, and
// damage is still reported with the chunk (after the points handed out before it showed).
TEST(LazReader, ChunksAboveTheMemoryLimitAreStreamed)
{
    ZELT_REQUIRE_FIXTURES();
    for (const char* name : {"simple", "1_4_w_evlr"}) {
        SCOPED_TRACE(name);
        const auto laz = fileBytes(lasDir() / (std::string(name) + ".laz"));
        const auto las = test::lasRecords(fileBytes(lasDir() / (std::string(name) + ".las")));
        test::Repeated r;
        r.copies = 3;
        const auto built = test::repeatChunk(laz, r);
        const std::size_t length = las.size() / built.chunkPoints;
        const Decoded d = decodeBytes(name, built.bytes, 4, 97, 1);
        EXPECT_EQ(d.error, "");
        EXPECT_EQ(firstDifference(d.records, repeated(las, 3), length), -1);

        auto cut = built.bytes;
        cut.at(built.firstChunk + built.chunkBytes + built.chunkBytes / 2) ^= 0x5A;
        const Decoded damaged = decodeBytes(name, cut, 4, 97, 1);
        EXPECT_NE(damaged.error.find("chunk 2 of 3"), std::string::npos) << damaged.error;
        EXPECT_GE(damaged.count, built.chunkPoints);
        EXPECT_LE(damaged.count, 2 * built.chunkPoints);
    }
}

// A damaged chunk yields none of its points and a sentence naming the file and the chunk; the chunks
// before it are read in full.
TEST(LazReader, DamagedChunkIsNamedAndTheChunksBeforeItAreKept)
{
    ZELT_REQUIRE_FIXTURES();
    for (const char* name : {"simple", "1_4_w_evlr"}) {
        const auto laz = fileBytes(lasDir() / (std::string(name) + ".laz"));
        const auto las = test::lasRecords(fileBytes(lasDir() / (std::string(name) + ".las")));
        test::Repeated r;
        r.copies = 4;
        const auto built = test::repeatChunk(laz, r);
        const std::size_t length = las.size() / built.chunkPoints;
        // Bytes flipped in the middle of chunk 3, near its start and near its end.
        for (std::uint64_t at : {built.chunkBytes / 2, std::uint64_t(length + 40), built.chunkBytes - 24}) {
            for (unsigned threads : {1u, 4u}) {
                SCOPED_TRACE(std::string(name) + " flip at " + std::to_string(at));
                auto bytes = built.bytes;
                bytes.at(built.firstChunk + 2 * built.chunkBytes + at) ^= 0x5A;
                const Decoded d = decodeBytes(name, bytes, threads, 500);
                EXPECT_EQ(d.count, 2 * built.chunkPoints);
                EXPECT_NE(d.error.find("chunk 3 of 4"), std::string::npos) << d.error;
                EXPECT_NE(d.error.find(name), std::string::npos) << d.error;
                EXPECT_NE(d.error.find(std::to_string(2 * built.chunkPoints) + " of " +
                                       std::to_string(4 * built.chunkPoints) + " points were read"),
                          std::string::npos)
                    << d.error;
                EXPECT_EQ(firstDifference(d.records, repeated(las, 2), length), -1);
            }
        }
    }
}

// A cut-off file has lost its chunk table: the chunks are found by decoding them in order, and the points
// before the cut are kept.
TEST(LazReader, TruncatedFileIsReadUpToTheCut)
{
    ZELT_REQUIRE_FIXTURES();
    for (const char* name : {"simple", "1_4_w_evlr"}) {
        SCOPED_TRACE(name);
        const auto laz = fileBytes(lasDir() / (std::string(name) + ".laz"));
        const auto las = test::lasRecords(fileBytes(lasDir() / (std::string(name) + ".las")));
        test::Repeated r;
        r.copies = 4;
        auto built = test::repeatChunk(laz, r);
        const std::size_t length = las.size() / built.chunkPoints;
        built.bytes.resize(built.firstChunk + 2 * built.chunkBytes + built.chunkBytes / 2);
        Decoded d = decodeBytes(name, built.bytes, 4, 500);
        // The same through chunks decoded straight into the batches (as chunks above the memory limit are).
        const Decoded streamed = decodeBytes(name, built.bytes, 4, 500, 1);
        EXPECT_EQ(streamed.count, d.count);
        EXPECT_EQ(streamed.error, d.error);
        EXPECT_EQ(streamed.records, d.records);
        ASSERT_TRUE(d.opened) << d.error;
        EXPECT_GE(d.count, 2 * built.chunkPoints);
        EXPECT_LT(d.count, 3 * built.chunkPoints);
        EXPECT_NE(d.error.find("LAZ chunk 3 "), std::string::npos) << d.error;
        EXPECT_NE(d.error.find("truncated"), std::string::npos) << d.error;
        EXPECT_NE(d.error.find(" of " + std::to_string(4 * built.chunkPoints) + " points were read"),
                  std::string::npos)
            << d.error;
        auto expected = repeated(las, 3);
        expected.resize(d.records.size());
        EXPECT_EQ(firstDifference(d.records, expected, length), -1);
    }
}

// Chunk tables that disagree with the file: each ends reading at the chunk concerned, with the count.
TEST(LazReader, ChunkTableFaultsEndReadingWithTheirReason)
{
    ZELT_REQUIRE_FIXTURES();
    const auto laz = fileBytes(lasDir() / "simple.laz");
    const std::uint64_t n = 1065, b = test::repeatChunk(laz, {}).chunkBytes;
    struct Case {
        const char* what;
        test::Repeated r;
        std::uint64_t read;
        const char* says;
    };
    const Case cases[] = {
        {"chunk 3 runs past the table", {4, false, {b, b, 10 * b, b}, {}, 0}, 2 * n,
         "chunk 3 of 4 would end past the start of the chunk table"},
        {"header promises more", {2, false, {}, {}, 3 * n}, 2 * n, "accounts for only 2130 of the 3195 points"},
        {"chunk sizes off by one byte", {3, false, {b, b + 1, b - 1}, {}, 0}, n, "chunk 2 of 3"},
        {"variable table claims more points", {2, true, {}, {n, n + 5}, 2 * n + 5}, n, "chunk 2 of 2"},
        {"variable table claims fewer points", {2, true, {}, {n - 5, n}, 0}, 0, "chunk 1 of 2"},
        // A header promising fewer points than a variable table ends reading at its count; with fixed chunk
        // sizes the last chunk's true count is unknown, so its leftover data reads as damage.
        {"header promises fewer (variable)", {2, true, {}, {}, n + 400}, n + 400, nullptr},
        {"header promises fewer (fixed)", {2, false, {}, {}, n + 400}, n, "or holds more points than the header"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const auto built = test::repeatChunk(laz, c.r);
        const Decoded d = decodeBytes("simple.laz", built.bytes, 2);
        ASSERT_TRUE(d.opened) << d.error;
        EXPECT_EQ(d.count, c.read);
        if (c.says)
            EXPECT_NE(d.error.find(c.says), std::string::npos) << d.error;
        else
            EXPECT_EQ(d.error, "");
    }
}

// A writer that cannot go back stores the chunk table's position in the file's last 8 bytes instead.
TEST(LazReader, FindsTheChunkTableThroughTheEndOfTheFile)
{
    ZELT_REQUIRE_FIXTURES();
    const auto laz = fileBytes(lasDir() / "1_4_w_evlr.laz");
    const auto las = test::lasRecords(fileBytes(lasDir() / "1_4_w_evlr.las"));
    test::Repeated r;
    r.copies = 3;
    auto built = test::repeatChunk(laz, r);
    const std::uint64_t table = test::le(built.bytes, built.firstChunk - 8, 8);
    test::putLe(built.bytes, built.firstChunk - 8, ~std::uint64_t(0), 8);
    built.bytes.resize(built.bytes.size() + 8);
    test::putLe(built.bytes, built.bytes.size() - 8, table, 8);
    const Decoded d = decodeBytes("1_4_w_evlr.laz", built.bytes, 2);
    EXPECT_EQ(d.error, "");
    EXPECT_EQ(firstDifference(d.records, repeated(las, 3), las.size() / built.chunkPoints), -1);
}

// Faults of the description record are refused at open with a sentence.
TEST(LazReader, RefusesDescriptionsItCannotDecode)
{
    ZELT_REQUIRE_FIXTURES();
    const auto laz = fileBytes(lasDir() / "simple.laz");
    const std::size_t vlr = test::lazVlrPayload(laz);
    struct Case {
        const char* what;
        std::size_t at;  // offset in the payload
        std::uint16_t value;
        const char* says;
    };
    const Case cases[] = {
        {"unchunked layout", 0, 1, "unchunked"},
        {"unknown compressor", 0, 9, "unknown compressor (9)"},
        {"other coder", 2, 1, "unknown entropy coder"},
        {"wave packets", 34 + 6 * 2, 9, "wave packet"},
        {"old item version", 34 + 4, 1, "version 1"},
        {"item size", 34 + 6 + 2, 9, "impossible size"},
        {"record length", 32, 2, "records of 28 bytes"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto bytes = laz;
        test::putLe(bytes, vlr + c.at, c.value, 2);
        const Decoded d = decodeBytes("simple.laz", bytes, 1);
        EXPECT_FALSE(d.opened);
        EXPECT_NE(d.error.find("simple.laz"), std::string::npos) << d.error;
        EXPECT_NE(d.error.find(c.says), std::string::npos) << d.error;
    }
    LazSource s = sourceOf("simple.laz", laz);
    s.laszipVlr.resize(20);
    std::string error;
    EXPECT_FALSE(openLaz(s, memoryBytes(laz), 1, error));
    EXPECT_NE(error.find("too short"), std::string::npos) << error;
    s = sourceOf("simple.laz", laz);
    s.pointFormat = 7;
    EXPECT_FALSE(openLaz(s, memoryBytes(laz), 1, error));
    EXPECT_NE(error.find("do not fit point format 7"), std::string::npos) << error;
}

TEST(LazReader, MissingFileIsNamed)
{
    LazSource s;
    s.path = "/nonexistent/folder/cloud.laz";
    std::string error;
    EXPECT_FALSE(LazReader::open(s, error));
    EXPECT_NE(error.find("/nonexistent/folder/cloud.laz"), std::string::npos) << error;
}

}  // namespace
}  // namespace zelt::laz
