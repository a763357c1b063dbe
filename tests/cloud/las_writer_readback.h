/*
 * Loads a whole file into memory, decodes its header at fixed offsets into a ReadLas, then appends
 * one ReadLasPoint per 26-byte record. The values stay as stored, and scale and offset are applied
 * only when x, y or z is called. Header fields are filled before the sizes are checked, so a test
 * can still inspect them when ok is false. A separate helper lists a folder's files in sorted
 * order.
 */
#pragma once
// A LAS 1.2 reader for the tests, written from the published layout and sharing no code with the writers: it
// decodes the public header and the point format 2 records of a file byte by byte.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>
#include "support/test_files.h"

namespace zelt::test {

struct ReadLasPoint {
    std::int32_t X, Y, Z;
    std::uint16_t intensity;
    std::uint8_t returnByte, classification, scanAngle, userData;
    std::uint16_t sourceId, red, green, blue;
};

// ok means only that the record length and file size agree with the header; signature, version and
// point format are left for the test to compare. While ok is false, points is empty.
struct ReadLas {
    bool ok = false;
    std::string signature, systemId, software;
    int versionMajor = 0, versionMinor = 0;
    unsigned day = 0, year = 0, headerSize = 0, pointFormat = 0, recordLength = 0;
    std::uint32_t dataOffset = 0, vlrCount = 0, pointCount = 0, firstReturns = 0;
    double scale[3] = {}, offset[3] = {}, minimum[3] = {}, maximum[3] = {};
    std::vector<ReadLasPoint> points;
    std::uint64_t fileSize = 0;

    // The absolute coordinate of a record.
    double x(std::size_t i) const { return points[i].X * scale[0] + offset[0]; }
    // The index is not checked, so i must be below points.size().
    double y(std::size_t i) const { return points[i].Y * scale[1] + offset[1]; }
    double z(std::size_t i) const { return points[i].Z * scale[2] + offset[2]; }
};

inline ReadLas readLasForTest(const std::filesystem::path& path)
{
    ReadLas r;
    const std::string b = readFile(path);
    r.fileSize = b.size();
    // The last header byte read below is 226 (the minimum z at 219 to 226), so this one check
    // covers every fixed offset.
    if (b.size() < 227) return r;
    auto u8 = [&](std::size_t o) { return static_cast<std::uint8_t>(b[o]); };
    auto u16 = [&](std::size_t o) { return unsigned(u8(o)) | unsigned(u8(o + 1)) << 8; };
    auto u32 = [&](std::size_t o) { return std::uint32_t(u16(o)) | std::uint32_t(u16(o + 2)) << 16; };
    auto f64 = [&](std::size_t o) {
        std::uint64_t v = 0;
        // Starts at the highest byte because the file is little-endian, which gives the same bits
        // on any host.
        for (int i = 7; i >= 0; --i) v = v << 8 | u8(o + i);
        double d;
        std::memcpy(&d, &v, 8);
        return d;
    };
    auto text = [&](std::size_t o, std::size_t n) {
        std::string s = b.substr(o, n);
        // A field with no zero byte keeps its full length, as find then returns npos.
        return s.substr(0, s.find('\0'));
    };
    r.signature = b.substr(0, 4);
    r.versionMajor = u8(24);
    r.versionMinor = u8(25);
    r.systemId = text(26, 32);
    r.software = text(58, 32);
    r.day = u16(90);
    r.year = u16(92);
    r.headerSize = u16(94);
    r.dataOffset = u32(96);
    r.vlrCount = u32(100);
    r.pointFormat = u8(104);
    r.recordLength = u16(105);
    r.pointCount = u32(107);
    r.firstReturns = u32(111);
    for (int a = 0; a < 3; ++a) {
        r.scale[a] = f64(131 + 8 * a);
        r.offset[a] = f64(155 + 8 * a);
        // Maximum and minimum alternate per axis, hence the stride of 16 where scale and offset
        // use 8.
        r.maximum[a] = f64(179 + 16 * a);
        r.minimum[a] = f64(187 + 16 * a);
    }
    // The size must match exactly: 3 points at data offset 227 need 305 bytes, so trailing bytes
    // fail too. The 64-bit product cannot wrap.
    if (r.recordLength != 26 || b.size() != r.dataOffset + std::uint64_t(r.pointCount) * 26) return r;
    for (std::uint32_t i = 0; i < r.pointCount; ++i) {
        const std::size_t o = r.dataOffset + std::size_t(i) * 26;
        ReadLasPoint p;
        p.X = static_cast<std::int32_t>(u32(o));
        p.Y = static_cast<std::int32_t>(u32(o + 4));
        p.Z = static_cast<std::int32_t>(u32(o + 8));
        p.intensity = static_cast<std::uint16_t>(u16(o + 12));
        p.returnByte = u8(o + 14);
        p.classification = u8(o + 15);
        p.scanAngle = u8(o + 16);
        p.userData = u8(o + 17);
        p.sourceId = static_cast<std::uint16_t>(u16(o + 18));
        p.red = static_cast<std::uint16_t>(u16(o + 20));
        p.green = static_cast<std::uint16_t>(u16(o + 22));
        p.blue = static_cast<std::uint16_t>(u16(o + 24));
        r.points.push_back(p);
    }
    r.ok = true;
    return r;
}

// The files in a folder (names only), to show that nothing temporary was left behind.
inline std::vector<std::string> filesIn(const std::filesystem::path& folder)
{
    std::vector<std::string> names;
    // Iterating a missing folder would throw.
    if (!std::filesystem::exists(folder)) return names;
    for (const auto& e : std::filesystem::recursive_directory_iterator(folder))
        if (e.is_regular_file()) names.push_back(std::filesystem::relative(e.path(), folder).string());
    // Directory order is unspecified, so sorting makes the list comparable.
    std::sort(names.begin(), names.end());
    return names;
}

}  // namespace zelt::test
