/*
 * Turns an E57 scan file into one LAS file and writes small companion files for it: station
 * positions, acquisition times, coordinate system and, for gridded scans, normals. convertToLas
 * drives the work: it reads the scan list, reuses an earlier LAS when that is allowed, and
 * otherwise decodes scan after scan in batches. Points are posed and encoded in parallel, then
 * handed to one sink in file order, because the normals file matches the LAS by position alone.
 * The LAS is committed first, then the normals replace their target, and the text sidecars come
 * last.
 */
#include "cloud/e57/e57_convert.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <chrono>

#include "cloud/formats/cloud_formats.h"
#include "cloud/formats/converter.h"
#include "cloud/formats/las_crs.h"
#include "platform/utf8_path.h"
#include "cloud/formats/las_writer.h"
#include "cloud/e57/e57_normals.h"
#include "core/parallel.h"
#include "platform/atomic_file.h"
#include "platform/file.h"

namespace e57 {
namespace fs = std::filesystem;

namespace {

constexpr const char* kDefaultIntensitySentence =
    "No intensity range declared (no intensityLimits and no prototype minimum/maximum) -- a default was assumed, "
    "so the intensity view may be flat or over-bright.";

std::string fixed(double v, int decimals)
{
    char buf[64];
    auto r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed, decimals);
    return std::string(buf, r.ptr);
}

// Appends to the whole name instead of replacing the extension: "a.las" with ".time.txt" gives
// "a.las.time.txt", the name readTimeSidecar builds again when it looks for the times.
fs::path withSuffix(const fs::path& p, const char* suffix)
{
    fs::path q = p;
    q += suffix;
    return q;
}

// Unix times at which a leap second had been inserted (UTC), 1981 to 2017; GPS time has none.
constexpr std::int64_t kLeapSeconds[] = {362793600,  394329600,  425865600,  489024000,  567993600,  631152000,
                                         662688000,  709948800,  741484800,  773020800,  820454400,  867715200,
                                         915148800,  1136073600, 1230768000, 1341100800, 1435708800, 1483228800};

}  // namespace

fs::path lasPathBeside(const fs::path& source)
{
    return zelt::convertedLasBeside(source, zelt::cloudFormatOf(zelt::CloudKind::e57).lasSuffix);
}

fs::path cachedCloudPath(const fs::path& source) { return zelt::cachedCloudPathFor(lasPathBeside(source)); }

std::string gpsTimeText(double gps)
{
    // Written as a negated comparison so that NaN is turned away too. The upper bound keeps the
    // cast to integer in range and the year within the four digits printed below.
    if (!(gps > 0) || gps > 1e11) return {};
    const std::int64_t g = static_cast<std::int64_t>(std::floor(gps));
    // 315964800 is the Unix time of the GPS epoch, 6 January 1980. The sum still runs ahead of UTC
    // by the leap seconds, which the loop counts.
    std::int64_t unix = g + 315964800;
    // UTC = GPS - (leap seconds inserted before that moment).
    int leaps = 0;
    // The table is in UTC while unix is not yet, so each entry is compared after taking off the
    // leaps found so far and the one being tested. For GPS 46828801, unix is 362793601; less 1 it
    // reaches the first entry, so one leap is removed and the text reads 1981-07-01T00:00:00Z. The
    // inserted second itself, GPS 46828800, gives the same text.
    for (std::int64_t t : kLeapSeconds)
        if (unix - leaps - 1 >= t) ++leaps;
    unix -= leaps;
    using namespace std::chrono;
    const sys_seconds when{seconds{unix}};
    const sys_days day = floor<days>(when);
    const year_month_day ymd{day};
    const hh_mm_ss<seconds> hms{when - day};
    char buf[40];
    std::snprintf(buf, sizeof buf, "%04d-%02u-%02uT%02d:%02d:%02dZ", int(ymd.year()), unsigned(ymd.month()),
                  unsigned(ymd.day()), int(hms.hours().count()), int(hms.minutes().count()),
                  int(hms.seconds().count()));
    return buf;
}

// One line of x y z per usable scan, in scan order and with six decimals. The translation of the
// pose is the scanner position in the same system as the converted points. A failed write is not
// reported and does not stop the conversion.
void writeStationSidecar(const fs::path& lasPath, const FileInfo& info)
{
    std::string text;
    for (const auto& s : info.scans)
        if (s.usable)
            text += fixed(s.translation[0], 6) + " " + fixed(s.translation[1], 6) + " " + fixed(s.translation[2], 6) +
                    "\n";
    std::string error;
    zelt::platform::replaceFileAtomically(withSuffix(lasPath, ".station.txt"), text, error);
}

// The system the file's coordinateMetadata states (none when it states none or cannot be read: why says so).
zelt::CoordinateSystem statedSystem(const FileInfo& info, std::string& why)
{
    zelt::CoordinateSystem system;
    if (!info.coordinateMetadata.empty() && !zelt::coordinateSystemFromText(info.coordinateMetadata, system, why)) {
        // A non-empty why is the one sign of failure that writeCoordinateSidecar looks at, so a
        // parser that gives no reason still has to leave some text here. Empty metadata leaves why
        // untouched and yields a default system without a notice.
        if (why.empty()) why = "PROJ cannot read it";
        return {};
    }
    return system;
}

std::string writeCoordinateSidecar(const fs::path& lasPath, const zelt::CoordinateSystem& system,
                                   const std::string& why, const fs::path& source)
{
    std::string note;
    if (!why.empty())
        note = zelt::utf8Of(source) + ": its coordinateMetadata cannot be read: " + why +
               "; the cloud opens without a coordinate system.";
    std::string error;
    // Called even when system is the default one after unreadable metadata, so the sidecar follows
    // this source and not an earlier conversion. The returned note depends on why alone, not on
    // whether this write worked.
    zelt::writePrjSidecar(lasPath, system, error);
    return note;
}

// One line per usable scan: start, end, clock flag, origin of the time, UTC text. A scan without
// its own time borrows the creation time of the file for both ends, is marked "file" and gets flag
// 0; if that time is missing too, the scan has no line. readTimeSidecar depends on this word
// order.
void writeTimeSidecar(const fs::path& lasPath, const FileInfo& info)
{
    std::string text;
    for (const auto& s : info.scans) {
        if (!s.usable) continue;
        double start = s.acquisitionStart, end = s.acquisitionEnd;
        const char* from = "scan";
        if (!s.hasTime) {
            if (!(info.creationTime > 0)) continue;
            start = end = info.creationTime;
            from = "file";
        }
        text += fixed(start, 3) + " " + fixed(end, 3) + " " + (s.atomicClock && s.hasTime ? "1" : "0") + " " + from +
                " " + gpsTimeText(start) + "\n";
    }
    if (text.empty()) return;
    std::string error;
    zelt::platform::replaceFileAtomically(withSuffix(lasPath, ".time.txt"), text, error);
}

// Tells whether the points carry intensity by sampling records instead of reading the whole file.
// A file that cannot be opened, is no LAS or has no points answers true, so intensity is ruled out
// just when the sampled records give no sign of it.
bool lasHasIntensity(const fs::path& lasPath)
{
    zelt::platform::File f;
    std::string error;
    unsigned char h[227];
    if (!f.open(lasPath, zelt::platform::FileMode::Read, error) || !f.readAt(0, h, 227, error) ||
        std::string(reinterpret_cast<char*>(h), 4) != "LASF")
        return true;
    // Header fields are little-endian and put together byte by byte, which works on any host:
    // offset of the point data at 96, record length at 105, point count at 107.
    const std::uint32_t offset = h[96] | h[97] << 8 | h[98] << 16 | std::uint32_t(h[99]) << 24;
    const std::uint32_t recLen = h[105] | h[106] << 8;
    const std::uint32_t count = h[107] | h[108] << 8 | h[109] << 16 | std::uint32_t(h[110]) << 24;
    if (recLen == 0 || count == 0) return true;
    // Up to 8191 points every record is read; above that the stride grows with the count. 8192
    // points give step 2 and 4096 reads, and 1000000 points give step 244 and 4099 reads.
    const std::uint64_t step = count <= 8191 ? 1 : count / 4096;
    for (std::uint64_t i = 0; i < count; i += step) {
        unsigned char r[2];
        // Intensity is the 16-bit value at byte 12 of a LAS point record, after three 32-bit
        // coordinates. Comparing both bytes with zero needs no decoding.
        if (!f.readAt(offset + i * recLen + 12, r, 2, error)) return false;
        if (r[0] || r[1]) return true;
    }
    return false;
}

bool convertToLas(const fs::path& source, fs::path& lasOut, std::string* text, const zelt::ProgressFn& progress,
                  const zelt::CancelFlag* cancel)
{
    zelt::Conversion run(lasOut, text);
    const auto fail = [&](const std::string& reason) { return run.fail(reason); };
    FileInfo info;
    std::string why;
    if (!readScanList(source, info, &why)) return fail(why);
    std::string systemWhy;
    const zelt::CoordinateSystem system = statedSystem(info, systemWhy);
    // The unit is handed over early because the overflow message further down asks run.unit() for
    // it.
    run.setUnit(system.horizontal);
    run.prepare(source, lasPathBeside(source));
    bool anyGrid = false;
    for (const auto& sc : info.scans)
        anyGrid |= sc.usable && sc.hasRowColumn && sc.gridRows > 0 && sc.gridColumns > 0;
    // A gridded scan's conversion carries normals; without them convert again (nothing is deleted for that:
    // the new files replace the old ones only when complete).
    std::error_code ec;
    if (run.reusable() && anyGrid && !fs::exists(zelt::normalsSidecarPath(run.target()), ec)) run.refuseReuse();
    // The points are kept, but the sidecars are written again from the scan list just read, so
    // they are restored if they were lost. Notices about the source are reported on this path as
    // well.
    if (run.reusable()) {
        writeStationSidecar(run.target(), info);
        writeTimeSidecar(run.target(), info);
        return run.succeed(
            zelt::joinNotices(info.problems, writeCoordinateSidecar(run.target(), system, systemWhy, source)));
    }
    Reader reader;
    XmlNode root;
    if (!openE57(source, reader, root, &why)) return fail(why);
    const XmlNode* data3D = root.child("data3D");
    if (!data3D) return fail("the E57 file holds no 3D scans");

    zelt::LasFileSink sink("ZELTA-E57");
    if (!run.openSink(sink, "cannot write beside the E57 file (read-only folder?)")) return false;
    // Normals go to their own temporary file scan by scan, so only one scan's normals are held at a time.
    zelt::platform::File normalsFile;
    const fs::path normalsTarget = zelt::normalsSidecarPath(run.target());
    const fs::path normalsTemp = zelt::uniqueTempPath(normalsTarget);
    bool normalsOk = false;
    std::uint64_t normalsWritten = 0, withNormal = 0;
    if (anyGrid) {
        std::string e;
        normalsOk = normalsFile.open(normalsTemp, zelt::platform::FileMode::CreateNew, e);
        // The 16-byte head is an 8-byte tag followed by eight zero bytes. Those hold the place of
        // the entry count, which is known only after the last scan and is then written at offset
        // 8.
        unsigned char head[16] = {'Z', 'E', 'L', 'T', 'N', 'R', 'M', '1'};
        normalsOk = normalsOk && normalsFile.write(head, 16, e);
    }
    // Closes before removing, since Windows may refuse to delete a file that is still open. The
    // error code is ignored, so this also works when no temporary file was created.
    auto dropNormals = [&] {
        normalsFile.close();
        std::error_code rc;
        fs::remove(normalsTemp, rc);
    };
    std::string warning = info.problems;
    bool defaultIntensity = false;
    NormalGrid grid;
    std::vector<std::array<std::int8_t, 4>> scanNormals;
    std::uint64_t before = 0;
    std::string stop;
    const double total = double(std::max<std::uint64_t>(info.totalPoints, 1));
    // Entry i of info.scans describes child i of data3D, so both are walked with one index and
    // unusable scans are skipped, not removed. The second bound guards against lists of different
    // length.
    for (std::size_t i = 0; i < data3D->children.size() && i < info.scans.size(); ++i) {
        const ScanInfo& scan = info.scans[i];
        if (!scan.usable) continue;
        const XmlNode& node = data3D->children[i];
        const XmlNode* points = node.child("points");
        const XmlNode* proto = points ? points->child("prototype") : nullptr;
        std::vector<ProtoField> fields;
        const double fileOffset = points ? points->attrNumber("fileOffset", 0) : 0;
        // attrNumber falls back to 0 when the offset is missing, and the negated test refuses that
        // as well as NaN. The scan is dropped with a notice while the others are still converted.
        if (!proto || !readPrototypeField(*proto, fields, nullptr) || !(fileOffset > 0)) {
            // The scan was counted but cannot be read: the cloud would lack it, so say which.
            warning = zelt::joinNotices(warning, "scan " + scan.name +
                                                     " was left out: its point prototype or data offset cannot be "
                                                     "read");
            continue;
        }
        const Limits limits = readLimits(node);
        grid.reset(scan);
        std::uint64_t writtenInScan = 0;
        // An exact comparison is enough: it merely saves the pose arithmetic for scans that state
        // no movement, and a pose that is nearly identity still goes through applyPose.
        const bool identityPose = scan.rotation[0] == 1 && scan.rotation[1] == 0 && scan.rotation[2] == 0 &&
                                  scan.rotation[3] == 0 && scan.translation[0] == 0 && scan.translation[1] == 0 &&
                                  scan.translation[2] == 0;
        const std::string phase = "Reading E57: " + scan.name;
        const zelt::ConvertProgress prog(progress, phase);
        std::uint64_t index = 0;
        // Records are built on all cores; the sink takes them in file order.
        struct Chunk {
            std::vector<unsigned char> records;
            std::uint64_t count = 0;
            double lo[3], hi[3];
            std::int64_t overflowAt = -1;
        };
        std::vector<Chunk> chunks;
        const auto batchFn = [&](const Pt* pts, std::size_t n) {
            if (!stop.empty() || n == 0) return;
            // index counts invalid points too, so a point number in an error message is its
            // position in the scan. batchStart keeps the value from before this batch.
            const std::uint64_t batchStart = index;
            index += n;
            auto posed = [&](const Pt& p, double& x, double& y, double& z) {
                x = p.x;
                y = p.y;
                z = p.z;
                if (!identityPose) applyPose(scan.rotation, scan.translation, x, y, z);
                return std::isfinite(x) && std::isfinite(y) && std::isfinite(z);
            };
            // The LAS offset is set once for all scans, from the first valid point, rounded down:
            // x = 431250.7 gives offset 431250 and a stored remainder of 0.7. It must be fixed
            // before any record is encoded, because the workers all subtract it.
            if (!sink.hasOffset()) {
                for (std::size_t i = 0; i < n; ++i) {
                    double x, y, z;
                    if (pts[i].valid && posed(pts[i], x, y, z)) {
                        sink.setOffset(std::floor(x), std::floor(y), std::floor(z));
                        break;
                    }
                }
                if (!sink.hasOffset()) return;  // nothing valid yet
            }
            const double* off = sink.offset();
            const std::uint64_t threads = zelt::parallelWorkerCount(n);
            chunks.assign(threads, Chunk{});
            // Rounded up so that the slices cover the batch: 10 points in 4 chunks give 3, 3, 3
            // and 1. With 5 points in 4 chunks, per is 2 and the last slice would start at 6,
            // beyond the end, which is why the size below is guarded by e > b.
            const std::uint64_t per = (n + threads - 1) / threads;
            zelt::parallelFor(threads, threads, [&](std::uint64_t, std::uint64_t tb, std::uint64_t te) {
                for (std::uint64_t t = tb; t < te; ++t) {
                    Chunk& c = chunks[t];
                    for (int a = 0; a < 3; ++a) c.lo[a] = 1e300, c.hi[a] = -1e300;
                    const std::size_t b = static_cast<std::size_t>(t * per), e = std::min<std::size_t>(n, b + per);
                    c.records.resize((e > b ? e - b : 0) * zelt::kLasRecordSize);
                    for (std::size_t i = b; i < e; ++i) {
                        const Pt& p = pts[i];
                        double x, y, z;
                        if (!p.valid || !posed(p, x, y, z)) continue;
                        zelt::LasPointIn in;
                        in.x = x - off[0];
                        in.y = y - off[1];
                        in.z = z - off[2];
                        in.intensity = p.intensity;
                        // Multiplying by 257 stretches 8-bit colour over the 16-bit range: 0 stays
                        // 0, 128 becomes 32896 and 255 becomes 65535.
                        in.red = static_cast<std::uint16_t>(p.red * 257u);
                        in.green = static_cast<std::uint16_t>(p.green * 257u);
                        in.blue = static_cast<std::uint16_t>(p.blue * 257u);
                        // The write position follows count, not i, so skipped points leave no
                        // gaps. On overflow just this chunk stops; the others finish and the
                        // result is judged after the join.
                        if (!zelt::encodeLasRecord(in, c.records.data() + c.count * zelt::kLasRecordSize)) {
                            c.overflowAt = static_cast<std::int64_t>(i);
                            break;
                        }
                        const double v[3] = {x, y, z};
                        for (int a = 0; a < 3; ++a) c.lo[a] = std::min(c.lo[a], v[a]), c.hi[a] = std::max(c.hi[a], v[a]);
                        ++c.count;
                    }
                }
            });
            // Runs on the calling thread in chunk order, which restores file order and makes the
            // reported overflow the earliest one. Chunks ahead of it may already be in the sink,
            // so a set stop has to lead to sink.abandon().
            for (const Chunk& c : chunks) {
                if (c.overflowAt >= 0) {
                    stop = zelt::overflowText("point " + std::to_string(batchStart + c.overflowAt + 1) + " of scan " +
                                                  scan.name,
                                              run.unit());
                    return;
                }
                if (sink.addRecords(c.records.data(), c.count, c.lo, c.hi) != zelt::LasFileSink::Add::added) {
                    stop = zelt::kTooLargeForLas;
                    return;
                }
            }
            if (grid.enabled) {
                // Repeats the test used for encoding, in the same order, so writtenInScan is
                // exactly the position of the point's record within this scan. If the two tests
                // ever differ, normals land on the wrong points. The grid gets the unposed point;
                // the rotation is passed to gridNormals later.
                for (std::size_t i = 0; i < n; ++i) {
                    double x, y, z;
                    if (pts[i].valid && posed(pts[i], x, y, z)) grid.place(writtenInScan++, pts[i]);
                }
            } else {
                for (const Chunk& c : chunks) writtenInScan += c.count;
            }
        };
        const auto hook = [&](std::uint64_t done) {
            if (info.totalPoints > 0) prog(double(before + done) / total);
            return stop.empty() && !zelt::cancelled(cancel);
        };
        if (zelt::cancelled(cancel)) return fail(zelt::kCancelled);
        if (!readCompressedVectorBatches(reader, static_cast<std::uint64_t>(fileOffset), fields, scan.pointCount,
                                         limits, batchFn, hook, &why, &defaultIntensity)) {
            sink.abandon();
            dropNormals();
            // stop goes first: when it is set, the decoder ended because hook returned false, and
            // the real reason is in stop rather than in why.
            if (!stop.empty()) return fail(stop);
            return fail(why);
        }
        // The decoder can also finish normally with stop set, for instance when the last batch
        // overflowed and hook was not asked again.
        if (!stop.empty()) {
            sink.abandon();
            dropNormals();
            return fail(stop);
        }
        if (normalsOk) {
            // Every written point gets a four-byte entry, zero at first. A scan without a grid
            // writes just the zeros, which keeps entry k of the file on point k of the LAS. A
            // fourth byte other than 0 marks a point that has a normal.
            scanNormals.assign(writtenInScan, {0, 0, 0, 0});
            if (grid.enabled) {
                gridNormals(grid, scan.rotation, scanNormals);
                fillGridNormals(grid, scanNormals);
                copyToDuplicates(grid, scanNormals);
            }
            for (const auto& n : scanNormals) withNormal += n[3] != 0;
            std::string e;
            if (!scanNormals.empty()) normalsOk = normalsFile.write(scanNormals.data(), 4 * scanNormals.size(), e);
            normalsWritten += scanNormals.size();
            if (grid.enabled && progress && sink.count() > 0) {
                char phaseText[64];
                std::snprintf(phaseText, sizeof phaseText, "Normals on %d%% of the points",
                              int(std::lround(100.0 * double(withNormal) / double(sink.count()))));
                progress(std::clamp(float(double(before + scan.pointCount) / total), 0.f, 1.f), phaseText);
            }
        }
        grid = NormalGrid{};
        before += scan.pointCount;
    }
    if (!run.commit(sink)) {
        dropNormals();
        return false;
    }
    if (anyGrid) {
        std::string e;
        unsigned char cnt[8];
        // The count goes out lowest byte first: 258 is stored as 2, 1 and six zeros.
        for (int i = 0; i < 8; ++i) cnt[i] = static_cast<unsigned char>(normalsWritten >> (8 * i));
        // The chain stops at the first failure, and an entry count that differs from the LAS is
        // one. The file must be closed before it is moved to its target. With no normals file left
        // beside the LAS, the next conversion of a gridded source refuses reuse and tries again.
        normalsOk = normalsOk && normalsWritten == sink.count() && normalsFile.writeAt(8, cnt, 8, e) &&
                    normalsFile.close(e);
        // A sidecar that does not match the new LAS must not stay beside it.
        if (!normalsOk || !zelt::replaceFile(normalsTemp, normalsTarget)) {
            dropNormals();
            fs::remove(normalsTarget, ec);
        }
    }
    writeStationSidecar(run.target(), info);
    writeTimeSidecar(run.target(), info);
    warning = zelt::joinNotices(warning, writeCoordinateSidecar(run.target(), system, systemWhy, source));
    if (defaultIntensity) warning = warning.empty() ? kDefaultIntensitySentence : warning + " " + kDefaultIntensitySentence;
    if (progress) progress(1.f, "Reading E57");
    return run.succeed(warning);
}

}  // namespace e57
