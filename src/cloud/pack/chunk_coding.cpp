#include "cloud/pack/chunk_coding.h"

#include <emmintrin.h>
#include <zstd.h>

#include <algorithm>
#include <cstring>

#include "cloud/pack/pack_bytes.h"
#include "core/checksum.h"

namespace zelt::pack {

namespace {

// One zstd context of each kind per thread, made on first use and freed when the thread ends.
struct ThreadContexts {
    ZSTD_CCtx* c = nullptr;
    ZSTD_DCtx* d = nullptr;
    ~ThreadContexts()
    {
        ZSTD_freeCCtx(c);
        ZSTD_freeDCtx(d);
    }
};
thread_local ThreadContexts contexts;

}  // namespace

void ChunkTable::append(std::uint32_t rawSize, std::uint32_t storedSize, std::uint8_t method)
{
    ChunkEntry e;
    if (!chunks.empty()) {
        const ChunkEntry& last = chunks.back();
        e.rawOffset = last.rawOffset + last.rawSize;
        e.storedOffset = last.storedOffset + last.storedSize;
    }
    e.rawSize = rawSize;
    e.storedSize = storedSize;
    e.method = method;
    chunks.push_back(e);
    rawTotal = e.rawOffset + e.rawSize;
}

std::size_t ChunkTable::find(std::uint64_t rawOffset) const
{
    auto it = std::upper_bound(chunks.begin(), chunks.end(), rawOffset,
                               [](std::uint64_t off, const ChunkEntry& c) { return off < c.rawOffset; });
    if (it == chunks.begin()) return 0;
    return static_cast<std::size_t>(it - chunks.begin()) - 1;
}

std::uint64_t ChunkTable::storedEnd() const
{
    return chunks.empty() ? 0 : chunks.back().storedOffset + chunks.back().storedSize;
}

FileCoding codingForFile(std::string_view name)
{
    if (name == "points.bin") return {1, 16};
    if (name == "normals.bin") return {1, 4};
    if (name == "grid.bin") return {1, 4};
    if (name == "class.bin") return {1, 1};
    if (name == "hierarchy.bin") return {1, 40};
    return {0, 1};
}

std::uint32_t chunkSizeFor(std::uint32_t width)
{
    std::uint32_t w = width < 2 ? 1 : width;
    std::uint32_t s = kMaxChunkSize - (kMaxChunkSize % w);
    return std::max(w, s);
}

namespace {

// Transposes a 16 x 16 block of bytes: row k of the result is column k of the input. Four rounds that
// interleave row i with row i + 8 each rotate the byte's (row, column) bits by one, so four give the
// transpose. Rows are read at inStride bytes apart and written at outStride.
void transpose16(const unsigned char* in, std::size_t inStride, unsigned char* out, std::size_t outStride)
{
    __m128i x[16], y[16];
    for (int i = 0; i < 16; ++i) x[i] = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + i * inStride));
    for (int round = 0; round < 4; ++round) {
        for (int i = 0; i < 8; ++i) {
            y[2 * i] = _mm_unpacklo_epi8(x[i], x[i + 8]);
            y[2 * i + 1] = _mm_unpackhi_epi8(x[i], x[i + 8]);
        }
        std::copy(y, y + 16, x);
    }
    for (int i = 0; i < 16; ++i) _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i * outStride), x[i]);
}

}  // namespace

// Points (16-byte records) go through 16 x 16 blocks; the records left over, and other widths, one byte at a
// time.
void splitPlanes(const unsigned char* src, std::size_t length, std::uint32_t width, unsigned char* dst)
{
    const std::size_t w = width < 1 ? 1 : width;
    const std::size_t m = length / w;
    std::size_t j0 = 0;
    if (w == 16)
        for (; j0 + 16 <= m; j0 += 16) transpose16(src + j0 * 16, 16, dst + j0, m);
    for (std::size_t p = 0; p < w; ++p)
        for (std::size_t j = j0; j < m; ++j) dst[p * m + j] = src[j * w + p];
    std::memcpy(dst + m * w, src + m * w, length - m * w);
}

void joinPlanes(const unsigned char* src, std::size_t length, std::uint32_t width, unsigned char* dst)
{
    const std::size_t w = width < 1 ? 1 : width;
    const std::size_t m = length / w;
    std::size_t j0 = 0;
    if (w == 16)
        for (; j0 + 16 <= m; j0 += 16) transpose16(src + j0, m, dst + j0 * 16, 16);
    for (std::size_t p = 0; p < w; ++p)
        for (std::size_t j = j0; j < m; ++j) dst[j * w + p] = src[p * m + j];
    std::memcpy(dst + m * w, src + m * w, length - m * w);
}

bool zstdCompress(std::string_view src, int level, std::size_t limit, std::string& out)
{
    if (!contexts.c) contexts.c = ZSTD_createCCtx();
    if (!contexts.c) return false;
    ZSTD_CCtx_reset(contexts.c, ZSTD_reset_session_and_parameters);
    ZSTD_CCtx_setParameter(contexts.c, ZSTD_c_compressionLevel, level);
    ZSTD_CCtx_setParameter(contexts.c, ZSTD_c_checksumFlag, 1);
    out.resize(ZSTD_compressBound(src.size()));
    std::size_t n = ZSTD_compress2(contexts.c, out.data(), out.size(), src.data(), src.size());
    if (ZSTD_isError(n) || n >= limit) return false;
    out.resize(n);
    return true;
}

std::uint8_t encodeChunk(const void* data, std::size_t length, FileCoding coding, int level, std::string& out,
                         int forcedMethod)
{
    const auto* bytes = static_cast<const unsigned char*>(data);
    int method = forcedMethod >= 0 ? forcedMethod : (coding.recordWidth < 2 ? kMethodZstd : kMethodZstdPlanes);
    bool ok = false;
    if (method == kMethodZstdPlanes) {
        thread_local std::string planes;  // kept per thread: a fresh buffer per chunk costs page faults
        planes.resize(length);
        splitPlanes(bytes, length, coding.recordWidth, reinterpret_cast<unsigned char*>(planes.data()));
        ok = zstdCompress(planes, level, length, out);
    } else if (method == kMethodZstd) {
        ok = zstdCompress(std::string_view(reinterpret_cast<const char*>(bytes), length), level, length, out);
    }
    if (!ok) {
        out.assign(reinterpret_cast<const char*>(bytes), length);
        return kMethodRaw;
    }
    return static_cast<std::uint8_t>(method);
}

bool decodeChunk(const void* stored, std::size_t storedLength, std::uint8_t method, std::uint32_t recordWidth,
                 void* dst, std::size_t rawLength, std::string& scratch)
{
    if (method == kMethodRaw) {
        if (storedLength != rawLength) return false;
        std::memcpy(dst, stored, rawLength);
        return true;
    }
    void* target;
    if (method == kMethodZstd) {
        target = dst;
    } else if (method == kMethodZstdPlanes) {
        scratch.resize(rawLength);
        target = scratch.data();
    } else {
        return false;
    }
    if (!contexts.d) contexts.d = ZSTD_createDCtx();
    if (!contexts.d) return false;
    std::size_t n = ZSTD_decompressDCtx(contexts.d, target, rawLength, stored, storedLength);
    if (ZSTD_isError(n) || n != rawLength) return false;
    if (method == kMethodZstdPlanes)
        joinPlanes(reinterpret_cast<const unsigned char*>(scratch.data()), rawLength, recordWidth,
                   static_cast<unsigned char*>(dst));
    return true;
}

std::string encodeChunkTable(const ChunkTable& table)
{
    ByteWriter w;
    w.u32(table.recordWidth);
    w.u32(static_cast<std::uint32_t>(table.chunks.size()));
    for (const ChunkEntry& c : table.chunks) {
        w.u32(c.rawSize);
        w.u32(c.storedSize);
        w.u8(c.method);
    }
    w.u32(crc32(w.bytes.data(), w.bytes.size()));
    const auto tableLength = static_cast<std::uint32_t>(w.bytes.size());
    w.raw("ZZC1", 4);
    w.u32(tableLength);
    w.u64(table.rawTotal);
    return std::move(w.bytes);
}

std::optional<ChunkFooter> parseChunkFooter(const void* footer16)
{
    const auto* p = static_cast<const unsigned char*>(footer16);
    if (std::memcmp(p, "ZZC1", 4) != 0) return std::nullopt;
    return ChunkFooter{loadU32(p + 4), loadU64(p + 8)};
}

bool decodeChunkTable(std::string_view bytes, std::uint64_t expectedRawTotal, ChunkTable& table)
{
    table = ChunkTable{};
    if (bytes.size() < 12) return false;
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
    const std::size_t body = bytes.size() - 4;
    if (crc32(p, body) != loadU32(p + body)) return false;
    const std::uint32_t width = loadU32(p);
    const std::uint32_t count = loadU32(p + 4);
    if (static_cast<std::uint64_t>(count) * 9 != bytes.size() - 12) return false;
    if (width < 1) return false;
    const std::uint32_t chunkSize = chunkSizeFor(width);
    table.recordWidth = width;
    table.chunks.reserve(count);
    for (std::uint32_t i = 0; i < count; ++i) {
        const unsigned char* c = p + 8 + std::size_t(i) * 9;
        const std::uint32_t raw = loadU32(c), stored = loadU32(c + 4);
        const std::uint8_t method = c[8];
        // Every chunk but the last is exactly one chunk size; none is empty; coding never grows a chunk.
        if (raw == 0 || raw > chunkSize || (i + 1 < count && raw != chunkSize)) return false;
        if (method > kMethodZstdPlanes || stored > raw || stored == 0) return false;
        if (method == kMethodRaw && stored != raw) return false;
        table.append(raw, stored, method);
    }
    return table.rawTotal == expectedRawTotal;
}

}  // namespace zelt::pack
