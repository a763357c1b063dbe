/*
 * Checks how a file's bytes are cut into chunks, stored and read back. A file's name gives its
 * record width, and the width limits the chunk size and sets how bytes are regrouped into planes
 * before compression. encodeChunk returns the method it settled on; that method must be kept with
 * the chunk, because decodeChunk needs it together with the same width and the exact raw size. The
 * chunk table records these values per chunk, and a footer behind it gives the table's length and
 * the raw total. Inputs come from fixed patterns or the shared test data, and the tests share no
 * state.
 */
#include "cloud/pack/chunk_coding.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "cloud/pack/pack_test_data.h"

namespace {

using namespace zelt::pack;

TEST(ChunkCoding, ChunkSizeAndCodingByName)
{
    // A chunk is the largest whole number of records within 262144 bytes, so no record straddles
    // two chunks. For width 40 that is 6553 records, 262120 bytes. Width 0 must not divide by zero
    // and gets the full size.
    EXPECT_EQ(chunkSizeFor(0), 262144u);
    EXPECT_EQ(chunkSizeFor(1), 262144u);
    EXPECT_EQ(chunkSizeFor(16), 262144u);
    EXPECT_EQ(chunkSizeFor(40), 262144u - 24);
    EXPECT_EQ(chunkSizeFor(3), 262143u);
    EXPECT_EQ(chunkSizeFor(300000), 300000u);  // at least one record

    // The whole name has to match, case included: "Points.bin" and a name with a trailing space
    // stay unchunked, and unchunked files report width 1.
    struct Case {
        const char* name;
        std::uint8_t chunked;
        std::uint32_t width;
    } cases[] = {{"points.bin", 1, 16}, {"normals.bin", 1, 4}, {"grid.bin", 1, 4},   {"class.bin", 1, 1},
                 {"hierarchy.bin", 1, 40}, {"Points.bin", 0, 1}, {"grid.txt", 0, 1}, {"edits.bin", 0, 1},
                 {"metadata.json", 0, 1}, {"points.bin ", 0, 1}};
    for (const Case& c : cases) {
        FileCoding f = codingForFile(c.name);
        EXPECT_EQ(f.chunked, c.chunked) << c.name;
        EXPECT_EQ(f.recordWidth, c.width) << c.name;
    }
}

TEST(ChunkCoding, BytePlanesPutWholeRecordsInPlanesAndKeepTheTail)
{
    // Width 16 over 40 bytes: two records in 16 planes of 2 bytes, then the last 8 bytes unchanged.
    std::string src(40, '\0');
    for (int i = 0; i < 40; ++i) src[i] = char(i);
    std::string planes(40, '\0');
    splitPlanes(reinterpret_cast<const unsigned char*>(src.data()), 40, 16,
                reinterpret_cast<unsigned char*>(planes.data()));
    // With two records each plane is 2 bytes long: planes[1] is byte 0 of record 1 (source byte
    // 16), planes[2] starts plane 1, and planes[31] is the last byte of record 1.
    EXPECT_EQ(planes[0], 0);
    EXPECT_EQ(planes[1], 16);
    EXPECT_EQ(planes[2], 1);
    EXPECT_EQ(planes[31], 31);
    EXPECT_EQ(planes.substr(32), src.substr(32));
}

TEST(ChunkCoding, BytePlanesMatchTheirDefinitionForEveryWidthAndTail)
{
    // Plane p holds byte p of every whole record in record order; the tail after the last whole record stays.
    struct Case {
        // Lengths 0 and 15 hold no whole record of width 16, so all their bytes are tail; 16 * 37
        // + 5 gives 37 records and a tail of 5.
        std::size_t length;
        std::uint32_t width;
    } cases[] = {{0, 16}, {15, 16}, {16, 16}, {255, 16}, {256, 16}, {16 * 37 + 5, 16}, {262144, 16},
                 {4099, 4}, {1000, 40}, {17, 1}, {97, 3}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.length << " bytes of width " << c.width);
        std::vector<unsigned char> src(c.length), planes(c.length), back(c.length), want(c.length);
        // The i / 251 term keeps the pattern from repeating every 256 bytes, so a byte taken from
        // the wrong record or plane is likely to show.
        for (std::size_t i = 0; i < c.length; ++i) src[i] = static_cast<unsigned char>(i * 131 + i / 251);
        const std::size_t m = c.length / c.width;
        for (std::size_t j = 0; j < m; ++j)
            for (std::size_t p = 0; p < c.width; ++p) want[p * m + j] = src[j * c.width + p];
        for (std::size_t i = m * c.width; i < c.length; ++i) want[i] = src[i];
        splitPlanes(src.data(), c.length, c.width, planes.data());
        EXPECT_EQ(planes, want);
        joinPlanes(planes.data(), c.length, c.width, back.data());
        EXPECT_EQ(back, src);
    }
}

TEST(ChunkCoding, ChunksRoundTripOverOddTails)
{
    // 262120 is a full chunk at width 40, while 39 bytes at width 40 are less than one record and
    // must still survive the trip.
    struct Case {
        std::size_t length;
        std::uint32_t width;
        const char* kind;
    } cases[] = {{10, 16, "points.bin"},     {100, 16, "points.bin"}, {262144, 16, "points.bin"},
                 {262120, 40, "hierarchy.bin"}, {4099, 4, "normals.bin"}, {1, 1, "class.bin"},
                 {262144, 1, "class.bin"},   {5000, 16, "noise"},     {39, 40, "hierarchy.bin"}};
    // Reused for every decode on purpose: what a larger chunk leaves in it must not leak into a
    // smaller one.
    std::string scratch;
    for (const Case& c : cases) {
        const std::string raw = zelt::test::octreeLikeBytes(c.kind, c.length);
        std::string stored;
        const std::uint8_t method = encodeChunk(raw.data(), raw.size(), FileCoding{1, c.width}, 3, stored);
        if (method == kMethodRaw)
            EXPECT_EQ(stored, raw);
        else
            EXPECT_LT(stored.size(), raw.size());
        // The destination has its final size before decoding; the filler makes bytes the decoder
        // did not write stand out in the comparison.
        std::string back(raw.size(), '\x55');
        ASSERT_TRUE(decodeChunk(stored.data(), stored.size(), method, c.width, back.data(), back.size(), scratch))
            << c.length << " " << c.width;
        EXPECT_EQ(back, raw) << c.length << " " << c.width;
    }
}

TEST(ChunkCoding, MethodFollowsContent)
{
    const std::string zeros(262144, '\0');
    std::string out;
    EXPECT_EQ(encodeChunk(zeros.data(), zeros.size(), FileCoding{1, 16}, 3, out), kMethodZstdPlanes);
    EXPECT_LT(out.size(), 1000u);
    // Planes of one-byte records would leave the order unchanged, so width 1 is expected to use
    // plain zstd on the same zeros.
    EXPECT_EQ(encodeChunk(zeros.data(), zeros.size(), FileCoding{1, 1}, 3, out), kMethodZstd);
    const std::string noise = zelt::test::octreeLikeBytes("noise", 4096);
    EXPECT_EQ(encodeChunk(noise.data(), noise.size(), FileCoding{1, 16}, 3, out), kMethodRaw);
    EXPECT_EQ(out, noise);
    // Compression must make a chunk strictly smaller: a limit equal to the compressed size refuses.
    std::string z;
    ASSERT_TRUE(zstdCompress(zeros, 3, zeros.size(), z));
    EXPECT_FALSE(zstdCompress(zeros, 3, z.size(), out));
    EXPECT_EQ(encodeChunk(zeros.data(), 100, FileCoding{1, 1}, 3, out, 7), kMethodRaw);  // unknown forced method
}

TEST(ChunkCoding, DecodeRefusesWhatDoesNotFit)
{
    const std::string raw(1000, 'a');
    std::string stored, scratch, dst(1000, '\0');
    ASSERT_EQ(encodeChunk(raw.data(), raw.size(), FileCoding{1, 1}, 3, stored), kMethodZstd);
    // 3 is no known method, so even an intact frame is refused.
    EXPECT_FALSE(decodeChunk(stored.data(), stored.size(), 3, 1, dst.data(), 1000, scratch));
    // A raw chunk must have a stored size equal to its raw size; 999 bytes cannot fill 1000.
    EXPECT_FALSE(decodeChunk(raw.data(), 999, kMethodRaw, 1, dst.data(), 1000, scratch));
    // A frame that decodes to one byte fewer than the chunk's raw size.
    std::string shorter;
    ASSERT_TRUE(zstdCompress(raw.substr(1), 3, 999, shorter));
    EXPECT_FALSE(decodeChunk(shorter.data(), shorter.size(), kMethodZstd, 1, dst.data(), 1000, scratch));
    // A damaged frame fails its checksum or its structure.
    std::string bad = stored;
    bad[bad.size() - 2] ^= 0x40;
    EXPECT_FALSE(decodeChunk(bad.data(), bad.size(), kMethodZstd, 1, dst.data(), 1000, scratch));
    EXPECT_FALSE(decodeChunk(stored.data(), stored.size() - 1, kMethodZstd, 1, dst.data(), 1000, scratch));
}

TEST(ChunkCoding, TableAndFooter)
{
    ChunkTable t;
    t.recordWidth = 1;
    t.append(262144, 100, kMethodZstd);
    t.append(262144, 262144, kMethodRaw);
    t.append(7, 5, kMethodZstd);
    EXPECT_EQ(t.rawTotal, 262144u * 2 + 7);
    // Stored offsets are running sums of the stored sizes before them: 100 + 262144 = 262244.
    EXPECT_EQ(t.chunks[2].storedOffset, 262244u);
    const std::string bytes = encodeChunkTable(t);
    // The table takes 12 bytes for width, count and CRC plus 9 for each chunk, so 12 + 3 * 9 = 39;
    // the footer adds 16.
    ASSERT_EQ(bytes.size(), 39u + 16u);
    // The parser gets only a pointer, so the caller must make sure that 16 bytes can be read
    // there.
    auto footer = parseChunkFooter(bytes.data() + 39);
    ASSERT_TRUE(footer);
    EXPECT_EQ(footer->tableLength, 39u);
    EXPECT_EQ(footer->rawTotal, t.rawTotal);
    const std::string_view table(bytes.data(), 39);
    ChunkTable back;
    ASSERT_TRUE(decodeChunkTable(table, t.rawTotal, back));
    EXPECT_EQ(back.chunks.size(), 3u);
    EXPECT_EQ(back.chunks[2].rawOffset, 262144u * 2);
    // The raw total passed in must equal the sum of the chunks' raw sizes, so being off by one is
    // enough to refuse an intact table.
    EXPECT_FALSE(decodeChunkTable(table, t.rawTotal + 1, back));
    // One flipped bit in any byte of the table, its CRC included, must make decoding fail.
    for (std::size_t i = 0; i < table.size(); ++i) {
        std::string flipped(table);
        flipped[i] ^= 1;
        EXPECT_FALSE(decodeChunkTable(flipped, t.rawTotal, back)) << i;
    }
    std::string wrongMagic = bytes.substr(39);
    wrongMagic[0] = 'Y';
    EXPECT_FALSE(parseChunkFooter(wrongMagic.data()));

    // An empty file has no chunks: width, count 0 and CRC.
    ChunkTable empty;
    const std::string e = encodeChunkTable(empty);
    EXPECT_EQ(e.size(), 28u);
    // back has been through earlier decodes, so this also shows that decoding an empty table
    // leaves no old chunks behind.
    EXPECT_TRUE(decodeChunkTable(std::string_view(e.data(), 12), 0, back));
    EXPECT_TRUE(back.chunks.empty());
}

// Tables that pass their CRC but could not have been written: each is refused before it sizes anything.
TEST(ChunkCoding, ImpossibleTablesAreRefused)
{
    // append works out the offsets itself, so the two leading zeros of each entry below are not
    // used; only the sizes and the method reach the table.
    auto build = [](std::uint32_t width, std::vector<ChunkEntry> chunks) {
        ChunkTable t;
        t.recordWidth = width;
        for (auto& c : chunks) t.append(c.rawSize, c.storedSize, c.method);
        return t;
    };
    struct Case {
        const char* what;
        ChunkTable table;
    } cases[] = {
        {"width zero", build(0, {{0, 0, 10, 5, 1}})},
        {"chunk larger than a chunk", build(1, {{0, 0, 262145, 100, 1}})},
        {"4 GiB chunk", build(1, {{0, 0, 0xFFFFFFFFu, 100, 1}})},
        {"short chunk before the last", build(1, {{0, 0, 100, 50, 1}, {0, 0, 100, 50, 1}})},
        {"empty chunk", build(1, {{0, 0, 0, 0, 0}})},
        {"stored larger than raw", build(1, {{0, 0, 100, 101, 1}})},
        {"raw chunk of another size", build(1, {{0, 0, 100, 90, 0}})},
        {"unknown method", build(1, {{0, 0, 100, 90, 3}})},
    };
    for (const Case& c : cases) {
        const std::string bytes = encodeChunkTable(c.table);
        ChunkTable back;
        // The 16 footer bytes are cut off and the table's own raw total is passed, so neither a
        // wrong length nor a wrong total explains the refusal.
        EXPECT_FALSE(decodeChunkTable(std::string_view(bytes.data(), bytes.size() - 16), c.table.rawTotal, back))
            << c.what;
    }
}

TEST(ChunkCoding, FindTheChunkOfAnOffset)
{
    ChunkTable t;
    // An empty table also answers 0, which is not a valid index there; callers have to check for
    // chunks before using the result.
    EXPECT_EQ(t.find(0), 0u);
    EXPECT_EQ(t.find(12345), 0u);
    for (int i = 0; i < 3; ++i) t.append(100, 50, kMethodZstd);
    struct Case {
        std::uint64_t offset;
        std::size_t chunk;
    } cases[] = {{0, 0}, {99, 0}, {100, 1}, {199, 1}, {200, 2}, {299, 2}, {300, 2}, {~0ull, 2}};
    // A chunk's first offset belongs to it (100 is in chunk 1), and offsets at or past the end,
    // here 300 and up, give the last chunk instead of an error.
    for (const Case& c : cases) EXPECT_EQ(t.find(c.offset), c.chunk) << c.offset;
}

}  // namespace
