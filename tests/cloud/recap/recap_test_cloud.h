#pragma once
// Clouds for the ReCap tests: generated points in millimetres, a fixed identifier seed, and the points of a
// converted LAS read back in millimetres, sorted so two clouds compare as sets.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <random>
#include <string>
#include <tuple>
#include <vector>

#include "cloud/formats/las_reader.h"
#include "cloud/recap/recap_rcs_writer.h"

namespace zelt::test {

// Points spread uniformly in a box of the given half width (mm) around a world centre (mm).
inline std::vector<recap::WPt> recapCloud(std::size_t n, std::int64_t halfWidth, std::int64_t cx, std::int64_t cy,
                                          std::int64_t cz, unsigned seed = 7)
{
    std::mt19937 rng(seed);
    std::uniform_int_distribution<std::int64_t> d(-halfWidth, halfWidth);
    std::uniform_int_distribution<int> byte(0, 255);
    std::vector<recap::WPt> pts(n);
    for (auto& p : pts) {
        p.x = cx + d(rng), p.y = cy + d(rng), p.z = cz + d(rng);
        p.r = std::uint8_t(byte(rng)), p.g = std::uint8_t(byte(rng)), p.b = std::uint8_t(byte(rng));
        p.intensity = std::uint8_t(byte(rng)), p.klass = std::uint8_t(byte(rng) % 32);
    }
    return pts;
}

// Pins the identifiers: each draw takes the next number from start.
class FixedGuids {
public:
    explicit FixedGuids(std::uint64_t start = 1)
    {
        recap::setGuidSeedSource([n = start]() mutable { return n++; });
    }
    ~FixedGuids() { recap::setGuidSeedSource({}); }
};

// A point as the tests compare it: mm coordinates, 8-bit colour and intensity, class.
using MmPoint = std::tuple<std::int64_t, std::int64_t, std::int64_t, int, int, int, int, int>;

inline std::vector<MmPoint> mmPoints(const std::vector<recap::WPt>& pts)
{
    std::vector<MmPoint> out;
    for (const auto& p : pts) out.emplace_back(p.x, p.y, p.z, p.r, p.g, p.b, p.intensity, p.klass);
    std::sort(out.begin(), out.end());
    return out;
}

inline std::vector<MmPoint> lasMmPoints(const std::filesystem::path& las, std::string& error)
{
    LasReader reader;
    std::vector<MmPoint> out;
    if (!reader.open(las.string(), &error)) return out;
    std::vector<LasPoint> batch;
    while (reader.read(batch, 65536) > 0)
        for (const LasPoint& p : batch)
            out.emplace_back(std::llround(p.x * 1000), std::llround(p.y * 1000), std::llround(p.z * 1000),
                             p.red / 257, p.green / 257, p.blue / 257, p.intensity / 257, p.cls);
    std::sort(out.begin(), out.end());
    return out;
}

}  // namespace zelt::test
