// Line records added to the drawing in one edit: each on its own layer, ends welded within 1 mm.
#include "app/common/drawing_lines.h"
#include "scene/undo_stack.h"
#include "scene/vr_shared.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace zelt {
namespace {

TEST(AppendLines, RecordsKeepTheirLayersAndWeldWithinAMillimetre)
{
    VrShared shared;
    UndoHistory history;
    LineRecord a, b;
    std::strcpy(a.layer, "ROOM_WALLS");
    std::strcpy(b.layer, "ROOM_WALLS");
    a.a = {0, 0, 0}, a.b = {1, 0, 0};
    b.a = {1.0005, 0, 0}, b.b = {1, 1, 0};
    EXPECT_EQ(appendLines(shared, history, {a, b}), 2u);
    std::lock_guard lock(shared.stateMutex);
    std::size_t points = 0;
    for (const draw::DrawPoint& p : shared.drawing.points) points += std::string(p.li) == "ROOM_WALLS";
    EXPECT_EQ(points, 3u) << "the shared end is one point";
    EXPECT_EQ(appendLines(shared, history, {}), 0u);
}

}  // namespace
}  // namespace zelt
