#include "cloud/formats/las_crs.h"

#include <algorithm>
#include <cstring>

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
constexpr std::uint16_t kUserDefined = 32767;

std::uint16_t u16(const std::vector<std::uint8_t>& b, std::size_t index)
{
    std::uint16_t v;
    std::memcpy(&v, b.data() + 2 * index, 2);
    return v;
}

bool isEpsgCode(std::uint16_t v) { return v > 0 && v < kUserDefined; }

// The EPSG codes the keys give, checked against the records they point into.
bool systemOfKeys(const LasProjectionRecords& r, CoordinateSystem& out, std::string& why, std::string& partial)
{
    const std::size_t shorts = r.keys.size() / 2;
    if (shorts < 4) {
        why = "its GeoTIFF key directory is shorter than its own header";
        return false;
    }
    const std::size_t count = u16(r.keys, 3);
    if (4 + 4 * count > shorts) {
        why = "its GeoTIFF key directory lists " + std::to_string(count) + " keys but its record holds " +
              std::to_string((shorts - 4) / 4);
        return false;
    }
    std::uint16_t model = 0, geographic = 0, projected = 0, vertical = 0, verticalDatum = 0, verticalUnit = 0;
    for (std::size_t k = 0; k < count; ++k) {
        const std::size_t at = 4 + 4 * k;
        const std::uint16_t id = u16(r.keys, at), where = u16(r.keys, at + 1), n = u16(r.keys, at + 2),
                            value = u16(r.keys, at + 3);
        if (where == kKeyDoubles && std::size_t(value) + n > r.doubles.size() / 8) {
            why = "its GeoTIFF key " + std::to_string(id) + " points past the record of doubles";
            return false;
        }
        if (where == kKeyAscii && std::size_t(value) + n > r.ascii.size()) {
            why = "its GeoTIFF key " + std::to_string(id) + " points past the record of text";
            return false;
        }
        if (where != 0) continue;
        switch (id) {
        case 1024: model = value; break;
        case 2048: geographic = value; break;
        case 3072: projected = value; break;
        case 4096: vertical = value; break;
        case 4098: verticalDatum = value; break;
        case 4099: verticalUnit = value; break;
        default: break;
        }
    }
    int horizontal = 0;
    if (isEpsgCode(projected)) horizontal = projected;
    else if (projected == kUserDefined) {
        why = "its GeoTIFF keys give the projection by its parameters, without an EPSG code";
        return false;
    } else if (isEpsgCode(geographic) && model != 1) horizontal = geographic;
    if (horizontal == 0) {
        why = "its GeoTIFF keys name no coordinate system by EPSG code";
        return false;
    }
    const int unit = isEpsgCode(verticalUnit) ? verticalUnit : 0;
    if (!isEpsgCode(vertical)) return coordinateSystemFromEpsg(horizontal, 0, unit, out, why);
    // Writers often swap the vertical system's code and its datum's: the datum key is tried as a system too.
    for (const std::uint16_t code : {vertical, verticalDatum}) {
        if (isEpsgCode(code) && coordinateSystemFromEpsg(horizontal, code, unit, out, why)) return true;
    }
    if (!coordinateSystemFromEpsg(horizontal, 0, unit, out, why)) return false;
    partial = "PROJ knows no vertical system EPSG " + std::to_string(vertical) + "; only the horizontal one is read";
    return true;
}

std::string ignored(const std::string& name, const std::string& why)
{
    return name + ": " + why + "; the cloud opens without a coordinate system.";
}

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
        if (length > size - at - 60) break;
        const char* id = reinterpret_cast<const char*>(e + 2);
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
    if (r.hasWkt && coordinateSystemFromText(r.wkt, out.system, wktWhy)) return out;
    std::string partial;
    if (r.hasKeys && systemOfKeys(r, out.system, why, partial)) {
        if (r.hasWkt) out.note = name + ": its WKT record cannot be read (" + wktWhy + "); its GeoTIFF keys give "
                                        "the coordinate system.";
        else if (!partial.empty()) out.note = name + ": " + partial + ".";
        return out;
    }
    if (r.hasKeys) out.note = ignored(name, why);
    else if (r.hasWkt) out.note = ignored(name, "its WKT coordinate system cannot be read: " + wktWhy);
    return out;
}

LasCoordinateSystem readLasCoordinateSystem(const std::filesystem::path& path)
{
    LasProjectionRecords records;
    if (!readRecords(path, records)) return {};
    LasCoordinateSystem out = coordinateSystemOfRecords(records, utf8Of(path));
    if (!out.system.empty() || records.hasKeys || records.hasWkt || records.wktFlag) return out;
    std::error_code ec;
    const std::filesystem::path prj = prjSidecarPath(path);
    if (!std::filesystem::is_regular_file(prj, ec)) return out;
    std::string text, why;
    if (!platform::readWholeFile(prj, text, why)) return out;
    if (!coordinateSystemFromText(text, out.system, why)) out.note = ignored(utf8Of(prj), why);
    return out;
}

std::filesystem::path prjSidecarPath(const std::filesystem::path& file)
{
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
