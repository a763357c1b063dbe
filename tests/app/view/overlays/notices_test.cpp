// Where the first-person line sits and how strong the global-shift banner is.
#include <gtest/gtest.h>
#include <imgui.h>

#include "app/view/overlays/notices.h"

namespace zelt {
namespace {

// Checks the banner's strength over time and the line's position with plain numbers, so no window
// is needed.
TEST(ViewNotices, TheShiftBannerHoldsFiveSecondsThenFadesOutInItsLast)
{
    // In the last second the fade is 6 minus the age: 5.5 gives 0.5. A negative age gives 0.
    const struct {
        double age;
        float fade;
    } cases[] = {{-0.1, 0.0f}, {0.0, 1.0f}, {4.99, 1.0f}, {5.5, 0.5f}, {5.9, 0.1f}, {6.0, 0.0f}, {60.0, 0.0f}};
    for (const auto& c : cases) EXPECT_NEAR(shiftBannerFade(c.age), c.fade, 1e-5f) << c.age;
}

TEST(ViewNotices, TheFirstPersonLineKeepsInsideTheImage)
{
    const ImVec2 text(300, 16), ball(900, 80);
    const ImVec2 topRight = firstPersonLineAt(ImVec2(100, 50), ImVec2(900, 600), text, false, ball);
    // The box is the text plus 18 px, kept 8 px from the right edge: 1000 - 8 - 318 = 674.
    EXPECT_FLOAT_EQ(topRight.x, 100 + 900 - 8 - (300 + 18));
    EXPECT_FLOAT_EQ(topRight.y, 56);
    const ImVec2 beside = firstPersonLineAt(ImVec2(100, 50), ImVec2(900, 600), text, true, ball);
    EXPECT_FLOAT_EQ(beside.x, 900 - 43 - 8 - (300 + 18)) << "left of the axis ball's disc";
    EXPECT_FLOAT_EQ(beside.y, 80 - (16 + 6) / 2.0f) << "centred on the ball";
    // Right alignment would give 300 - 8 - 318 = -26, left of the image, so the left margin wins:
    // 100 + 8.
    const ImVec2 narrow = firstPersonLineAt(ImVec2(100, 50), ImVec2(200, 600), text, false, ball);
    EXPECT_FLOAT_EQ(narrow.x, 108) << "a narrow view starts the line at its left edge";
}

}  // namespace
}  // namespace zelt
