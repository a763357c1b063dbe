/*
 * Finds the projection records of a LAS file and turns them into a coordinate system. readRecords
 * walks the records before the points and then the extended ones, and keep() stores what it needs;
 * coordinateSystemOfRecords chooses between WKT and GeoTIFF keys; readLasCoordinateSystem turns to
 * the ".prj" sidecar only when the file itself states nothing. A system that cannot be read is no
 * error for the caller: it gets an empty system, mostly with a note that says why.
 */
#include "cloud/formats/las_crs.h"

#include <algorithm>
#include <cstring>

#include "cloud/formats/geotiff_keys.h"
#include "cloud/formats/las_header.h"
#include "platform/atomic_file.h"
#include "platform/file.h"
#include "platform/utf8_path.h"

namespace zelt {
namespace {

constexpr std::uint16_t kKeyDirectory = 34735, kKeyDoubles = 34736, kKeyAscii = 34737, kWktRecord = 2112;
constexpr const char* kProjectionUser = "LASF_Projection";
// Front records and extended records read at most: real projection records are a few kilobytes.
constexpr std::uint64_t kMaxFrontBytes = 16ull << 20;
constexpr std::uint64_t kMaxRecordBytes = 1ull << 20;

std::string ignored(const std::string& name, const std::string& why)
{
    return name + ": " + why + "; the cloud opens without a coordinate system.";
}

// The first record of each kind wins. The records before the points are offered first, so an
// extended record cannot replace one of them. The has flags are set even for an empty payload, so
// such a record still counts as present.
void keep(LasProjectionRecords& r, std::uint16_t recordId, std::vector<std::uint8_t> payload)
{
    switch (recordId) {
    case kKeyDirectory:
        if (!r.hasKeys) r.keys = std::move(payload);
        r.hasKeys = true;
        break;
    case kKeyDoubles:
        if (r.doubles.empty()) r.doubles = std::move(payload);
        break;
    case kKeyAscii:
        if (r.ascii.empty()) r.ascii = std::move(payload);
        break;
    case kWktRecord:
        if (!r.hasWkt) {
            r.wkt.assign(payload.begin(), payload.end());
            r.wkt.erase(std::find(r.wkt.begin(), r.wkt.end(), '\0'), r.wkt.end());
        }
        r.hasWkt = true;
        break;
    default: break;
    }
}

// False only when the file cannot be opened or its header is refused. A damaged extended record
// ends the walk, but the records found before it are kept.
bool readRecords(const std::filesystem::path& path, LasProjectionRecords& r)
{
    platform::File file;
    std::string why;
    std::uint64_t size = 0;
    if (!file.open(path, platform::FileMode::Read, why) || !file.size(size, why)) return false;
    std::uint8_t head[kLasHeaderReadBytes] = {};
    std::size_t got = 0;
    file.readSomeAt(0, head, sizeof head, got, why);
    LasHeader h;
    if (!parseLasHeader(head, got, utf8Of(path), h, why) || !checkLasHeader(h, size, utf8Of(path), why)) return false;
    // The flag bit is heeded only from LAS 1.4 on; in an older file it is ignored and both kinds
    // of record are tried.
    r.wktFlag = h.versionMajor == 1 && h.versionMinor >= 4 && (h.globalEncoding & 0x10);

    std::vector<std::uint8_t> front(std::min<std::uint64_t>(h.pointDataOffset, kMaxFrontBytes));
    file.readSomeAt(0, front.data(), front.size(), got, why);
    for (const LasVlr& v : listLasVlrs(front.data(), got, h)) {
        if (v.userId != kProjectionUser) continue;
        const auto* p = front.data() + v.payloadOffset;
        keep(r, v.recordId, std::vector<std::uint8_t>(p, p + v.payloadLength));
    }
    // The extended records after the points: 60-byte headers with 64-bit lengths.
    std::uint64_t at = h.evlrOffset;
    for (std::uint32_t i = 0; i < h.evlrCount && at >= h.pointDataOffset && at + 60 <= size; ++i) {
        std::uint8_t e[60];
        if (!file.readAt(at, e, sizeof e, why)) break;
        std::uint16_t recordId;
        std::uint64_t length;
        std::memcpy(&recordId, e + 18, 2);
        std::memcpy(&length, e + 20, 8);
        // Compared by subtraction because at + 60 + length could wrap around with a huge 64-bit
        // length. In a file of 1000 bytes, a record at 900 may hold at most 40.
        if (length > size - at - 60) break;
        const char* id = reinterpret_cast<const char*>(e + 2);
        // The id field is 16 bytes and need not end in NUL, hence strnlen. A projection record
        // over the size limit is stepped over, and the walk goes on behind it.
        if (std::string(id, strnlen(id, 16)) == kProjectionUser && length <= kMaxRecordBytes) {
            std::vector<std::uint8_t> payload(length);
            if (!file.readAt(at + 60, payload.data(), payload.size(), why)) break;
            keep(r, recordId, std::move(payload));
        }
        at += 60 + length;
    }
    return true;
}

}  // namespace

LasCoordinateSystem coordinateSystemOfRecords(const LasProjectionRecords& r, const std::string& name)
{
    LasCoordinateSystem out;
    std::string why;
    // With the flag set, the GeoTIFF keys are never used as a substitute: a missing or unreadable
    // WKT record leaves the system empty, with a note.
    if (r.wktFlag) {
        if (r.hasWkt) {
            if (!coordinateSystemFromText(r.wkt, out.system, why))
                out.note = ignored(name, "its WKT coordinate system cannot be read: " + why);
        } else if (r.hasKeys) {
            out.note = ignored(name, "its header says the coordinate system is given as WKT, but the file holds "
                                     "GeoTIFF keys instead");
        } else {
            out.note = ignored(name, "its header says the coordinate system is given as WKT, but the file holds "
                                     "no WKT record");
        }
        return out;
    }
    std::string wktWhy;
    // Without the flag, WKT is tried first and the keys are the fallback. The reason for a failure
    // is kept in wktWhy, apart from `why`, so that the notes below can still name it after the
    // keys were tried.
    if (r.hasWkt && coordinateSystemFromText(r.wkt, out.system, wktWhy)) return out;
    std::string partial;
    if (r.hasKeys && systemOfGeoTiffKeys(r.keys, r.doubles, r.ascii, out.system, why, partial, out.unitAlone)) {
        if (r.hasWkt) out.note = name + ": its WKT record cannot be read (" + wktWhy + "); its GeoTIFF keys give "
                                        "the coordinate system.";
        else if (!partial.empty()) out.note = name + ": " + partial + ".";
        return out;
    }
    if (r.hasKeys && out.unitAlone)
        out.note = name + ": " + why + "; the cloud opens without a coordinate system, its coordinates in " +
                   out.unitAlone->name + " as its linear unit key says.";
    else if (r.hasKeys) out.note = ignored(name, why);
    else if (r.hasWkt) out.note = ignored(name, "its WKT coordinate system cannot be read: " + wktWhy);
    return out;
}

LasCoordinateSystem readLasCoordinateSystem(const std::filesystem::path& path)
{
    LasProjectionRecords records;
    if (!readRecords(path, records)) return {};
    LasCoordinateSystem out = coordinateSystemOfRecords(records, utf8Of(path));
    // A sidecar is read only for a file with no projection record and no WKT flag, so it never
    // overrides a system that the file states but that could not be read.
    if (!out.system.empty() || records.hasKeys || records.hasWkt || records.wktFlag) return out;
    std::error_code ec;
    const std::filesystem::path prj = prjSidecarPath(path);
    // A missing sidecar is the normal case, so it leaves no note.
    if (!std::filesystem::is_regular_file(prj, ec)) return out;
    std::string text, why;
    if (!platform::readWholeFile(prj, text, why)) return out;
    if (!coordinateSystemFromText(text, out.system, why)) out.note = ignored(utf8Of(prj), why);
    return out;
}

std::filesystem::path prjSidecarPath(const std::filesystem::path& file)
{
    // Only the last extension is replaced: "a.copc.laz" gives "a.copc.prj". Files "a.las" and
    // "a.laz" in one folder therefore share a sidecar.
    std::filesystem::path p = file;
    return p.replace_extension(".prj");
}

bool writePrjSidecar(const std::filesystem::path& file, const CoordinateSystem& system, std::string& error)
{
    if (system.empty()) {
        // A sidecar left by an earlier write would state a system this file does not have.
        std::error_code ec;
        std::filesystem::remove(prjSidecarPath(file), ec);
        return true;
    }
    return platform::replaceFileAtomically(prjSidecarPath(file), prjTextOf(system), error);
}

}  // namespace zelt
