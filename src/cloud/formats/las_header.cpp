/*
 * Turns the first bytes of a LAS file into a LasHeader and judges whether its numbers can be used.
 * parseLasHeader tests the length and signature and copies the fields; checkLasHeader then holds
 * them against each other and the file size, so it belongs before any division or buffer that
 * depends on them. listLasVlrs starts at the parsed header size and stops at the parsed record
 * count.
 */
#include "cloud/formats/las_header.h"

#include <cmath>
#include <cstring>

namespace zelt {
namespace {

// Fields lie at unaligned offsets, such as the 16-bit record length at byte 105, so they are
// copied out instead of read through a cast pointer.
template <class T>
T readLe(const std::uint8_t* p)
{
    T v;
    std::memcpy(&v, p, sizeof v);  // the program runs on little-endian machines only, like the files
    return v;
}

std::string numberText(std::uint64_t v) { return std::to_string(v); }

}  // namespace

std::uint16_t lasMinimumRecordLength(std::uint8_t format)
{
    static constexpr std::uint16_t kLengths[11] = {20, 28, 26, 34, 57, 63, 30, 36, 38, 59, 67};
    return format <= 10 ? kLengths[format] : 0;
}

int lasRgbOffset(std::uint8_t format)
{
    // The triple follows the fixed fields: 20 bytes in format 2, 8 more of GPS time in 3 and 5, a
    // 30-byte core in the rest.
    switch (format) {
    case 2: return 20;
    case 3:
    case 5: return 28;
    case 7:
    case 8:
    case 10: return 30;
    default: return -1;
    }
}

int lasClassOffset(std::uint8_t format) { return format <= 5 ? 15 : 16; }

bool lasFormatHasColor(std::uint8_t format) { return lasRgbOffset(format) >= 0; }

bool parseLasHeader(const std::uint8_t* b, std::size_t size, const std::string& name, LasHeader& h,
                    std::string& error)
{
    h = LasHeader{};
    // Covers the fixed reads below: the last, the z minimum, spans bytes 219 to 226.
    if (size < kLasMinimumHeaderBytes) {
        error = "file too small to be a LAS public header: " + name;
        return false;
    }
    if (std::memcmp(b, "LASF", 4) != 0) {
        error = "not a LAS file (missing LASF signature): " + name;
        return false;
    }
    h.globalEncoding = readLe<std::uint16_t>(b + 6);
    h.versionMajor = b[24];
    h.versionMinor = b[25];
    h.headerSize = readLe<std::uint16_t>(b + 94);
    h.pointDataOffset = readLe<std::uint32_t>(b + 96);
    h.vlrCount = readLe<std::uint32_t>(b + 100);
    const std::uint8_t formatByte = b[104];
    // The two top bits mark compression: byte 131 is 128 + 3, a compressed file of format 3.
    h.compressed = formatByte > 63;
    h.pointFormat = formatByte & 0x3F;
    h.recordLength = readLe<std::uint16_t>(b + 105);
    h.pointCount = readLe<std::uint32_t>(b + 107);
    for (int a = 0; a < 3; ++a) {
        h.scale[a] = readLe<double>(b + 131 + 8 * a);
        h.offset[a] = readLe<double>(b + 155 + 8 * a);
        h.max[a] = readLe<double>(b + 179 + 16 * a);
        h.min[a] = readLe<double>(b + 187 + 16 * a);
    }
    // In a shorter header these bytes would belong to whatever follows it. A zero 64-bit count
    // leaves the 32-bit one in force.
    if (h.versionMajor == 1 && h.versionMinor > 3 && h.headerSize > 374 && size >= 255) {
        const std::uint64_t count64 = readLe<std::uint64_t>(b + 247);
        if (count64 != 0) h.pointCount = count64;
        h.evlrOffset = readLe<std::uint64_t>(b + 235);
        h.evlrCount = readLe<std::uint32_t>(b + 243);
    }
    return true;
}

bool checkLasHeader(const LasHeader& h, std::uint64_t fileSize, const std::string& name, std::string& error)
{
    const std::string where = "cannot read " + name + ": ";
    // Tested first, since an unknown format has a minimum of 0 and any record length would pass.
    // Afterwards the length is at least 20, so readers can divide by it.
    if (h.pointFormat > 10) {
        error = where + "point format " + numberText(h.pointFormat) + " is not a LAS point format (0 to 10).";
        return false;
    }
    const std::uint16_t minimum = lasMinimumRecordLength(h.pointFormat);
    if (h.recordLength < minimum) {
        error = where + "the point record length of " + numberText(h.recordLength) + " bytes is below the " +
                numberText(minimum) + " bytes of point format " + numberText(h.pointFormat) + ".";
        return false;
    }
    if (h.headerSize < kLasMinimumHeaderBytes) {
        error = where + "the header size of " + numberText(h.headerSize) + " bytes is below the 227 bytes of a LAS header.";
        return false;
    }
    if (h.pointDataOffset < h.headerSize) {
        error = where + "the point data would begin at byte " + numberText(h.pointDataOffset) +
                ", inside the " + numberText(h.headerSize) + "-byte header.";
        return false;
    }
    if (h.pointDataOffset > fileSize) {
        error = where + "the point data would begin at byte " + numberText(h.pointDataOffset) +
                ", past the end of the " + numberText(fileSize) + "-byte file.";
        return false;
    }
    for (int a = 0; a < 3; ++a) {
        if (!std::isfinite(h.scale[a]) || h.scale[a] == 0.0) {
            error = where + "the coordinate scale of axis " + "xyz"[a] + " is zero or not a number.";
            return false;
        }
        if (!std::isfinite(h.offset[a])) {
            error = where + "the coordinate offset of axis " + "xyz"[a] + " is not a number.";
            return false;
        }
    }
    return true;
}

std::vector<LasVlr> listLasVlrs(const std::uint8_t* b, std::size_t size, const LasHeader& h)
{
    std::vector<LasVlr> out;
    std::uint64_t pos = h.headerSize;
    for (std::uint32_t i = 0; i < h.vlrCount; ++i) {
        // A record count that is far too large ends here, once the next 54-byte header does not
        // fit.
        if (pos + 54 > size) break;
        LasVlr v;
        const char* id = reinterpret_cast<const char*>(b + pos + 2);
        std::size_t idLength = 0;
        while (idLength < 16 && id[idLength] != '\0') ++idLength;
        v.userId.assign(id, idLength);
        v.recordId = readLe<std::uint16_t>(b + pos + 18);
        v.payloadLength = readLe<std::uint16_t>(b + pos + 20);
        v.payloadOffset = pos + 54;
        // Listed payloads thus lie wholly within the bytes, and a caller can copy them by offset
        // and length. After a 227-byte header, a 52-byte payload starts at 281 and the next record
        // at 333.
        if (v.payloadOffset + v.payloadLength > size) break;
        out.push_back(v);
        pos = v.payloadOffset + v.payloadLength;
    }
    return out;
}

}  // namespace zelt
