// The snap search over the lines and entities the snap index finds near the cursor gives exactly the snap of the
// search over every record, through edits, undos and layer switches that the index has to follow.
#include <cstring>
#include <functional>

#include <gtest/gtest.h>

#include "cad/drawing_snap_index.h"
#include "cad_session.h"
#include "scene/drawing.h"
#include "scene/layer.h"

namespace zelt {
namespace {

using test::CadSession;
using test::flagsOf;


void addLayer(CadSession& s, const char* name, bool visible, bool locked)
{
    std::lock_guard lock(s.vr.layersMutex);
    Layer layer;
    draw::setFixedText(layer.name, name);
    layer.visible = visible;
    layer.locked = locked;
    s.vr.layers.push_back(layer);
}

void setLayerShown(CadSession& s, const char* name, bool visible)
{
    std::lock_guard lock(s.vr.layersMutex);
    for (Layer& l : s.vr.layers)
        if (std::strcmp(l.name, name) == 0) l.visible = visible;
}

TEST(DrawingSnapIndex, TheSnapNearTheCursorIsTheSnapOfEveryRecordThroughEditsAndUndos)
{
    CadSession s;
    addLayer(s, "Hidden", false, false);
    addLayer(s, "Locked", true, true);
    s.addLine({0, 0, 0}, {10, 0, 0});
    s.addLine({3, -2, 0}, {3, 8, 0});    // crosses the first at (3, 0)
    s.addLine({0, 10, 0}, {1.6, 10, 0}); // end and middle 8 pixels apart
    s.addLine({20, 5, 0}, {20.4, 5, 0}); // with the next, ends tied about (20.2, 5)
    s.addLine({20.4, 5, 0}, {22, 7, 0});
    s.addLine({40, -2, 0}, {40, 8, 0});  // crosses the next one only on screen
    s.addLine({37, 0, 3}, {47, 0, 3});
    s.vr.editDrawing([](draw::Drawing& d) {
        d.addCircle(d.createPoint({20, 0, 0}), 4.0, {0, 0, 1});
        d.createPoint({-10, -10, 0}, nullptr, nullptr, draw::kPointStandalone | draw::kPointColourByLayer);
        d.addEllipse(d.createPoint({0, -30, 0}), d.createPoint({6, -30, 0}), 0.5, {0, 0, 1}, 0.0,
                     2.0 * 3.14159265358979323846);
        d.addLine(d.createPoint({0, -20, 0}, "Hidden"), d.createPoint({10, -20, 0}, "Hidden"), "Hidden");
        d.addLine(d.createPoint({0, -24, 0}, "Locked"), d.createPoint({10, -24, 0}, "Locked"), "Locked");
        return true;
    });
    auto entityId = [&](std::size_t at) {
        std::lock_guard lock(s.vr.stateMutex);
        return s.vr.drawing.entities[at].id;
    };

    // Each step changes the drawing (or what shows of it); a probe shows that the change was seen. Where the
    // publications each replaced a run of records the index follows them without making its trees afresh.
    struct Step {
        const char* what;
        std::function<void()> change;
        double x, y;
        int kind;  // -1: no snap at the probe
        glm::dvec3 want;
        bool followed = false;
    };
    const std::uint32_t second = entityId(1), fourth = entityId(3);
    const Step steps[] = {
        {"as drawn, the earlier of two tied ends", [] {}, 20.2, 5.0, kSnapKindEnd, {20, 5, 0}},
        {"two segments typed at the end",
         [&] {
             s.type("LINE");
             s.type("12,3");
             s.type("14,6");
             s.type("16,3");
             s.type("");
         },
         16.1, 3.1, kSnapKindEnd, {16, 3, 0}, true},
        {"an early line's end moved",
         [&] {
             ASSERT_TRUE(s.ctx.edit([&](draw::Drawing& d) {
                 d.findPoint(d.findEntity(second)->pts.back())->p = {3, 30, 0};
                 return true;
             }));
         },
         3.1, 30.1, kSnapKindEnd, {3, 30, 0}},
        {"an early line removed",
         [&] {
             ASSERT_TRUE(s.ctx.edit([&](draw::Drawing& d) {
                 d.removeEntities({fourth});
                 return true;
             }));
         },
         19.0, 5.0, -1, {}},
        {"the removal undone", [&] { ASSERT_TRUE(s.ctx.undoRedo(false, nullptr)); }, 19.0, 5.0, kSnapKindEnd,
         {20, 5, 0}, true},
        {"the move undone", [&] { ASSERT_TRUE(s.ctx.undoRedo(false, nullptr)); }, 3.1, 8.1, kSnapKindEnd, {3, 8, 0}},
        {"the typed segments undone",
         [&] {
             ASSERT_TRUE(s.ctx.undoRedo(false, nullptr));
             ASSERT_TRUE(s.ctx.undoRedo(false, nullptr));
         },
         14.1, 6.1, -1, {}, true},
        {"the hidden layer shown", [&] { setLayerShown(s, "Hidden", true); }, 0.2, -20.2, kSnapKindEnd, {0, -20, 0}},
        {"the locked layer hidden", [&] { setLayerShown(s, "Locked", false); }, 0.2, -24.2, -1, {}},
        {"a line record moved in place, ahead of the drawing",
         [&] {
             std::lock_guard lock(s.vr.stateMutex);
             s.vr.lines.front().b = {10, 15, 0};
             s.vr.lineGeneration.fetch_add(1);
         },
         5.1, 7.6, kSnapKindMid, {5, 7.5, 0}},
    };
    const glm::dvec3 base(30, 20, 0);
    const SnapFlags flagSets[] = {
        flagsOf({kSnapEnd, kSnapMid, kSnapInt, kSnapQuadrant, kSnapCentre, kSnapNode}),
        flagsOf({kSnapMid, kSnapInt}),
        flagsOf({kSnapOnLine, kSnapTangent, kSnapPerpendicular}),
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        const std::uint64_t builds = s.view.snapIndexBuilds();
        step.change();
        glm::dvec3 p(0.0);
        int kind = -1;
        const bool found = s.view.snapToDrawing(s.view.toScreen(step.x, step.y), flagSets[0], 12.0, p, kind);
        if (step.followed) EXPECT_EQ(s.view.snapIndexBuilds(), builds);
        EXPECT_EQ(found ? kind : -1, step.kind);
        if (found && step.kind >= 0) EXPECT_EQ(p, step.want);
        int snaps = 0;
        for (double y = -32; y <= 32; y += 0.6)
            for (double x = -12; x <= 50; x += 0.6)
                for (const SnapFlags& flags : flagSets) {
                    const ScreenPoint cursor = s.view.toScreen(x, y);
                    glm::dvec3 indexed(0.0), every(0.0);
                    int indexedKind = -1, everyKind = -1;
                    const bool near = s.view.snapToDrawing(cursor, flags, 12.0, indexed, indexedKind, &base);
                    const bool all = s.view.snapToDrawingOverEveryRecord(cursor, flags, 12.0, every, everyKind, &base);
                    ASSERT_EQ(near, all) << "at " << x << ", " << y;
                    if (!all) continue;
                    ++snaps;
                    ASSERT_EQ(indexedKind, everyKind) << "at " << x << ", " << y;
                    ASSERT_EQ(indexed, every) << "at " << x << ", " << y;
                }
        EXPECT_GT(snaps, 1000);
    }
}

}  // namespace
}  // namespace zelt
