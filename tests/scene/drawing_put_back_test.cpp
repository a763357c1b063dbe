// Taking back one tool's edit while the headset edits the same drawing: the tool's own records go back as they
// were, in their old places, and what others changed meanwhile stays.
#include <gtest/gtest.h>

#include <algorithm>

#include "scene/drawing.h"
#include "scene/drawing_put_back.h"

namespace zelt {
namespace {

std::vector<std::uint32_t> entityOrder(const draw::Drawing& d)
{
    std::vector<std::uint32_t> ids;
    for (const draw::Entity& e : d.entities) ids.push_back(e.id);
    return ids;
}

TEST(DrawingPutBack, TheToolsRecordsGoBackAndTheHeadsetsEditsStay)
{
    draw::Drawing before;
    const std::uint32_t a = before.createPoint({0, 0, 0}), b = before.createPoint({1, 0, 0});
    const std::uint32_t c = before.createPoint({2, 0, 0}), far = before.createPoint({5, 0, 0});
    const std::uint32_t first = before.addLine(a, b), second = before.addLine(b, c), headsets = before.addLine(c, far);

    // The tool: moves b, deletes the second line, draws a new line to a new point.
    draw::Drawing now = before;
    now.findPoint(b)->p = {1, 3, 0};
    now.removeEntities({second});
    const std::uint32_t made = now.createPoint({9, 9, 0});
    const std::uint32_t madeLine = now.addLine(a, made);
    const std::vector<std::uint32_t> toolChanged = draw::changedRecordIds(before, now);
    EXPECT_EQ(toolChanged.size(), 4u) << "b, the new point, the deleted and the new line";

    // Meanwhile the headset moves the far point and ends a line of its own on the tool's new point.
    now.findPoint(far)->p = {5, 7, 0};
    const std::uint32_t headsetLine = now.addLine(made, far);

    draw::putBackRecords(now, before, toolChanged);
    EXPECT_EQ(now.findPoint(b)->p, glm::dvec3(1, 0, 0));
    EXPECT_EQ(now.findEntity(madeLine), nullptr);
    ASSERT_NE(now.findEntity(second), nullptr);
    EXPECT_EQ(now.findEntity(second)->pts, (std::vector<std::uint32_t>{b, c}));
    EXPECT_EQ(entityOrder(now), (std::vector<std::uint32_t>{first, second, headsets, headsetLine}))
        << "the deleted line back in its place";
    EXPECT_EQ(now.findPoint(far)->p, glm::dvec3(5, 7, 0)) << "the headset's move stays";
    EXPECT_NE(now.findPoint(made), nullptr) << "the tool's point stays while the headset's line ends on it";
    std::string problem;
    EXPECT_TRUE(now.check(&problem)) << problem;

    // Without anyone else's edit the drawing is the one from before, ids included.
    draw::Drawing alone = before;
    alone.findPoint(a)->p = {0, 1, 0};
    alone.addLine(alone.createPoint({3, 3, 0}), c);
    draw::putBackRecords(alone, before, draw::changedRecordIds(before, alone));
    EXPECT_TRUE(draw::changedRecordIds(before, alone).empty());
    EXPECT_EQ(alone.nextId, before.nextId);
}

}  // namespace
}  // namespace zelt
