#pragma once
// The one layout of every LAS file the program writes: LAS 1.2, point format 2 (26-byte records), scale 0.001,
// no variable length records, optionally with a ".normals" sidecar of one packed normal per record.
//
// LasFileSink is the single road into such a file. Every writer (the stream writer, the cloud export and each
// converter) hands it points; it quantises, tracks extents, refuses what a LAS 1.2 file cannot hold (more than
// 2^32-1 records, coordinates beyond the 32-bit range of the offset, non-finite coordinates), writes under a
// unique temporary name beside the target and only replaces the target once the file is complete.
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "core/length_text.h"
#include "platform/file.h"

namespace zelt {

inline constexpr std::uint32_t kLasHeaderSize = 227;
inline constexpr std::uint32_t kLasRecordSize = 26;
inline constexpr std::uint64_t kLasMaxPoints = 4294967295ull;
inline constexpr std::uint64_t kLasBlockRecords = 65536;  // records per block write
inline constexpr double kLasScale = 0.001;
inline constexpr char kNormalsMagic[8] = {'Z', 'E', 'L', 'T', 'N', 'R', 'M', '1'};

// The fields of the public header that vary between files; everything else is fixed.
struct LasHeaderFields {
    std::string software;     // generating software, at most 32 bytes are kept
    std::uint64_t count = 0;  // written as u32: callers refuse counts above kLasMaxPoints first
    double offset[3] = {0, 0, 0};
    double minimum[3] = {0, 0, 0};
    double maximum[3] = {0, 0, 0};
};

// The 227 header bytes for the given fields (little-endian).
void encodeLasHeader(const LasHeaderFields& fields, unsigned char out[kLasHeaderSize]);

// round((value - offset) / 0.001) with halves away from zero, or false when the result is not a finite value
// inside the signed 32-bit range (which also catches NaN).
bool quantiseLasCoordinate(double value, double offset, std::int32_t& out);

// How far from the offset a coordinate in `unit` may lie, as a refusal words it: "2,147 km", in feet "406 mi"
// (the 32-bit range of thousandths of the file's own unit).
std::string lasReachText(LengthUnit unit);

// The ".normals" sidecar path of a LAS file: its full name with ".normals" appended.
std::filesystem::path normalsSidecarPath(const std::filesystem::path& lasPath);

// One point as the sink takes it: absolute coordinates, 16-bit intensity and colour, a class byte and an
// optional packed normal (x, y, z as signed bytes, byte 3 = 1 when present), copied as given.
struct LasPointIn {
    double x = 0, y = 0, z = 0;
    std::uint16_t intensity = 0;
    std::uint8_t classification = 0;
    std::uint16_t red = 0, green = 0, blue = 0;
    std::uint32_t normal = 0;  // the 4 sidecar bytes in memory order
};

// The 26-byte record of a point whose x, y, z are relative to the file's offset; false (nothing written) when
// a coordinate is not finite or leaves the 32-bit range.
bool encodeLasRecord(const LasPointIn& relative, unsigned char out[kLasRecordSize]);

class LasFileSink {
public:
    enum class Add { added, skipped, overflow, full };
    enum class Commit { ok, neverOpened, noPoints, tooMany, overflow, writeFailed, renameFailed };

    explicit LasFileSink(std::string software);
    ~LasFileSink();  // abandons an uncommitted file
    LasFileSink(const LasFileSink&) = delete;
    LasFileSink& operator=(const LasFileSink&) = delete;

    // Creates a unique temporary file beside the target (and one for the sidecar when withNormals). On failure
    // the error text names the folder that cannot be written; nothing is left behind.
    // durable: sync the files before they replace the target (exports of the user's data; conversions, which can
    // always be made again from their source, skip it).
    bool open(const std::filesystem::path& target, bool withNormals, std::string* error, bool durable = false);
    // Fixes the offset before the first point; without it the first finite point's floor sets it.
    void setOffset(double x, double y, double z);
    bool hasOffset() const { return offsetSet_; }

    // skipped: a non-finite coordinate (not written, counted in skippedCount); overflow: the point is more than
    // 2,147 km from the offset on some axis (not written, and commit refuses); full: the file already holds
    // kLasMaxPoints records (not written, and commit refuses).
    Add add(const LasPointIn& p);
    // The same for a point whose x, y, z are already relative to the offset (which must be set): quantised as
    // they are, so that a large offset costs no precision.
    Add addRelative(const LasPointIn& p);
    // Records built elsewhere (encodeLasRecord against this sink's offset, which must be set), with their
    // absolute extents. full when they would take the file past kLasMaxPoints (nothing is written then).
    Add addRecords(const unsigned char* records, std::uint64_t n, const double minimum[3], const double maximum[3]);
    // Points a caller encoding records itself dropped for a non-finite coordinate, counted as add counts them.
    void countSkipped(std::uint64_t n) { skipped_ += n; }

    // Writes the header, closes and checks both files, then renames them over the target in one step each.
    // Without normals an old sidecar of the target is removed once the new LAS is in place.
    Commit commit();
    // Closes and deletes the temporary files. Safe to call more than once.
    void abandon();

    bool isOpen() const { return las_.isOpen(); }
    // The system's reason for the last write failure, " (system error N: text)" or empty.
    const std::string& lastError() const { return lastError_; }
    std::uint64_t count() const { return count_; }
    std::uint64_t skippedCount() const { return skipped_; }
    bool overflowed() const { return overflow_; }
    const std::filesystem::path& target() const { return target_; }
    const std::filesystem::path& tempPath() const { return tempLas_; }
    const double* offset() const { return offset_; }
    const double* minimum() const { return min_; }
    const double* maximum() const { return max_; }

private:
    void writeBlock();
    Add append(const LasPointIn& p, const double rel[3]);

    std::string software_;
    std::filesystem::path target_, tempLas_, tempNormals_;
    zelt::platform::File las_, normals_;
    std::string lastError_;
    bool durable_ = false;
    bool withNormals_ = false;
    bool offsetSet_ = false;
    bool overflow_ = false;
    bool full_ = false;
    bool writeFailed_ = false;
    double offset_[3] = {0, 0, 0};
    double min_[3] = {1e300, 1e300, 1e300};
    double max_[3] = {-1e300, -1e300, -1e300};
    std::uint64_t count_ = 0;
    std::uint64_t skipped_ = 0;
    std::vector<unsigned char> records_;
    std::vector<std::uint32_t> normalBuf_;
};

// A temporary name beside target, unique in this process and across processes: "<name>.<token>.tmp".
std::filesystem::path uniqueTempPath(const std::filesystem::path& target);

// Moves from over to in one rename (the old file stays until the rename succeeds); falls back to copy and
// rename when the two lie on different volumes. False with nothing changed at `to` on failure.
bool replaceFile(const std::filesystem::path& from, const std::filesystem::path& to);

}  // namespace zelt
