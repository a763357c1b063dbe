/*
 * Checks which nodes of a point octree cullCloudNodes chooses to draw, on small hand-made node
 * lists. The helpers build a node and a camera, the cull call turns both into draw ranges, and the
 * tests compare ranges or summed point counts. The list's order matters, since node spans are
 * given as offsets into one shared point array and neighbouring spans can join. Point budgets and
 * the pixel floor's text setting are covered too.
 */
#include "cloud/loaded_octree.h"
#include "render/node_culling.h"

#include <gtest/gtest.h>

#include <glm/gtc/matrix_transform.hpp>

namespace {

using zelt::LoadedNode;

// first and count mark the node's span in the shared point array; mn and size give the cube's
// lowest corner and its edge length.
LoadedNode node(std::uint32_t first, std::uint32_t count, glm::vec3 mn, float size, int level, float spacing)
{
    LoadedNode n;
    n.first = first;
    n.count = count;
    n.min[0] = mn.x;
    n.min[1] = mn.y;
    n.min[2] = mn.z;
    n.size = size;
    n.level = std::uint8_t(level);
    n.spacing = spacing;
    return n;
}

// A perspective camera at `eye` looking at `target`, Vulkan style (y flipped), 1000 pixels high.
zelt::CullContext camera(glm::vec3 eye, glm::vec3 target)
{
    // The field of view is 50 degrees, so one unit at distance 1 covers about 1000 / (2 tan 25°) =
    // 1072 pixels. From 100 units away a spacing of 0.01 is then about 0.1 pixel, and a spacing of
    // 1 about 11.
    zelt::CullContext c;
    c.projection = glm::perspective(0.87266463f, 1.0f, 0.02f, 8000.0f);
    c.projection[1][1] *= -1;
    c.viewProjection = c.projection * glm::lookAt(eye, target, glm::vec3(0, 1, 0));
    c.eye = eye;
    c.viewportHeight = 1000;
    return c;
}

// Summing the counts keeps a check independent of whether touching nodes were merged into one
// range.
std::uint64_t drawn(const std::vector<zelt::DrawRange>& r)
{
    std::uint64_t n = 0;
    for (const auto& x : r) n += x.count;
    return n;
}

TEST(NodeCulling, FrustumSizeAndUploadRules)
{
    const glm::mat4 model(1.0f);
    std::vector<LoadedNode> nodes = {
        node(0, 100, {-50, -50, -50}, 100, 0, 1.0f),   // root
        node(100, 100, {0, 0, 0}, 1, 3, 0.01f),        // small child near the origin
        node(200, 100, {0, 0, 200}, 1, 3, 0.01f),      // behind the camera
    };
    auto far = camera({0, 0, 100}, {0, 0, 0});
    auto r = zelt::cullCloudNodes(far, nodes, 300, model, nullptr);
    ASSERT_EQ(r.size(), 1u);
    EXPECT_EQ(r[0].first, 0u) << "the root is never dropped for its size";
    EXPECT_EQ(r[0].count, 100u);

    // This eye lies inside both the root's cube and the small child's, which spans 0 to 1 on each
    // axis, while the third node at z = 200 is behind it: 100 + 100 points remain.
    auto near = camera({0.5f, 0.5f, 0.5f}, {0.5f, 0.5f, -10});
    r = zelt::cullCloudNodes(near, nodes, 300, model, nullptr);
    EXPECT_EQ(drawn(r), 200u) << "a camera inside a node's cube never drops it by size; the node behind is gone";

    far.capture = true;
    EXPECT_EQ(drawn(zelt::cullCloudNodes(far, nodes, 300, model, nullptr)), 200u) << "captures draw all in view";

    // capture is still set here, so this also shows that switching culling off wins over it: one
    // range from the array's start, cut at the 250 uploaded points.
    far.lodCulling = false;
    r = zelt::cullCloudNodes(far, nodes, 250, model, nullptr);
    ASSERT_EQ(r.size(), 1u);
    EXPECT_EQ(r[0].count, 250u) << "without culling every uploaded point, even off-screen";

    near.lodCulling = true;
    // The child's span is 100 to 200, so with 150 points uploaded it gives 50 beside the root's
    // 100; with 100 uploaded it gives none.
    EXPECT_EQ(drawn(zelt::cullCloudNodes(near, nodes, 150, model, nullptr)), 150u) << "only the uploaded part";
    EXPECT_EQ(drawn(zelt::cullCloudNodes(near, nodes, 100, model, nullptr)), 100u);
}

TEST(NodeCulling, NeighbouringNodesOfSimilarDensityMerge)
{
    // The first two spacings differ by a factor of 1.2 and join. The last two are equal, but the
    // gap from 30 to 40 in the point array keeps them apart.
    std::vector<LoadedNode> nodes = {
        node(0, 10, {-1, -1, -1}, 2, 0, 0.10f),
        node(10, 10, {-1, -1, -1}, 2, 0, 0.12f),
        node(20, 10, {-1, -1, -1}, 2, 0, 0.30f),  // too much denser/sparser: a new range
        node(40, 10, {-1, -1, -1}, 2, 0, 0.30f),  // not touching the previous range
    };
    zelt::SpacingHistogram histogram{};
    auto r = zelt::cullCloudNodes(camera({0, 0, 10}, {0, 0, 0}), nodes, 1000, glm::mat4(1.0f), &histogram);
    ASSERT_EQ(r.size(), 3u);
    EXPECT_EQ(r[0].count, 20u);
    EXPECT_NEAR(r[0].spacing, std::sqrt(0.10f * 0.12f), 1e-6);
    EXPECT_EQ(r[1].first, 20u);
    EXPECT_EQ(r[2].first, 40u);
    // Each drawn point is counted once in the histogram, merged or not: four nodes of 10 make 40.
    std::uint64_t total = 0;
    for (auto c : histogram) total += c;
    EXPECT_EQ(total, 40u);
    // The new spacing is held against the finest one in the range: 0.125 / 0.1 is just 1.25, while
    // 0.13 / 0.1 is 1.3 and fails, though 0.13 / 0.12 would pass. A zero spacing joins nothing.
    EXPECT_TRUE(zelt::rangeMergeable(0.1f, 0.12f, 0.125f, 1.25f));
    EXPECT_FALSE(zelt::rangeMergeable(0.1f, 0.12f, 0.13f, 1.25f));
    EXPECT_FALSE(zelt::rangeMergeable(0.1f, 0.12f, 0.0f, 1.25f));
    EXPECT_EQ(zelt::geometricMean(0, 2), 0.0f);
}

TEST(NodeCulling, APointBudgetKeepsWholeLevelsCoarsestFirst)
{
    // A root, two level-1 nodes and two level-2 nodes inside a camera's view (the camera inside the root's cube, so
    // no node is dropped for its size), and a level-1 node behind the camera that the budget must not count.
    const std::vector<LoadedNode> nodes = {
        node(0, 100, {-50, -50, -50}, 100, 0, 1.0f),  node(100, 50, {-50, -50, -50}, 50, 1, 0.5f),
        node(150, 50, {0, -50, -50}, 50, 1, 0.5f),    node(200, 400, {-50, -50, -50}, 25, 2, 0.25f),
        node(600, 400, {0, -50, -50}, 25, 2, 0.25f),  node(1000, 500, {-50, -50, 60}, 50, 1, 0.5f),
    };
    auto view = camera({0, 0, 20}, {0, 0, -10});
    // Points in view add up by level to 100, 200 and 1000. withNextLevel is the sum had one more
    // level been let in, and 0 when no level was left out.
    struct Case {
        std::uint64_t budget;
        std::uint32_t drawable;
        std::uint64_t drawn, withNextLevel, inView;
        const char* why;
    } cases[] = {
        {0, 1500, 1000, 0, 0, "no budget: every node in view, nothing counted"},
        {1000, 1500, 1000, 0, 1000, "a budget of exactly the view's points leaves nothing out"},
        {999, 1500, 200, 1000, 1000, "one point short: the deepest level goes whole"},
        {200, 1500, 200, 1000, 1000, "levels 0 and 1 fit exactly; level 2 is left out"},
        {199, 1500, 100, 200, 1000, "level 1 does not fit: the root alone"},
        {10, 1500, 100, 200, 1000, "the coarsest level is drawn even when it alone is over"},
        {1000, 400, 400, 0, 1000, "levels 0 and 1 and the uploaded 200 points of level 2, which fits whole"},
        {400, 400, 200, 1000, 1000, "a level counts whole, uploaded or not: level 2 does not fit"},
    };
    for (const Case& c : cases) {
        view.pointBudget = c.budget;
        // The odd starting values show that both fields are written in every case, even without a
        // budget, where zeros are expected.
        zelt::BudgetOutcome outcome{12345, 12345};
        const auto r = zelt::cullCloudNodes(view, nodes, c.drawable, glm::mat4(1.0f), nullptr, &outcome);
        EXPECT_EQ(drawn(r), c.drawn) << c.why;
        EXPECT_EQ(outcome.withNextLevel, c.withNextLevel) << c.why;
        EXPECT_EQ(outcome.inView, c.inView) << c.why;
    }
}

TEST(NodeCulling, PixelFloorSetting)
{
    struct Case {
        const char* text;
        float value;
    };
    // Text without a number reads as 0, which is an accepted floor, whereas a negative value or a
    // NaN falls back to 1, the same as an unset variable.
    const Case cases[] = {{nullptr, 1}, {"0", 0}, {"2.5", 2.5f}, {"-1", 1}, {"abc", 0}, {"nan", 1}};
    for (const Case& c : cases) EXPECT_EQ(zelt::parsePixelFloor(c.text), c.value) << (c.text ? c.text : "(unset)");
}

}  // namespace
