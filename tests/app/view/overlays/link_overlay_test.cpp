// The colours and labels of the connections between clouds.
#include <gtest/gtest.h>
#include <imgui.h>

#include "app/view/overlays/link_overlay.h"

namespace zelt {
namespace {

// Compares linkColour, linkUnderlay and judgeLink with exact packed colours, so a change of one
// unit in a channel fails.
TEST(ViewLinkOverlay, ColoursAndLabels)
{
    // Green climbs from 0 to 215 while the confidence goes to 0.5, then red drops from 235 to 0.
    // At 0.25 green is half of 215, expected as 107. Values outside 0 to 1 take the nearer end,
    // and without a confidence the number is ignored.
    const struct {
        bool has;
        double c;
        float alpha;
        ImU32 colour;
    } colours[] = {
        {true, 0.0, 1.0f, IM_COL32(235, 0, 45, 230)},     {true, 0.5, 1.0f, IM_COL32(235, 215, 45, 230)},
        {true, 1.0, 1.0f, IM_COL32(0, 215, 45, 230)},     {true, -3.0, 1.0f, IM_COL32(235, 0, 45, 230)},
        {true, 7.0, 1.0f, IM_COL32(0, 215, 45, 230)},     {true, 0.25, 1.0f, IM_COL32(235, 107, 45, 230)},
        {false, 0.9, 1.0f, IM_COL32(170, 170, 175, 230)}, {false, 0.0, 0.0f, IM_COL32(170, 170, 175, 12)},
        {true, 0.5, 0.5f, IM_COL32(235, 215, 45, 115)},
    };
    for (const auto& c : colours) EXPECT_EQ(linkColour(c.has, c.c, c.alpha), c.colour) << c.c << " " << c.alpha;
    EXPECT_EQ(linkUnderlay(0.0f), IM_COL32(10, 12, 18, 10)) << "the alpha is held to 0.05 first";
    // Full strength is 200, so 0.9 gives 180 and the held 0.05 gives 10.
    EXPECT_EQ(linkUnderlay(0.9f), IM_COL32(10, 12, 18, 180));

    // Made by hand: magenta "linked" whatever the confidence; a registration without one: grey "by hand".
    LinkJudgement j = judgeLink(-1, true, 0.9, 1.0f);
    EXPECT_EQ(j.label, "linked");
    EXPECT_EQ(j.colour, IM_COL32(235, 59, 225, 230));
    j = judgeLink(0, false, 0, 1.0f);
    EXPECT_EQ(j.label, "by hand");
    EXPECT_EQ(j.colour, IM_COL32(170, 170, 175, 230));
    j = judgeLink(0.6, true, 0.734, 1.0f);
    EXPECT_EQ(j.label, "conf 73%");
}

}  // namespace
}  // namespace zelt
