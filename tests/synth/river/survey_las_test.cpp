// The survey's LAS header bytes and the fresh scene it starts from.
#include "synth/river/scene.h"
#include "synth/river/survey_las.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace zelt::synth::river {
namespace {

// Checks two starting points of a survey: the bytes surveyLasHeader lays out for given counts,
// offsets and bounds, and the defaults a new Scene carries. The header test reads its numeric
// fields through at, which copies with memcpy because some fields, such as the 16-bit one at byte
// 105, are not aligned for their type. The caller must keep offset plus the size of T within the
// header.
template <class T>
T at(const std::array<unsigned char, kSurveyHeaderSize>& h, std::size_t offset)
{
    T v;
    std::memcpy(&v, h.data() + offset, sizeof v);
    return v;
}

TEST(RiverSurveyLas, HeaderLayoutAndSaturatedCounts)
{
    // The total and the first return count both pass 4294967295, the largest 32-bit value.
    // 4294967296 cut to 32 bits would read 0, so bytes 107 and 111 must hold the maximum instead,
    // while 7 and 1 go through unchanged.
    const auto h = surveyLasHeader(5000000000ull, {4294967296ull, 7, 0, 0, 1}, {461000, 7702000, 0},
                                   {461001.5, 7702002.5, 300.25}, {461400.5, 7702300.5, 350.75});
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(h.data()), 4), "LASF");
    EXPECT_EQ(h[24], 1);
    EXPECT_EQ(h[25], 2);
    const std::string system(reinterpret_cast<const char*>(h.data()) + 26);
    EXPECT_EQ(system, "Survey LiDAR (synthetic)") << "a neutral name: the sensor is simulated";
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(h.data()) + 58), "ZELTA synth_river");
    EXPECT_EQ(at<std::uint16_t>(h, 90), 314);
    EXPECT_EQ(at<std::uint16_t>(h, 92), 2026);
    EXPECT_EQ(at<std::uint16_t>(h, 94), 227);
    EXPECT_EQ(at<std::uint32_t>(h, 96), 227u);
    EXPECT_EQ(at<std::uint32_t>(h, 100), 0u);
    EXPECT_EQ(h[104], 3);
    EXPECT_EQ(at<std::uint16_t>(h, 105), 34);
    EXPECT_EQ(at<std::uint32_t>(h, 107), 4294967295u);
    EXPECT_EQ(at<std::uint32_t>(h, 111), 4294967295u);
    EXPECT_EQ(at<std::uint32_t>(h, 115), 7u);
    EXPECT_EQ(at<std::uint32_t>(h, 127), 1u);
    for (int a = 0; a < 3; ++a) EXPECT_EQ(at<double>(h, 131 + 8 * a), 0.001);
    EXPECT_EQ(at<double>(h, 155), 461000);
    EXPECT_EQ(at<double>(h, 163), 7702000);
    // LAS puts the maximum before the minimum on each axis, so the six doubles run from byte 179
    // to the header's end at 227.
    const double order[6] = {461400.5, 461001.5, 7702300.5, 7702002.5, 350.75, 300.25};  // max, min per axis
    for (int k = 0; k < 6; ++k) EXPECT_EQ(at<double>(h, 179 + 8 * k), order[k]) << k;
    // Everything not named stays 0.
    for (std::size_t k = 4; k < 24; ++k) EXPECT_EQ(h[k], 0) << k;
}

TEST(RiverSurveyLas, AFreshSceneHoldsOnlyItsDefaults)
{
    const Scene s;
    EXPECT_EQ(s.cell, 0.25);
    EXPECT_EQ(s.shadeCell, 0.5);
    EXPECT_EQ(s.blockCells, 32);
    EXPECT_EQ(s.nx, 0);
    EXPECT_TRUE(s.ground.empty() && s.triangles.empty() && s.truthLines.empty() && s.waterBodies.empty());
    EXPECT_EQ(s.params.seed, Params{}.seed);
    EXPECT_EQ(s.levelOffset[1][1], 0);
}

}  // namespace
}  // namespace zelt::synth::river
