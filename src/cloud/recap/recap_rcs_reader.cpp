/*
 * Turns an RCS scan into points of a LAS file in two passes that share an RcsScan. The first reads
 * the header, walks the section table and adds up the leaf records, keeping only offsets, counts
 * and the placement. The second opens the file again, loads the leaf records once more and walks
 * the point pages in leaf order, one page in memory at a time. It checks little itself, so it must
 * run only on a scan whose ok is set.
 */
#include "cloud/recap/recap_rcs_reader.h"
#include "core/refusal.h"

#include <cmath>
#include <cstring>
#include <vector>

#include "cloud/pack/pack_bytes.h"
#include "cloud/recap/recap_rcs_format.h"
#include "platform/file.h"

namespace zelt::recap {
namespace {

namespace fs = std::filesystem;
using pack::loadU32;
using pack::loadU64;

// Goes through the integer loader and copies the bits, so p needs no alignment for a double.
double loadF64(const unsigned char* p)
{
    const std::uint64_t bits = loadU64(p);
    double v;
    std::memcpy(&v, &bits, 8);
    return v;
}

std::string nameOf(const fs::path& path) { return path.filename().string(); }

// Only the x edge of the cube is kept, because the cell is taken to have equal sides. variant is
// the first inner count: zero selects the 20-byte record layout, anything else the 16-byte one.
struct LeafView {
    double cubeMinX, cubeMinY, cubeMinZ, cubeMaxX;
    std::uint32_t points, pageLength, variant;
};

// The values are listed in the order LeafView declares its fields, so reordering the fields would
// silently mix them up.
LeafView leafAt(const unsigned char* rec)
{
    return {loadF64(rec + leaf::cubeMin),      loadF64(rec + leaf::cubeMin + 8), loadF64(rec + leaf::cubeMin + 16),
            loadF64(rec + leaf::cubeMax),      loadU32(rec + leaf::pointCount),  loadU32(rec + leaf::pageLength),
            loadU32(rec + leaf::innerCounts)};
}

// The byte offset of record i inside its page.
std::uint64_t recordOffset(const LeafView& l, std::uint32_t i)
{
    // These records sit packed at the end of the page: with a page of 100 bytes and 3 points they
    // start at 52, 68 and 84.
    if (l.variant != 0) return l.pageLength - std::uint64_t(kPointRecordSize) * l.points + kPointRecordSize * i;
    if (l.points == 1) return l.pageLength - kPointRecordSize;
    // The stride is 20 bytes after 4 leading ones, so record i ends at 20 * (i + 1) and a page of
    // 20 bytes per point holds them all. Record 2 takes bytes 44 to 59.
    return 4 + std::uint64_t(kPointRecordSizeWide) * i;
}

// R = Rz(gamma) * Ry(beta) * Rx(alpha).
void rotationMatrix(const double a[3], double m[3][3])
{
    const double ca = std::cos(a[0]), sa = std::sin(a[0]), cb = std::cos(a[1]), sb = std::sin(a[1]),
                 cg = std::cos(a[2]), sg = std::sin(a[2]);
    m[0][0] = cg * cb;
    m[0][1] = cg * sb * sa - sg * ca;
    m[0][2] = cg * sb * ca + sg * sa;
    m[1][0] = sg * cb;
    m[1][1] = sg * sb * sa + cg * ca;
    m[1][2] = sg * sb * ca - cg * sa;
    m[2][0] = -sb;
    m[2][1] = cb * sa;
    m[2][2] = cb * ca;
}

// Returns true for a point the sink skips as well, so skipping doesn't end the conversion. When
// the sink refuses a point, the reason is left in sink.stop for readPoints to report.
bool appendPoint(LasSink& sink, double x, double y, double z, const unsigned char* rec, bool hasColour)
{
    LasFileSink& file = sink.file;
    if (!file.hasOffset())
        file.setOffset(std::floor(x * 1000) / 1000, std::floor(y * 1000) / 1000, std::floor(z * 1000) / 1000);
    LasPointIn p;
    p.x = x;
    p.y = y;
    p.z = z;
    // Multiplying by 257 stretches a byte over the full 16-bit range: 0 stays 0 and 255 becomes
    // 65535.
    p.intensity = std::uint16_t(rec[8] * 257);
    p.classification = std::uint8_t(loadU64(rec) >> kClassShift);
    const unsigned char grey = 200;
    // The record stores blue, green and red in that order from byte 9. A scan without colour gets
    // an even grey of 200 * 257 = 51400.
    p.red = std::uint16_t((hasColour ? rec[11] : grey) * 257);
    p.green = std::uint16_t((hasColour ? rec[10] : grey) * 257);
    p.blue = std::uint16_t((hasColour ? rec[9] : grey) * 257);
    switch (file.add(p)) {
    case LasFileSink::Add::added:
    case LasFileSink::Add::skipped: return true;
    case LasFileSink::Add::overflow:
        // A scan states no unit: its reach is worded as for metres.
        sink.stop = "a point lies more than " + lasReachText(LengthUnit::unstated) +
                    " from the first one: its coordinates do not fit a LAS file";
        return false;
    case LasFileSink::Add::full: sink.stop = "cloud too large for LAS 1.2"; return false;
    }
    return false;
}

}  // namespace

// Problems with the file itself return false. Once the version is accepted, later problems go
// through unusable, which returns true with ok still false and keeps the fields read so far.
bool openRcs(const fs::path& path, RcsScan& scan, std::string* err)
{
    scan = RcsScan{};
    scan.path = path;
    const std::string name = nameOf(path);
    platform::File f;
    std::string why;
    if (!f.open(path, platform::FileMode::Read, why)) return refuse(err, "cannot open " + name);
    std::uint64_t length = 0;
    unsigned char h[kRcsHeaderRead];
    if (!f.size(length, why) || length < kRcsHeaderRead || !f.readAt(0, h, sizeof h, why))
        return refuse(err, name + ": too small to be an RCS scan");
    if (std::memcmp(h, kRcsMagic, sizeof kRcsMagic) != 0)
        return refuse(err, name + ": not a ReCap scan (no ADOCT magic)");
    const std::uint32_t version = loadU32(h + hdr::version);
    if (version != kRcsVersion) return refuse(err, name + ": unsupported RCS version " + std::to_string(version));
    for (int i = 0; i < 3; ++i) {
        scan.translation[i] = loadF64(h + hdr::translation + 8 * i);
        scan.rotation[i] = loadF64(h + hdr::rotation + 8 * i);
        scan.scale[i] = loadF64(h + hdr::scale + 8 * i);
    }
    scan.declaredPoints = loadU32(h + hdr::pointCount);
    scan.hasColour = h[hdr::hasColour] != 0;

    const auto unusable = [&](const char* text) {
        scan.error = text;
        return true;
    };
    const std::uint32_t count = loadU32(h + hdr::sectionCount);
    // The limit also keeps the table inside the buffer: the eighth entry ends at 309 + 8 * 24 =
    // 501, below the 512 bytes read.
    if (count < 1 || count > kMaxSections) return unusable("unrecognised section table");
    bool structured = false, havePayload = false;
    for (std::uint32_t i = 0; i < count; ++i) {
        const unsigned char* e = h + hdr::sectionTable + 24 * i;
        const std::uint64_t offset = loadU64(e), size = loadU64(e + 8), type = loadU64(e + 16);
        // The first comparison catches a sum that wraps around 64 bits, which would otherwise pass
        // the second one.
        if (offset + size < offset || offset + size > length) return unusable("corrupt section table");
        if (type == std::uint64_t(Section::nodeTable)) {
            scan.nodeTableOffset = offset;
            // Eight bytes precede the leaf records, so a table of 744 bytes holds (744 - 8) / 368
            // = 2 leaves.
            if (size < 8 || (size - 8) % kLeafRecordSize != 0) return unusable("unexpected node table size");
            scan.leafCount = (size - 8) / kLeafRecordSize;
        } else if (type == std::uint64_t(Section::payload)) {
            scan.payloadOffset = offset;
            scan.payloadEnd = offset + size;
            havePayload = true;
        } else if (type == std::uint64_t(Section::sphericalA) || type == std::uint64_t(Section::sphericalB)) {
            structured = true;
        }
    }
    // Tested before the payload, so a spherical scan that has no payload section still gets this
    // reason.
    if (structured)
        return unusable("structured scan (spherical encoding) -- unify or export the project in ReCap Pro first");
    if (scan.leafCount == 0 || !havePayload || scan.payloadEnd == scan.payloadOffset)
        return unusable("no point payload found");
    // The section check bounds this allocation, as the table can't be longer than the file.
    std::vector<unsigned char> records(scan.leafCount * kLeafRecordSize);
    if (!f.readAt(scan.nodeTableOffset + 8, records.data(), records.size(), why))
        return unusable("truncated node table");
    std::uint64_t pages = 0;
    for (std::uint64_t i = 0; i < scan.leafCount; ++i) {
        const LeafView l = leafAt(records.data() + i * kLeafRecordSize);
        scan.totalPoints += l.points;
        // recordOffset relies on this minimum: without it, a short page would let record offsets
        // fall outside the page buffer.
        const std::uint64_t least = std::uint64_t(l.points) * (l.variant ? kPointRecordSize : kPointRecordSizeWide);
        if (l.pageLength < least) return unusable("page/record size mismatch (unknown layout variant)");
        pages += l.pageLength;
    }
    // Pages carry no offsets of their own. readPoints finds each by adding the lengths before it,
    // so the lengths must fill the payload exactly.
    if (pages != scan.payloadEnd - scan.payloadOffset)
        return unusable("page sizes do not add up (unknown layout variant)");
    if (scan.totalPoints == 0) return unusable("empty scan");
    scan.ok = true;
    return true;
}

// A failure part way leaves the points already added in the sink, so the caller must discard that
// output.
bool RcsScan::readPoints(LasSink& sink, std::string* err, const std::function<void(std::uint64_t)>& progress) const
{
    const std::string name = nameOf(path);
    platform::File f;
    std::string why;
    if (!f.open(path, platform::FileMode::Read, why)) return refuse(err, "cannot open " + name);
    std::vector<unsigned char> records(leafCount * kLeafRecordSize);
    if (!f.readAt(nodeTableOffset + 8, records.data(), records.size(), why))
        return refuse(err, name + ": truncated node table");
    // Skipping a zero rotation saves the matrix product for every point.
    const bool rotate =
        std::fabs(rotation[0]) > 1e-12 || std::fabs(rotation[1]) > 1e-12 || std::fabs(rotation[2]) > 1e-12;
    double m[3][3];
    rotationMatrix(rotation, m);
    std::vector<unsigned char> page;
    std::uint64_t at = payloadOffset, decoded = 0;
    for (std::uint64_t i = 0; i < leafCount; ++i) {
        const LeafView l = leafAt(records.data() + i * kLeafRecordSize);
        if (l.points > 0) {
            page.resize(l.pageLength);
            if (!f.readAt(at, page.data(), page.size(), why)) return refuse(err, name + ": truncated point page");
            // The tolerance is one and a half cell edges plus a centimetre: a 32 m cell accepts
            // offsets up to 48.01 m.
            const double w = (l.cubeMaxX - l.cubeMinX) * 1.5 + 0.01;
            for (std::uint32_t k = 0; k < l.points; ++k) {
                const unsigned char* rec = page.data() + recordOffset(l, k);
                const std::uint64_t bits = loadU64(rec);
                // Three 18-bit fields, x lowest, count millimetres from the cell's minimum corner:
                // 1500 gives 1.5 and the largest value 262.143.
                const double q[3] = {double(bits & kQuantMax) * 0.001, double((bits >> 18) & kQuantMax) * 0.001,
                                     double((bits >> 36) & kQuantMax) * 0.001};
                // Only the first point of a page is tested, enough to notice a wrongly chosen
                // layout. Cells with no width are exempt.
                if (k == 0 && l.cubeMaxX - l.cubeMinX > 1e-9 && (q[0] > w || q[1] > w || q[2] > w))
                    return refuse(err, name + ": quantisation outside the cell (unknown variant)");
                // The order matters: cell corner first, then scale, rotation and finally
                // translation.
                double p[3] = {(q[0] + l.cubeMinX) * scale[0], (q[1] + l.cubeMinY) * scale[1],
                               (q[2] + l.cubeMinZ) * scale[2]};
                if (rotate) {
                    const double r[3] = {m[0][0] * p[0] + m[0][1] * p[1] + m[0][2] * p[2],
                                         m[1][0] * p[0] + m[1][1] * p[1] + m[1][2] * p[2],
                                         m[2][0] * p[0] + m[2][1] * p[1] + m[2][2] * p[2]};
                    // The product goes through r because each row needs all three old values of p.
                    std::memcpy(p, r, sizeof p);
                }
                if (!appendPoint(sink, p[0] + translation[0], p[1] + translation[1], p[2] + translation[2], rec,
                                 hasColour))
                    return refuse(err, name + ": " + sink.stop);
            }
            decoded += l.points;
            if (progress && i % 64 == 0) progress(decoded);
        }
        // Stands outside the test for points, so an empty leaf that still has a page doesn't shift
        // the pages after it.
        at += l.pageLength;
    }
    // Reports the final count, which the report at every 64th leaf usually misses.
    if (progress) progress(decoded);
    return true;
}

}  // namespace zelt::recap
