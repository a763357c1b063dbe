// Which named cloud points get their names drawn: through the cloud's pose, only those that land in the image,
// in cloud order then point order, at most 4000 a frame.
#include <gtest/gtest.h>
#include <imgui.h>

#include "app/view/overlays/point_names.h"

namespace zelt {
namespace {

TEST(ViewPointNames, PosedPlacedInTheImageAndCapped)
{
    CloudSlot first, second;
    first.pose[12] = 100.0;  // moved 100 m along x
    first.pointNames = {{1, 2, 3, "A"}, {-500, 0, 0, "off-screen"}, {4, 5, 6, "B"}};
    for (int i = 0; i < 5000; ++i) second.pointNames.push_back({double(i % 50), 0, 0, "n" + std::to_string(i)});
    // The image shows x from 0 to 200 (frame coordinates), one pixel a metre.
    const FrameToImage project = [](const std::array<double, 3>& f, ImVec2& at) {
        at = ImVec2(float(f[0]), float(f[1]));
        return f[0] >= 0 && f[0] < 200;
    };
    std::vector<PointNameLabel> labels = pointNameLabels({{&first, true}}, project);
    ASSERT_EQ(labels.size(), 2u);
    EXPECT_EQ(*labels[0].name, "A");
    EXPECT_FLOAT_EQ(labels[0].at.x, 101.0f) << "through the pose";
    EXPECT_TRUE(labels[0].current);
    EXPECT_EQ(*labels[1].name, "B");
    labels = pointNameLabels({{&first, true}, {&second, false}}, project);
    ASSERT_EQ(labels.size(), kMaxPointNamesPerFrame) << "names past the 4000th are not drawn";
    EXPECT_EQ(*labels[2].name, "n0");
    EXPECT_FALSE(labels[2].current);
    EXPECT_EQ(*labels.back().name, "n3997");
}

}  // namespace
}  // namespace zelt
