/*
 * Finds the chunks of a file and turns them into a plan of byte ranges and point counts.
 * readChunkTable locates the table, checks its head, has decodeChunkEntries unpack the entries,
 * then walks them while adding up offsets and points. It returns false when the table cannot be
 * used at all. When only a later entry is bad, or the entries hold too few points, it returns true
 * with the chunks before that and a reason in plan.shortfall.
 */
#include "cloud/laz/laz_chunk_table.h"

#include <algorithm>

#include "cloud/laz/laz_arith_decoder.h"
#include "cloud/laz/laz_bytes.h"
#include "cloud/laz/laz_integer_decoder.h"

namespace zelt::laz {

// Each value is predicted by the one before it of the same kind, starting from 0, so byte sizes
// 1000 and 1010 are coded as 1000 and +10. Point counts use context 0 and byte sizes context 1 of
// the same decoder. On false the vectors already hold the entry that ran past the end and must not
// be used.
bool decodeChunkEntries(const std::uint8_t* data, std::size_t size, std::uint32_t count, bool variable,
                        std::vector<std::uint64_t>& points, std::vector<std::uint64_t>& bytes)
{
    points.clear();
    bytes.clear();
    ArithDecoder dec;
    dec.init(data, size);
    IntegerDecoder ic(32, 2);
    std::uint32_t lastPoints = 0, lastBytes = 0;
    for (std::uint32_t i = 0; i < count; ++i) {
        if (variable) {
            lastPoints = ic.decode(dec, lastPoints, 0);
            points.push_back(lastPoints);
        }
        lastBytes = ic.decode(dec, lastBytes, 1);
        bytes.push_back(lastBytes);
        if (dec.overrun() > 0) return false;
    }
    return true;
}

bool readChunkTable(const ByteSource& file, std::uint64_t pointDataOffset, const LazDescription& description,
                    std::uint64_t pointCount, ChunkPlan& plan, std::string& why)
{
    plan = ChunkPlan{};
    const std::uint64_t size = file.size();
    std::uint8_t head[8];
    if (!file.readAt(pointDataOffset, head, 8)) {
        why = "its point data is missing (the file ends at byte " + std::to_string(size) + ")";
        return false;
    }
    std::uint64_t table = get64(head);
    // All bits set means that the position is in the last 8 bytes of the file instead.
    if (table == ~std::uint64_t(0)) {
        if (size < 8 || !file.readAt(size - 8, head, 8)) {
            why = "its chunk table position is missing";
            return false;
        }
        table = get64(head);
    }
    const std::uint64_t firstChunk = pointDataOffset + 8;
    // The order of the tests matters: size - table is only formed once table is known not to
    // exceed size, so it cannot wrap. The last 8 bytes are the table's own head.
    if (table < firstChunk || table > size || size - table < 8) {
        why = "its chunk table would lie at byte " + std::to_string(table) + ", outside the point data of the " +
              std::to_string(size) + "-byte file (the file may be truncated)";
        return false;
    }
    std::uint8_t tableHead[8];
    file.readAt(table, tableHead, 8);
    const std::uint32_t version = get32(tableHead);
    const std::uint32_t count = get32(tableHead + 4);
    if (version != 0) {
        why = "its chunk table has an unknown version (" + std::to_string(version) + ")";
        return false;
    }
    // Every chunk holds at least its raw first record.
    const std::uint64_t room = table - firstChunk;
    // With 1000 bytes of room and 34-byte records, at most 29 chunks fit. This also bounds the
    // memory that a false count could claim below.
    if (count > room / std::max<std::uint32_t>(1, description.recordLength())) {
        why = "its chunk table lists " + std::to_string(count) + " chunks, more than " +
              std::to_string(room) + " bytes of point data can hold";
        return false;
    }
    const bool variable = description.chunkSize == kVariableChunkSize;
    // Each entry takes at most a few bytes; read no more than the entries can need.
    const std::uint64_t want = std::min<std::uint64_t>(size - table - 8, std::uint64_t(count) * 12 + 16);
    std::vector<std::uint8_t> entries(want);
    file.readAt(table + 8, entries.data(), entries.size());
    std::vector<std::uint64_t> points, bytes;
    if (!decodeChunkEntries(entries.data(), entries.size(), count, variable, points, bytes)) {
        why = "its chunk table is cut short (the file may be truncated)";
        return false;
    }
    plan.tableChunks = count;
    std::uint64_t offset = firstChunk, first = 0;
    for (std::uint32_t i = 0; i < count && first < pointCount; ++i) {
        std::uint64_t n = variable ? points[i] : description.chunkSize;
        // The last chunk read is cut to the header's count: 120000 points in chunks of 50000 give
        // 50000, 50000 and 20000.
        n = std::min(n, pointCount - first);
        // Every size added to offset has passed this test, so offset stays at or below table and
        // the subtraction cannot wrap.
        if (bytes[i] > table - offset) {
            plan.shortfall = "chunk " + std::to_string(i + 1) + " of " + std::to_string(count) +
                             " would end past the start of the chunk table at byte " + std::to_string(table) +
                             " (the file may be damaged)";
            break;
        }
        // Coded records are never much larger than raw ones; a larger claim is damage, not data to load.
        if (n > 0 && bytes[i] > 2 * n * description.recordLength() + 4096) {
            plan.shortfall = "chunk " + std::to_string(i + 1) + " of " + std::to_string(count) + " claims " +
                             std::to_string(bytes[i]) + " bytes for " + std::to_string(n) +
                             " points (the chunk table is damaged)";
            break;
        }
        // Where the header promises fewer points than the chunk holds, its data goes on past the last point
        // read and the chunk cannot be checked for ending with it.
        const bool whole = variable ? n == points[i] : (n == description.chunkSize || i + 1 == count);
        if (n > 0) plan.chunks.push_back(ChunkInfo{offset, bytes[i], n, first, i, whole});
        offset += bytes[i];
        first += n;
    }
    plan.points = first;
    // A reason found in the loop is kept, as it is more exact than this one.
    if (first < pointCount && plan.shortfall.empty())
        plan.shortfall = "its chunk table accounts for only " + std::to_string(first) + " of the " +
                         std::to_string(pointCount) + " points the header promises";
    return true;
}

}  // namespace zelt::laz
