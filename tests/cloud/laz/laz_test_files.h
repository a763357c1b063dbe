#pragma once
// Test helpers: what the LAS reader would hand the LAZ decoder, parsed here from the file's own header and
// variable-length records, and the raw records of an uncompressed twin for comparison.
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>
#include <vector>

#include "cloud/laz/laz_reader.h"

namespace zelt::laz::test {

inline std::vector<std::uint8_t> fileBytes(const std::filesystem::path& p)
{
    std::ifstream in(p, std::ios::binary);
    return std::vector<std::uint8_t>(std::istreambuf_iterator<char>(in), {});
}

inline std::uint64_t le(const std::vector<std::uint8_t>& b, std::size_t at, int n)
{
    std::uint64_t v = 0;
    for (int i = n - 1; i >= 0; --i) v = (v << 8) | b.at(at + std::size_t(i));
    return v;
}

struct LasHeader {
    std::uint16_t headerSize = 0;
    std::uint64_t pointDataOffset = 0;
    std::uint8_t format = 0;
    std::uint16_t recordLength = 0;
    std::uint64_t pointCount = 0;
    double scale[3] = {1, 1, 1}, offset[3] = {0, 0, 0}, min[3] = {0, 0, 0}, max[3] = {0, 0, 0};
    std::size_t vlrCount = 0;
};

inline double f64(const std::vector<std::uint8_t>& b, std::size_t at)
{
    std::uint64_t u = le(b, at, 8);
    double d;
    std::memcpy(&d, &u, 8);
    return d;
}

inline LasHeader parseHeader(const std::vector<std::uint8_t>& b)
{
    LasHeader h;
    h.headerSize = std::uint16_t(le(b, 94, 2));
    h.pointDataOffset = le(b, 96, 4);
    h.vlrCount = le(b, 100, 4);
    h.format = b.at(104) & 0x3F;
    h.recordLength = std::uint16_t(le(b, 105, 2));
    h.pointCount = le(b, 107, 4);
    if (b.at(25) >= 4 && h.headerSize >= 375 && le(b, 247, 8) != 0) h.pointCount = le(b, 247, 8);
    for (int i = 0; i < 3; ++i) {
        h.scale[i] = f64(b, 131 + 8 * i);
        h.offset[i] = f64(b, 155 + 8 * i);
        h.max[i] = f64(b, 179 + 16 * i);
        h.min[i] = f64(b, 187 + 16 * i);
    }
    return h;
}

// The source as the LAS reader fills it, from a LAZ file held in `bytes` at `path`.
inline LazSource sourceOf(const std::filesystem::path& path, const std::vector<std::uint8_t>& b)
{
    const LasHeader h = parseHeader(b);
    LazSource s;
    s.path = path;
    s.fileSize = b.size();
    s.pointDataOffset = h.pointDataOffset;
    s.pointFormat = h.format;
    s.recordLength = h.recordLength;
    s.pointCount = h.pointCount;
    std::size_t p = h.headerSize;
    for (std::size_t i = 0; i < h.vlrCount; ++i) {
        if (p + 54 > b.size()) throw std::out_of_range("variable-length record header past the end");
        const std::string user(reinterpret_cast<const char*>(&b.at(p + 2)), 16);
        const auto id = le(b, p + 18, 2), length = le(b, p + 20, 2);
        if (p + 54 + length > b.size()) throw std::out_of_range("variable-length record past the end");
        if (user.rfind("laszip encoded", 0) == 0 && id == 22204)
            s.laszipVlr.assign(b.begin() + std::ptrdiff_t(p + 54), b.begin() + std::ptrdiff_t(p + 54 + length));
        p += 54 + length;
    }
    return s;
}

// The point records of an uncompressed LAS file.
inline std::vector<std::uint8_t> lasRecords(const std::vector<std::uint8_t>& b)
{
    const LasHeader h = parseHeader(b);
    const auto begin = b.begin() + std::ptrdiff_t(h.pointDataOffset);
    return std::vector<std::uint8_t>(begin, begin + std::ptrdiff_t(h.pointCount * h.recordLength));
}

}  // namespace zelt::laz::test

#include "cloud/laz/laz_arith_encoder.h"

namespace zelt::laz::test {

inline void putLe(std::vector<std::uint8_t>& b, std::size_t at, std::uint64_t v, int n)
{
    for (int i = 0; i < n; ++i) b.at(at + std::size_t(i)) = std::uint8_t(v >> (8 * i));
}

// Offset of the LAZ description record's payload in the file.
inline std::size_t lazVlrPayload(const std::vector<std::uint8_t>& b)
{
    const LasHeader h = parseHeader(b);
    std::size_t p = h.headerSize;
    for (std::size_t i = 0; i < h.vlrCount; ++i) {
        if (le(b, p + 18, 2) == 22204) return p + 54;
        p += 54 + le(b, p + 20, 2);
    }
    return 0;
}

// A LAZ file made of `copies` copies of the single chunk of a one-chunk LAZ file, with a chunk table of
// fixed or variable chunk sizes (`tableBytes` and `tablePoints` may replace the true entries) and the
// point count `promised` (0: the true one). Records after the point data (EVLRs) are dropped.
struct Repeated {
    std::size_t copies = 2;
    bool variable = false;
    std::vector<std::uint64_t> tableBytes, tablePoints;
    std::uint64_t promised = 0;
};

struct BuiltLaz {
    std::vector<std::uint8_t> bytes;
    std::uint64_t chunkPoints = 0;
    std::uint64_t chunkBytes = 0;
    std::uint64_t firstChunk = 0;  // offset of the first chunk
};

inline BuiltLaz repeatChunk(const std::vector<std::uint8_t>& laz, const Repeated& r)
{
    const LasHeader h = parseHeader(laz);
    const std::uint64_t table = le(laz, h.pointDataOffset, 8);
    BuiltLaz out;
    out.chunkPoints = h.pointCount;
    out.firstChunk = h.pointDataOffset + 8;
    out.chunkBytes = table - out.firstChunk;
    std::vector<std::uint8_t>& b = out.bytes;
    b.assign(laz.begin(), laz.begin() + std::ptrdiff_t(out.firstChunk));
    for (std::size_t i = 0; i < r.copies; ++i)
        b.insert(b.end(), laz.begin() + std::ptrdiff_t(out.firstChunk), laz.begin() + std::ptrdiff_t(table));
    std::vector<std::uint64_t> points(r.copies, out.chunkPoints), bytes(r.copies, out.chunkBytes);
    if (!r.tableBytes.empty()) bytes = r.tableBytes;
    if (!r.tablePoints.empty()) points = r.tablePoints;
    putLe(b, h.pointDataOffset, b.size(), 8);
    const auto t = encodeChunkTable(points, bytes, r.variable);
    b.insert(b.end(), t.begin(), t.end());
    const std::uint64_t total = r.promised ? r.promised : out.chunkPoints * r.copies;
    putLe(b, lazVlrPayload(b) + 12, r.variable ? 0xFFFFFFFFu : out.chunkPoints, 4);
    if (laz.at(25) >= 4) {
        putLe(b, 247, total, 8);
        putLe(b, 235, 0, 8);  // no EVLRs
        putLe(b, 243, 0, 4);
    } else {
        putLe(b, 107, total, 4);
    }
    return out;
}

}  // namespace zelt::laz::test
