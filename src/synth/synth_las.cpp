/*
 * Turns vectors of four point types into LAS files through one shared template. Each public writer
 * supplies a WriterKind with its texts and switches, and a small lambda that maps its point to a
 * Rec. writeFamily then checks the count, scans the bounds, writes the header, and streams the
 * records in blocks. The file is committed only if every step succeeded; otherwise the writer
 * returns false with an error text.
 */
#include "synth/synth_las.h"

#include "cloud/formats/las_writer.h"
#include "platform/atomic_file.h"
#include "synth/synth_output.h"
#include "synth/synth_progress.h"

#include <cmath>
#include <cstring>

namespace zelt {
namespace {

// Shifting gives little-endian bytes, as LAS requires, whatever the byte order of the machine:
// 1500 is 0x05DC and becomes DC 05 00 00.
void putU32(unsigned char* p, std::uint32_t v)
{
    for (int i = 0; i < 4; ++i) p[i] = static_cast<unsigned char>(v >> (8 * i));
}

void putU16(unsigned char* p, std::uint16_t v)
{
    p[0] = static_cast<unsigned char>(v);
    p[1] = static_cast<unsigned char>(v >> 8);
}

// One point as the shared loop sees it.
struct Rec {
    double x, y, z;
    std::uint16_t intensity, r, g, b;
    std::uint8_t cls;
};

struct WriterKind {
    const char* software;
    const char* openFailure;
    bool offsets;  // floor of the minima (scan job) instead of 0
    bool firstReturnCount;
};

// Goes over the points twice, because the header comes first in the file and needs the bounds, and
// the records need the offset derived from them. toRec therefore runs twice per point, or three
// times for the first, and must return the same value each time. An empty vector yields a file
// with a header and no records.
template <class P, class ToRec>
bool writeFamily(const std::string& path, const std::vector<P>& pts, const WriterKind& kind, ToRec toRec,
                 std::string* error)
{
    // Tested before the file is opened, so a refused count leaves nothing on disk.
    const std::string tooMany = lasCountProblem(pts.size());
    if (!tooMany.empty()) {
        setText(error, tooMany);
        return false;
    }
    platform::AtomicFileWriter file{std::filesystem::path(path)};
    std::string why;
    if (!file.open(why)) {
        setText(error, std::string(kind.openFailure) + path);
        return false;
    }
    LasHeaderFields f;
    f.software = kind.software;
    f.count = pts.size();
    if (!pts.empty()) {
        // The bounds start from a real point, not from zero, which would wrongly stretch them for
        // a cloud far from the origin.
        const Rec r0 = toRec(pts.front());
        double lo[3] = {r0.x, r0.y, r0.z}, hi[3] = {r0.x, r0.y, r0.z};
        for (const P& p : pts) {
            const Rec r = toRec(p);
            const double v[3] = {r.x, r.y, r.z};
            for (int a = 0; a < 3; ++a) {
                if (v[a] < lo[a]) lo[a] = v[a];
                if (v[a] > hi[a]) hi[a] = v[a];
            }
        }
        for (int a = 0; a < 3; ++a) {
            f.minimum[a] = lo[a];
            f.maximum[a] = hi[a];
            f.offset[a] = kind.offsets ? std::floor(lo[a]) : 0.0;
        }
    }
    unsigned char header[kLasHeaderSize];
    encodeLasHeader(f, header);
    // The synthetic files carry no system identifier, no creation date and, but for the scan job, no
    // by-return counts: the same settings give the same bytes on any day and machine.
    std::memset(header + 26, 0, 32);
    // Day and year of creation, two bytes each. These patches must come after encodeLasHeader,
    // which fills the buffer, and before the write.
    std::memset(header + 90, 0, 4);
    // The first of the five by-return counts, the one for first returns.
    if (!kind.firstReturnCount) std::memset(header + 111, 0, 4);
    bool ok = file.write(header, kLasHeaderSize, why);

    std::vector<unsigned char> block;
    block.reserve(kLasBlockRecords * kLasRecordSize);
    for (std::size_t i = 0; ok && i < pts.size(); ++i) {
        const Rec r = toRec(pts[i]);
        const double v[3] = {r.x, r.y, r.z};
        // Zeroed for each point, so the fields not set below, such as scan angle, user data and
        // point source, are stored as 0.
        unsigned char rec[kLasRecordSize] = {};
        for (int a = 0; a < 3; ++a) {
            std::int32_t q;
            if (!quantiseLasCoordinate(v[a], f.offset[a], q)) {
                setText(error, "a coordinate lies more than 2,147 km from the file's offset: LAS cannot store it");
                // Leaves before commit, so the target file is not replaced by a partial one.
                return false;
            }
            // The cast keeps the two's complement bits, so -1 is written as FF FF FF FF.
            putU32(rec + 4 * a, static_cast<std::uint32_t>(q));
        }
        putU16(rec + 12, r.intensity);
        // Return number 1 in the low three bits and one return in the next three: 1 + (1 << 3) =
        // 9.
        rec[14] = 9;
        rec[15] = r.cls;
        putU16(rec + 20, r.r);
        putU16(rec + 22, r.g);
        putU16(rec + 24, r.b);
        block.insert(block.end(), rec, rec + kLasRecordSize);
        // Whole records are added one at a time, so the block reaches this size exactly. clear
        // keeps the capacity, and the same memory serves the next block.
        if (block.size() >= kLasBlockRecords * kLasRecordSize) {
            ok = file.write(block.data(), block.size(), why);
            block.clear();
        }
    }
    // Writes the last, partly filled block. After a failed write, this and the commit are skipped
    // and why still holds that failure's reason.
    if (ok && !block.empty()) ok = file.write(block.data(), block.size(), why);
    if (ok) ok = file.commit(why);
    if (!ok) setText(error, cannotWriteText(path, why));
    return ok;
}

}  // namespace

// The limit is the largest value of the header's 32-bit point count; an empty string means the
// count fits.
std::string lasCountProblem(std::uint64_t count)
{
    if (count <= kLasMaxPoints) return {};
    return "more than 4,294,967,295 points: a LAS 1.2 file cannot hold them";
}

bool writeSyntheticLas(const std::string& path, const std::vector<TestPoint>& pts, std::string* error)
{
    static const WriterKind kind{"zelt-las-gen", "cannot create file: ", false, false};
    // Test points have neither intensity nor class, so both are written as 0.
    return writeFamily(path, pts, kind, [](const TestPoint& p) { return Rec{p.x, p.y, p.z, 0, p.r, p.g, p.b, 0}; },
                       error);
}

bool writeLessonLas(const std::string& path, const std::vector<Pt>& pts, std::string* error)
{
    static const WriterKind kind{"zelt-synth-tutorial", "cannot create ", false, false};
    return writeFamily(path, pts, kind, [](const Pt& p) { return Rec{p.x, p.y, p.z, 0, p.r, p.g, p.b, p.cls}; },
                       error);
}

bool writeDamLas(const std::string& path, const std::vector<DamPoint>& pts, std::string* error)
{
    static const WriterKind kind{"zelt-synth-dam", "cannot create ", false, false};
    return writeFamily(path, pts, kind,
                       [](const DamPoint& p) { return Rec{p.x, p.y, p.z, 0, p.r, p.g, p.b, p.cls}; }, error);
}

bool writeScanLas(const std::string& path, const std::vector<ScanPoint>& pts, std::string* error)
{
    static const WriterKind kind{"zelt-synth-scanjob", "cannot create ", true, true};
    // Multiplying by 257 spreads 8-bit colours over the full 16 bits: 0 stays 0, 128 becomes 32896
    // and 255 becomes 65535. A factor of 256 would stop at 65280.
    return writeFamily(path, pts, kind,
                       [](const ScanPoint& p) {
                           return Rec{p.x,
                                      p.y,
                                      p.z,
                                      p.intensity,
                                      std::uint16_t(p.r * 257),
                                      std::uint16_t(p.g * 257),
                                      std::uint16_t(p.b * 257),
                                      p.cls};
                       },
                       error);
}

}  // namespace zelt
