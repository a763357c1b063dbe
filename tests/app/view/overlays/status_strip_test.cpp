// The status strip's texts: cloud names cut at a character boundary, the cloud chip with a cloud loaded whole
// or in part, and the frame-rate colours at their edges.
#include <gtest/gtest.h>

#include "app/view/overlays/status_strip.h"

namespace zelt {
namespace {

TEST(ViewStatusStrip, CloudNamesAreCutAtACharacterBoundary)
{
    EXPECT_EQ(chipCloudName(std::string(32, 'a')), std::string(32, 'a')) << "32 bytes show whole";
    EXPECT_EQ(chipCloudName(std::string(33, 'a')), std::string(30, 'a') + "...");
    // 29 letters then a two-byte letter that the 30-byte cut would split: the cut goes before it.
    const std::string name = std::string(29, 'a') + "\xC3\xA9" + "tage-nord-ouest";
    EXPECT_EQ(chipCloudName(name), std::string(29, 'a') + "...");
    const std::string euros = std::string(28, 'b') + "\xE2\x82\xAC" + "1234";  // a three-byte sign at 28..30
    EXPECT_EQ(chipCloudName(euros), std::string(28, 'b') + "...");
}

TEST(ViewStatusStrip, ChipTexts)
{
    EXPECT_EQ(cloudChipText("survey", 1500000, 1500000), "survey  1.50M pts");
    EXPECT_EQ(cloudChipText("survey", 1500000, 12000000), "survey  1.50M of 12M pts");
    EXPECT_EQ(fpsChipColour(90.0f), 0);
    EXPECT_EQ(fpsChipColour(89.9f), 1);
    EXPECT_EQ(fpsChipColour(45.0f), 1);
    EXPECT_EQ(fpsChipColour(44.9f), 2);
}

TEST(ViewStatusStrip, VrChips)
{
    EXPECT_STREQ(vrToolChipText(0), "Line");
    EXPECT_STREQ(vrToolChipText(9), "Point");
    EXPECT_STREQ(vrToolChipText(-3), "Line") << "out of range clamps";
    EXPECT_STREQ(vrToolChipText(42), "Point");
    const struct {
        std::uint32_t bits;
        const char* text;
    } snaps[] = {{0, "snap:off"}, {1, "snap:V"}, {0b10110, "snap:LMP"}, {31, "snap:VLMCP"}, {32, "snap:off"}};
    for (const auto& c : snaps) EXPECT_EQ(vrSnapChipText(c.bits), c.text) << c.bits;
    // The headset period is held to 4..40 ms before the peak is judged against it.
    EXPECT_EQ(clampedHeadsetPeriod(2.0f), 4.0f);
    EXPECT_EQ(clampedHeadsetPeriod(50.0f), 40.0f);
    const struct {
        float peak, period;
        int colour;
    } frames[] = {{5.0f, 11.1f, 1}, {4.9f, 11.1f, 0}, {11.2f, 11.1f, 2}, {3.0f, 2.0f, 1}, {4.5f, 2.0f, 2},
                  {39.0f, 50.0f, 1}, {41.0f, 50.0f, 2}};
    for (const auto& c : frames) EXPECT_EQ(vrFrameChipColour(c.peak, c.period), c.colour) << c.peak << " " << c.period;
}

TEST(ViewStatusStrip, HeightGrowsWithChipLinesAndJobRows)
{
    StripRowMeasure m;
    m.fontSize = 13, m.itemSpacingY = 4, m.frameHeight = 19;
    EXPECT_FLOAT_EQ(statusStripHeight(m, false, 0, 0, 0), 13 + 6 + 12);
    EXPECT_FLOAT_EQ(statusStripHeight(m, true, 0, 0, 0), 31 + 23);
    EXPECT_FLOAT_EQ(statusStripHeight(m, false, 2, 1, 0), 31 + 2 * 23 + 17);
    // Last frame's measured content wins when it was taller.
    EXPECT_FLOAT_EQ(statusStripHeight(m, false, 0, 0, 80), 92);
    EXPECT_FLOAT_EQ(statusStripHeight(m, false, 0, 0, 5), 31);
}

}  // namespace
}  // namespace zelt
