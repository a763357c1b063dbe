#pragma once
// The public header block of a LAS file (versions 1.0 to 1.4), parsed and checked for values no real file
// can have, so that nothing later sizes a read or a buffer from an impossible number.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace zelt {

struct LasHeader {
    std::uint8_t versionMajor = 0;
    std::uint8_t versionMinor = 0;
    std::uint16_t headerSize = 0;
    std::uint32_t pointDataOffset = 0;
    std::uint32_t vlrCount = 0;
    std::uint8_t pointFormat = 0;        // the format byte with its two compression bits cleared
    std::uint16_t recordLength = 0;
    std::uint64_t pointCount = 0;
    bool compressed = false;             // LAZ: the format byte carried a top bit
    std::uint16_t globalEncoding = 0;    // bit 4: the coordinate system is given as WKT (LAS 1.4)
    std::uint64_t evlrOffset = 0;        // LAS 1.4: the first extended record, after the points
    std::uint32_t evlrCount = 0;
    double scale[3] = {1.0, 1.0, 1.0};
    double offset[3] = {0.0, 0.0, 0.0};
    double min[3] = {0.0, 0.0, 0.0};
    double max[3] = {0.0, 0.0, 0.0};
};

// Bytes of the public header a reader looks at (the 64-bit count of LAS 1.4 ends at 255; 375 is its full size).
inline constexpr std::size_t kLasHeaderReadBytes = 375;
inline constexpr std::size_t kLasMinimumHeaderBytes = 227;

// Smallest record length of a point format (0 to 10); 0 for a format that does not exist.
std::uint16_t lasMinimumRecordLength(std::uint8_t format);
// Offset of the RGB triple in a record of the format, or -1 when the format has no colour.
int lasRgbOffset(std::uint8_t format);
// Offset of the classification byte: 15 for formats 0 to 5, 16 for 6 and up.
int lasClassOffset(std::uint8_t format);
// Formats whose records carry RGB: 2, 3, 5, 7, 8 and 10.
bool lasFormatHasColor(std::uint8_t format);

// Parses the first `size` bytes of a file into `out`. `name` names the file in the error sentence.
bool parseLasHeader(const std::uint8_t* bytes, std::size_t size, const std::string& name, LasHeader& out,
                    std::string& error);

// Refuses header values that cannot describe a file of `fileSize` bytes: an unknown point format, a record
// length below the format's minimum, a header size below 227, an offset to the points before the header's
// end or past the file's end, a zero or non-finite scale, a non-finite offset.
bool checkLasHeader(const LasHeader& header, std::uint64_t fileSize, const std::string& name, std::string& error);

// One variable-length record as found after the public header.
struct LasVlr {
    std::string userId;       // up to 16 characters, trailing zeros removed
    std::uint16_t recordId = 0;
    std::uint64_t payloadOffset = 0;
    std::uint16_t payloadLength = 0;
};

// Walks the VLR headers that lie in `bytes` (the file's bytes from offset 0 up to the point data). Stops at
// the first record that would reach past them.
std::vector<LasVlr> listLasVlrs(const std::uint8_t* bytes, std::size_t size, const LasHeader& header);

}  // namespace zelt
