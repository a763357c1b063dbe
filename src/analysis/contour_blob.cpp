#include "analysis/contour_blob.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include <zstd.h>

#include "core/base64.h"

namespace zelt {

namespace {

constexpr char kMagic[4] = {'Z', 'C', 'L', '1'};
constexpr std::size_t kHeaderBytes = 32;
constexpr std::size_t kLineBytes = 9;
constexpr std::uint64_t kMaxRecordBytes = 4294967296ull;

template <typename T>
void put(std::vector<std::uint8_t>& out, T value)
{
    const std::size_t at = out.size();
    out.resize(at + sizeof(T));
    std::memcpy(out.data() + at, &value, sizeof(T));  // little-endian machines, like the other file formats
}

template <typename T>
T get(const std::uint8_t* at)
{
    T value;
    std::memcpy(&value, at, sizeof(T));
    return value;
}

std::shared_ptr<ContourLines> fail(std::string* error, const char* sentence)
{
    if (error) *error = sentence;
    return nullptr;
}

// Streams the frame into `out`, growing it as output arrives; false on a zstd error, output beyond `declared`,
// a frame that does not end, or a final size other than `declared`.
bool decompressFrame(const std::vector<std::uint8_t>& packed, std::uint64_t declared, std::vector<std::uint8_t>& out)
{
    std::unique_ptr<ZSTD_DStream, decltype(&ZSTD_freeDStream)> stream(ZSTD_createDStream(), ZSTD_freeDStream);
    if (!stream) return false;
    ZSTD_initDStream(stream.get());
    ZSTD_inBuffer in{packed.data(), packed.size(), 0};
    std::vector<std::uint8_t> chunk(ZSTD_DStreamOutSize());
    try {
        for (;;) {
            ZSTD_outBuffer o{chunk.data(), chunk.size(), 0};
            const std::size_t left = ZSTD_decompressStream(stream.get(), &o, &in);
            if (ZSTD_isError(left)) return false;
            if (out.size() + o.pos > declared) return false;
            out.insert(out.end(), chunk.data(), chunk.data() + o.pos);
            if (left == 0) break;                                        // the frame ended
            if (in.pos == in.size && o.pos < o.size) return false;       // the input ran out mid-frame
        }
    } catch (const std::bad_alloc&) {
        return false;
    }
    return out.size() == declared;
}

}  // namespace

std::string writeContourBlob(const ContourLines& set)
{
    std::vector<std::uint8_t> record;
    record.reserve(kHeaderBytes + kLineBytes * set.lines.size() + 8 * set.points.size());
    record.resize(4);
    std::memcpy(record.data(), kMagic, 4);
    put(record, std::uint32_t(set.lines.size()));
    for (double o : set.origin) put(record, o);
    // A line whose range runs past the point list keeps only the points that exist, so the table always
    // matches the points that follow it.
    auto pointsOf = [&](const ContourLine& line) -> std::uint32_t {
        if (line.first >= set.points.size()) return 0;
        return std::uint32_t(std::min<std::size_t>(line.count, set.points.size() - line.first));
    };
    for (const ContourLine& line : set.lines) {
        put(record, pointsOf(line));
        put(record, line.elevation);
        put(record, std::uint8_t((line.closed ? 2 : 0) | (line.major ? 1 : 0)));
    }
    // Running millimetre totals across all lines; the differences wrap in 32 bits and the reader sums them back.
    std::int64_t prevX = 0, prevY = 0;
    for (const ContourLine& line : set.lines) {
        const std::uint32_t n = pointsOf(line);
        for (std::uint32_t k = 0; k < n; ++k) {
            const std::size_t i = std::size_t(line.first) + k;
            const std::int64_t x = std::llround(double(set.points[i].x) * 1000.0);
            const std::int64_t y = std::llround(double(set.points[i].y) * 1000.0);
            put(record, std::int32_t(std::uint32_t(std::uint64_t(x) - std::uint64_t(prevX))));
            put(record, std::int32_t(std::uint32_t(std::uint64_t(y) - std::uint64_t(prevY))));
            prevX = x;
            prevY = y;
        }
    }
    std::vector<std::uint8_t> packed(ZSTD_compressBound(record.size()));
    const std::size_t size = ZSTD_compress(packed.data(), packed.size(), record.data(), record.size(), 3);
    if (ZSTD_isError(size)) return {};
    return base64Encode(packed.data(), size);
}

std::shared_ptr<ContourLines> readContourBlob(std::string_view text, std::string* error)
{
    std::vector<std::uint8_t> packed;
    if (!base64DecodeStrict(text, packed)) return fail(error, "the contours' text is damaged");

    const unsigned long long declared = ZSTD_getFrameContentSize(packed.data(), packed.size());
    if (declared == ZSTD_CONTENTSIZE_UNKNOWN || declared == ZSTD_CONTENTSIZE_ERROR || declared > kMaxRecordBytes)
        return fail(error, "the contours' data is damaged");
    // The declared size is only a claim: the output grows with what the frame really holds, so a damaged
    // header cannot make the reader set aside gigabytes before the data proves them.
    std::vector<std::uint8_t> record;
    if (!decompressFrame(packed, declared, record)) return fail(error, "the contours' data is damaged");

    if (record.size() < 4 || std::memcmp(record.data(), kMagic, 4) != 0)
        return fail(error, "the contours are in a newer format");
    if (record.size() < kHeaderBytes) return fail(error, "the contours' data is cut short");
    const std::uint32_t lineCount = get<std::uint32_t>(record.data() + 4);
    if (std::uint64_t(kLineBytes) * lineCount > record.size()) return fail(error, "the contours' data is damaged");

    auto set = std::make_shared<ContourLines>();
    for (int i = 0; i < 3; ++i) set->origin[i] = get<double>(record.data() + 8 + 8 * i);
    set->lines.resize(lineCount);
    std::size_t at = kHeaderBytes;
    std::uint64_t total = 0;
    for (ContourLine& line : set->lines) {
        if (at + kLineBytes > record.size()) return fail(error, "the contours' data is cut short");
        line.count = get<std::uint32_t>(record.data() + at);
        line.elevation = get<float>(record.data() + at + 4);
        const std::uint8_t flags = record[at + 8];
        line.major = flags & 1;
        line.closed = (flags >> 1) & 1;
        line.first = std::uint32_t(total);
        total += line.count;
        at += kLineBytes;
    }
    if (total > (record.size() - at) / 8) return fail(error, "the contours' data is cut short");

    set->points.resize(std::size_t(total));
    std::int64_t x = 0, y = 0;
    for (ContourPoint& p : set->points) {
        x += get<std::int32_t>(record.data() + at);
        y += get<std::int32_t>(record.data() + at + 4);
        at += 8;
        p.x = float(double(x) / 1000.0);
        p.y = float(double(y) / 1000.0);
    }
    return set;
}

}  // namespace zelt
