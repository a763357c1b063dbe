#include "scene/drawing_delta.h"
#include "scene/drawing_put_back.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

namespace {

using zelt::draw::Drawing;
using zelt::draw::DrawingDelta;

Drawing rowOfLines()
{
    Drawing d;
    for (int i = 0; i < 5; ++i) d.addLine(d.createPoint({double(i), 0, 0}), d.createPoint({double(i) + 1, 0, 0}));
    return d;
}

void expectSameDrawing(const Drawing& a, const Drawing& b)
{
    ASSERT_EQ(a.points.size(), b.points.size());
    ASSERT_EQ(a.entities.size(), b.entities.size());
    for (std::size_t i = 0; i < a.points.size(); ++i) EXPECT_TRUE(zelt::draw::sameRecord(a.points[i], b.points[i])) << i;
    for (std::size_t i = 0; i < a.entities.size(); ++i)
        EXPECT_TRUE(zelt::draw::sameRecord(a.entities[i], b.entities[i])) << i;
    EXPECT_EQ(a.nextId, b.nextId);
}

// Whether every entity outside the changed run is drawn from what it was, both ways of an edit, and that the
// delta takes the drawing there and back.
TEST(DrawingDelta, OtherEntitiesAreKeptOnlyWhenNoPointTheyMayNameGoesOrChanges)
{
    struct Case {
        const char* edit;
        std::function<void(Drawing&)> change;
        bool keptForward, keptBack;
    };
    const Case cases[] = {
        {"a line added", [](Drawing& d) { d.addLine(d.createPoint({9, 9, 0}), d.createPoint({9, 8, 0})); }, true, true},
        {"a line welded to an old point",
         [](Drawing& d) { d.addLine(d.points.back().id, d.createPoint({9, 8, 0})); }, true, true},
        {"the last line taken away with its points",
         [](Drawing& d) {
             d.removeEntities({d.entities.back().id});
             d.dropUnusedPoints();
         },
         false, true},
        {"a point moved", [](Drawing& d) { d.points[3].p.y = 2.0; }, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.edit);
        const Drawing before = rowOfLines();
        Drawing after = before;
        c.change(after);
        const DrawingDelta forward = DrawingDelta::between(before, after);
        EXPECT_EQ(forward.keepsOtherEntities(), c.keptForward);
        EXPECT_EQ(forward.reversed().keepsOtherEntities(), c.keptBack);
        Drawing d = before;
        ASSERT_TRUE(forward.apply(d, true));
        expectSameDrawing(d, after);
        ASSERT_TRUE(forward.reversed().apply(d, true));
        expectSameDrawing(d, before);
    }
}

}  // namespace
