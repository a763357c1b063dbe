// The status strip's texts: cloud names cut at a character boundary, the cloud chip with a cloud loaded whole
// or in part, and the frame-rate colours at their edges.
#include <gtest/gtest.h>

#include "app/view_status_strip.h"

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

}  // namespace
}  // namespace zelt
