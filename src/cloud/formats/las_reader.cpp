/*
 * Reads the point records of a LAS or LAZ file in blocks and turns them into points or into value
 * ranges. After a successful open(), the three read calls go through readRecords, which fetches
 * raw records from the file or the decoder and hands each block to a callback: decode() for
 * points, widen() for ranges. They share one position, so mixed calls continue where the last one
 * stopped, until rewind() or seek() moves it. For bounds without decoding, lasExtentsGiveBounds
 * must hold before lasBoundsOf turns the gathered ranges into coordinates.
 */
#include "cloud/formats/las_reader.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>

#include <emmintrin.h>

#include "cloud/laz/laz_reader.h"
#include "platform/utf8_path.h"

namespace zelt {
namespace {

template <class T>
T readLe(const std::uint8_t* p)
{
    T v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

// A stored integer coordinate as the point's coordinate; the bounds of a scan come through the same sum.
double lasCoordinate(std::int32_t stored, double scale, double offset) { return stored * scale + offset; }

void setError(std::string* error, const std::string& text)
{
    if (error) *error = text;
}

}  // namespace

// Constructor and destructor are defined here because the header only declares LazReader, and
// unique_ptr needs the complete type to delete it.
LasReader::LasReader() = default;
LasReader::~LasReader() { closeLaz(); }

bool LasReader::open(const std::string& path, std::string* error)
{
    // One reader can open several files in turn, so the state of the last one goes first. usable_
    // stays false until the end, which makes reads after a failed open give 0.
    closeLaz();
    file_.close();
    header = LasHeader{};
    rgbOffset = -1;
    classOffset = 15;
    path_ = path;
    pointsRead_ = 0;
    usable_ = false;
    ended_ = false;
    warning_.clear();
    // openLaz() reuses this record when it is filled; one left from another file would describe
    // the wrong compression.
    laszipVlr_.clear();

    std::string why;
    std::uint64_t size = 0;
    if (!file_.open(pathFromUtf8(path), platform::FileMode::Read, why) || !file_.size(size, why)) {
        setError(error, "cannot open file: " + path);
        return false;
    }
    fileSize_ = size;

    std::uint8_t head[kLasHeaderReadBytes] = {};
    std::size_t got = 0;
    // Fewer than 375 bytes is no failure in itself: parseLasHeader decides by the number that
    // arrived.
    file_.readSomeAt(0, head, sizeof head, got, why);
    std::string text;
    if (!parseLasHeader(head, got, path, header, text) || !checkLasHeader(header, fileSize_, path, text)) {
        setError(error, text);
        return false;
    }
    rgbOffset = lasRgbOffset(header.pointFormat);
    classOffset = lasClassOffset(header.pointFormat);

    if (header.compressed) {
        if (!openLaz(error)) return false;
    }
    usable_ = true;
    return true;
}

bool LasReader::openLaz(std::string* error)
{
    closeLaz();
    // Filled on the first call and kept, so that a rewind() builds a new decoder without searching
    // the records again.
    if (laszipVlr_.empty()) {
        // The records between the header and the point data hold the decoder's parameters.
        std::vector<std::uint8_t> front(header.pointDataOffset);
        std::size_t got = 0;
        std::string why;
        file_.readSomeAt(0, front.data(), front.size(), got, why);
        for (const LasVlr& v : listLasVlrs(front.data(), got, header)) {
            if (v.userId == "laszip encoded" && v.recordId == 22204) {
                laszipVlr_.assign(front.begin() + static_cast<std::ptrdiff_t>(v.payloadOffset),
                                  front.begin() + static_cast<std::ptrdiff_t>(v.payloadOffset + v.payloadLength));
                break;
            }
        }
        // A matching record with an empty payload ends here too, as if there were none.
        if (laszipVlr_.empty()) {
            setError(error, "cannot read " + path_ +
                                ": the compressed point data has no \"laszip encoded\" record describing it.");
            return false;
        }
    }
    laz::LazSource source;
    source.path = pathFromUtf8(path_);
    source.fileSize = fileSize_;
    source.pointDataOffset = header.pointDataOffset;
    source.pointFormat = header.pointFormat;
    source.recordLength = header.recordLength;
    source.pointCount = header.pointCount;
    source.laszipVlr = laszipVlr_;
    std::string text;
    laz_ = laz::LazReader::open(source, text);
    if (!laz_) {
        setError(error, text.empty() ? "LAZ decode failed: unknown (" + path_ + ")" : text);
        return false;
    }
    return true;
}

void LasReader::closeLaz() { laz_.reset(); }

bool LasReader::seek(std::uint64_t pointIndex)
{
    if (!usable_ || header.compressed) return false;
    // An index past the end is clamped to the point count, where the next read returns 0.
    pointsRead_ = std::min(pointIndex, header.pointCount);
    ended_ = false;
    warning_.clear();
    return true;
}

void LasReader::rewind()
{
    pointsRead_ = 0;
    ended_ = false;
    warning_.clear();
    if (header.compressed && usable_) {
        // rewind() has no result to report a failure with, so the reader is switched off instead.
        if (!openLaz(nullptr)) usable_ = false;  // later reads give 0
    }
}

// The sentence quotes pointsRead_, so the caller must have added the points of the current call
// already. The first warning stays until a rewind, seek or open.
void LasReader::noteShortRead(const std::string& reason)
{
    ended_ = true;
    if (!warning_.empty()) return;
    warning_ = path_ + ": the file ended after " + std::to_string(pointsRead_) + " of " +
               std::to_string(header.pointCount) + " points";
    if (!reason.empty()) warning_ += " (" + reason + ")";
    warning_ += ".";
}

void LasReader::decode(const std::uint8_t* rec, std::uint64_t count, bool positionsOnly, std::size_t base,
                       std::vector<LasPoint>& batch) const
{
    // Every field is written below: a batch grows only past its room so far, which would zero each point first.
    if (batch.size() < base + count) batch.resize(base + count);
    const std::uint64_t len = header.recordLength;
    const double sx = header.scale[0], sy = header.scale[1], sz = header.scale[2];
    const double ox = header.offset[0], oy = header.offset[1], oz = header.offset[2];
    const bool classInside = static_cast<std::uint64_t>(classOffset) < len;
    const bool colorInside = rgbOffset >= 0 && static_cast<std::uint64_t>(rgbOffset) + 6 <= len;
    // Taken after the resize, which may move the storage.
    LasPoint* out = batch.data() + base;
    for (std::uint64_t i = 0; i < count; ++i, rec += len) {
        LasPoint& p = out[i];
        p.x = lasCoordinate(readLe<std::int32_t>(rec), sx, ox);
        p.y = lasCoordinate(readLe<std::int32_t>(rec + 4), sy, oy);
        p.z = lasCoordinate(readLe<std::int32_t>(rec + 8), sz, oz);
        // The other fields are zeroed because the batch may still hold points of an earlier call.
        if (positionsOnly) {
            p.red = p.green = p.blue = p.intensity = 0;
            p.cls = p.hasColor = 0;
            continue;
        }
        p.intensity = readLe<std::uint16_t>(rec + 12);
        p.cls = classInside ? rec[classOffset] : 0;
        if (colorInside) {
            p.red = readLe<std::uint16_t>(rec + rgbOffset);
            p.green = readLe<std::uint16_t>(rec + rgbOffset + 2);
            p.blue = readLe<std::uint16_t>(rec + rgbOffset + 4);
            p.hasColor = 1;
        } else {
            p.red = p.green = p.blue = 0;
            p.hasColor = 0;
        }
    }
}

std::uint64_t LasReader::readRecords(std::uint64_t maximum,
                                     const std::function<void(const std::uint8_t*, std::uint64_t)>& take)
{
    if (!usable_ || ended_ || maximum == 0 || pointsRead_ >= header.pointCount) return 0;
    // Cannot wrap, since the line above has returned when pointsRead_ is at or past the count.
    const std::uint64_t wanted = std::min(maximum, header.pointCount - pointsRead_);
    const std::uint64_t len = header.recordLength;
    // With 34-byte records a block holds 67,108,864 / 34 = 1,973,790 of them, so a request for 5
    // million takes three blocks, the last of 1,052,420.
    const std::uint64_t perBlock = std::max<std::uint64_t>(1, kMaxReadBytes / len);
    std::uint64_t done = 0;
    while (done < wanted) {
        const std::uint64_t n = std::min(perBlock, wanted - done);
        // The buffer only grows and serves the next block as well, so what take() receives is
        // valid only during its call.
        if (raw_.size() < n * len) raw_.resize(n * len);
        std::uint64_t whole = 0;
        std::string reason;
        if (laz_) {
            whole = laz_->read(n, raw_.data(), reason);
        } else {
            std::size_t got = 0;
            std::string why;
            // pointsRead_ stays unchanged during the loop, so the records done in this call are
            // added to find the place.
            file_.readSomeAt(header.pointDataOffset + (pointsRead_ + done) * len, raw_.data(), n * len, got, why);
            // A record cut off by the end of the file is dropped: 100 bytes at 34 a record give 2.
            whole = got / len;
        }
        take(raw_.data(), whole);
        done += whole;
        // A short block ends the reading even if more was wanted; later reads give 0 until a
        // rewind or seek. The count is updated before the warning, which quotes it.
        if (whole < n) {
            pointsRead_ += done;
            noteShortRead(reason);
            return done;
        }
    }
    pointsRead_ += done;
    return done;
}

std::uint64_t LasReader::read(std::vector<LasPoint>& batch, std::uint64_t maximum)
{
    return readInto(batch, maximum, false);
}

std::uint64_t LasReader::readPositions(std::vector<LasPoint>& batch, std::uint64_t maximum)
{
    return readInto(batch, maximum, true);
}

// decode() only enlarges the batch, so filled tracks where each block goes and the last resize
// cuts off points left from a longer earlier batch. If nothing is read, the batch ends up empty.
std::uint64_t LasReader::readInto(std::vector<LasPoint>& batch, std::uint64_t maximum, bool positionsOnly)
{
    std::size_t filled = 0;
    const std::uint64_t got = readRecords(maximum, [&](const std::uint8_t* records, std::uint64_t n) {
        decode(records, n, positionsOnly, filled, batch);
        filled += n;
    });
    batch.resize(filled);
    return got;
}

// The extents are not reset, so ranges add up over several calls; start from a fresh LasExtents.
std::uint64_t LasReader::readExtents(LasExtents& extents, std::uint64_t maximum)
{
    return readRecords(maximum, [&](const std::uint8_t* records, std::uint64_t n) { widen(records, n, extents); });
}

void LasReader::widen(const std::uint8_t* rec, std::uint64_t count, LasExtents& extents) const
{
    const std::uint64_t len = header.recordLength;
    const bool colorInside = rgbOffset >= 0 && static_cast<std::uint64_t>(rgbOffset) + 6 <= len;
    // A record's first 16 bytes (every format's records are longer) hold x, y, z and the intensity beside the
    // flags and class bytes, which the mask drops: one signed min and max of four lanes a record (the intensity
    // never reaches the sign bit). SSE2 has no 32-bit min or max, so each is a compare and a select.
    const __m128i keep = _mm_set_epi32(0xFFFF, -1, -1, -1);
    // The arguments run from the highest lane down: x is in lane 0, the intensity in lane 3.
    // Starting from the current extents makes this a widening, and a count of 0 leaves them as
    // they were.
    __m128i lo = _mm_set_epi32(static_cast<int>(extents.intensityMin), extents.min[2], extents.min[1], extents.min[0]);
    __m128i hi = _mm_set_epi32(static_cast<int>(extents.intensityMax), extents.max[2], extents.max[1], extents.max[0]);
    const auto select = [](__m128i mask, __m128i a, __m128i b) {
        return _mm_or_si128(_mm_and_si128(mask, a), _mm_andnot_si128(mask, b));
    };
    // The three colour channels are lanes 1 to 3 of the 8 bytes from two before them (lane 0, the field before,
    // is left out): an unsigned 16-bit max through the signed one, the sign bits flipped.
    const __m128i flip = _mm_set1_epi16(static_cast<short>(0x8000));
    // With the sign bit flipped, 0x7FFF becomes -1 and 0x8000 becomes 0, so the signed comparison
    // ranks them as unsigned values.
    __m128i c = _mm_xor_si128(_mm_set1_epi16(static_cast<short>(extents.colorMax)), flip);
    // Fixed to the first record before the loop moves rec, which is why the load below adds i *
    // len. In format 2 it reads bytes 18 to 25 of a 26-byte record.
    const std::uint8_t* const colorAt = colorInside ? rec + rgbOffset - 2 : nullptr;
    for (std::uint64_t i = 0; i < count; ++i, rec += len) {
        const __m128i v = _mm_and_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(rec)), keep);
        lo = select(_mm_cmpgt_epi32(lo, v), v, lo);
        hi = select(_mm_cmpgt_epi32(v, hi), v, hi);
        if (colorAt) {
            const __m128i rgb = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(colorAt + i * len));
            c = _mm_max_epi16(c, _mm_xor_si128(rgb, flip));
        }
    }
    alignas(16) std::int32_t l[4], h[4];
    _mm_store_si128(reinterpret_cast<__m128i*>(l), lo);
    _mm_store_si128(reinterpret_cast<__m128i*>(h), hi);
    for (int a = 0; a < 3; ++a) extents.min[a] = l[a], extents.max[a] = h[a];
    extents.intensityMin = static_cast<std::uint32_t>(l[3]), extents.intensityMax = static_cast<std::uint32_t>(h[3]);
    if (!colorAt) return;
    alignas(16) std::uint16_t channel[8];
    _mm_store_si128(reinterpret_cast<__m128i*>(channel), _mm_xor_si128(c, flip));
    // Lane 0 must stay out: it holds the field before the colours, which could exceed them.
    extents.colorMax = std::max({extents.colorMax, std::uint32_t(channel[1]), std::uint32_t(channel[2]),
                                 std::uint32_t(channel[3])});
}

// Stricter than checkLasHeader, which accepts a subnormal scale such as 1e-310; a file can
// therefore be readable and still need its points decoded for bounds.
bool lasExtentsGiveBounds(const LasHeader& header)
{
    // A normal scale times a nonzero integer is neither zero nor rounded to it: no signed zero beside a zero.
    for (int a = 0; a < 3; ++a)
        if (!std::isnormal(header.scale[a]) || !std::isfinite(header.offset[a])) return false;
    return true;
}

// Needs extents widened by at least one point, as the starting values are inverted. With scale
// -0.01, offset 100 and stored values 0 to 500, atMin is 100 and atMax 95, so the two swap.
void lasBoundsOf(const LasHeader& header, const LasExtents& extents, double min[3], double max[3])
{
    // Rounding keeps the order of what it rounds, so the extreme integers give the extreme coordinates.
    for (int a = 0; a < 3; ++a) {
        const double s = header.scale[a], o = header.offset[a];
        const double atMin = lasCoordinate(extents.min[a], s, o), atMax = lasCoordinate(extents.max[a], s, o);
        min[a] = s > 0 ? atMin : atMax;
        max[a] = s > 0 ? atMax : atMin;
    }
}

// Reads the header without checkLasHeader, so the result is what the file claims, not what its
// size can hold; 0 may also mean a file with no points.
std::uint64_t lasPointCount(const std::filesystem::path& path)
{
    platform::File file;
    std::string error;
    std::uint8_t head[kLasHeaderReadBytes] = {};
    std::size_t got = 0;
    if (!file.open(path, platform::FileMode::Read, error) || !file.readSomeAt(0, head, sizeof head, got, error))
        return 0;
    LasHeader header;
    return parseLasHeader(head, got, utf8Of(path), header, error) ? header.pointCount : 0;
}

}  // namespace zelt
