#include "cloud/las_writer.h"

#include <algorithm>
#include <atomic>
#include <cmath>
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
    const auto n = static_cast<std::uint32_t>(std::min<std::uint64_t>(f.count, kLasMaxPoints));
    putU32(h + 107, n);
    putU32(h + 111, n);
    for (int a = 0; a < 3; ++a) putF64(h + 131 + 8 * a, kLasScale);
    for (int a = 0; a < 3; ++a) putF64(h + 155 + 8 * a, f.offset[a]);
    for (int a = 0; a < 3; ++a) {
        putF64(h + 179 + 16 * a, f.maximum[a]);
        putF64(h + 187 + 16 * a, f.minimum[a]);
    }
}

bool quantiseLasCoordinate(double value, double offset, std::int32_t& out)
{
    const double q = std::round((value - offset) / kLasScale);
    if (!(q >= -2147483648.0 && q <= 2147483647.0)) return false;
    out = static_cast<std::int32_t>(q);
    return true;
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
    std::error_code ec;
    fs::rename(from, to, ec);
    if (!ec) return true;
    if (ec != std::errc::cross_device_link) return false;
    // Another volume: copy next to the target first, then rename there, so the target is still replaced in one
    // step.
    const fs::path near = uniqueTempPath(to);
    fs::copy_file(from, near, fs::copy_options::overwrite_existing, ec);
    if (ec) {
        fs::remove(near, ec);
        return false;
    }
    fs::rename(near, to, ec);
    if (ec) {
        fs::remove(near, ec);
        return false;
    }
    fs::remove(from, ec);
    return true;
}

LasFileSink::LasFileSink(std::string software) : software_(std::move(software)) {}

LasFileSink::~LasFileSink() { abandon(); }

bool LasFileSink::open(const fs::path& target, bool withNormals, std::string* error)
{
    abandon();
    withNormals_ = offsetSet_ = overflow_ = full_ = writeFailed_ = false;
    count_ = skipped_ = 0;
    for (int a = 0; a < 3; ++a) {
        offset_[a] = 0;
        min_[a] = 1e300;
        max_[a] = -1e300;
    }
    target_ = target;
    tempLas_ = uniqueTempPath(target);
    las_ = std::fopen(tempLas_.c_str(), "wb");
    if (!las_) {
        if (error) *error = "cannot write in the folder " + target.parent_path().string();
        tempLas_.clear();
        return false;
    }
    std::setvbuf(las_, nullptr, _IOFBF, 1 << 20);
    withNormals_ = withNormals;
    if (withNormals) {
        tempNormals_ = uniqueTempPath(normalsSidecarPath(target));
        normals_ = std::fopen(tempNormals_.c_str(), "wb");
        if (!normals_) {
            if (error) *error = "cannot open the normals sidecar for writing";
            tempNormals_.clear();
            abandon();
            return false;
        }
        unsigned char head[16] = {};
        std::memcpy(head, kNormalsMagic, 8);
        if (std::fwrite(head, 1, 16, normals_) != 16) writeFailed_ = true;
    }
    const unsigned char zeros[kLasHeaderSize] = {};
    if (std::fwrite(zeros, 1, kLasHeaderSize, las_) != kLasHeaderSize) writeFailed_ = true;
    records_.reserve(kLasBlockRecords * kLasRecordSize);
    if (withNormals) normalBuf_.reserve(kLasBlockRecords);
    return true;
}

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
    if (count_ >= kLasMaxPoints) {
        full_ = true;
        return Add::full;
    }
    if (!offsetSet_) setOffset(std::floor(p.x), std::floor(p.y), std::floor(p.z));
    std::int32_t q[3];
    const double v[3] = {p.x, p.y, p.z};
    for (int a = 0; a < 3; ++a) {
        if (!quantiseLasCoordinate(v[a], offset_[a], q[a])) {
            overflow_ = true;
            return Add::overflow;
        }
    }
    for (int a = 0; a < 3; ++a) {
        if (v[a] < min_[a]) min_[a] = v[a];
        if (v[a] > max_[a]) max_[a] = v[a];
    }
    const std::size_t at = records_.size();
    records_.resize(at + kLasRecordSize);
    unsigned char* r = records_.data() + at;
    putU32(r, static_cast<std::uint32_t>(q[0]));
    putU32(r + 4, static_cast<std::uint32_t>(q[1]));
    putU32(r + 8, static_cast<std::uint32_t>(q[2]));
    putU16(r + 12, p.intensity);
    r[14] = 9;
    r[15] = p.classification;
    r[16] = r[17] = r[18] = r[19] = 0;
    putU16(r + 20, p.red);
    putU16(r + 22, p.green);
    putU16(r + 24, p.blue);
    if (withNormals_) normalBuf_.push_back(p.normal);
    ++count_;
    if (records_.size() >= kLasBlockRecords * kLasRecordSize) writeBlock();
    return Add::added;
}

void LasFileSink::writeBlock()
{
    if (las_ && !records_.empty() &&
        std::fwrite(records_.data(), 1, records_.size(), las_) != records_.size())
        writeFailed_ = true;
    records_.clear();
    if (normals_ && !normalBuf_.empty() &&
        std::fwrite(normalBuf_.data(), 4, normalBuf_.size(), normals_) != normalBuf_.size())
        writeFailed_ = true;
    normalBuf_.clear();
}

LasFileSink::Commit LasFileSink::commit()
{
    if (!las_) return Commit::neverOpened;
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
    bool ok = !writeFailed_ && !injectedFailure_;
    ok = ok && std::fseek(las_, 0, SEEK_SET) == 0 && std::fwrite(header, 1, kLasHeaderSize, las_) == kLasHeaderSize;
    ok = ok && std::fflush(las_) == 0 && !std::ferror(las_);
    const bool closed = std::fclose(las_) == 0;
    las_ = nullptr;
    bool normalsOk = true;
    if (normals_) {
        unsigned char cnt[8];
        putU64(cnt, count_);
        normalsOk = std::fseek(normals_, 8, SEEK_SET) == 0 && std::fwrite(cnt, 1, 8, normals_) == 8 &&
                    std::fflush(normals_) == 0 && !std::ferror(normals_);
        normalsOk = (std::fclose(normals_) == 0) && normalsOk;
        normals_ = nullptr;
    }
    if (!ok || !closed) {
        abandon();
        return Commit::writeFailed;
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

void LasFileSink::abandon()
{
    if (las_) std::fclose(las_);
    if (normals_) std::fclose(normals_);
    las_ = normals_ = nullptr;
    std::error_code ec;
    if (!tempLas_.empty()) fs::remove(tempLas_, ec);
    if (!tempNormals_.empty()) fs::remove(tempNormals_, ec);
    tempLas_.clear();
    tempNormals_.clear();
    records_.clear();
    normalBuf_.clear();
}

}  // namespace zelt
