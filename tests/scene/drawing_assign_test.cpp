// An undo puts back only the records that differ: after it, the drawing must be the snapshot in every record,
// in store order, with its ids found, whichever run of which store the edit changed.
#include "scene/drawing_put_back.h"
#include "scene/undo_stack.h"
#include "scene/vr_shared.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>

namespace zelt::draw {
namespace {

template <class Record>
void expectSameStore(const std::vector<Record>& got, const std::vector<Record>& want, const char* store)
{
    ASSERT_EQ(got.size(), want.size()) << store;
    for (std::size_t i = 0; i < got.size(); ++i) EXPECT_TRUE(sameRecord(got[i], want[i])) << store << " " << i;
}

void expectSameDrawing(const Drawing& got, const Drawing& want)
{
    expectSameStore(got.points, want.points, "points");
    expectSameStore(got.entities, want.entities, "entities");
    expectSameStore(got.objects, want.objects, "objects");
    expectSameStore(got.defs, want.defs, "defs");
    EXPECT_EQ(got.nextId, want.nextId);
    EXPECT_EQ(got.drawPtNo, want.drawPtNo);
    EXPECT_EQ(std::memcmp(got.drawPtPrefix, want.drawPtPrefix, sizeof got.drawPtPrefix), 0);
    EXPECT_EQ(got.hiddenIds, want.hiddenIds);
    for (const DrawPoint& p : want.points) EXPECT_EQ(got.findPoint(p.id) - got.points.data(), &p - want.points.data());
    for (const Entity& e : want.entities) EXPECT_EQ(got.findEntity(e.id) - got.entities.data(), &e - want.entities.data());
    for (const Object& o : want.objects) EXPECT_EQ(got.findObject(o.id) - got.objects.data(), &o - want.objects.data());
    for (const Def& d : want.defs) EXPECT_EQ(got.findDef(d.id) - got.defs.data(), &d - want.defs.data());
    std::string fault;
    EXPECT_TRUE(got.check(&fault)) << fault;
}

TEST(DrawingAssignChanged, UndoAndRedoOfAnEditAnywhereInTheStoresRestoreTheDrawingExactly)
{
    struct Case {
        const char* name;
        std::function<void(Drawing&)> edit;
    };
    // Each edit meets a drawing of 30 lines in a row (each sharing an end with the next) and an object of three.
    const Case cases[] = {
        {"a line added at the end", [](Drawing& d) { d.addLine(d.points[0].id, d.points[5].id); }},
        {"a line removed in the middle", [](Drawing& d) { d.removeEntities({d.entities[12].id}); }},
        {"points removed at the front", [](Drawing& d) { d.eraseIds({d.points[0].id, d.points[1].id}); }},
        {"a point moved in the middle", [](Drawing& d) { d.points[14].p.z = 3.0; }},
        {"a line split in two", [](Drawing& d) { d.splitLine(d.entities[7].id, 0.5); }},
        {"an object renamed and its definition signed",
         [](Drawing& d) {
             setFixedText(d.objects[0].nm, "Renamed");
             d.defs[0].sg = 99;
         }},
        {"the object dissolved", [](Drawing& d) { d.dissolveObject(d.objects[0].id); }},
        {"everything replaced",
         [](Drawing& d) {
             d.clear();
             d.addLine(d.createPoint({5, 5, 5}), d.createPoint({6, 5, 5}));
         }},
        {"the point naming moved on",
         [](Drawing& d) {
             d.drawPtNo = 40;
             setFixedText(d.drawPtPrefix, "Q");
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        VrShared vr;
        UndoHistory history;
        vr.editDrawing([](Drawing& d) {
            std::uint32_t last = d.createPoint({0, 0, 0});
            for (int i = 1; i <= 30; ++i) {
                const std::uint32_t next = d.createPoint({double(i), double(i % 3), 0});
                d.addLine(last, next);
                last = next;
            }
            return d.createObject({d.entities[20].id, d.entities[21].id, d.entities[22].id}, {}, "Kerb",
                                  glm::dvec3(20, 0, 0)) != 0;
        });
        const auto before = vr.snapshotDrawing();
        vr.editDrawing([&](Drawing& d) {
            c.edit(d);
            return true;
        });
        recordDrawingUndo(vr, history, before);
        const auto after = history.stepDrawing(history.undoStack.back(), false);
        ASSERT_TRUE(after);
        const auto apply = [&](const UndoStep& s, bool undo) { applyUndoStep(vr, history, s, undo); };
        ASSERT_TRUE(history.undo(apply));
        expectSameDrawing(vr.drawing, *before);
        ASSERT_TRUE(history.redo(apply));
        expectSameDrawing(vr.drawing, *after);
    }
}

// Steps keep what changed and one whole drawing: every step's before and after must come back exactly, also
// across changes made between steps without a step of their own, a step a tool took off again, and new steps
// made after undoing part of the way.
TEST(DrawingAssignChanged, ManyStepsUndoneAndRedoneAllTheWayPutBackEveryDrawingExactly)
{
    VrShared vr;
    UndoHistory history;
    const auto apply = [&](const UndoStep& s, bool undo) { applyUndoStep(vr, history, s, undo); };
    struct Sides {
        Drawing before, after;
    };
    std::vector<Sides> steps;
    const auto live = [&] {
        std::lock_guard lock(vr.stateMutex);
        return vr.drawing;
    };
    const auto step = [&](const std::function<void(Drawing&)>& edit) {
        auto before = vr.snapshotDrawing();
        const Drawing was = *before;
        vr.editDrawing([&](Drawing& d) {
            edit(d);
            return true;
        });
        recordDrawingUndo(vr, history, std::move(before));
        steps.push_back({was, live()});
    };
    const auto unrecorded = [&](const std::function<void(Drawing&)>& edit) {
        vr.editDrawing([&](Drawing& d) {
            edit(d);
            return true;
        });
    };
    const auto edit = [](int i) -> std::function<void(Drawing&)> {
        switch (i % 5) {
        case 0:
            return [i](Drawing& d) { d.addLine(d.createPoint({double(i), 0, 0}), d.createPoint({double(i), 1, 0})); };
        case 1:  // a record near the front changes
            return [i](Drawing& d) {
                if (!d.points.empty()) d.points[d.points.size() / 3].p.z = double(i);
            };
        case 2:  // a record in the middle goes
            return [](Drawing& d) {
                if (d.entities.size() > 2) d.removeEntities({d.entities[d.entities.size() / 2].id});
                d.dropUnusedPoints();
            };
        case 3:
            return [](Drawing& d) {
                if (d.entities.size() > 3)
                    d.createObject({d.entities[1].id, d.entities[2].id}, {}, "Pair", glm::dvec3(0.0));
            };
        default:
            return [i](Drawing& d) { d.drawPtNo = 100 + i; };
        }
    };
    for (int i = 0; i < 40; ++i) {
        step(edit(i));
        if (i % 7 == 3) unrecorded([i](Drawing& d) { d.createPoint({-double(i), 5, 5}, nullptr, nullptr, kPointStandalone); });
    }
    // A tool takes its own newest step off and puts it again.
    step(edit(40));
    history.dropNewest();
    steps.pop_back();
    step(edit(41));

    ASSERT_EQ(history.undoStack.size(), steps.size());
    for (std::size_t k = steps.size(); k-- > 0;) {
        SCOPED_TRACE("undo of step " + std::to_string(k));
        ASSERT_TRUE(history.undo(apply));
        expectSameDrawing(live(), steps[k].before);
    }
    for (std::size_t k = 0; k < steps.size(); ++k) {
        SCOPED_TRACE("redo of step " + std::to_string(k));
        ASSERT_TRUE(history.redo(apply));
        expectSameDrawing(live(), steps[k].after);
    }
    // Half way back, then a new step: the redo side goes, and the rest still comes back.
    for (std::size_t k = 0; k < steps.size() / 2; ++k) ASSERT_TRUE(history.undo(apply));
    steps.resize(steps.size() - steps.size() / 2);
    unrecorded([](Drawing& d) { d.createPoint({9, 9, 9}, nullptr, nullptr, kPointStandalone); });
    step(edit(0));
    for (std::size_t k = steps.size(); k-- > 0;) {
        SCOPED_TRACE("undo after the new step, step " + std::to_string(k));
        ASSERT_TRUE(history.undo(apply));
        expectSameDrawing(live(), steps[k].before);
    }
    EXPECT_FALSE(history.undo(apply));
}

}  // namespace
}  // namespace zelt::draw
