#pragma once
// Writes small LAS files for tests, field by field at the offsets of the public header, so that tests can
// make exactly the header values and records a case needs.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "cloud/formats/las_reader.h"

namespace zelt::test::octfiles {

struct TestLasPoint {
    std::int32_t x = 0, y = 0, z = 0;
    std::uint16_t intensity = 0;
    std::uint8_t cls = 0;
    std::uint16_t r = 0, g = 0, b = 0;
};

struct TestLas {
    std::uint8_t versionMinor = 2;
    std::uint8_t format = 3;
    std::uint16_t recordLength = 0;    // 0: the format's minimum
    double scale[3] = {0.01, 0.01, 0.01};
    double offset[3] = {1000.0, 2000.0, 50.0};
    std::vector<TestLasPoint> points;
    std::uint64_t claimedCount = UINT64_MAX;  // header count; UINT64_MAX: points.size()
    bool legacyCountZero = false;             // LAS 1.4: only the 64-bit count is set
    // Variable-length records of the user "LASF_Projection" before the points: record id and payload.
    std::vector<std::pair<std::uint16_t, std::vector<std::uint8_t>>> projectionRecords;
    bool boundsInHeader = false;  // the header's minimum and maximum from the points (else zero)
};

inline std::uint16_t testMinRecordLength(std::uint8_t f)
{
    static const std::uint16_t k[11] = {20, 28, 26, 34, 57, 63, 30, 36, 38, 59, 67};
    return f <= 10 ? k[f] : 20;
}

template <class T>
void putLe(std::vector<std::uint8_t>& b, std::size_t at, T v)
{
    std::memcpy(b.data() + at, &v, sizeof v);
}

inline std::vector<std::uint8_t> testLasBytes(const TestLas& las)
{
    const std::uint16_t headerSize = las.versionMinor >= 4 ? 375 : 227;
    const std::uint16_t len = las.recordLength ? las.recordLength : testMinRecordLength(las.format);
    std::vector<std::uint8_t> b(headerSize, 0);
    std::memcpy(b.data(), "LASF", 4);
    b[24] = 1;
    b[25] = las.versionMinor;
    putLe<std::uint16_t>(b, 94, headerSize);
    putLe<std::uint32_t>(b, 96, headerSize);
    putLe<std::uint32_t>(b, 100, 0);
    b[104] = las.format;
    putLe<std::uint16_t>(b, 105, len);
    const std::uint64_t count = las.claimedCount == UINT64_MAX ? las.points.size() : las.claimedCount;
    putLe<std::uint32_t>(b, 107, las.legacyCountZero ? 0u : static_cast<std::uint32_t>(count));
    for (int a = 0; a < 3; ++a) {
        putLe<double>(b, 131 + 8 * a, las.scale[a]);
        putLe<double>(b, 155 + 8 * a, las.offset[a]);
    }
    if (headerSize >= 375) putLe<std::uint64_t>(b, 247, count);
    for (const auto& [recordId, payload] : las.projectionRecords) {
        std::vector<std::uint8_t> v(54, 0);
        std::memcpy(v.data() + 2, "LASF_Projection", 15);
        putLe<std::uint16_t>(v, 18, recordId);
        putLe<std::uint16_t>(v, 20, static_cast<std::uint16_t>(payload.size()));
        v.insert(v.end(), payload.begin(), payload.end());
        b.insert(b.end(), v.begin(), v.end());
    }
    putLe<std::uint32_t>(b, 96, static_cast<std::uint32_t>(b.size()));
    putLe<std::uint32_t>(b, 100, static_cast<std::uint32_t>(las.projectionRecords.size()));
    if (las.boundsInHeader && !las.points.empty()) {
        double lo[3] = {1e300, 1e300, 1e300}, hi[3] = {-1e300, -1e300, -1e300};
        for (const TestLasPoint& p : las.points) {
            const std::int32_t q[3] = {p.x, p.y, p.z};
            for (int a = 0; a < 3; ++a) {
                const double v = q[a] * las.scale[a] + las.offset[a];
                lo[a] = std::min(lo[a], v), hi[a] = std::max(hi[a], v);
            }
        }
        for (int a = 0; a < 3; ++a) {
            putLe<double>(b, std::size_t(179 + 16 * a), hi[a]);
            putLe<double>(b, std::size_t(187 + 16 * a), lo[a]);
        }
    }
    const int rgb = las.format == 2 ? 20 : (las.format == 3 || las.format == 5) ? 28
                    : (las.format == 7 || las.format == 8 || las.format == 10) ? 30 : -1;
    const int clsAt = las.format <= 5 ? 15 : 16;
    for (const TestLasPoint& p : las.points) {
        std::vector<std::uint8_t> r(len, 0);
        putLe<std::int32_t>(r, 0, p.x);
        putLe<std::int32_t>(r, 4, p.y);
        putLe<std::int32_t>(r, 8, p.z);
        putLe<std::uint16_t>(r, 12, p.intensity);
        if (clsAt < len) r[clsAt] = p.cls;
        if (rgb >= 0 && rgb + 6 <= len) {
            putLe<std::uint16_t>(r, rgb, p.r);
            putLe<std::uint16_t>(r, rgb + 2, p.g);
            putLe<std::uint16_t>(r, rgb + 4, p.b);
        }
        b.insert(b.end(), r.begin(), r.end());
    }
    return b;
}

// A tile 1 km across in WGS 84 / UTM zone 10N, stated by its GeoTIFF keys: side x side ground points at odd
// centimetres, north of 5,000 km, so it lies thousands of kilometres from a cloud in a state plane system.
inline TestLas farUtmTile(int side)
{
    TestLas las;
    las.offset[0] = 500000, las.offset[1] = 5000000, las.offset[2] = 0;
    las.boundsInHeader = true;
    for (int i = 0; i < side; ++i)
        for (int j = 0; j < side; ++j)
            las.points.push_back({i * (100000 / side) + 63 + (i * j) % 97, j * (100000 / side) + 31 + (i + 3 * j) % 89,
                                  12000 + (i * 7 + j * 11) % 500, 100, 2, 30000, 30000, 30000});
    const std::uint16_t keys[] = {1, 1, 0, 2, 1024, 0, 1, 1, 3072, 0, 1, 32610};
    std::vector<std::uint8_t> record(sizeof keys);
    std::memcpy(record.data(), keys, sizeof keys);
    las.projectionRecords.push_back({34735, record});
    return las;
}

// A file's points, read by the program's reader, in hundredths of its unit (a 0.01 source's own scale); empty
// when the file does not open.
using HundredthPoints = std::set<std::tuple<long long, long long, long long>>;
inline HundredthPoints lasPointsInHundredths(const std::filesystem::path& las)
{
    HundredthPoints out;
    LasReader reader;
    std::string why;
    if (!reader.open(las.string(), &why)) return out;
    std::vector<LasPoint> batch;
    while (reader.read(batch, 1 << 16) > 0)
        for (const LasPoint& p : batch) out.insert({std::llround(p.x * 100), std::llround(p.y * 100), std::llround(p.z * 100)});
    return out;
}

inline void writeBytes(const std::filesystem::path& path, const std::vector<std::uint8_t>& bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

inline void writeTestLas(const std::filesystem::path& path, const TestLas& las) { writeBytes(path, testLasBytes(las)); }

inline std::vector<std::uint8_t> readFile(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::vector<std::uint8_t>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

}  // namespace zelt::test::octfiles
