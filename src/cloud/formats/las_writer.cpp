/*
 * Builds LAS files under a temporary name: open writes a zeroed header to hold its place, the add
 * calls quantise points into little-endian records that leave memory in blocks, and commit writes
 * the real header once the count and extents are known, then renames the result over the target.
 * Refusals and write errors are latched in flags; commit reads them and deletes the file instead
 * of putting it in place. Records and normals are buffered side by side, one normal per record, so
 * the sidecar matches by position. The offset has to be fixed before the first record is encoded.
 */
#include "cloud/formats/las_writer.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <functional>
#include <limits>
#include <random>
#include <system_error>
#include <thread>

namespace zelt {
namespace fs = std::filesystem;

namespace {

void putU16(unsigned char* p, std::uint16_t v)
{
    p[0] = static_cast<unsigned char>(v);
    p[1] = static_cast<unsigned char>(v >> 8);
}
void putU32(unsigned char* p, std::uint32_t v)
{
    for (int i = 0; i < 4; ++i) p[i] = static_cast<unsigned char>(v >> (8 * i));
}
void putU64(unsigned char* p, std::uint64_t v)
{
    for (int i = 0; i < 8; ++i) p[i] = static_cast<unsigned char>(v >> (8 * i));
}
void putF64(unsigned char* p, double v)
{
    std::uint64_t bits;
    std::memcpy(&bits, &v, 8);
    putU64(p, bits);
}

// A point record from its quantised coordinates: the first of one return, no scan angle, user data or source.
void putLasRecord(const LasPointIn& p, const std::int32_t q[3], unsigned char* r)
{
    putU32(r, static_cast<std::uint32_t>(q[0]));
    putU32(r + 4, static_cast<std::uint32_t>(q[1]));
    putU32(r + 8, static_cast<std::uint32_t>(q[2]));
    putU16(r + 12, p.intensity);
    // 9 is 1 + (1 << 3): return number 1 in bits 0 to 2 and a return count of 1 in bits 3 to 5.
    r[14] = 9;
    r[15] = p.classification;
    r[16] = r[17] = r[18] = r[19] = 0;
    putU16(r + 20, p.red);
    putU16(r + 22, p.green);
    putU16(r + 24, p.blue);
}

// The " (system error N: text)" part of a platform error sentence.
std::string systemReason(const std::string& sentence)
{
    const auto at = sentence.find(" (system error");
    if (at == std::string::npos) return {};
    std::string r = sentence.substr(at);
    while (!r.empty() && r.back() == '.') r.pop_back();
    return r;
}

std::uint64_t processToken()
{
    static const std::uint64_t token = [] {
        std::random_device rd;
        return (std::uint64_t(rd()) << 32) ^ rd();
    }();
    return token;
}

}  // namespace

void encodeLasHeader(const LasHeaderFields& f, unsigned char h[kLasHeaderSize])
{
    std::memset(h, 0, kLasHeaderSize);
    std::memcpy(h, "LASF", 4);
    h[24] = 1;
    h[25] = 2;
    std::memcpy(h + 26, "ZELTA", 5);
    std::memcpy(h + 58, f.software.data(), std::min<std::size_t>(f.software.size(), 32));
    putU16(h + 90, 0);
    putU16(h + 92, 2026);
    putU16(h + 94, kLasHeaderSize);
    putU32(h + 96, kLasHeaderSize);
    putU32(h + 100, 0);
    h[104] = 2;
    putU16(h + 105, kLasRecordSize);
    // Clamped before narrowing, since a plain cast would turn 4,294,967,296 into 0.
    const auto n = static_cast<std::uint32_t>(std::min<std::uint64_t>(f.count, kLasMaxPoints));
    putU32(h + 107, n);
    // The first of the five per-return counters; putLasRecord marks each record as a first return,
    // so it gets the whole count.
    putU32(h + 111, n);
    for (int a = 0; a < 3; ++a) putF64(h + 131 + 8 * a, kLasScale);
    for (int a = 0; a < 3; ++a) putF64(h + 155 + 8 * a, f.offset[a]);
    for (int a = 0; a < 3; ++a) {
        // The format pairs the extents per axis, maximum first: x at 179 and 187, y at 195 and
        // 203, z at 211 and 219.
        putF64(h + 179 + 16 * a, f.maximum[a]);
        putF64(h + 187 + 16 * a, f.minimum[a]);
    }
}

bool quantiseLasCoordinate(double value, double offset, std::int32_t& out)
{
    const double q = std::round((value - offset) / kLasScale);
    // Written as a negation so that NaN fails too. The test has to precede the cast, which is
    // undefined for a double outside the target range.
    if (!(q >= -2147483648.0 && q <= 2147483647.0)) return false;
    out = static_cast<std::int32_t>(q);
    return true;
}

std::string lasReachText(LengthUnit unit)
{
    if (!isFeet(unit)) return "2,147 km";
    const double reach = 2147483647.0 * kLasScale;
    return std::to_string(static_cast<long long>(std::floor(reach / 5280.0))) + " mi";
}

fs::path normalsSidecarPath(const fs::path& lasPath)
{
    fs::path p = lasPath;
    p += ".normals";
    return p;
}

fs::path uniqueTempPath(const fs::path& target)
{
    static std::atomic<std::uint64_t> counter{0};
    const std::uint64_t thread = std::hash<std::thread::id>{}(std::this_thread::get_id());
    const std::uint64_t mix = processToken() ^ (thread * 0x9E3779B97F4A7C15ull) ^ (counter.fetch_add(1) << 1);
    char token[24];
    std::snprintf(token, sizeof token, ".%016llx.tmp", static_cast<unsigned long long>(mix));
    fs::path p = target;
    p += token;
    return p;
}

bool replaceFile(const fs::path& from, const fs::path& to)
{
    std::string error;
    if (platform::renameFile(from, to, error)) return true;
    // Possibly another volume: copy next to the target first, then rename there, so the target is still
    // replaced in one step.
    std::error_code ec;
    const fs::path near = uniqueTempPath(to);
    fs::copy_file(from, near, fs::copy_options::overwrite_existing, ec);
    // Until this rename succeeds only the copy has been touched, so a failure removes the copy and
    // leaves both from and to in place.
    if (ec || !platform::renameFile(near, to, error)) {
        fs::remove(near, ec);
        return false;
    }
    fs::remove(from, ec);
    return true;
}

LasFileSink::LasFileSink(std::string software) : software_(std::move(software)) {}

LasFileSink::~LasFileSink() { abandon(); }

bool LasFileSink::open(const fs::path& target, bool withNormals, std::string* error, bool durable)
{
    abandon();
    withNormals_ = offsetSet_ = overflow_ = full_ = writeFailed_ = false;
    durable_ = durable;
    lastError_.clear();
    count_ = skipped_ = 0;
    for (int a = 0; a < 3; ++a) {
        offset_[a] = 0;
        // The extents start inverted, so the first point's coordinates replace both ends.
        min_[a] = 1e300;
        max_[a] = -1e300;
    }
    target_ = target;
    tempLas_ = uniqueTempPath(target);
    std::string why;
    if (!las_.open(tempLas_, platform::FileMode::CreateNew, why)) {
        if (error) *error = "cannot write in the folder " + target.parent_path().string();
        // Cleared so that a later abandon does not delete a file this sink did not create.
        tempLas_.clear();
        return false;
    }
    withNormals_ = withNormals;
    if (withNormals) {
        tempNormals_ = uniqueTempPath(normalsSidecarPath(target));
        if (!normals_.open(tempNormals_, platform::FileMode::CreateNew, why)) {
            if (error) *error = "cannot open the normals sidecar for writing";
            tempNormals_.clear();
            abandon();
            return false;
        }
        // The sidecar's header: the magic in bytes 0 to 7 and the record count in bytes 8 to 15,
        // zero until commit fills it in.
        unsigned char head[16] = {};
        std::memcpy(head, kNormalsMagic, 8);
        // A failed write here does not fail open; the flag makes commit answer writeFailed.
        if (!normals_.write(head, 16, why)) writeFailed_ = true, lastError_ = systemReason(why);
    }
    const unsigned char zeros[kLasHeaderSize] = {};
    if (!las_.write(zeros, kLasHeaderSize, why)) writeFailed_ = true, lastError_ = systemReason(why);
    records_.reserve(kLasBlockRecords * kLasRecordSize);
    if (withNormals) normalBuf_.reserve(kLasBlockRecords);
    return true;
}

// Records hold distances from the offset and the header states one offset for the file, so
// changing it after the first record would shift the points already encoded.
void LasFileSink::setOffset(double x, double y, double z)
{
    offset_[0] = x;
    offset_[1] = y;
    offset_[2] = z;
    offsetSet_ = true;
}

LasFileSink::Add LasFileSink::add(const LasPointIn& p)
{
    if (!std::isfinite(p.x) || !std::isfinite(p.y) || !std::isfinite(p.z)) {
        ++skipped_;
        return Add::skipped;
    }
    // A first point with x = 500123.4 sets the x offset to 500123 and is stored as 400. Non-finite
    // points have returned above, so NaN cannot become the offset.
    if (!offsetSet_) setOffset(std::floor(p.x), std::floor(p.y), std::floor(p.z));
    const double rel[3] = {p.x - offset_[0], p.y - offset_[1], p.z - offset_[2]};
    LasPointIn abs = p;
    return append(abs, rel);
}

LasFileSink::Add LasFileSink::addRelative(const LasPointIn& p)
{
    if (!std::isfinite(p.x) || !std::isfinite(p.y) || !std::isfinite(p.z)) {
        ++skipped_;
        return Add::skipped;
    }
    const double rel[3] = {p.x, p.y, p.z};
    LasPointIn abs = p;
    // The sums serve the extents alone; the record is quantised from rel, so rounding in a large
    // sum does not reach it.
    abs.x = p.x + offset_[0];
    abs.y = p.y + offset_[1];
    abs.z = p.z + offset_[2];
    return append(abs, rel);
}

bool encodeLasRecord(const LasPointIn& p, unsigned char r[kLasRecordSize])
{
    // All three coordinates are quantised before r is touched. No shared state is used, so threads
    // may encode into separate buffers at the same time.
    std::int32_t q[3];
    if (!quantiseLasCoordinate(p.x, 0.0, q[0]) || !quantiseLasCoordinate(p.y, 0.0, q[1]) ||
        !quantiseLasCoordinate(p.z, 0.0, q[2]))
        return false;
    putLasRecord(p, q, r);
    return true;
}

LasFileSink::Add LasFileSink::addRecords(const unsigned char* records, std::uint64_t n, const double lo[3],
                                         const double hi[3])
{
    if (n == 0) return Add::added;
    if (count_ + n > kLasMaxPoints) {
        // The batch is refused whole: with 4,294,967,290 records held, ten more write nothing, and
        // full_ makes commit refuse the file.
        full_ = true;
        return Add::full;
    }
    for (int a = 0; a < 3; ++a) {
        if (lo[a] < min_[a]) min_[a] = lo[a];
        if (hi[a] > max_[a]) max_[a] = hi[a];
    }
    // Points buffered by add go out first, since the batch is written behind them directly from
    // the caller's memory.
    writeBlock();
    std::string why;
    if (!writeFailed_ && !las_.write(records, n * kLasRecordSize, why)) writeFailed_ = true, lastError_ = systemReason(why);
    if (withNormals_) {
        // Prebuilt records carry no normals, so n zero entries keep the sidecar in step; byte 3
        // being 0 marks them absent.
        normalBuf_.assign(n, 0);
        writeBlock();
    }
    count_ += n;
    return Add::added;
}

// A refused point changes no extent, buffer or count, because both checks come first; the flag it
// sets makes commit refuse the file.
LasFileSink::Add LasFileSink::append(const LasPointIn& p, const double rel[3])
{
    if (count_ >= kLasMaxPoints) {
        full_ = true;
        return Add::full;
    }
    std::int32_t q[3];
    for (int a = 0; a < 3; ++a) {
        if (!quantiseLasCoordinate(rel[a], 0.0, q[a])) {
            overflow_ = true;
            return Add::overflow;
        }
    }
    const double v[3] = {p.x, p.y, p.z};
    for (int a = 0; a < 3; ++a) {
        if (v[a] < min_[a]) min_[a] = v[a];
        if (v[a] > max_[a]) max_[a] = v[a];
    }
    const std::size_t at = records_.size();
    records_.resize(at + kLasRecordSize);
    // Taken after the resize, which may have moved the buffer.
    unsigned char* r = records_.data() + at;
    putLasRecord(p, q, r);
    if (withNormals_) normalBuf_.push_back(p.normal);
    ++count_;
    if (records_.size() >= kLasBlockRecords * kLasRecordSize) writeBlock();
    return Add::added;
}

// Buffers are emptied even after a failed write: writeFailed_ stops further output and commit will
// refuse, so keeping the data would just grow memory.
void LasFileSink::writeBlock()
{
    std::string why;
    if (las_.isOpen() && !records_.empty() && !writeFailed_ && !las_.write(records_.data(), records_.size(), why))
        writeFailed_ = true, lastError_ = systemReason(why);
    records_.clear();
    if (normals_.isOpen() && !normalBuf_.empty() && !writeFailed_ &&
        !normals_.write(normalBuf_.data(), normalBuf_.size() * 4, why))
        writeFailed_ = true, lastError_ = systemReason(why);
    normalBuf_.clear();
}

LasFileSink::Commit LasFileSink::commit()
{
    if (!las_.isOpen()) return Commit::neverOpened;
    writeBlock();
    if (count_ == 0) {
        abandon();
        return Commit::noPoints;
    }
    if (full_) {
        abandon();
        return Commit::tooMany;
    }
    if (overflow_) {
        abandon();
        return Commit::overflow;
    }
    LasHeaderFields f;
    f.software = software_;
    f.count = count_;
    for (int a = 0; a < 3; ++a) {
        f.offset[a] = offset_[a];
        f.minimum[a] = min_[a];
        f.maximum[a] = max_[a];
    }
    unsigned char header[kLasHeaderSize];
    encodeLasHeader(f, header);
    std::string why;
    bool ok = !writeFailed_ && las_.writeAt(0, header, kLasHeaderSize, why);
    if (ok && durable_) ok = las_.sync(why);
    if (ok) ok = las_.close(why);
    if (!ok) {
        // The reason of an earlier write failure is kept; abandon leaves it in place for the
        // caller to read.
        if (lastError_.empty()) lastError_ = systemReason(why);
        abandon();
        return Commit::writeFailed;
    }
    // A sidecar that fails from here on costs only the normals: the LAS file is still put in
    // place.
    bool normalsOk = true;
    if (normals_.isOpen()) {
        unsigned char cnt[8];
        putU64(cnt, count_);
        normalsOk = normals_.writeAt(8, cnt, 8, why);
        if (normalsOk && durable_) normalsOk = normals_.sync(why);
        // close stands first so that it runs even when normalsOk is already false; the file must
        // be closed before it is renamed or removed.
        normalsOk = normals_.close(why) && normalsOk;
    }
    if (!replaceFile(tempLas_, target_)) {
        abandon();
        return Commit::renameFailed;
    }
    tempLas_.clear();
    std::error_code ec;
    const fs::path sidecar = normalsSidecarPath(target_);
    // A sidecar that is not the new file's own must not stay beside it: its count could match by chance.
    if (!withNormals_ || !normalsOk || !replaceFile(tempNormals_, sidecar)) fs::remove(sidecar, ec);
    if (!tempNormals_.empty()) fs::remove(tempNormals_, ec);
    tempNormals_.clear();
    return Commit::ok;
}

// The files are closed before they are removed, as Windows may refuse to delete an open one.
// Flags, counts and lastError_ stay readable until the next open.
void LasFileSink::abandon()
{
    las_.close();
    normals_.close();
    std::error_code ec;
    if (!tempLas_.empty()) fs::remove(tempLas_, ec);
    if (!tempNormals_.empty()) fs::remove(tempNormals_, ec);
    tempLas_.clear();
    tempNormals_.clear();
    records_.clear();
    normalBuf_.clear();
}

}  // namespace zelt
