#pragma once
// Where the chunks of a LAZ file lie and how many points each holds, from the chunk table after the point
// data (its position is stored in the 8 bytes that open the point data, or, when a writer could not go
// back, in the last 8 bytes of the file).
#include <cstdint>
#include <string>
#include <vector>

#include "cloud/laz/laz_byte_source.h"
#include "cloud/laz/laz_vlr.h"

namespace zelt::laz {

struct ChunkInfo {
    std::uint64_t offset = 0;      // in the file
    std::uint64_t bytes = 0;
    std::uint64_t points = 0;
    std::uint64_t firstPoint = 0;  // index of its first point in the file
    std::uint32_t index = 0;       // in the chunk table
    bool whole = true;             // false: the header's count ends the points inside this chunk
};

struct ChunkPlan {
    std::vector<ChunkInfo> chunks;      // the chunks that can be read, in file order
    std::uint64_t tableChunks = 0;      // chunks the table lists
    std::uint64_t points = 0;           // points in `chunks`
    // Why `chunks` hold fewer points than the header promises (a clause), or "" when they hold them all.
    std::string shortfall;
    // No usable table: the chunks are found by decoding them in order (`shortfall` says why).
    bool sequential = false;
};

// Reads and checks the chunk table. False with a clause in `why` when no chunk can be located.
bool readChunkTable(const ByteSource& file, std::uint64_t pointDataOffset, const LazDescription& description,
                    std::uint64_t pointCount, ChunkPlan& plan, std::string& why);

// Decodes the entries of a chunk table (after its 8-byte head) into point counts (variable chunk sizes
// only) and byte counts; false when the bytes end first.
bool decodeChunkEntries(const std::uint8_t* data, std::size_t size, std::uint32_t count, bool variable,
                        std::vector<std::uint64_t>& points, std::vector<std::uint64_t>& bytes);

}  // namespace zelt::laz
